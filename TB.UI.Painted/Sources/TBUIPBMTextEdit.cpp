/*
 * A multi-line text field with wrapped lines, a caret, a selection and an optional outside scroll
 * bar. Text and caret live in m_core; m_wrapped holds the line layout over it and is brought up to
 * date through _Lines. Keys and Return produce a Change, which _ChangeText stores and announces,
 * after which the view scrolls to the caret. SetText and the loss of focus store text without
 * TextChanged. Paint draws the skin, then just the lines in view, then the caret.
 */
#include "TBUIPBMTextEdit.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBSettings.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainter.h"
#include "TBWUIContainer.h"
#include "TBWUIKeyboard.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
using Keys = TBUIPEditBase::StyleKeys;
constexpr char16_t kEventTextChanged[] = u"TBUIPBMTextEdit::TextChanged";
constexpr char16_t kEventTextKillFocus[] = u"TBUIPBMTextEdit::TextKillFocus";
const TBEventRegister kRegisterTextChanged(u"TBUIPBMTextEdit", u"TextChanged", TBEvent(kEventTextChanged));
const TBEventRegister kRegisterTextKillFocus(u"TBUIPBMTextEdit", u"TextKillFocus",
                                             TBEvent(kEventTextKillFocus));

constexpr i32 kDefaultLines = 4;
constexpr i32 kDefaultVisibleChars = 20;
constexpr float kMeasureBox = 1000.0f;
// The first line height, before a paint measures it: the height of "0" times 76 / 64.
constexpr float kFirstLineHeight = 76.0f / 64.0f;
// Left and top, lines wrapped.
constexpr int kAlignLeftTop = 5;
// What the view keeps below the caret's baseline.
constexpr float kCaretMargin = 3.0f;
// Two units, a newline and a zero-width space, so each Return adds two to the text length though
// the second unit has no width.
constexpr char16_t kBreak[] = u"\n\u200B";
constexpr char16_t kClear[] = u"00ffffff";
constexpr char16_t kWhite[] = u"ffffffff";
constexpr float kFieldBorder = 3.0f;

// "0" measured in the font.
TBVector2 ZeroSize(TBWUIWidget& widget, TBUIFont const& font)
{
    // The size goes in as the room offered to the text and comes back as the measured size.
    TBVector2 size(kMeasureBox, kMeasureBox);
    widget.MeasureText(font, u"0", size);
    return size;
}
} // namespace

constexpr char16_t TBUIPBMTextEdit::kFieldImage[];

