/*
 * Converts a colour between one 32-bit word, with alpha in the top byte and then red, green and
 * blue, and its float, hex text and HSL forms. The float forms carry the rest: GetHSL and
 * GetContrastColor start from GetRGBA, and FromHSL ends in FromRGB, which clamps and packs.
 * Interpolate works on the bytes directly.
 */
#include "TBUIColor.h"

#include "TBUIPixelMath.h"

#include <cmath>

namespace
{
u32 ChannelFromFloat(float v)
{
    // The cast of NaN or of a value out of range is undefined: clamp first.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // Truncates rather than rounds: 0.5 gives 127.5 and is stored as 127.
    return u32(v * 255.0f);
}
} // namespace

TBUIColor TBUIColor::FromRGB(float a, float r, float g, float b)
{
    return TBUIColor((ChannelFromFloat(a) << 24) | (ChannelFromFloat(r) << 16) | (ChannelFromFloat(g) << 8) |
                     ChannelFromFloat(b));
}

namespace
{
constexpr float kByteScale = 255.0f;
constexpr float kDegrees = 360.0f;
constexpr float kSextant = 60.0f;
constexpr u32 kOpaqueBlack = 0xFF000000u;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

float ChannelToFloat(u32 value, int shift)
{
    return float(TBUIChannel(value, shift)) / kByteScale;
}
} // namespace

void TBUIColor::GetRGBA(float& a, float& r, float& g, float& b) const
{
    a = ChannelToFloat(m_value, 24);
    r = ChannelToFloat(m_value, 16);
    g = ChannelToFloat(m_value, 8);
    b = ChannelToFloat(m_value, 0);
}

TBString TBUIColor::ToString() const
{
    return TBString::Hex32(m_value);
}

// Returns 0 on success and 1 on failure; a failed parse does not keep the old colour but sets it
// to 0.
u32 TBUIColor::FromString(TBString const& text)
{
    unsigned int value = 0;
    if (text.ParseHex(value))
    {
        // ParseHex leaves the digits it read before the bad one.
        m_value = 0;
        return 1;
    }
    m_value = value;
    return 0;
}

TBUIColor TBUIColor::GetContrastColor() const
{
    float a, r, g, b;
    GetRGBA(a, r, g, b);
    // 1.5 is half the largest sum, and alpha does not count: grey 128 sums to about 1.506 and gets
    // black, grey 127 to about 1.494 and gets white.
    return TBUIColor(r + g + b > 1.5f ? kOpaqueBlack : kOpaqueWhite);
}

// Alpha is mixed like the other channels; a NaN t counts as 0, which favours this colour.
TBUIColor TBUIColor::Interpolate(TBUIColor const& other, float t) const
{
    // Both weights come from one t in 0..1, so they add up to 256 at most and every channel
    // stays in its byte.
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    u32 const wa = TBUIWeight256(1.0f - t);
    u32 const wb = TBUIWeight256(t);
    u32 result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= ((TBUIChannel(m_value, shift) * wa + TBUIChannel(other.m_value, shift) * wb) / 256u)
                  << shift;
    return TBUIColor(result);
}

void TBUIColor::GetHSL(float& a, float& h, float& s, float& l) const
{
    float r, g, b;
    GetRGBA(a, r, g, b);
    float const M = r > g ? (r > b ? r : b) : (g > b ? g : b);
    float const m = r < g ? (r < b ? r : b) : (g < b ? g : b);
    float const d = M - m;
    l = (M + m) / 2.0f;
    s = 0.0f;
    // At l = 0 or l = 1 one of the divisors below would be 0, so s stays 0 there.
    if (l > 0.0f && l < 1.0f)
    {
        s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
        if (s > 1.0f)
            s = 1.0f;
    }
    h = 0.0f;
    if (d > 0.0f)
    {
        // The second test in each condition settles ties, so just one branch applies. Magenta (1,
        // 0, 1) takes this one: (0 - 1) / 1 = -1, a hue of -60, which FromHSL turns into 300.
        if (M == r && M != g)
            h = (g - b) / d;
        if (M == g && M != b)
            h += (b - r) / d + 2.0f;
        if (M == b && M != r)
            h += (r - g) / d + 4.0f;
        h *= kSextant;
    }
}

TBUIColor TBUIColor::FromHSL(float a, float h, float s, float l)
{
    // fmod instead of adding or subtracting 360 in a loop: a huge hue would never get there.
    h = std::fmod(h, kDegrees);
    // fmod keeps the sign of the hue, so -60 is still negative here.
    if (h < 0.0f)
        h += kDegrees;
    float c[3];
    if (h < 120.0f)
    {
        c[0] = (120.0f - h) / kSextant;
        c[1] = h / kSextant;
        c[2] = 0.0f;
    }
    else if (h < 240.0f)
    {
        c[0] = 0.0f;
        c[1] = (240.0f - h) / kSextant;
        c[2] = (h - 120.0f) / kSextant;
    }
    else
    {
        c[0] = (h - 240.0f) / kSextant;
        c[1] = 0.0f;
        c[2] = (kDegrees - h) / kSextant;
    }
    for (float& x : c)
    {
        // Caps the ramp at 1, then spreads it to 1 - s .. 1 + s. With s = 0 each channel is 1 and
        // the next line makes it l, a grey.
        x = (x < 1.0f ? x : 1.0f) * 2.0f * s + (1.0f - s);
        x = l < 0.5f ? x * l : x * (1.0f - l) + 2.0f * l - 1.0f;
        if (x > 1.0f)
            x = 1.0f;
    }
    return FromRGB(a, c[0], c[1], c[2]);
}
