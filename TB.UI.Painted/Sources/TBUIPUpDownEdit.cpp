/*
 * Draws a number field with an up and a down button at its right edge and steps the value on
 * clicks and held presses. A press starts a delay timer, whose timeout starts a repeat timer that
 * calls Step until the button is released or the pointer leaves. A click first takes the focus
 * away, then steps once and starts a short timer that fires ButtonClick. _Layout derives the text
 * area, both button rectangles and the text margins from the current rectangle; painting and hit
 * testing share them, so it has to run after a size change.
 */
#include "TBUIPUpDownEdit.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBNumericFormat.h"
#include "TBTimerEvent.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kEventButtonClick[] = u"TBUIPUpDownEdit::ButtonClick";
const TBEventRegister kRegisterButtonClick(u"TBUIPUpDownEdit", u"ButtonClick", TBEvent(kEventButtonClick));

constexpr char16_t kStyleName[] = u"upDownEdit";
constexpr float kButtonsWidth = 28.0f;
constexpr float kUpBottom = 15.0f;
constexpr float kDownTop = 16.0f;
constexpr int kMarginLeft = 8;
constexpr int kMarginRight = 8;
constexpr int kMarginTop = 7;
constexpr int kMarginBottom = 7;
constexpr float kDefaultStep = 1.0f;
constexpr float kDefaultMaximum = 100.0f;
constexpr float kDelaySeconds = 0.5f;
constexpr float kRepeatSeconds = 0.1f;
constexpr float kReportSeconds = 0.2f;
constexpr double kCents = 100.0;
constexpr u32 kDisabledCover = 0x7FFFFFFFu;
constexpr char16_t kMeasured[] = u"0";
// The background picture's segments: fixed ends, a stretching middle.
constexpr TBUIPainter::Stretch kColumns[] = {{15.0f, 0.0f}, {54.0f, 1.0f}, {15.0f, 0.0f}};
// The rows work alike: 10 + 11 + 10 make a height of 31, and in a higher field only the middle
// row, with weight 1, grows.
constexpr TBUIPainter::Stretch kRows[] = {{10.0f, 0.0f}, {11.0f, 1.0f}, {10.0f, 0.0f}};
// Far beyond any value of the field: a step or value past it is taken as it.
constexpr double kLimit = 1e15;

// Cents of a value, rounded half away from zero.
i64 Cents(double value)
{
    double const x = value * kCents;
    double const rounded = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    // The negated comparisons also catch NaN, which fails every ordering test: it becomes -kLimit
    // here instead of reaching an undefined conversion to i64. Up to 1e15 a double still holds
    // whole numbers exactly.
    if (!(rounded > -kLimit))
        return i64(-kLimit);
    if (!(rounded < kLimit))
        return i64(kLimit);
    return i64(rounded);
}
} // namespace