TBUIPBMTextEdit::TBUIPBMTextEdit(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPEditBase(name, parent, kDefaultVisibleChars), m_lines(kDefaultLines), m_lineHeight(0.0f),
      m_mainColor(u"ff000000"), m_textColor(u"ff666666"), m_margins(u"8;8;7;7"), m_labelLevel(u"30"),
      m_wrapped(m_core)
{
    m_core.SetHardBreaks(true);
    m_ghostLabel = GetNLSText(u"Title", TBString());
    int found = 0;
    m_mainColor = TBSettings::Get(u"Config", u"Style")->strings.Get(u"MainColor", found);
    // With no such setting the colour is an empty string, not the default from the initialiser
    // list.
    if (!found)
        m_mainColor = TBString();
    // A field made in code looks as one made from a layout.
    SetFont(GetStyleFont(TBUIPLabel::StyleKeys::kLevelClass + m_labelLevel, TBUIPLabel::StyleKeys::kFont));
    SetStyleValue(GetStyleClass(), Keys::kMargins, m_margins);
    // An estimate for code that needs a line height before the first paint, such as scrolling to
    // the caret; Paint replaces it with the measured height.
    m_lineHeight = ZeroSize(*this, GetFont()).y * kFirstLineHeight;
}

TBUIPBMTextEdit::~TBUIPBMTextEdit()
{
    // The bar is held by reference and may live on, so its callback into this field is removed
    // first.
    if (!!m_scrollBar)
        m_scrollBar->Disconnect(m_scrollBarCallback);
    m_floatingEditor.Delete();
}

TBEvent TBUIPBMTextEdit::EventTextChanged()
{
    return TBEvent(kEventTextChanged);
}

TBEvent TBUIPBMTextEdit::EventTextKillFocus()
{
    return TBEvent(kEventTextKillFocus);
}

u32 TBUIPBMTextEdit::Init(TBXmlDom const& element)
{
    if (TBUIPEditBase::Init(element))
        return 1;
    int found = 0;
    TBString const& lines = element.attributes.Get(u"Lines", found);
    if (found)
        SetLines(lines.ToInt());
    _InitGhostLabel(element);
    SetFont(GetStyleFont(TBUIPLabel::StyleKeys::kLevelClass + m_labelLevel, TBUIPLabel::StyleKeys::kFont));
    SetStyleValue(GetStyleClass(), Keys::kMargins, m_margins);
    return 0;
}

TBVector2 TBUIPBMTextEdit::GetMinSize()
{
    // Room for m_visibleChars digits "0" across and m_lines of them down, plus the margins. Real
    // text in a proportional font may fit more or fewer characters.
    TBVector2 size = ZeroSize(*this, GetFont());
    size.x *= float(m_visibleChars);
    size.y *= float(m_lines);
    return _WithMargins(size);
}

TBString TBUIPBMTextEdit::GetDumpText()
{
    return m_core.GetText();
}

// Reduces the step from the current text to the new one to a single replacement by skipping the
// common start and end. "abcd" to "abXd" gives start 2, removed 1, inserted "X". Returns false and
// leaves the change alone if the texts are equal. With whole set, a change that replaces
// everything leaves inserted empty, because the caller hands over the full text itself.
bool TBUIPBMTextEdit::_ChangeTo(TBString const& text, TBUIPEditCore::Change& change, bool whole) const
{
    char16_t const* now = m_core.GetUnits();
    char16_t const* to = text.GetChars();
    i32 const nowLength = m_core.GetLength();
    i32 const toLength = text.GetLength();
    i32 const shorter = std::min(nowLength, toLength);
    i32 same = 0;
    while (same < shorter && now[same] == to[same])
        same++;
    if (same == nowLength && same == toLength)
        return false;
    i32 sameEnd = 0;
    // The limit keeps the common end from overlapping the common start. From "aa" to "aaa" the
    // start already takes both units, so the end takes none and one "a" is inserted.
    while (sameEnd < shorter - same && now[nowLength - 1 - sameEnd] == to[toLength - 1 - sameEnd])
        sameEnd++;
    change.start = same;
    change.removed = nowLength - same - sameEnd;
    i32 const inserted = toLength - same - sameEnd;
    bool const replacesAll = same == 0 && change.removed == nowLength;
    change.inserted = inserted > 0 && !(whole && replacesAll) ? TBString(to + same, inserted) : TBString();
    return true;
}

void TBUIPBMTextEdit::_Store(TBUIPEditCore::Change const& change)
{
    // The core changes first: the line layout is built over it and is then told which stretch was
    // replaced, as start, removed and inserted lengths.
    m_core.Apply(change);
    m_wrapped.Edit(GetFont(), _TextArea(), change.start, change.removed, change.inserted.GetLength());
}

void TBUIPBMTextEdit::SetText(TBString const& text)
{
    TBUIPEditCore::Change change;
    // Passing whole means that change.inserted may be empty for a full replacement. Such a change
    // must not reach _Store, which would only delete the text; the test below sends it to
    // m_core.SetText instead.
    if (!_ChangeTo(text, change, true))
        return;
    if (change.start == 0 && change.removed == m_core.GetLength())
    {
        // A text of its own: shared with the caller, not copied into the change.
        m_core.SetText(text);
        m_wrapped.Invalidate();
    }
    else
        _Store(change);
    // The anchor and caret date from the old text, so they go through Select again now that the
    // text is replaced.
    m_core.Select(m_core.GetAnchor(), m_core.GetCaret());
    RequestRedraw();
}

void TBUIPBMTextEdit::ChangeText(TBString const& text)
{
    TBUIPEditCore::Change change;
    if (_ChangeTo(text, change))
        _ChangeText(change);
}

void TBUIPBMTextEdit::_ChangeText(TBUIPEditCore::Change const& change)
{
    // A change without effect fires no event.
    if (!m_core.Changes(change))
        return;
    _Store(change);
    // A handler of TextChanged may delete the field, so alive is tested before anything of it is
    // used again.
    R<TBUIPBMTextEdit> const alive(this);
    Fire(EventTextChanged(), R<TBObject>());
    if (!!alive)
        RequestRedraw();
}

void TBUIPBMTextEdit::SetLines(i32 lines)
{
    if (lines == m_lines)
        return;
    m_lines = lines;
    // The line count is part of GetMinSize, so the layout has to be computed again.
    InvalidateLayout();
}

TBUIPTextLines& TBUIPBMTextEdit::_Lines()
{
    // Code that needs line geometry asks here, so a new font or text area is taken into account
    // before positions are read.
    m_wrapped.Update(GetFont(), _TextArea());
    return m_wrapped;
}

TBPoint2 TBUIPBMTextEdit::GetCaretPoint(i32 index)
{
    return _Lines().GetPoint(index);
}

i32 TBUIPBMTextEdit::_Settle(i32 index) const
{
    return m_core.Clipped(index);
}

i32 TBUIPBMTextEdit::GetIndexAt(TBPoint2 const& point)
{
    TBUIPTextLines& lines = _Lines();
    TBRect const area = _TextArea();
    // A point left of the text area counts as its left edge: the start of that line.
    float const x = std::max(point.x, area.left);
    // A line's rows run from its top down to the next line's, as its caret and highlight stand:
    // its baseline lies that far below its top. A point above the first line is on it.
    float const y = point.y + m_scroll.y + (lines.GetLineY(0) - area.top);
    i32 const line = std::min(std::max(0, lines.GetLastLineAbove(y)), lines.GetLineCount() - 1);
    return std::max(0, _LastAtOrLeft(line, x));
}

// Finds the last index whose x is not right of the given x, searching this line and then the ones
// above it. With xs of 8, 14 and 20, an x of 15 gives the line's index 1. Returns -1 when no line
// has one, which the callers turn into 0.
i32 TBUIPBMTextEdit::_LastAtOrLeft(i32 line, float x)
{
    TBUIPTextLines& lines = _Lines();
    for (; line >= 0; line--)
    {
        TBTList<float> const& xs = lines.GetXs(line);
        for (i32 i = xs.GetCount() - 1; i >= 0; i--)
            if (xs[i] <= x)
                return _Settle(lines.GetLineStart(line) + i);
    }
    return -1;
}

i32 TBUIPBMTextEdit::_Home(i32 caret)
{
    TBUIPTextLines& lines = _Lines();
    return _Settle(lines.GetLineStart(lines.GetLineOf(caret)));
}

i32 TBUIPBMTextEdit::_End(i32 caret)
{
    TBUIPTextLines& lines = _Lines();
    i32 const line = lines.GetLineOf(caret);
    // The last line has no following line to measure from, so its end is the text length.
    // Elsewhere the end is one before the next line's start: if that starts at 12, the caret goes
    // to 11.
    if (line + 1 >= lines.GetLineCount())
        return m_core.GetLength();
    return _Settle(lines.GetLineStart(line + 1) - 1);
}

i32 TBUIPBMTextEdit::_Up(i32 caret)
{
    if (caret < 1)
        return caret;
    TBUIPTextLines& lines = _Lines();
    i32 const at = lines.GetLineOf(caret);
    // The column comes from the caret's present place and is not remembered, so passing through a
    // short line moves later steps to that line's column.
    float const x = lines.GetX(at, caret);
    float const y = lines.GetLineY(at);
    // From the nearest line above the caret's.
    i32 line = at - 1;
    // Skips lines that are not strictly higher. If none is left, line is -1 and the result is 0,
    // so Up on the first line goes to the start of the text.
    while (line >= 0 && !(lines.GetLineY(line) < y))
        line--;
    return std::max(0, _LastAtOrLeft(line, x));
}

i32 TBUIPBMTextEdit::_Down(i32 caret)
{
    TBUIPTextLines& lines = _Lines();
    i32 const at = lines.GetLineOf(caret);
    float const x = lines.GetX(at, caret);
    float const y = lines.GetLineY(at);
    // On the nearest line below with an index at or left of the caret's x: the last index of the
    // run of such indexes that starts at the first one.
    for (i32 line = at + 1; line < lines.GetLineCount(); line++)
    {
        if (!(lines.GetLineY(line) > y))
            continue;
        TBTList<float> const& xs = lines.GetXs(line);
        for (i32 i = 0; i < xs.GetCount(); i++)
            if (xs[i] <= x)
            {
                while (i + 1 < xs.GetCount() && xs[i + 1] <= x)
                    i++;
                return _Settle(lines.GetLineStart(line) + i);
            }
    }
    // With no line below that qualifies, the caret goes to the end of the text.
    return m_core.GetLength();
}

// Handles the moves that depend on the wrapped lines, with or without Shift, and the two word
// moves with Shift. Returns false for any other key, plain Ctrl+Left and Ctrl+Right included, and
// OnKeyPress then gives it to _ApplyKey.
bool TBUIPBMTextEdit::_MoveKey(TBString const& key)
{
    bool const shift = key.StartsWith(u"Shift+");
    // Cuts the six characters of "Shift+" so that one table of moves serves both cases.
    TBString const move = shift ? key.Mid(6, -1) : key;
    i32 (TBUIPBMTextEdit::*step)(i32) = nullptr;
    if (move == TBWUIKeyboard::kKeyHome)
        step = &TBUIPBMTextEdit::_Home;
    else if (move == TBWUIKeyboard::kKeyEnd)
        step = &TBUIPBMTextEdit::_End;
    else if (move == TBWUIKeyboard::kKeyUp)
        step = &TBUIPBMTextEdit::_Up;
    else if (move == TBWUIKeyboard::kKeyDown)
        step = &TBUIPBMTextEdit::_Down;
    i32 const caret = m_core.GetCaret();
    i32 to = caret;
    if (step != nullptr)
        to = (this->*step)(caret);
    else if (shift && move == u"Ctrl+Left")
        to = m_core.WordLeft(caret);
    else if (shift && move == u"Ctrl+Right")
        to = m_core.WordRight(caret);
    else
        return false;
    // Without Shift the anchor of -1 drops the selection. With Shift an existing anchor stays put,
    // and otherwise the selection starts at the caret's old place.
    if (!shift)
        m_core.Select(-1, to);
    else
        m_core.Select(m_core.HasSelection() ? m_core.GetAnchor() : caret, to);
    return true;
}

void TBUIPBMTextEdit::_Apply(TBUIPEditCore::KeyResult result, TBUIPEditCore::Change const& change)
{
    if (result == TBUIPEditCore::KeyDone)
        return;
    R<TBUIPBMTextEdit> const alive(this);
    // A caret move brings an empty change, for which _ChangeText would not redraw, so the redraw
    // is asked for here.
    if (result == TBUIPEditCore::KeyRow)
        RequestRedraw();
    _ChangeText(change);
    if (!!alive)
        _ScrollToCaret();
}

void TBUIPBMTextEdit::OnKeyPress(TBString const& key)
{
    if (!_TakesKey())
        return;
    TBString const name = _KeyName(key);
    // The core has no such row here: the multi-line table has none.
    if (name == u"Shift+Backspace")
        return;
    m_core.Select(m_core.GetAnchor(), m_core.GetCaret());
    if (_MoveKey(name))
    {
        _Apply(TBUIPEditCore::KeyRow, TBUIPEditCore::Change());
        return;
    }
    _ApplyKey(name);
}

void TBUIPBMTextEdit::OnReturn()
{
    if (!_TakesKey())
        return;
    TBUIPEditCore::Change change;
    // Insert fills in the change from the caret and selection; _ChangeText below stores it and
    // fires the event.
    m_core.Insert(kBreak, change);
    R<TBUIPBMTextEdit> const alive(this);
    RequestRedraw();
    _ChangeText(change);
    if (!!alive)
        _ScrollToCaret();
}

float TBUIPBMTextEdit::_ClampScroll(float y)
{
    TBUIPTextLines& lines = _Lines();
    // The scroll end is the last baseline plus the margin. With that end at 100 and a height of 60
    // the scroll stays within 0 to 40. The outer max comes last because a text shorter than the
    // view gives a negative limit, which must become 0.
    float const end = lines.GetLineY(lines.GetLineCount() - 1) + kCaretMargin;
    return std::max(0.0f, std::min(y, end - GetRect().GetHeight()));
}

void TBUIPBMTextEdit::_ScrollToCaret()
{
    TBUIPTextLines& lines = _Lines();
    float const height = GetRect().GetHeight();
    float y = m_scroll.y;
    i32 const index = std::max(0, std::min(m_core.GetCaret(), m_core.GetLength()));
    float const caret = lines.GetLineY(lines.GetLineOf(index)) + kCaretMargin;
    // The caret's line ends below the view: scroll just far enough to show it. With a height of
    // 60, no scroll and a caret bottom of 80, y becomes 20.
    if (caret > height + y)
        y = caret - height;
    else if (y + kCaretMargin > caret - m_lineHeight)
        // The caret's line starts above the view: up by a line at least, and as far as its top.
        y = std::min(y - m_lineHeight, caret - m_lineHeight - kCaretMargin);
    y = _ClampScroll(y);
    // Nothing moved, so neither a redraw nor a bar update is needed.
    if (y == m_scroll.y)
        return;
    m_scroll.y = y;
    RequestRedraw();
    _UpdateScrollBar();
}

void TBUIPBMTextEdit::SetScrollBar(R<TBUIPScrollBar> const& bar)
{
    if (bar == m_scrollBar)
        return;
    // The old bar is disconnected before it is replaced; otherwise its drags would still reach
    // this field. A null bar just detaches the old one.
    if (!!m_scrollBar)
        m_scrollBar->Disconnect(m_scrollBarCallback);
    m_scrollBar = bar;
    m_scrollBarCallback = 0;
    if (!bar)
        return;
    m_scrollBarCallback = bar->Connect(R<TBObject>(this), TBUIPWidget::EventDrag(),
                                       &TBUIPBMTextEdit::_OnScrollBarDrag, R<TBObject>());
    _UpdateScrollBar();
}

void TBUIPBMTextEdit::_UpdateScrollBar()
{
    if (!m_scrollBar)
        return;
    TBUIPTextLines& lines = _Lines();
    // Uses the same text end as _ClampScroll, so the bar's far position and the scroll limit
    // agree.
    m_scrollBar->SetRange(lines.GetLineY(lines.GetLineCount() - 1) + kCaretMargin, GetRect().GetHeight());
    m_scrollBar->SetPosition(m_scroll.y);
}

void TBUIPBMTextEdit::_OnScrollBarDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_scrollBar)
        return;
    float const y = _ClampScroll(m_scrollBar->GetPosition());
    if (y == m_scroll.y)
        return;
    // The bar is not written from here; the paint that follows passes it the clamped position.
    m_scroll.y = y;
    RequestRedraw();
}

