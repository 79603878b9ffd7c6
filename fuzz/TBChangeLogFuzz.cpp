// Change logs built from arbitrary bytes (entries with any id, kind and size, and any data)
// rolled back, with and without an inverse, and the inverse rolled back in turn. Sizes that do
// not match the data must fail with an error record; nothing may read outside the data, delete
// an object twice or leave a rollback counted.
#include "TBChangeLog.h"
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBLittleEndian.h"

#include <cstdlib>
#include <cstring>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

class FuzzObject : public TBObject
{
    TB_CLASS(FuzzObject, TBObject)
public:
    u32 value = 0;
};

// Every object made here, observed, so that the survivors can be deleted once.
TBTList<R<TBObject>>& Objects()
{
    static TBTList<R<TBObject>>& objects = *new TBTList<R<TBObject>>();
    return objects;
}

// The state is four bytes; a state of another size fails as a short read or is cut.
class FuzzObject_CL : public TBChangeLogItem
{
    TB_CLASS(FuzzObject_CL, TBChangeLogItem)
public:
    explicit FuzzObject_CL(TBString const& name) : TBChangeLogItem(name) {}

    u32 Restore(TBStream& state, R<TBObject> const& object) override
    {
        R<FuzzObject> target;
        target.SafeSet(object);
        u8 bytes[4];
        if (!target || state.ReadSafe(bytes, sizeof bytes) != 0)
        {
            TBError::Add(__FILE__, __LINE__, "Restore.Failed");
            return 1;
        }
        target->value = TBLittleEndian::Get32(bytes);
        return 0;
    }
    u32 Recreate(R<TBObject>& out) override
    {
        out = new FuzzObject;
        Objects().Add(out);
        return 0;
    }
    u32 Save(R<TBObject> const& object, TBStream& data) override
    {
        R<FuzzObject> source;
        source.SafeSet(object);
        Check(!!source);
        u8 bytes[4];
        TBLittleEndian::Put32(bytes, source->value);
        return data.Write(bytes, sizeof bytes);
    }
};

constexpr u32 kIds = 8;
constexpr int kEntryBytes = 3;

void CheckRollback(TBChangeLog& log, R<TBChangeLog> const& inverse)
{
    TBError::GetCurrent().GetErrors().RemoveAll();
    if (log.Rollback(inverse) != 0)
    {
        TBError const& errors = TBError::GetCurrent();
        Check(errors.GetErrors().GetCount() == 1);
        Check(strcmp(errors.GetErrors()[0].id, "Rollback.FAILED") == 0);
    }
    Check(TBChangeLog::GetRollbackDepth() == 0);
}
} // namespace

// This program's modules: the fuzz item and the foundation, which reads its texts.
#include "TBFoundationClasses.h"
namespace
{
TBChangeLogItemRegistry::Entry const kItems[] = {
    {u"FuzzObject_CL", TBChangeLogItemRegistry::New<FuzzObject_CL>},
    {nullptr, nullptr},
};
TBClassModule const kItemModule = TBClassModule().ChangeLogItems(kItems);
} // namespace
TBClassModule const* const TBClassModules[] = {&kItemModule, &TBFoundationClasses, nullptr};

// Input: a count byte, then per entry {id (kIds stands for no object), kind (any), size}, then
// the data; objects exist for the ids named by a mask byte.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 2 || size > 4096)
        return 0;
    u8 const mask = data[0];
    int const count = data[1] % 32;
    size_t pos = 2;
    if (size < pos + size_t(count) * kEntryBytes)
        return 0;

    for (u32 id = 0; id < kIds; id++)
    {
        if (mask & (1u << id))
        {
            FuzzObject* object = new FuzzObject;
            object->value = id;
            Objects().Add(R<TBObject>(object));
            TBChangeLogItem::Register(id, R<TBObject>(object), TBString(u"FuzzObject"));
        }
    }

    TBObjectDeleteHandler<TBChangeLog> log(new TBChangeLog);
    TBObjectDeleteHandler<TBChangeLog> inverse(new TBChangeLog);
    TBObjectDeleteHandler<TBChangeLog> redo(new TBChangeLog);
    FuzzObject probe;
    R<TBChangeLogItem> item = TBChangeLog::GetItem(R<TBObject>(&probe));
    Check(!!item);
    for (int i = 0; i < count; i++, pos += kEntryBytes)
    {
        u8 const* e = data + pos;
        u32 id = e[0] % (kIds + 1);
        TBChangeLog::Stream entry{id == kIds ? TBChangeLogItem::kNoObject : id,
                                  (e[1] & 0x80) ? item : R<TBChangeLogItem>(),
                                  e[2] == 0xFF ? 0xFFFFFFFFu : e[2], u32(e[1] & 0x7F) % 4};
        log->GetEntries().Add(entry);
    }
    if (pos < size)
        Check(log->GetData().Write(data + pos, u32(size - pos)) == 0);

    CheckRollback(*log, R<TBChangeLog>(inverse));
    CheckRollback(*inverse, R<TBChangeLog>(redo));
    CheckRollback(*redo, R<TBChangeLog>());
    CheckRollback(*log, R<TBChangeLog>(log));

    for (i32 i = 0; i < Objects().GetCount(); i++)
        Objects()[i].Delete();
    Objects().RemoveAll();
    for (u32 id = 0; id < kIds; id++)
        (void)TBChangeLogItem::Unregister(id);
    return 0;
}
