/*
 * Checks how a change log undoes recorded changes and fills a second log that can redo them. The
 * tests play the recording side through Record, which saves an object's state before the test
 * changes it. They then call Rollback and compare the objects, the entries and the raw state bytes
 * of the inverse log. Entries name objects by id, so an object that was deleted and made anew is
 * still found. The id table, the cached items and the list of re-created objects are shared by the
 * whole process, which is why ids differ between tests and lists are emptied.
 */
#include <gtest/gtest.h>

#include "TBChangeLog.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBTestChangeLog.h"
#include "TBTestString.h"

namespace
{

constexpr u32 kNoObject = TBChangeLogItem::kNoObject;

// Adds nothing to its base. Being a type of its own, it makes sure that the first item lookup for
// it is not answered from an earlier one.
class ChainLeaf : public TBTestCLDerived
{
    TB_CLASS(ChainLeaf, TBTestCLDerived)
};

// Logs and the objects of one test; ids are unique per test, the id table being process-wide.
class TBChangeLogTests : public ::testing::Test
{
protected:
    void SetUp() override { TBError::GetCurrent().GetErrors().RemoveAll(); }
    void TearDown() override
    {
        // Objects re-created by a redo have no other owner, so they are deleted here. A test whose
        // rollback already deleted such an object has to empty the list first, or it would be
        // deleted twice.
        for (i32 i = 0; i < TBTestCLObject_CL::Recreated().GetCount(); i++)
            delete TBTestCLObject_CL::Recreated()[i];
        TBTestCLObject_CL::Recreated().RemoveAll();
    }

    // A registered object; the rollback may delete it, so the test holds only an observer.
    template <class T = TBTestCLObject> R<T> NewObject(u32 id, i32 value)
    {
        T* object = new T(value);
        TBChangeLogItem::Register(id, R<TBObject>(object), object->GetType()->GetName());
        return R<T>(object);
    }

    // What the recording side does: an entry, and the object's current state when it has an item.
    static void Record(TBChangeLog& log, u32 id, u32 kind, R<TBObject> const& object)
    {
        R<TBChangeLogItem> item = TBChangeLog::GetItem(object);
        u64 before = log.GetData().GetSize64();
        if (item && kind != TBChangeLog::kCreated)
        {
            ASSERT_EQ(item->Save(object, log.GetData()), 0u);
        }
        log.GetEntries().Add(TBChangeLog::Stream{id, item, u32(log.GetData().GetSize64() - before), kind});
    }

    // Goes through the id because a redo makes a new object, which references to the deleted one
    // do not follow.
    static R<TBTestCLObject> Live(u32 id)
    {
        R<TBTestCLObject> object;
        object.SafeSet(TBChangeLogItem::GetObject(id));
        return object;
    }

    // The log that is rolled back, and below it the one that receives the opposite changes.
    TBObjectDeleteHandler<TBChangeLog> log{new TBChangeLog};
    TBObjectDeleteHandler<TBChangeLog> inverse{new TBChangeLog};
};

void ExpectEntry(TBChangeLog::Stream const& e, u32 id, u32 kind, u32 size, bool item)
{
    EXPECT_EQ(e.objectID, id);
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.size, size);
    EXPECT_EQ(!!e.item, item);
}

} // namespace

TEST_F(TBChangeLogTests, EmptyLogRollsBackAndRecordsNothing)
{
    EXPECT_TRUE(log->IsEmpty());
    EXPECT_EQ(log->Rollback(R<TBChangeLog>(inverse)), 0u);
    // The inverse is optional: with a null one the rollback records nothing.
    EXPECT_EQ(log->Rollback(R<TBChangeLog>()), 0u);
    EXPECT_TRUE(inverse->IsEmpty());
    EXPECT_EQ(inverse->GetData().GetSize64(), 0u);
}