void TBUIPBMTextEdit::SetFocus(bool focused)
{
    // Everything below is for losing focus; gaining it ends here.
    if (!_StoreFocus(focused) || focused)
        return;
    if (!!m_floatingEditor)
    {
        // The editor's text, without TextChanged.
        TBUIPEditCore::Change change;
        // The editor's text must be taken over before the editor is deleted.
        if (_ChangeTo(m_floatingEditor->GetText(), change))
            _Store(change);
        m_core.Select(m_core.GetAnchor(), m_core.GetCaret());
        m_floatingEditor.Delete();
    }
    m_blink->Stop();
    // Fired last, after the text is stored and the editor is gone, so a handler sees the final
    // text and nothing of the field is used afterwards.
    Fire(EventTextKillFocus(), R<TBObject>());
}

void TBUIPBMTextEdit::OnRectChanged()
{
    // While the floating editor is open it has to follow the field's new rectangle.
    if (!!m_floatingEditor)
        m_floatingEditor->Reposition(GetRect(), GetParent(), 0);
}

void TBUIPBMTextEdit::OnEnter()
{
    TBUIPControl::OnEnter();
    TBWUIWidget::SetCursor(CursorIBeam);
    RequestRedraw();
}

void TBUIPBMTextEdit::OnWheel(TBPoint2 const& point, float delta)
{
    if (!!m_scrollBar)
        m_scrollBar->OnWheel(point, delta);
    else
        TBUIPControl::OnWheel(point, delta);
}

