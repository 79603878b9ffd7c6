/*
 * Draws polygons and lines into small images through TBUIImageData and compares the pixels with
 * expected tables, with computed areas or with slow reference drawings kept beside the tests.
 * ReferenceLines and ReferenceFill restate the drawing rules one pixel at a time, so a change to a
 * rounding, clipping or coverage rule has to be made there too. Alphas and Table turn pixels and
 * expected numbers into the same text, while Pixels compares whole images. The tests share no
 * image; each builds its own, often on a transparent background, where a blended colour reads back
 * exactly as it was given. Random cases use fixed seeds, and the failure messages name the round
 * or the shape, clip and alpha that differ.
 */
#include "TBUIImageData.h"

#include "TBTestFloats.h"
#include "TBTestRandom.h"

#include "Support/TBTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
using TBTestFloats::kInf;
using TBTestFloats::kNaN;

// The alpha channel as rows of numbers, for readable failures.
std::string Alphas(TBUIImageData const& image)
{
    // Pixels lie row after row without padding, so (x, y) is at y * width + x. An image without
    // pixels gives an empty string.
    std::string out;
    for (int y = 0; y < image.GetHeight(); y++)
    {
        for (int x = 0; x < image.GetWidth(); x++)
            out += std::to_string(image.GetPixels()[y * image.GetWidth() + x].GetAlpha()) + " ";
        out += "\n";
    }
    return out;
}

// Writes expected rows in the very format of Alphas, with a space after each number and a newline
// after each row. The two must change together, because the tests compare the strings.
std::string Table(std::vector<std::vector<int>> const& rows)
{
    std::string out;
    for (auto const& r : rows)
    {
        for (int v : r)
            out += std::to_string(v) + " ";
        out += "\n";
    }
    return out;
}

// The integer polyline written from its definition, without any clipping shortcut.
void ReferenceLines(TBUIImageData& image, u32 color, std::vector<TBPoint2> const& pts, int cl, int ct, int cr,
                    int cb)
{
    // Starts at the second point and looks back, so a list of zero or one point draws nothing.
    for (size_t i = 1; i < pts.size(); i++)
    {
        // The conversion cuts towards zero and does not round down: 3.9 becomes 3, but -0.7
        // becomes 0 and not -1. Points left of or above the image depend on this.
        long x = long(pts[i - 1].x), y = long(pts[i - 1].y);
        long const x1 = long(pts[i].x), y1 = long(pts[i].y);
        long const dx = std::labs(x1 - x), dy = std::labs(y1 - y);
        long const sx = x1 - x < 0 ? -1 : 1, sy = y1 - y < 0 ? -1 : 1;
        // The longer axis gives the number of steps. A pixel is drawn before each step, so the
        // segment's end point is left out and a following segment draws it as its own start. A
        // segment of length zero draws nothing.
        long const n = dy < dx ? dx : dy;
        long e = 0;
        for (long k = 0; k < n; k++)
        {
            // The test is made per pixel while the walk goes on outside the clip, so the error
            // term at the clip's border is that of the whole segment. The caller must already have
            // limited the clip to the image, since nothing else guards the index below.
            if (x >= cl && x < cr && y >= ct && y < cb)
            {
                TBUIColor& p = image.GetPixels()[y * image.GetWidth() + x];
                if ((color >> 24) == 255)
                    p = TBUIColor(color);
                else
                    p.Blend(TBUIColor(color));
            }
            // The comparison is strict, so an exact diagonal takes the other branch and walks
            // along y.
            if (dy < dx)
            {
                x += sx;
                e += dy;
                // The minor axis moves when the error exceeds the major length, not when it
                // reaches it. With dx = 4 and dy = 2 the error runs 2, 4, 6, so y first moves
                // after the third step and the error falls back to 2.
                if (e > dx)
                {
                    y += sy;
                    e -= dx;
                }
            }
            else
            {
                y += sy;
                e += dx;
                if (e > dy)
                {
                    x += sx;
                    e -= dy;
                }
            }
        }
    }
}
} // namespace

// The right and bottom edges are exclusive: a square from 2 to 6 fills pixels 2 to 5. Full
// coverage is 8 lines of 8 eighths, 64, and must return the colour's alpha unchanged: even alpha 1
// survives as (64 x 1) >> 6 = 1.
TEST(TBUIImageDataRasterTest, AntialiasedSquareOnWholePixels)
{
    TBUIImageData image;
    for (u32 alpha : {255u, 200u, 1u})
    {
        MakeFilled(image, 8, 8, 0);
        TBPoint2 const square[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
        u32 const color = alpha << 24 | 0x336699u;
        EXPECT_EQ(image.FillPolygon(TBUIColor(color), square, 4, nullptr, true), 0u);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
            {
                bool const in = x >= 2 && x <= 5 && y >= 2 && y <= 5;
                EXPECT_EQ(image.GetPixels()[y * 8 + x].GetValue(), in ? color : 0u) << x << "," << y;
            }
    }
    // Shifted by half a pixel: columns 2 and 6 get half coverage, (32 x a) >> 6.
    MakeFilled(image, 8, 8, 0);
    TBPoint2 const shifted[] = {{2.5f, 2}, {6.5f, 2}, {6.5f, 6}, {2.5f, 6}};
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xC8336699u), shifted, 4, nullptr, true), 0u);
    // Each of the 8 sample lines covers 4 eighths of the border pixel, 32 in all, so the alpha is
    // 6400 >> 6 = 100. The colour channels stay as given; coverage scales the alpha alone.
    u32 const half = (32u * 200u) >> 6;
    for (int y = 2; y <= 5; y++)
    {
        EXPECT_EQ(image.GetPixels()[y * 8 + 1].GetValue(), 0u);
        EXPECT_EQ(image.GetPixels()[y * 8 + 2].GetValue(), half << 24 | 0x336699u);
        for (int x = 3; x <= 5; x++)
            EXPECT_EQ(image.GetPixels()[y * 8 + x].GetValue(), 0xC8336699u);
        EXPECT_EQ(image.GetPixels()[y * 8 + 6].GetValue(), half << 24 | 0x336699u);
        EXPECT_EQ(image.GetPixels()[y * 8 + 7].GetValue(), 0u);
    }
}

// The plain fill samples a row at its centre line. In row 0 the slanted edge is met at x = 3.5,
// which gives columns 0 to 2; in row 3 it is met at 0.5, which gives no column at all.
TEST(TBUIImageDataRasterTest, TriangleCoverageTables)
{
    TBPoint2 const triangle[] = {{0, 0}, {4, 0}, {0, 4}};
    TBUIImageData image;
    MakeFilled(image, 5, 5, 0);
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xFFFFFFFFu), triangle, 3, nullptr, false), 0u);
    EXPECT_EQ(Alphas(image), Table({{255, 255, 255, 0, 0},
                                    {255, 255, 0, 0, 0},
                                    {255, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0}}));

    // Anti-aliased: a diagonal pixel collects 7 + 6 + ... + 0 = 28 of 64 eighths.
    MakeFilled(image, 5, 5, 0);
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xFFFFFFFFu), triangle, 3, nullptr, true), 0u);
    // In row 0 the first sample line, y = 0.0625, meets the edge at 3.9375, and 0.9375 x 8 = 7.5
    // counts as 7. Each later line loses one more eighth. The dropped halves make the sum 28
    // instead of 32, so the alpha is 111 and not 127.
    int const d = (28 * 255) >> 6;
    EXPECT_EQ(Alphas(image), Table({{255, 255, 255, d, 0},
                                    {255, 255, d, 0, 0},
                                    {255, d, 0, 0, 0},
                                    {d, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0}}));
}

