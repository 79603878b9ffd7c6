/*
 * Checks undo and redo through the values of one watched object and the indexes of the manager's
 * two stacks. Starting a command opens a transaction in the registered TBUIUndoRedo, and Change
 * plays the part of a command's work by saving the object into the open undo log before altering
 * it. Undo and Redo, called directly or through TBCmdUndo and TBCmdRedo, then move the object
 * between its saved states. The fixture has to register the manager after the base reset, which
 * empties the table of current objects.
 */
#include "TBUIUndoRedo.h"
#include "TBChangeLogItem.h"
#include "TBTestChangeLog.h"
#include "TBUICommandTestCommands.h"

#include <gtest/gtest.h>

namespace
{
// Counts rollbacks in both directions, since a redo fires the same event as an undo.
class AfterUndoCounter : public TBObject
{
    TB_CLASS(AfterUndoCounter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    int count = 0;
};

// A registered undo manager, a watched object and a count of "TBChangeLog::AfterUndo".
class TBUIUndoRedoTests : public TBUICommandTest
{
protected:
    void SetUp() override
    {
        // Must come first: it empties the current objects and would otherwise remove the manager
        // registered on the next line.
        TBUICommandTest::SetUp();
        TBUICommand::GetCurrentObjects().Set(TBString(u"TBUIUndoRedo"), R<TBObject>(&undo));
        TBChangeLogItem::Register(kObjectID, R<TBObject>(&object), object.GetType()->GetName());
        m_connection = TBChangeLog::GetEventSource()->Connect(
            R<TBObject>(&afterUndo), TBChangeLog::GetAfterUndoEvent(), &AfterUndoCounter::On, R<TBObject>());
    }
    void TearDown() override
    {
        // The receiver is a member of the fixture, so the connection is cut before it is
        // destroyed.
        TBChangeLog::GetEventSource()->Disconnect(m_connection);
        (void)TBChangeLogItem::Unregister(kObjectID);
        // The switch and the suspension count are static and the base reset does not touch them,
        // so a test that changes them would affect the next one.
        TBUIUndoRedo::SetEnabled(true);
        TBChangeLog::GetSuspension() = 0;
        TBUICommandTest::TearDown();
    }

    // What a command does to the object: its state goes into the undo log, then it changes.
    void Change(i32 value)
    {
        R<TBChangeLog> log = TBChangeLog::GetUndoLog();
        ASSERT_TRUE(log);
        R<TBChangeLogItem> item = TBChangeLog::GetItem(R<TBObject>(&object));
        ASSERT_TRUE(item);
        // The entry stores the length of its own record, taken as the growth of the data: a log of
        // 40 bytes that Save brings to 52 gives 12.
        u64 before = log->GetData().GetSize64();
        // Has to run before the value changes, as the saved state is what undo returns to. A
        // failed ASSERT leaves only Change, not the test that called it.
        ASSERT_EQ(item->Save(R<TBObject>(&object), log->GetData()), 0u);
        log->GetEntries().Add(TBChangeLog::Stream{kObjectID, item, u32(log->GetData().GetSize64() - before),
                                                  TBChangeLog::kModified});
        object.value = value;
    }