TEST_F(TBChangeLogTests, EntriesWithoutObjectAreSkipped)
{
    // A real recording supplies a valid item and 4 bytes of state, so the missing object id is the
    // one thing wrong with the entries built from it.
    R<TBTestCLObject> object = NewObject(2001, 5);
    Record(*log, 2001, TBChangeLog::kModified, R<TBObject>(object));
    // The same state and item under no object id, for every kind.
    R<TBChangeLogItem> item = log->GetEntries()[0].item;
    log->GetEntries().RemoveAll();
    for (u32 kind : {TBChangeLog::kCreated, TBChangeLog::kModified, TBChangeLog::kDeleted})
        log->GetEntries().Add(
            TBChangeLog::Stream{kNoObject, item, kind == TBChangeLog::kModified ? 4u : 0u, kind});
    // If the modified entry were applied after all, this would fall back to the recorded 5.
    object->value = 6;
    EXPECT_EQ(log->Rollback(R<TBChangeLog>(inverse)), 0u);
    EXPECT_TRUE(inverse->IsEmpty());
    EXPECT_EQ(TBTestCLObject_CL::Recreated().GetCount(), 0);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->value, 6);
    EXPECT_EQ(log->GetEntries().GetCount(), 3);
    object.Delete();
}

TEST_F(TBChangeLogTests, ModifiedObjectsGetTheirStateBackAndRedoRestoresTheirs)
{
    R<TBTestCLObject> a = NewObject(2011, 1);
    R<TBTestCLObject> b = NewObject(2012, 10);
    // a: 1 -> 2 -> 3, b: 10 -> 20; each entry saves the state before its change.
    Record(*log, 2011, TBChangeLog::kModified, R<TBObject>(a));
    a->value = 2;
    Record(*log, 2012, TBChangeLog::kModified, R<TBObject>(b));
    b->value = 20;
    Record(*log, 2011, TBChangeLog::kModified, R<TBObject>(a));
    a->value = 3;

    ASSERT_EQ(log->Rollback(R<TBChangeLog>(inverse)), 0u);
    // Newest first: the oldest state wins.
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(b->value, 10);
    // The inverse saved the states as they were before the rollback, newest entry first.
    ASSERT_EQ(inverse->GetEntries().GetCount(), 3);
    ExpectEntry(inverse->GetEntries()[0], 2011, TBChangeLog::kModified, 4, true);
    ExpectEntry(inverse->GetEntries()[1], 2012, TBChangeLog::kModified, 4, true);
    ExpectEntry(inverse->GetEntries()[2], 2011, TBChangeLog::kModified, 4, true);
    u8 const* data = inverse->GetData().GetData();
    ASSERT_EQ(inverse->GetData().GetSize64(), 12u);
    // Both entries of a hold 3, not 3 and then 2. The states for the inverse must therefore be
    // saved before the first restore changes an object.
    EXPECT_EQ(TBLittleEndian::Get32(data), 3u);
    EXPECT_EQ(TBLittleEndian::Get32(data + 4), 20u);
    EXPECT_EQ(TBLittleEndian::Get32(data + 8), 3u);
    // The rolled-back log keeps its entries.
    EXPECT_EQ(log->GetEntries().GetCount(), 3);

    // Redo: the inverse rolled back gives the state before the undo.
    TBObjectDeleteHandler<TBChangeLog> redo(new TBChangeLog);
    // Since both saved states of a are 3, it ends at 3 whichever of them is applied last.
    ASSERT_EQ(inverse->Rollback(R<TBChangeLog>(redo)), 0u);
    EXPECT_EQ(a->value, 3);
    EXPECT_EQ(b->value, 20);
    EXPECT_EQ(redo->GetEntries().GetCount(), 3);
    EXPECT_EQ(TBChangeLog::GetRollbackDepth(), 0);
    a.Delete();
    b.Delete();
}