TEST(TBUIImageDataRasterTest, AntialiasedCoverageFollowsTheArea)
{
    // Independent check: each pixel's alpha against the exact area of the polygon inside
    // it (clipped numerically on a fine grid). Eight sample lines with eighths truncated
    // lose at most a few sixty-fourths per pixel.
    TBPoint2 const shape[] = {{1.3f, 0.7f}, {9.6f, 2.2f}, {7.1f, 8.8f}, {2.4f, 6.3f}};
    TBUIImageData image;
    MakeFilled(image, 11, 10, 0);
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xFF000000u), shape, 4, nullptr, true), 0u);
    // Even-odd test for a point: each edge that crosses the point's height to its right flips the
    // answer. The first condition also protects the division, as an edge with one end above and
    // one end not above py can't have equal heights.
    auto inside = [&](double px, double py)
    {
        bool in = false;
        // j trails i by one and starts at the last corner, so the closing edge is tested as well.
        for (int i = 0, j = 3; i < 4; j = i++)
        {
            double const xi = shape[i].x, yi = shape[i].y, xj = shape[j].x, yj = shape[j].y;
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
    // 32 x 32 = 1024 points per pixel, each in the middle of its grid cell, stand for the exact
    // area.
    int const grid = 32;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 11; x++)
        {
            int hits = 0;
            for (int j = 0; j < grid; j++)
                for (int i = 0; i < grid; i++)
                    hits += inside(x + (i + 0.5) / grid, y + (j + 0.5) / grid);
            double const area = double(hits) / (grid * grid);
            double const alpha = image.GetPixels()[y * 11 + x].GetAlpha() / 255.0;
            // An edge cut short on all eight lines loses less than 8 of 64, or 0.125, which fits
            // within 0.2. The upper bound below is tighter and leaves room just for the difference
            // between the two ways of sampling.
            EXPECT_NEAR(alpha, area, 0.2) << x << "," << y;
            EXPECT_LE(alpha, area + 0.1) << x << "," << y; // truncation only loses coverage
        }
}

TEST(TBUIImageDataRasterTest, PlainFillOfRectanglesAgainstPixelCentres)
{
    // A rectangle's plain fill marks the columns floor(left) .. floor(right) - 1 of the rows
    // whose centre line it crosses, limited to the clip.
    struct Case
    {
        // The rectangle's left, top, right and bottom edges.
        float l, t, r, b;
        // Whether c is passed as the clip; otherwise the fill gets a null clip and the image's
        // bounds alone apply.
        bool clip;
        TBRect c;
    };
    // Worked example, the second case: floor(1.7) = 1 and floor(4.2) - 1 = 3 give columns 1 to 3,
    // and the centres 0.5, 1.5 and 2.5 lie between 0.4 and 2.6, so rows 0 to 2 are filled. The
    // clip from 4 to 3 is inverted and must behave as empty.
    const Case cases[] = {
        {1, 1, 4, 3, false, {}},
        {1.7f, 0.4f, 4.2f, 2.6f, false, {}},
        {-3, -2, 2.5f, 1.5f, false, {}},
        {6, 5, 20, 20, false, {}},
        {-5, -5, 30, 30, false, {}},
        {-5, -5, 30, 30, true, {2, 1, 5, 4}},
        {-5, -5, 30, 30, true, {2.5f, 1.5f, 4.5f, 3.5f}},
        {-5, -5, 30, 30, true, {-9, -9, 1, 1}},
        {-5, -5, 30, 30, true, {7, 5, 99, 99}},
        {-5, -5, 30, 30, true, {4, 4, 3, 3}},
        {2, 2, 2, 5, false, {}}, // zero width
    };
    for (Case const& c : cases)
    {
        TBUIImageData image;
        MakeFilled(image, 8, 6, 0xFF000000u);
        TBPoint2 const rect[] = {{c.l, c.t}, {c.r, c.t}, {c.r, c.b}, {c.l, c.b}};
        EXPECT_EQ(image.FillPolygon(TBUIColor(0x80FFFFFFu), rect, 4, c.clip ? &c.c : nullptr, false), 0u);
        int cl = 0, ct = 0, cr = 8, cb = 6;
        if (c.clip)
        {
            // A fractional clip grows outwards to whole pixels: 2.5 to 4.5 allows columns 2 to 4.
            // The max and min keep it inside the 8 x 6 image.
            cl = std::max(cl, int(std::floor(c.c.left)));
            ct = std::max(ct, int(std::floor(c.c.top)));
            cr = std::min(cr, int(std::ceil(c.c.right)));
            cb = std::min(cb, int(std::ceil(c.c.bottom)));
        }
        // The colour is translucent, so a pixel blended twice would differ from this single blend
        // and fail.
        TBUIColor filled(0xFF000000u);
        filled.Blend(TBUIColor(0x80FFFFFFu));
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 8; x++)
            {
                // The top edge is exclusive and the bottom edge inclusive for a row's centre. In
                // the third case the bottom is 1.5, exactly the centre of row 1, and that row is
                // still filled.
                bool in = x >= std::floor(c.l) && x < std::floor(c.r) && c.t < y + 0.5f && y + 0.5f <= c.b;
                in = in && x >= cl && x < cr && y >= ct && y < cb;
                EXPECT_EQ(image.GetPixels()[y * 8 + x], in ? filled : TBUIColor(0xFF000000u))
                    << x << "," << y << " of " << c.l << "," << c.t << "," << c.r << "," << c.b;
            }
    }
}

TEST(TBUIImageDataRasterTest, StarIsFilledEvenOdd)
{
    // A five-pointed star drawn as one self-intersecting outline: its centre pentagon is
    // crossed twice and stays empty.
    TBPoint2 star[5];
    // Steps of two fifths of a turn join every second corner, which makes the outline cross
    // itself. The walk starts at minus a quarter turn, the top, because y grows downwards.
    for (int i = 0; i < 5; i++)
    {
        float const a = -1.5707964f + float(i * 2) * 1.2566371f;
        star[i] = TBPoint2(16.0f + 15.0f * std::cos(a), 16.0f + 15.0f * std::sin(a));
    }
    for (bool aa : {false, true})
    {
        TBUIImageData image;
        MakeFilled(image, 32, 32, 0);
        EXPECT_EQ(image.FillPolygon(TBUIColor(0xFFFFFFFFu), star, 5, nullptr, aa), 0u);
        // The probed pixels lie wholly inside or outside the filled arms and touch no edge, so
        // both modes must give exactly 0 or 255.
        EXPECT_EQ(image.GetPixels()[16 * 32 + 16].GetAlpha(), 0u);
        EXPECT_EQ(image.GetPixels()[17 * 32 + 15].GetAlpha(), 0u);
        // The top point and a side point are inside.
        EXPECT_EQ(image.GetPixels()[5 * 32 + 16].GetAlpha(), 255u);
        EXPECT_EQ(image.GetPixels()[12 * 32 + 6].GetAlpha(), 255u);
        // Outside the star.
        EXPECT_EQ(image.GetPixels()[0].GetAlpha(), 0u);
    }
}

