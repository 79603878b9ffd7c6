// Fixed-point pixel arithmetic shared by the transfers, the sampling and the rasterisers
// of TBUIImageData.
#pragma once

#include "TBFloatToInt.h"
#include "TBTypes.h"

inline u32 TBUIChannel(u32 color, int shift)
{
    return (color >> shift) & 0xFFu;
}

inline int TBUIClamp(i64 v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : int(v));
}

// trunc(fraction x 256), kept in 0..256 whatever the input (NaN included).
inline u32 TBUIWeight256(float fraction)
{
    return u32(TBUIClamp(TBTruncToInt(fraction * 256.0f), 0, 256));
}

// Each channel ((p11 wx + p01 (256 - wx)) wy + (p10 wx + p00 (256 - wx)) (256 - wy)) >> 16,
// weights 0..256: p10 lies right of p00, p01 below it.
inline u32 TBUIBilinear256(u32 p00, u32 p10, u32 p01, u32 p11, u32 wx, u32 wy)
{
    u32 value = 0;
    for (int s = 0; s < 32; s += 8)
    {
        u32 const c = ((TBUIChannel(p11, s) * wx + TBUIChannel(p01, s) * (256 - wx)) * wy +
                       (TBUIChannel(p10, s) * wx + TBUIChannel(p00, s) * (256 - wx)) * (256 - wy)) >>
                      16;
        value |= c << s;
    }
    return value;
}
