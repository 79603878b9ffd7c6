#include "TBUIImageData.h"

#include "TBTestFloats.h"
#include "TBTestRandom.h"

#include "Support/TBTestImages.h"

#include "TBError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <vector>

namespace
{
using TBTestFloats::kInf;
using TBTestFloats::kNaN;

// An image whose every pixel is distinct: alpha a, red x, green y, blue a serial.
void MakeNumbered(TBUIImageData& image, int w, int h, u32 alpha = 0xFF)
{
    ASSERT_EQ(image.Create(w, h), 0u);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            image.GetPixels()[y * w + x] =
                TBUIColor(alpha << 24 | u32(x * 16 + 1) << 16 | u32(y * 16 + 1) << 8 | u32(y * w + x));
}

// The unscaled transfer written pixel by pixel from its definition: a destination pixel
// takes part when it lies in the clip and in this buffer, inside the block, and its
// source pixel lies inside the source.
std::vector<u32> ReferenceUnscaled(TBUIImageData const& dest, TBUIImageData const& src, int dx, int dy,
                                   int sx, int sy, int w, int h, int mode, u32 tint, int cl, int ct, int cr,
                                   int cb)
{
    std::vector<u32> out = Pixels(dest);
    for (int y = 0; y < dest.GetHeight(); y++)
        for (int x = 0; x < dest.GetWidth(); x++)
        {
            if (x < cl || x >= cr || y < ct || y >= cb)
                continue;
            long bx = long(x) - dx, by = long(y) - dy;
            if (bx < 0 || by < 0 || bx >= w || by >= h)
                continue;
            long u = sx + bx, v = sy + by;
            if (u < 0 || v < 0 || u >= src.GetWidth() || v >= src.GetHeight())
                continue;
            TBUIColor s = src.GetPixels()[v * src.GetWidth() + u];
            if (tint != 0xFFFFFFFFu)
                s.Multiply(TBUIColor(tint));
            TBUIColor d(out[size_t(y * dest.GetWidth() + x)]);
            if (mode == 0)
                d = s;
            else
                d.Blend(s);
            out[size_t(y * dest.GetWidth() + x)] = d.GetValue();
        }
    return out;
}
} // namespace

TEST(TBUIImageDataTest, CreateSizesAndFailures)
{
    TBUIImageData image;
    EXPECT_EQ(image.GetSize(), TBVector2(0, 0));
    EXPECT_EQ(image.Create(3, 2), 0u);
    EXPECT_EQ(image.GetSize(), TBVector2(3, 2));
    EXPECT_NE(image.GetPixels(), nullptr);

    const int empties[][2] = {{0, 5}, {5, 0}, {-1, 4}, {4, -7}, {0, 0}};
    for (auto const& e : empties)
    {
        EXPECT_EQ(image.Create(e[0], e[1]), 0u);
        EXPECT_EQ(image.GetSize(), TBVector2(0, 0));
        EXPECT_EQ(image.GetPixels(), nullptr);
    }

    // More pixels than an int can index: a clean failure, buffer empty.
    ASSERT_EQ(image.Create(4, 4), 0u);
    EXPECT_EQ(image.Create(100000, 100000), 1u);
    ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "TBUIImageData.Create.Failed");
    EXPECT_NE(strstr(TBError::GetCurrent().GetErrors()[0].source, "TBUIImageData"), nullptr);
    EXPECT_EQ(TBError::GetCurrent().GetErrors()[0].args.GetCount(), 0);
    EXPECT_EQ(image.GetSize(), TBVector2(0, 0));
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_TRUE(TBUIImageData::GetClassType()->GetName() == u"TBUIImageData");
}

TEST(TBUIImageDataTest, CopyFromClearAndFree)
{
    TBUIImageData a, b;
    MakeNumbered(a, 4, 3);
    ASSERT_EQ(b.CopyFrom(a), 0u);
    EXPECT_EQ(b.GetSize(), TBVector2(4, 3));
    EXPECT_EQ(Pixels(b), Pixels(a));
    EXPECT_NE(b.GetPixels(), a.GetPixels());
    // From itself: nothing happens.
    std::vector<u32> const before = Pixels(b);
    ASSERT_EQ(b.CopyFrom(b), 0u);
    EXPECT_EQ(Pixels(b), before);
    // From an empty buffer: empty.
    TBUIImageData empty;
    ASSERT_EQ(b.CopyFrom(empty), 0u);
    EXPECT_EQ(b.GetSize(), TBVector2(0, 0));

    EXPECT_EQ(a.Clear(), 0u);
    EXPECT_EQ(Pixels(a), std::vector<u32>(12, 0u));
    EXPECT_EQ(empty.Clear(), 0u);
    a.Free();
    EXPECT_EQ(a.GetSize(), TBVector2(0, 0));
    EXPECT_EQ(a.GetPixels(), nullptr);
}

