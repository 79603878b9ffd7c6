/*
 * Checks the arithmetic on a colour packed into one 32-bit word, with alpha in the top byte, then
 * red, green and blue. Tables hold results worked out by hand, and sweeps compare Blend, Divide
 * and FromRGB with a plain calculation over large input ranges. ReferenceBlend is tested against
 * the same table as Blend before the sweep leans on it. Conversions cut fractions off rather than
 * round them, which explains many expected values that are one lower than might be guessed. The
 * text test shares the current error list with other tests and empties it before each case and
 * when the cases end.
 */
#include "TBUIColor.h"

#include "TBError.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Straightforward source-over on separate channels, written from the rule itself.
u32 ReferenceBlend(u32 d, u32 s)
{
    int const sa = int(s >> 24), da = int(d >> 24);
    // Comes before the test of the destination, so a transparent source over a transparent
    // destination keeps the destination's word, colour bits included.
    if (sa == 0)
        return d;
    // With both early returns behind it, the code below has a source alpha of 1 to 254, so a is at
    // least 1 and the division is defined.
    if (da == 0 || sa == 255)
        return s;
    // The share of the destination that still shows through. For 255 under 128 it is 255 x 128 /
    // 256 = 127, and 127 + 128 gives 255 again. An opaque destination stays opaque for every
    // source alpha, and a does not pass 255.
    int const w = da * (256 - sa) / 256;
    int const a = w + sa;
    int out[3];
    for (int c = 0; c < 3; c++)
    {
        // c runs over red, green and blue, at shifts 16, 8 and 0.
        int const shift = 16 - 8 * c;
        int const dc = int(d >> shift) & 255, sc = int(s >> shift) & 255;
        // A weighted mean with weights w and sa, which add up to a. The numerator is at most 255 x
        // a, so the result fits a byte.
        out[c] = (dc * w + sc * sa) / a;
    }
    return u32(a) << 24 | u32(out[0]) << 16 | u32(out[1]) << 8 | u32(out[2]);
}
} // namespace

// Four different bytes, so that two swapped channels cannot go unnoticed.
TEST(TBUIColorTest, ChannelsOfTheWord)
{
    TBUIColor c(0x80402010u);
    EXPECT_EQ(c.GetAlpha(), 0x80u);
    EXPECT_EQ(c.GetRed(), 0x40u);
    EXPECT_EQ(c.GetGreen(), 0x20u);
    EXPECT_EQ(c.GetBlue(), 0x10u);
    EXPECT_EQ(TBUIColor().GetValue(), 0u);
    // Host order: in memory blue, green, red, alpha.
    u8 bytes[4];
    // Copying the object's bytes needs the colour to be exactly one 32-bit word. Blue comes first
    // only on a little-endian host, where the lowest byte is stored first.
    memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[3], 0x80);
}

TEST(TBUIColorTest, BlendCases)
{
    struct Case
    {
        u32 dest, source, expected;
    };
    // In the last row red is 255 x 64 / 192 = 85, or 0x55, and blue 255 x 128 / 192 = 170, or
    // 0xAA. The row above it gives 0x7F and 0x80 for the same colours, as an opaque destination
    // weighs 127 against 128.
    const Case cases[] = {
        // A transparent source changes nothing.
        {0xFF123456u, 0x00FFFFFFu, 0xFF123456u},
        // Onto a transparent destination the source is copied, even at alpha 1.
        {0x00FFFFFFu, 0x01000000u, 0x01000000u},
        {0x00000000u, 0x80FF8040u, 0x80FF8040u},
        // An opaque source replaces.
        {0x80123456u, 0xFF654321u, 0xFF654321u},
        // Alpha 128 over opaque: w = 127, alpha 255, colours (d x 127 + s x 128) / 255.
        {0xFF000000u, 0x80FFFFFFu, 0xFF808080u},
        {0xFFFF0000u, 0x800000FFu, 0xFF7F0080u},
        // Half over half: w = (128 x 128) >> 8 = 64, alpha 192.
        {0x80FF0000u, 0x800000FFu, 0xC05500AAu},
    };
    for (Case const& c : cases)
    {
        TBUIColor d(c.dest);
        d.Blend(TBUIColor(c.source));
        EXPECT_EQ(d.GetValue(), c.expected) << std::hex << c.dest << " " << c.source;
        // Holds the reference to the same hand-made results. A mistake shared by Blend and the
        // reference would pass the sweep, but not this table.
        EXPECT_EQ(ReferenceBlend(c.dest, c.source), c.expected) << std::hex << c.dest << " " << c.source;
    }
}

