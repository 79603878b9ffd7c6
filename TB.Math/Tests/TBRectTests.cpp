#include "TBRect.h"

#include "TBString.h"

#include "TBTestFloats.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

static void PrintTo(TBRect const& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

static void PrintTo(TBVector2 const& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ")";
}

namespace
{
using TBTestFloats::kNaN;
} // namespace

TEST(TBRectTest, EmptinessFollowsTheSidesOnly)
{
    struct Case
    {
        TBRect r;
        bool empty;
    };
    const Case cases[] = {
        {TBRect(0, 0, 10, 10), false},    {TBRect(5, 5, 5, 5), false}, // a point is not empty
        {TBRect(5, 0, 5, 10), false},                                  // zero width is not empty
        {TBRect(6, 0, 5, 10), true},                                   // negative width
        {TBRect(0, 6, 10, 5), true},                                   // negative height
        {TBRect::Empty(), true},          {TBRect(1, 1, -1, -1), true},
        {TBRect(kNaN, 0, 10, 10), false}, // comparisons with NaN are false
    };
    for (Case const& c : cases)
        EXPECT_EQ(!c.r, c.empty) << testing::PrintToString(c.r);
    EXPECT_EQ(TBRect::Empty(), TBRect(1, 1, -1, -1));
    EXPECT_EQ(TBRect(0, 0, 4, 3).GetWidth(), 4.0f);
    EXPECT_EQ(TBRect(0, 1, 4, 3).GetHeight(), 2.0f);
}

TEST(TBRectTest, ComparisonIsExact)
{
    EXPECT_TRUE(TBRect(0, 1, 2, 3) == TBRect(0, 1, 2, 3));
    const TBRect others[] = {TBRect(9, 1, 2, 3), TBRect(0, 9, 2, 3), TBRect(0, 1, 9, 3), TBRect(0, 1, 2, 9)};
    for (TBRect const& o : others)
    {
        EXPECT_TRUE(TBRect(0, 1, 2, 3) != o);
        EXPECT_FALSE(TBRect(0, 1, 2, 3) == o);
    }
    EXPECT_TRUE(TBRect(kNaN, 1, 2, 3) != TBRect(kNaN, 1, 2, 3));
}

TEST(TBRectTest, ContainsIncludesTheEdges)
{
    TBRect r(1, 2, 5, 6);
    struct Case
    {
        float x, y;
        bool in;
    };
    const Case cases[] = {
        {1, 2, true},      {5, 6, true},      {3, 4, true},      {1, 6, true},
        {5, 2, true},      {0.99f, 4, false}, {5.01f, 4, false}, {3, 1.99f, false},
        {3, 6.01f, false}, {kNaN, 4, false},  {3, kNaN, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(r.Contains(TBPoint2(c.x, c.y)), c.in) << c.x << "," << c.y;
    // An empty rectangle contains nothing.
    EXPECT_FALSE(TBRect(5, 5, 4, 4).Contains(TBPoint2(4.5f, 4.5f)));
    // A point rectangle contains its point.
    EXPECT_TRUE(TBRect(5, 5, 5, 5).Contains(TBPoint2(5, 5)));
}

TEST(TBRectTest, RelimitIntersectsWithoutNormalising)
{
    struct Case
    {
        TBRect a, b, expected;
        bool empty;
    };
    const Case cases[] = {
        {TBRect(0, 0, 10, 10), TBRect(5, 5, 15, 15), TBRect(5, 5, 10, 10), false},
        {TBRect(0, 0, 10, 10), TBRect(2, 3, 4, 5), TBRect(2, 3, 4, 5), false},
        {TBRect(0, 0, 10, 10), TBRect(-5, -5, 20, 20), TBRect(0, 0, 10, 10), false},
        // Touching edges leave a zero-width rectangle, which is not empty.
        {TBRect(0, 0, 10, 10), TBRect(10, 0, 20, 10), TBRect(10, 0, 10, 10), false},
        // Disjoint: the sides cross and the result reads as empty.
        {TBRect(0, 0, 10, 10), TBRect(20, 0, 30, 10), TBRect(20, 0, 10, 10), true},
        {TBRect(0, 0, 10, 10), TBRect(0, 20, 10, 30), TBRect(0, 20, 10, 10), true},
        // An empty operand keeps the result empty.
        {TBRect(0, 0, 10, 10), TBRect::Empty(), TBRect(1, 1, -1, -1), true},
    };
    for (Case const& c : cases)
    {
        TBRect r = c.a;
        r.Relimit(c.b);
        EXPECT_EQ(r, c.expected) << testing::PrintToString(c.b);
        EXPECT_EQ(!r, c.empty) << testing::PrintToString(c.b);
    }
}

TEST(TBRectTest, GrowingByPoints)
{
    TBRect r = TBRect::Empty();
    r += TBPoint2(5, 6);
    EXPECT_EQ(r, TBRect(5, 6, 5, 6));
    r += TBPoint2(2, 8);
    EXPECT_EQ(r, TBRect(2, 6, 5, 8));
    r += TBPoint2(7, 1);
    EXPECT_EQ(r, TBRect(2, 1, 7, 8));
    r += TBPoint2(3, 3); // inside: unchanged
    EXPECT_EQ(r, TBRect(2, 1, 7, 8));

    // Only left > right restarts; a rectangle empty only vertically grows from its sides.
    TBRect v(0, 5, 10, 0);
    v += TBPoint2(20, 7);
    EXPECT_EQ(v, TBRect(0, 5, 20, 7));

    // A NaN point changes no side and never restarts a rectangle that is not empty.
    TBRect n(0, 0, 1, 1);
    n += TBPoint2(kNaN, kNaN);
    EXPECT_EQ(n, TBRect(0, 0, 1, 1));
}

TEST(TBRectTest, FitAndFillKeepTheAspect)
{
    struct Case
    {
        TBRect r;
        TBVector2 size, fit, fill;
    };
    const Case cases[] = {
        {TBRect(0, 0, 100, 100), {200, 100}, {100, 50}, {200, 100}},
        {TBRect(0, 0, 100, 100), {100, 200}, {50, 100}, {100, 200}},
        {TBRect(0, 0, 100, 100), {10, 10}, {100, 100}, {100, 100}},
        {TBRect(10, 20, 110, 70), {50, 50}, {50, 50}, {100, 100}},
        {TBRect(0, 0, 300, 100), {30, 20}, {150, 100}, {300, 200}},
        // Width exactly 0: (0, 0) whatever the height.
        {TBRect(5, 0, 5, 100), {200, 100}, {0, 0}, {0, 0}},
        {TBRect(5, 0, 5, 0), {1, 1}, {0, 0}, {0, 0}},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.r.FitSize(c.size), c.fit)
            << testing::PrintToString(c.r) << testing::PrintToString(c.size);
        EXPECT_EQ(c.r.FillSize(c.size), c.fill)
            << testing::PrintToString(c.r) << testing::PrintToString(c.size);
    }
}

TEST(TBRectTest, AlignPlacesBySideFlags)
{
    TBRect r(10, 20, 110, 220); // 100 x 200
    TBVector2 s(40, 60);
    struct Case
    {
        int flags;
        TBRect expected;
    };
    const Case cases[] = {
        {0, TBRect(40, 90, 80, 150)},
        {TBAlignLeft, TBRect(10, 90, 50, 150)},
        {TBAlignRight, TBRect(70, 90, 110, 150)},
        {TBAlignLeft | TBAlignRight, TBRect(10, 90, 110, 150)},
        {TBAlignTop, TBRect(40, 20, 80, 80)},
        {TBAlignBottom, TBRect(40, 160, 80, 220)},
        {TBAlignTop | TBAlignBottom, TBRect(40, 20, 80, 220)},
        {TBAlignLeft | TBAlignTop, TBRect(10, 20, 50, 80)},
        {TBAlignRight | TBAlignBottom, TBRect(70, 160, 110, 220)},
        {15, TBRect(10, 20, 110, 220)},
    };
    for (Case const& c : cases)
        EXPECT_EQ(r.Align(s, c.flags), c.expected) << c.flags;

    // A size larger than the rectangle sticks out; nothing is clipped.
    EXPECT_EQ(TBRect(0, 0, 10, 10).Align(TBVector2(30, 20), 0), TBRect(-10, -5, 20, 15));
    EXPECT_EQ(TBRect(0, 0, 10, 10).Align(TBVector2(30, 20), TBAlignRight | TBAlignBottom),
              TBRect(-20, -10, 10, 10));
    // With 3 the width is the rectangle's own whatever the size's.
    EXPECT_EQ(TBRect(0, 0, 10, 10).Align(TBVector2(500, 2), 3), TBRect(0, 4, 10, 6));
}

TEST(TBRectTest, AlignmentFromText)
{
    struct Case
    {
        char16_t const* text;
        int flags;
    };
    const Case cases[] = {
        {u"", 7},
        {u"L", 1},
        {u"R", 2},
        {u"T", 4},
        {u"B", 8},
        {u"LT", 5},
        {u"RB", 10},
        {u"BR", 10},
        {u"xRyBz", 10},
        {u"LRTB", 15},
        {u"lrtb", 0}, // lower case counts for nothing
        {u"center", 0},
        {u" ", 0},
        {u"Left", 1}, // only the upper-case L of the word
        {u"Bottom Right", 10},
        {u"TOP", 4}, // T and O and P: only T counts
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBRect::AlignmentFromString(TBString(c.text)), c.flags);
}
