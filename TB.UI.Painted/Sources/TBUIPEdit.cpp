/*
 * Implements a single edit field that holds plain text, a password, a number, or a number with a
 * unit. m_core keeps the text, caret and selection, while m_mode decides how that text relates to
 * m_value and m_format. Keys pass through _ApplyKey or _Apply, and ChangeText stores the edited
 * text, updates the number and fires TextChanged; the setters store text without that event.
 * Losing the focus takes over a floating editor's result and shows numbers in their format again.
 * Paint and GetIndexAt both start from UpdateTextRect, so clicks land on the glyphs as drawn.
 */
#include "TBUIPEdit.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBFreetype.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPainter.h"
#include "TBWUIContainer.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t const* kStyleName = TBUIPEdit::StyleKeys::kStyleClass;
constexpr char16_t kEventTextChanged[] = u"TBUIPEdit::TextChanged";
constexpr char16_t kEventTextSetFocus[] = u"TBUIPEdit::TextSetFocus";
constexpr char16_t kEventTextKillFocus[] = u"TBUIPEdit::TextKillFocus";
constexpr char16_t kEventTextEnterFocus[] = u"TBUIPEdit::TextEnterFocus";
// Each registration uses the same name constant as its static Event method, so a listener found by
// name and one connected in code get the same event.
const TBEventRegister kRegisterTextChanged(u"TBUIPEdit", u"TextChanged", TBEvent(kEventTextChanged));
const TBEventRegister kRegisterTextSetFocus(u"TBUIPEdit", u"TextSetFocus", TBEvent(kEventTextSetFocus));
const TBEventRegister kRegisterTextKillFocus(u"TBUIPEdit", u"TextKillFocus", TBEvent(kEventTextKillFocus));
const TBEventRegister kRegisterTextEnterFocus(u"TBUIPEdit", u"TextEnterFocus", TBEvent(kEventTextEnterFocus));

// Width of a bordered field in "0" characters, unless m_visibleChars is changed.
constexpr i32 kDefaultVisibleChars = 8;
// Box handed to MeasureText, which replaces it with the measured extent.
constexpr float kMeasureBox = 1000.0f;
constexpr int kAlignLeftCentred = 1;

} // namespace

