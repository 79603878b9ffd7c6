// A 32-bit colour 0xAARRGGBB, straight (not premultiplied) alpha, with the pixel
// arithmetic that every transfer, filter and fill uses.
#pragma once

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

private:
    u32 m_value;
};