// Covers 256 x 256 alpha pairs with 15 colour pairs each, 983040 blends in all. ASSERT ends the
// test at the first mismatch, which keeps a broken Blend from printing up to a million failures.
TEST(TBUIColorTest, BlendAgreesWithTheReferenceOverEveryAlphaPair)
{
    // Colours without alpha; the loop puts the alpha in the top byte. Extremes and mixed values
    // are included because rounding differs between them.
    const u32 destColours[] = {0x000000u, 0xFFFFFFu, 0x123456u, 0xFF00FFu, 0x80C040u};
    const u32 sourceColours[] = {0xFFFFFFu, 0x0000FFu, 0x7F3F1Fu};
    for (u32 da = 0; da < 256; da++)
        for (u32 sa = 0; sa < 256; sa++)
            for (u32 dc : destColours)
                for (u32 sc : sourceColours)
                {
                    u32 const d = da << 24 | dc, s = sa << 24 | sc;
                    TBUIColor x(d);
                    x.Blend(TBUIColor(s));
                    ASSERT_EQ(x.GetValue(), ReferenceBlend(d, s)) << std::hex << d << " " << s;
                }
}

// The range is what a blend can ask for: a divisor of 1 to 255 and a numerator of at most 255 x
// 255 = 65025. Zero is left out as a divisor. A change to Divide has to stay exact for all these
// pairs, or blended colours shift by one.
TEST(TBUIColorTest, DivideIsExactOverTheBlendRange)
{
    for (u32 a = 1; a < 256; a++)
        for (u32 x = 0; x <= 255u * 255u; x++)
            if (TBUIColor::Divide(x, a) != x / a)
            {
                ADD_FAILURE() << x << " / " << a << " gives " << TBUIColor::Divide(x, a);
                return;
            }
}

TEST(TBUIColorTest, MultiplyDropsTheLowByteOfEachProduct)
{
    struct Case
    {
        u32 a, b, expected;
    };
    // Each product is divided by 256, not 255, so white times white gives 65025 / 256 = 254, or
    // 0xFE, and repeated multiplying darkens a little each time. 0x80 x 0x80 is 16384, which gives
    // 0x40, and 1 x 255 falls to 0. Alpha is treated like the other channels.
    const Case cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu}, {0xFF804020u, 0xFFFFFFFFu, 0xFE7F3F1Fu},
        {0x80808080u, 0x80808080u, 0x40404040u}, {0x12345678u, 0x00000000u, 0x00000000u},
        {0x01010101u, 0xFFFFFFFFu, 0x00000000u}, {0xFF00FF00u, 0x00FF00FFu, 0x00000000u},
    };
    for (Case const& c : cases)
    {
        TBUIColor x(c.a);
        x.Multiply(TBUIColor(c.b));
        EXPECT_EQ(x.GetValue(), c.expected) << std::hex << c.a << " " << c.b;
        u32 ref = 0;
        // The same rule written out for each of the four bytes, to guard the table against a slip
        // in its own numbers.
        for (int s = 0; s < 32; s += 8)
            ref |= ((((c.a >> s) & 255) * ((c.b >> s) & 255)) / 256) << s;
        EXPECT_EQ(x.GetValue(), ref);
    }
}

