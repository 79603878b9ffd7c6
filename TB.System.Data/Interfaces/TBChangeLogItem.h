// Handlers that save and restore the state of objects of one class for the change log, and the
// process-wide table of the objects the change log knows by id.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTypes.h"

class TBStream;

// An item is registered in a module's change-log item table (TBClassRegistries.h) under the name of the
// class it handles followed by "_CL", and created from that class's name. Items live as long as
// the process. Each operation returns 0, or 1 with an error record.
class TBChangeLogItem : public TBObject
{
    TB_CLASS(TBChangeLogItem, TBObject)
public:
    // Ids of the object-id table; kNoObject marks a change without an object.
    static constexpr u32 kNoObject = 0xFFFFFFFF;

    explicit TBChangeLogItem(TBString const& name) : m_name(name) {}

    // Handed on to the object-id table with the objects the item re-creates.
    TBString const& GetName() const { return m_name; }

    // Puts a state written by Save back into a live object.
    [[nodiscard]] virtual u32 Restore(TBStream& state, R<TBObject> const& object) = 0;
    // A new, empty object of the item's class; its owner is the item's business.
    [[nodiscard]] virtual u32 Recreate(R<TBObject>& out) = 0;
    // Appends the object's current state to data.
    [[nodiscard]] virtual u32 Save(R<TBObject> const& object, TBStream& data) = 0;

    // The object-id table (process-wide, main thread only): id -> object, object -> id and
    // id -> item name. Registering an id again replaces its rows.
    static void Register(u32 id, R<TBObject> const& object, TBString const& name);
    // Removes the id's rows; "ChangeLogItem.TryToDeleteANonExistingID" for an unknown id.
    [[nodiscard]] static u32 Unregister(u32 id);
    // Null when the id is unknown or its object has been deleted.
    static R<TBObject> GetObject(u32 id);
    // kNoObject when the object is not registered (or no longer lives).
    static u32 GetID(R<TBObject> const& object);

private:
    TBString m_name;
};