TEST_F(TBChangeLogTests, LastStateRunsToTheEndOfTheData)
{
    R<TBTestCLObject> a = NewObject(2021, 7);
    Record(*log, 2021, TBChangeLog::kModified, R<TBObject>(a));
    // Bytes behind the last recorded state belong to it.
    ASSERT_EQ(log->GetData().Write(u8(0xEE)), 0u);
    // The size of the last entry is not what limits its state: even with 0 here, the state starts
    // at offset 0 and gets all 5 bytes, of which the value needs the first 4.
    log->GetEntries()[0].size = 0;
    a->value = 8;
    ASSERT_EQ(log->Rollback(R<TBChangeLog>()), 0u);
    EXPECT_EQ(a->value, 7);
    a.Delete();
}

TEST_F(TBChangeLogTests, CreatedObjectsAreDeletedAndComeBackOnRedo)
{
    // The object is of the derived class but is held through its base, whose item class does the
    // saving.
    R<TBTestCLObject> created = NewObject<TBTestCLDerived>(2031, 9);
    Record(*log, 2031, TBChangeLog::kCreated, R<TBObject>(created));
    ASSERT_EQ(log->Rollback(R<TBChangeLog>(inverse)), 0u);
    EXPECT_FALSE(created);
    EXPECT_FALSE(TBChangeLogItem::GetObject(2031));
    // The inverse deletes it again and keeps its state (saved by its base's item).
    ASSERT_EQ(inverse->GetEntries().GetCount(), 2);
    // The deleted entry has size 0 and the modified one carries the 4 bytes. A redo therefore has
    // to re-create the object before it can give the value 9 back.
    ExpectEntry(inverse->GetEntries()[0], 2031, TBChangeLog::kDeleted, 0, true);
    ExpectEntry(inverse->GetEntries()[1], 2031, TBChangeLog::kModified, 4, true);
    EXPECT_EQ(inverse->GetEntries()[0].item->GetName(), TBString(u"TBTestCLDerived"));

    // Redo: re-created under its id, with its state, and recorded as created.
    TBObjectDeleteHandler<TBChangeLog> redo(new TBChangeLog);
    ASSERT_EQ(inverse->Rollback(R<TBChangeLog>(redo)), 0u);
    ASSERT_EQ(TBTestCLObject_CL::Recreated().GetCount(), 1);
    R<TBTestCLObject> back = Live(2031);
    ASSERT_TRUE(back);
    // The object found under the old id is the very one the item made during the redo.
    EXPECT_EQ(back.Get(), TBTestCLObject_CL::Recreated()[0]);
    EXPECT_EQ(back->value, 9);
    ASSERT_EQ(redo->GetEntries().GetCount(), 2);
    ExpectEntry(redo->GetEntries()[0], 2031, TBChangeLog::kModified, 4, true);
    ExpectEntry(redo->GetEntries()[1], 2031, TBChangeLog::kCreated, 0, false);

    // Undo once more: it goes again.
    ASSERT_EQ(redo->Rollback(R<TBChangeLog>()), 0u);
    EXPECT_FALSE(back);
    // The rollback has just deleted the object, so the pointer left in the list must not reach
    // TearDown.
    TBTestCLObject_CL::Recreated().RemoveAll();
}

TEST_F(TBChangeLogTests, CreatedObjectsWithoutItemOrAlreadyGone)
{
    // No item: deleted, but nothing records it.
    TBTestCLPlain* plain = new TBTestCLPlain;
    R<TBObject> plainRef(plain);
    TBChangeLogItem::Register(2041, plainRef, TBString(u"plain"));
    Record(*log, 2041, TBChangeLog::kCreated, plainRef);
    EXPECT_FALSE(log->GetEntries()[0].item);
    // kDeleted before the rollback: not deleted again, not recorded.
    R<TBTestCLObject> gone = NewObject(2042, 1);
    Record(*log, 2042, TBChangeLog::kCreated, R<TBObject>(gone));
    // The object is gone but its id is still in the table, so the rollback meets an entry whose
    // lookup gives null.
    gone.Delete();

    ASSERT_EQ(log->Rollback(R<TBChangeLog>(inverse)), 0u);
    EXPECT_FALSE(plainRef);
    EXPECT_TRUE(inverse->IsEmpty());
    // Unregister serves as a probe here. It fails for 2041, because the rollback took that id out
    // of the table along with the object it deleted. It succeeds for 2042, whose object was
    // already gone, so that the rollback left its id alone.
    EXPECT_EQ(TBChangeLogItem::Unregister(2041), 1u) << "the created object's id stays registered";
    EXPECT_EQ(TBChangeLogItem::Unregister(2042), 0u);
}

