/*
 * Draws with the software painter into small images in memory and compares the pixels with values
 * computed separately. Most tests follow one path: a canvas is filled with a known colour, a
 * painter is set on its image, clips and transforms are pushed, something is drawn and the pixels
 * are read back. Clips pushed before a transform are in target coordinates, which several cases
 * rely on. Expected blends come from the colour class one pixel at a time, so a faster route in
 * the painter has to agree with it exactly. Further tests cover painters without a target, extreme
 * transforms and the scaled image transfer.
 */
#include "TBUIPainterGDI_TB.h"

#include "Support/TBTestFreetype.h"

#include "TBError.h"
#include "TBUIImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Colours are written as alpha, red, green, blue from the top byte down. The background has four
// different bytes, so swapped channels would show.
constexpr u32 kBackground = 0xFF204060u;
constexpr u32 kRed = 0xFFFF0000u;

// A target image filled with one colour.
class Canvas
{
public:
    Canvas(int w, int h, u32 fill = kBackground)
    {
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns from the function
        // and cannot be used in a constructor.
        EXPECT_EQ(image.Create(TBVector2(float(w), float(h))), 0u);
        EXPECT_EQ(image.Fill(TBUIColor(fill)), 0u);
    }
    int W() const { return image.GetData().GetWidth(); }
    int H() const { return image.GetData().GetHeight(); }
    // Rows follow each other without padding, so the index is y * width + x. There is no range
    // check, and callers have to stay inside the canvas.
    u32 At(int x, int y) const { return image.GetData().GetPixels()[y * W() + x].GetValue(); }
    // Writes a pixel as a raw word, which relies on a TBUIColor being stored as one u32. It lets a
    // test set any bit pattern, also colour bits under an alpha of 0.
    u32& Word(int x, int y) { return *reinterpret_cast<u32*>(&image.GetData().GetPixels()[y * W() + x]); }
    // Takes a snapshot row by row, so an entry is found again at y * W() + x.
    std::vector<u32> Copy() const
    {
        TBUIColor const* p = image.GetData().GetPixels();
        std::vector<u32> v;
        for (int i = 0; i < W() * H(); i++)
            v.push_back(p[i].GetValue());
        return v;
    }
    TBUIImage image;
};

TBTransform2 Translation(float x, float y)
{
    TBTransform2 t;
    TBTransform2::MakeTranslation(TBVector2(x, y), t);
    return t;
}

TBTransform2 Scaling(float x, float y)
{
    TBTransform2 t;
    TBTransform2::MakeScale(TBVector2(x, y), t);
    return t;
}

// A quarter turn, (x, y) to (-y, x), then a translation.
TBTransform2 QuarterTurn(float x, float y)
{
    TBTransform2 t;
    // The vector is the cosine and sine of the angle, here (0, 1) for 90 degrees.
    TBTransform2::MakeRotation(TBVector2(0.0f, 1.0f), t);
    t *= Translation(x, y);
    return t;
}

// Applies a first and b second. Scaling by -1 and then moving by 64 maps x to 64 - x, while the
// other order would give -64 - x.
TBTransform2 Then(TBTransform2 a, TBTransform2 const& b)
{
    a *= b;
    return a;
}

// Left and top belong to the rectangle, right and bottom do not, so a width is simply r - l.
bool In(int x, int y, int l, int t, int r, int b)
{
    return x >= l && x < r && y >= t && y < b;
}

// Puts s over d with the colour class's own blend, including its rounding. That makes it the
// reference for translucent results.
u32 Blended(u32 d, u32 s)
{
    TBUIColor c(d);
    c.Blend(TBUIColor(s));
    return c.GetValue();
}

// A 4 x 4 opaque image whose pixels all differ.
void MakeSource(TBUIImage& image)
{
    ASSERT_EQ(image.Create(TBVector2(4.0f, 4.0f)), 0u);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            image.GetData().GetPixels()[j * 4 + i] =
                TBUIColor(0xFF000000u | u32(i * 60) << 16 | u32(j * 60) << 8 | 7u);
}

// Repeats the formula of MakeSource and has to change together with it. Pixel (2, 1) is
// 0xFF783C07, with red 120 and green 60 naming the position.
u32 SourcePixel(int i, int j)
{
    return 0xFF000000u | u32(i * 60) << 16 | u32(j * 60) << 8 | 7u;
}
} // namespace

