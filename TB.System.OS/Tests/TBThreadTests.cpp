/*
 * Exercises the framework's threads from creation to join: waiting, restarting, deletion from
 * several sides, naming, held-back events and per-thread values. The bodies are member functions
 * of small objects that live on the test's stack, run on the started thread and leave their
 * results in fields. Mutexes that start locked act as gates and counters report progress, so a
 * test reads those fields only after a Wait or a counter has told it that they are written. Bodies
 * share the global lock with the test, which gives it up while it waits.
 */
#include "TBThread.h"
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBMutex.h"
#include "TBTestCounter.h"
#include "TBTThreadValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
constexpr char16_t kThreadPing[] = u"TBThreadTestSource::Ping";

// Runs thread bodies for the tests; every member runs on the started thread.
class Worker : public TBEventSource
{
    TB_CLASS(Worker, TBEventSource)

public:
    // Starts locked and may be unlocked by a thread that did not lock it, so it serves as a gate
    // and not as a guard of data.
    TBMutex gate{true};
    TBTestCounter arrived;
    TBTestCounter finished;
    int bodies = 0;
    R<TBThread> seen;
    // Linux keeps at most 15 bytes and a terminator for a thread name, so 32 is ample.
    char osName[32] = {};
    u32 waitResult = 0;
    TBString waitError;
    int delivered = 0;

    void Run(R<TBObject> const&)
    {
        bodies++;
        TBThread::GetCurrent(seen);
        finished.Add();
    }
    void RunGated(R<TBObject> const&)
    {
        arrived.Add();
        // Not unlocked afterwards, so each opening of the gate lets a single body through.
        gate.Lock();
        bodies++;
        finished.Add();
    }
    void ReadOsName(R<TBObject> const&) { pthread_getname_np(pthread_self(), osName, sizeof osName); }
    void WaitForSelf(R<TBObject> const&)
    {
        R<TBThread> self;
        TBThread::GetCurrent(self);
        waitResult = self->Wait();
        // Copied here, on the thread that raised the error, because errors are kept per thread and
        // the test could not read this one from its own.
        waitError = TBError::GetCurrent().GetMessage();
    }
    void PostTwice(R<TBObject> const&)
    {
        Post(TBEvent(kThreadPing), R<TBObject>(), false);
        Post(TBEvent(kThreadPing), R<TBObject>(), false);
        // Held on this thread: nothing reaches the main queue while the body runs.
        EXPECT_FALSE(TBEventSource::HasPosted());
    }
    void OnPing(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { delivered++; }
};

// Deletes another thread object from its own thread.
class Deleter : public TBObject
{
    TB_CLASS(Deleter, TBObject)

public:
    TBThread* victim = nullptr;
    Worker* worker = nullptr;
    // Starts locked; the body unlocks it to tell the test that the deletion is about to begin.
    TBMutex deleting{true};
    int bodiesSeenAfterDelete = -1;

    void Run(R<TBObject> const&)
    {
        // The global lock stays with this thread from here into the destructor's wait.
        deleting.Unlock();
        delete victim;
        // Runs only after the destructor has returned, so a 1 here proves that it waited for the
        // victim's body.
        bodiesSeenAfterDelete = worker->bodies;
    }
};

// Waits for another thread from its own thread.
class Waiter : public TBObject
{
    TB_CLASS(Waiter, TBObject)

public:
    R<TBThread> awaited;
    TBTestCounter waiting;
    // Starts at a value that the tests do not expect from Wait, so a body that never got this far
    // shows up.
    u32 result = 99;
    int bodiesSeen = -1;
    Worker* worker = nullptr;

