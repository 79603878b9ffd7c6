/*
 * Builds, combines, applies and inverts affine transforms cell by cell. The makers first reset the
 * output to the identity and then write their own cells, so no old value survives. GetBoundingRect
 * maps corners through the point operator and gathers them with TBRect's operator+=.
 */
#include "TBTransform2.h"

#include "TBError.h"

TBTransform2::TBTransform2()
    : m0(1.0f), m1(0.0f), m2(0.0f), m3(0.0f), m4(1.0f), m5(0.0f), m6(0.0f), m7(0.0f), m8(1.0f)
{
}

TBTransform2& TBTransform2::operator*=(TBTransform2 const& b)
{
    // The old rows are kept because m0 is overwritten before m1 and m2 have used it.
    TBTransform2 const a = *this;
    m0 = a.m0 * b.m0 + a.m1 * b.m3 + a.m2 * b.m6;
    m1 = a.m0 * b.m1 + a.m1 * b.m4 + a.m2 * b.m7;
    m2 = a.m0 * b.m2 + a.m1 * b.m5 + a.m2 * b.m8;
    m3 = a.m3 * b.m0 + a.m4 * b.m3 + a.m5 * b.m6;
    m4 = a.m3 * b.m1 + a.m4 * b.m4 + a.m5 * b.m7;
    m5 = a.m3 * b.m2 + a.m4 * b.m5 + a.m5 * b.m8;
    m6 = a.m6 * b.m0 + a.m7 * b.m3 + a.m8 * b.m6;
    m7 = a.m6 * b.m1 + a.m7 * b.m4 + a.m8 * b.m7;
    m8 = a.m6 * b.m2 + a.m7 * b.m5 + a.m8 * b.m8;
    return *this;
}

TBPoint2 TBTransform2::operator*(TBPoint2 const& p) const
{
    return TBPoint2(p.x * m0 + p.y * m3 + m6, p.x * m1 + p.y * m4 + m7);
}

TBVector2 TBTransform2::operator*(TBVector2 const& v) const
{
    return TBVector2(v.x * m0 + v.y * m3, v.x * m1 + v.y * m4);
}

void TBTransform2::MakeTranslation(TBVector2 const& v, TBTransform2& out)
{
    out = TBTransform2();
    out.m6 = v.x;
    out.m7 = v.y;
}

void TBTransform2::MakeRotation(TBVector2 const& d, TBTransform2& out)
{
    out = TBTransform2();
    out.m0 = d.x;
    out.m1 = d.y;
    out.m3 = -d.y;
    out.m4 = d.x;
}

void TBTransform2::MakeScale(TBVector2 const& s, TBTransform2& out)
{
    out = TBTransform2();
    out.m0 = s.x;
    out.m4 = s.y;
}

u32 TBTransform2::GetInverse2(TBTransform2& out) const
{
    float const det = m0 * m4 - m1 * m3;
    if (det == 0.0f)
    {
        TBError::Set(__FILE__, __LINE__, "GetInverse2.Null");
        return 1;
    }
    float const i = 1.0f / det;
    out.m0 = m4 * i;
    out.m1 = -(m1 * i);
    out.m3 = -(m3 * i);
    out.m4 = m0 * i;
    // The inverse translation is the old one, negated and passed through the inverted linear part:
    // scale (2, 4) with translation (6, 8) has det 8 and gives (-24 / 8, -16 / 8) = (-3, -2).
    out.m6 = (m3 * m7 - m4 * m6) * i;
    out.m7 = (m1 * m6 - m0 * m7) * i;
    return 0;
}

TBRect TBTransform2::GetBoundingRect(TBRect const& r) const
{
    // Starting empty makes the first corner the whole rectangle; a rotation can put any of the
    // four on an extreme.
    TBRect b = TBRect::Empty();
    b += *this * TBPoint2(r.left, r.top);
    b += *this * TBPoint2(r.right, r.bottom);
    b += *this * TBPoint2(r.right, r.top);
    b += *this * TBPoint2(r.left, r.bottom);
    return b;
}
