#include "TBVector2.h"

#include <cmath>

namespace
{
// The single-precision value the angles are measured with.
constexpr float kPi = 3.1415927f;
} // namespace

TBVector2 TBVector2::FromAngle(float angle)
{
    return TBVector2(std::cos(angle), std::sin(angle));
}

float TBVector2::GetAngle() const
{
    if (x == 0.0f)
        return y > 0.0f ? kPi * 0.5f : -kPi * 0.5f;
    float const a = std::atan(y / x);
    if (x > 0.0f)
        return a;
    if (x < 0.0f)
        return y >= 0.0f ? a + kPi : a - kPi;
    // A NaN x: no quadrant to choose.
    return a;
}