    void Run(R<TBObject> const&)
    {
        waiting.Add();
        result = awaited->Wait();
        bodiesSeen = worker->bodies;
    }
};

// A body that deletes its own thread object and then raises an error (which makes a fresh
// error list for the thread).
class SelfDeleter : public TBObject
{
    TB_CLASS(SelfDeleter, TBObject)

public:
    TBTestCounter done;
    void Run(R<TBObject> const&)
    {
        R<TBThread> self;
        TBThread::GetCurrent(self);
        // The rest of the body must not touch the thread object; it uses only this body object,
        // which belongs to the test.
        self.Delete();
        TBError::Set(__FILE__, __LINE__, "After.Delete");
        done.Add();
    }
};

class CountedAtExit
{
public:
    static int alive;
    CountedAtExit() { alive++; }
    ~CountedAtExit() { alive--; }
};
int CountedAtExit::alive = 0;

TBTThreadValue<CountedAtExit>& FreedAtEnd()
{
    // Allocated and never deleted, so the holder outlasts every thread that uses it. The true asks
    // for each value to be freed when its thread ends.
    static TBTThreadValue<CountedAtExit>& value = *new TBTThreadValue<CountedAtExit>(true);
    return value;
}

TBTThreadValue<CountedAtExit>& KeptAtEnd()
{
    // Made with false, so the end of a thread leaves its value alone and the body has to call
    // Cleanup itself.
    static TBTThreadValue<CountedAtExit>& value = *new TBTThreadValue<CountedAtExit>(false);
    return value;
}

class ValueUser : public TBObject
{
    TB_CLASS(ValueUser, TBObject)

public:
    int aliveInBody = 0;
    int lockHeldAtEnd = -1;
    void Run(R<TBObject> const&)
    {
        FreedAtEnd().Value();
        KeptAtEnd().Value();
        // Taken while both values exist, so it should be two above the count before the thread.
        aliveInBody = CountedAtExit::alive;
        KeptAtEnd().Cleanup();
    }
    void OnEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        // End runs under the lock on the ending thread: its status stack is still there.
        TBGlobalLock nested;
        lockHeldAtEnd = TBGlobalLock::IsHeld() ? 1 : 0;
    }
};
} // namespace

TEST(TBThreadTest, RunsTheBodyFiresEndAndWaits)
{
    Worker worker;
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"Body", R<TBObject>(&worker), &Worker::Run, R<TBObject>(), true,
                               false, false),
              0u);
    ASSERT_TRUE(!!thread);
    EXPECT_TRUE(thread->IsRunning());
    // Returns 0 only after the body has ended, which makes the plain fields of the worker readable
    // from here on.
    EXPECT_EQ(thread->Wait(), 0u);
    EXPECT_EQ(worker.bodies, 1);
    EXPECT_FALSE(thread->IsRunning());
    // GetCurrent on the started thread answered its own object.
    EXPECT_TRUE(worker.seen == thread);
    // A second wait on a finished body returns at once.
    EXPECT_EQ(thread->Wait(), 0u);
    thread.Delete();
}

TEST(TBThreadTest, StartingARunningThreadAgainFails)
{
    Worker worker;
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"Twice", R<TBObject>(&worker), &Worker::RunGated, R<TBObject>(), true,
                               false, false),
              0u);
    ASSERT_TRUE(worker.arrived.WaitFor(1));
    // The body is held at the gate, so the thread is sure to be running. The refused start returns
    // 1 and leaves one error whose argument is the thread's name.
    EXPECT_EQ(thread->Start(true), 1u);
    TBError const& error = TBError::GetCurrent();
    ASSERT_EQ(error.GetErrors().GetCount(), 1);
    EXPECT_STREQ(error.GetErrors()[0].id, "Start.AlreadStarted");
    ASSERT_EQ(error.GetErrors()[0].args.GetCount(), 1);
    EXPECT_TRUE(error.GetErrors()[0].args[0] == u"Twice");
    // Has to come before the wait, which would otherwise never end.
    worker.gate.Unlock();
    EXPECT_EQ(thread->Wait(), 0u);
    thread.Delete();
}

TEST(TBThreadTest, RestartedThreadIsWaitedForAgain)
{
    Worker worker;
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"Again", R<TBObject>(&worker), &Worker::RunGated, R<TBObject>(), true,
                               false, false),
              0u);
    // May come before the body has reached the gate; the body then finds it open and passes.
    worker.gate.Unlock();
    EXPECT_EQ(thread->Wait(), 0u);
    EXPECT_EQ(worker.bodies, 1);
    // The gate is held by the first body now: the second body blocks until it opens.
    ASSERT_EQ(thread->Start(true), 0u);
    // The counter is not reset between runs: the first body made it 1, so 2 means that the second
    // body is at the gate.
    ASSERT_TRUE(worker.arrived.WaitFor(2));
    worker.gate.Unlock();
    EXPECT_EQ(thread->Wait(), 0u);
    EXPECT_EQ(worker.bodies, 2);
    thread.Delete();
}