// Each case draws once on a fresh canvas; every pixel of the canvas is then compared with the
// expected value, so a write in the wrong place fails as well as a wrong colour.
TEST(TBUIPainterGDI_TBTest, PixelsOfTheEdgeCases)
{
    TBUIImage source;
    MakeSource(source);
    TBUIImage onePixel;
    ASSERT_EQ(onePixel.Create(TBVector2(1.0f, 1.0f)), 0u);
    ASSERT_EQ(onePixel.Fill(TBUIColor(0xFF00FF00u)), 0u);

    struct Case
    {
        char const* name;
        int w, h;
        std::function<void(TBUIPainterGDI_TB&)> draw;
        // Asked for every pixel of the canvas, those outside the drawn shape too, where it has to
        // return the background.
        std::function<u32(int x, int y)> expected;
    };
    // The returned function keeps copies of the colour and bounds, because it is called long after
    // this one has returned.
    auto fill = [](u32 color, int l, int t, int r, int b)
    { return [=](int x, int y) { return In(x, y, l, t, r, b) ? color : kBackground; }; };
    auto nothing = [](int, int) { return kBackground; };
    Case const cases[] = {
        {"clear inside a pushed clip", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             p.PushClip(TBRect(10.0f, 10.0f, 20.0f, 30.0f));
             // Clear stores its colour instead of blending it: the translucent value must be read
             // back unchanged, and only inside the clip.
             p.Clear(TBUIColor(0x80123456u));
         },
         fill(0x80123456u, 10, 10, 20, 30)},
        {"clear of the whole target", 16, 8, [](TBUIPainterGDI_TB& p) { p.Clear(TBUIColor(0u)); },
         fill(0u, 0, 0, 16, 8)},
        {"opaque fill under a mirror", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             // x becomes 64 - x, so the edges 10 and 20 land on 54 and 44. They arrive in reverse
             // order and have to be swapped before filling.
             p.PushTransform(Then(Scaling(-1.0f, 1.0f), Translation(64.0f, 0.0f)));
             EXPECT_TRUE(p.IsMirrored());
             p.SetColor(TBUIColor(kRed));
             p.FillRect(TBRect(10.0f, 5.0f, 20.0f, 15.0f));
         },
         fill(kRed, 44, 5, 54, 15)},
        {"opaque fill under a rotation goes through the polygon", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             // A point (x, y) goes to (40 - y, x): y from 5 to 15 turns into x from 25 to 35, and
             // x from 10 to 20 into y from 10 to 20.
             p.PushTransform(QuarterTurn(40.0f, 0.0f));
             EXPECT_TRUE(p.IsRotated());
             p.SetColor(TBUIColor(kRed));
             p.FillRect(TBRect(10.0f, 5.0f, 20.0f, 15.0f));
         },
         fill(kRed, 25, 10, 35, 20)},
        {"fill whose device rectangle has zero width", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             p.SetColor(TBUIColor(kRed));
             p.FillRect(TBRect(10.0f, 10.0f, 10.0f, 20.0f));
             // The rectangle itself has a width of 20 here. The scale of 0 collapses it, so
             // emptiness has to be judged after the transform.
             p.PushTransform(Scaling(0.0f, 1.0f));
             p.FillRect(TBRect(10.0f, 10.0f, 30.0f, 20.0f));
         },
         nothing},
        {"fill under a fractional translation truncates", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             // The corners become 10.5 and 10.75 and are cut to 10. Rounding to the nearest pixel
             // would move the top edge to 11.
             p.PushTranslation(TBVector2(0.5f, 0.75f));
             p.SetColor(TBUIColor(kRed));
             p.FillRect(TBRect(10.0f, 10.0f, 20.0f, 20.0f));
         },
         fill(kRed, 10, 10, 20, 20)},
        {"fill clipped", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             p.PushClip(TBRect(15.0f, 0.0f, 64.0f, 17.0f));
             p.SetColor(TBUIColor(kRed));
             p.FillRect(TBRect(10.0f, 10.0f, 20.0f, 20.0f));
         },
         fill(kRed, 15, 10, 20, 17)},
        {"fill with a one-pixel pattern", 64, 64,
         [&](TBUIPainterGDI_TB& p)
         {
             // Set on purpose before the pattern: the green result shows that the pattern takes
             // the place of the colour. The single pixel repeats over the whole rectangle.
             p.SetColor(TBUIColor(kRed));
             p.SetPattern(&onePixel, TBTransform2());
             p.FillRect(TBRect(10.0f, 10.0f, 20.0f, 20.0f));
         },
         fill(0xFF00FF00u, 10, 10, 20, 20)},
        {"image 1:1 under a half-pixel translation", 64, 64,
         [&](TBUIPainterGDI_TB& p)
         {
             // The position 10.5 is cut to 10 and the pixels are copied unmixed. Interpolating
             // would blend neighbours, and no pixel would match exactly.
             p.PushTranslation(TBVector2(0.5f, 0.0f));
             p.DrawImage(&source, TBPoint2(10.0f, 10.0f));
         },
         [](int x, int y) { return In(x, y, 10, 10, 14, 14) ? SourcePixel(x - 10, y - 10) : kBackground; }},
        {"image under a quarter turn", 64, 64,
         [&](TBUIPainterGDI_TB& p)
         {
             p.PushTransform(QuarterTurn(10.0f, 20.0f));
             p.DrawImage(&source, TBPoint2(0.0f, 0.0f));
         },
         // Source pixel (i, j) lands on (10 - j, 20 + i).
         [](int x, int y) { return In(x, y, 7, 20, 11, 24) ? SourcePixel(y - 20, 10 - x) : kBackground; }},
        {"image under a mirror", 64, 64,
         [&](TBUIPainterGDI_TB& p)
         {
             // The image covers pixels 27 to 30, since the position of a source pixel is mapped
             // and pixel 0 lands on 30. A filled rectangle maps its edges instead, so one from 0
             // to 4 would cover 26 to 29.
             p.PushTransform(Then(Scaling(-1.0f, 1.0f), Translation(30.0f, 0.0f)));
             p.DrawImage(&source, TBPoint2(0.0f, 5.0f));
         },
         // Source pixel (i, j) lands on (30 - i, 5 + j).
         [](int x, int y) { return In(x, y, 27, 5, 31, 9) ? SourcePixel(30 - x, y - 5) : kBackground; }},
        {"image under a half turn", 64, 64,
         [&](TBUIPainterGDI_TB& p)
         {
             p.PushTransform(Then(Scaling(-1.0f, -1.0f), Translation(30.0f, 30.0f)));
             p.DrawImage(&source, TBPoint2(0.0f, 5.0f));
         },
         // Source pixel (i, j) lands on (30 - i, 25 - j).
         [](int x, int y) { return In(x, y, 27, 22, 31, 26) ? SourcePixel(30 - x, 25 - y) : kBackground; }},
        {"image under a rotation without inverse", 64, 64,
         [&](TBUIPainterGDI_TB& p)
         {
             // m0 * m4 - m1 * m3 is 0, so the transform has no inverse to lead a target pixel back
             // to a source pixel. Nothing is drawn.
             TBTransform2 t;
             t.m0 = 0.0f;
             t.m1 = 1.0f;
             t.m3 = 0.0f;
             t.m4 = 0.0f;
             t.m6 = 20.0f;
             t.m7 = 20.0f;
             p.PushTransform(t);
             p.DrawImage(&source, TBPoint2(0.0f, 0.0f));
         },
         nothing},
        {"outline under the identity", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             p.SetColor(TBUIColor(kRed));
             p.DrawRect(TBRect(10.0f, 10.0f, 20.0f, 15.0f));
         },
         [](int x, int y)
         {
             // Unlike a fill, the outline includes its right and bottom coordinates: columns 10 to
             // 20 and rows 10 to 15, hence the bounds 21 and 16.
             bool const border = In(x, y, 10, 10, 21, 16) && (x == 10 || x == 20 || y == 10 || y == 15);
             return border ? kRed : kBackground;
         }},
        {"vertical gradient", 4, 256,
         [](TBUIPainterGDI_TB& p) {
             // Row y gets 255 * y / 256 rounded down, and the factor 0x010101 copies it into the
             // three channels. The last row is 254, so the end colour itself is not reached.
             p.FillGradientVertical(TBRect(0.0f, 0.0f, 4.0f, 256.0f), TBUIColor(0xFF000000u),
                                    TBUIColor(0xFFFFFFFFu));
         },
         [](int, int y) { return 0xFF000000u | u32((255 * y) >> 8) * 0x010101u; }},
        {"horizontal gradient", 256, 2,
         [](TBUIPainterGDI_TB& p)
         {
             // Two rows suffice: the expected value ignores y, so any difference between them
             // shows up.
             p.FillGradientHorizontal(TBRect(0.0f, 0.0f, 256.0f, 2.0f), TBUIColor(0xFF000000u),
                                      TBUIColor(0xFFFFFFFFu));
         },
         [](int x, int) { return 0xFF000000u | u32((255 * x) >> 8) * 0x010101u; }},
        {"gradient under a mirror and clipped", 64, 8,
         [](TBUIPainterGDI_TB& p)
         {
             // Pushed before the mirror, so it cuts off device rows 0 and 1 and not the bottom
             // two.
             p.PushClip(TBRect(0.0f, 2.0f, 64.0f, 8.0f));
             // y becomes 8 - y, which maps the rectangle onto itself. The colours still run from
             // the top of the target down, so the mirror does not reverse them: row 2 is 255 * 2 /
             // 8 = 63.
             p.PushTransform(Then(Scaling(1.0f, -1.0f), Translation(0.0f, 8.0f)));
             p.FillGradientVertical(TBRect(0.0f, 0.0f, 64.0f, 8.0f), TBUIColor(0xFF000000u),
                                    TBUIColor(0xFFFFFFFFu));
         },
         // The colours run over the device rectangle as a whole: the clip only limits the rows.
         [](int, int y) { return y < 2 ? kBackground : 0xFF000000u | u32((255 * y) >> 3) * 0x010101u; }},
        {"triangles: whole triples, out-of-range ones skipped", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             TBPoint2 const points[] = {TBPoint2(10.0f, 10.0f), TBPoint2(30.0f, 10.0f),
                                        TBPoint2(30.0f, 30.0f), TBPoint2(10.0f, 30.0f)};
             // Two good triples make the square. The next two name point 4 of four and point -1
             // and are skipped, and the last two indices do not form a triple.
             int const indices[] = {0, 1, 2, 0, 2, 3, 0, 1, 4, -1, 2, 3, 1, 2};
             // Translucent, because a pixel covered by both triangles would be blended twice,
             // which an opaque colour would hide.
             p.SetColor(TBUIColor(0x80FF0000u));
             p.FillTriangles(points, 4, indices, 14);
         },
         // Blended exactly once along the shared diagonal: no gap, no double cover.
         fill(Blended(kBackground, 0x80FF0000u), 10, 10, 30, 30)},
        {"fill of 0 alpha", 64, 64,
         [](TBUIPainterGDI_TB& p)
         {
             p.SetColor(TBUIColor(0x00FF0000u));
             p.FillRect(TBRect(10.0f, 10.0f, 20.0f, 20.0f));
         },
         nothing},
    };
    for (Case const& c : cases)
    {
        Canvas canvas(c.w, c.h);
        TBUIPainterGDI_TB painter(&canvas.image);
        c.draw(painter);
        // Counts each wrong pixel, but the condition below reports only the first four, so one
        // misplaced shape does not flood the output.
        int wrong = 0;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                if (canvas.At(x, y) != c.expected(x, y) && wrong++ < 4)
                    ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << canvas.At(x, y) << ", expected " << c.expected(x, y);
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(TBUIPainterGDI_TBTest, GradientMiddleRow)
{
    Canvas canvas(2, 256);
    TBUIPainterGDI_TB p(&canvas.image);
    p.FillGradientVertical(TBRect(0.0f, 0.0f, 2.0f, 256.0f), TBUIColor(0xFF000000u), TBUIColor(0xFFFFFFFFu));
    // (255 * 128) >> 8 is 127, or 0x7F. Rounding to the nearest value would give 0x80.
    EXPECT_EQ(canvas.At(0, 128), 0xFF7F7F7Fu);
    EXPECT_EQ(canvas.At(1, 0), 0xFF000000u);
}

TEST(TBUIPainterGDI_TBTest, TransformFlags)
{
    Canvas canvas(8, 8);
    TBUIPainterGDI_TB p(&canvas.image);
    struct Case
    {
        TBTransform2 t;
        // Uniform means one factor for both axes other than 1, so the identity and a pure
        // translation do not count. Two negative factors are a half turn, which is neither
        // mirrored nor rotated here, and a quarter turn counts as rotated alone.
        bool rotated, mirrored, uniform;
    } const cases[] = {
        {TBTransform2(), false, false, false},
        {Scaling(2.0f, 2.0f), false, false, true},
        {Scaling(2.0f, 3.0f), false, false, false},
        {Scaling(-1.0f, 1.0f), false, true, false},
        {Scaling(-2.0f, -2.0f), false, false, true},
        {QuarterTurn(0.0f, 0.0f), true, false, false},
        {Then(Scaling(1.0f, 1.0f), Translation(5.0f, 5.0f)), false, false, false},
    };
    for (Case const& c : cases)
    {
        p.PushTransform(c.t);
        EXPECT_EQ(p.IsRotated(), c.rotated);
        EXPECT_EQ(p.IsMirrored(), c.mirrored);
        EXPECT_EQ(p.IsUniformScale(), c.uniform);
        p.Pop();
    }
    TBTransform2 nan;
    // NaN is not equal to 0, so the transform counts as rotated and is not taken for a plain scale
    // and translation.
    nan.m1 = std::nanf("");
    p.PushTransform(nan);
    EXPECT_TRUE(p.IsRotated());
    p.Pop();
    EXPECT_EQ(p.GetMode(), 0);
    p.SetMode(3);
    EXPECT_EQ(p.GetMode(), 3);
}

TEST(TBUIPainterGDI_TBTest, ThinAndThickLines)
{
    // Width 1 under the identity is a hairline on row 20 only.
    Canvas thin(64, 40);
    TBUIPainterGDI_TB a(&thin.image);
    a.SetColor(TBUIColor(kRed));
    a.DrawLine(TBPoint2(10.0f, 20.0f), TBPoint2(30.0f, 20.0f), 1.0f);
    for (int x = 11; x < 30; x++)
        EXPECT_EQ(thin.At(x, 20), kRed) << x;
    // Checked by two inequalities: the pixel is touched but not full. The loop above leaves out
    // both ends for that reason.
    EXPECT_NE(thin.At(10, 20), kBackground); // the end pixels at half intensity
    EXPECT_NE(thin.At(10, 20), kRed);
    for (int x = 0; x < 64; x++)
    {
        EXPECT_EQ(thin.At(x, 19), kBackground) << x;
        EXPECT_EQ(thin.At(x, 21), kBackground) << x;
    }

    // Width 2 is a filled outline from 19.5 to 21.5: row 20 full, rows 19 and 21 half.
    Canvas thick(64, 40);
    TBUIPainterGDI_TB b(&thick.image);
    b.SetColor(TBUIColor(kRed));
    b.DrawLine(TBPoint2(10.0f, 20.0f), TBPoint2(30.0f, 20.0f), 2.0f);
    // Half coverage is 32 of 64 steps: 32 * 255 / 64 is 127.5, cut to 0x7F. Using 0x80 here would
    // give a slightly different blend.
    u32 const half = Blended(kBackground, 0x7FFF0000u); // (32 x 255) >> 6
    for (int x = 11; x < 30; x++)
    {
        EXPECT_EQ(thick.At(x, 20), kRed) << x;
        EXPECT_EQ(thick.At(x, 19), half) << x;
        EXPECT_EQ(thick.At(x, 21), half) << x;
        EXPECT_EQ(thick.At(x, 18), kBackground) << x;
        EXPECT_EQ(thick.At(x, 22), kBackground) << x;
    }
    // The ends lie at 10.5 and 30.5, so pixels 9 and 31 stay untouched. Pixels 10 and 30 are
    // partly covered and are not checked here.
    EXPECT_EQ(thick.At(9, 20), kBackground);
    EXPECT_EQ(thick.At(31, 20), kBackground);

    // An outline under a uniform scale is a line one unit (two device pixels) wide.
    Canvas scaled(64, 64);
    TBUIPainterGDI_TB c(&scaled.image);
    c.SetColor(TBUIColor(kRed));
    // The top edge y = 5 lands on 10 and its line is 2 pixels wide. With the half-pixel shift it
    // runs from 9.5 to 11.5, so row 10 is full and rows 9 and 11 are half covered.
    c.PushTransform(Scaling(2.0f, 2.0f));
    c.DrawRect(TBRect(5.0f, 5.0f, 25.0f, 25.0f));
    EXPECT_EQ(scaled.At(30, 10), kRed);
    EXPECT_EQ(scaled.At(30, 9), Blended(kBackground, 0x7FFF0000u));
    EXPECT_EQ(scaled.At(30, 11), Blended(kBackground, 0x7FFF0000u));
    EXPECT_EQ(scaled.At(30, 30), kBackground);
}

TEST(TBUIPainterGDI_TBTest, MitredRightAngle)
{
    Canvas canvas(64, 64);
    TBUIPainterGDI_TB p(&canvas.image);
    p.SetColor(TBUIColor(kRed));
    // With a width of 4 the horizontal arm covers y from 8.5 to 12.5 and the vertical one x from
    // 38.5 to 42.5. The pixels below are chosen to lie clearly inside or outside these bands.
    TBPoint2 const points[] = {TBPoint2(10.0f, 10.0f), TBPoint2(40.0f, 10.0f), TBPoint2(40.0f, 40.0f)};
    p.DrawPolyline(points, 3, 4.0f);
    // The outline runs 2 units either side, moved by half a pixel: the outer corner
    // (40.5..42.5, 8.5..10.5) is filled square, which a bevel would cut through (41, 9).
    EXPECT_EQ(canvas.At(41, 9), kRed);
    EXPECT_EQ(canvas.At(39, 11), kRed);
    EXPECT_EQ(canvas.At(20, 10), kRed);
    EXPECT_EQ(canvas.At(40, 30), kRed);
    // The inside of the angle stays empty; so does the outside beyond the square corner.
    EXPECT_EQ(canvas.At(37, 13), kBackground);
    EXPECT_EQ(canvas.At(43, 7), kBackground);
    EXPECT_EQ(canvas.At(43, 20), kBackground);
    // The open ends are cut square at the end points, without caps.
    EXPECT_EQ(canvas.At(10, 10), Blended(kBackground, 0x7FFF0000u));
    EXPECT_EQ(canvas.At(9, 10), kBackground);
    EXPECT_EQ(canvas.At(40, 41), kBackground);
}

TEST(TBUIPainterGDI_TBTest, BevelledUTurn)
{
    Canvas canvas(64, 64);
    TBUIPainterGDI_TB p(&canvas.image);
    p.SetColor(TBUIColor(kRed));
    // The second arm runs back at a slope of one third, which leaves about 18 degrees between the
    // arms. A pointed corner would be more than six times as long as the line is wide.
    TBPoint2 const points[] = {TBPoint2(10.0f, 10.0f), TBPoint2(40.0f, 10.0f), TBPoint2(10.0f, 20.0f)};
    p.DrawPolyline(points, 3, 4.0f);
    EXPECT_EQ(canvas.At(20, 10), kRed);
    EXPECT_EQ(canvas.At(39, 9), kRed);
    // A mitre would reach out to x = 52; the bevel ends before x = 42.
    for (int x = 42; x < 64; x++)
        for (int y = 0; y < 20; y++)
            ASSERT_EQ(canvas.At(x, y), kBackground) << x << "," << y;
    // Between the two arms nothing is drawn.
    EXPECT_EQ(canvas.At(15, 13), kBackground);
    EXPECT_EQ(canvas.At(15, 18), kRed);
}

TEST(TBUIPainterGDI_TBTest, ClosedPolylineJoinsItsEnds)
{
    Canvas open(64, 64), closed(64, 64);
    // The fifth point repeats the first, and that alone closes the line. Passing 4 points instead
    // of 5 draws the same corners as an open line with three sides.
    TBPoint2 const square[] = {TBPoint2(10.0f, 10.0f), TBPoint2(40.0f, 10.0f), TBPoint2(40.0f, 40.0f),
                               TBPoint2(10.0f, 40.0f), TBPoint2(10.0f, 10.0f)};
    TBUIPainterGDI_TB a(&closed.image);
    a.SetColor(TBUIColor(kRed));
    a.DrawPolyline(square, 5, 4.0f);
    TBUIPainterGDI_TB b(&open.image);
    b.SetColor(TBUIColor(kRed));
    b.DrawPolyline(square, 4, 4.0f);
    // Closed: the corner at the first point is mitred; open: the first end is cut at x = 10.
    EXPECT_EQ(closed.At(9, 9), kRed);
    // The open line starts at x = 10.5 with a square cut, so nothing reaches pixel 9. The joined
    // corner extends out to 8.5 in both directions.
    EXPECT_EQ(open.At(9, 9), kBackground);
    EXPECT_EQ(open.At(11, 40), kRed);
    // The middle stays empty either way.
    EXPECT_EQ(closed.At(25, 25), kBackground);
}

TEST(TBUIPainterGDI_TBTest, BlendedFillsMatchANaiveBlendOverNoise)
{
    Canvas canvas(97, 61);
    // Runs of equal pixels broken at random, with alpha 0, 255 and between.
    u32 state = 12345;
    u32 value = 0;
    for (int y = 0; y < canvas.H(); y++)
        for (int x = 0; x < canvas.W(); x++)
        {
            state = state * 1103515245u + 12345u;
            // About one pixel in three takes a new value and the others repeat the last one. This
            // gives runs of various lengths, some of which go on into the next row.
            if ((state >> 16) % 3 == 0)
            {
                u32 const alphas[] = {0u, 255u, 128u, 1u, 200u};
                value = alphas[(state >> 8) % 5] << 24 | ((state * 2654435761u) & 0xFFFFFFu);
            }
            // Written as a raw word so that pixels with an alpha of 0 keep their random colour
            // bits, which the blend has to treat like the reference does.
            canvas.Word(x, y) = value;
        }
    std::vector<u32> expected = canvas.Copy();
    TBUIPainterGDI_TB p(&canvas.image);
    u32 const colors[] = {0x80336699u, 0x01FFFFFFu, 0xFE102030u};
    // An inner rectangle, the whole canvas and a column one pixel wide, each blended over the
    // result of the one before.
    int const rects[][4] = {{3, 2, 90, 50}, {0, 0, 97, 61}, {50, 10, 51, 60}};
    for (int i = 0; i < 3; i++)
    {
        p.SetColor(TBUIColor(colors[i]));
        p.FillRect(TBRect(float(rects[i][0]), float(rects[i][1]), float(rects[i][2]), float(rects[i][3])));
        for (int y = rects[i][1]; y < rects[i][3]; y++)
            for (int x = rects[i][0]; x < rects[i][2]; x++)
                expected[size_t(y * canvas.W() + x)] =
                    Blended(expected[size_t(y * canvas.W() + x)], colors[i]);
    }
    // A translucent vertical gradient blends each row's colour the same way.
    TBUIColor const top(0x40FF0000u), bottom(0xC00000FFu);
    p.FillGradientVertical(TBRect(5.0f, 5.0f, 95.0f, 55.0f), top, bottom);
    for (int y = 5; y < 55; y++)
    {
        // The colour is computed once per row from its distance to the top, y - 5 of 50 rows. Row
        // 30 gets the middle of both colours, and row 54 stops at 49 / 50.
        u32 const c = top.Interpolate(bottom, float(y - 5) / 50.0f).GetValue();
        for (int x = 5; x < 95; x++)
            expected[size_t(y * canvas.W() + x)] = Blended(expected[size_t(y * canvas.W() + x)], c);
    }
    EXPECT_EQ(canvas.Copy(), expected);
}

TEST(TBUIPainterGDI_TBTest, NoTargetDrawsNothing)
{
    // An explicit null image, unlike the default constructor, which supplies a scratch target. The
    // braces matter: with round brackets this line would declare a function.
    TBUIPainterGDI_TB p{R<TBUIImage>()};
    EXPECT_TRUE(!p.GetBounds());
    EXPECT_TRUE(!p.GetClip());
    p.SetColor(TBUIColor(kRed));
    TBPoint2 const points[] = {TBPoint2(0.0f, 0.0f), TBPoint2(10.0f, 0.0f), TBPoint2(0.0f, 10.0f)};
    int const indices[] = {0, 1, 2};
    // Without a target the calls report success and do nothing, so callers need no check of their
    // own.
    EXPECT_EQ(p.FillRect(TBRect(0.0f, 0.0f, 10.0f, 10.0f)), 0u);
    EXPECT_EQ(p.Clear(TBUIColor(kRed)), 0u);
    EXPECT_EQ(p.FillPolygon(points, 3), 0u);
    EXPECT_EQ(p.FillTriangles(points, 3, indices, 3), 0u);
    EXPECT_EQ(p.DrawPolyline(points, 3, 3.0f), 0u);
    EXPECT_EQ(p.DrawRect(TBRect(0.0f, 0.0f, 10.0f, 10.0f)), 0u);

    // A deleted target reads as none.
    TBUIImage* image = new TBUIImage();
    ASSERT_EQ(image->Create(TBVector2(4.0f, 4.0f)), 0u);
    TBUIPainterGDI_TB q(image);
    EXPECT_EQ(q.GetBounds(), TBRect(0.0f, 0.0f, 4.0f, 4.0f));
    // The painter does not keep its image alive. After this its reference reads as empty, and it
    // behaves like the painter above.
    delete image;
    EXPECT_TRUE(!q.GetBounds());
    EXPECT_EQ(q.FillRect(TBRect(0.0f, 0.0f, 10.0f, 10.0f)), 0u);
}

TEST(TBUIPainterGDI_TBTest, ScratchTargetServesMeasuring)
{
    TBUIPainterGDI_TB p;
    // The default constructor provides a target of 100 x 100, where the null image above left
    // empty bounds.
    EXPECT_EQ(p.GetBounds(), TBRect(0.0f, 0.0f, 100.0f, 100.0f));
    // Text measuring works without a real target, and drawing lands in the scratch buffer.
    TBTestEngine();
    p.SetFont(TBUIFont(u"Arial MT Std", 12.0f, 0));
    TBVector2 size;
    ASSERT_EQ(p.MeasureText(u"Hello", size), 0u);
    EXPECT_GT(size.x, 10.0f);
    // Made while the first painter still exists: both have to report the same usable bounds.
    TBUIPainterGDI_TB q;
    EXPECT_EQ(q.GetBounds(), TBRect(0.0f, 0.0f, 100.0f, 100.0f));
}

TEST(TBUIPainterGDI_TBTest, TextDrawsGlyphPixels)
{
    TBTestEngine();
    Canvas canvas(80, 30, 0xFFFFFFFFu);
    TBUIPainterGDI_TB p(&canvas.image);
    p.SetFont(TBUIFont(u"Arial MT Std", 16.0f, 0));
    p.SetColor(TBUIColor(0xFF000000u));
    ASSERT_EQ(p.DrawText(u"HH", TBRect(0.0f, 0.0f, 80.0f, 30.0f), TBAlignLeft | TBAlignTop, 0), 0u);
    int dark = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 80; x++)
            dark += (canvas.At(x, y) & 0xFFu) < 0x40u;
    EXPECT_GT(dark, 40); // the stems of two capital H
    // Clipped away: nothing changes.
    Canvas clipped(80, 30, 0xFFFFFFFFu);
    TBUIPainterGDI_TB q(&clipped.image);
    q.SetFont(TBUIFont(u"Arial MT Std", 16.0f, 0));
    // The text starts at the left and ends well before x = 70, so the clip lets none of it through
    // and the canvas must stay white.
    q.PushClip(TBRect(70.0f, 0.0f, 80.0f, 30.0f));
    ASSERT_EQ(q.DrawText(u"HH", TBRect(0.0f, 0.0f, 80.0f, 30.0f), TBAlignLeft | TBAlignTop, 0), 0u);
    EXPECT_EQ(clipped.Copy(), std::vector<u32>(80 * 30, 0xFFFFFFFFu));
}

