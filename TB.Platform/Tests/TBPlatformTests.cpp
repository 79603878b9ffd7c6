// The layer's queue, wake-ups, handler chains, timers and wait hooks, on the
// headless backend.
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBTestCpu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace TBPlat;

namespace
{

// Drives the layer through its public calls, without a display: events enter through Test::Inject
// or Dispatch, wake-ups through Wake, timers through TimerStart, and the tests check what Wait
// returns and what the callbacks wrote down. Callbacks are plain functions, so each gets its state
// through a user pointer to a local of the test, which must outlive the last Wait or Dispatch that
// can reach it. The layer is one per process; the fixture therefore stops it and starts it
// headless before each test and stops it afterwards. Tests that need control over the start itself
// do without the fixture.
class TBPlatformHeadless : public testing::Test
{
protected:
    void SetUp() override
    {
        // Init does not switch a running layer to another backend, so a layer left over from an
        // earlier test has to go first.
        Shutdown();
        ASSERT_EQ(0u, Init(Backend::Headless)) << LastError();
    }
    void TearDown() override { Shutdown(); }
};

// With window and view left at 0 the event reaches only application handlers.
Event TestEvent(uint32_t code, uint64_t window = 0, uint64_t view = 0)
{
    Event e;
    e.kind = EventKind::Test;
    e.code = code;
    e.window = window;
    e.view = view;
    return e;
}

// Waits until an event arrives, running timers and wake-ups on the way.
Event NextEvent()
{
    Event e;
    for (;;)
    {
        // Wait also returns kWaitNone after timers or a wake-up, so the loop goes on until there
        // is an event. A failure ends it too, or a broken wait would spin here forever.
        uint32_t r = Wait(e, -1);
        if (r == kWaitEvent || r == kWaitFailed)
            return e;
    }
}

// Several recorders share one log, so its order is the order in which the handlers ran. The value
// of handles is what Record returns: true ends the chain at that recorder.
struct Recorder
{
    std::vector<std::string>* log;
    std::string name;
    bool handles;
};

bool Record(Event const&, void* user)
{
    Recorder* r = static_cast<Recorder*>(user);
    r->log->push_back(r->name);
    return r->handles;
}

} // namespace

TEST_F(TBPlatformHeadless, InitKeepsItsBackend)
{
    EXPECT_EQ(Backend::Headless, Current());
    // Auto accepts whatever backend runs, and naming the running one again is no error; only a
    // different one is refused.
    EXPECT_EQ(0u, Init(Backend::Auto));
    EXPECT_EQ(0u, Init(Backend::Headless));
    EXPECT_EQ(1u, Init(Backend::X11));
    EXPECT_FALSE(LastError().empty());
    Shutdown();
    EXPECT_EQ(Backend::Auto, Current());
}

TEST_F(TBPlatformHeadless, ChainsRunViewThenWindowThenApplicationNewestFirst)
{
    // The registrations below mix the targets on purpose: the view handler comes before the window
    // handlers and between two application handlers, so plain registration order cannot produce
    // the expected lists.
    std::vector<std::string> log;
    Recorder app1{&log, "app1", false}, app2{&log, "app2", false}, win5{&log, "win5", false},
        win6{&log, "win6", false}, view9{&log, "view9", false}, keysOnly{&log, "keys", false};
    AddHandler(Target::Application, 0, kAllKinds, Record, &app1);
    AddHandler(Target::View, 9, kAllKinds, Record, &view9);
    AddHandler(Target::Window, 5, kAllKinds, Record, &win5);
    AddHandler(Target::Window, 6, kAllKinds, Record, &win6);
    AddHandler(Target::Application, 0, kAllKinds, Record, &app2);
    AddHandler(Target::Application, 0, KindMask(EventKind::KeyDown), Record, &keysOnly);

    struct Case
    {
        uint64_t window;
        uint64_t view;
        std::vector<std::string> expected;
    };
    // For window 5 and view 9 the view's handler runs first, then win5, then app2 before app1
    // because it was added later. win6 belongs to another window, and keysOnly stays out since its
    // mask lacks the Test kind.
    Case const cases[] = {
        {5, 9, {"view9", "win5", "app2", "app1"}},
        {6, 0, {"win6", "app2", "app1"}},
        {0, 0, {"app2", "app1"}},
        {7, 8, {"app2", "app1"}}, // targets without handlers
    };
    for (Case const& c : cases)
    {
        log.clear();
        EXPECT_FALSE(Dispatch(TestEvent(1, c.window, c.view)));
        EXPECT_EQ(c.expected, log) << "window " << c.window << " view " << c.view;
    }

    log.clear();
    // The key event names no window or view, so only the application chain runs; keysOnly was
    // added last and now leads it.
    Event key;
    key.kind = EventKind::KeyDown;
    EXPECT_FALSE(Dispatch(key));
    EXPECT_EQ((std::vector<std::string>{"keys", "app2", "app1"}), log);

    // A handled event goes no further.
    log.clear();
    // Record reads the flag through the pointer at each call, so the change takes effect without
    // registering again.
    win5.handles = true;
    EXPECT_TRUE(Dispatch(TestEvent(1, 5, 9)));
    EXPECT_EQ((std::vector<std::string>{"view9", "win5"}), log);
}

