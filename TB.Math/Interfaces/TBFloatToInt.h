// Float to int conversions for pixel coordinates. A plain cast of NaN, an infinity or a
// value out of the int range is undefined behaviour; these clamp first. The limit leaves
// room for sums and differences of two coordinates without overflow.
#pragma once

#include <cmath>

constexpr float TBFloatToIntLimit = 1073741824.0f; // 2^30

// Truncates towards zero; NaN gives 0, values beyond the limit give the limit.
inline int TBTruncToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= TBFloatToIntLimit)
        return int(TBFloatToIntLimit);
    if (v <= -TBFloatToIntLimit)
        return -int(TBFloatToIntLimit);
    return int(v);
}

inline int TBFloorToInt(float v)
{
    return TBTruncToInt(std::floor(v));
}

inline int TBCeilToInt(float v)
{
    return TBTruncToInt(std::ceil(v));
}
