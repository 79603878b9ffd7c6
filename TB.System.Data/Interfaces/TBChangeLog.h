// What happened to objects (created, modified, deleted), with the saved states that undo them.
#pragma once

#include "TBChangeLogItem.h"
#include "TBEventSource.h"
#include "TBStreamBufferMemory.h"
#include "TBTList.h"

// One change of a log.
struct TBChangeLogStream
{
    // TBChangeLogItem::kNoObject for a change without an object.
    u32 objectID;
    // The handler that saved the state; null when none.
    R<TBChangeLogItem> item;
    // Bytes of this change's saved state in the log's data stream.
    u32 size;
    // TBChangeLog::kCreated, kModified or kDeleted.
    u32 kind;
};
TB_RELOCATABLE(TBChangeLogStream);

// The command layer builds logs: it appends entries to GetEntries() and their saved states, one
// after the other in entry order, to GetData(). Undo and redo roll one log back into another.
// Logs and the process-wide state below belong to the main thread.
class TBChangeLog : public TBEventSource
{
    TB_CLASS(TBChangeLog, TBEventSource)
public:
    typedef TBChangeLogStream Stream;

    static constexpr u32 kCreated = 0;
    static constexpr u32 kModified = 1;
    static constexpr u32 kDeleted = 2;

    TBTList<Stream>& GetEntries() { return m_entries; }
    TBStreamBufferMemory& GetData() { return m_data; }
    bool IsEmpty() const { return m_entries.GetCount() == 0; }

    // Undoes the changes, newest first, and records the inverse changes into inverse when it is
    // not null. The entries stay. On failure the current errors' texts, each followed by a line
    // feed, become the argument of "Rollback.FAILED"; objects already changed stay changed.
    [[nodiscard]] u32 Rollback(R<TBChangeLog> const& inverse);

    // The item that handles the object's class: registered as the class's name + "_CL", else its
    // nearest base's. Found once per class name (none included) and kept.
    static R<TBChangeLogItem> GetItem(R<TBObject> const& object);

    // The process-wide source of "TBChangeLog::AfterUndo", which the undo and redo commands fire.
    static R<TBEventSource> GetEventSource();
    static TBEvent GetAfterUndoEvent();

    // The logs at the top of the undo and the redo stack (null allowed).
    static void SetUndoLog(R<TBChangeLog> const& log);
    static void SetRedoLog(R<TBChangeLog> const& log);
    static R<TBChangeLog> const& GetUndoLog();
    static R<TBChangeLog> const& GetRedoLog();

    // Rollbacks under way (a rollback's own changes are not new changes to record).
    static i32 GetRollbackDepth();
    // The transaction suspension counter: 0 at start; while it is above 0, no undo transaction
    // is opened.
    static TBInteger& GetSuspension();

private:
    [[nodiscard]] u32 _Rollback(TBChangeLog* inverse);
    // Appends {id, item, kind} with the state the item saves of the object.
    [[nodiscard]] u32 _AddSaved(u32 id, R<TBChangeLogItem> const& item, u32 kind, R<TBObject> const& object);

    TBStreamBufferMemory m_data;
    TBTList<Stream> m_entries;
};
