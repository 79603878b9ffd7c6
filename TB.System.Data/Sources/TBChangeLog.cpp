#include "TBChangeLog.h"
#include "TBClassRegistries.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBStreamBufferConst.h"
#include "TBTDictionary.h"

namespace
{
constexpr char16_t kEventAfterUndo[] = u"TBChangeLog::AfterUndo";
const TBEventRegister kRegisterAfterUndo(u"TBChangeLog", u"AfterUndo", TBEvent(kEventAfterUndo));

constexpr char16_t kItemSuffix[] = u"_CL";

i32 gRollbackDepth = 0;

R<TBChangeLog>& UndoLog()
{
    static R<TBChangeLog>& log = *new R<TBChangeLog>();
    return log;
}

R<TBChangeLog>& RedoLog()
{
    static R<TBChangeLog>& log = *new R<TBChangeLog>();
    return log;
}

class DepthGuard
{
public:
    DepthGuard() { gRollbackDepth++; }
    ~DepthGuard() { gRollbackDepth--; }
    DepthGuard(DepthGuard const&) = delete;
    DepthGuard& operator=(DepthGuard const&) = delete;
};
} // namespace

R<TBEventSource> TBChangeLog::GetEventSource()
{
    static TBEventSource* const source = new TBEventSource();
    return R<TBEventSource>(source);
}

TBEvent TBChangeLog::GetAfterUndoEvent()
{
    return TBEvent(kEventAfterUndo);
}

void TBChangeLog::SetUndoLog(R<TBChangeLog> const& log)
{
    UndoLog() = log;
}

void TBChangeLog::SetRedoLog(R<TBChangeLog> const& log)
{
    RedoLog() = log;
}

R<TBChangeLog> const& TBChangeLog::GetUndoLog()
{
    return UndoLog();
}

R<TBChangeLog> const& TBChangeLog::GetRedoLog()
{
    return RedoLog();
}

i32 TBChangeLog::GetRollbackDepth()
{
    return gRollbackDepth;
}

TBInteger& TBChangeLog::GetSuspension()
{
    static TBInteger suspension = 0;
    return suspension;
}

R<TBChangeLogItem> TBChangeLog::GetItem(R<TBObject> const& object)
{
    // Items live as long as the process; the cache only grows.
    static TBTDictionary<TBString, R<TBChangeLogItem>>& cache =
        *new TBTDictionary<TBString, R<TBChangeLogItem>>();
    if (!object)
        return R<TBChangeLogItem>();
    TBType const* type = object->GetType();
    TBString className = type->GetName();
    int found = 0;
    R<TBChangeLogItem> item = cache.Get(className, found);
    if (found)
        return item;
    // The chain ends at the sentinel record, whose name is empty.
    for (TBType const* t = type; !item && t != nullptr && TBStringLength(t->GetNameChars()) > 0;
         t = t->GetParent())
    {
        item = TBChangeLogItemRegistry::Create(TBClassModules, &TBClassModule::changeLogItems,
                                               t->GetName() + kItemSuffix, className);
        if (t->GetParent() == t)
            break;
    }
    cache.Set(className, item);
    return item;
}

u32 TBChangeLog::Rollback(R<TBChangeLog> const& inverse)
{
    DepthGuard depth;
    if (_Rollback(inverse.Get()) == 0)
        return 0;
    TBStringList texts;
    TBError::GetCurrent().GetMessages(texts);
    TBString joined;
    for (i32 i = 0; i < texts.GetCount(); i++)
    {
        joined += texts[i];
        joined += u'\n';
    }
    TBError::Set(__FILE__, __LINE__, "Rollback.FAILED") << joined;
    return 1;
}