TEST(TBThreadTest, WaitOnItselfFails)
{
    Worker worker;
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"Self", R<TBObject>(&worker), &Worker::WaitForSelf, R<TBObject>(),
                               true, false, false),
              0u);
    // This wait comes from another thread and succeeds; only the one made inside the body is
    // refused.
    EXPECT_EQ(thread->Wait(), 0u);
    EXPECT_EQ(worker.waitResult, 1u);
    EXPECT_TRUE(worker.waitError == u"A task cannot wait for its own end.");
    thread.Delete();
}

TEST(TBThreadTest, AutoDeleteThreadIsGoneAfterItsBody)
{
    Worker worker;
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"Auto", R<TBObject>(&worker), &Worker::Run, R<TBObject>(), true, true,
                               false),
              0u);
    EXPECT_EQ(thread->Wait(), 0u);
    // The handle reads null once its object is gone, although nobody cleared it here.
    EXPECT_TRUE(!thread);
    EXPECT_EQ(worker.bodies, 1);
}

TEST(TBThreadTest, DeletingARunningThreadWaitsForItsBodyWithTheLockReleased)
{
    Worker worker;
    R<TBThread> victim;
    ASSERT_EQ(TBThread::Create(victim, u"Victim", R<TBObject>(&worker), &Worker::RunGated, R<TBObject>(),
                               true, false, false),
              0u);
    Deleter deleter;
    // A plain pointer, so that the body can run the destructor directly with delete.
    deleter.victim = victim.Get();
    deleter.worker = &worker;
    R<TBThread> deleting;
    ASSERT_EQ(TBThread::Create(deleting, u"Deleter", R<TBObject>(&deleter), &Deleter::Run, R<TBObject>(),
                               true, false, false),
              0u);
    // Returns once the deleter has given the global lock up inside the destructor's wait.
    deleter.deleting.Lock();
    EXPECT_TRUE(!!victim);
    // Nothing has opened the gate yet, so the victim's body is still stuck and its destructor must
    // be waiting.
    EXPECT_EQ(worker.bodies, 0);
    // The body can only finish because the waiting destructor released the global lock.
    worker.gate.Unlock();
    EXPECT_EQ(deleting->Wait(), 0u);
    EXPECT_EQ(deleter.bodiesSeenAfterDelete, 1);
    EXPECT_TRUE(!victim);
    deleting.Delete();
}

TEST(TBThreadTest, EveryWaiterReturnsOnceTheBodyHasEnded)
{
    Worker worker;
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"Awaited", R<TBObject>(&worker), &Worker::RunGated, R<TBObject>(),
                               true, false, false),
              0u);
    Waiter waiters[3];
    R<TBThread> waiting[3];
    for (int i = 0; i < 3; i++)
    {
        waiters[i].awaited = thread;
        waiters[i].worker = &worker;
        ASSERT_EQ(TBThread::Create(waiting[i], u"Waiter", R<TBObject>(&waiters[i]), &Waiter::Run,
                                   R<TBObject>(), true, false, false),
                  0u);
    }
    for (int i = 0; i < 3; i++)
    {
        // Each waiter counts itself just before it calls Wait, so after this loop all three are at
        // or close to that call.
        ASSERT_TRUE(waiters[i].waiting.WaitFor(1));
    }
    ASSERT_TRUE(worker.arrived.WaitFor(1));
    worker.gate.Unlock();
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(waiting[i]->Wait(), 0u);
        EXPECT_EQ(waiters[i].result, 0u);
        // A waiter let go too early would have seen 0 bodies.
        EXPECT_EQ(waiters[i].bodiesSeen, 1);
        waiting[i].Delete();
    }
    EXPECT_EQ(thread->Wait(), 0u);
    thread.Delete();
}

