#include "TBUIColor.h"

namespace
{
u32 ChannelFromFloat(float v)
{
    // The cast of NaN or of a value out of range is undefined: clamp first.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return u32(v * 255.0f);
}
} // namespace

TBUIColor TBUIColor::FromRGB(float a, float r, float g, float b)
{
    return TBUIColor((ChannelFromFloat(a) << 24) | (ChannelFromFloat(r) << 16) | (ChannelFromFloat(g) << 8) |
                     ChannelFromFloat(b));
}

void TBUIColor::Blend(TBUIColor const& source)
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
    // w + sa never exceeds 255: w < 256 - sa.
    u32 const w = (da * (256 - sa)) >> 8;
    u32 const a = w + sa;
    u32 const r = (((d >> 16) & 0xFFu) * w + ((s >> 16) & 0xFFu) * sa) / a;
    u32 const g = (((d >> 8) & 0xFFu) * w + ((s >> 8) & 0xFFu) * sa) / a;
    u32 const b = ((d & 0xFFu) * w + (s & 0xFFu) * sa) / a;
    m_value = (a << 24) | (r << 16) | (g << 8) | b;
}

void TBUIColor::Multiply(TBUIColor const& other)
{
    u32 const x = m_value;
    u32 const y = other.m_value;
    u32 result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= ((((x >> shift) & 0xFFu) * ((y >> shift) & 0xFFu)) >> 8) << shift;
    m_value = result;
}
