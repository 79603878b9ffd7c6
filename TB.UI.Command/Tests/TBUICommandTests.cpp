/*
 * Drives TBUICommand through scripted commands and compares the journal they write with an exact
 * sequence of starts, ends and deletions. A test sets a script for a class, calls StartCommand,
 * then takes the journal, which also empties it for the next step. The first tests cover results,
 * replacement, refusal, modal runs and events; the next ones load authorization documents from
 * temporary files. The last group installs provision hooks and follows a start that waits for a
 * thread and is finished by ProcessPosted. The fixture's Reset clears the shared command state
 * around each test, but not the hook globals declared here.
 */
#include "TBUICommand.h"
#include "TBTestWaitUntil.h"
#include "TBTestReleasePoints.h"
#include "TBThread.h"
#include "TBUICommandTestCommands.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// Writes event names into the same journal as the commands, so that one string shows where an
// event falls between Start, End and Delete.
class Counter : public TBObject
{
    TB_CLASS(Counter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
    {
        TBTestCommandJournal() << TBString(event.GetName());
    }
};

// An authorization document in a temporary file.
class Document
{
public:
    explicit Document(std::string const& xml)
    {
        // A writable array, since mkstemp replaces the X characters in place; the result is the
        // real file name.
        char name[] = "/tmp/TBUICommandAuth.XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        m_path = name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file, so the whole text is on disk before a test passes the URL on.
        std::ofstream(m_path) << xml;
    }
    ~Document() { unlink(m_path.c_str()); }
    TBString URL() const { return TBString::FromBytes(m_path.c_str(), 0); }

private:
    std::string m_path;
};
} // namespace

// With the default script, Start itself sets kStateEnded and so deletes the command while Start is
// still running. Hence Start works from a copy of its script and a local name after SetState.
TEST_F(TBUICommandTest, AFinishedCommandEndsOnceAndIsDeleted)
{
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA");
    EXPECT_FALSE(Current());
}

// The initializers give state, result and currentFirst; the other script fields keep their
// defaults. A nonzero result must end the command even if Start left it current, and a command
// that has already ended itself must not be ended twice: the three failing cases share one journal
// with a single End.
TEST_F(TBUICommandTest, StartResultsAndEnds)
{
    struct Case
    {
        char const* what;
        TBTestCommandScript script;
        u32 result;
        char const* journal;
        bool current;
    } const cases[] = {
        {"stays current", {TBUICommand::kStateCurrent, 0, false}, 0, "Start:TBTestCmdA", true},
        {"fails while alive",
         {TBUICommand::kStateEnded, 1, false},
         1,
         "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA",
         false},
        {"fails while current",
         {TBUICommand::kStateCurrent, 1, false},
         1,
         "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA",
         false},
        {"ends itself",
         {TBUICommand::kStateEnded, 1, true},
         1,
         "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA",
         false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first case leaves its command current, which would affect the next start. Reset also
        // wipes the scripts, so it has to come before the script is assigned.
        Reset();
        TBTestCommandScriptOf(u"TBTestCmdA") = c.script;
        EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), c.result);
        EXPECT_EQ(TakeJournal(), c.journal);
        EXPECT_EQ(!!Current(), c.current);
        if (c.result)
        {
            EXPECT_STREQ(ErrorId(), "Start.Scripted");
        }
    }
}

TEST_F(TBUICommandTest, UnknownClassesAreNotStarted)
{
    // An empty name, an unregistered one, and a registered one in the wrong case: the last shows
    // that class lookup is case-sensitive.
    for (char16_t const* name : {u"", u"TBNoSuchCommand", u"tbtestcmda"})
    {
        // Emptied per name, so that the count of 1 below belongs to this start alone.
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(TBUICommand::StartCommand(name), 1u);
        ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
        TBError::Error const& error = TBError::GetCurrent().GetErrors()[0];
        EXPECT_STREQ(error.id, "StartCommand");
        ASSERT_EQ(error.args.GetCount(), 3);
        EXPECT_EQ(error.args[0], name);
        // Without translations the title and description are the class name.
        EXPECT_EQ(error.args[1], name);
        EXPECT_EQ(error.args[2], name);
    }
    EXPECT_EQ(TakeJournal(), "");
}

