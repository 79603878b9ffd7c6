#include "TBUIColor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// Straightforward source-over on separate channels, written from the rule itself.
u32 ReferenceBlend(u32 d, u32 s)
{
    int const sa = int(s >> 24), da = int(d >> 24);
    if (sa == 0)
        return d;
    if (da == 0 || sa == 255)
        return s;
    int const w = da * (256 - sa) / 256;
    int const a = w + sa;
    int out[3];
    for (int c = 0; c < 3; c++)
    {
        int const shift = 16 - 8 * c;
        int const dc = int(d >> shift) & 255, sc = int(s >> shift) & 255;
        out[c] = (dc * w + sc * sa) / a;
    }
    return u32(a) << 24 | u32(out[0]) << 16 | u32(out[1]) << 8 | u32(out[2]);
}
} // namespace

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
        EXPECT_EQ(ReferenceBlend(c.dest, c.source), c.expected) << std::hex << c.dest << " " << c.source;
    }
}

TEST(TBUIColorTest, BlendAgreesWithTheReferenceOverEveryAlphaPair)
{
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

TEST(TBUIColorTest, MultiplyDropsTheLowByteOfEachProduct)
{
    struct Case
    {
        u32 a, b, expected;
    };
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
        for (int s = 0; s < 32; s += 8)
            ref |= ((((c.a >> s) & 255) * ((c.b >> s) & 255)) / 256) << s;
        EXPECT_EQ(x.GetValue(), ref);
    }
}

TEST(TBUIColorTest, FromRGBTruncatesAndClamps)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(TBUIColor::FromRGB(1.0f, 1.0f, 1.0f, 1.0f).GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(TBUIColor::FromRGB(0.5f, 0.0f, 0.25f, 0.999f).GetValue(), 0x7F003FFEu);
    EXPECT_EQ(TBUIColor::FromRGB(nan, -1.0f, 2.0f, inf).GetValue(), 0x0000FFFFu);
    EXPECT_EQ(TBUIColor::FromRGB(-inf, nan, 0.0f, 1.5f).GetValue(), 0x000000FFu);
    // Every byte survives the trip through byte / 255.
    for (u32 v = 0; v < 256; v++)
    {
        float const f = float(v) / 255.0f;
        EXPECT_EQ(TBUIColor::FromRGB(f, f, f, f).GetValue(), v * 0x01010101u) << v;
    }
}
