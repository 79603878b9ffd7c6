// The main loop's timers on the headless platform layer.
#include "TBTimerEvent.h"

#include "TBEventRegister.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBPlatform.h"
#include "TBThread.h"
#include "TBTimer.h"

#include "TBTestMainLoop.h"
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using TBTestMainLoop::kHung;
using TBTestMainLoop::kWatchdogMs;

// Checks what each Timeout must keep to: the global lock held, the expected thread, a source and
// no argument. It then notes the time and runs the test's own action.
class Listener : public TBObject
{
    TB_CLASS(Listener, TBObject)

public:
    std::vector<u64> ticks; // loop clock milliseconds of each Timeout
    std::function<void()> action;

    void OnTimeout(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
    {
        EXPECT_TRUE(TBGlobalLock::IsHeld());
        EXPECT_EQ(mainThread, std::this_thread::get_id());
        EXPECT_EQ(TBTimerEvent::EventTimeout(), event);
        EXPECT_TRUE(!!source);
        EXPECT_FALSE(!!argument);
        ticks.push_back(TBTimer::GetMilliseconds());
        // Comes last, so the action sees the current tick in the list and may stop or delete the
        // timer that fired.
        if (action)
        {
            action();
        }
    }

    // Taken at construction, so a listener has to be built on the thread that runs the loop.
    std::thread::id mainThread = std::this_thread::get_id();
};

struct TBTimerEventTest : ::testing::Test
{
    TBTimerEventTest()
    {
        // Drops any state of the layer left by an earlier test, so that Init starts afresh.
        TBPlat::Shutdown();
        EXPECT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        watchdog.Connect(R<TBObject>(&guard), TBTimerEvent::EventTimeout(), &Listener::OnTimeout,
                         R<TBObject>());
        // Ends a loop that no test has ended; the run code then differs from 0 and the check on
        // RunMainLoop fails instead of hanging.
        guard.action = [] { TBEventSource::SetRunCode(kHung); };
        watchdog.Start(kWatchdogMs / 1000.0f);
    }
    ~TBTimerEventTest() override
    {
        (void)watchdog.Stop();
        // The run code outlives the fixture, so the value that ended this loop must not reach the
        // next test.
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        TBPlat::Shutdown();
    }

    void Listen(TBTimerEvent& timer)
    {
        timer.Connect(R<TBObject>(&listener), TBTimerEvent::EventTimeout(), &Listener::OnTimeout,
                      R<TBObject>());
    }

    // Declared before the watchdog and so destroyed after it, since the watchdog calls into it.
    Listener guard;
    TBTimerEvent watchdog;
    Listener listener;
};

void Quit()
{
    // Any code other than the running one ends the loop, and RunMainLoop returns it.
    TBEventSource::SetRunCode(0);
}
} // namespace

TEST_F(TBTimerEventTest, RepeatsEveryPeriodUntilItsHandlerStopsIt)
{
    const float kPeriodSeconds = 0.02f;
    const u64 kPeriodMs = 20;
    TBTimerEvent timer;
    Listen(timer);
    listener.action = [&]
    {
        if (listener.ticks.size() == 3)
        {
            EXPECT_EQ(0u, timer.Stop());
            EXPECT_FALSE(timer.IsRunning());
            // A later timer ends the loop, so that a fourth tick would have had time to come.
            TBTimerEvent* last = new TBTimerEvent;
            last->Connect(R<TBObject>(&guard), TBTimerEvent::EventTimeout(), &Listener::OnTimeout,
                          R<TBObject>());
            // Captures the pointer by value, because the local variable is gone by the time this
            // action runs. The timer has no other owner, so it is deleted in its own handler.
            guard.action = [last]
            {
                Quit();
                delete last;
            };
            last->Start(kPeriodSeconds * 3);
        }
    };
    u64 const start = TBTimer::GetMilliseconds();
    EXPECT_EQ(0u, timer.Start(kPeriodSeconds));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    ASSERT_EQ(3u, listener.ticks.size());
    // The ticks keep to the grid of periods from the start: a late tick does not shift the next.
    for (size_t i = 0; i < listener.ticks.size(); i++)
    {
        // The lower bounds are 20, 40 and 60 ms after the start. There is no upper bound, since a
        // busy machine may deliver late.
        EXPECT_GE(listener.ticks[i] - start, kPeriodMs * (i + 1)) << i;
    }
}

