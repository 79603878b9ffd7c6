/*
 * An animated two-state switch with a sliding knob. A click or drag calls _Flip, which changes the
 * state at once and starts the animation timer. Each tick updates m_fraction, from which Paint
 * takes the knob's place and face. When the slide ends, a second timer waits a moment and then
 * fires the state event, so listeners hear of a change after the animation, not during it.
 */
#include "TBUIPBMToggle.h"
#include "TBTimerEvent.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"
#include "TBWUIWaitCursor.h"
#include "TBXmlDom.h"

namespace
{
constexpr char16_t kStyleName[] = u"widget";
constexpr float kHalfway = 0.5f;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

// The whole picture scaled into the rectangle.
void DrawScaled(TBUIPainter& painter, R<TBUIImage> const& image, TBRect const& rect)
{
    TBVector2 const size = image->GetSize();
    (void)painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), rect, 0, TBUIColor(kOpaqueWhite));
}
} // namespace

constexpr char16_t TBUIPBMToggle::kBackgroundImage[];
constexpr char16_t TBUIPBMToggle::kLeftSelectorImage[];
constexpr char16_t TBUIPBMToggle::kLeftIconImage[];
constexpr char16_t TBUIPBMToggle::kRightSelectorImage[];
constexpr char16_t TBUIPBMToggle::kRightIconImage[];
constexpr char16_t TBUIPBMToggle::kBorderImage[];

TBUIPBMToggle::TBUIPBMToggle(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPToggle(name, parent), m_animationTimer(new TBTimerEvent), m_notifyTimer(new TBTimerEvent),
      m_switchTimer(kSwitchMilliseconds, &TBTimer::EaseInOutCircular), m_fraction(1.0f), m_dragX(0.0f),
      m_dragY(0.0f), m_backgroundImage(kBackgroundImage), m_leftSelectorImage(kLeftSelectorImage),
      m_leftIconImage(kLeftIconImage), m_rightSelectorImage(kRightSelectorImage),
      m_rightIconImage(kRightIconImage), m_borderImage(kBorderImage)
{
    m_animationTimer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(),
                              &TBUIPBMToggle::OnAnimationTick, R<TBObject>());
    m_notifyTimer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPBMToggle::OnNotifyTick,
                           R<TBObject>());
}

TBUIPBMToggle::~TBUIPBMToggle()
{
    (void)m_animationTimer->Stop();
    (void)m_notifyTimer->Stop();
}

u32 TBUIPBMToggle::Init(TBXmlDom const& element)
{
    return SetAttributes(element.attributes);
}

TBString TBUIPBMToggle::GetStyleName()
{
    return kStyleName;
}

TBVector2 TBUIPBMToggle::GetMinSize()
{
    return TBUIPImage::GetCachedImageSize(m_backgroundImage);
}

bool TBUIPBMToggle::IsAnimating() const
{
    return m_animationTimer->IsRunning();
}

bool TBUIPBMToggle::IsNotifying() const
{
    return m_notifyTimer->IsRunning();
}

void TBUIPBMToggle::_Flip()
{
    SetState(GetState() == 1 ? 0 : 1);
    // The fraction counts the progress of the slide into the new state: 0 is the old side, 1 the
    // new. A flip during a slide starts over from 0.
    m_fraction = 0.0f;
    m_switchTimer.Reset();
    (void)m_animationTimer->Start(kTickSeconds);
}

void TBUIPBMToggle::OnClick(TBPoint2 const&)
{
    if (IsEnabled())
        _Flip();
}

void TBUIPBMToggle::OnDragStart(TBPoint2 const& point)
{
    // Measured from this drag's start, not from where the previous drag ended.
    m_lastDragOffset = TBVector2();
    m_dragX = 0.0f;
    m_dragY = 0.0f;
    TBUIPToggle::OnDragStart(point);
}