// The shapes are translucent over an opaque background, so every pixel tells how often it was
// painted: a gap keeps the background and an overlap is blended twice. Both differ from the single
// blend in once.
TEST(TBUIImageDataRasterTest, NeighboursSharingAnEdgeLeaveNoGapAndNoOverlap)
{
    u32 const color = 0x80FF0000u;
    TBUIColor once(0xFF0000FFu);
    once.Blend(TBUIColor(color));
    struct Case
    {
        // The edge's x at y = 1 and at y = 9; unequal values make it slant.
        float topX, bottomX; // the shared edge
    };
    const Case cases[] = {{5.3f, 5.3f}, {5.0f, 5.0f}, {3.2f, 8.7f}, {9.1f, 2.4f}};
    for (Case const& c : cases)
    {
        TBUIImageData image;
        MakeFilled(image, 12, 10, 0xFF0000FFu);
        TBPoint2 const left[] = {{0.5f, 1}, {c.topX, 1}, {c.bottomX, 9}, {0.5f, 9}};
        // The shared edge is walked in the same direction by both.
        TBPoint2 const right[] = {{c.topX, 1}, {c.bottomX, 9}, {11.5f, 9}, {11.5f, 1}};
        // Equal direction means equal arithmetic for the crossing, hence an equal rounded x on
        // both sides. The left shape ends at floor(x) - 1 and the right one starts at floor(x):
        // with the edge at 5.3 they take columns 0 to 4 and 5 to 10. Walking the edge backwards
        // could round differently and move one side by a column.
        EXPECT_EQ(image.FillPolygon(TBUIColor(color), left, 4, nullptr, false), 0u);
        EXPECT_EQ(image.FillPolygon(TBUIColor(color), right, 4, nullptr, false), 0u);
        for (int y = 1; y < 9; y++)
            for (int x = 0; x < 11; x++)
                EXPECT_EQ(image.GetPixels()[y * 12 + x], once) << x << "," << y << " edge " << c.topX;
    }
}

// Input that encloses nothing is no error: each call must return 0 and leave the pixels as they
// were.
TEST(TBUIImageDataRasterTest, NothingToFill)
{
    TBUIImageData image;
    MakeFilled(image, 6, 6, 0xFF000000u);
    std::vector<u32> const untouched = Pixels(image);
    TBPoint2 const square[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
    // Two points make no area, although the array itself holds four.
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xFFFFFFFFu), square, 2, nullptr, true), 0u);
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xFFFFFFFFu), nullptr, 4, nullptr, true), 0u);
    EXPECT_EQ(image.FillPolygon(TBUIColor(0x00FFFFFFu), square, 4, nullptr, true), 0u);
    TBRect const empty(3, 3, 2, 2);
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xFFFFFFFFu), square, 4, &empty, false), 0u);
    TBPoint2 const flat[] = {{0, 2}, {6, 2}, {3, 2}};
    // All corners share one height, so no edge crosses a sample line, even though three points are
    // enough for a polygon.
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xFFFFFFFFu), flat, 3, nullptr, true), 0u);
    EXPECT_EQ(Pixels(image), untouched);
    // An image that was never given a size has no pixels to write and still reports success.
    TBUIImageData none;
    EXPECT_EQ(none.FillPolygon(TBUIColor(0xFFFFFFFFu), square, 4, nullptr, true), 0u);
}

// Checks that NaN, infinite and huge coordinates give neither an error code nor a pixel outside
// the clip.
TEST(TBUIImageDataRasterTest, FaultyCoordinatesNeverEscapeTheImage)
{
    struct Case
    {
        std::vector<TBPoint2> points;
        // When false, the pixels inside the clip are left unchecked, since what a faulty shape
        // draws there is not fixed by this test.
        bool coversAll; // a huge but finite shape still fills what it covers
    };
    // The finite values are chosen beyond integer ranges: 3e9 does not fit 32 bits, and 1e20 and
    // 1e31 do not fit 64. They have to be limited while still floating point. The last shape is
    // finite too, but fills just part of the clip, so it is marked false and checked on its own
    // below.
    const Case cases[] = {
        {{{kNaN, 0}, {5, 0}, {5, 5}}, false},
        {{{0, 0}, {5, kNaN}, {0, 5}}, false},
        {{{0, 0}, {kInf, 0}, {0, 5}}, false},
        {{{-kInf, -kInf}, {kInf, 0}, {0, kInf}}, false},
        {{{0, 0}, {1e31f, 0}, {0, 5}}, false},
        {{{0, 0}, {1e20f, 0}, {0, 5}}, false},
        {{{-1e17f, -1e17f}, {1e17f, -1e17f}, {0, 1e17f}}, true},
        {{{-3e9f, -3e9f}, {3e9f, -3e9f}, {3e9f, 3e9f}, {-3e9f, 3e9f}}, true},
        {{{-1e9f, 2}, {1e9f, 2}, {1e9f, 4}, {-1e9f, 4}}, false},
    };
    for (Case const& c : cases)
        for (bool aa : {false, true})
        {
            TBUIImageData image;
            MakeFilled(image, 7, 6, 0);
            // One pixel smaller than the 7 x 6 image on every side, which leaves a border where an
            // escaping write shows up.
            TBRect const clip(1, 1, 6, 5);
            EXPECT_EQ(
                image.FillPolygon(TBUIColor(0xFFFFFFFFu), c.points.data(), int(c.points.size()), &clip, aa),
                0u);
            for (int y = 0; y < 6; y++)
                for (int x = 0; x < 7; x++)
                {
                    u32 const a = image.GetPixels()[y * 7 + x].GetAlpha();
                    bool const inClip = x >= 1 && x < 6 && y >= 1 && y < 5;
                    if (!inClip)
                    {
                        EXPECT_EQ(a, 0u) << x << "," << y;
                    }
                    else if (c.coversAll)
                    {
                        EXPECT_EQ(a, 255u) << x << "," << y;
                    }
                }
            // The pattern fill takes the same points and also maps positions through a transform,
            // so it must cope with the faulty values on its own path.
            TBUIImageData pattern;
            MakeFilled(pattern, 2, 2, 0xFFFF0000u);
            TBTransform2 texture;
            EXPECT_EQ(
                image.FillPolygonPattern(pattern, texture, c.points.data(), int(c.points.size()), &clip, aa),
                0u);
        }
    // The horizontal band of the last case: rows 2 and 3 of the clip.
    TBUIImageData image;
    MakeFilled(image, 7, 6, 0);
    TBPoint2 const band[] = {{-1e9f, 2}, {1e9f, 2}, {1e9f, 4}, {-1e9f, 4}};
    // Without a clip the image's bounds are all that stops rows two billion pixels wide. The
    // centres 2.5 and 3.5 lie between 2 and 4, so exactly these two rows are filled across all
    // seven columns.
    EXPECT_EQ(image.FillPolygon(TBUIColor(0xFFFFFFFFu), band, 4, nullptr, false), 0u);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 7; x++)
            EXPECT_EQ(image.GetPixels()[y * 7 + x].GetAlpha(), (y == 2 || y == 3) ? 255u : 0u)
                << x << "," << y;
}