TBUIPUpDownEdit::TBUIPUpDownEdit(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPEdit(name, parent), m_upPressed(0), m_downPressed(0), m_upHovered(0), m_downHovered(0),
      m_step(kDefaultStep), m_minimum(0.0f), m_maximum(kDefaultMaximum), m_textArea(TBRect::Empty()),
      m_upRect(TBRect::Empty()), m_downRect(TBRect::Empty()), m_repeatUp(new TBTimerEvent),
      m_delayUp(new TBTimerEvent), m_repeatDown(new TBTimerEvent), m_delayDown(new TBTimerEvent),
      m_report(new TBTimerEvent)
{
    R<TBObject> const self(this);
    m_repeatUp->Connect(self, TBTimerEvent::EventTimeout(), &TBUIPUpDownEdit::_OnRepeatUp, R<TBObject>());
    m_delayUp->Connect(self, TBTimerEvent::EventTimeout(), &TBUIPUpDownEdit::_OnDelayUp, R<TBObject>());
    m_repeatDown->Connect(self, TBTimerEvent::EventTimeout(), &TBUIPUpDownEdit::_OnRepeatDown, R<TBObject>());
    m_delayDown->Connect(self, TBTimerEvent::EventTimeout(), &TBUIPUpDownEdit::_OnDelayDown, R<TBObject>());
    m_report->Connect(self, TBTimerEvent::EventTimeout(), &TBUIPUpDownEdit::_OnReport, R<TBObject>());
    _Layout();
}

// All five timers call methods of this object, so none may go on running once it is destroyed.
TBUIPUpDownEdit::~TBUIPUpDownEdit()
{
    _StopRepeats();
    (void)m_report->Stop();
}

TBTimerEvent* TBUIPUpDownEdit::GetTimerForTesting(i32 which) const
{
    TBTimerEvent* const timers[] = {m_delayUp.Get(), m_repeatUp.Get(), m_delayDown.Get(), m_repeatDown.Get(),
                                    m_report.Get()};
    return which >= 0 && which <= TimerReport ? timers[which] : nullptr;
}

TBEvent TBUIPUpDownEdit::EventButtonClick()
{
    return TBEvent(kEventButtonClick);
}

TBString TBUIPUpDownEdit::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPUpDownEdit::Init(TBXmlDom const& element)
{
    return SetAttributes(element.attributes);
}

// Room for the visible characters, counted as the width of "0", plus margins and buttons. Five
// characters of width 8 need 8 + 8 + 5 * 8 + 28 = 84.
TBVector2 TBUIPUpDownEdit::GetMinSize()
{
    TBVector2 const zero = MeasureTextOrGlyphs(GetFont(), kMeasured);
    return TBVector2(float(kMarginLeft + kMarginRight) + float(GetVisibleChars()) * zero.x + kButtonsWidth,
                     zero.y + float(kMarginTop + kMarginBottom));
}

void TBUIPUpDownEdit::_Layout()
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    m_textArea = TBRect(0.0f, 0.0f, w - kButtonsWidth, h);
    // A field lower than the two pictures shares its height between them: the buttons never hang
    // below the edit.
    float const upBottom = std::max(0.0f, std::min(kUpBottom, std::floor((h - 1.0f) * 0.5f)));
    // At height 31 the upper button ends at min(15, floor(15)) = 15 and the lower starts at 16. At
    // height 20 the upper ends at floor(9.5) = 9 and the lower runs from 10 to 20.
    m_upRect = TBRect(w - kButtonsWidth, 0.0f, w, upBottom);
    m_downRect = TBRect(w - kButtonsWidth, std::min(kDownTop, upBottom + 1.0f), w, h);
    // Left, top, right, bottom: "8;7;36;7". The right margin includes the 28 of the buttons, which
    // keeps the text from running under them.
    m_margins = TBString::FromInt(kMarginLeft) + u";" + TBString::FromInt(kMarginTop) + u";" +
                TBString::FromInt(kMarginRight + int(kButtonsWidth)) + u";" +
                TBString::FromInt(kMarginBottom);
}

void TBUIPUpDownEdit::OnRectChanged()
{
    TBUIPEdit::OnRectChanged();
    // Otherwise the buttons would be drawn and hit where the first size put them.
    _Layout();
    RequestRedraw();
}

void TBUIPUpDownEdit::SetVisibleChars(i32 count)
{
    TBUIPEdit::SetVisibleChars(count);
    _Layout();
}

// In the number modes, pulls a value outside m_minimum to m_maximum back to the bound it passed
// before the base class handles the focus change. With a maximum of 100, 250 becomes 100.
void TBUIPUpDownEdit::SetFocus(bool focused)
{
    if (!m_upPressed)
    {
        i32 const mode = GetMode();
        if (mode == ModeNumber || mode == ModeNumberUnit)
        {
            float const value = GetValue();
            float clamped = value;
            if (value > m_maximum)
                clamped = m_maximum;
            else if (m_minimum > value)
                clamped = m_minimum;
            if (clamped != value)
            {
                if (mode == ModeNumberUnit)
                    (void)SetValue(clamped, GetUnit());
                else
                    (void)SetValue(clamped);
            }
        }
    }
    TBUIPEdit::SetFocus(focused);
}