TEST(TBUIImageDataTest, UnscaledTransferClipsAtEveryEdge)
{
    TBUIImageData src;
    MakeNumbered(src, 6, 5, 0x80);
    struct Case
    {
        int dx, dy, sx, sy, w, h;
        bool clip;
        TBRect clipRect;
    };
    const Case cases[] = {
        {2, 1, 0, 0, 6, 5, false, {}},
        {0, 0, 1, 1, 3, 2, false, {}},
        {-2, -1, 0, 0, 6, 5, false, {}}, // negative destination: shifted in the source
        {5, 4, 0, 0, 6, 5, false, {}},   // past the right and bottom
        {1, 1, -2, -3, 6, 5, false, {}}, // negative source: starts later in the destination
        {0, 0, 4, 3, 6, 5, false, {}},   // past the source's right and bottom
        {0, 0, 0, 0, 6, 5, true, {1, 1, 4, 3}},
        {0, 0, 0, 0, 6, 5, true, {1.5f, 0.5f, 3.2f, 2.7f}}, // floor / ceil of the clip
        {-1, -1, 0, 0, 9, 9, true, {-5, -5, 50, 50}},       // clip beyond the buffer
        {0, 0, 0, 0, 6, 5, true, {4, 4, 2, 2}},             // empty clip
        {0, 0, 0, 0, 0, 5, false, {}},                      // empty block
        {0, 0, 0, 0, 6, -1, false, {}},
        {8, 0, 0, 0, 6, 5, false, {}}, // wholly outside
        {0, 0, 6, 0, 6, 5, false, {}},
    };
    const u32 tints[] = {0xFFFFFFFFu, 0xFF808080u, 0x80FFFFFFu};
    for (Case const& c : cases)
        for (int mode = 0; mode < 2; mode++)
            for (u32 tint : tints)
            {
                TBUIImageData dest;
                MakeFilled(dest, 8, 6, 0xFF204060u);
                int cl = 0, ct = 0, cr = 8, cb = 6;
                if (c.clip)
                {
                    cl = std::max(cl, int(std::floor(c.clipRect.left)));
                    ct = std::max(ct, int(std::floor(c.clipRect.top)));
                    cr = std::min(cr, int(std::ceil(c.clipRect.right)));
                    cb = std::min(cb, int(std::ceil(c.clipRect.bottom)));
                }
                std::vector<u32> const expected = ReferenceUnscaled(dest, src, c.dx, c.dy, c.sx, c.sy, c.w,
                                                                    c.h, mode, tint, cl, ct, cr, cb);
                EXPECT_EQ(dest.BitBltUnscaled(src, c.dx, c.dy, c.sx, c.sy, c.w, c.h, mode, TBUIColor(tint),
                                              c.clip ? &c.clipRect : nullptr),
                          0u);
                EXPECT_EQ(Pixels(dest), expected)
                    << c.dx << "," << c.dy << " " << c.sx << "," << c.sy << " " << c.w << "x" << c.h
                    << " mode " << mode << " tint " << std::hex << tint;
            }
}

TEST(TBUIImageDataTest, UnscaledTransferSurvivesExtremeArguments)
{
    TBUIImageData src, dest;
    MakeNumbered(src, 4, 4);
    MakeFilled(dest, 5, 5, 0xFF000000u);
    std::vector<u32> const untouched = Pixels(dest);
    int const big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    const int args[][6] = {
        {big, big, 0, 0, big, big}, {small, small, 0, 0, big, big}, {0, 0, small, small, big, big},
        {0, 0, big, big, big, big}, {small, 0, big, 0, big, 4},     {0, 0, 0, 0, small, small},
        {big - 1, 0, 0, 0, 4, 4},
    };
    for (auto const& a : args)
    {
        EXPECT_EQ(
            dest.BitBltUnscaled(src, a[0], a[1], a[2], a[3], a[4], a[5], 0, TBUIColor(0xFFFFFFFFu), nullptr),
            0u);
        EXPECT_EQ(Pixels(dest), untouched);
    }
    // NaN, infinite and huge clips.
    const TBRect clips[] = {
        {kNaN, kNaN, kNaN, kNaN}, {-kInf, -kInf, kInf, kInf}, {1e30f, 0, -1e30f, 5}, {kNaN, 0, 5, 5}};
    for (TBRect const& clip : clips)
        EXPECT_EQ(dest.BitBltUnscaled(src, 0, 0, 0, 0, 4, 4, 1, TBUIColor(0xFFFFFFFFu), &clip), 0u);
    // The infinite clip is the whole buffer; NaN sides fall back to the buffer's own edge
    // on the left and close the clip on the right.
    TBUIImageData expected;
    MakeFilled(expected, 5, 5, 0xFF000000u);
    EXPECT_EQ(expected.BitBltUnscaled(src, 0, 0, 0, 0, 4, 4, 1, TBUIColor(0xFFFFFFFFu), nullptr), 0u);
    EXPECT_EQ(Pixels(dest), Pixels(expected));
}

TEST(TBUIImageDataTest, CopyOntoItselfMovesRows)
{
    TBUIImageData image;
    MakeNumbered(image, 6, 1);
    std::vector<u32> const before = Pixels(image);
    EXPECT_EQ(image.BitBltUnscaled(image, 2, 0, 0, 0, 4, 1, 0, TBUIColor(0xFFFFFFFFu), nullptr), 0u);
    std::vector<u32> const after = Pixels(image);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(after[size_t(i + 2)], before[size_t(i)]);
}