// The second start creates an object and discards it: the journal holds its Delete, but no Start,
// no End and neither of the refusal questions.
TEST_F(TBUICommandTest, TheSameClassAgainLeavesTheCurrentOneRunning)
{
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    R<TBUICommand> first = Current();
    ASSERT_TRUE(first);
    TakeJournal();
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    EXPECT_EQ(TakeJournal(), "Delete:TBTestCmdA");
    // Compares the objects, not the class names, so a replacement of the same class would fail
    // here.
    EXPECT_EQ(Current().Get(), first.Get());
}

// The new command is asked first, with the current one's name, and then the current one, with the
// new one's name. TBCmdDelete then runs from start to deletion while TBTestCmdA stays current;
// TBTestCmdB starts only after TBTestCmdA has been ended and deleted.
TEST_F(TBUICommandTest, ANewCommandEndsTheCurrentOneButDeleteRunsBesideIt)
{
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    TakeJournal();
    EXPECT_EQ(TBUICommand::StartCommand(u"TBCmdDelete"), 0u);
    EXPECT_EQ(TakeJournal(),
              "RefuseDuring:TBTestCmdA, RefuseOther:TBCmdDelete, Start:TBCmdDelete, End:TBCmdDelete, "
              "Delete:TBCmdDelete");
    ASSERT_TRUE(Current());
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdB"), 0u);
    EXPECT_EQ(TakeJournal(),
              "RefuseDuring:TBTestCmdA, RefuseOther:TBTestCmdB, End:TBTestCmdA, Delete:TBTestCmdA, "
              "Start:TBTestCmdB, End:TBTestCmdB, Delete:TBTestCmdB");
    EXPECT_FALSE(Current());
}

