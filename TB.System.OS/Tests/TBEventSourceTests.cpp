/*
 * Tests how events are connected, fired and posted, and how the main loop delivers them among
 * platform events. Handler objects write each call to the fixture's log, and tests compare the
 * joined log with the expected order; a handler's action can disconnect, delete, post or quit in
 * the middle of a delivery. Fire calls handlers at once, while Post queues the event until
 * ProcessPosted or the loop takes it. Setting the run code ends RunMainLoop. Queue and run code
 * are process-wide, so the fixtures clean them up, and other threads take the global lock before
 * they post.
 */
#include "TBEventSource.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBStringList.h"
#include "TBTestCpu.h"
#include "TBTestMainLoop.h"
#include "TBTestString.h"
#include "TBTestXServer.h"
#include "TBTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
constexpr char16_t kEventA[] = u"TBEventSourceTestSource::A";
constexpr char16_t kEventB[] = u"TBEventSourceTestSource::B";
const TBEvent kA(kEventA);
const TBEvent kB(kEventB);

// Adds nothing to TBEventSource; some tests also pass one as a plain argument object.
class Source : public TBEventSource
{
    TB_CLASS(Source, TBEventSource)
};

// Records every call in a shared log: "name:event".
class Handler : public TBObject
{
    TB_CLASS(Handler, TBObject)

public:
    Handler(char16_t const* name_, TBStringList& log_) : name(name_), log(log_) {}

    TBString name;
    // Shared by reference, so calls to different handlers land in one list and their order can be
    // compared. The list must outlive the handler.
    TBStringList& log;
    // What the handler does besides logging.
    std::function<void()> action;
    R<TBObject> lastSource;
    R<TBObject> lastArgument;

    void On(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
    {
        log << name + u":" + event.GetName();
        lastSource = source;
        lastArgument = argument;
        // Comes last, after the call is logged and its arguments are kept, because the action may
        // delete the source that is firing.
        if (action)
        {
            action();
        }
    }
};

// Puts commas between entries only, so "1:X" and "3:X" give "1:X,3:X" and an empty log gives empty
// text.
TBString Joined(TBStringList const& log)
{
    TBString text;
    for (int i = 0; i < log.GetCount(); i++)
    {
        if (i > 0)
        {
            text += u",";
        }
        text += log[i];
    }
    return text;
}

struct EventSourceFixture : ::testing::Test
{
    EventSourceFixture()
    {
        // Leftovers of another test in this process must not show up here.
        TBEventSource::ProcessPosted();
    }
    TBStringList log;
};
} // namespace

typedef EventSourceFixture TBEventSourceTest;

TEST_F(TBEventSourceTest, ConnectionIdsAreConsecutiveFrom4096)
{
    Source source;
    Handler h(u"h", log);
    u32 first = source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    // The same target, event and method again: the two are not merged, and the second connection
    // gets its own id.
    u32 second = source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    // Only a lower bound, so the test also holds when earlier connections have used up ids.
    EXPECT_GE(first, 4096u);
    EXPECT_EQ(second, first + 1);
}

TEST_F(TBEventSourceTest, FireCallsMatchingHandlersInOrderAndReverse)
{
    Source source;
    Handler h1(u"1", log), h2(u"2", log), h3(u"3", log);
    source.Connect(R<TBObject>(&h1), kA, &Handler::On, R<TBObject>());
    // Connected between the two others but for a different event, so both fires must pass over it.
    source.Connect(R<TBObject>(&h2), kB, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(&h3), kA, &Handler::On, R<TBObject>());
    Source argument;
    source.Fire(kA, R<TBObject>(&argument));
    EXPECT_TRUE(Joined(log) == u"1:TBEventSourceTestSource::A,3:TBEventSourceTestSource::A");
    EXPECT_TRUE(h1.lastSource == R<TBObject>(&source));
    EXPECT_TRUE(h1.lastArgument == R<TBObject>(&argument));
    log.RemoveAll();
    source.FireReverse(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"3:TBEventSourceTestSource::A,1:TBEventSourceTestSource::A");
}