void TBUIPBMToggle::OnDrag(TBPoint2 const&, TBVector2 const& delta)
{
    // The delta counts from the start of the drag, so the difference from the last one is the
    // latest step. Offsets of 10, 25 and 22 give steps of 10, 15 and -3.
    m_dragX = delta.x - m_lastDragOffset.x;
    m_dragY = delta.y - m_lastDragOffset.y;
    m_lastDragOffset = delta;
}

void TBUIPBMToggle::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    if (!IsEnabled())
        return;
    bool const on = GetState() == 1;
    // The last step decides, not the whole distance: the toggle flips only if that step points to
    // the other side. A final step of -3 switches an on toggle off and leaves an off one alone.
    if ((on && m_dragX >= 0.0f) || (!on && m_dragX <= 0.0f))
        return;
    _Flip();
}

void TBUIPBMToggle::OnAnimationTick(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    m_fraction = m_switchTimer.GetProgress();
    if (!m_switchTimer.IsElapsed())
    {
        RequestRedraw();
        return;
    }
    (void)m_animationTimer->Stop();
    // Set to exactly 1 so that the knob rests at its end whatever the last progress value was.
    m_fraction = 1.0f;
    RequestRedraw();
    (void)m_notifyTimer->Start(kNotifySeconds);
}

void TBUIPBMToggle::OnNotifyTick(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    TBWUIBeginWaitCursor();
    (void)m_notifyTimer->Stop();
    // A handler may delete the toggle: nothing of it is touched after the event.
    Fire(EventStateChanged(), R<TBObject>());
    TBWUIEndWaitCursor();
}

bool TBUIPBMToggle::ShowsRightFace() const
{
    // The state is already the new one during the slide, so the first half still shows the old
    // face. Turning off shows the right face at a fraction of 0.2 and the left one from 0.5 on.
    bool const on = GetState() == 1;
    return (!on && m_fraction < kHalfway) || (on && m_fraction > kHalfway);
}

TBRect TBUIPBMToggle::GetKnobRect()
{
    TBVector2 const background = TBUIPImage::GetCachedImageSize(m_backgroundImage);
    TBVector2 const selector =
        TBUIPImage::GetCachedImageSize(ShowsRightFace() ? m_rightSelectorImage : m_leftSelectorImage);
    // The share runs from 0 at the left to 1 at the right. With a background 100 wide, a selector
    // 40 wide and a fraction of 0.25, turning on puts the knob at 15 and turning off at 45.
    float const share = GetState() == 1 ? m_fraction : 1.0f - m_fraction;
    float const x = (background.x - selector.x) * share;
    return TBRect(x, 0.0f, x + selector.x, GetRect().GetHeight());
}

void TBUIPBMToggle::Paint(TBUIPainter& painter)
{
    painter.SetMode(1);
    bool const right = ShowsRightFace();
    TBRect const& rect = GetRect();
    TBRect const whole(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    R<TBUIImage> const background = TBUIPImage::GetCachedImage(m_backgroundImage);
    if (!!background)
        DrawScaled(painter, background, whole);
    R<TBUIImage> const selector =
        TBUIPImage::GetCachedImage(right ? m_rightSelectorImage : m_leftSelectorImage);
    R<TBUIImage> const icon = TBUIPImage::GetCachedImage(right ? m_rightIconImage : m_leftIconImage);
    // The knob needs both its selector and its icon; without either it is left out whole, while a
    // missing border is just skipped.
    if (!!selector && !!icon)
    {
        TBRect const knob = GetKnobRect();
        painter.SetColor(TBUIColor(kOpaqueWhite));
        (void)painter.FillRect(knob);
        DrawScaled(painter, selector, knob);
        R<TBUIImage> const border = TBUIPImage::GetCachedImage(m_borderImage);
        if (!!border)
            DrawScaled(painter, border, knob);
        DrawScaled(painter, icon, knob);
    }
    // Drawn last, so the veil covers the background and the knob alike.
    if (!IsEnabled())
    {
        painter.SetColor(TBUIColor(kDisabledVeil));
        (void)painter.FillRect(whole);
    }
}