// A refusal is not an error: StartCommand returns 0 and just drops the new command. Only a failing
// RefuseOtherCommand gives 1. If the new command refuses, the current one is no longer asked, so
// the first journal has no RefuseOther entry. In all three cases the new command is deleted
// without Start or End and the current one stays.
TEST_F(TBUICommandTest, RefusalsDiscardTheNewCommand)
{
    struct Case
    {
        char const* what;
        bool refuseStart;
        bool refuseOthers;
        u32 refuseResult;
        u32 result;
        char const* journal;
    } const cases[] = {
        {"new refuses", true, false, 0, 0, "RefuseDuring:TBTestCmdA, Delete:TBTestCmdB"},
        {"current refuses", false, true, 0, 0,
         "RefuseDuring:TBTestCmdA, RefuseOther:TBTestCmdB, Delete:TBTestCmdB"},
        {"current fails", false, false, 1, 1,
         "RefuseDuring:TBTestCmdA, RefuseOther:TBTestCmdB, Delete:TBTestCmdB"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
        TBTestCommandScriptOf(u"TBTestCmdA").refuseOthers = c.refuseOthers;
        TBTestCommandScriptOf(u"TBTestCmdA").refuseResult = c.refuseResult;
        TBTestCommandScriptOf(u"TBTestCmdB").refuseStart = c.refuseStart;
        ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
        TakeJournal();
        EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdB"), c.result);
        EXPECT_EQ(TakeJournal(), c.journal);
        EXPECT_TRUE(Current());
        if (c.result)
        {
            EXPECT_STREQ(ErrorId(), "RefuseOtherCommand.Scripted");
        }
    }
}

// Neither start asks the refusal questions, as the journals show. TBCmdVersion runs to its end
// beside the modal command, while TBTestCmdB is created, rejected and deleted, and the error's one
// argument names the command that is in the way.
TEST_F(TBUICommandTest, AModalCommandAdmitsOnlyTheListedOnes)
{
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateModal;
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    TakeJournal();
    EXPECT_EQ(TBUICommand::StartCommand(u"TBCmdVersion"), 0u);
    EXPECT_EQ(TakeJournal(), "Start:TBCmdVersion, End:TBCmdVersion, Delete:TBCmdVersion");
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdB"), 1u);
    EXPECT_STREQ(ErrorId(), "StartCommand.ModalCommandRunning");
    ASSERT_EQ(TBError::GetCurrent().GetErrors()[0].args.GetCount(), 1);
    EXPECT_EQ(TBError::GetCurrent().GetErrors()[0].args[0], u"TBTestCmdA");
    EXPECT_EQ(TakeJournal(), "Delete:TBTestCmdB");
    EXPECT_EQ(Current()->GetState(), TBUICommand::kStateModal);
}

// AutoModify comes before Start and RunningChange after it. Detaching takes the command out of
// GetCurrent but leaves it alive, so it can still be ended through the reference.
TEST_F(TBUICommandTest, StateChangesAnnounceTheRunningCommand)
{
    Counter counter;
    R<TBEventSource> events = TBUICommand::GetEventSource();
    u32 running = events->Connect(R<TBObject>(&counter), TBUICommand::EventRunningChange(), &Counter::On,
                                  R<TBObject>());
    u32 modify =
        events->Connect(R<TBObject>(&counter), TBUICommand::EventAutoModify(), &Counter::On, R<TBObject>());
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    EXPECT_EQ(TakeJournal(), "TBUICommand::AutoModify, Start:TBTestCmdA, TBUICommand::RunningChange");
    R<TBUICommand> command = Current();
    command->SetState(TBUICommand::kStateDetached);
    EXPECT_FALSE(Current());
    // Setting the state it already has must fire nothing: the two calls leave one RunningChange in
    // the journal.
    command->SetState(TBUICommand::kStateDetached);
    EXPECT_EQ(TakeJournal(), "TBUICommand::RunningChange");
    command->SetState(TBUICommand::kStateEnded);
    // The reference reads as null once the command is deleted, although the test never cleared it.
    EXPECT_FALSE(command);
    EXPECT_EQ(TakeJournal(), "End:TBTestCmdA, Delete:TBTestCmdA, TBUICommand::RunningChange");
    // The counter is local to this test, so its connections are dropped before it goes out of
    // scope.
    events->Disconnect(running);
    events->Disconnect(modify);
}

// TBCmdLogin is allowed in spite of its ACL. "True" with a capital does not mark TBTestCmdA as
// advanced, an element other than Command has no effect, and a name that is unregistered or not
// listed is not refused.
TEST_F(TBUICommandTest, AuthorizationDocument)
{
    Document document("<Commands>"
                      "<Command ACL=\"cmd-acl\">TBTestCmdACL</Command>"
                      "<Command ACL=\"login-acl\">TBCmdLogin</Command>"
                      "<Command Advanced=\"true\">TBTestCmdAdvanced</Command>"
                      "<Command Advanced=\"True\">TBTestCmdA</Command>"
                      "<Command ACL=\"unknown\">TBNoSuchCommand</Command>"
                      "<Other ACL=\"other\">TBTestCmdB</Other>"
                      "</Commands>");
    ASSERT_EQ(TBUICommand::_LoadAuthorization(document.URL()), 0u);

    struct Case
    {
        char16_t const* name;
        bool refused;
    } const cases[] = {
        // The client is offline: every expression is refused without asking.
        {u"TBTestCmdACL", true},      {u"TBCmdLogin", false}, {u"TBCmdFileExit", false},
        {u"TBTestCmdAdvanced", true}, {u"TBTestCmdA", false}, {u"TBTestCmdB", false},
        {u"TBNoSuchCommand", false},
    };
    for (Case const& c : cases)
    {
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails
        // the check.
        bool refused = !c.refused;
        EXPECT_EQ(TBUICommand::IsAuthorized(c.name, refused), 0u);
        EXPECT_EQ(refused, c.refused) << TBTestUTF8(c.name);
    }
    TBUICommand::SetAdvancedMode(true);
    bool refused = true;
    EXPECT_EQ(TBUICommand::IsAuthorized(u"TBTestCmdAdvanced", refused), 0u);
    EXPECT_FALSE(refused);

    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdACL"), 1u);
    EXPECT_STREQ(ErrorId(), "StartCommand.Unauhtorized");
    EXPECT_EQ(TBError::GetCurrent().GetErrors()[0].args.GetCount(), 3);
    // Not even a Delete entry: authorization is checked before a command object exists, unlike the
    // modal check.
    EXPECT_EQ(TakeJournal(), "");
    EXPECT_EQ(TBUICommand::StartCommand(u"TBCmdLogin"), 0u);
    EXPECT_EQ(TakeJournal(), "Start:TBCmdLogin, End:TBCmdLogin, Delete:TBCmdLogin");
}

TEST_F(TBUICommandTest, ABrokenAuthorizationDocumentChangesNothing)
{
    // The closing tag of Commands is missing, after a complete entry. That entry must not take
    // effect, so TBTestCmdACL stays allowed below.
    Document broken("<Commands><Command ACL=\"x\">TBTestCmdACL</Command>");
    EXPECT_EQ(TBUICommand::_LoadAuthorization(broken.URL()), 1u);
    EXPECT_EQ(TBUICommand::_LoadAuthorization(u"/nonexistent/TBUICommandAuthorization.xml"), 1u);
    bool refused = true;
    EXPECT_EQ(TBUICommand::IsAuthorized(u"TBTestCmdACL", refused), 0u);
    EXPECT_FALSE(refused);
}

namespace
{
// Kept apart from the journal and not cleared by Reset: a test that installs hooks has to empty it
// through TakeHookCalls.
TBStringList gHookCalls;
// With 0 the provision runs on a thread; with 1 the command starts at once, without RunHook or
// FinishHook. Reset leaves it alone, so a test sets it before using CheckHook.
u32 CheckHookAnswer = 0;
u32 CheckHook(TBString const& name)
{
    gHookCalls << u"check:" + name;
    return CheckHookAnswer;
}
// Adds the name of the thread it runs on, which shows that the work is done on a thread named
// after the command class and not on the caller's.
void RunHook(TBString const& name)
{
    R<TBThread> thread;
    TBThread::GetCurrent(thread);
    gHookCalls << u"run:" + name + u":" + (thread ? thread->GetName() : TBString());
}
// As a real provision does: the work runs with the global lock released.
void BlockingRunHook(TBString const& name)
{
    gHookCalls << u"run:" + name;
    {
        // The inner block limits the release, so both list entries are written with the lock held.
        // The yield gives other threads a chance to run in between.
        TBGlobalUnlock unlock;
        sched_yield();
    }
    gHookCalls << u"ran:" + name;
}
// Expected only when the command is still there after its provision ran.
void FinishHook(TBString const& name)
{
    gHookCalls << u"finish:" + name;
}
std::string TakeHookCalls()
{
    std::string text;
    for (i32 i = 0; i < gHookCalls.GetCount(); i++)
        text += (i ? ", " : "") + TBTestUTF8(gHookCalls[i]);
    gHookCalls.RemoveAll();
    return text;
}
} // namespace

// StartCommand returns 0 before Start has run. Until then the command is already current,
// GetStartingName names it, and another start fails instead of replacing it.
TEST_F(TBUICommandTest, AProvisionedCommandStartsAfterItsThread)
{
    TBUICommand::SetProvisionHooks(CheckHook, RunHook, FinishHook);
    CheckHookAnswer = 0;
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdProvisioned"), 0u);
    EXPECT_EQ(TBUICommand::GetStartingName(), u"TBTestCmdProvisioned");
    ASSERT_TRUE(Current());
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 1u);
    EXPECT_STREQ(ErrorId(), "StartCommand.CommandStarting");

    // The thread only posts the start; Start runs when this thread processes what was posted.
    ASSERT_TRUE(TBTestWaitUntil([] { return TBEventSource::HasPosted(); }));
    TBEventSource::ProcessPosted();
    EXPECT_EQ(TakeHookCalls(),
              "check:TestProvision, run:TestProvision:TBTestCmdProvisioned, finish:TestProvision");
    EXPECT_EQ(TakeJournal(),
              "Start:TBTestCmdProvisioned, End:TBTestCmdProvisioned, Delete:TBTestCmdProvisioned");
    EXPECT_TRUE(TBUICommand::GetStartingName().IsEmpty());
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
}