TEST_F(TBChangeLogTests, DeletedEntryWithoutItemIsStillRecordedAsCreated)
{
    // Without an item nothing can make the object again, yet the rollback succeeds and the inverse
    // gets its entry.
    log->GetEntries().Add(TBChangeLog::Stream{2051, R<TBChangeLogItem>(), 0, TBChangeLog::kDeleted});
    ASSERT_EQ(log->Rollback(R<TBChangeLog>(inverse)), 0u);
    EXPECT_EQ(TBTestCLObject_CL::Recreated().GetCount(), 0);
    EXPECT_FALSE(TBChangeLogItem::GetObject(2051));
    ASSERT_EQ(inverse->GetEntries().GetCount(), 1);
    ExpectEntry(inverse->GetEntries()[0], 2051, TBChangeLog::kCreated, 0, false);
}

TEST_F(TBChangeLogTests, ItemsAreFoundUpTheClassChainOnce)
{
    // A class no other test asks about: its item is made here, two classes up.
    TBObjectDeleteHandler<ChainLeaf> derived(new ChainLeaf);
    TBObjectDeleteHandler<TBTestCLPlain> plain(new TBTestCLPlain);
    // The counter runs for the whole process, so the test looks at the difference: two lookups of
    // the same class may construct one item.
    int before = TBTestCLObject_CL::Constructions();
    R<TBChangeLogItem> item = TBChangeLog::GetItem(R<TBObject>(derived));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->GetType()->IsKindOf(TBTestCLObject_CL::GetClassType()));
    // The creator gets the object's own class name.
    EXPECT_EQ(item->GetName(), TBString(u"ChainLeaf"));
    EXPECT_EQ(TBChangeLog::GetItem(R<TBObject>(derived)), item);
    EXPECT_EQ(TBTestCLObject_CL::Constructions(), before + 1);
    EXPECT_FALSE(TBChangeLog::GetItem(R<TBObject>(plain)));
    // Asked twice so that a repeated lookup is covered for a class without an item as well.
    EXPECT_FALSE(TBChangeLog::GetItem(R<TBObject>(plain)));
    EXPECT_FALSE(TBChangeLog::GetItem(R<TBObject>()));
}

TEST_F(TBChangeLogTests, FailuresJoinTheErrorsIntoOne)
{
    R<TBTestCLObject> a = NewObject(2061, 1);
    Record(*log, 2061, TBChangeLog::kModified, R<TBObject>(a));
    // With this value the object makes both Save and Restore fail, while the log still holds the
    // valid state 1.
    a->value = TBTestCLObject::kRefused;

    // The text of each failure's own record, followed by a line feed.
    R<TBChangeLogItem> item = TBChangeLog::GetItem(R<TBObject>(a));
    TBStreamBufferMemory scratch;
    ASSERT_EQ(item->Save(R<TBObject>(a), scratch), 1u);
    // Each text is taken right after its failure, before the next call can change the current
    // error.
    TBString saveText = TBError::GetCurrent().GetMessage() + u"\n";
    ASSERT_EQ(item->Restore(scratch, R<TBObject>(a)), 1u);
    TBString restoreText = TBError::GetCurrent().GetMessage() + u"\n";
    EXPECT_NE(saveText, restoreText);

    // With an inverse the rollback fails while saving. Only that text is reported, so no restore
    // was tried, as it would have failed too. Without an inverse nothing is saved and the restore
    // is the first to fail.
    struct Case
    {
        bool withInverse;
        TBString text;
    } const cases[] = {{true, saveText}, {false, restoreText}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(log->Rollback(c.withInverse ? R<TBChangeLog>(inverse) : R<TBChangeLog>()), 1u);
        TBError& errors = TBError::GetCurrent();
        ASSERT_EQ(errors.GetErrors().GetCount(), 1);
        EXPECT_STREQ(errors.GetErrors()[0].id, "Rollback.FAILED");
        ASSERT_EQ(errors.GetErrors()[0].args.GetCount(), 1);
        EXPECT_EQ(errors.GetErrors()[0].args[0], c.text);
        EXPECT_EQ(a->value, TBTestCLObject::kRefused);
        // The depth has to come back to 0 on the failing path too.
        EXPECT_EQ(TBChangeLog::GetRollbackDepth(), 0);
    }
    a.Delete();
}