u32 TBChangeLog::_Rollback(TBChangeLog* inverse)
{
    // Entries are copied before use: the inverse may be this very log, and items may record.
    i32 const count = m_entries.GetCount();
    TBTList<Stream> entries = m_entries;

    // Entry i's state starts after the states of the entries before it and ends where the next
    // one starts; the last ends at the end of the data. Sizes that reach past the data are a
    // broken log, not something to read.
    u64 const dataSize = m_data.GetSize64();
    TBTList<u64> starts;
    u64 offset = 0;
    for (i32 i = 0; i < count; i++)
    {
        starts.Add(offset);
        offset += entries[i].size;
    }
    if (offset > dataSize)
    {
        TBError::Set(__FILE__, __LINE__, "Rollback.SizeOutOfData") << count << unsigned(dataSize);
        return 1;
    }

    // 1. kDeleted objects come back, empty; their state follows in pass 3.
    for (i32 i = count - 1; i >= 0; i--)
    {
        Stream const& e = entries[i];
        if (e.kind != kDeleted || e.objectID == TBChangeLogItem::kNoObject || !e.item)
            continue;
        R<TBObject> object;
        if (e.item->Recreate(object) != 0)
            return 1;
        if (object)
            TBChangeLogItem::Register(e.objectID, object, e.item->GetName());
    }

    // 2. The inverse: what undoes this rollback.
    if (inverse != nullptr)
        for (i32 i = count - 1; i >= 0; i--)
        {
            Stream const& e = entries[i];
            if (e.objectID == TBChangeLogItem::kNoObject)
                continue;
            if (e.kind == kDeleted)
            {
                inverse->m_entries.Add(Stream{e.objectID, R<TBChangeLogItem>(), 0, kCreated});
                continue;
            }
            R<TBObject> object = TBChangeLogItem::GetObject(e.objectID);
            if (!object)
                continue;
            if (e.kind == kCreated)
            {
                R<TBChangeLogItem> item = GetItem(object);
                if (!item)
                    continue;
                inverse->m_entries.Add(Stream{e.objectID, item, 0, kDeleted});
                if (inverse->_AddSaved(e.objectID, item, kModified, object) != 0)
                    return 1;
            }
            else if (e.kind == kModified && e.item)
            {
                if (inverse->_AddSaved(e.objectID, e.item, kModified, object) != 0)
                    return 1;
            }
        }

    // 3. kModified objects get their saved state back.
    for (i32 i = count - 1; i >= 0; i--)
    {
        Stream const& e = entries[i];
        if (e.kind != kModified || e.objectID == TBChangeLogItem::kNoObject || !e.item)
            continue;
        R<TBObject> object = TBChangeLogItem::GetObject(e.objectID);
        if (!object)
            continue;
        u64 const end = i + 1 < count ? starts[i + 1] : dataSize;
        // Taken per entry: recording into this log moves its bytes.
        TBStreamBufferConst state(m_data.GetData() + starts[i], unsigned(end - starts[i]));
        if (e.item->Restore(state, object) != 0)
            return 1;
    }

    // 4. kCreated objects go.
    for (i32 i = count - 1; i >= 0; i--)
    {
        Stream const& e = entries[i];
        if (e.kind != kCreated || e.objectID == TBChangeLogItem::kNoObject)
            continue;
        R<TBObject> object = TBChangeLogItem::GetObject(e.objectID);
        if (!object)
            continue;
        // Unregistered first, while the table can still tell the object's address row.
        if (TBChangeLogItem::Unregister(e.objectID) != 0)
            return 1;
        object.Delete();
    }
    return 0;
}

u32 TBChangeLog::_AddSaved(u32 id, R<TBChangeLogItem> const& item, u32 kind, R<TBObject> const& object)
{
    u64 const before = m_data.GetSize64();
    if (m_data.SetPos64(before) != 0 || item->Save(object, m_data) != 0)
        return 1;
    u64 const written = m_data.GetSize64() - before;
    // The data stream holds at most 4 GiB, so one state's size fits its 32-bit field.
    m_entries.Add(Stream{id, item, u32(written), kind});
    return 0;
}