TEST(TBThreadTest, BodyMayDeleteItsOwnThreadObject)
{
    SelfDeleter body;
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"SelfDeleter", R<TBObject>(&body), &SelfDeleter::Run, R<TBObject>(),
                               true, false, false),
              0u);
    // A counter in the body object is used instead of Wait, since the thread object may be gone by
    // now. It is raised after the deletion, so the handle is sure to be null below.
    ASSERT_TRUE(body.done.WaitFor(1));
    EXPECT_TRUE(!thread);
}

TEST(TBThreadTest, OsNameIsCutTo15BytesOnACharacterBoundary)
{
    struct Case
    {
        char16_t const* name;
        char const* osName;
    };
    // The first name has 18 characters and loses its last three. In the third, 14 bytes plus the
    // two of the last character make 16, one too many, so that character is dropped whole.
    const Case cases[] = {
        {u"TBEventDispatcher0", "TBEventDispatc"
                                "h"},
        {u"Short", "Short"},
        // 14 ASCII bytes, then a two-byte character that does not fit whole.
        {u"ABCDEFGHIJKLMN\u00e9", "ABCDEFGHIJKLMN"},
    };
    for (Case const& c : cases)
    {
        Worker worker;
        R<TBThread> thread;
        ASSERT_EQ(TBThread::Create(thread, c.name, R<TBObject>(&worker), &Worker::ReadOsName, R<TBObject>(),
                                   true, false, false),
                  0u);
        EXPECT_EQ(thread->Wait(), 0u);
        EXPECT_STREQ(worker.osName, c.osName);
        // The full name stays with the object.
        EXPECT_TRUE(thread->GetName() == c.name);
        thread.Delete();
    }
}

TEST(TBThreadTest, CollectingThreadHoldsItsPostsUntilTheBodyEnds)
{
    Worker worker;
    worker.Connect(R<TBObject>(&worker), TBEvent(kThreadPing), &Worker::OnPing, R<TBObject>());
    // Delivers whatever is already queued, so that HasPosted below speaks only of this thread's
    // posts.
    TBEventSource::ProcessPosted();
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"Collector", R<TBObject>(&worker), &Worker::PostTwice, R<TBObject>(),
                               true, false, true),
              0u);
    EXPECT_EQ(thread->Wait(), 0u);
    EXPECT_FALSE(thread->IsCollecting());
    // The end of the body moved both posts to the main queue, but they are delivered only when
    // ProcessPosted runs on this thread.
    EXPECT_TRUE(TBEventSource::HasPosted());
    EXPECT_EQ(worker.delivered, 0);
    TBEventSource::ProcessPosted();
    EXPECT_EQ(worker.delivered, 2);
    thread.Delete();
}

TEST(TBThreadTest, ThreadValuesAreFreedAtEndUnlessKept)
{
    ValueUser user;
    int before = CountedAtExit::alive;
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"Values", R<TBObject>(&user), &ValueUser::Run, R<TBObject>(), true,
                               false, false),
              0u);
    // Connected after the start: End fires under the global lock, which this thread keeps until it
    // waits, so the listener is in place in time.
    thread->Connect(R<TBObject>(&user), TBThread::EventEnd(), &ValueUser::OnEnd, R<TBObject>());
    EXPECT_EQ(thread->Wait(), 0u);
    EXPECT_EQ(user.aliveInBody, before + 2);
    // The kept value was cleaned up by the body itself, the other one by the End event.
    EXPECT_EQ(CountedAtExit::alive, before);
    EXPECT_EQ(user.lockHeldAtEnd, 1);
    thread.Delete();
}

TEST(TBThreadTest, ThreadsTheFrameworkDidNotStartAreAnsweredWithMain)
{
    R<TBThread> main;
    TBThread::GetMainThread(main);
    ASSERT_TRUE(!!main);
    EXPECT_TRUE(main->GetName() == u"Main");
    R<TBThread> current;
    TBThread::GetCurrent(current);
    EXPECT_TRUE(current == main);
    bool foreignIsMain = false;
    std::thread foreign(
        [&]
        {
            // Taken before any framework call, as a thread started by other means does not hold
            // the lock; the join below releases it for this purpose.
            TBGlobalLock lock;
            R<TBThread> seen;
            TBThread::GetCurrent(seen);
            foreignIsMain = seen == main;
        });
    {
        TBGlobalUnlock unlock;
        foreign.join();
    }
    EXPECT_TRUE(foreignIsMain);
    // The caller is itself answered with the main thread, so this is a wait on itself and is
    // refused.
    EXPECT_EQ(main->Wait(), 1u);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "Wait.Self");
}

