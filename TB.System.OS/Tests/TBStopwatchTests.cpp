/*
 * Checks that elapsed time is the unsigned 32-bit difference of two tick counts, scaled by the
 * system's tick length. Bare start and now pairs are tried first, then a stopwatch reading an
 * injected counter. That source is set for the whole class, so the test sets it back to null
 * before it builds a stopwatch on the real clock.
 */
#include "TBStopwatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(TBStopwatch, ElapsedTicksAcrossTheWrapOfTheCounter)
{
    float const tick = 1.0f / float(sysconf(_SC_CLK_TCK));
    struct Case
    {
        u32 start;
        u32 now;
        u32 ticks;
    };
    Case const cases[] = {
        {0, 0, 0},           {100, 350, 250},     {0xffffff00u, 0x00000100u, 0x200},
        {0xffffffffu, 0, 1}, {1, 0, 0xffffffffu}, // a start after now is a full lap back
    };
    for (Case const& c : cases)
        EXPECT_FLOAT_EQ(float(c.ticks) * tick, TBStopwatch::ElapsedForTesting(c.start, c.now))
            << c.start << " " << c.now;
}

namespace
{
u32 g_ticks = 0;
u32 InjectedTicks()
{
    return g_ticks;
}
} // namespace

TEST(TBStopwatch, ElapsedCountsFromTheLastReset)
{
    float const tick = 1.0f / float(sysconf(_SC_CLK_TCK));
    TBStopwatch::SetTickSourceForTesting(InjectedTicks);
    // Sixteen ticks before the wrap: adding 0x20 gives 0x10, and 0x10 - 0xfffffff0 is 32 modulo
    // 2^32.
    g_ticks = 0xfffffff0u;
    TBStopwatch watch;
    EXPECT_FLOAT_EQ(watch.GetElapsed(), 0.0f);
    g_ticks += 0x20; // across the wrap
    EXPECT_FLOAT_EQ(watch.GetElapsed(), 32.0f * tick);
    watch.Reset();
    EXPECT_FLOAT_EQ(watch.GetElapsed(), 0.0f);
    g_ticks += 7;
    EXPECT_FLOAT_EQ(watch.GetElapsed(), 7.0f * tick);
    TBStopwatch::SetTickSourceForTesting(nullptr);

    // The real clock never runs backwards from a reset.
    TBStopwatch live;
    EXPECT_GE(live.GetElapsed(), 0.0f);
}
