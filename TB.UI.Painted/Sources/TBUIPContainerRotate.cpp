/*
 * Shows its content turned by a fixed angle about the container's centre. GetTransform builds the
 * matrix for a given content size, and Paint and PickAt both feed it GetContainerSize, so a point
 * hits what is drawn there. With the bounding box option the minimum size is that of the turned
 * content and the content is scaled down or up to match; without it both sizes ignore the angle.
 */
#include "TBUIPContainerRotate.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr int kFullTurn = 360;
constexpr int kHalfTurn = 180;
} // namespace

TBUIPContainerRotate::TBUIPContainerRotate(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPContainer(name, parent), m_angle(0.0f), m_rotateBoundingBox(0)
{
}

TBUIPContainerRotate::~TBUIPContainerRotate()
{
}

// An unknown Rotate value leaves the angle as it is, and RotateBB can only switch the option on.
u32 TBUIPContainerRotate::Init(TBXmlDom const& element)
{
    int found = 0;
    TBString const& rotate = element.attributes.Get(u"Rotate", found);
    if (rotate == u"clockwise")
        m_angle = kHalfPi;
    else if (rotate == u"anticlockwise")
        m_angle = -kHalfPi;
    else if (rotate == u"custom")
    {
        // Brings the angle into -180 to 180: 450 gives 90, 270 gives -90 and -200 gives 160.
        // GetContainerSize relies on this range when it folds the angle.
        int degrees = element.attributes.Get(u"Angle", found).ToInt() % kFullTurn;
        if (degrees > kHalfTurn)
            degrees -= kFullTurn;
        else if (degrees < -kHalfTurn)
            degrees += kFullTurn;
        m_angle = float(degrees) * kPi / float(kHalfTurn);
    }
    TBString const& bb = element.attributes.Get(u"RotateBB", found);
    if (bb == u"1" || bb == u"true")
        m_rotateBoundingBox = 1;
    InvalidateLayout();
    RequestRedraw();
    return 0;
}

TBTransform2 TBUIPContainerRotate::GetTransform(TBVector2 const& contentSize)
{
    TBRect const& own = GetRect();
    float const c = float(std::cos(double(m_angle)));
    float const s = float(std::sin(double(m_angle)));
    TBTransform2 t;
    t.m0 = c;
    t.m1 = s;
    t.m3 = -s;
    t.m4 = c;
    // rx and ry are the content's centre after the turn; the shift puts it on the container's
    // centre. Content of 100 by 40 turned clockwise in a 40 by 100 container has its centre at
    // -20, 50, so the shift is 40, 0. Flooring keeps the shift on whole pixels.
    float const rx = contentSize.x * 0.5f * c - contentSize.y * 0.5f * s;
    float const ry = contentSize.x * 0.5f * s + contentSize.y * 0.5f * c;
    t.m6 = std::floor(own.GetWidth() * 0.5f - rx);
    t.m7 = std::floor(own.GetHeight() * 0.5f - ry);
    return t;
}

TBVector2 TBUIPContainerRotate::GetContainerSize()
{
    TBRect const& own = GetRect();
    float const w = own.GetWidth();
    float const h = own.GetHeight();
    if (!m_rotateBoundingBox)
        return TBVector2(w, h);
    // A turn by a and one by pi - a have the same bounding box, so 120 degrees counts as 60 and
    // the cosine does not go negative.
    float a = std::fabs(m_angle);
    if (a > kHalfPi)
        a = kPi - a;
    // Keeps the proportions w : h and makes the turned height equal h. For 100 by 50 at 90 degrees
    // the divisor is 2, giving content of 50 by 25. A zero h makes this infinite or NaN, which the
    // negated comparisons below catch.
    float const divisor = std::sin(a) * w / h + std::cos(a);
    // A side of zero (or a degenerate turn) has no fitting content: the own size serves.
    if (!(w > 0.0f) || !(h > 0.0f) || !(divisor > 0.0f))
        return TBVector2(w, h);
    float const cw = w / divisor;
    return TBVector2(cw, h * cw / w);
}

// Measures the box around the four turned corners; the transform's shift cancels out in the
// differences. At 90 degrees 100 by 20 becomes about 20 by 100.
TBVector2 TBUIPContainerRotate::_Turned(TBVector2 const& size)
{
    TBTransform2 const t = GetTransform(size);
    TBPoint2 const corners[] = {t * TBPoint2(0.0f, 0.0f), t * TBPoint2(size.x, 0.0f),
                                t * TBPoint2(0.0f, size.y), t * TBPoint2(size.x, size.y)};
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    for (TBPoint2 const& p : corners)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return TBVector2(maxX - minX, maxY - minY);
}

TBVector2 TBUIPContainerRotate::GetMinSize()
{
    TBVector2 const base = TBUIPContainer::GetMinSize();
    return m_rotateBoundingBox ? _Turned(base) : base;
}

TBVector2 TBUIPContainerRotate::GetMinSize(float width)
{
    TBVector2 const base = TBUIPContainer::GetMinSize(width);
    return m_rotateBoundingBox ? _Turned(base) : base;
}

void TBUIPContainerRotate::ToParent(TBRect& rect)
{
    ToParentThrough(GetTransform(TBVector2(rect.GetWidth(), rect.GetHeight())), rect);
}

// The transform is computed afresh at each paint and pick, so a changed content size needs a
// redraw and nothing more.
void TBUIPContainerRotate::OnLayout()
{
    TBVector2 const size = TBUIPContainer::GetMinSize();
    if (size == m_lastMinSize)
        return;
    m_lastMinSize = size;
    RequestRedraw();
}

void TBUIPContainerRotate::Paint(TBUIPainter& painter)
{
    PaintThrough(painter, GetTransform(GetContainerSize()));
}

R<TBUIPWidget> TBUIPContainerRotate::PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask)
{
    return PickThrough(GetTransform(GetContainerSize()), point, local, mask);
}