// The arguments are alpha, red, green, blue. A value is scaled by 255 and cut off: 0.25 gives
// 63.75, hence 0x3F, and 0.999 gives 254.7, hence 0xFE.
TEST(TBUIColorTest, FromRGBTruncatesAndClamps)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(TBUIColor::FromRGB(1.0f, 1.0f, 1.0f, 1.0f).GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(TBUIColor::FromRGB(0.5f, 0.0f, 0.25f, 0.999f).GetValue(), 0x7F003FFEu);
    // NaN and negative values become 0, while values above 1 and infinity become 255. Converting
    // them to an integer without this would be undefined.
    EXPECT_EQ(TBUIColor::FromRGB(nan, -1.0f, 2.0f, inf).GetValue(), 0x0000FFFFu);
    EXPECT_EQ(TBUIColor::FromRGB(-inf, nan, 0.0f, 1.5f).GetValue(), 0x000000FFu);
    // Every byte survives the trip through byte / 255.
    for (u32 v = 0; v < 256; v++)
    {
        float const f = float(v) / 255.0f;
        // The factor 0x01010101 repeats the byte in all four channels. The check matters because v
        // / 255 x 255 may fall just short of v in float, and cutting off would then lose one.
        EXPECT_EQ(TBUIColor::FromRGB(f, f, f, f).GetValue(), v * 0x01010101u) << v;
    }
}

// The channels come back in the order alpha, red, green, blue, each as byte / 255. Exact equality
// works because the expected values use the same float division.
TEST(TBUIColorTest, ChannelsAsFloats)
{
    float a, r, g, b;
    TBUIColor(0x80FF0040u).GetRGBA(a, r, g, b);
    EXPECT_EQ(a, 128.0f / 255.0f);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 64.0f / 255.0f);
    EXPECT_EQ(TBUIColor::FromRGB(a, r, g, b).GetValue(), 0x80FF0040u);
}

TEST(TBUIColorTest, TextForms)
{
    struct Case
    {
        char16_t const* text;
        // Serves twice: as the expected return value and as the number of error records expected.
        u32 result;
        u32 value;
    };
    // Digits are read as one hexadecimal number, so a short text fills the low end: "fff" is
    // 0x00000FFF with alpha 0, not white. The empty text is valid and gives 0, while a ninth
    // digit, a prefix or a blank is not.
    const Case cases[] = {
        {u"ffcccccc", 0, 0xFFCCCCCCu},
        {u"FFccCCcc", 0, 0xFFCCCCCCu},
        {u"00000000", 0, 0},
        {u"fff", 0, 0xFFFu},
        {u"", 0, 0},
        // Malformed: the colour becomes 0, whatever was read before.
        {u"ffcccccc0", 1, 0},
        {u"#ffcccc", 1, 0},
        {u"12g4", 1, 0},
        {u" ff", 1, 0},
        {u"ff ", 1, 0},
        {u"-1", 1, 0},
        {u"0x12", 1, 0},
    };
    for (Case const& c : cases)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        // A start value other than 0 shows that a malformed text really sets the colour to 0 and
        // does not just leave it alone.
        TBUIColor colour(0x12345678u);
        EXPECT_EQ(colour.FromString(c.text), c.result) << TBTestUTF8(c.text);
        EXPECT_EQ(colour.GetValue(), c.value) << TBTestUTF8(c.text);
        TBError const& e = TBError::GetCurrent();
        // A good text records nothing and a bad one exactly one error, even where several
        // characters are wrong. ASSERT guards the index used below.
        ASSERT_EQ(e.GetErrors().GetCount(), int(c.result)) << TBTestUTF8(c.text);
        if (c.result)
        {
            EXPECT_STREQ(e.GetErrors()[0].id, "ParseHex.BadFormat");
            ASSERT_EQ(e.GetErrors()[0].args.GetCount(), 1);
            // The record keeps the full text as given, so a message can quote it.
            EXPECT_EQ(e.GetErrors()[0].args[0], c.text);
        }
    }
    TBError::GetCurrent().GetErrors().RemoveAll();

    const u32 values[] = {0, 0xFFCCCCCCu, 0x00ABCDEFu, 0xFFFFFFFFu, 0x80000001u};
    for (u32 v : values)
    {
        TBString const text = TBUIColor(v).ToString();
        // Leading zeros are written out, so the length is the same for a small value such as 0.
        EXPECT_EQ(text.GetLength(), 8);
        TBUIColor back;
        ASSERT_EQ(back.FromString(text), 0u);
        EXPECT_EQ(back.GetValue(), v);
    }
    EXPECT_EQ(TBUIColor(0xFFCCCCCCu).ToString(), u"ffcccccc");
    EXPECT_EQ(TBUIColor(0x0000ABCDu).ToString(), u"0000abcd");
}

