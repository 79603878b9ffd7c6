#include "TBChangeLogItem.h"
#include "TBError.h"
#include "TBTDictionary.h"

namespace
{
// Objects are observed, so that a deleted object reads null instead of dangling. The reverse
// row is keyed by address only and trusted only while the forward row still observes that
// object (an address may be reused by a later object).
struct IdTable
{
    TBTDictionary<TBInteger, R<TBObject>> objects;
    TBTDictionary<TBPointer, TBInteger> ids;
    TBTDictionary<TBInteger, TBString> names;
};

IdTable& Table()
{
    static IdTable& table = *new IdTable();
    return table;
}
} // namespace

void TBChangeLogItem::Register(u32 id, R<TBObject> const& object, TBString const& name)
{
    IdTable& table = Table();
    TBInteger key = TBInteger(id);
    int found = 0;
    R<TBObject> const& previous = table.objects.Get(key, found);
    if (found && previous)
        table.ids.Remove(previous.GetObject());
    table.objects.Set(key, object);
    if (object)
        table.ids.Set(object.GetObject(), key);
    table.names.Set(key, name);
}

u32 TBChangeLogItem::Unregister(u32 id)
{
    IdTable& table = Table();
    TBInteger key = TBInteger(id);
    int found = 0;
    R<TBObject> object = table.objects.Get(key, found);
    if (!found)
    {
        TBError::Set(__FILE__, __LINE__, "ChangeLogItem.TryToDeleteANonExistingID")
            << TBString::FromInt(int(id));
        return 1;
    }
    // The reverse row of a deleted object may already name a new object at its address.
    if (object && table.ids.Get(object.GetObject()) == key)
        table.ids.Remove(object.GetObject());
    table.objects.Remove(key);
    table.names.Remove(key);
    return 0;
}

R<TBObject> TBChangeLogItem::GetObject(u32 id)
{
    return Table().objects.Get(TBInteger(id));
}

u32 TBChangeLogItem::GetID(R<TBObject> const& object)
{
    if (!object)
        return kNoObject;
    IdTable& table = Table();
    int found = 0;
    TBInteger id = table.ids.Get(object.GetObject(), found);
    if (!found || table.objects.Get(id) != object)
        return kNoObject;
    return u32(id);
}
