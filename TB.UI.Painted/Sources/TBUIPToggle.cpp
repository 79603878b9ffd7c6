/*
 * Draws a two-state switch whose knob glides between the ends, and tells listeners of a change
 * once the glide is over. A click or a drag can lead to _Switch, which flips the state at once and
 * starts the tick timer; OnTick then moves the progress and at the end hands over to the notify
 * timer, whose handler fires the event. Paint places knob, tracks and titles from state and
 * progress, where a progress of 1 means at rest. SetState takes the short way: it jumps to the end
 * position and starts neither timer.
 */
#include "TBUIPToggle.h"
#include "TBEventRegister.h"
#include "TBTimerEvent.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPScriptSetters.h"
#include "TBUIPainter.h"
#include "TBWUIWaitCursor.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventStateChanged[] = u"TBUIPToggle::StateChanged";
const TBEventRegister kRegisterStateChanged(u"TBUIPToggle", u"StateChanged", TBEvent(kEventStateChanged));

constexpr char16_t kDefaultLevel[] = u"20";
constexpr float kMeasureBox = 1000.0f;
// Room for the knob beside the two titles.
constexpr float kKnobRoom = 24.0f;
// The titles' insets from the knob and the far edges, and above the bottom.
constexpr float kTitle1Inset = 6.0f;
constexpr float kTitle2Inset = 4.0f;
constexpr float kTitleBottom = 2.0f;
// The translucent veil of a disabled toggle.
constexpr u32 kVeil = 0x99FBFBFBu;

// The pictures' fixed segments: border 12/34/12, tracks 46 wide with their rounded end, knob 23;
// all 10/3/10 high.
TBUIPainter::Stretch const kBorderH[] = {{12.0f, 0.0f}, {34.0f, 1.0f}, {12.0f, 0.0f}};
// Each entry pairs a length in the picture with its share of the stretching, so only the 34 grows.
// The tinted track has an empty last segment, as its right end lies under the knob; the plain one
// is the mirror case.
TBUIPainter::Stretch const kColorTrackH[] = {{12.0f, 0.0f}, {34.0f, 1.0f}, {0.0f, 0.0f}};
TBUIPainter::Stretch const kNoColorTrackH[] = {{34.0f, 1.0f}, {12.0f, 0.0f}, {0.0f, 0.0f}};
TBUIPainter::Stretch const kRowsV[] = {{10.0f, 0.0f}, {3.0f, 1.0f}, {10.0f, 0.0f}};
TBUIPainter::Stretch const kKnobS[] = {{23.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};

TBScript::Method const kSetters[] = {
    {u"SetTitle1", TBUIPScriptSetters::OneText(),
     TBUIPScriptSetters::InvokeText<TBUIPToggle, &TBUIPToggle::SetTitle1>},
    {u"SetTitle2", TBUIPScriptSetters::OneText(),
     TBUIPScriptSetters::InvokeText<TBUIPToggle, &TBUIPToggle::SetTitle2>},
    {u"SetLevel", TBUIPScriptSetters::OneText(),
     TBUIPScriptSetters::InvokeText<TBUIPToggle, &TBUIPToggle::SetLevel>},
    {nullptr, nullptr, nullptr},
};
TBScript::ObjectClass const kScriptClass = {u"TBUIPToggle", kSetters};
} // namespace

char16_t const* const TBUIPToggle::BorderURL = u"#Icons/ToggleBorder.png";
char16_t const* const TBUIPToggle::KnobURL = u"#Icons/ToggleSelector.png";
char16_t const* const TBUIPToggle::ColorTrackURL = u"#Icons/ToggleColorBackground.png#Multiply";
char16_t const* const TBUIPToggle::NoColorTrackURL = u"#Icons/ToggleNoColorBackground.png";

TBUIPToggle::TBUIPToggle(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_state(0), m_tickTimer(new TBTimerEvent), m_notifyTimer(new TBTimerEvent),
      m_glideTimer(kGlideMilliseconds, &TBTimer::EaseInOutCircular), m_progress(1.0f), m_level(kDefaultLevel),
      m_title1Color(0xFFFFFFFFu), m_title2Color(0xFFFFFFFFu)
{
    TBUIPScriptSetters::Publish(GetClassType(), &kScriptClass);
    m_title1 = GetNLSText(u"Title1", TBString());
    m_title2 = GetNLSText(u"Title2", TBString());
    m_tickTimer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPToggle::OnTick,
                         R<TBObject>());
    m_notifyTimer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPToggle::OnNotify,
                           R<TBObject>());
}