TEST_F(TBPlatformHeadless, HandlersChangingTheChainDuringDispatch)
{
    struct Ctx
    {
        std::vector<std::string> log;
        uint32_t victim = 0;
        uint32_t self = 0;
        uint32_t added = 0;
    } ctx;
    auto victim = [](Event const&, void* u)
    {
        static_cast<Ctx*>(u)->log.push_back("victim");
        return false;
    };
    auto remover = [](Event const&, void* u)
    {
        Ctx* c = static_cast<Ctx*>(u);
        c->log.push_back("remover");
        // The handler removes itself while it is running, and then the victim, which would be next
        // in the chain.
        RemoveHandler(c->self);
        RemoveHandler(c->victim);
        return false;
    };
    // Newest runs first, so registering victim, remover, adder gives the running order adder,
    // remover, victim: the removal happens before the victim's turn.
    ctx.victim = AddHandler(Target::Application, 0, kAllKinds, victim, &ctx);
    ctx.self = AddHandler(Target::Application, 0, kAllKinds, remover, &ctx);
    auto adder = [](Event const&, void* u)
    {
        Ctx* c = static_cast<Ctx*>(u);
        c->log.push_back("adder");
        // Only the first event adds a handler; without this check the second one would add
        // another.
        if (c->added == 0)
            c->added = AddHandler(
                Target::Application, 0, kAllKinds,
                +[](Event const&, void* u2)
                {
                    static_cast<Ctx*>(u2)->log.push_back("added");
                    return false;
                },
                c);
        return false;
    };
    AddHandler(Target::Application, 0, kAllKinds, adder, &ctx);

    Dispatch(TestEvent(1));
    // The removed handler is skipped at once; the added one waits for the next event.
    EXPECT_EQ((std::vector<std::string>{"adder", "remover"}), ctx.log);
    ctx.log.clear();
    Dispatch(TestEvent(2));
    EXPECT_EQ((std::vector<std::string>{"added", "adder"}), ctx.log);
}

TEST_F(TBPlatformHeadless, InjectedEventsComeInOrderAndFromAnyThread)
{
    Event e;
    EXPECT_FALSE(HasPending());
    EXPECT_EQ(kWaitNone, Wait(e, 0));
    ASSERT_EQ(0u, TBPlat::Test::Inject(TestEvent(1)));
    ASSERT_EQ(0u, TBPlat::Test::Inject(TestEvent(2)));
    EXPECT_TRUE(HasPending());
    EXPECT_EQ(1u, NextEvent().code);
    EXPECT_EQ(2u, NextEvent().code);
    EXPECT_FALSE(HasPending());

    // A worker injects while the main thread waits without a limit.
    std::thread worker([] { EXPECT_EQ(0u, TBPlat::Test::Inject(TestEvent(3))); });
    // The worker may inject before or during this wait; the event must arrive in both cases.
    EXPECT_EQ(3u, NextEvent().code);
    worker.join();
}

