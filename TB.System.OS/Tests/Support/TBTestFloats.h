// Float values that the geometry, painting and widget tests share.
#pragma once

#include <limits>

namespace TBTestFloats
{
inline constexpr float kPi = 3.14159265f;
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace TBTestFloats
