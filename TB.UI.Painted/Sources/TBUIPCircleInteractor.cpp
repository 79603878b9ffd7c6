/*
 * Paints a ring with an arrow in it and turns the arrow about the widget's centre as the pointer
 * drags. OnDragStart saves the current angle, and each OnDrag computes the new one from that saved
 * angle and the whole movement since the press, so rounding errors do not add up from step to
 * step. SetAngle and OnDrag both pass their angle through Wrap and ignore a result that is not
 * finite or not new. Only OnDrag posts the angle event; a caller of SetAngle gets a redraw and no
 * event.
 */
#include "TBUIPCircleInteractor.h"
#include "TBEventRegister.h"
#include "TBUIPainter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kEventAngleChanging[] = u"TBUIPCircleInteractor::AngleChanging";
const TBEventRegister kRegisterAngleChanging(u"TBUIPCircleInteractor", u"AngleChanging",
                                             TBEvent(kEventAngleChanging));

constexpr float kMinSide = 150.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kArrowSpread = 2.5132742f; // 0.8 pi
constexpr int kRingSegments = 48;
constexpr u32 kHover = 0xAAAAAAAAu;
constexpr u32 kIdle = 0x80808080u;
constexpr u32 kGrey = 0xFF808080u;
constexpr u32 kDragFill = 0xFF000080u;

// Into [0, 2 pi]; a value that is no number stays as it is.
float Wrap(float angle)
{
    if (!std::isfinite(angle))
        return angle;
    angle = std::fmod(angle, kTwoPi);
    // fmod keeps the sign of its input, so -1 arrives here as -1 and leaves as about 5.28. A tiny
    // negative value can round up to exactly 2 pi, which is why the range includes its top.
    while (angle < 0.0f)
        angle += kTwoPi;
    while (angle > kTwoPi)
        angle -= kTwoPi;
    return angle;
}
} // namespace

TBUIPCircleInteractor::TBUIPCircleInteractor(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_angle(0.0f), m_dragStartAngle(0.0f), m_dragging(0)
{
}

TBUIPCircleInteractor::~TBUIPCircleInteractor()
{
}

TBEvent TBUIPCircleInteractor::EventAngleChanging()
{
    return TBEvent(kEventAngleChanging);
}

TBVector2 TBUIPCircleInteractor::GetMinSize()
{
    return TBVector2(kMinSide, kMinSide);
}

void TBUIPCircleInteractor::SetAngle(float angle)
{
    float const wrapped = Wrap(angle);
    if (!std::isfinite(wrapped) || wrapped == m_angle)
        return;
    m_angle = wrapped;
    RequestRedraw();
}

void TBUIPCircleInteractor::Paint(TBUIPainter& painter)
{
    TBRect const& bounds = GetRect();
    float const cx = bounds.GetWidth() / 2.0f;
    float const cy = bounds.GetHeight() / 2.0f;
    bool const hovered = IsHovered();
    // In a 150 x 150 widget the half side is 75, so the radius is 45 at rest and 60 under the
    // pointer.
    float const radius = std::min(cx, cy) * (hovered ? 0.8f : 0.6f);
    TBUIColor const c1(hovered ? kHover : kIdle);

    TBPoint2 ring[kRingSegments + 1];
    for (int i = 0; i <= kRingSegments; i++)
    {
        // The modulo makes the last point the same as the first, so the ring closes without a
        // rounding gap.
        float const theta = kTwoPi * float(i % kRingSegments) / float(kRingSegments);
        ring[i] = TBPoint2(cx + std::cos(theta) * 0.7f * radius, cy + std::sin(theta) * 0.7f * radius);
    }
    painter.SetColor(c1);
    (void)painter.DrawPolyline(ring, kRingSegments + 1, 3.0f);
    painter.SetColor(TBUIColor(kGrey));
    (void)painter.DrawPolyline(ring, kRingSegments + 1, 1.0f);

    // The first arrow point is the tip. With sine for x and cosine for y, angle 0 puts it left of
    // the centre and pi / 2 puts it at the top.
    float const b = -kHalfPi - m_angle;
    auto at = [cx, cy](float phi, float rho)
    { return TBPoint2(cx + std::sin(phi) * rho, cy + std::cos(phi) * rho); };
    TBPoint2 const arrow[] = {at(b, radius), at(b + kArrowSpread, radius), at(b + kPi, 0.5f * radius),
                              at(b - kArrowSpread, radius), at(b, radius)};
    painter.SetColor(c1);
    (void)painter.DrawPolyline(arrow, 5, 3.0f);
    painter.SetColor(m_dragging ? TBUIColor(kDragFill) : c1);
    (void)painter.FillPolygon(arrow, 5);
    painter.SetColor(TBUIColor(kGrey));
    (void)painter.DrawPolyline(arrow, 5, 1.0f);
}

void TBUIPCircleInteractor::OnEnter()
{
    TBUIPWidget::OnEnter();
    RequestRedraw();
}

void TBUIPCircleInteractor::OnLeave()
{
    TBUIPWidget::OnLeave();
    RequestRedraw();
}

void TBUIPCircleInteractor::OnDragStart(TBPoint2 const&)
{
    m_dragging = 1;
    m_dragStartAngle = m_angle;
    RequestRedraw();
}

void TBUIPCircleInteractor::OnDrag(TBPoint2 const& start, TBVector2 const& delta)
{
    TBRect const& bounds = GetRect();
    float const cx = bounds.GetWidth() / 2.0f;
    float const cy = bounds.GetHeight() / 2.0f;
    float const a0 = TBVector2(start.x - cx, start.y - cy).GetAngle();
    float const a1 = TBVector2(start.x + delta.x - cx, start.y + delta.y - cy).GetAngle();
    // Only the angle between press point and pointer counts, so a drag may begin anywhere. From
    // 6.0, a turn of +0.5 gives 6.5, which wraps to about 0.22.
    float const turned = Wrap(m_dragStartAngle - (a0 - a1));
    if (!std::isfinite(turned) || turned == m_angle)
        return;
    m_angle = turned;
    RequestRedraw();
    Post(EventAngleChanging(), R<TBObject>(), true);
}

void TBUIPCircleInteractor::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    m_dragging = 0;
    RequestRedraw();
}