TEST(TBUIImageDataTest, NearlyEqualSizesAreAnUnscaledTintedCopy)
{
    TBUIImageData src, dest, expected;
    MakeNumbered(src, 4, 4);
    TBUIColor const tint(0xFF808080u);
    struct Case
    {
        TBRect s, q;
        bool unscaled;
    };
    const Case cases[] = {
        {{0, 0, 4, 4}, {1, 1, 5, 5}, true},
        {{0, 0, 4, 4}, {1.2f, 1.1f, 5.4f, 5.0f}, true},  // 0.2^2 + 0.1^2 = 0.05
        {{0, 0, 4, 4}, {1.0f, 1.0f, 5.3f, 5.0f}, true},  // 0.09
        {{0, 0, 4, 4}, {1.0f, 1.0f, 5.3f, 5.2f}, false}, // 0.13
        {{0, 0, 4, 4}, {1.0f, 1.0f, 5.4f, 5.0f}, false}, // 0.16
        {{0, 0, 4, 4}, {0, 0, 8, 8}, false},
    };
    for (Case const& c : cases)
    {
        MakeFilled(dest, 10, 10, 0xFF000000u);
        MakeFilled(expected, 10, 10, 0xFF000000u);
        EXPECT_EQ(dest.BitBlt(src, c.s, c.q, 0, tint, nullptr), 0u);
        if (c.unscaled)
        {
            EXPECT_EQ(expected.BitBltUnscaled(src, int(c.q.left), int(c.q.top), 0, 0, int(c.s.GetWidth()),
                                              int(c.s.GetHeight()), 0, tint, nullptr),
                      0u);
            EXPECT_EQ(Pixels(dest), Pixels(expected)) << c.q.right << "," << c.q.bottom;
        }
        else
        {
            // Scaled: the colour is ignored, so the top-left pixel is the source's own.
            EXPECT_EQ(dest.GetPixels()[int(c.q.top) * 10 + int(c.q.left)], src.GetPixels()[0]) << c.q.right;
        }
    }
}

TEST(TBUIImageDataTest, ScaledTransferInterpolates)
{
    // 2 x 2 -> 3 x 3: corners exact, edges halfway, the centre the mean of four.
    TBUIImageData src, dest;
    ASSERT_EQ(src.Create(2, 2), 0u);
    u32 const p00 = 0xFF000000u, p10 = 0xFFFF0000u, p01 = 0xFF00FF00u, p11 = 0x800000FFu;
    src.GetPixels()[0] = TBUIColor(p00);
    src.GetPixels()[1] = TBUIColor(p10);
    src.GetPixels()[2] = TBUIColor(p01);
    src.GetPixels()[3] = TBUIColor(p11);
    auto mean = [](std::initializer_list<u32> ps)
    {
        u32 out = 0;
        for (int s = 0; s < 32; s += 8)
        {
            u32 sum = 0;
            for (u32 p : ps)
                sum += (p >> s) & 255;
            out |= (sum / u32(ps.size())) << s;
        }
        return out;
    };
    MakeFilled(dest, 3, 3, 0);
    EXPECT_EQ(dest.BitBlt(src, TBRect(0, 0, 2, 2), TBRect(0, 0, 3, 3), 0, TBUIColor(0xFF808080u), nullptr),
              0u);
    std::vector<u32> const expected = {
        p00, mean({p00, p10}), p10, mean({p00, p01}), mean({p00, p10, p01, p11}), mean({p10, p11}),
        p01, mean({p01, p11}), p11};
    EXPECT_EQ(Pixels(dest), expected);

    // 4 x 1 -> 2 x 1 picks the first and the last column exactly.
    TBUIImageData strip;
    MakeNumbered(strip, 4, 2);
    MakeFilled(dest, 2, 1, 0);
    EXPECT_EQ(dest.BitBlt(strip, TBRect(0, 0, 4, 1), TBRect(0, 0, 2, 1), 0, TBUIColor(0xFFFFFFFFu), nullptr),
              0u);
    EXPECT_EQ(Pixels(dest),
              (std::vector<u32>{strip.GetPixels()[0].GetValue(), strip.GetPixels()[3].GetValue()}));

    // Blend mode blends the interpolated value over the destination.
    MakeFilled(dest, 3, 3, 0xFFFFFFFFu);
    EXPECT_EQ(dest.BitBlt(src, TBRect(0, 0, 2, 2), TBRect(0, 0, 3, 3), 1, TBUIColor(0xFFFFFFFFu), nullptr),
              0u);
    TBUIColor corner(0xFFFFFFFFu);
    corner.Blend(TBUIColor(p11));
    EXPECT_EQ(dest.GetPixels()[8], corner);
    EXPECT_EQ(dest.GetPixels()[0].GetValue(), p00);
}

