// A 32-bit colour 0xAARRGGBB, straight (not premultiplied) alpha, with the pixel
// arithmetic that every transfer, filter and fill uses.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBUIColor
{
public:
    TBUIColor() : m_value(0) {}
    TBUIColor(u32 argb) : m_value(argb) {}

    u32 GetValue() const { return m_value; }
    u32 GetAlpha() const { return m_value >> 24; }
    u32 GetRed() const { return (m_value >> 16) & 0xFFu; }
    u32 GetGreen() const { return (m_value >> 8) & 0xFFu; }
    u32 GetBlue() const { return m_value & 0xFFu; }

    bool operator==(TBUIColor const& o) const { return m_value == o.m_value; }
    bool operator!=(TBUIColor const& o) const { return m_value != o.m_value; }

    // Channels as floats in 0..1 (alpha, red, green, blue): each becomes trunc(value x 255);
    // values outside 0..1 and NaN are clamped first.
    static TBUIColor FromRGB(float a, float r, float g, float b);

    // Source-over: this is the destination, the argument the source. Inline: every fill,
    // transfer and glyph runs it per pixel.
    void Blend(TBUIColor const& source);
    // Each channel, alpha included, becomes (this x other) >> 8.
    void Multiply(TBUIColor const& other);

    // x / a, truncated, for x up to 255 x 255 and a in 1..255: one multiplication by
    // ceil(2^32 / a), exact over that range.
    static u32 Divide(u32 x, u32 a);

    // Each channel as byte / 255, alpha first.
    void GetRGBA(float& a, float& r, float& g, float& b) const;

    // Eight lowercase hexadecimal digits AARRGGBB, as styles write colours: "ffcccccc".
    TBString ToString() const;
    // Up to eight hexadecimal digits (TBString::ParseHex); a malformed text makes the colour 0
    // and fails with ParseHex's error.
    [[nodiscard]] u32 FromString(TBString const& text);

    // Opaque black on a light colour (r + g + b > 1.5), else opaque white.
    TBUIColor GetContrastColor() const;
    // this x (1 - t) + other x t per channel, alpha included, with 8-bit weights; t is taken
    // in 0..1 (NaN as 0).
    TBUIColor Interpolate(TBUIColor const& other, float t) const;

    // Alpha, hue in degrees (-60 up to 300: a red colour with more blue than green has a
    // negative hue), saturation and lightness, all but the hue in 0..1.
    void GetHSL(float& a, float& h, float& s, float& l) const;
    // The hue is taken modulo 360.
    static TBUIColor FromHSL(float a, float h, float s, float l);

private:
    u32 m_value;
};

namespace TBUIColorDetail
{
struct Reciprocals
{
    u64 value[256];
    constexpr Reciprocals() : value()
    {
        for (u64 a = 1; a < 256; a++)
            value[a] = ((u64(1) << 32) + a - 1) / a;
    }
};
inline constexpr Reciprocals kReciprocals{};
} // namespace TBUIColorDetail

inline u32 TBUIColor::Divide(u32 x, u32 a)
{
    return u32((u64(x) * TBUIColorDetail::kReciprocals.value[a]) >> 32);
}

inline void TBUIColor::Blend(TBUIColor const& source)
{
    u32 const s = source.m_value;
    u32 const sa = s >> 24;
    if (sa == 0)
        return;
    u32 const d = m_value;
    u32 const da = d >> 24;
    if (da == 0 || sa == 255)
    {
        m_value = s;
        return;
    }
    if (da == 255)
    {
        // Over an opaque pixel w = 255 - sa and the new alpha is 255; x / 255 is
        // (x + 1 + (x >> 8)) >> 8 for every x up to 255 x 255.
        u32 const w = 255 - sa;
        auto channel = [&](int shift)
        {
            u32 const x = ((d >> shift) & 0xFFu) * w + ((s >> shift) & 0xFFu) * sa;
            return ((x + 1 + (x >> 8)) >> 8) << shift;
        };
        m_value = 0xFF000000u | channel(16) | channel(8) | channel(0);
        return;
    }
    // w + sa never exceeds 255: w < 256 - sa.
    u32 const w = (da * (256 - sa)) >> 8;
    u32 const a = w + sa;
    u32 const r = Divide(((d >> 16) & 0xFFu) * w + ((s >> 16) & 0xFFu) * sa, a);
    u32 const g = Divide(((d >> 8) & 0xFFu) * w + ((s >> 8) & 0xFFu) * sa, a);
    u32 const b = Divide((d & 0xFFu) * w + (s & 0xFFu) * sa, a);
    m_value = (a << 24) | (r << 16) | (g << 8) | b;
}

inline void TBUIColor::Multiply(TBUIColor const& other)
{
    u32 const x = m_value;
    u32 const y = other.m_value;
    m_value = (((x >> 24) * (y >> 24)) >> 8) << 24 |
              ((((x >> 16) & 0xFFu) * ((y >> 16) & 0xFFu)) >> 8) << 16 |
              ((((x >> 8) & 0xFFu) * ((y >> 8) & 0xFFu)) >> 8) << 8 | ((x & 0xFFu) * (y & 0xFFu)) >> 8;
}
