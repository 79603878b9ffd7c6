/*
 * Checks TBTimer against a clock that the tests set by hand, so expected values are exact and
 * nothing waits. A timer starts at the clock value current at its construction, so the clock must
 * be set before the timer is built. That clock is static and keeps its value between tests. The
 * last test stamps it from the real millisecond counter instead.
 */
#include "TBTimer.h"

#include <gtest/gtest.h>

namespace
{
// Timers read the loop clock; each test sets it by hand.
struct TimerFixture : ::testing::Test
{
    void At(u32 ms) { TBTimer::SetClock(ms); }
};
} // namespace

typedef TimerFixture TBTimerTest;

TEST_F(TBTimerTest, ProgressAndElapsed)
{
    struct Case
    {
        u32 now;
        float progress;
        bool elapsed;
    };
    // 1499 is 499 of 500 ms, 0.998 and still running; 1500 is the first elapsed value, and later
    // clocks stay at 1.
    const Case cases[] = {{1000, 0.0f, false},
                          {1250, 0.5f, false},
                          {1499, 0.998f, false},
                          {1500, 1.0f, true},
                          {9000, 1.0f, true}};
    At(1000);
    TBTimer timer(500);
    for (Case const& c : cases)
    {
        At(c.now);
        EXPECT_NEAR(timer.GetProgress(), c.progress, 1e-6f) << c.now;
        EXPECT_EQ(timer.IsElapsed(), c.elapsed) << c.now;
    }
}

TEST_F(TBTimerTest, ZeroDurationIsElapsedWithProgressZero)
{
    At(10);
    TBTimer timer(0);
    EXPECT_TRUE(timer.IsElapsed());
    EXPECT_EQ(timer.GetProgress(), 0.0f);
}

TEST_F(TBTimerTest, LoopingTimerWrapsAndNeverElapses)
{
    At(0);
    TBTimer timer(5000, &TBTimer::EaseLinear, true);
    // One and a half periods: 7500 leaves 2500 of 5000 after the wrap.
    At(7500);
    EXPECT_NEAR(timer.GetProgress(), 0.5f, 1e-6f);
    EXPECT_FALSE(timer.IsElapsed());
}

TEST_F(TBTimerTest, ResetRestartsAtTheLoopClock)
{
    At(100);
    TBTimer timer(200);
    At(400);
    EXPECT_TRUE(timer.IsElapsed());
    timer.Reset();
    EXPECT_FALSE(timer.IsElapsed());
    // 100 of 200 ms, counted from the reset at 400.
    At(500);
    EXPECT_NEAR(timer.GetProgress(), 0.5f, 1e-6f);
}

TEST_F(TBTimerTest, PauseFreezesTheProgress)
{
    At(0);
    TBTimer timer(1000);
    At(250);
    timer.Pause();
    At(900);
    EXPECT_NEAR(timer.GetProgress(), 0.25f, 1e-6f);
    timer.Resume();
    // The 650 ms spent paused do not count: 250 before the pause and 250 after it make 500 of
    // 1000.
    At(1150);
    EXPECT_NEAR(timer.GetProgress(), 0.5f, 1e-6f);
}

TEST_F(TBTimerTest, ClockWrapAroundKeepsElapsedTime)
{
    At(0xFFFFFF00u);
    TBTimer timer(0x200);
    // 0x100 ms up to the wrap and 0x80 after it make 0x180 of 0x200, which is 0.75.
    At(0x80);
    EXPECT_NEAR(timer.GetProgress(), 0.75f, 1e-6f);
}

TEST_F(TBTimerTest, EasingCurves)
{
    struct Case
    {
        float t;
        float circular;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.0669873f}, {0.5f, 0.5f}, {0.75f, 0.9330127f}, {1.0f, 1.0f}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(TBTimer::EaseLinear(c.t), c.t);
        EXPECT_NEAR(TBTimer::EaseInOutCircular(c.t), c.circular, 1e-5f) << c.t;
    }
    At(0);
    TBTimer timer(200, &TBTimer::EaseInOutCircular);
    At(50);
    EXPECT_NEAR(timer.GetProgress(), 0.0669873f, 1e-5f);
}

TEST_F(TBTimerTest, StampedClockFollowsTheMonotonicMilliseconds)
{
    u64 before = TBTimer::GetMilliseconds();
    TBTimer::StampClock();
    u64 after = TBTimer::GetMilliseconds();
    u32 stamped = TBTimer::GetClock();
    EXPECT_GE(stamped, (u32)before);
    EXPECT_LE(stamped, (u32)after);
    EXPECT_LE(before, after);
}