TEST(TBUIImageDataRasterTest, PatternPixelTilesAndInterpolates)
{
    TBUIImageData pattern;
    ASSERT_EQ(pattern.Create(2, 2), 0u);
    // Black and red form the top row, green and blue the bottom row. Four distinct colours show
    // which neighbours were mixed.
    pattern.GetPixels()[0] = TBUIColor(0xFF000000u);
    pattern.GetPixels()[1] = TBUIColor(0xFFFF0000u);
    pattern.GetPixels()[2] = TBUIColor(0xFF00FF00u);
    pattern.GetPixels()[3] = TBUIColor(0xFF0000FFu);
    struct Case
    {
        float u, v;
        u32 expected;
    };
    // The position is scaled by the pattern's size: u = 0.25 in two columns is 0.5, half black and
    // half red, and 127.5 is cut to 0x7F. At (0.25, 0.25) all four pixels count a quarter, so each
    // channel is 63.75, cut to 0x3F. Only the fraction matters: -0.75 and 1.25 both read like
    // 0.25.
    const Case cases[] = {
        {0, 0, 0xFF000000u},         {0.5f, 0, 0xFFFF0000u},  {0, 0.5f, 0xFF00FF00u},
        {0.5f, 0.5f, 0xFF0000FFu},   {0.25f, 0, 0xFF7F0000u}, // halfway to the right neighbour
        {0.75f, 0, 0xFF7F0000u},                              // the right neighbour wraps to the first column
        {1.25f, 2.0f, 0xFF7F0000u},                           // each unit repeats the pattern
        {-0.75f, 0, 0xFF7F0000u},    {0, 0.75f, 0xFF007F00u}, // the bottom neighbour wraps to the first row
        {0.25f, 0.25f, 0xFF3F3F3Fu},
    };
    for (Case const& c : cases)
        EXPECT_EQ(pattern.GetPatternPixel(c.u, c.v).GetValue(), c.expected) << c.u << "," << c.v;
    // Faulty positions read a pixel of the pattern, never outside it.
    for (float bad : {kNaN, kInf, -kInf, 1e30f, -1e30f, -1e-9f})
    {
        // Any of the four pixels will do, but it must be one of them unmixed; a read outside the
        // pattern or a blend with stray weights would give another value.
        u32 const v = pattern.GetPatternPixel(bad, bad).GetValue();
        EXPECT_TRUE(v == 0xFF000000u || v == 0xFFFF0000u || v == 0xFF00FF00u || v == 0xFF0000FFu) << bad;
    }

    TBUIImageData empty, one;
    EXPECT_EQ(empty.GetPatternPixel(0.3f, 0.3f).GetValue(), 0u);
    // With a single pixel there is nothing to interpolate, so every position returns it with its
    // alpha untouched.
    MakeFilled(one, 1, 1, 0x80123456u);
    EXPECT_EQ(one.GetPatternPixel(0.3f, -7.0f).GetValue(), 0x80123456u);

    // A horizontal strip is stretched across each repetition without wrapping.
    TBUIImageData strip;
    // Three columns span two intervals, so the position is u x 2. At 0.25 that is 0.5, halfway
    // from 0 to 128, or 0x40; at 0.875 it is 1.75, so 128 + 0.75 x 127 = 223, or 0xDF. The single
    // row makes v irrelevant, as the 5 below shows.
    ASSERT_EQ(strip.Create(3, 1), 0u);
    strip.GetPixels()[0] = TBUIColor(0xFF000000u);
    strip.GetPixels()[1] = TBUIColor(0xFF808080u);
    strip.GetPixels()[2] = TBUIColor(0xFFFFFFFFu);
    EXPECT_EQ(strip.GetPatternPixel(0, 0).GetValue(), 0xFF000000u);
    EXPECT_EQ(strip.GetPatternPixel(0.25f, 0).GetValue(), 0xFF404040u);
    EXPECT_EQ(strip.GetPatternPixel(0.5f, 5).GetValue(), 0xFF808080u);
    EXPECT_EQ(strip.GetPatternPixel(0.875f, 0).GetValue(), 0xFFDFDFDFu);
    // Just below a whole unit u - floor(u) rounds to 1: the last pixel, read alone.
    EXPECT_EQ(strip.GetPatternPixel(-1e-9f, 0).GetValue(), 0xFFFFFFFFu);
}

TEST(TBUIImageDataRasterTest, VerticalStripPatternFillsEachRepetitionWithAGradient)
{
    TBUIImageData pattern;
    ASSERT_EQ(pattern.Create(1, 4), 0u);
    const u32 greys[] = {0, 64, 128, 192};
    // Multiplying by 0x010101 copies the grey value into red, green and blue.
    for (int i = 0; i < 4; i++)
        pattern.GetPixels()[i] = TBUIColor(0xFF000000u | greys[i] * 0x010101u);
    TBTransform2 texture;
    TBTransform2::MakeScale(TBVector2(1.0f, 0.25f), texture); // four rows a repetition
    TBUIImageData image;
    MakeFilled(image, 2, 8, 0);
    TBPoint2 const rect[] = {{0, 0}, {2, 0}, {2, 8}, {0, 8}};
    EXPECT_EQ(image.FillPolygonPattern(pattern, texture, rect, 4, nullptr, false), 0u);
    // Rows sample at v = (y + 0.5) / 4: f = 3v gives 0.375, 1.125, 1.875, 2.625.
    const u32 expected[] = {24, 72, 120, 168};
    // The greys are 64 apart, so the values are 64 f: 0.375 x 64 = 24, then 72, 120 and 168. Row 4
    // starts the second repetition, with v = 1.125, and therefore repeats row 0.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 2; x++)
            EXPECT_EQ(image.GetPixels()[y * 2 + x].GetValue(), 0xFF000000u | expected[y % 4] * 0x010101u)
                << y;

    // Anti-aliased, the pattern is sampled at y + 1.0625 and keeps full coverage inside.
    MakeFilled(image, 2, 8, 0);
    EXPECT_EQ(image.FillPolygonPattern(pattern, texture, rect, 4, nullptr, true), 0u);
    for (int y = 0; y < 8; y++)
    {
        // For row 0 this is v = 0.265625, so f = 0.796875 and the grey is 51, where the plain fill
        // gives 24. Row 3 samples at v = 1.015625, already in the next repetition. A u of 0 fits
        // because column 0 is the one compared.
        TBUIColor const s = pattern.GetPatternPixel(0.0f, (float(y) + 1.0625f) * 0.25f);
        EXPECT_EQ(image.GetPixels()[y * 2], s) << y;
    }
    // A translucent pattern pixel keeps its own alpha, scaled by the coverage.
    TBUIImageData glass;
    MakeFilled(glass, 1, 1, 0x80FFFFFFu);
    MakeFilled(image, 4, 1, 0);
    TBPoint2 const half[] = {{0.5f, 0}, {4, 0}, {4, 1}, {0.5f, 1}};
    EXPECT_EQ(image.FillPolygonPattern(glass, texture, half, 4, nullptr, true), 0u);
    // Column 0 is half covered, so its alpha is (32 x 128) >> 6 = 64; the fully covered column
    // next to it keeps 128.
    EXPECT_EQ(image.GetPixels()[0].GetValue(), ((32u * 0x80u) >> 6) << 24 | 0xFFFFFFu);
    EXPECT_EQ(image.GetPixels()[1].GetValue(), 0x80FFFFFFu);
}