TEST(TBUIColorTest, ContrastColor)
{
    struct Case
    {
        u32 colour, contrast;
    };
    // The sum of the three channels as fractions is compared with 1.5: above it the contrast is
    // black, below it white. In bytes the limit is 382.5, which no sum can hit, so there is no
    // tie; 3 x 128 = 384 lies just above it and 3 x 127 = 381 just below. The answer is opaque
    // even for a transparent colour.
    const Case cases[] = {
        {0xFFFF0000u, 0xFFFFFFFFu}, // r + g + b = 1
        {0xFFFFFF00u, 0xFF000000u}, // 2
        {0xFF808080u, 0xFF000000u}, // about 1.506
        {0xFF7F7F7Fu, 0xFFFFFFFFu}, // about 1.494
        {0x00FFFFFFu, 0xFF000000u}, // alpha plays no part
        {0xFF000000u, 0xFFFFFFFFu},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBUIColor(c.colour).GetContrastColor().GetValue(), c.contrast) << std::hex << c.colour;
}

TEST(TBUIColorTest, Interpolate)
{
    struct Case
    {
        u32 a, b;
        float t;
        u32 expected;
    };
    // The factor becomes a weight in 256ths for the second colour, and the first gets the rest. As
    // the weights add up to 256 and not 255, a factor of 0 or 1 returns one of the colours
    // unchanged, and a channel equal in both stays equal. Alpha is mixed in the same way.
    const Case cases[] = {
        {0xFFFFFFFFu, 0x00000000u, 0.0f, 0xFFFFFFFFu}, // weights 256 and 0
        {0xFFFFFFFFu, 0x00000000u, 0.5f, 0x7F7F7F7Fu}, // 255 x 128 / 256
        {0x00000000u, 0xFFFFFFFFu, 1.0f, 0xFFFFFFFFu},
        {0xC8C8C8C8u, 0x64646464u, 0.25f, 0xAFAFAFAFu}, // (200 x 192 + 100 x 64) / 256 = 175
        {0xFF0000FFu, 0x00FF00FFu, 0.5f, 0x7F7F00FFu},
        // Out of 0..1 the factor is clamped; NaN counts as 0.
        {0x11223344u, 0xFFFFFFFFu, -1.0f, 0x11223344u},
        {0x11223344u, 0xFFFFFFFFu, 2.0f, 0xFFFFFFFFu},
        {0x11223344u, 0xFFFFFFFFu, NAN, 0x11223344u},
        {0x11223344u, 0xFFFFFFFFu, -INFINITY, 0x11223344u},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBUIColor(c.a).Interpolate(TBUIColor(c.b), c.t).GetValue(), c.expected)
            << std::hex << c.a << " " << c.b << " " << c.t;
}