TEST(TBUIImageDataTest, ScaledTransferStaysInsideTheDestinationAndClip)
{
    TBUIImageData src, dest;
    MakeFilled(src, 4, 4, 0xFFFF0000u);
    // A destination rectangle larger than the buffer on every side, without a clip.
    MakeFilled(dest, 20, 20, 0);
    EXPECT_EQ(
        dest.BitBlt(src, TBRect(0, 0, 4, 4), TBRect(-10, -10, 50, 50), 0, TBUIColor(0xFFFFFFFFu), nullptr),
        0u);
    EXPECT_EQ(Pixels(dest), std::vector<u32>(400, 0xFFFF0000u));

    // With a clip, only the clip's pixels change.
    for (TBRect const& clip : {TBRect(3, 4, 9, 7), TBRect(-5, 15.5f, 7.2f, 40), TBRect(12, -3, 30, 2)})
    {
        MakeFilled(dest, 20, 20, 0);
        EXPECT_EQ(
            dest.BitBlt(src, TBRect(0, 0, 4, 4), TBRect(-10, -10, 50, 50), 0, TBUIColor(0xFFFFFFFFu), &clip),
            0u);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++)
            {
                // Pixels wholly inside the clip are drawn, pixels of the clip's partial
                // edges may be, nothing else.
                bool const inside =
                    x >= clip.left && x + 1 <= clip.right && y >= clip.top && y + 1 <= clip.bottom;
                bool const touched =
                    x + 1 > clip.left && x < clip.right && y + 1 > clip.top && y < clip.bottom;
                u32 const v = dest.GetPixels()[y * 20 + x].GetValue();
                if (inside)
                {
                    EXPECT_EQ(v, 0xFFFF0000u) << x << "," << y;
                }
                else if (!touched)
                {
                    EXPECT_EQ(v, 0u) << x << "," << y;
                }
            }
    }
}

TEST(TBUIImageDataTest, ScaledSourcePartlyOutsideIsLimitedOnceWithOrWithoutClip)
{
    // The left half of the source rectangle lies outside the image: only the right half
    // of the destination is drawn, from the whole image. A clip that cuts nothing must
    // give the same picture as no clip.
    TBUIImageData src, plain, clipped;
    ASSERT_EQ(src.Create(2, 1), 0u);
    src.GetPixels()[0] = TBUIColor(0xFF000000u);
    src.GetPixels()[1] = TBUIColor(0xFFFFFFFFu);
    MakeFilled(plain, 40, 1, 0);
    MakeFilled(clipped, 40, 1, 0);
    TBRect const clip(0, 0, 40, 1);
    EXPECT_EQ(plain.BitBlt(src, TBRect(-2, 0, 2, 1), TBRect(0, 0, 40, 1), 0, TBUIColor(0xFFFFFFFFu), nullptr),
              0u);
    EXPECT_EQ(clipped.BitBlt(src, TBRect(-2, 0, 2, 1), TBRect(0, 0, 40, 1), 0, TBUIColor(0xFFFFFFFFu), &clip),
              0u);
    EXPECT_EQ(Pixels(plain), Pixels(clipped));
    for (int x = 0; x < 20; x++)
        EXPECT_EQ(plain.GetPixels()[x].GetValue(), 0u) << x;
    EXPECT_EQ(plain.GetPixels()[20].GetValue(), 0xFF000000u);
    // The truncated 16.16 step ends a hair short of the last source pixel.
    EXPECT_EQ(plain.GetPixels()[39].GetValue(), 0xFFFEFEFEu);
    for (int x = 21; x < 40; x++)
        EXPECT_LE(plain.GetPixels()[x - 1].GetRed(), plain.GetPixels()[x].GetRed()) << x;
}

TEST(TBUIImageDataTest, ScaledTransferDrawsNothingForDegenerateInput)
{
    TBUIImageData src, dest;
    MakeNumbered(src, 4, 4);
    MakeFilled(dest, 8, 8, 0);
    std::vector<u32> const untouched = Pixels(dest);
    TBUIImageData empty;
    const TBRect big = TBRect(0, 0, 8, 8);
    struct Case
    {
        TBUIImageData const* source;
        TBRect s, q;
    };
    const Case cases[] = {
        {&empty, {0, 0, 4, 4}, big},
        {&src, {5, 5, 9, 9}, big},              // source rectangle outside the image
        {&src, {0, 0, 4, 4}, {4, 4, 2, 2}},     // empty destination rectangle
        {&src, {0, 0, 4, 4}, {20, 20, 30, 30}}, // outside the buffer
        {&src, {kNaN, 0, 4, 4}, big},
        {&src, {0, 0, 4, 4}, {kNaN, kNaN, kNaN, kNaN}},
        {&src, {0, 0, 4, 4}, {-kInf, -kInf, kInf, kInf}},
        {&src, {-kInf, 0, kInf, 4}, big},
        {&src, {0, 0, 4, 4}, {-1e30f, -1e30f, 1e30f, 1e30f}},
    };
    for (Case const& c : cases)
    {
        MakeFilled(dest, 8, 8, 0);
        EXPECT_EQ(dest.BitBlt(*c.source, c.s, c.q, 0, TBUIColor(0xFFFFFFFFu), nullptr), 0u);
        if (c.q.right == kInf || c.q.right == 1e30f)
            continue; // covers the buffer: drawn, but never outside it
        EXPECT_EQ(Pixels(dest), untouched) << c.s.left << " " << c.q.left;
    }
    // Nothing to draw into.
    EXPECT_EQ(empty.BitBlt(src, TBRect(0, 0, 4, 4), big, 0, TBUIColor(0xFFFFFFFFu), nullptr), 0u);
}