TEST_F(TBEventSourceTest, ConnectingAndDisconnectingDuringFireDoNotChangeThatFire)
{
    Source source;
    Handler h1(u"1", log), h2(u"2", log), late(u"late", log);
    u32 id1 = source.Connect(R<TBObject>(&h1), kA, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(&h2), kA, &Handler::On, R<TBObject>());
    // Changes the connections while Fire is going through them. The running fire still calls 2 and
    // does not call late. In the next fire h1 is gone, so its action does not run again and late
    // is connected just once.
    h1.action = [&]
    {
        source.Disconnect(id1);
        source.Connect(R<TBObject>(&late), kA, &Handler::On, R<TBObject>());
    };
    source.Fire(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"1:TBEventSourceTestSource::A,2:TBEventSourceTestSource::A");
    log.RemoveAll();
    source.Fire(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"2:TBEventSourceTestSource::A,late:TBEventSourceTestSource::A");
}

TEST_F(TBEventSourceTest, HandlerDeletingTheSourceEndsTheFire)
{
    Source* source = new Source;
    Handler h1(u"1", log), h2(u"2", log);
    source->Connect(R<TBObject>(&h1), kA, &Handler::On, R<TBObject>());
    source->Connect(R<TBObject>(&h2), kA, &Handler::On, R<TBObject>());
    // Deletes the source inside its own Fire, which therefore has to notice this before it touches
    // its members again. The second handler is still alive and connected, so its absence from the
    // log shows that the fire stopped.
    h1.action = [&] { delete source; };
    source->Fire(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"1:TBEventSourceTestSource::A");
}

TEST_F(TBEventSourceTest, HandlerDeletingALaterTargetSkipsIt)
{
    Source source;
    Handler h1(u"1", log);
    Handler* h2 = new Handler(u"2", log);
    Handler h3(u"3", log);
    source.Connect(R<TBObject>(&h1), kA, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(h2), kA, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(&h3), kA, &Handler::On, R<TBObject>());
    // Deletes a target that the running fire has not reached yet. Handler 3 must still be called,
    // so the fire skips the dead target and goes on.
    h1.action = [&] { delete h2; };
    source.Fire(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"1:TBEventSourceTestSource::A,3:TBEventSourceTestSource::A");
    // The next Connect prunes the connection whose target is gone.
    EXPECT_EQ(source.GetCallbackCount(), 3);
    // The count stays at 3 because one dead connection goes and one new one comes: 3 - 1 + 1. Fire
    // itself only skipped the dead one, which is why the count was still 3 before this call.
    source.Connect(R<TBObject>(&h1), kB, &Handler::On, R<TBObject>());
    EXPECT_EQ(source.GetCallbackCount(), 3);
}

TEST_F(TBEventSourceTest, DisconnectOfAnUnknownIdDoesNothing)
{
    Source source;
    Handler h(u"h", log);
    u32 id = source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    // The source has a single connection, so no other id can match and the count stays at 1.
    source.Disconnect(id + 1000);
    EXPECT_EQ(source.GetCallbackCount(), 1);
    source.Disconnect(id);
    EXPECT_EQ(source.GetCallbackCount(), 0);
}

TEST_F(TBEventSourceTest, UniquePostsAreQueuedOnce)
{
    struct Case
    {
        bool unique;
        int delivered;
    };
    for (Case c : {Case{true, 1}, Case{false, 2}})
    {
        Source source;
        Handler h(u"h", log);
        // The log belongs to the fixture and outlives each case. Without this, the second case
        // would count 1 + 2 = 3 calls.
        log.RemoveAll();
        source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
        source.Post(kA, R<TBObject>(), c.unique);
        source.Post(kA, R<TBObject>(), c.unique);
        EXPECT_TRUE(TBEventSource::HasPosted());
        TBEventSource::ProcessPosted();
        EXPECT_EQ(log.GetCount(), c.delivered) << (c.unique ? "unique" : "not unique");
        EXPECT_FALSE(TBEventSource::HasPosted());
    }
}

TEST_F(TBEventSourceTest, UniqueOnlyCoalescesTheSameSourceAndEvent)
{
    Source s1, s2;
    Handler h(u"h", log);
    s1.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    s1.Connect(R<TBObject>(&h), kB, &Handler::On, R<TBObject>());
    s2.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    s1.Post(kA, R<TBObject>(), true);
    s1.Post(kB, R<TBObject>(), true);
    s2.Post(kA, R<TBObject>(), true);
    // Equals the first post in both source and event, so it is not queued again. The two posts
    // between them differ from the first in event or in source and stay, which makes three
    // deliveries out of four posts, in posting order.
    s1.Post(kA, R<TBObject>(), true);
    TBEventSource::ProcessPosted();
    EXPECT_TRUE(Joined(log) ==
                u"h:TBEventSourceTestSource::A,h:TBEventSourceTestSource::B,h:TBEventSourceTestSource::A");
}