TBUIPToggle::~TBUIPToggle()
{
    (void)m_tickTimer->Stop();
    (void)m_notifyTimer->Stop();
}

TBEvent TBUIPToggle::EventStateChanged()
{
    return TBEvent(kEventStateChanged);
}

u32 TBUIPToggle::Init(TBXmlDom const& element)
{
    return SetAttributes(element.attributes);
}

bool TBUIPToggle::IsGliding() const
{
    return m_tickTimer->IsRunning();
}

bool TBUIPToggle::IsNotifying() const
{
    return m_notifyTimer->IsRunning();
}

void TBUIPToggle::SetState(i32 state)
{
    i32 const value = state == 1 ? 1 : 0;
    (void)m_tickTimer->Stop();
    // An equal state still has to go on when a glide was under way: the tick timer has just been
    // stopped and would leave the knob halfway.
    if (value == m_state && m_progress == 1.0f)
        return;
    m_state = value;
    m_progress = 1.0f;
    RequestRedraw();
}

void TBUIPToggle::SetTitle1(TBString const& title)
{
    if (title == m_title1)
        return;
    m_title1 = title;
    RequestRedraw();
    InvalidateLayout();
}

void TBUIPToggle::SetTitle2(TBString const& title)
{
    if (title == m_title2)
        return;
    m_title2 = title;
    RequestRedraw();
    InvalidateLayout();
}

void TBUIPToggle::SetLevel(TBString const& level)
{
    if (level == m_level)
        return;
    // The level is part of the class name from which Paint and GetMinSize take the font, so it can
    // alter the size as well as the look.
    m_level = level;
    RequestRedraw();
    InvalidateLayout();
}

void TBUIPToggle::SetTitleColors(TBUIColor const& title1, TBUIColor const& title2)
{
    m_title1Color = title1;
    m_title2Color = title2;
    RequestRedraw();
}

void TBUIPToggle::_Switch()
{
    if (!IsEnabled())
        return;
    m_state = m_state == 1 ? 0 : 1;
    m_progress = 0.0f;
    m_glideTimer.Reset();
    (void)m_tickTimer->Stop();
    (void)m_tickTimer->Start(kTickSeconds);
}

void TBUIPToggle::OnClick(TBPoint2 const&)
{
    _Switch();
}

void TBUIPToggle::OnDragStart(TBPoint2 const& point)
{
    m_lastDragOffset = TBVector2();
    m_dragDelta = TBVector2();
    TBUIPControl::OnDragStart(point);
}

void TBUIPToggle::OnDrag(TBPoint2 const&, TBVector2 const& delta)
{
    // delta is treated as the whole offset since the drag began, so the last step is the
    // difference: offsets of 10 and then 7 give -3.
    m_dragDelta = TBVector2(delta.x - m_lastDragOffset.x, delta.y - m_lastDragOffset.y);
    m_lastDragOffset = delta;
}

void TBUIPToggle::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    if (!IsEnabled())
        return;
    float const dx = m_dragDelta.x;
    // The direction of the last step decides, not the distance: state 1 is left only by a move to
    // the left, state 0 only by one to the right. A last step of 0 changes nothing.
    if (m_state == 1 && dx >= 0.0f)
        return;
    if (m_state != 1 && dx <= 0.0f)
        return;
    _Switch();
}

void TBUIPToggle::OnTick(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    m_progress = m_glideTimer.GetProgress();
    if (!m_glideTimer.IsElapsed())
    {
        RequestRedraw();
        return;
    }
    (void)m_tickTimer->Stop();
    // Set to exactly 1, because SetState compares with ==. The notify timer starts over, so a
    // second glide that ends within the wait pushes the event back and the two switches share one
    // event.
    m_progress = 1.0f;
    RequestRedraw();
    (void)m_notifyTimer->Stop();
    (void)m_notifyTimer->Start(kNotifySeconds);
}

void TBUIPToggle::OnNotify(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    TBWUIBeginWaitCursor();
    (void)m_notifyTimer->Stop();
    // A handler may delete the toggle: nothing of it is touched after the event.
    Fire(EventStateChanged(), R<TBObject>());
    TBWUIEndWaitCursor();
}

void TBUIPToggle::OnEnter()
{
    TBUIPControl::OnEnter();
    if (IsEnabled())
        SetCursor(CursorPointingHand);
}

void TBUIPToggle::OnLeave()
{
    if (IsEnabled())
        SetCursor(CursorArrow);
    TBUIPControl::OnLeave();
}