TEST(TBUIImageDataTest, OnePixelSourcesStretchLikeTheirDoubledCopies)
{
    // A source one pixel wide (or high) scaled up draws what the same source with that pixel
    // doubled draws: interpolating between two equal pixels gives the pixel. Each row of
    // the one-pixel-wide source differs, so a transfer that draws nothing or reads past the
    // column shows.
    struct Restore
    {
        ~Restore() { TBUIImageData::UseRowPathsForTesting(true); }
    } restore;
    struct Case
    {
        char const* name;
        int sw, sh; // the one-pixel source
        TBRect q;
    };
    Case const cases[] = {
        {"one wide, wider and taller", 1, 4, {0, 0, 9, 11}},
        {"one wide, wider only", 1, 4, {1, 2, 8, 6}},
        {"one high, wider and taller", 5, 1, {0, 0, 12, 7}},
        {"one high, taller only", 5, 1, {2, 0, 7, 9}},
        {"one pixel", 1, 1, {1, 1, 10, 6}},
    };
    for (Case const& c : cases)
        for (int mode : {TBUIImageData::kModeCopy, TBUIImageData::kModeBlend})
            for (int rows = 0; rows < 2; rows++)
            {
                SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode << ", rows " << rows);
                TBUIImageData thin, doubled;
                MakeNumbered(thin, c.sw, c.sh, 0xC0);
                int const dw = c.sw == 1 ? 2 : c.sw, dh = c.sh == 1 ? 2 : c.sh;
                ASSERT_EQ(doubled.Create(dw, dh), 0u);
                for (int y = 0; y < dh; y++)
                    for (int x = 0; x < dw; x++)
                        doubled.GetPixels()[y * dw + x] =
                            thin.GetPixels()[std::min(y, c.sh - 1) * c.sw + std::min(x, c.sw - 1)];
                TBUIImageData::UseRowPathsForTesting(rows == 1);
                TBUIImageData fromThin, fromDoubled;
                MakeFilled(fromThin, 14, 12, 0xFF102030u);
                MakeFilled(fromDoubled, 14, 12, 0xFF102030u);
                std::vector<u32> const untouched = Pixels(fromThin);
                EXPECT_EQ(fromThin.BitBlt(thin, TBRect(0, 0, float(c.sw), float(c.sh)), c.q, mode,
                                          TBUIColor(0xFFFFFFFFu), nullptr),
                          0u);
                EXPECT_EQ(fromDoubled.BitBlt(doubled, TBRect(0, 0, float(dw), float(dh)), c.q, mode,
                                             TBUIColor(0xFFFFFFFFu), nullptr),
                          0u);
                EXPECT_NE(Pixels(fromThin), untouched);
                EXPECT_EQ(Pixels(fromThin), Pixels(fromDoubled));
                // The destination's corners take the source's corners.
                TBUIColor corner(0xFF102030u);
                if (mode == TBUIImageData::kModeCopy)
                    corner = thin.GetPixels()[0];
                else
                    corner.Blend(thin.GetPixels()[0]);
                EXPECT_EQ(fromThin.GetPixels()[int(c.q.top) * 14 + int(c.q.left)], corner);
            }
}

TEST(TBUIImageDataTest, MapSubRect)
{
    struct Case
    {
        TBRect a, p, b, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {5, 5, 7, 9}, {5, 5, 7, 9}},
        {{0, 0, 10, 10}, {2, 0, 10, 5}, {0, 0, 20, 40}, {4, 0, 20, 20}},
        {{0, 0, 4, 2}, {1, 1, 3, 2}, {10, 10, 18, 14}, {12, 12, 16, 14}},
        {{-2, 0, 2, 1}, {0, 0, 2, 1}, {0, 0, 40, 1}, {20, 0, 40, 1}},
    };
    for (Case const& c : cases)
    {
        TBRect b = c.b;
        TBUIImageData::MapSubRect(c.a, c.p, b);
        EXPECT_EQ(b, c.expected);
    }
}

TEST(TBUIImageDataTest, BilinearSampling)
{
    TBUIImageData image;
    ASSERT_EQ(image.Create(2, 2), 0u);
    image.GetPixels()[0] = TBUIColor(0xFF000000u);
    image.GetPixels()[1] = TBUIColor(0xFFFFFFFFu);
    image.GetPixels()[2] = TBUIColor(0xFF0000FFu);
    image.GetPixels()[3] = TBUIColor(0xFFFF0000u);
    struct Case
    {
        float x, y;
        u32 expected;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0xFF000000u},        // the top-left pixel exactly (outside at weight 0)
        {1, 1, 0xFFFF0000u},
        {0.5f, 0, 0xFF7F7F7Fu},     // halfway between black and white
        {0, 0.5f, 0xFF00007Fu},
        {0.5f, 0.5f, 0xFF7F3F7Fu},  // mean of the four
        {-0.5f, 0, 0x7F7F7F7Fu},    // half outside: transparent white mixes in
        {1.5f, 1, 0x7FFF7F7Fu},
        {-1, 0, 0x00FFFFFFu},       // outside
        {0, -1, 0x00FFFFFFu},
        {2, 0, 0x00FFFFFFu},
        {0, 2, 0x00FFFFFFu},
        {kNaN, 0, 0x00FFFFFFu},
        {0, kNaN, 0x00FFFFFFu},
        {kInf, 0, 0x00FFFFFFu},
        {-kInf, 0, 0x00FFFFFFu},
        {1e30f, 1e30f, 0x00FFFFFFu},
    };
    // clang-format on
    for (Case const& c : cases)
        EXPECT_EQ(image.GetPixelBilinear(c.x, c.y).GetValue(), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(TBUIImageData().GetPixelBilinear(0, 0).GetValue(), 0x00FFFFFFu);
}