TEST_F(TBEventSourceTest, PostedEventsOfDeletedSourcesAreDroppedAndDeletedArgumentsArriveNull)
{
    Source* gone = new Source;
    Source kept;
    Source* argument = new Source;
    Handler h(u"h", log);
    gone->Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    kept.Connect(R<TBObject>(&h), kB, &Handler::On, R<TBObject>());
    gone->Post(kA, R<TBObject>(), false);
    kept.Post(kB, R<TBObject>(argument), false);
    // Both objects go while their events are still queued, so delivery has to find out that they
    // are gone rather than use them.
    delete gone;
    delete argument;
    TBEventSource::ProcessPosted();
    EXPECT_TRUE(Joined(log) == u"h:TBEventSourceTestSource::B");
    // lastArgument is also empty before any call, so it is the log check above that shows the
    // handler ran.
    EXPECT_TRUE(!h.lastArgument);
}

TEST_F(TBEventSourceTest, EventsPostedDuringDeliveryWaitForTheNextPass)
{
    Source source;
    Handler h(u"h", log);
    source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    // Posts again on every call. If ProcessPosted ran until the queue was empty, it would never
    // return.
    h.action = [&] { source.Post(kA, R<TBObject>(), false); };
    source.Post(kA, R<TBObject>(), false);
    TBEventSource::ProcessPosted();
    EXPECT_EQ(log.GetCount(), 1);
    EXPECT_TRUE(TBEventSource::HasPosted());
    // Ends the reposting, so the second pass leaves the queue empty.
    h.action = nullptr;
    TBEventSource::ProcessPosted();
    EXPECT_EQ(log.GetCount(), 2);
}

namespace
{
// Kept outside the test because the wake function is a plain function without a context argument.
int sWakes = 0;
void CountWake()
{
    sWakes++;
}
} // namespace

TEST_F(TBEventSourceTest, QueuedPostsWakeTheMainLoopAndCoalescedOnesDoNot)
{
    Source source;
    TBEventSource::SetWakeFunction(&CountWake);
    sWakes = 0;
    source.Post(kA, R<TBObject>(), true);
    source.Post(kA, R<TBObject>(), true);
    source.Post(kB, R<TBObject>(), false);
    // The wake function stays set beyond this test unless it is removed.
    TBEventSource::SetWakeFunction(nullptr);
    // The first kA post wakes, the second is merged with it and does not, and the kB post wakes: 1
    // + 0 + 1.
    EXPECT_EQ(sWakes, 2);
    // Nothing is connected here; this only takes the two events out of the shared queue.
    TBEventSource::ProcessPosted();
}

TEST_F(TBEventSourceTest, PostFromAThreadTheFrameworkDidNotStartReachesTheMainQueue)
{
    Source source;
    Handler h(u"h", log);
    source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    std::thread foreign(
        [&]
        {
            TBGlobalLock lock;
            source.Post(kA, R<TBObject>(), false);
        });
    {
        // The test's own thread holds the global lock and the foreign thread needs it to post.
        // Joining without giving it up would wait forever.
        TBGlobalUnlock unlock;
        foreign.join();
    }
    TBEventSource::ProcessPosted();
    EXPECT_EQ(log.GetCount(), 1);
}

// ---- The main loop, on the headless platform layer

