// A 2-D affine transform: a row-major 3 x 3 float matrix for row vectors, so the
// translation is the third row (m6, m7) and the third column stays (0, 0, 1).
#pragma once

#include "TBPoint2.h"
#include "TBRect.h"
#include "TBTypes.h"
#include "TBVector2.h"

class TBTransform2
{
public:
    // The identity.
    TBTransform2();

    // this = this x b: first this transform, then b.
    TBTransform2& operator*=(TBTransform2 const& b);
    TBPoint2 operator*(TBPoint2 const& p) const;
    // The translation does not apply to a vector.
    TBVector2 operator*(TBVector2 const& v) const;

    static void MakeTranslation(TBVector2 const& v, TBTransform2& out);
    // A rotation given by a unit direction (cos, sin), as TBVector2::FromAngle makes it.
    static void MakeRotation(TBVector2 const& direction, TBTransform2& out);
    static void MakeScale(TBVector2 const& s, TBTransform2& out);

    // Inverts the affine part into out (its third column is not written: pass an
    // identity). Fails with "GetInverse2.Null" when the determinant is exactly 0; out is
    // then untouched.
    [[nodiscard]] u32 GetInverse2(TBTransform2& out) const;
    // The smallest rectangle holding the four mapped corners of r.
    TBRect GetBoundingRect(TBRect const& r) const;

    float m0, m1, m2;
    float m3, m4, m5;
    float m6, m7, m8;
};