    // Ties the log entry written by Change to the object registered in SetUp.
    static constexpr u32 kObjectID = 7001;
    TBUIUndoRedo undo;
    TBTestCLObject object{1};
    AfterUndoCounter afterUndo;

private:
    u32 m_connection = 0;
};
} // namespace

// A transaction still empty when the next command starts is taken over and relabelled, so the
// stack holds one entry, at index 0, with the second command's name.
TEST_F(TBUIUndoRedoTests, CommandsThatChangeNothingShareOneTransaction)
{
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdB"), 0u);
    ASSERT_EQ(undo.GetUndoStack().transactions.GetCount(), 1);
    EXPECT_EQ(undo.GetUndoStack().current, 0);
    EXPECT_EQ(undo.GetUndoStack().transactions[0].label, u"TBTestCmdB");
}

TEST_F(TBUIUndoRedoTests, UndoWithNothingToUndoFiresNothing)
{
    EXPECT_EQ(undo.Undo(), 0u);
    EXPECT_EQ(undo.Redo(), 0u);
    EXPECT_EQ(afterUndo.count, 0);
}

// Each direction lowers one index and raises the other: after undo they are -1 and 0, after redo 0
// and -1. At -1 there is no open log, so GetUndoLog is null.
TEST_F(TBUIUndoRedoTests, UndoAndRedoRollTheChangesBackAndForth)
{
    ASSERT_EQ(undo.BeginTransaction(u"TBTestCmdA"), 0u);
    Change(2);
    ASSERT_EQ(TBUICommand::StartCommand(u"TBCmdUndo"), 0u);
    EXPECT_EQ(object.value, 1);
    EXPECT_EQ(afterUndo.count, 1);
    EXPECT_EQ(undo.GetUndoStack().current, -1);
    EXPECT_EQ(undo.GetRedoStack().current, 0);
    EXPECT_EQ(TBChangeLog::GetRedoLog().Get(), undo.GetRedoStack().transactions[0].changeLog.Get());
    EXPECT_FALSE(TBChangeLog::GetUndoLog());

    ASSERT_EQ(TBUICommand::StartCommand(u"TBCmdRedo"), 0u);
    EXPECT_EQ(object.value, 2);
    EXPECT_EQ(afterUndo.count, 2);
    EXPECT_EQ(undo.GetRedoStack().current, -1);
    EXPECT_EQ(undo.GetUndoStack().current, 0);
    // The undo and redo commands are not test commands and write no journal entries.
    EXPECT_EQ(TakeJournal(), "");
}

// The saved values are 1 and 2, so one undo takes the object from 3 back to 2. The undone
// transaction stays in the list until the next command starts.
TEST_F(TBUIUndoRedoTests, ANewCommandAfterUndoDropsTheRedoStackAndTheUndoneTransaction)
{
    ASSERT_EQ(undo.BeginTransaction(u"TBTestCmdA"), 0u);
    Change(2);
    ASSERT_EQ(undo.BeginTransaction(u"TBTestCmdB"), 0u);
    Change(3);
    ASSERT_EQ(undo.Undo(), 0u);
    EXPECT_EQ(object.value, 2);
    ASSERT_EQ(undo.GetUndoStack().transactions.GetCount(), 2);
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    EXPECT_EQ(undo.GetRedoStack().transactions.GetCount(), 0);
    EXPECT_EQ(undo.GetRedoStack().current, -1);
    ASSERT_EQ(undo.GetUndoStack().transactions.GetCount(), 2);
    EXPECT_EQ(undo.GetUndoStack().transactions[0].label, u"TBTestCmdA");
    // The count is 2 again, but the second entry is now the new command's, with nothing logged
    // yet.
    EXPECT_TRUE(undo.GetUndoStack().transactions[1].changeLog->IsEmpty());
}

// The errors are not cleared between the calls, and ErrorId reads the first one, so each failure
// has to put its own error there.
TEST_F(TBUIUndoRedoTests, RefusedWhileTheSwitchIsOffOrWithoutAManager)
{
    TBUIUndoRedo::SetEnabled(false);
    EXPECT_EQ(undo.Undo(), 1u);
    EXPECT_STREQ(ErrorId(), "Undo.IsNotEnabled");
    EXPECT_EQ(undo.Redo(), 1u);
    EXPECT_STREQ(ErrorId(), "Redo.IsNotEnabled");
    EXPECT_EQ(TBUICommand::StartCommand(u"TBCmdUndo"), 1u);
    EXPECT_STREQ(ErrorId(), "Undo.IsNotEnabled");
    // Back on, so that the starts below can fail only for want of a manager.
    TBUIUndoRedo::SetEnabled(true);

    TBUICommand::GetCurrentObjects().Remove(TBString(u"TBUIUndoRedo"));
    for (char16_t const* name : {u"TBCmdUndo", u"TBCmdRedo"})
    {
        EXPECT_EQ(TBUICommand::StartCommand(name), 1u);
        EXPECT_STREQ(ErrorId(), "Start.NoUndoRedoManagement");
    }
}

// TBCmdUndo must not open a transaction of its own: the stack still holds just the one begun here,
// under its old label.
TEST_F(TBUIUndoRedoTests, NoTransactionWhileSuspendedNorForUndoAndRedo)
{
    TBChangeLog::GetSuspension() = 1;
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    EXPECT_EQ(undo.GetUndoStack().transactions.GetCount(), 0);
    TBChangeLog::GetSuspension() = 0;
    ASSERT_EQ(undo.BeginTransaction(u"TBTestCmdA"), 0u);
    Change(5);
    ASSERT_EQ(TBUICommand::StartCommand(u"TBCmdUndo"), 0u);
    ASSERT_EQ(undo.GetUndoStack().transactions.GetCount(), 1);
    EXPECT_EQ(undo.GetUndoStack().transactions[0].label, u"TBTestCmdA");
}

// Beside a command that is current but not modal, a refused undo or redo returns 0 and changes
// nothing, so value and Current tell the outcome. Only the modal case gives an error.
TEST_F(TBUIUndoRedoTests, UndoRunsDuringTheEditorsOnlyAndRedoNeverBesideAnotherCommand)
{
    struct Case
    {
        char16_t const* current;
        i32 state;
        char16_t const* command;
        u32 result;
        i32 value;
        // Undo replaces the editor as any new command does.
        bool currentStays;
    } const cases[] = {
        {u"TBDecoEditor", TBUICommand::kStateCurrent, u"TBCmdUndo", 0, 1, false},
        {u"TBTestCmdA", TBUICommand::kStateCurrent, u"TBCmdUndo", 0, 2, true},
        {u"TBDecoEditor", TBUICommand::kStateCurrent, u"TBCmdRedo", 0, 2, true},
        {u"TBTestCmdA", TBUICommand::kStateModal, u"TBCmdRedo", 1, 2, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.current) + " " + TBTestUTF8(c.command));
        Reset();
        // Reset has just removed the manager from the current objects.
        TBUICommand::GetCurrentObjects().Set(TBString(u"TBUIUndoRedo"), R<TBObject>(&undo));
        // Change saves this value, so 1 afterwards means the undo ran and 2 that it did not.
        object.value = 1;
        ASSERT_EQ(undo.BeginTransaction(u"TBTestCmdA"), 0u);
        Change(2);
        TBTestCommandScriptOf(c.current).state = c.state;
        ASSERT_EQ(TBUICommand::StartCommand(c.current), 0u);
        EXPECT_EQ(TBUICommand::StartCommand(c.command), c.result);
        EXPECT_EQ(object.value, c.value);
        EXPECT_EQ(!!Current(), c.currentStays);
        if (c.result)
        {
            EXPECT_STREQ(ErrorId(), "StartCommand.ModalCommandRunning");
        }
    }
}

TEST_F(TBUIUndoRedoTests, AFailedRollbackKeepsTheIndexes)
{
    ASSERT_EQ(undo.BeginTransaction(u"TBTestCmdA"), 0u);
    Change(2);
    // Set directly and not through Change, so the log still holds only the record of value 1.
    object.value = TBTestCLObject::kRefused;
    EXPECT_EQ(undo.Undo(), 1u);
    EXPECT_STREQ(ErrorId(), "Rollback.FAILED");
    EXPECT_EQ(undo.GetUndoStack().current, 0);
    EXPECT_EQ(undo.GetRedoStack().current, 0);
    // The redo transaction is already there when the rollback fails, but nothing stays logged in
    // it.
    EXPECT_TRUE(undo.GetRedoStack().transactions[0].changeLog->IsEmpty());
    EXPECT_EQ(afterUndo.count, 0);
}