TEST(TBUIImageDataTest, RowAndColumnSplits)
{
    u32 const split = 0xFFFF00FFu;
    auto make = [&](int w, int h, std::initializer_list<int> rows, std::initializer_list<int> cols)
    {
        TBUIImageData* image = new TBUIImageData;
        MakeNumbered(*image, w, h);
        for (int r : rows)
            for (int x = 0; x < w; x++)
                image->GetPixels()[r * w + x] = TBUIColor(split);
        for (int c : cols)
            for (int y = 0; y < h; y++)
                image->GetPixels()[y * w + c] = TBUIColor(split);
        return image;
    };
    struct Case
    {
        int w, h;
        std::initializer_list<int> rows, cols;
        std::vector<TBRect> rowPieces, colPieces;
    };
    const Case cases[] = {
        {3, 5, {2}, {}, {{0, 0, 3, 2}, {0, 3, 3, 5}}, {{0, 0, 3, 5}}},
        // Row 0 is never a separator; adjacent separators leave no piece between them.
        {2, 6, {0, 2, 3}, {}, {{0, 0, 2, 2}, {0, 3, 2, 3}, {0, 4, 2, 6}}, {{0, 0, 2, 6}}},
        // A separator on the last row ends the list there.
        {2, 3, {2}, {}, {{0, 0, 2, 2}}, {{0, 0, 2, 3}}},
        {5, 2, {}, {1, 3}, {{0, 0, 5, 2}}, {{0, 0, 1, 2}, {2, 0, 3, 2}, {4, 0, 5, 2}}},
        // Too small to split.
        {4, 1, {}, {}, {{0, 0, 4, 1}}, {{0, 0, 4, 1}}},
        {1, 4, {}, {}, {{0, 0, 1, 4}}, {{0, 0, 1, 4}}},
    };
    for (Case const& c : cases)
    {
        std::unique_ptr<TBUIImageData> image(make(c.w, c.h, c.rows, c.cols));
        TBTList<TBRect> rows, cols;
        EXPECT_EQ(image->GetRowSplits(TBUIColor(split), rows), 0u);
        EXPECT_EQ(image->GetColumnSplits(TBUIColor(split), cols), 0u);
        ASSERT_EQ(rows.GetCount(), int(c.rowPieces.size())) << c.w << "x" << c.h;
        for (int i = 0; i < rows.GetCount(); i++)
            EXPECT_EQ(rows[i], c.rowPieces[size_t(i)]) << c.w << "x" << c.h << " row piece " << i;
        ASSERT_EQ(cols.GetCount(), int(c.colPieces.size())) << c.w << "x" << c.h;
        for (int i = 0; i < cols.GetCount(); i++)
            EXPECT_EQ(cols[i], c.colPieces[size_t(i)]) << c.w << "x" << c.h << " column piece " << i;
    }
    // Pieces are appended to what the list holds.
    TBTList<TBRect> list;
    list.Add(TBRect(9, 9, 9, 9));
    std::unique_ptr<TBUIImageData> image(make(3, 5, {2}, {}));
    EXPECT_EQ(image->GetRowSplits(TBUIColor(split), list), 0u);
    EXPECT_EQ(list.GetCount(), 3);
}

// Blending goes four pixels at a time where the destination is opaque: over noise of mixed
// alphas, with and without tint, every pixel must equal the one-by-one Multiply and Blend.
TEST(TBUIImageDataTest, BlendedTransferMatchesPixelByPixel)
{
    u32 state = 99;
    // With runs, two of every three runs of that many pixels are opaque.
    auto noise = [&state](TBUIImageData& image, int w, int h, int runs)
    {
        ASSERT_EQ(image.Create(w, h), 0u);
        u32 const alphas[] = {0u, 1u, 128u, 254u, 255u};
        for (int i = 0; i < w * h; i++)
        {
            state = state * 1103515245u + 12345u;
            u32 const a = runs > 0 && (i / runs) % 3 != 0 ? 255u : alphas[(state >> 12) % 5];
            image.GetPixels()[i] = TBUIColor(a << 24 | ((state * 2654435761u) & 0xFFFFFFu));
        }
    };
    // Sources with and without opaque runs long enough to be copied sixteen at a time, broken
    // at every place of a group of four.
    for (int runs : {0, 21, 37})
        for (u32 tint : {0xFFFFFFFFu, 0xFF000000u, 0x80FF8040u, 0x00FFFFFFu})
        {
            TBUIImageData src, dest;
            noise(src, 23 + 3 * runs, 9, runs);
            noise(dest, 29 + 3 * runs, 11, 6);
            std::vector<u32> const expected =
                ReferenceUnscaled(dest, src, 2, 1, 0, 0, 23 + 3 * runs, 9, 1, tint, 0, 0, 29 + 3 * runs, 11);
            EXPECT_EQ(dest.BitBltUnscaled(src, 2, 1, 0, 0, 23 + 3 * runs, 9, 1, TBUIColor(tint), nullptr),
                      0u);
            EXPECT_EQ(Pixels(dest), expected) << std::hex << tint << std::dec << " " << runs;
        }
    // Onto itself, moved right by 1 to 20 pixels: each pixel blends its left neighbour as it was
    // when the walk along the row reached it, over short and long opaque runs.
    for (int runs : {6, 40})
        for (int shift = 1; shift <= 20; shift++)
        {
            constexpr int kRow = 128;
            TBUIImageData image;
            noise(image, kRow, 1, runs);
            std::vector<u32> expected = Pixels(image);
            for (int x = shift; x < kRow; x++)
            {
                TBUIColor d(expected[size_t(x)]);
                d.Blend(TBUIColor(expected[size_t(x - shift)]));
                expected[size_t(x)] = d.GetValue();
            }
            EXPECT_EQ(image.BitBltUnscaled(image, shift, 0, 0, 0, kRow - shift, 1, 1, TBUIColor(0xFFFFFFFFu),
                                           nullptr),
                      0u);
            EXPECT_EQ(Pixels(image), expected) << shift << " " << runs;
        }
}