TEST(TBUIImageDataRasterTest, IntegerLines)
{
    TBUIImageData image;
    MakeFilled(image, 4, 4, 0);
    // Both lengths are 3, so the line walks along y. The error is 3 after the first step, which is
    // not more than 3, so x stays 0 in row 1. After the second step it is 6, and x moves to 1 for
    // row 2. The end point (3, 3) is not drawn.
    TBPoint2 const diagonal[] = {{0, 0}, {3, 3}};
    EXPECT_EQ(image.DrawLines(TBUIColor(0xFFFFFFFFu), diagonal, 2, nullptr), 0u);
    EXPECT_EQ(Alphas(image), Table({{255, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 0}}));

    // A closed outline of five points draws each corner once: a translucent colour shows
    // any pixel drawn twice.
    MakeFilled(image, 6, 5, 0xFF000000u);
    // Each side leaves its last point to the next side, and the final point repeats the first,
    // which is already drawn. The sides draw 3 + 2 + 3 + 2 = 10 pixels, the whole outline.
    TBPoint2 const box[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}, {1, 1}};
    EXPECT_EQ(image.DrawLines(TBUIColor(0x80FFFFFFu), box, 5, nullptr), 0u);
    TBUIColor once(0xFF000000u);
    once.Blend(TBUIColor(0x80FFFFFFu));
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 6; x++)
        {
            bool const edge =
                (x >= 1 && x <= 4 && (y == 1 || y == 3)) || ((x == 1 || x == 4) && y >= 1 && y <= 3);
            EXPECT_EQ(image.GetPixels()[y * 6 + x], edge ? once : TBUIColor(0xFF000000u)) << x << "," << y;
        }
}

TEST(TBUIImageDataRasterTest, IntegerLinesAgainstTheReference)
{
    // Random segments in and around a small image, with and without clips, against the
    // definition drawn step by step.
    srand(7);
    for (int round = 0; round < 400; round++)
    {
        std::vector<TBPoint2> pts;
        int const n = 2 + rand() % 4;
        // Points range from -10 to 29.9 across and from -8 to 21.9 down, around an image of 20 x
        // 14. Lines therefore enter, leave, miss or cross it, and the negative fractions exercise
        // the cut towards zero.
        for (int i = 0; i < n; i++)
            pts.push_back(TBPoint2(float(rand() % 400) / 10.0f - 10.0f, float(rand() % 300) / 10.0f - 8.0f));
        bool const useClip = round % 2 == 1;
        // The right and bottom edges are drawn independently of the left and top ones, so some
        // clips are inverted and must draw nothing.
        TBRect const clip(float(rand() % 12) - 2.0f, float(rand() % 10) - 2.0f, float(rand() % 25),
                          float(rand() % 18));
        // The translucent colour in every third round reveals pixels blended twice; the opaque one
        // takes the branch that overwrites.
        u32 const color = round % 3 == 0 ? 0x80FFC000u : 0xFF00C0FFu;
        TBUIImageData image, reference;
        MakeFilled(image, 20, 14, 0xFF101010u);
        MakeFilled(reference, 20, 14, 0xFF101010u);
        EXPECT_EQ(image.DrawLines(TBUIColor(color), pts.data(), n, useClip ? &clip : nullptr), 0u);
        int cl = 0, ct = 0, cr = 20, cb = 14;
        if (useClip)
        {
            // The same outward rounding and limit to the image as for polygon fills;
            // ReferenceLines relies on it to stay inside the pixels.
            cl = std::max(cl, int(std::floor(clip.left)));
            ct = std::max(ct, int(std::floor(clip.top)));
            cr = std::min(cr, int(std::ceil(clip.right)));
            cb = std::min(cb, int(std::ceil(clip.bottom)));
        }
        ReferenceLines(reference, color, pts, cl, ct, cr, cb);
        ASSERT_EQ(Pixels(image), Pixels(reference)) << "round " << round;
    }
}

TEST(TBUIImageDataRasterTest, FaultyLineCoordinates)
{
    TBUIImageData image;
    MakeFilled(image, 8, 6, 0);
    TBRect const clip(1, 1, 7, 5);
    // Segments with a NaN or infinite end are skipped; the rest of the polyline is drawn.
    TBPoint2 const broken[] = {{kNaN, 0}, {2, 2}, {5, 2}, {kInf, 3}};
    EXPECT_EQ(image.DrawLines(TBUIColor(0xFFFFFFFFu), broken, 4, &clip), 0u);
    // The smooth line goes over the integer one. Its half-intensity start falls on the opaque
    // white pixel at x = 2, which stays at 255, whereas its end at x = 5 falls on an empty pixel
    // and shows 127.
    EXPECT_EQ(image.DrawLinesAA(TBUIColor(0xFFFFFFFFu), broken, 4, &clip), 0u);
    // The integer line stops before (5, 2); the smooth one ends there at half intensity.
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(image.GetPixels()[2 * 8 + x].GetAlpha(), x >= 2 && x <= 4 ? 255u : (x == 5 ? 127u : 0u))
            << x;

    // A huge finite segment draws its visible part, quickly, and nothing outside the clip.
    MakeFilled(image, 8, 6, 0);
    // Each end fits 32 bits, but their distance of 4e9 does not. Stepping through it pixel by
    // pixel would also take billions of steps, so the segment has to be cut to the clip first.
    TBPoint2 const huge[] = {{-2e9f, 3}, {2e9f, 3}};
    EXPECT_EQ(image.DrawLines(TBUIColor(0xFFFFFFFFu), huge, 2, &clip), 0u);
    EXPECT_EQ(image.DrawLinesAA(TBUIColor(0xFFFFFFFFu), huge, 2, &clip), 0u);
    // The four points give three segments, and 1e30 is beyond even 64-bit integers. What they draw
    // inside the clip is not fixed here; the checks below cover the border and row 3.
    TBPoint2 const steep[] = {{4, 1e12f}, {4.5f, -1e12f}, {-1e30f, 1e30f}, {1e30f, -1e30f}};
    EXPECT_EQ(image.DrawLines(TBUIColor(0xFFFFFFFFu), steep, 4, &clip), 0u);
    EXPECT_EQ(image.DrawLinesAA(TBUIColor(0xFFFFFFFFu), steep, 4, &clip), 0u);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            if (x < 1 || x >= 7 || y < 1 || y >= 5)
            {
                EXPECT_EQ(image.GetPixels()[y * 8 + x].GetAlpha(), 0u) << x << "," << y;
            }
    // Row 3 was already opaque white from the horizontal lines, and more white blended over it
    // can't change it.
    for (int x = 1; x < 7; x++)
        EXPECT_EQ(image.GetPixels()[3 * 8 + x].GetAlpha(), 255u) << x;
    // Fewer than two points, no points, an empty clip: nothing.
    MakeFilled(image, 8, 6, 0);
    TBRect const none(5, 5, 4, 4);
    // The count decides, not the array: one point has no segment, although two are stored.
    EXPECT_EQ(image.DrawLines(TBUIColor(0xFFFFFFFFu), huge, 1, nullptr), 0u);
    EXPECT_EQ(image.DrawLinesAA(TBUIColor(0xFFFFFFFFu), nullptr, 2, nullptr), 0u);
    EXPECT_EQ(image.DrawLines(TBUIColor(0xFFFFFFFFu), huge, 2, &none), 0u);
    EXPECT_EQ(image.DrawLinesAA(TBUIColor(0xFFFFFFFFu), huge, 2, &none), 0u);
    EXPECT_EQ(Pixels(image), std::vector<u32>(48, 0u));
}