TEST(TBUIColorTest, HueSaturationLightness)
{
    struct Case
    {
        u32 colour;
        float h, s, l;
    };
    // Hue is in degrees, saturation and lightness run from 0 to 1. Lightness is the mean of the
    // largest and the smallest channel: for 0xFFFF8080 it is (255 + 128) / 510, about 0.75098.
    // Greys have no hue and report 0 for hue and saturation.
    const Case cases[] = {
        {0xFFFF0000u, 0, 1, 0.5f},
        {0xFF00FF00u, 120, 1, 0.5f},
        {0xFF0000FFu, 240, 1, 0.5f},
        {0xFFFFFF00u, 60, 1, 0.5f},
        {0xFF00FFFFu, 180, 1, 0.5f},
        {0xFFFF00FFu, -60, 1, 0.5f}, // red and blue equal: the red branch
        {0xFFFFFFFFu, 0, 0, 1},
        {0xFF000000u, 0, 0, 0},
        {0xFF808080u, 0, 0, 128.0f / 255.0f},
        {0xFFFF8080u, 0, 1, 0.75098f},
        {0xFF800000u, 0, 1, 0.25098f},
    };
    for (Case const& c : cases)
    {
        float a, h, s, l;
        TBUIColor(c.colour).GetHSL(a, h, s, l);
        EXPECT_EQ(a, 1.0f);
        EXPECT_NEAR(h, c.h, 1e-4f) << std::hex << c.colour;
        EXPECT_NEAR(s, c.s, 1e-4f) << std::hex << c.colour;
        EXPECT_NEAR(l, c.l, 1e-4f) << std::hex << c.colour;
    }
    // Red first with more blue than green: a negative hue.
    float a, h, s, l;
    TBUIColor(0x40FF0080u).GetHSL(a, h, s, l);
    EXPECT_EQ(a, 64.0f / 255.0f);
    // In the red branch the hue is 60 x (green - blue) / (largest - smallest), here 60 x -128 /
    // 255, about -30.1. It is not wrapped to 329.9, so callers have to expect hues below 0.
    EXPECT_NEAR(h, -60.0f * 128.0f / 255.0f, 1e-4f);
}

TEST(TBUIColorTest, FromHSL)
{
    struct Case
    {
        float a, h, s, l;
        u32 expected;
    };
    // Hues wrap round the circle: 780 is two turns and 60 degrees, and -300 is 60 as well, so both
    // give yellow. At 30 degrees green is half way, 127.5, which is cut off to 0x7F.
    const Case cases[] = {
        {1, 0, 1, 0.5f, 0xFFFF0000u},    {1, 120, 1, 0.5f, 0xFF00FF00u}, {1, 240, 1, 0.5f, 0xFF0000FFu},
        {1, 360, 1, 0.5f, 0xFFFF0000u},  {1, -60, 1, 0.5f, 0xFFFF00FFu}, {1, 780, 1, 0.5f, 0xFFFFFF00u},
        {1, -300, 1, 0.5f, 0xFFFFFF00u}, {1, 30, 1, 0.5f, 0xFFFF7F00u},  {0.5f, 0, 0, 0.5f, 0x7F7F7F7Fu},
        {1, 200, 0, 1, 0xFFFFFFFFu},     {1, 200, 1, 0, 0xFF000000u},    {1, 0, 1, 0.25f, 0xFF7F0000u},
        {1, 0, 1, 0.75f, 0xFFFF7F7Fu},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBUIColor::FromHSL(c.a, c.h, c.s, c.l).GetValue(), c.expected)
            << c.h << " " << c.s << " " << c.l;

    // Far-off and non-finite hues end (the hue is reduced at once, not step by step).
    EXPECT_EQ(TBUIColor::FromHSL(1, 1.0e30f, 0, 0.5f).GetValue(), 0xFF7F7F7Fu);
    EXPECT_EQ(TBUIColor::FromHSL(1, -1.0e30f, 0, 1).GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(TBUIColor::FromHSL(1, NAN, 1, 0.5f).GetAlpha(), 255u);
    EXPECT_EQ(TBUIColor::FromHSL(1, INFINITY, 1, 0.5f).GetAlpha(), 255u);

    // Through HSL and back, every channel within one step (both ways truncate).
    const u32 colours[] = {0xFF123456u, 0xFFFEDCBAu, 0xFF808080u, 0xFF00FF7Fu, 0xFFC0FFEEu, 0x80336699u};
    for (u32 v : colours)
    {
        float a, h, s, l;
        // GetHSL may hand over a negative hue, and FromHSL has to take it back unchanged.
        TBUIColor(v).GetHSL(a, h, s, l);
        TBUIColor const back = TBUIColor::FromHSL(a, h, s, l);
        // Alpha bypasses the colour model and has to return exactly; the loop below covers only
        // the three colour bytes.
        EXPECT_EQ(back.GetAlpha(), v >> 24);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((back.GetValue() >> shift) & 255), int((v >> shift) & 255), 1) << std::hex << v;
    }
}
