/*
 * Tests the angle conversions of TBVector2 and the exact comparison of both TBVector2 and
 * TBPoint2. Angles are checked one way against a table and then both ways through FromAngle and
 * GetAngle.
 */
#include "TBPoint2.h"
#include "TBVector2.h"

#include "TBTestFloats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using TBTestFloats::kNaN;
using TBTestFloats::kPi;
} // namespace

TEST(TBVector2Test, AngleInEveryQuadrantAndOnTheAxes)
{
    struct Case
    {
        float x, y, angle;
    };
    // For (-1, -0.0) the test y >= 0 still holds, so the result is pi, where atan2 would give -pi.
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, kPi / 2.0f},
        {0.0f, -1.0f, -kPi / 2.0f},
        // The zero vector takes the downward branch.
        {0.0f, 0.0f, -kPi / 2.0f},
        {-1.0f, 0.0f, kPi},
        {-1.0f, -0.0f, kPi},
        {1.0f, 1.0f, kPi / 4.0f},
        {-1.0f, 1.0f, 3.0f * kPi / 4.0f},
        {-1.0f, -1.0f, -3.0f * kPi / 4.0f},
        {1.0f, -1.0f, -kPi / 4.0f},
        {3.0f, 4.0f, std::atan2(4.0f, 3.0f)},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(TBVector2(c.x, c.y).GetAngle(), c.angle, 1e-6f) << c.x << "," << c.y;
    // (-1, 0) is exactly atan(-0) + pi, the single-precision pi.
    EXPECT_EQ(TBVector2(-1.0f, 0.0f).GetAngle(), kPi);
}

TEST(TBVector2Test, FromAngleRoundTripsThroughGetAngle)
{
    // The range stays inside -pi..pi because GetAngle cannot return more: 3.5 would come back as
    // about -2.78. Steps of 0.25 are exact in floats, so the loop does reach 3.
    for (float a = -3.0f; a <= 3.0f; a += 0.25f)
    {
        TBVector2 v = TBVector2::FromAngle(a);
        EXPECT_NEAR(v.x, std::cos(a), 1e-6f);
        EXPECT_NEAR(v.y, std::sin(a), 1e-6f);
        EXPECT_NEAR(v.GetAngle(), a, 1e-5f) << a;
    }
}

TEST(TBVector2Test, ComparisonTreatsNaNAsDifferent)
{
    EXPECT_FALSE(TBVector2(1.0f, 2.0f) != TBVector2(1.0f, 2.0f));
    EXPECT_TRUE(TBVector2(1.0f, 2.0f) != TBVector2(1.0f, 3.0f));
    EXPECT_TRUE(TBVector2(0.0f, 2.0f) != TBVector2(1.0f, 2.0f));
    EXPECT_TRUE(TBVector2(kNaN, 2.0f) != TBVector2(kNaN, 2.0f));
    EXPECT_FALSE(TBVector2(kNaN, 2.0f) == TBVector2(kNaN, 2.0f));
    // Zeros of opposite sign compare equal.
    EXPECT_FALSE(TBVector2(0.0f, -0.0f) != TBVector2(-0.0f, 0.0f));
    // A NaN x fails each test on x, and the arctangent of NaN is returned.
    EXPECT_TRUE(std::isnan(TBVector2(kNaN, 1.0f).GetAngle()));
}

TEST(TBPoint2Test, ExactComparison)
{
    EXPECT_TRUE(TBPoint2(1.5f, 2.0f) == TBPoint2(1.5f, 2.0f));
    EXPECT_FALSE(TBPoint2(1.5f, 2.0f) != TBPoint2(1.5f, 2.0f));
    // 2.0000002f is the next float above 2, so even a last-bit difference counts.
    EXPECT_TRUE(TBPoint2(1.5f, 2.0f) != TBPoint2(1.5f, 2.0000002f));
    EXPECT_TRUE(TBPoint2(1.5f, 2.0f) != TBPoint2(1.0f, 2.0f));
    EXPECT_TRUE(TBPoint2(kNaN, 0.0f) != TBPoint2(kNaN, 0.0f));
}