namespace
{
constexpr char16_t kEventC[] = u"TBEventSourceTestSource::C";
const TBEvent kC(kEventC);

using TBTestMainLoop::kHung;
using TBTestMainLoop::kWatchdogMs;

// Records platform events of kind Test by their code, as "platform:<code>", and runs an action
// per code.
struct PlatformLog
{
    // The same list the handlers write to, so platform events and posted events can be put in one
    // order.
    TBStringList& log;
    std::function<void(uint32_t code)> action;
};

// user is the PlatformLog given to AddHandler, which must live as long as the handler is
// registered.
bool OnPlatformEvent(TBPlat::Event const& event, void* user)
{
    PlatformLog& p = *static_cast<PlatformLog*>(user);
    p.log << TBString(u"platform:") + TBString::FromInt((int)event.code);
    if (p.action)
    {
        p.action(event.code);
    }
    return true;
}

void InjectTest(uint32_t code)
{
    TBPlat::Event event;
    event.kind = TBPlat::EventKind::Test;
    event.code = code;
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(0u, TBPlat::Test::Inject(event)) << TBPlat::LastError();
}

struct MainLoopFixture : EventSourceFixture
{
    MainLoopFixture() : platform{log, nullptr}
    {
        // Ends a layer that an earlier test may have left running, so that Init starts from
        // nothing.
        TBPlat::Shutdown();
        EXPECT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        // A code left over from an earlier run would make the loop return without waiting.
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        handler = TBPlat::AddHandler(TBPlat::Target::Application, 0,
                                     TBPlat::KindMask(TBPlat::EventKind::Test), &OnPlatformEvent, &platform);
        // A loop that never ends fails its test instead of hanging the run.
        watchdog = TBPlat::TimerStart(
            kWatchdogMs, 0,
            [](uint32_t, void*)
            {
                // The timer callbacks here take the global lock themselves before they change the
                // run code.
                TBGlobalLock lock;
                // RunMainLoop then returns this code, and the test's comparison with the code it
                // expects fails.
                TBEventSource::SetRunCode(kHung);
            },
            nullptr);
    }
    // The layer has the address of platform, so it is shut down here, before the members are
    // destroyed. The test's local sources and handlers are already gone at this point, so events
    // that are still queued, as after the quit test, are dropped and call nobody.
    ~MainLoopFixture() override
    {
        TBPlat::TimerStop(watchdog);
        TBEventSource::SetPassHook(nullptr);
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        TBEventSource::ProcessPosted();
        TBPlat::Shutdown();
    }

    PlatformLog platform;
    uint32_t handler = 0;
    uint32_t watchdog = 0;
};
} // namespace

typedef MainLoopFixture TBEventSourceMainLoopTest;

TEST_F(TBEventSourceMainLoopTest, PlatformEventsGoBeforePostedEvents)
{
    Source source;
    Handler a(u"a", log);
    Handler b(u"b", log);
    source.Connect(R<TBObject>(&a), kA, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(&b), kB, &Handler::On, R<TBObject>());
    // A posted handler that makes a platform event and posts again: the platform event goes
    // first although the post came earlier in the same handler.
    a.action = [&]
    {
        source.Post(kB, R<TBObject>(), false);
        InjectTest(3);
    };
    b.action = [] { TBEventSource::SetRunCode(0); };

    // Posted before the two platform events are injected, yet delivered after both, because
    // waiting platform events go first.
    source.Post(kA, R<TBObject>(), false);
    InjectTest(1);
    InjectTest(2);
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    EXPECT_EQ(TBString(u"platform:1,platform:2,a:TBEventSourceTestSource::A,platform:3,"
                       u"b:TBEventSourceTestSource::B"),
              Joined(log));
}

TEST_F(TBEventSourceMainLoopTest, QuitDuringAPassDeliversThePostedEventsOnceAndReturnsWithoutWaiting)
{
    Source source;
    Handler c(u"c", log);
    source.Connect(R<TBObject>(&c), kC, &Handler::On, R<TBObject>());
    // Posts itself again on every delivery: only the run code ends the delivery.
    c.action = [&] { source.Post(kC, R<TBObject>(), false); };
    platform.action = [&](uint32_t)
    {
        // The run code is set before the post, and the event is still delivered: a quit lets the
        // events posted so far go out once.
        TBEventSource::SetRunCode(0);
        source.Post(kC, R<TBObject>(), false);
    };
    InjectTest(1);
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    EXPECT_EQ(TBString(u"platform:1,c:TBEventSourceTestSource::C"), Joined(log));
    // This is the event c posted during that single delivery. Running until the queue was empty
    // would not end.
    EXPECT_TRUE(TBEventSource::HasPosted());

    // Entered again after the quit: one delivery, no wait (a wait would last until the watchdog).
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    EXPECT_EQ(TBString(u"platform:1,c:TBEventSourceTestSource::C,c:TBEventSourceTestSource::C"), Joined(log));
    // RunMainLoop leaves the run code as it found it, so a caller who wants a loop that waits
    // again must first set kRunCodeRunning.
    EXPECT_EQ(0, TBEventSource::GetRunCode());
}