// No ProcessPosted is needed: Start, End and Delete are in the journal when StartCommand returns.
TEST_F(TBUICommandTest, AProvisionInPlaceStartsAtOnce)
{
    TBUICommand::SetProvisionHooks(CheckHook, RunHook, FinishHook);
    CheckHookAnswer = 1;
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdProvisioned"), 0u);
    EXPECT_EQ(TakeHookCalls(), "check:TestProvision");
    EXPECT_EQ(TakeJournal(),
              "Start:TBTestCmdProvisioned, End:TBTestCmdProvisioned, Delete:TBTestCmdProvisioned");
    EXPECT_TRUE(TBUICommand::GetStartingName().IsEmpty());
}

// Ended before its provision arrived, the command must not keep every later start refused.
TEST_F(TBUICommandTest, ACommandEndedWhileProvisionedFreesTheStart)
{
    // No hooks are installed here, yet the start still goes through a posted event.
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdProvisioned"), 0u);
    ASSERT_TRUE(TBTestWaitUntil([] { return TBEventSource::HasPosted(); }));
    // Ends the command in the gap between posting and processing, so the queued start finds it
    // gone.
    Current()->SetState(TBUICommand::kStateEnded);
    TBEventSource::ProcessPosted();
    EXPECT_EQ(TakeJournal(), "End:TBTestCmdProvisioned, Delete:TBTestCmdProvisioned");
    EXPECT_TRUE(TBUICommand::GetStartingName().IsEmpty());
    EXPECT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
}