TEST(TBThreadTest, MonoThreadMeansOneProcessor)
{
    // Cleared first, so a setting in the environment of the test run cannot change the expected
    // count.
    unsetenv("MonoThread");
    EXPECT_EQ(TBThread::GetProcessorCount(), (u32)sysconf(_SC_NPROCESSORS_ONLN));
    // Any value, even an empty one.
    setenv("MonoThread", "", 1);
    EXPECT_EQ(TBThread::GetProcessorCount(), 1u);
    setenv("MonoThread", "0", 1);
    EXPECT_EQ(TBThread::GetProcessorCount(), 1u);
    unsetenv("MonoThread");
}

TEST(TBThreadTest, CountFollowsConstructionAndDestruction)
{
    i32 before = TBThread::GetThreadCount();
    // Not started and without a body: the count follows the objects, not the running threads.
    TBThread* thread = new TBThread(u"Idle", R<TBObject>(), nullptr, R<TBObject>(), false, false);
    EXPECT_EQ(TBThread::GetThreadCount(), before + 1);
    delete thread;
    EXPECT_EQ(TBThread::GetThreadCount(), before);
}

namespace
{
// A library's per-thread clean-up, run by the system after the thread's entry has returned; it
// takes its time, so that an owner that does not wait for it goes on before it has run.
std::atomic<int> sExitHandlersDone(0);
pthread_key_t ExitHandlerKey()
{
    // A static initialiser runs once even when threads race to it, so all of them share one key.
    static pthread_key_t key = []
    {
        pthread_key_t k;
        pthread_key_create(&k,
                           [](void*)
                           {
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               sExitHandlersDone++;
                           });
        return k;
    }();
    return key;
}

class ExitHandlerUser : public TBObject
{
    TB_CLASS(ExitHandlerUser, TBObject)

public:
    // The system calls the key's handler only for a value that is not null; the pointer is just
    // such a mark and the handler ignores it.
    void Run(R<TBObject> const&) { pthread_setspecific(ExitHandlerKey(), this); }
};
} // namespace

TEST(TBThreadTest, AJoinReturnsOnceTheThreadsExitHandlersHaveRun)
{
    // Both kinds: an object deleted by its owner, and one that deletes itself after its body.
    for (bool autoDelete : {false, true})
    {
        SCOPED_TRACE(autoDelete);
        ExitHandlerUser user;
        int const before = sExitHandlersDone.load();
        R<TBThread> thread;
        ASSERT_EQ(TBThread::Create(thread, u"Exiting", R<TBObject>(&user), &ExitHandlerUser::Run,
                                   R<TBObject>(), true, autoDelete, false),
                  0u);
        // Taken before the wait, while the thread still has something to keep. The handle is a
        // plain value, so it stays usable after the object has been deleted, by its owner or by
        // itself.
        pthread_t const handle = thread->KeepJoinable();
        ASSERT_NE(handle, pthread_t(0));
        EXPECT_EQ(thread->Wait(), 0u);
        thread.Delete();
        TBThread::Join(handle);
        // The handler sleeps for 100 ms before it counts, so a Join that returned early would
        // still read the old number.
        EXPECT_EQ(sExitHandlersDone.load(), before + 1);
    }
    // A thread that has ended has nothing to keep.
    Worker worker;
    R<TBThread> ended;
    ASSERT_EQ(TBThread::Create(ended, u"Ended", R<TBObject>(&worker), &Worker::Run, R<TBObject>(), true,
                               false, false),
              0u);
    EXPECT_EQ(ended->Wait(), 0u);
    EXPECT_EQ(ended->KeepJoinable(), pthread_t(0));
    ended.Delete();
}