// Whatever the transform, no slot writes outside the target (ASan watches the buffer) or
// outside the clip.
TEST(TBUIPainterGDI_TBTest, WildTransformsStayInside)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // Puts one value into one of the six matrix elements and leaves the rest as the identity, so
    // that each element is tried by itself.
    auto with = [](int index, float v)
    {
        TBTransform2 t;
        float* m[] = {&t.m0, &t.m1, &t.m3, &t.m4, &t.m6, &t.m7};
        *m[index] = v;
        return t;
    };
    std::vector<TBTransform2> transforms;
    for (int i = 0; i < 6; i++)
    {
        transforms.push_back(with(i, nan));
        transforms.push_back(with(i, inf));
        transforms.push_back(with(i, 1e30f));
        // Large enough to overflow an int when converted, yet finite, so a test for NaN and
        // infinity alone would not catch it.
        transforms.push_back(with(i, -3e9f));
    }
    transforms.push_back(Scaling(1e-30f, 1e-30f));
    transforms.push_back(Scaling(0.0f, 0.0f));
    transforms.push_back(Then(QuarterTurn(0.0f, 0.0f), Scaling(1e20f, 0.0f)));
    transforms.push_back(Then(QuarterTurn(1e9f, -1e9f), Scaling(3.0f, 3.0f)));

    TBUIImage source;
    MakeSource(source);
    TBTestEngine();
    for (size_t i = 0; i < transforms.size(); i++)
    {
        Canvas canvas(40, 30);
        TBUIPainterGDI_TB p(&canvas.image);
        p.SetFont(TBUIFont(u"Arial MT Std", 12.0f, 0));
        // Has to come before the transform. Pushed after it, the clip itself would be bent by the
        // NaN or the huge value, and the check at the end would have no fixed rectangle.
        p.PushClip(TBRect(5.0f, 5.0f, 35.0f, 25.0f));
        p.PushTransform(transforms[i]);
        // The last point repeats the first: with a count of 4 the line below is closed, with 3 it
        // is open.
        TBPoint2 const points[] = {TBPoint2(-5.0f, -5.0f), TBPoint2(50.0f, 3.0f), TBPoint2(20.0f, 40.0f),
                                   TBPoint2(-5.0f, -5.0f)};
        int const indices[] = {0, 1, 2};
        TBRect const big(-10.0f, -10.0f, 60.0f, 50.0f);
        // One opaque and one translucent colour, so that both storing and blending are tried under
        // each transform.
        for (u32 color : {0xFFFF0000u, 0x80FF0000u})
        {
            p.SetColor(TBUIColor(color));
            p.Clear(TBUIColor(color));
            // Return values are left unchecked on purpose of the rule tested here: a call may fail
            // or draw nothing, but it may not touch a pixel outside the clip.
            p.FillRect(big);
            p.DrawRect(big);
            p.DrawImage(&source, TBRect(0.0f, 0.0f, 4.0f, 4.0f), big, 0, TBUIColor(0xFFFFFFFFu));
            p.DrawLine(points[0], points[2], 1.0f);
            p.DrawPolyline(points, 4, 5.0f);
            p.DrawPolyline(points, 3, 0.5f);
            p.FillPolygon(points, 3);
            p.FillTriangles(points, 3, indices, 3);
            p.FillGradientVertical(big, TBUIColor(color), TBUIColor(0x40000000u));
            p.FillGradientHorizontal(big, TBUIColor(color), TBUIColor(0x40000000u));
            (void)p.DrawText(u"Wild", big, TBAlignLeft | TBAlignTop, 1);
        }
        for (int y = 0; y < canvas.H(); y++)
            for (int x = 0; x < canvas.W(); x++)
            {
                // Pixels inside the clip may have any value. The background has to survive around
                // them.
                if (!In(x, y, 5, 5, 35, 25))
                {
                    ASSERT_EQ(canvas.At(x, y), kBackground) << "transform " << i << " at " << x << "," << y;
                }
            }
    }
}