TEST_F(TBEventSourceMainLoopTest, APostFromAWorkerWakesTheWaitAndIsDeliveredOnTheMainThread)
{
    Source source;
    Handler a(u"a", log);
    source.Connect(R<TBObject>(&a), kA, &Handler::On, R<TBObject>());
    std::thread::id const mainThread = std::this_thread::get_id();
    std::thread::id deliveredOn;
    int rounds = 0;
    const int kRounds = 20;
    a.action = [&]
    {
        deliveredOn = std::this_thread::get_id();
        // rounds and deliveredOn need no atomics: the handler writes them on the loop's thread,
        // and the test reads them there after the loop has returned.
        if (++rounds == kRounds)
        {
            TBEventSource::SetRunCode(0);
        }
    };
    // The worker gets the global lock only while the loop waits with it released; the wait has
    // no limit, so only the post's wake-up can end it before the watchdog.
    std::thread worker(
        [&]
        {
            for (int i = 0; i < kRounds; i++)
            {
                // Taken anew for each post and released after it, so the loop can get the lock
                // back and deliver in between.
                TBGlobalLock lock;
                // Not unique, so each of the 20 posts is delivered. Unique posts could merge while
                // one is still queued, and rounds would never reach 20.
                source.Post(kA, R<TBObject>(), false);
            }
        });
    i32 code = TBEventSource::RunMainLoop();
    {
        // If the watchdog ended the loop early, the worker may still be waiting for the lock, and
        // the join would hang without this.
        TBGlobalUnlock unlock;
        worker.join();
    }
    EXPECT_EQ(0, code);
    EXPECT_EQ(kRounds, rounds);
    EXPECT_EQ(mainThread, deliveredOn);
}

TEST_F(TBEventSourceMainLoopTest, EachPassCallsTheHookWhereASignalRequestCanBeTaken)
{
    // What a termination signal does: set a flag and wake the loop, without the global lock.
    static std::atomic<bool> requested;
    requested = false;
    TBEventSource::SetPassHook(
        []
        {
            // The hook may change the run code directly because the loop calls it with the lock
            // held.
            EXPECT_TRUE(TBGlobalLock::IsHeld());
            if (requested.load())
            {
                TBEventSource::SetRunCode(0);
            }
        });
    std::thread signaller(
        []
        {
            // The flag has to be set before the wake-up. The other way round, the loop could wake,
            // find it still false and wait again with nothing left to wake it.
            requested = true;
            TBPlat::Wake();
        });
    i32 code = TBEventSource::RunMainLoop();
    {
        TBGlobalUnlock unlock;
        signaller.join();
    }
    EXPECT_EQ(0, code);
}

TEST_F(TBEventSourceMainLoopTest, AnotherRunCodeReturnsWithTheSavedQuitError)
{
    platform.action = [](uint32_t code) { TBEventSource::SetRunCode((i32)code); };
    InjectTest(3);
    // An error from before the run. It must not remain current afterwards, since a return with a
    // code other than 0 puts the saved quit error in its place.
    TBError::Set(__FILE__, __LINE__, "Test.Before");
    EXPECT_EQ(3, TBEventSource::RunMainLoop());
    // Nothing failed: the saved quit error is empty.
    EXPECT_EQ(0, TBError::GetCurrent().GetErrors().GetCount());
    // The message of an error without records.
    EXPECT_EQ(TBString(u"Unknown error"), TBError::GetCurrent().GetMessage());
}

TEST_F(TBEventSourceMainLoopTest, AnIdleLoopUsesNoProcessorTime)
{
    const i64 kIdleMs = 1000;
    // The layer keeps its timer deadlines in whole milliseconds of its own clock reading.
    const u64 kClockSlackMs = 2;
    // Read before the timer starts, so the measured span covers the timer's whole run.
    u64 const start = TBTimer::GetMilliseconds();
    // Only the layer's timer ends the loop: nothing else happens meanwhile.
    TBPlat::TimerStart((uint64_t)kIdleMs, 0,
                       [](uint32_t, void*)
                       {
                           TBGlobalLock lock;
                           TBEventSource::SetRunCode(0);
                       },
                       nullptr);
    i64 const cpuBefore = TBTestProcessCpuMs();
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    i64 const used = TBTestProcessCpuMs() - cpuBefore;
    // Shows that the loop really waited. With the slack of 2 ms, a measured 998 ms still passes.
    EXPECT_GE(TBTimer::GetMilliseconds() - start + kClockSlackMs, (u64)kIdleMs);
    // Multiplied before dividing: with whole numbers, a percentage below 100 divided first would
    // give a limit of 0.
    EXPECT_LT(used, kIdleMs * kTBTestIdleCpuPercent / 100);
}