// Checks where the intensity goes: shared between two neighbouring rows by the line's fractional
// position, and reduced at both ends.
TEST(TBUIImageDataRasterTest, AntialiasedLines)
{
    // A horizontal line on a row: the end pixels get half intensity from their gaps, the
    // row below gets nothing.
    TBUIImageData image;
    MakeFilled(image, 8, 5, 0);
    TBPoint2 const flat[] = {{0, 2}, {6, 2}};
    EXPECT_EQ(image.DrawLinesAA(TBUIColor(0xFF0000FFu), flat, 2, nullptr), 0u);
    EXPECT_EQ(Alphas(image), Table({{0, 0, 0, 0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0, 0, 0, 0},
                                    {127, 255, 255, 255, 255, 255, 127, 0},
                                    {0, 0, 0, 0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(image.GetPixels()[2 * 8 + 3].GetValue(), 0xFF0000FFu);

    // Half way between two rows: both share the intensity.
    MakeFilled(image, 8, 5, 0);
    TBPoint2 const between[] = {{1, 1.5f}, {5, 1.5f}};
    EXPECT_EQ(image.DrawLinesAA(TBUIColor(0xFFFFFFFFu), between, 2, nullptr), 0u);
    // Half of 255 is cut to 127 in both rows. The end columns 1 and 5 are left out, because there
    // the end gaps reduce the intensity further.
    for (int x = 2; x <= 4; x++)
    {
        EXPECT_EQ(image.GetPixels()[1 * 8 + x].GetAlpha(), 127u) << x;
        EXPECT_EQ(image.GetPixels()[2 * 8 + x].GetAlpha(), 127u) << x;
    }

    // Transposing the line transposes the picture: the steep case mirrors the flat one.
    std::vector<TBPoint2> const shapes[] = {
        {{0.3f, 1.2f}, {9.7f, 4.9f}},
        {{8.6f, 0.4f}, {1.1f, 3.3f}},
        {{2.2f, 2.2f}, {7.7f, 7.7f}},
        {{1, 1}, {8, 3}, {2, 8}},
    };
    // Swapping x and y turns a flat line into a steep one, so this compares the two cases with
    // each other. The exact diagonal is its own transpose, so its picture has to be symmetric.
    for (auto const& s : shapes)
    {
        std::vector<TBPoint2> t;
        for (TBPoint2 const& p : s)
            t.push_back(TBPoint2(p.y, p.x));
        TBUIImageData a, b;
        MakeFilled(a, 10, 10, 0);
        MakeFilled(b, 10, 10, 0);
        EXPECT_EQ(a.DrawLinesAA(TBUIColor(0xFFFFFFFFu), s.data(), int(s.size()), nullptr), 0u);
        EXPECT_EQ(b.DrawLinesAA(TBUIColor(0xFFFFFFFFu), t.data(), int(t.size()), nullptr), 0u);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++)
                EXPECT_EQ(a.GetPixels()[y * 10 + x], b.GetPixels()[x * 10 + y]) << x << "," << y;
    }

    // A clip keeps every pixel outside it untouched.
    MakeFilled(image, 10, 10, 0);
    TBRect const clip(2, 3, 6, 8);
    // Starts and turns outside the image, so the clip has to work on lines that enter from beyond
    // every pixel.
    TBPoint2 const cross[] = {{-5, -3}, {14, 12}, {0, 9}, {9, 0}};
    EXPECT_EQ(image.DrawLinesAA(TBUIColor(0xFFFFFFFFu), cross, 4, &clip), 0u);
    // Without this flag, a clip that suppressed the whole line would pass the test.
    bool drawn = false;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
        {
            u32 const a = image.GetPixels()[y * 10 + x].GetAlpha();
            if (x < 2 || x >= 6 || y < 3 || y >= 8)
            {
                EXPECT_EQ(a, 0u) << x << "," << y;
            }
            else
                drawn = drawn || a > 0;
        }
    EXPECT_TRUE(drawn);
}

namespace
{
// The polygon fill written straight from its definition: every edge tested on every sample
// line of every row, every covered pixel blended on its own.
void ReferenceFill(TBUIImageData& image, TBUIColor const& color, TBUIImageData const* pattern,
                   TBTransform2 const* texture, std::vector<TBPoint2> const& points, TBRect const& clip,
                   bool antialias)
{
    // With a pattern the colour is ignored, and texture is read just in that case, so both
    // pointers may be null for a plain colour. The points must be finite, since the bounds below
    // are converted to int.
    int const count = int(points.size());
    if (count < 3 || (!pattern && color.GetAlpha() == 0))
        return;
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (TBPoint2 const& p : points)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int const cl = std::max(int(std::floor(clip.left)), 0), ct = std::max(int(std::floor(clip.top)), 0);
    int const cr = std::min(int(std::ceil(clip.right)), image.GetWidth());
    int const cb = std::min(int(std::ceil(clip.bottom)), image.GetHeight());
    // Columns run from L up to but not including R, while bottom is itself a row to visit, hence
    // cb - 1.
    int const L = std::max(int(std::floor(minX)), cl), R = std::min(int(std::ceil(maxX)), cr);
    int const top = std::max(int(std::floor(minY)), ct), bottom = std::min(int(std::ceil(maxY)), cb - 1);
    if (L >= R || top > bottom)
        return;
    int const span = R - L;
    std::vector<int> coverage;
    for (int y = top; y <= bottom; y++)
    {
        // One cell more than the span: a span ending exactly at the right limit has ib == span and
        // adds its zero eighths there. Without the extra cell that write would go past the end.
        coverage.assign(size_t(span) + 1, 0);
        for (int k = 0; k < (antialias ? 8 : 1); k++)
        {
            // The eight lines sit in the middle of the row's eighths, from y + 1/16 to y + 15/16;
            // the plain fill has one line at the centre.
            float const ys = antialias ? float(y) + 0.0625f + float(k) * 0.125f : float(y) + 0.5f;
            std::vector<float> xs;
            for (int i = 0; i < count; i++)
            {
                // For i = 0 this wraps to the last point, which closes the outline.
                TBPoint2 const& p0 = points[size_t((i + count - 1) % count)];
                TBPoint2 const& p1 = points[size_t(i)];
                // An edge owns its lower end but not its upper one. A corner on the sample line
                // therefore counts once where the outline passes through, and zero or two times at
                // a tip, so crossings stay paired. Level edges fail both tests, so the division
                // below has no zero divisor.
                if ((p0.y < ys && ys <= p1.y) || (p1.y < ys && ys <= p0.y))
                    xs.push_back(p0.x + (p1.x - p0.x) * (ys - p0.y) / (p1.y - p0.y));
            }
            std::sort(xs.begin(), xs.end());
            // Where one span ends and the next starts at the same x, both crossings are removed:
            // 2, 5.3, 5.3, 9 becomes 2, 9. Kept apart, the shared pixel would get 2 + 5 = 7
            // eighths, because 2.4 and 5.6 are both cut, instead of 8. The index stays put after a
            // removal, as the next pair may touch as well.
            for (size_t i = 1; i + 2 < xs.size();)
                if (std::fabs(xs[i + 1] - xs[i]) <= 1e-12f)
                    xs.erase(xs.begin() + long(i), xs.begin() + long(i) + 2);
                else
                    i += 2;
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
            {
                // Positions become relative to L and are limited to the visible span. A span
                // wholly outside ends up with a not below b and is skipped.
                float const a = std::max(xs[i] - float(L), 0.0f),
                            b = std::min(xs[i + 1] - float(L), float(span));
                if (!(a < b))
                    continue;
                int const ia = int(a), ib = int(b);
                if (!antialias)
                {
                    // Any span that reaches into a column from the left marks that column whole,
                    // and the column holding its right end is left out.
                    for (int x = ia; x < ib; x++)
                        coverage[size_t(x)] = 1;
                    continue;
                }
                // Both ends fall in one pixel, so the width itself is measured: from 0.25 to 0.75
                // gives 4 eighths.
                if (ia == ib)
                    coverage[size_t(ia)] += int((b - a) * 8.0f);
                else
                {
                    // A span from 2.3 to 5.6 adds int(5.6) = 5 eighths to pixel 2, int(4.8) = 4 to
                    // pixel 5, and 8 to each of pixels 3 and 4. The two ends are cut separately,
                    // so the order of these conversions is part of the rule.
                    coverage[size_t(ia)] += int((1.0f - (a - float(ia))) * 8.0f);
                    coverage[size_t(ib)] += int((b - float(ib)) * 8.0f);
                    for (int x = ia + 1; x < ib; x++)
                        coverage[size_t(x)] += 8;
                }
            }
        }
        for (int x = 0; x < span; x++)
        {
            // Ranges from 0 to 64 when anti-aliased and is 0 or 1 otherwise; a zero leaves the
            // destination untouched.
            u32 const cover = u32(coverage[size_t(x)]);
            if (cover == 0)
                continue;
            u32 source = color.GetValue();
            if (pattern)
            {
                // The pattern is sampled at the pixel's left edge, not its centre, and at a height
                // that depends on the mode. L + x turns the relative column back into an image
                // column.
                TBPoint2 const at =
                    *texture * TBPoint2(float(L + x), antialias ? float(y) + 1.0625f : float(y) + 0.5f);
                source = pattern->GetPatternPixel(at.x, at.y).GetValue();
            }
            // A coverage of 28 with alpha 128 gives 3584 >> 6 = 56. Multiplying before the shift
            // keeps the precision that small coverages need.
            u32 const alpha = antialias ? (cover * (source >> 24)) >> 6 : source >> 24;
            image.GetPixels()[y * image.GetWidth() + L + x].Blend(
                TBUIColor(alpha << 24 | (source & 0xFFFFFFu)));
        }
    }
}

// The fill under test into filled and the plain definition into reference, each over its own
// copy of base.
void FillBothWays(TBUIImageData const& base, TBUIColor const& color, std::vector<TBPoint2> const& shape,
                  TBRect const& clip, bool antialias, TBUIImageData& filled, TBUIImageData& reference)
{
    // A failed assertion leaves just this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(filled.CopyFrom(base), 0u);
    ASSERT_EQ(reference.CopyFrom(base), 0u);
    filled.FillPolygon(color, shape.data(), int(shape.size()), &clip, antialias);
    ReferenceFill(reference, color, nullptr, nullptr, shape, clip, antialias);
}
} // namespace

// The fill works on the rows' active edges, adds full pixels as steps and fills runs at once:
// over random polygons (self-crossing, partly outside, clipped) and a noisy destination it
// must give exactly the pixels of the plain definition.
TEST(TBUIImageDataRasterTest, PolygonFillsMatchThePlainDefinition)
{
    TBTestRandom next(7);
    TBUIImageData pattern;
    ASSERT_EQ(pattern.Create(3, 2), 0u);
    // Alternates alpha 0x7F and 0xFF: the first constant adds 0x80 for odd pixels. The random part
    // stays below 0x1000000 and can't carry into the alpha.
    for (int i = 0; i < 6; i++)
        pattern.GetPixels()[i] = TBUIColor(0x80000000u * u32(i % 2) + 0x7F000000u + next() % 0x1000000u);
    TBTransform2 texture;
    TBTransform2::MakeScale(TBVector2(0.11f, 0.23f), texture);
    for (int round = 0; round < 60; round++)
    {
        TBUIImageData a, b;
        ASSERT_EQ(a.Create(70, 50), 0u);
        for (int i = 0; i < 70 * 50; i++)
        {
            // Transparent, opaque and translucent pixels are mixed so that a run filled at once
            // meets destinations that blend differently.
            u32 const alphas[] = {0u, 255u, 255u, 90u};
            a.GetPixels()[i] = TBUIColor(alphas[(i / 5 + next()) % 4] << 24 | next() % 0x1000000u);
        }
        ASSERT_EQ(b.CopyFrom(a), 0u);
        std::vector<TBPoint2> points;
        // 3 to 40 corners, placed up to 10 pixels outside the 70 x 50 image on each side.
        int const n = 3 + int(next() % 38);
        for (int i = 0; i < n; i++)
            points.push_back(TBPoint2(float(int(next() % 9000)) / 100.0f - 10.0f,
                                      float(int(next() % 7000)) / 100.0f - 10.0f));
        if (round % 5 == 0) // whole coordinates: touching spans and exact edges
            for (TBPoint2& p : points)
                p = TBPoint2(std::floor(p.x), std::floor(p.y));
        // The choices hang on the round number: even rounds are anti-aliased with alpha 255 or 1,
        // odd ones plain with 128 or 0. Patterned rounds, every seventh, occur in both modes and
        // ignore the colour. Changing one divisor changes which combinations occur.
        u32 const alphas[] = {255u, 128u, 1u, 0u};
        TBUIColor const color(alphas[round % 4] << 24 | next() % 0x1000000u);
        TBRect const clip =
            round % 3 == 0 ? TBRect(5.5f, 3.2f, 61.7f, 44.0f) : TBRect(0.0f, 0.0f, 70.0f, 50.0f);
        bool const antialias = round % 2 == 0;
        bool const patterned = round % 7 == 3;
        if (patterned)
            a.FillPolygonPattern(pattern, texture, points.data(), n, &clip, antialias);
        else
            a.FillPolygon(color, points.data(), n, &clip, antialias);
        ReferenceFill(b, color, patterned ? &pattern : nullptr, &texture, points, clip, antialias);
        ASSERT_EQ(Pixels(a), Pixels(b)) << "round " << round;
    }
}

// Cells of equal coverage are blended as one span: over a table of shapes (one pixel, one row,
// one column, below a pixel, a U with a one-column arm, wide ones on whole and on fractional coordinates,
// ones reaching past the clip and the image, a round and a self-crossing star), clips (none, fractional, one
// column wide), destinations (opaque, transparent, translucent, mixed, at every alignment) and
// fill alphas from 0 to 255, anti-aliased and not, the fill gives the plain definition's pixels.
TEST(TBUIImageDataRasterTest, SpanFillsMatchThePlainDefinition)
{
    // Corners go round from the top left, so the polygon closes with its left side.
    auto box = [](float l, float t, float r, float b) {
        return std::vector<TBPoint2>{{l, t}, {r, t}, {r, b}, {l, b}};
    };
    std::vector<TBPoint2> round, star;
    for (int i = 0; i < 40; i++)
    {
        float const a = float(i) * 2.0f * float(M_PI) / 40.0f;
        round.push_back(TBPoint2(35.3f + 21.0f * std::sin(a), 24.6f - 21.0f * std::cos(a)));
    }
    // Steps of 3 tenths of a turn visit all ten corners before returning, because 3 and 10 share
    // no factor.
    for (int i = 0; i < 10; i++)
    {
        float const a = float(i * 3) * 2.0f * float(M_PI) / 10.0f;
        star.push_back(TBPoint2(33.0f + 24.0f * std::sin(a), 25.0f - 24.0f * std::cos(a)));
    }
    // The box below a pixel shows how the modes differ. Anti-aliased, 0.4 x 8 gives 3 eighths on
    // each of the five sample lines between 20.2 and 20.9, a coverage of 15. The plain fill runs
    // from column 20 to column 20, exclusive, and draws nothing.
    std::vector<std::vector<TBPoint2>> const shapes = {
        box(20, 20, 21, 21),
        box(10, 5, 11, 30),
        box(3, 10, 60, 11),
        box(20.3f, 20.2f, 20.7f, 20.9f),
        box(2, 3, 66, 41),
        box(2.3f, 3.7f, 65.2f, 40.1f),
        box(-5, -5, 80, 60),
        box(30.5f, -3.5f, 31.5f, 70),
        round,
        star,
        // A U whose left arm is one whole column: the arm's cell ends a span where the next
        // cell neither starts nor ends one.
        {{10, 5}, {11, 5}, {11, 30}, {20, 30}, {20, 5}, {30, 5}, {30, 35}, {10, 35}}};
    TBRect const clips[] = {TBRect(0, 0, 70, 50), TBRect(5.5f, 3.2f, 61.7f, 44.0f), TBRect(30, 0, 31, 50)};
    u32 const alphas[] = {0u, 1u, 128u, 191u, 254u, 255u};
    TBTestRandom next(11);
    for (int destination = 0; destination < 4; destination++)
    {
        TBUIImageData base;
        ASSERT_EQ(base.Create(70, 50), 0u);
        for (int i = 0; i < 70 * 50; i++)
        {
            u32 const mixed[] = {0u, 255u, 255u, 90u};
            // The first three destinations are uniform in alpha: opaque, transparent, half. The
            // last changes from pixel to pixel, which breaks up any run that depends on equal
            // destinations.
            u32 const a = destination == 0   ? 255u
                          : destination == 1 ? 0u
                          : destination == 2 ? 128u
                                             : mixed[(i / 3 + next()) % 4];
            base.GetPixels()[i] = TBUIColor(a << 24 | next() % 0x1000000u);
        }
        for (size_t s = 0; s < shapes.size(); s++)
            for (TBRect const& clip : clips)
                for (u32 alpha : alphas)
                    for (bool antialias : {true, false})
                    {
                        TBUIImageData a, b;
                        ASSERT_NO_FATAL_FAILURE(FillBothWays(base, TBUIColor(alpha << 24 | 0x3366CCu),
                                                             shapes[s], clip, antialias, a, b));
                        std::vector<u32> const got = Pixels(a), want = Pixels(b);
                        // Index of the first differing pixel, or the full size if none differs.
                        // Dividing by the width of 70 turns it into a row and a column. The
                        // message reads got[at] only when the assertion fails, and then at is
                        // inside the vector.
                        size_t const at =
                            size_t(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
                        ASSERT_EQ(at, got.size())
                            << "pixel (" << at % 70 << ", " << at / 70 << ") is " << std::hex << got[at]
                            << " instead of " << want[at] << std::dec << "; destination " << destination
                            << ", shape " << s << ", clip " << clip.left << ", alpha " << alpha
                            << (antialias ? ", anti-aliased" : "");
                    }
    }
}

// Rows where every edge crosses all eight sample lines in one order take their span ends an
// edge at a time: slivers that open and close within one cell, a comb of edges sharing cells,
// shallow edges over many cells, and all of them cut by a clip on both sides, give the plain
// definition's pixels over opaque and mixed destinations.
TEST(TBUIImageDataRasterTest, EdgesCrossingEveryLineMatchThePlainDefinition)
{
    std::vector<TBPoint2> comb;
    // Twelve points 0.15 apart run up and down between y = 3 and y = 57, all within x = 40 to
    // 41.65, so a row has many edges in the same two pixels. The extra point after them closes the
    // outline below the teeth.
    for (int i = 0; i < 12; i++)
        comb.push_back(TBPoint2(40.0f + 0.15f * float(i), i % 2 == 0 ? 3.0f : 57.0f));
    comb.push_back(TBPoint2(39.6f, 58.0f));
    std::vector<std::vector<TBPoint2>> const shapes = {
        {{20.2f, 2.0f}, {20.7f, 55.0f}, {20.45f, 56.5f}},
        {{60.1f, 1.5f}, {60.9f, 1.5f}, {60.6f, 58.5f}, {60.3f, 58.5f}},
        comb,
        {{5.0f, 10.0f}, {110.0f, 30.0f}, {110.0f, 34.5f}, {5.0f, 14.5f}},
        {{-20.0f, 5.3f}, {130.0f, 17.9f}, {-20.0f, 55.1f}},
    };
    // The second clip rounds outwards to columns 20 to 60 and cuts the wide shapes on both sides.
    // The third leaves column 40 alone, in the middle of the comb.
    TBRect const clips[] = {TBRect(0, 0, 120, 60), TBRect(20.5f, 0, 60.2f, 60), TBRect(40.0f, 0, 41.0f, 60)};
    TBTestRandom next(5);
    for (bool mixed : {false, true})
    {
        TBUIImageData base;
        ASSERT_EQ(base.Create(120, 60), 0u);
        for (int i = 0; i < 120 * 60; i++)
        {
            u32 const alphas[] = {255u, 0u, 90u};
            base.GetPixels()[i] = TBUIColor((mixed ? alphas[next() % 3] : 255u) << 24 | next() % 0x1000000u);
        }
        for (size_t s = 0; s < shapes.size(); s++)
            for (TBRect const& clip : clips)
                for (u32 alpha : {255u, 128u})
                    for (bool antialias : {true, false})
                    {
                        // Adds the current combination to any failure below, including one raised
                        // inside the helper.
                        SCOPED_TRACE(testing::Message()
                                     << "shape " << s << ", clip " << clip.left << ", alpha " << alpha
                                     << (antialias ? ", anti-aliased" : "")
                                     << (mixed ? ", mixed" : ", opaque"));
                        TBUIImageData a, b;
                        ASSERT_NO_FATAL_FAILURE(FillBothWays(base, TBUIColor(alpha << 24 | 0x3366CCu),
                                                             shapes[s], clip, antialias, a, b));
                        // Anti-aliased and unclipped, every shape draws.
                        if (antialias && clip.left == 0.0f)
                        {
                            // Guards against an empty comparison: two fills that both drew nothing
                            // would agree. The left edge of 0 identifies the clip that covers the
                            // whole image.
                            EXPECT_NE(Pixels(b), Pixels(base));
                        }
                        ASSERT_EQ(Pixels(a), Pixels(b));
                    }
    }
}