TEST_F(TBPlatformHeadless, WakeFromWorkersEndsAnEndlessWait)
{
    // Repeating the race lets the wake-up fall before the wait in some rounds and during it in
    // others. One that was lost would hang the test here.
    for (int round = 0; round < 20; ++round)
    {
        std::thread worker([] { Wake(); });
        Event e;
        EXPECT_EQ(kWaitNone, Wait(e, -1));
        worker.join();
    }
    // Many wake-ups before a wait end one wait, not every later one.
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([] { Wake(); });
    // Joining first makes sure that all eight wake-ups were made before the single wait that has
    // to use them up.
    for (std::thread& t : workers)
        t.join();
    Event e;
    EXPECT_EQ(kWaitNone, Wait(e, -1));
    ASSERT_EQ(0u, TBPlat::Test::Inject(TestEvent(4)));
    EXPECT_EQ(kWaitEvent, Wait(e, -1));
    EXPECT_EQ(4u, e.code);
}

namespace
{
// 0 when a Wake made before the layer started ends the first Wait at once.
int WakeBeforeTheFirstWait()
{
    if (Prepare() != 0)
        return 2;
    Wake();
    if (Init(Backend::Headless) != 0)
        return 3;
    // A finite limit turns a lost wake-up into a failed test instead of a hang.
    const int64_t kLimitMs = 60000;
    timespec start;
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    Event e;
    uint32_t result = Wait(e, kLimitMs);
    clock_gettime(CLOCK_MONOTONIC, &end);
    // A wait that runs out of time also returns kWaitNone, so the elapsed time has to decide:
    // under 60000 / 2000 = 30 seconds means the wake-up ended it, while a lost one would take the
    // full 60.
    return result == kWaitNone && end.tv_sec - start.tv_sec < kLimitMs / 2000 ? 0 : 1;
}
} // namespace

TEST(TBPlatformPrepare, AWakeBeforeTheLayerStartsEndsTheFirstWait)
{
    // A fresh process, as at program start: a signal handler wakes before anything waited.
    EXPECT_EXIT(exit(WakeBeforeTheFirstWait()), testing::ExitedWithCode(0), "");
}

TEST_F(TBPlatformHeadless, TimerRepeatsOnTheWaitingThreadUntilItsProcStopsIt)
{
    struct Ctx
    {
        int count = 0;
        std::thread::id waiter = std::this_thread::get_id();
        bool elsewhere = false;
    } ctx;
    TimerStart(
        1, 1,
        [](uint32_t id, void* u)
        {
            Ctx* c = static_cast<Ctx*>(u);
            if (std::this_thread::get_id() != c->waiter)
                c->elsewhere = true;
            // The third run stops the timer from inside its own proc, which must prevent a fourth.
            if (++c->count == 3)
                TimerStop(id);
        },
        &ctx);
    Event e;
    while (ctx.count < 3)
        ASSERT_NE(kWaitFailed, Wait(e, -1));
    EXPECT_FALSE(ctx.elsewhere);
    EXPECT_FALSE(HasPending());
    // A wait over many former periods runs nothing more.
    EXPECT_EQ(kWaitNone, Wait(e, 30));
    EXPECT_EQ(3, ctx.count);
}

TEST_F(TBPlatformHeadless, OneShotTimersRunOnceEarliestFirst)
{
    std::vector<int> order;
    // Each proc logs its own number, so {0, 1} means the 1 ms timer ran before the 300 ms one,
    // although it was started second.
    auto proc = [](uint32_t, void* u) { static_cast<std::vector<int>*>(u)->push_back(0); };
    auto procLate = [](uint32_t, void* u) { static_cast<std::vector<int>*>(u)->push_back(1); };
    // The gap is wide so that a loaded machine pausing between the two starts cannot make
    // the later-started timer the later deadline.
    TimerStart(300, 0, procLate, &order);
    TimerStart(1, 0, proc, &order);
    Event e;
    while (order.size() < 2)
        ASSERT_NE(kWaitFailed, Wait(e, -1));
    EXPECT_EQ((std::vector<int>{0, 1}), order);
    EXPECT_EQ(kWaitNone, Wait(e, 40));
    EXPECT_EQ(2u, order.size());
}