TEST_F(TBEventSourceMainLoopTest, HandlersRunUnderTheGlobalLockAlsoWhenTheCallerReleasedIt)
{
    Source source;
    Handler a(u"a", log);
    source.Connect(R<TBObject>(&a), kA, &Handler::On, R<TBObject>());
    bool postedHeld = false;
    bool platformHeld = false;
    // Atomic because the worker polls it without the global lock. The two plain flags are read
    // only after the loop has returned.
    std::atomic<bool> delivered{false};
    a.action = [&]
    {
        postedHeld = TBGlobalLock::IsHeld();
        delivered = true;
    };
    platform.action = [&](uint32_t)
    {
        platformHeld = TBGlobalLock::IsHeld();
        TBEventSource::SetRunCode(0);
    };
    source.Post(kA, R<TBObject>(), false);
    i32 code;
    {
        // The caller enters the loop without the lock, so the handlers can find it held only if
        // the loop takes it itself.
        TBGlobalUnlock unlock;
        // Sent by a worker, which needs the lock: the loop must release it while it waits. The
        // worker waits for the posted event first, so that the order in the log is fixed.
        std::thread worker(
            [&delivered]
            {
                while (!delivered)
                    std::this_thread::yield();
                TBGlobalLock workerLock;
                InjectTest(1);
            });
        code = TBEventSource::RunMainLoop();
        worker.join();
    }
    EXPECT_EQ(0, code);
    EXPECT_TRUE(postedHeld);
    EXPECT_TRUE(platformHeld);
    EXPECT_EQ(TBString(u"a:TBEventSourceTestSource::A,platform:1"), Joined(log));
}

TEST_F(TBEventSourceMainLoopTest, EachPassStampsTheLoopClock)
{
    // Cleared first, so a value other than 0 in the handler shows that the pass set the clock
    // before it handed out platform events.
    TBTimer::SetClock(0);
    platform.action = [](uint32_t)
    {
        EXPECT_NE(0u, TBTimer::GetClock());
        TBEventSource::SetRunCode(0);
    };
    InjectTest(1);
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    // Makes sure the handler ran at all, since the clock check sits inside it.
    EXPECT_EQ(1, log.GetCount());
}

// Uses no fixture, so it starts and ends the layer and resets the run code itself, and no watchdog
// guards it.
TEST(TBEventSourceMainLoopX11, ALostDisplayEndsTheLoopWithTheWaitsReason)
{
    TBPlat::Shutdown();
    TBTestXServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // Has to come before Init, because the X11 connection is opened to the display named here.
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::X11)) << TBPlat::LastError();
    TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);

    // The server ends once the loop's wait is about to block: the loop gives the global lock up
    // only there, and takes it back before the layer reads again. Killed at any moment, it could
    // also end while Xlib reads, and Xlib, finding the loss itself, unlocks its display lock twice.
    std::thread killer(
        [&]
        {
            TBGlobalLock waiting;
            server.Stop();
        });
    i32 code = TBEventSource::RunMainLoop();
    {
        TBGlobalUnlock unlock;
        killer.join();
    }
    // Nobody set a run code, so the loop returns with the code still at running. That is how a
    // caller can tell a failed wait from a quit, and the current error gives the reason.
    EXPECT_EQ(TBEventSource::kRunCodeRunning, code);
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    ASSERT_EQ(1, errors.GetCount());
    EXPECT_STREQ("RunMainLoop.Wait", errors[0].id);
    // Find gives -1 when the text does not occur, so this asks for "lost" somewhere in the first
    // argument.
    EXPECT_NE(-1, errors[0].args[0].Find(TBString(u"lost"))) << TBTestUTF8(errors[0].args[0]);
    TBPlat::Shutdown();

    // The next run that ends with a code other than 0 does not report that old failure.
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless));
    TBPlat::Event event;
    event.kind = TBPlat::EventKind::Test;
    TBPlat::AddHandler(
        TBPlat::Target::Application, 0, TBPlat::kAllKinds,
        [](TBPlat::Event const&, void*)
        {
            // The first run left the code at running, so this second loop starts without a reset
            // and ends with 5.
            TBEventSource::SetRunCode(5);
            return true;
        },
        nullptr);
    ASSERT_EQ(0u, TBPlat::Test::Inject(event));
    EXPECT_EQ(5, TBEventSource::RunMainLoop());
    EXPECT_EQ(0, TBError::GetCurrent().GetErrors().GetCount());
    // No fixture destructor does this here; a later loop would otherwise start with code 5 and end
    // at once.
    TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
    TBPlat::Shutdown();
}