void TBUIPToggle::Paint(TBUIPainter& painter)
{
    TBRect const& bounds = GetRect();
    float const w = bounds.GetWidth();
    float const h = bounds.GetHeight();
    (void)painter.SetMode(1);
    painter.SetFont(GetStyleFont(TBUIPLabel::StyleKeys::kLevelClass + m_level, TBUIPLabel::StyleKeys::kFont));

    // Without its picture the knob counts as the whole control; the tests below then drop both
    // tracks and both titles, leaving the veil and the border.
    TBRect knob(0.0f, 0.0f, w, h);
    // The tracks' flat ends meet under the knob's centre, where the round knob hides them; ended
    // at the knob's far edge, the tinted track's square end would stick out of the rounded border.
    float middle = 0.5f * w;
    R<TBUIImage> const knobImage = TBUIPImage::GetCachedImage(KnobURL);
    if (!!knobImage)
    {
        float const knobWidth = knobImage->GetSize().x;
        float const travel = w - knobWidth;
        // A control 58 wide with a knob of 23 has a travel of 35. At progress 0.25 the knob stands
        // at 8.75 on its way to state 1, and at 26.25 on its way to state 0.
        float const x = m_state == 1 ? travel * m_progress : travel * (1.0f - m_progress);
        knob = TBRect(x, 0.0f, x + knobWidth, h);
        middle = x + 0.5f * knobWidth;
    }

    R<TBUIImage> const colorTrack = TBUIPImage::GetCachedImage(ColorTrackURL);
    if (!!colorTrack && knob.left > 0.0f)
        (void)painter.DrawImageStretched(colorTrack, TBRect(0.0f, 0.0f, middle, h), kColorTrackH, 3, kRowsV,
                                         3);
    R<TBUIImage> const noColorTrack = TBUIPImage::GetCachedImage(NoColorTrackURL);
    if (!!noColorTrack && w > knob.right)
        (void)painter.DrawImageStretched(noColorTrack, TBRect(middle, 0.0f, w, h), kNoColorTrackH, 3, kRowsV,
                                         3);
    if (!IsEnabled())
    {
        painter.SetColor(TBUIColor(kVeil));
        (void)painter.FillRect(TBRect(0.0f, 0.0f, w, h));
    }
    R<TBUIImage> const border = TBUIPImage::GetCachedImage(BorderURL);
    if (!!border)
        (void)painter.DrawImageStretched(border, TBRect(0.0f, 0.0f, w, h), kBorderH, 3, kRowsV, 3);

    (void)painter.PushClip(TBRect(0.0f, 0.0f, w, h));
    // Both titles ride along with the knob, and the clip hides what leaves the control. At 58 wide
    // with the knob at 35 to 58, the first title spans 6 to 35 and the second starts at 58, out of
    // sight; with the knob at 0 to 23, the first spans -29 to 0 and the second 23 to 54.
    TBRect const title1(knob.right - w + kTitle1Inset, 0.0f, knob.left, h - kTitleBottom);
    if (title1.right > title1.left)
    {
        painter.SetColor(m_title1Color);
        (void)painter.DrawText(m_title1, title1, 0, 0);
    }
    TBRect const title2(knob.right, 0.0f, knob.left + w - kTitle2Inset, h - kTitleBottom);
    if (title2.right > knob.right)
    {
        painter.SetColor(m_title2Color);
        (void)painter.DrawText(m_title2, title2, 0, 0);
    }
    (void)painter.Pop();

    if (!!knobImage)
        (void)painter.DrawImageStretched(knobImage, knob, kKnobS, 3, kKnobS, 3);
}

TBVector2 TBUIPToggle::GetMinSize()
{
    TBUIFont const font =
        GetStyleFont(TBUIPLabel::StyleKeys::kLevelClass + m_level, TBUIPLabel::StyleKeys::kFont);
    TBVector2 t1(kMeasureBox, kMeasureBox);
    MeasureText(font, m_title1, t1);
    TBVector2 t2(kMeasureBox, kMeasureBox);
    MeasureText(font, m_title2, t2);
    // The wider title counts twice, so widths of 30 and 42 ask for 2 * 42 + 24 = 108, whatever the
    // state.
    float const width = std::max(t1.x, t2.x);
    float const height = std::max(t1.y, t2.y);
    TBVector2 const border = TBUIPImage::GetCachedImageSize(BorderURL);
    return TBVector2(2.0f * width + kKnobRoom, std::max(height, border.y));
}