TEST_F(TBPlatformHeadless, TheTestClockRunsTimersOnlyAsItAdvancesInTimeOrder)
{
    // While the real clock is in use, AdvanceClock refuses with 1.
    EXPECT_EQ(1u, TBPlat::Test::AdvanceClock(10));
    TBPlat::Test::UseTestClock(true);
    struct Ctx
    {
        std::vector<std::string> log;
    } ctx;
    auto every = [](uint32_t, void* u) { static_cast<Ctx*>(u)->log.push_back("repeat"); };
    auto once = [](uint32_t, void* u) { static_cast<Ctx*>(u)->log.push_back("once"); };
    uint32_t const repeat = TimerStart(200, 200, every, &ctx);
    TimerStart(300, 0, once, &ctx);
    Event e;
    // Real time does not move the timers.
    EXPECT_EQ(kWaitNone, Wait(e, 30));
    EXPECT_FALSE(HasPending());
    // 199 ms is one short of the first deadline at 200; the single millisecond after it reaches
    // it.
    ASSERT_EQ(0u, TBPlat::Test::AdvanceClock(199));
    EXPECT_TRUE(ctx.log.empty());
    ASSERT_EQ(0u, TBPlat::Test::AdvanceClock(1));
    EXPECT_EQ((std::vector<std::string>{"repeat"}), ctx.log);
    // One step over several deadlines runs each, in order, none skipped.
    ASSERT_EQ(0u, TBPlat::Test::AdvanceClock(500));
    // The step goes from 200 to 700: the one-shot is due at 300 and the repeats at 400 and 600,
    // while the next one at 800 is not reached.
    EXPECT_EQ((std::vector<std::string>{"repeat", "once", "repeat", "repeat"}), ctx.log);
    TimerStop(repeat);
    ASSERT_EQ(0u, TBPlat::Test::AdvanceClock(1000));
    EXPECT_EQ(4u, ctx.log.size());
    // Shutdown returns to the real clock.
    Shutdown();
    ASSERT_EQ(0u, Init(Backend::Headless)) << LastError();
    EXPECT_EQ(1u, TBPlat::Test::AdvanceClock(10));
}

TEST_F(TBPlatformHeadless, TimerStartedByAWorkerWakesTheWait)
{
    std::atomic<bool> ran{false};
    std::thread::id const waiter = std::this_thread::get_id();
    std::atomic<bool> onWaiter{false};
    struct Ctx
    {
        std::atomic<bool>* ran;
        std::atomic<bool>* onWaiter;
        std::thread::id waiter;
    } ctx{&ran, &onWaiter, waiter};
    std::thread worker(
        [&ctx]
        {
            TimerStart(
                0, 0,
                [](uint32_t, void* u)
                {
                    Ctx* c = static_cast<Ctx*>(u);
                    // Stored before ran, because the test's loop ends as soon as it sees ran set.
                    c->onWaiter->store(std::this_thread::get_id() == c->waiter);
                    c->ran->store(true);
                },
                &ctx);
        });
    Event e;
    // The wait has no limit and may already be blocking when the worker starts the timer, so
    // TimerStart itself has to wake it.
    while (!ran.load())
        ASSERT_NE(kWaitFailed, Wait(e, -1));
    worker.join();
    EXPECT_TRUE(onWaiter.load());
}

TEST_F(TBPlatformHeadless, StoppingAnotherTimerInTheSameRoundPreventsIt)
{
    struct Ctx
    {
        uint32_t other = 0;
        int firstRuns = 0;
        int otherRuns = 0;
    } ctx;
    TimerStart(
        0, 0,
        [](uint32_t, void* u)
        {
            Ctx* c = static_cast<Ctx*>(u);
            ++c->firstRuns;
            TimerStop(c->other);
        },
        &ctx);
    // No wait happens between the two starts, so neither proc can run before ctx.other holds the
    // id that the first one stops.
    ctx.other = TimerStart(
        0, 0, [](uint32_t, void* u) { ++static_cast<Ctx*>(u)->otherRuns; }, &ctx);
    Event e;
    while (ctx.firstRuns == 0)
        ASSERT_NE(kWaitFailed, Wait(e, -1));
    // Gives the stopped timer, long since due, time to run if the stop had come to nothing.
    EXPECT_EQ(kWaitNone, Wait(e, 20));
    EXPECT_EQ(1, ctx.firstRuns);
    EXPECT_EQ(0, ctx.otherRuns);
}