void TBUIPBMTextEdit::OnDoubleClick(TBPoint2 const& point)
{
    if (!IsEnabled() || !_TakeFocus())
        return;
    // The word under the point, ending after the nearer of its next space and its next break.
    i32 const index = GetIndexAt(point);
    // Starting one past the index keeps a click on a word's first letter in that word, where a
    // search from the index itself could step back to the word before.
    i32 const anchor = m_core.WordLeft(index + 1);
    i32 const space = m_core.Find(u' ', index);
    i32 const lineBreak = m_core.Find(u'\n', index);
    i32 end = space;
    if (space >= 0 && lineBreak >= 0)
        end = std::min(space, lineBreak);
    m_core.Select(index < 1 ? 0 : anchor, end >= 0 ? end + 1 : m_core.GetLength());
    RequestRedraw();
}

void TBUIPBMTextEdit::Paint(TBUIPainter& painter)
{
    TBString const styleClass = GetStyleClass();
    TBRect const& r = GetRect();
    TBRect const whole(0.0f, 0.0f, r.GetWidth(), r.GetHeight());
    bool const enabled = IsEnabled();
    bool const hovered = IsHovered();
    TBUIFont const font = GetFont();
    // Measured at each paint; the scroll steps, the caret and the search for the first visible
    // line below use it.
    m_lineHeight = ZeroSize(*this, font).y;

    // The skin, written into the field's own style.
    if (!m_focused && !hovered)
    {
        R<TBUIImage> const image = TBUIPImage::GetCachedImage(kFieldImage);
        TBVector2 const size = !!image ? image->GetSize() : TBVector2();
        // The picture needs at least one unit between its borders to stretch, so 7 by 7 is the
        // smallest that is drawn.
        if (size.x >= 2.0f * kFieldBorder + 1.0f && size.y >= 2.0f * kFieldBorder + 1.0f)
        {
            TBUIPainter::Stretch const columns[3] = {
                {kFieldBorder, 0.0f}, {size.x - 2.0f * kFieldBorder, 1.0f}, {kFieldBorder, 0.0f}};
            TBUIPainter::Stretch const rows[3] = {
                {kFieldBorder, 0.0f}, {size.y - 2.0f * kFieldBorder, 1.0f}, {kFieldBorder, 0.0f}};
            painter.DrawImageStretched(image, whole, columns, 3, rows, 3);
        }
        // A clear background lets the picture drawn above show through when PaintField runs.
        SetStyleValue(styleClass, Keys::kBackgroundColor, kClear);
    }
    else
    {
        // Focused or hovered, the field is plain white with the main colour as highlight border,
        // and the picture is not drawn.
        SetStyleValue(styleClass, Keys::kBackgroundColor, kWhite);
        SetStyleValue(styleClass, Keys::kBorderHighlightColor, m_mainColor);
    }
    SetStyleValue(styleClass, Keys::kBorderColor, u"002281D1");
    SetStyleValue(styleClass, Keys::kColor, u"ff333333");
    SetStyleValue(styleClass, Keys::kHighlightColor, u"ffdfdfdf");
    SetStyleValue(styleClass, Keys::kTextColor, m_textColor);
    _UpdateScrollBar();

    TBUIPEditCore::Look const look = TBUIPEditCore::PaintField(
        painter, *this, styleClass, whole, enabled, enabled && (hovered || m_focused), m_highlighted != 0);
    // The floating editor shows the text itself, so no text or caret is drawn here. This return
    // stands before PushClip and needs no Pop.
    if (!!m_floatingEditor)
        return;
    TBRect const area = _TextArea();
    i32 const length = m_core.GetLength();
    painter.SetFont(font);
    // Lines scrolled out of the text area are not drawn in the margins.
    painter.PushClip(TBRect(0.0f, area.top, whole.right, area.bottom));
    // The hint shows only in an empty field without focus. This early return must undo the clip
    // itself.
    if (length == 0 && !m_focused)
    {
        _PaintGhostLabel(painter, look, kAlignLeftTop, 1);
        painter.Pop();
        return;
    }

    // Only the lines in view, from the first one in view: a long text costs neither a layout nor
    // a walk of its lines per paint.
    TBUIPTextLines& lines = _Lines();
    char16_t const* units = m_core.GetUnits();
    float const scroll = m_scroll.y;
    float const baseline = lines.GetLineY(0) - area.top;
    i32 const selectionStart = m_core.GetSelectionStart();
    i32 const selectionEnd = selectionStart + m_core.GetSelectionLength();
    bool const selection = m_focused && m_core.HasSelection();
    TBUIColor const highlight = GetStyleColor(styleClass, Keys::kHighlightColor);
    // An empty text draws no lines, whatever count the layout reports.
    i32 const count = length > 0 ? lines.GetLineCount() : 0;
    // Gives a line's top in the field's coordinates: its baseline less the first line's offset and
    // the scroll.
    auto const top = [&](i32 line) { return lines.GetLineY(line) - baseline - scroll; };
    // The caret and the selection's highlight cover their line's rows from the line's top, no
    // more than the step to the next line: one line height above the baseline reaches into the
    // line above (its descenders hidden) and leaves the line's own bare.
    float const step = lines.GetLineY(1) - lines.GetLineY(0);
    float const lineHeight = step > 0.0f ? std::min(step, m_lineHeight) : m_lineHeight;
    i32 line = 0;
    for (i32 high = count; line < high;)
    {
        i32 const middle = line + (high - line) / 2;
        if (top(middle) + m_lineHeight >= area.top)
            high = middle;
        else
            line = middle + 1;
    }
    for (; line < count; line++)
    {
        // The line holds the units start..end - 1; its last caret index is end - 1, or the
        // length on the last line.
        i32 const start = lines.GetLineStart(line);
        i32 const last = lines.GetLineEnd(line) - 1;
        i32 const end = std::min(last + 1, length);
        float const lineTop = top(line);
        // Later lines lie lower still, so the walk can stop here.
        if (lineTop > area.bottom)
            break;
        // The highlight is drawn before the text so that the letters stay visible on it. Its ends
        // are cut to this line, so a selection over several lines is painted piece by piece.
        if (selection && selectionStart <= last && selectionEnd > start)
        {
            i32 const from = std::max(selectionStart, start);
            i32 const to = std::min(selectionEnd, last);
            painter.SetColor(highlight);
            painter.FillRect(
                TBRect(lines.GetX(line, from), lineTop, lines.GetX(line, to), lineTop + lineHeight));
        }
        TBString const text(units + start, end - start);
        TBRect const lineRect(area.left, lineTop, area.right, lineTop + 2.0f * m_lineHeight);
        // Without a border the text first gets an outline in the background colour, then its own
        // colour on top.
        if (!look.border)
        {
            painter.SetColor(look.background);
            painter.DrawTextOutline(text, lineRect, kAlignLeftTop);
        }
        painter.SetColor(look.text);
        (void)painter.DrawText(text, lineRect, kAlignLeftTop, 0);
    }
    if (m_focused && m_blink->IsShown())
    {
        painter.SetColor(look.text);
        // An empty text has no line to take the caret's place from, so it stands at the top left
        // of the text area.
        if (length == 0)
            painter.FillRect(TBRect(area.left, area.top, area.left + 1.0f, area.top + m_lineHeight));
        else
        {
            // Clamped because the caret is used to look up a line and its x.
            i32 const caret = std::max(0, std::min(m_core.GetCaret(), length));
            i32 const caretLine = lines.GetLineOf(caret);
            float const x = lines.GetX(caretLine, caret);
            painter.FillRect(TBRect(x, top(caretLine), x + 1.0f, top(caretLine) + lineHeight));
        }
    }
    painter.Pop();
}