TEST(TBUIImageDataTest, ScaledRowPathMatchesThePixelByPixelPath)
{
    // Noise with every kind of alpha and channel bytes at both ends, so that no rounding of the
    // interpolation and no branch of the blend goes untried; the destinations mix opaque runs
    // with translucent pixels.
    u32 state = 2024;
    auto noise = [&state](TBUIImageData& image, int w, int h, bool opaqueRuns)
    {
        ASSERT_EQ(image.Create(w, h), 0u);
        u32 const alphas[] = {0u, 1u, 127u, 254u, 255u};
        u32 const extremes[] = {0x000000u, 0xFFFFFFu, 0xFF00FFu, 0x00FF01u};
        for (int i = 0; i < w * h; i++)
        {
            state = state * 1103515245u + 12345u;
            u32 const a = opaqueRuns && (i / 5) % 3 != 0 ? 255u : alphas[(state >> 12) % 5];
            u32 const rgb =
                (state >> 20) % 4 == 0 ? extremes[(state >> 8) % 4] : (state * 2654435761u) & 0xFFFFFFu;
            image.GetPixels()[i] = TBUIColor(a << 24 | rgb);
        }
    };
    struct Restore
    {
        ~Restore()
        {
            TBUIImageData::UseRowPathsForTesting(true);
            TBUIImageData::UseWideVectorsForTesting(true);
        }
    } restore;
    TBRect const noClip(kNaN, 0, 0, 0);
    struct Case
    {
        char const* name;
        int sw, sh; // source size
        TBRect s, q;
        TBRect clip; // a NaN left: none
        int dw, dh;  // destination size
        bool draws;
    };
    Case const cases[] = {
        {"up", 7, 5, {0, 0, 7, 5}, {1, 2, 60, 33}, noClip, 63, 37, true},
        {"down", 257, 129, {0, 0, 257, 129}, {3, 1, 34, 18}, noClip, 41, 23, true},
        {"up across, down along", 9, 200, {0, 0, 9, 200}, {0, 0, 101, 13}, noClip, 103, 15, true},
        {"fractional rectangles",
         31,
         17,
         {1.5f, 0.25f, 29.75f, 16.5f},
         {2.3f, 1.7f, 47.9f, 40.1f},
         noClip,
         50,
         44,
         true},
        {"source partly outside", 13, 11, {-4, -3, 15, 9}, {0, 0, 45, 27}, noClip, 47, 29, true},
        {"destination partly outside", 13, 11, {0, 0, 13, 11}, {-9, -5, 40, 31}, noClip, 33, 25, true},
        {"clipped", 19, 15, {0, 0, 19, 15}, {0, 0, 64, 48}, {5.5f, 3.25f, 41.75f, 29.5f}, 64, 48, true},
        {"clip beyond the buffer", 19, 15, {0, 0, 19, 15}, {-3, -3, 70, 40}, {-8, 10, 90, 200}, 64, 48, true},
        {"thin clip", 19, 15, {0, 0, 19, 15}, {0, 0, 64, 48}, {10.2f, 0.5f, 11.3f, 47.5f}, 64, 48, true},
        {"wider than the stack rows", 5, 3, {0, 0, 5, 3}, {0, 0, 1500, 4}, noClip, 1601, 5, true},
        {"one row high", 23, 2, {0, 0, 23, 2}, {0, 0, 61, 1}, noClip, 61, 3, true},
        {"one column wide", 2, 23, {0, 0, 2, 23}, {0, 0, 1, 61}, noClip, 3, 61, true},
        // Rows of one pair of pixels, of a pair and one more, and ending on the buffer's last
        // column and row, for the paths that take pixels two at a time.
        {"two columns wide", 3, 9, {0, 0, 3, 9}, {0, 0, 2, 40}, noClip, 2, 41, true},
        {"three columns wide", 3, 9, {0, 0, 3, 9}, {1, 0, 4, 40}, noClip, 4, 40, true},
        {"to the last column", 17, 13, {0, 0, 17, 13}, {6, 4, 53, 39}, noClip, 53, 39, true},
        {"down by odd steps", 255, 97, {0, 0, 255, 97}, {0, 0, 159, 61}, noClip, 160, 61, true},
        {"mirrored destination", 7, 5, {0, 0, 7, 5}, {40, 30, 2, 3}, noClip, 45, 35, false},
        {"mirrored source", 7, 5, {7, 5, 0, 0}, {0, 0, 40, 30}, noClip, 45, 35, false},
    };
    for (Case const& c : cases)
        for (int mode : {TBUIImageData::kModeCopy, TBUIImageData::kModeBlend})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
            TBUIImageData src, before;
            noise(src, c.sw, c.sh, false);
            noise(before, c.dw, c.dh, true);
            TBRect const* clip = std::isnan(c.clip.left) ? nullptr : &c.clip;
            // Pixel by pixel, then the row path with 128-bit and with 256-bit vectors (where the
            // processor has them).
            std::vector<u32> results[3];
            for (int path = 0; path < 3; path++)
            {
                TBUIImageData dest;
                ASSERT_EQ(dest.CopyFrom(before), 0u);
                TBUIImageData::UseRowPathsForTesting(path > 0);
                TBUIImageData::UseWideVectorsForTesting(path == 2);
                EXPECT_EQ(dest.BitBlt(src, c.s, c.q, mode, TBUIColor(0x80FF8040u), clip), 0u);
                results[path] = Pixels(dest);
            }
            TBUIImageData::UseRowPathsForTesting(true);
            TBUIImageData::UseWideVectorsForTesting(true);
            EXPECT_EQ(results[1] != Pixels(before), c.draws);
            for (int path = 1; path < 3; path++)
            {
                ASSERT_EQ(results[0].size(), results[path].size());
                for (size_t i = 0; i < results[0].size(); i++)
                    ASSERT_EQ(results[path][i], results[0][i])
                        << "pixel " << i % size_t(c.dw) << "," << i / size_t(c.dw) << " of " << c.dw << " x "
                        << c.dh << ", row path " << path;
            }
        }
}