TEST_F(TBPlatformHeadless, HooksReleaseOnlyAroundTheBlockingPoll)
{
    struct Hooks
    {
        int suspends = 0;
        int resumes = 0;
        bool suspended = false;
        bool procRanSuspended = false;
        bool fired = false;
    } h;
    SetWaitHooks(
        [](void* u)
        {
            Hooks* k = static_cast<Hooks*>(u);
            ++k->suspends;
            k->suspended = true;
        },
        [](void* u)
        {
            Hooks* k = static_cast<Hooks*>(u);
            ++k->resumes;
            k->suspended = false;
        },
        &h);
    TimerStart(
        5, 0,
        [](uint32_t, void* u)
        {
            Hooks* k = static_cast<Hooks*>(u);
            // Procs must run after the resume hook; this keeps the state the proc saw, since the
            // flag itself changes again with later waits.
            k->procRanSuspended = k->suspended;
            k->fired = true;
        },
        &h);
    Event e;
    while (!h.fired)
        ASSERT_NE(kWaitFailed, Wait(e, -1));
    // The number of blocking polls is not fixed, so only a minimum and the pairing of suspends
    // with resumes are checked.
    EXPECT_GE(h.suspends, 1);
    EXPECT_EQ(h.suspends, h.resumes);
    EXPECT_FALSE(h.procRanSuspended);
    EXPECT_FALSE(h.suspended);

    // An event already queued is returned without blocking at all.
    int const before = h.suspends;
    ASSERT_EQ(0u, TBPlat::Test::Inject(TestEvent(1)));
    EXPECT_EQ(kWaitEvent, Wait(e, -1));
    EXPECT_EQ(before, h.suspends);
}

TEST_F(TBPlatformHeadless, AnIdleWaitUsesNoProcessorTime)
{
    int64_t const idleMs = 1000;
    int64_t const cpuBefore = TBTestProcessCpuMs();
    Event e;
    EXPECT_EQ(kWaitNone, Wait(e, idleMs));
    int64_t const used = TBTestProcessCpuMs() - cpuBefore;
    // The limit is a share of the waiting time: at 1000 ms, each percent allows 10 ms. A wait that
    // polled in a busy loop would use close to the whole second.
    EXPECT_LT(used, idleMs * kTBTestIdleCpuPercent / 100);
}

TEST(TBPlatformAuto, WithoutADisplayTheLayerRunsHeadlessAndSaysSoOnce)
{
    Shutdown();
    unsetenv("DISPLAY");
    unsetenv("TB_PLATFORM");
    // The capture spans both starts, the implicit one in Wait and the explicit Init after
    // Shutdown, so a notice repeated by the second start would show up.
    testing::internal::CaptureStderr();
    Event e;
    // The first use starts the layer by itself.
    EXPECT_EQ(kWaitNone, Wait(e, 0));
    EXPECT_EQ(Backend::Headless, Current());
    Shutdown();
    EXPECT_EQ(0u, Init(Backend::Auto));
    EXPECT_EQ(Backend::Headless, Current());
    std::string const said = testing::internal::GetCapturedStderr();
    Shutdown();
    size_t const first = said.find("running headless");
    ASSERT_NE(std::string::npos, first) << said;
    // Searching on from just behind the first match finds any second notice.
    EXPECT_EQ(std::string::npos, said.find("running headless", first + 1)) << said;
    // An X11 start without a display fails instead of falling back.
    EXPECT_EQ(1u, Init(Backend::X11));
    EXPECT_NE(std::string::npos, LastError().find("display")) << LastError();
    // The failed start leaves no backend chosen.
    EXPECT_EQ(Backend::Auto, Current());
}