// Snaps the value to multiples of the step instead of just adding it, then clamps it to the range.
// With a step of 500 cents, 7.30 is 730 cents and r is 230: up gives 730 + 500 - 230 = 1000, or
// 10; down gives 730 - 230 = 500, or 5. From 10, r is 0, so down takes a full step to 5.
void TBUIPUpDownEdit::Step(int direction)
{
    i32 const mode = GetMode();
    if (mode != ModeNumber && mode != ModeNumberUnit)
        return;
    // Whole cents make the remainder below exact; in binary fractions 0.3 is not an exact multiple
    // of 0.1.
    i64 const cents = Cents(double(GetValue()));
    // The step counts in the format's unit: its whole part read back through the format.
    double const whole = std::trunc(double(m_step));
    // The range is checked on the double, since converting one outside the int range is undefined.
    int const stepInt =
        whole > 2147483647.0 ? 2147483647 : (whole < -2147483647.0 ? -2147483647 : int(whole));
    double parsed = 0.0;
    {
        TBError::ReentryProtection quiet;
        // A step "5" that the format reads as 0.05 becomes 5 cents, so the step follows the
        // field's notation. Parse returns non-zero on failure, and parsed is then reset to drop
        // any partial result.
        if (GetFormat().Parse(TBString::FromInt(stepInt), parsed, 1))
            parsed = 0.0;
    }
    i64 const stepCents = Cents(parsed);
    i64 next = 0;
    if (stepCents != 0)
    {
        i64 const r = cents - stepCents * (cents / stepCents);
        if (direction > 0)
            next = cents + stepCents - r;
        else
            next = r == 0 ? cents - stepCents : cents - r;
    }
    float n = float(double(next) / kCents);
    // The range wins over the multiples: with a step of 30 and a maximum of 100, up from 90 gives
    // 100, not 120.
    if (n > m_maximum)
        n = m_maximum;
    else if (m_minimum > n)
        n = m_minimum;
    if (mode == ModeNumberUnit)
        (void)SetValue(n, GetUnit());
    else
        (void)SetValue(n);
}

// Stops the pending delays as well as the running repeats, as a delay left alone would start a
// repeat after the release.
void TBUIPUpDownEdit::_StopRepeats()
{
    (void)m_repeatUp->Stop();
    (void)m_delayUp->Stop();
    (void)m_repeatDown->Stop();
    (void)m_delayDown->Stop();
}

void TBUIPUpDownEdit::OnEnter()
{
    R<TBUIPUpDownEdit> self(this);
    TBUIPControl::OnEnter();
    if (!!self)
        RequestRedraw();
}

void TBUIPUpDownEdit::OnLeave()
{
    // Flags and timers are dealt with before the base call, so nothing here touches the widget
    // after it.
    m_upPressed = m_downPressed = m_upHovered = m_downHovered = 0;
    _StopRepeats();
    TBWUIWidget::SetCursor(CursorArrow);
    RequestRedraw();
    TBUIPControl::OnLeave();
}

void TBUIPUpDownEdit::OnMoveOver(TBPoint2 const& point)
{
    if (!IsEnabled())
        return;
    bool const up = m_upRect.Contains(point);
    bool const down = !up && m_downRect.Contains(point);
    m_upHovered = up ? 1 : 0;
    m_downHovered = down ? 1 : 0;
    TBWUIWidget::SetCursor(up || down ? CursorArrow : CursorIBeam);
    RequestRedraw();
}

void TBUIPUpDownEdit::OnPressed(TBPoint2 const& point)
{
    if (!IsEnabled())
        return;
    TBUIPEdit::OnPressed(point);
    // The press itself does not step: the first step comes from the repeat timer, after the delay
    // of 0.5 seconds, or from OnClick.
    if (m_upRect.Contains(point))
    {
        m_upPressed = 1;
        (void)m_delayUp->Start(kDelaySeconds);
    }
    else if (m_downRect.Contains(point))
    {
        m_downPressed = 1;
        (void)m_delayDown->Start(kDelaySeconds);
    }
    else
        return;
    RequestRedraw();
}

void TBUIPUpDownEdit::OnReleased(TBPoint2 const& point)
{
    if (!IsEnabled())
        return;
    TBUIPEdit::OnReleased(point);
    m_upPressed = m_downPressed = 0;
    RequestRedraw();
    _StopRepeats();
}

void TBUIPUpDownEdit::_ButtonClick(int direction)
{
    R<TBUIPUpDownEdit> self(this);
    // The field gives its text back first (and may clamp it); its handlers may delete it.
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    if (!self)
        return;
    Step(direction);
    RequestRedraw();
    (void)m_report->Start(kReportSeconds);
}