// The provision runs with the lock released, and the command may be ended meanwhile: at every
// release point of the provisioning thread, ending it must leave the thread nothing to touch,
// and no start afterwards.
TEST_F(TBUICommandTest, ACommandEndedWhileItsProvisionRunsIsLeftAlone)
{
    TBUICommand::SetProvisionHooks(nullptr, BlockingRunHook, FinishHook);
    // Taken before the start, as the mark that tells when the provisioning thread has gone.
    i32 const threads = TBThread::GetThreadCount();
    TBTestReleasePoints points(TBTestReleasePoints::Threads::Others);
    int count = points.AtEvery(
        [&]
        {
            ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdProvisioned"), 0u);
            // Waits for the thread to exit and not just for its post, so it has passed its last
            // release point before the posted events are handled.
            ASSERT_TRUE(TBTestWaitUntil([&] { return TBThread::GetThreadCount() == threads; }));
            TBEventSource::ProcessPosted();
            if (points.Changed())
            {
                // The hook is not cut short, so "ran" is still there; what drops out is finish and
                // Start.
                EXPECT_EQ(TakeHookCalls(), "run:TestProvision, ran:TestProvision");
                EXPECT_EQ(TakeJournal(), "End:TBTestCmdProvisioned, Delete:TBTestCmdProvisioned");
            }
            else
            {
                EXPECT_EQ(TakeHookCalls(), "run:TestProvision, ran:TestProvision, finish:TestProvision");
                EXPECT_EQ(
                    TakeJournal(),
                    "Start:TBTestCmdProvisioned, End:TBTestCmdProvisioned, Delete:TBTestCmdProvisioned");
            }
            EXPECT_FALSE(Current());
            EXPECT_TRUE(TBUICommand::GetStartingName().IsEmpty());
        },
        [&]
        {
            R<TBUICommand> current = Current();
            ASSERT_TRUE(current);
            current->SetState(TBUICommand::kStateEnded);
        });
    // Without this the test would also pass if no release point had been reached and no command
    // ended early.
    EXPECT_GT(count, 0);
}