TEST_F(TBTimerEventTest, StartWhileRunningRestartsThePeriod)
{
    TBTimerEvent timer;
    Listen(timer);
    listener.action = [&]
    {
        (void)timer.Stop();
        Quit();
    };
    // Were the first period kept, the tick would come after a minute, at the watchdog.
    u64 const start = TBTimer::GetMilliseconds();
    timer.Start(60.0f);
    timer.Start(0.05f);
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    ASSERT_EQ(1u, listener.ticks.size());
    EXPECT_GE(listener.ticks[0] - start, 50u);
}

TEST_F(TBTimerEventTest, ZeroOrNoPeriodFiresOnce)
{
    // NaN is tried as well because it compares false with everything, so a test for zero or below
    // does not catch it.
    for (float seconds : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        listener.ticks.clear();
        // The round before left the run code at 0, which would end this loop at once.
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        TBTimerEvent timer;
        Listen(timer);
        TBTimerEvent end;
        end.Connect(R<TBObject>(&guard), TBTimerEvent::EventTimeout(), &Listener::OnTimeout, R<TBObject>());
        guard.action = [&]
        {
            Quit();
            (void)end.Stop();
        };
        timer.Start(seconds);
        // Gives a wrongly repeated tick 50 ms to show up before the loop ends.
        end.Start(0.05f);
        EXPECT_EQ(0, TBEventSource::RunMainLoop());
        EXPECT_EQ(1u, listener.ticks.size()) << seconds;
        EXPECT_FALSE(timer.IsRunning());
    }
}

TEST_F(TBTimerEventTest, AHandlerMayDeleteItsTimer)
{
    TBTimerEvent* timer = new TBTimerEvent;
    Listen(*timer);
    listener.action = [&]
    {
        // Destroys the timer in the middle of its own Timeout call; the listener is a separate
        // object and stays valid.
        delete timer;
        timer = nullptr;
        Quit();
    };
    timer->Start(0.01f);
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    EXPECT_EQ(1u, listener.ticks.size());
    EXPECT_EQ(nullptr, timer);
}

TEST_F(TBTimerEventTest, ATimerStoppedBeforeItsDueTickNeverFires)
{
    // Both are due in the same round of the layer: the first handler stops the second timer,
    // whose tick the layer may already have picked.
    TBTimerEvent first;
    TBTimerEvent second;
    Listener other;
    first.Connect(R<TBObject>(&listener), TBTimerEvent::EventTimeout(), &Listener::OnTimeout, R<TBObject>());
    second.Connect(R<TBObject>(&other), TBTimerEvent::EventTimeout(), &Listener::OnTimeout, R<TBObject>());
    listener.action = [&]
    {
        (void)first.Stop();
        (void)second.Stop();
        Quit();
    };
    // Started in this order so that the first timer's handler runs before the second timer's tick.
    first.Start(0.01f);
    second.Start(0.01f);
    // Lets both become due before the loop looks.
    TBThread::Sleep(30);
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    EXPECT_EQ(1u, listener.ticks.size());
    EXPECT_EQ(0u, other.ticks.size());
}

TEST_F(TBTimerEventTest, AWorkerStartsATimerThatTheWaitingLoopRuns)
{
    TBTimerEvent timer;
    Listen(timer);
    listener.action = [&]
    {
        (void)timer.Stop();
        Quit();
    };
    // Without a wake-up the loop would keep its endless wait and miss the new deadline.
    std::thread worker(
        [&]
        {
            // Blocks until the main loop gives up the lock in its wait, so the timer is started
            // while the loop is waiting.
            TBGlobalLock lock;
            timer.Start(0.01f);
        });
    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    {
        // Released for the join, in case the worker still needs the lock on its way out.
        TBGlobalUnlock unlock;
        worker.join();
    }
    EXPECT_EQ(1u, listener.ticks.size());
}

TEST(TBTimerEvent, TheTimeoutEventIsRegistered)
{
    EXPECT_EQ(TBString(u"TBTimerEvent::Timeout"), TBString(TBTimerEvent::EventTimeout().GetName()));
    TBTimerEvent timer;
    // Looked up by class and short name, the register must return the same event as the accessor.
    EXPECT_EQ(TBTimerEvent::EventTimeout(), TBEventRegister::Find(timer.GetClassType(), u"Timeout"));
}