void TBUIPUpDownEdit::OnClick(TBPoint2 const& point)
{
    if (!IsEnabled())
        return;
    if (m_upRect.Contains(point))
        _ButtonClick(+1);
    else if (m_downRect.Contains(point))
        _ButtonClick(-1);
    else
        TBUIPEdit::OnClick(point);
}

void TBUIPUpDownEdit::OnDoubleClick(TBPoint2 const& point)
{
    if (!IsEnabled())
        return;
    if (m_upRect.Contains(point) || m_downRect.Contains(point))
        return;
    TBUIPEdit::OnDoubleClick(point);
}

// Stops its own timer first, as it would otherwise time out again, then hands over to the repeat,
// which steps every 0.1 seconds.
void TBUIPUpDownEdit::_OnDelayUp(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    (void)m_delayUp->Stop();
    (void)m_repeatUp->Start(kRepeatSeconds);
}

// Held steps do not start m_report; only _ButtonClick does, so the repeats alone fire no
// ButtonClick.
void TBUIPUpDownEdit::_OnRepeatUp(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Step(+1);
    RequestRedraw();
}

void TBUIPUpDownEdit::_OnDelayDown(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    (void)m_delayDown->Stop();
    (void)m_repeatDown->Start(kRepeatSeconds);
}

void TBUIPUpDownEdit::_OnRepeatDown(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Step(-1);
    RequestRedraw();
}

void TBUIPUpDownEdit::_OnReport(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    (void)m_report->Stop();
    Fire(EventButtonClick(), R<TBObject>());
}

void TBUIPUpDownEdit::_DrawButton(TBUIPainter& painter, TBRect const& rect, bool pressed, bool hovered,
                                  char16_t const* normal, char16_t const* over, char16_t const* down)
{
    // Each picture at its own size from the button's top, squeezed when the button is lower.
    auto draw = [&](char16_t const* url)
    {
        R<TBUIImage> const image = TBUIPImage::GetCachedImage(url);
        if (!image)
            return;
        TBVector2 const size = image->GetSize();
        // A field of height 0 gives the lower button a height of -1, which max() turns into 0.
        TBRect const to(rect.left, rect.top, rect.left + size.x,
                        rect.top + std::min(size.y, std::max(0.0f, rect.GetHeight())));
        (void)painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), to, 0, TBUIColor(0xFFFFFFFFu));
    };
    draw(pressed ? down : normal);
    if (hovered)
        draw(over);
}

// The order matters: background, buttons, then the edit's text, and for a disabled field a cover
// over everything. The style values have to be set before TBUIPEdit::Paint, which draws with them.
void TBUIPUpDownEdit::Paint(TBUIPainter& painter)
{
    if (!m_textArea)
        _Layout();
    R<TBUIImage> const background = TBUIPImage::GetCachedImage(kBackgroundPicture);
    if (!!background)
        (void)painter.DrawImageStretched(background, m_textArea, kColumns, 3, kRows, 3);
    // A disabled field may still carry pressed or hovered flags, as the pointer methods return
    // early then; they are masked here.
    bool const enabled = IsEnabled();
    _DrawButton(painter, m_upRect, enabled && m_upPressed, enabled && m_upHovered, kUpPicture,
                kUpHoveredPicture, kUpPressedPicture);
    _DrawButton(painter, m_downRect, enabled && m_downPressed, enabled && m_downHovered, kDownPicture,
                kDownHoveredPicture, kDownPressedPicture);
    // The edit draws its text inside the margins, without a frame and over the picture.
    TBString const styleClass = GetStyleClass();
    if (GetStyleValue(styleClass, StyleKeys::kBorder) != u"false")
        SetBorder(false);
    (void)SetBorderHighlightColor(u"00ffffff");
    (void)SetStyleValue(styleClass, StyleKeys::kHighlightColor, u"ffdfdfdf");
    (void)SetStyleValue(styleClass, StyleKeys::kBackgroundColor, u"00ffffff");
    (void)SetStyleValue(styleClass, StyleKeys::kMargins, m_margins);
    TBUIPEdit::Paint(painter);
    if (enabled)
        return;
    TBRect const& rect = GetRect();
    painter.SetColor(TBUIColor(kDisabledCover));
    (void)painter.FillRect(TBRect(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight()));
}
