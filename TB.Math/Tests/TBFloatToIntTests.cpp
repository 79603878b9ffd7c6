/*
 * Checks three float-to-int conversions against one table: rounding toward zero, down and up, with
 * NaN giving 0 and values too large in either direction clamped to a limit.
 */
#include "TBFloatToInt.h"

#include <gtest/gtest.h>

#include <limits>

TEST(TBFloatToIntTest, ClampsValuesACastCannotHold)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // 2 to the power 30 is exact as a float; 3e9f lies beyond it and beyond a 32-bit int.
    constexpr int limit = 1 << 30;
    struct Case
    {
        float value;
        int trunc, floor, ceil;
    };
    const Case cases[] = {
        {0.0f, 0, 0, 0},
        {2.5f, 2, 2, 3},
        {-2.5f, -2, -3, -2},
        {-0.25f, 0, -1, 0},
        {7.0f, 7, 7, 7},
        {nan, 0, 0, 0},
        {inf, limit, limit, limit},
        {-inf, -limit, -limit, -limit},
        {3e9f, limit, limit, limit},
        {-3e9f, -limit, -limit, -limit},
        {1e30f, limit, limit, limit},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(TBTruncToInt(c.value), c.trunc) << c.value;
        EXPECT_EQ(TBFloorToInt(c.value), c.floor) << c.value;
        EXPECT_EQ(TBCeilToInt(c.value), c.ceil) << c.value;
    }
}