TBUIPEdit::TBUIPEdit(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPEditBase(name, parent, kDefaultVisibleChars), m_mode(ModeText), m_value(0.0f), m_scroll(0.0f)
{
    TBString const format = GetNLSText(u"Format", TBString());
    m_ghostLabel = GetNLSText(u"Title", TBString());
    if (!format.IsEmpty())
    {
        // A layout text that is no format leaves the edit a text field.
        TBError::ReentryProtection quiet;
        TBNumericFormat parsed;
        // On success the field starts as a number showing 0 in that format, since m_value was
        // initialised to 0.
        if (TBNumericFormat::Create(format, parsed) == 0)
            SetFormat(parsed);
    }
}

TBUIPEdit::~TBUIPEdit()
{
    m_floatingEditor.Delete();
}

TBEvent TBUIPEdit::EventTextChanged()
{
    return TBEvent(kEventTextChanged);
}

TBEvent TBUIPEdit::EventTextSetFocus()
{
    return TBEvent(kEventTextSetFocus);
}

TBEvent TBUIPEdit::EventTextKillFocus()
{
    return TBEvent(kEventTextKillFocus);
}

TBEvent TBUIPEdit::EventTextEnterFocus()
{
    return TBEvent(kEventTextEnterFocus);
}

TBString TBUIPEdit::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPEdit::Init(TBXmlDom const& element)
{
    if (TBUIPEditBase::Init(element))
        return 1;
    int found = 0;
    TBString const& format = element.attributes.Get(u"Format", found);
    if (found)
    {
        TBNumericFormat parsed;
        // Stricter than the constructor: a Format attribute that does not parse makes Init fail.
        if (TBNumericFormat::Create(format, parsed))
            return 1;
        SetFormat(parsed);
    }
    _InitGhostLabel(element);
    return 0;
}

bool TBUIPEdit::IsEditing()
{
    return m_mode == ModeNumber;
}

void TBUIPEdit::OnRectChanged()
{
}

TBString TBUIPEdit::GetDumpText()
{
    // What the field shows: a password's stars, never the password.
    return m_core.GetShownText();
}

TBVector2 TBUIPEdit::GetMinSize()
{
    TBString const styleClass = GetStyleClass();
    TBUIFont const font = GetFont();
    TBVector2 size(kMeasureBox, kMeasureBox);
    // A bordered field ignores its text: with "0" 7 wide and 8 visible characters it asks for 56
    // plus margins. A borderless one fits what it shows, so a password is measured by its stars
    // and an empty text field by its ghost label.
    if (GetStyleValue(styleClass, StyleKeys::kBorder) != u"false")
    {
        MeasureText(font, u"0", size);
        size.x *= float(m_visibleChars);
    }
    else
    {
        TBString measured = m_core.GetText();
        if (m_mode == ModePassword)
            measured = m_core.GetShownText();
        else if (m_mode == ModeText && measured.IsEmpty())
            measured = m_ghostLabel;
        MeasureText(font, measured, size);
    }
    return _WithMargins(size);
}

u32 TBUIPEdit::SetText(TBString const& text)
{
    // Also takes a number field out of its number mode, so m_format and m_value no longer shape
    // the text. TextChanged is not fired; ChangeText does that.
    m_mode = m_core.IsPassword() ? ModePassword : ModeText;
    if (text != m_core.GetText())
    {
        m_core.SetText(text);
        RequestRedraw();
    }
    return 0;
}

u32 TBUIPEdit::ChangeText(TBString const& text)
{
    // The same text fires nothing, so a TextChanged handler that writes the current text back does
    // not loop.
    if (text == m_core.GetText())
        return 0;
    m_core.SetText(text);
    if (m_mode == ModeNumber || m_mode == ModeNumberUnit)
    {
        // A text that is no number keeps the old value until the focus leaves.
        TBError::ReentryProtection quiet;
        // Parsed into a local, and before the event, so a failure leaves m_value alone and
        // handlers already see the new number.
        double value = 0.0;
        if (m_format.Parse(text, value, 1) == 0)
            m_value = float(value);
    }
    R<TBUIPEdit> const alive(this);
    Fire(EventTextChanged(), R<TBObject>());
    if (!!alive)
        RequestRedraw();
    return 0;
}

TBString TBUIPEdit::_Formatted() const
{
    TBString out;
    m_format.Format(out, double(m_value), 1);
    // The unit is appended as it is: 5 with "mm" gives "5mm", so a wanted space must be part of
    // the unit.
    return m_mode == ModeNumberUnit ? out + m_unit : out;
}

void TBUIPEdit::SetFormat(TBNumericFormat const& format)
{
    if (format == m_format && m_mode == ModeNumber)
        return;
    // Keeps m_value and only changes how it is shown. A field in ModeNumberUnit drops its unit
    // from the text, because the mode becomes ModeNumber.
    m_mode = ModeNumber;
    m_format = format;
    m_core.SetText(_Formatted());
    RequestRedraw();
}

u32 TBUIPEdit::SetValue(float value)
{
    // Setting the current value again leaves a half-typed text untouched.
    if (value == m_value && m_mode == ModeNumber)
        return 0;
    m_mode = ModeNumber;
    m_value = value;
    // _Formatted reads m_mode and m_value, so both must be stored before this call.
    m_core.SetText(_Formatted());
    RequestRedraw();
    return 0;
}

u32 TBUIPEdit::SetValue(float value, TBString const& unit)
{
    if (value == m_value && m_mode == ModeNumberUnit)
        return 0;
    m_mode = ModeNumberUnit;
    m_value = value;
    m_unit = unit;
    m_core.SetText(_Formatted());
    RequestRedraw();
    return 0;
}

void TBUIPEdit::SetBorder(bool border)
{
    SetStyleValue(GetStyleClass(), StyleKeys::kBorder, border ? u"true" : u"false");
    // GetMinSize sizes a bordered and a borderless field by different rules, so the layout has to
    // be redone.
    InvalidateLayout();
}

u32 TBUIPEdit::SetBorderHighlightColor(TBString const& color)
{
    TBUIColor parsed;
    {
        TBError::ReentryProtection quiet;
        // Exactly eight characters are required, so a six-digit colour is refused. On failure the
        // stored style stays as it was.
        if (color.GetLength() != 8 || parsed.FromString(color) != 0)
            return 1;
    }
    SetStyleValue(GetStyleClass(), StyleKeys::kBorderHighlightColor, parsed.ToString());
    return 0;
}

void TBUIPEdit::SetPassword(bool password)
{
    // Core flag and mode must both agree before this counts as no change, since SetValue can move
    // the mode to a number while the core stays a password. SetPassword(false) on a number field
    // returns here and keeps its number mode.
    if (password == m_core.IsPassword() && (m_mode == ModePassword) == password)
        return;
    m_core.SetPassword(password);
    m_mode = password ? ModePassword : ModeText;
    RequestRedraw();
    InvalidateLayout();
}

void TBUIPEdit::_Apply(TBUIPEditCore::KeyResult result, TBUIPEditCore::Change const& change)
{
    if (result == TBUIPEditCore::KeyDone)
        return;
    // ChangeText redraws only when the text differs, so KeyRow asks for its own redraw, and does
    // so first because a TextChanged handler may delete the edit.
    if (result == TBUIPEditCore::KeyRow)
        RequestRedraw();
    (void)ChangeText(m_core.Applied(change));
}

void TBUIPEdit::OnKeyPress(TBString const& key)
{
    if (!_TakesKey())
        return;
    TBString name = _KeyName(key);
    // In number modes the point key types the separator that the format uses: where that is a
    // comma, "." enters ",".
    if ((m_mode == ModeNumber || m_mode == ModeNumberUnit) && name == u".")
        name = TBNumericFormat::GetDecimalSeparator(1);
    _ApplyKey(name);
}

void TBUIPEdit::OnReturn()
{
    R<TBUIPEdit> const alive(this);
    // Focus is given up before the parent hears of the return. Handlers run by that may delete the
    // edit, hence the test before GetParent.
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    if (!alive)
        return;
    R<TBWUIContainer> const parent = GetParent();
    if (!!parent)
        parent->OnReturn();
}

void TBUIPEdit::SetFocus(bool focused)
{
    // Stops here when _StoreFocus reports nothing to do, so the focus events are not fired again.
    if (!_StoreFocus(focused))
        return;
    R<TBUIPEdit> const alive(this);
    if (focused)
    {
        Fire(EventTextSetFocus(), R<TBObject>());
        if (!!alive)
            Fire(EventTextEnterFocus(), R<TBObject>());
        return;
    }
    // Must come before the reformatting below, which writes m_value into the text; the other way
    // round the editor's number would not show.
    if (!!m_floatingEditor)
    {
        // The editor's result, without TextChanged.
        if (m_mode == ModeNumber || m_mode == ModeNumberUnit)
            m_value = m_floatingEditor->GetValue();
        else
            m_core.SetText(m_floatingEditor->GetText());
        m_floatingEditor.Delete();
    }
    // A typed number shows in its format again (an unparsed one as the old value).
    if (m_mode == ModeNumber || m_mode == ModeNumberUnit)
        m_core.SetText(_Formatted());
    // Fired once text and value are final: with a two-decimal format, a typed 3.5 already reads
    // 3.50 for the handlers.
    Fire(EventTextKillFocus(), R<TBObject>());
    if (!alive)
        return;
    m_blink->Stop();
    m_core.SetCaret(0);
}

float TBUIPEdit::GetCaretX(i32 index)
{
    TBTList<float> const& xs = m_core.GetCaretXs(GetFont());
    // Clamps to the known positions: with 4 entries, index 9 gives entry 3 and -2 gives entry 0.
    // The list must hold at least one entry.
    index = std::max(0, std::min(index, xs.GetCount() - 1));
    return xs[index];
}

// Not a plain getter: it brings m_scroll up to date first. Only the left edge moves with the
// scroll, so an area starting at 4 with a scroll of 30 gives a left of -26, and the right edge
// stays at the area's.
TBRect TBUIPEdit::UpdateTextRect()
{
    TBRect const area = _TextArea();
    TBString const align = GetStyleValue(GetStyleClass(), StyleKeys::kAlign);
    int alignment = 0; // left
    if (align == u"right")
        alignment = 1;
    else if (align == u"centered" || (align != u"left" && m_mode == ModeNumberUnit))
        alignment = 2;
    m_core.UpdateScroll(m_scroll, area.GetWidth(), alignment, GetFont());
    return TBRect(area.left - m_scroll, area.top, area.right, area.bottom);
}

i32 TBUIPEdit::GetIndexAt(TBPoint2 const& point)
{
    TBRect const text = UpdateTextRect();
    // Turns the point into a distance from the start of the text: with a left of -26, x = 10
    // becomes 36.
    return m_core.IndexAt(m_core.GetCaretXs(GetFont()), point.x - text.left);
}

void TBUIPEdit::OnDoubleClick(TBPoint2 const& point)
{
    // Focus is taken before the word is selected, since Paint shows a selection only in a focused
    // field.
    if (!IsEnabled() || !_TakeFocus())
        return;
    m_core.SelectWord(GetIndexAt(point));
    RequestRedraw();
}

void TBUIPEdit::OnEnter()
{
    TBUIPControl::OnEnter();
    if (IsEnabled())
        TBWUIWidget::SetCursor(CursorIBeam);
    RequestRedraw();
}

bool TBUIPEdit::_CutAndCopy()
{
    return m_mode != ModePassword;
}

void TBUIPEdit::Paint(TBUIPainter& painter)
{
    TBString const styleClass = GetStyleClass();
    TBRect const& rect = GetRect();
    TBRect const whole(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    bool const enabled = IsEnabled();
    bool const active = enabled && (IsHovered() || m_focused);

    TBUIPEditCore::Look const look =
        TBUIPEditCore::PaintField(painter, *this, styleClass, whole, enabled, active, m_highlighted != 0);
    TBUIColor const background = look.background;
    TBUIColor const text = look.text;
    bool const border = look.border;

    painter.SetFont(GetFont());
    // Every return below this needs its own Pop, or the clip would stay on the painter for
    // whatever is drawn next.
    painter.PushClip(whole);
    TBRect const textRect = UpdateTextRect();
    TBString const shown = m_core.GetShownText();
    // While a floating editor is open only the field itself is painted, so the text does not
    // appear twice.
    if (!!m_floatingEditor)
    {
        painter.Pop();
        return;
    }
    // A focused empty field skips the ghost label and goes on, so that its caret can be drawn.
    if (shown.IsEmpty() && !m_focused)
    {
        _PaintGhostLabel(painter, look, kAlignLeftCentred, 0);
        painter.Pop();
        return;
    }
    bool const selection = m_focused && m_core.HasSelection();
    TBUIColor const highlight = GetStyleColor(styleClass, StyleKeys::kHighlightColor);
    i32 const start = m_core.GetSelectionStart();
    // Spans the caret positions before the first and after the last selected character: start 2
    // and length 3 use positions 2 and 5.
    TBRect const selected(textRect.left + GetCaretX(start), textRect.top,
                          textRect.left + GetCaretX(start + m_core.GetSelectionLength()), textRect.bottom);
    // The text and its highlight between the side margins: a glyph scrolled half out at the left
    // would draw over the frame. Not cut above and below, where a low field (the up-down edit's)
    // has glyphs reach into the margins; nor the caret, which stands right of the last glyph.
    TBRect const area = _TextArea();
    painter.PushClip(TBRect(area.left, whole.top, area.right, whole.bottom));
    if (selection)
    {
        painter.SetColor(highlight);
        // The highlight goes down before the text, or it would cover the glyphs.
        painter.FillRect(selected);
    }
    // The background colour is passed only for a borderless field.
    m_core.DrawShownText(painter, textRect, area.right, GetFont(), text, border ? nullptr : &background);
    if (selection)
    {
        // The selected glyphs again, in the colour that stands out on the highlight: the text's
        // own colour may be as dark as a dark highlight.
        painter.PushClip(selected);
        m_core.DrawShownText(painter, textRect, area.right, GetFont(), highlight.GetContrastColor(), nullptr);
        painter.Pop();
    }
    // Drops the side-margin clip before the caret is drawn, which may stand beyond that area; the
    // clip to the whole field still holds.
    painter.Pop();
    if (m_focused && m_blink->IsShown())
    {
        // One pixel wide, on whole pixels.
        float const x = textRect.left + GetCaretX(std::min(m_core.GetCaret(), m_core.GetLength()));
        painter.FillRect(TBRect(x, textRect.top, x + 1.0f, textRect.bottom));
    }
    painter.Pop();
}