TEST(TBUIImageDataTest, ScaledTransferOntoItselfKeepsItsPixelOrder)
{
    // A buffer scaled onto itself reads pixels that earlier ones of the same call have written:
    // it always goes pixel by pixel, with or without the row path.
    std::vector<u32> results[2];
    for (int rows = 0; rows < 2; rows++)
    {
        TBUIImageData image;
        MakeNumbered(image, 12, 9, 0xC0);
        TBUIImageData::UseRowPathsForTesting(rows == 1);
        // Each row widens its own left half: a pixel reads the ones just written on its left.
        EXPECT_EQ(image.BitBlt(image, TBRect(0, 0, 6, 9), TBRect(0, 0, 12, 9), TBUIImageData::kModeBlend,
                               TBUIColor(0xFFFFFFFFu), nullptr),
                  0u);
        results[rows] = Pixels(image);
    }
    TBUIImageData::UseRowPathsForTesting(true);
    EXPECT_EQ(results[1], results[0]);
}

TEST(TBUIImageDataTest, BlendedTransferMatchesPixelByPixelWithEitherVectorWidth)
{
    // Rows of every length up to 40 at every start, tinted or not, over destinations opaque
    // throughout (blended eight at a time with 256-bit vectors) and with a pixel or two of
    // lower alpha: the 128-bit and the 256-bit paths both give the pixel-by-pixel result.
    struct Restore
    {
        ~Restore() { TBUIImageData::UseWideVectorsForTesting(true); }
    } restore;
    TBTestRandom next(3);
    TBUIImageData src;
    ASSERT_EQ(src.Create(48, 3), 0u);
    for (int i = 0; i < 48 * 3; i++)
    {
        u32 const alphas[] = {0u, 1u, 128u, 254u, 255u, 255u};
        // Runs of eight of one kind now and then: all transparent, all opaque.
        u32 const a = (i / 8) % 4 == 1 ? 0u : (i / 8) % 4 == 2 ? 255u : alphas[next() % 6];
        src.GetPixels()[i] = TBUIColor(a << 24 | next() % 0x1000000u);
    }
    for (bool holes : {false, true})
    {
        TBUIImageData base;
        ASSERT_EQ(base.Create(52, 3), 0u);
        for (int i = 0; i < 52 * 3; i++)
            base.GetPixels()[i] = TBUIColor((holes && i % 13 == 5 ? 90u : 255u) << 24 | next() % 0x1000000u);
        for (u32 tint : {0xFFFFFFFFu, 0x80FF8040u, 0xFF000000u})
            for (int width = 1; width <= 40; width++)
                for (int sx = 0; sx < 8; sx++)
                {
                    std::vector<u32> const expected =
                        ReferenceUnscaled(base, src, 3, 0, sx, 0, width, 3, 1, tint, 0, 0, 52, 3);
                    for (bool wide : {false, true})
                    {
                        TBUIImageData::UseWideVectorsForTesting(wide);
                        TBUIImageData dest;
                        ASSERT_EQ(dest.CopyFrom(base), 0u);
                        EXPECT_EQ(
                            dest.BitBltUnscaled(src, 3, 0, sx, 0, width, 3, 1, TBUIColor(tint), nullptr), 0u);
                        ASSERT_EQ(Pixels(dest), expected)
                            << std::hex << tint << std::dec << ", width " << width << ", from " << sx
                            << (wide ? ", wide" : "") << (holes ? ", holes" : "");
                    }
                }
    }
}
