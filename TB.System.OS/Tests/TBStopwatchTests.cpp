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
        EXPECT_FLOAT_EQ(float(c.ticks) * tick, TBStopwatch::_Elapsed(c.start, c.now))
            << c.start << " " << c.now;
}

TEST(TBStopwatch, ReadRightAfterResetIsAtMostOneTick)
{
    float const tick = 1.0f / float(sysconf(_SC_CLK_TCK));
    TBStopwatch watch;
    watch.Reset();
    float const elapsed = watch.GetElapsed();
    EXPECT_GE(elapsed, 0.0f);
    // The counter may step once between the two reads, never more.
    EXPECT_LE(elapsed, tick * 1.5f);
}