// The painter's image drawing through every kind of transform and clip, with the scaled
// transfer's row path and without it: every pixel the same. Mirrored and turned transforms
// are sampled, not transferred, and must not change either.
TEST(TBUIPainterGDI_TBTest, ScaledImagesMatchWithAndWithoutTheRowPath)
{
    TBUIImage picture;
    ASSERT_EQ(picture.Create(TBVector2(37.0f, 21.0f)), 0u);
    u32 state = 77;
    for (int i = 0; i < 37 * 21; i++)
    {
        state = state * 1103515245u + 12345u;
        // About three pixels in four are opaque and the rest have a random alpha, so opaque and
        // translucent pixels alternate within a row.
        u32 const alpha = (state >> 9) % 4 == 0 ? (state >> 16) & 0xFFu : 0xFFu;
        picture.GetData().GetPixels()[i] = TBUIColor(alpha << 24 | ((state * 2654435761u) >> 8));
    }
    struct Case
    {
        char const* name;
        TBTransform2 transform;
        TBRect clip;
    };
    // The factors cover growing, shrinking and one of each, with fractional offsets so that
    // samples fall between pixels. The clip of 200 x 120 is one less than the canvas each way,
    // which leaves a last column and row that must not change.
    Case const cases[] = {
        {"up", Then(Scaling(2.5f, 3.25f), Translation(1.5f, 2.0f)), TBRect(0, 0, 200, 120)},
        {"down", Then(Scaling(0.35f, 0.6f), Translation(3.0f, 1.0f)), TBRect(0, 0, 200, 120)},
        {"up and down", Then(Scaling(4.0f, 0.45f), Translation(-7.0f, 5.5f)), TBRect(0, 0, 200, 120)},
        {"clipped", Scaling(3.0f, 3.0f), TBRect(13.5f, 7.25f, 61.75f, 40.5f)},
        {"mirrored", Then(Scaling(-2.0f, 1.5f), Translation(150.0f, 4.0f)), TBRect(0, 0, 200, 120)},
        {"half turn", Then(Scaling(-1.5f, -2.5f), Translation(120.0f, 110.0f)), TBRect(10, 10, 190, 100)},
        {"quarter turn", Then(QuarterTurn(0.0f, 0.0f), Translation(90.0f, 3.0f)), TBRect(0, 0, 200, 120)},
    };
    // The switch is static and would stay off for later tests. An ASSERT that fails returns at
    // once, and this destructor then turns the row path on again.
    struct Restore
    {
        ~Restore() { TBUIImageData::UseRowPathsForTesting(true); }
    } restore;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<u32> results[2];
        for (int rows = 0; rows < 2; rows++)
        {
            // The first round draws without the row path and gives the reference, the second one
            // draws with it.
            TBUIImageData::UseRowPathsForTesting(rows == 1);
            Canvas canvas(201, 121, 0x80FFFFFFu);
            // Half the canvas opaque, half translucent.
            for (int y = 0; y < canvas.H(); y++)
                for (int x = 0; x < 100; x++)
                    canvas.Word(x, y) = 0xFF336699u;
            TBUIPainterGDI_TB p(&canvas.image);
            p.PushClip(c.clip);
            p.PushTransform(c.transform);
            p.DrawImage(&picture, TBRect(0.0f, 0.0f, 37.0f, 21.0f), TBRect(0.0f, 0.0f, 37.0f, 21.0f), 1,
                        TBUIColor(0xFFFFFFFFu));
            // A part of 27 x 17 pixels goes into 11 x 29 units, so it shrinks across and grows
            // downwards even before the transform. Under "up" it lands from x = 101.5 to 129, on
            // the translucent part of the canvas.
            p.DrawImage(&picture, TBRect(3.0f, 2.0f, 30.0f, 19.0f), TBRect(40.0f, 1.0f, 51.0f, 30.0f), 1,
                        TBUIColor(0xFFFFFFFFu));
            results[rows] = canvas.Copy();
        }
        TBUIImageData::UseRowPathsForTesting(true);
        EXPECT_NE(results[1], Canvas(201, 121, 0x80FFFFFFu).Copy());
        // Checked with ASSERT because the loop below indexes both results with the same i. 201 is
        // the canvas width and turns i back into x and y.
        ASSERT_EQ(results[0].size(), results[1].size());
        for (size_t i = 0; i < results[0].size(); i++)
            ASSERT_EQ(results[1][i], results[0][i]) << "pixel " << i % 201 << "," << i / 201;
    }
}
