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

    // Source-over: this is the destination, the argument the source.
    void Blend(TBUIColor const& source);
    // Each channel, alpha included, becomes (this x other) >> 8.
    void Multiply(TBUIColor const& other);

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