TEST_F(TBChangeLogTests, SizesPastTheDataFailWithoutTouchingObjects)
{
    R<TBTestCLObject> a = NewObject(2071, 1);
    Record(*log, 2071, TBChangeLog::kModified, R<TBObject>(a));
    Record(*log, 2071, TBChangeLog::kModified, R<TBObject>(a));
    a->value = 2;
    // The two states take 8 bytes. A first size of 5 makes the sizes add up to 9, one too many.
    // 0xFFFFFFFF plus the other 4 would wrap to 3 in 32 bits and seem to fit, so the sum needs a
    // wider type.
    for (u32 size : {5u, 0xFFFFFFFFu})
    {
        log->GetEntries()[0].size = size;
        EXPECT_EQ(log->Rollback(R<TBChangeLog>(inverse)), 1u);
        EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "Rollback.FAILED");
        EXPECT_EQ(a->value, 2);
        // Not even the inverse was started, so the sizes are checked before the first state is
        // saved.
        EXPECT_TRUE(inverse->IsEmpty());
    }
    a.Delete();
}

TEST_F(TBChangeLogTests, RollingBackIntoItselfReadsTheStatesItHadBefore)
{
    R<TBTestCLObject> a = NewObject(2081, 1);
    Record(*log, 2081, TBChangeLog::kModified, R<TBObject>(a));
    a->value = 2;
    // The log is source and target at once. Its new entry and state are appended behind the old
    // ones, and the rollback must not take that new entry for one to undo.
    ASSERT_EQ(log->Rollback(R<TBChangeLog>(log)), 0u);
    EXPECT_EQ(a->value, 1);
    ASSERT_EQ(log->GetEntries().GetCount(), 2);
    // Offset 0 still holds the recorded 1, and the state from before the rollback follows at
    // offset 4.
    EXPECT_EQ(TBLittleEndian::Get32(log->GetData().GetData() + 4), 2u);
    a.Delete();
}

TEST_F(TBChangeLogTests, ProcessWideState)
{
    EXPECT_EQ(TBChangeLog::GetSuspension(), 0);
    EXPECT_FALSE(TBChangeLog::GetUndoLog());
    EXPECT_FALSE(TBChangeLog::GetRedoLog());
    TBChangeLog::SetUndoLog(R<TBChangeLog>(log));
    TBChangeLog::SetRedoLog(R<TBChangeLog>(inverse));
    EXPECT_EQ(TBChangeLog::GetUndoLog(), R<TBChangeLog>(log));
    EXPECT_EQ(TBChangeLog::GetRedoLog(), R<TBChangeLog>(inverse));
    // Both logs die with the fixture, so the process-wide references are cleared for the tests
    // that follow.
    TBChangeLog::SetUndoLog(R<TBChangeLog>());
    TBChangeLog::SetRedoLog(R<TBChangeLog>());

    TBEvent event = TBChangeLog::GetAfterUndoEvent();
    EXPECT_EQ(TBString(event.GetName()), TBString(u"TBChangeLog::AfterUndo"));
    // The event's own name carries the class in front, but the register finds it by class and
    // short name.
    EXPECT_EQ(TBEventRegister::Find(TBChangeLog::GetClassType(), TBString(u"AfterUndo")), event);
    R<TBEventSource> source = TBChangeLog::GetEventSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(TBChangeLog::GetEventSource(), source);
}
