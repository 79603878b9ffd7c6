#include "TBUIPBMTextEdit.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBFreetype.h"
#include "TBSettings.h"
#include "TBTimerEvent.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPImage.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainter.h"
#include "TBWUIContainer.h"
#include "TBWUIKeyboard.h"
#include "TBWUIMenu.h"
#include "TBWUIMenuItemButton.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventTextChanged[] = u"TBUIPBMTextEdit::TextChanged";
constexpr char16_t kEventTextKillFocus[] = u"TBUIPBMTextEdit::TextKillFocus";
const TBEventRegister kRegisterTextChanged(u"TBUIPBMTextEdit", u"TextChanged", TBEvent(kEventTextChanged));
const TBEventRegister kRegisterTextKillFocus(u"TBUIPBMTextEdit", u"TextKillFocus",
                                             TBEvent(kEventTextKillFocus));

constexpr i32 kDefaultLines = 4;
constexpr i32 kDefaultVisibleChars = 20;
constexpr float kBlinkSeconds = 0.5f;
constexpr float kMeasureBox = 1000.0f;
// The first line height, before a paint measures it: the height of "0" times 76 / 64.
constexpr float kFirstLineHeight = 76.0f / 64.0f;
// Left and top, lines wrapped.
constexpr int kAlignLeftTop = 5;
// What the view keeps below the caret's baseline.
constexpr float kCaretMargin = 3.0f;
constexpr char16_t kBreak[] = u"\n\u200B";
constexpr char16_t kClear[] = u"00ffffff";
constexpr char16_t kWhite[] = u"ffffffff";
constexpr float kFieldBorder = 3.0f;

// "0" measured in the font.
TBVector2 ZeroSize(TBWUIWidget& widget, TBUIFont const& font)
{
    TBVector2 size(kMeasureBox, kMeasureBox);
    widget.MeasureText(font, u"0", size);
    return size;
}
} // namespace

constexpr char16_t TBUIPBMTextEdit::kFieldImage[];

TBUIPBMTextEdit::TBUIPBMTextEdit(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_lines(kDefaultLines), m_visibleChars(kDefaultVisibleChars),
      m_caretShown(1), m_focused(0), m_highlighted(0), m_blinkTimer(new TBTimerEvent), m_lineHeight(0.0f),
      m_mainColor(u"ff000000"), m_textColor(u"ff666666"), m_margins(u"8;8;7;7"), m_labelLevel(u"30")
{
    m_core.SetHardBreaks(true);
    m_ghostLabel = GetNLSText(u"Title", TBString());
    int found = 0;
    m_mainColor = TBSettings::Get(u"Config", u"Style")->strings.Get(u"MainColor", found);
    if (!found)
        m_mainColor = TBString();
    // A field made in code looks as one made from a layout.
    SetFont(GetStyleFont(u"label-level" + m_labelLevel, u"font"));
    SetStyleValue(GetStyleClass(), u"margins", m_margins);
    m_lineHeight = ZeroSize(*this, GetFont()).y * kFirstLineHeight;
    m_blinkTimer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPBMTextEdit::_OnBlink,
                          R<TBObject>());
}

TBUIPBMTextEdit::~TBUIPBMTextEdit()
{
    if (!!m_scrollBar)
        m_scrollBar->Disconnect(m_scrollBarCallback);
    m_floatingEditor.Delete();
    m_blinkTimer->Stop();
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
    if (TBUIPControl::Init(element))
        return 1;
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    TBString const& visible = attributes.Get(u"VisibleChars", found);
    if (found)
        SetVisibleChars(visible.ToInt());
    TBString const& lines = attributes.Get(u"Lines", found);
    if (found)
        SetLines(lines.ToInt());
    TBString const& ghost = attributes.Get(u"GhostLabel", found);
    if (found)
        SetGhostLabel(ghost);
    SetFont(GetStyleFont(u"label-level" + m_labelLevel, u"font"));
    SetStyleValue(GetStyleClass(), u"margins", m_margins);
    return 0;
}

TBVector2 TBUIPBMTextEdit::GetMinSize()
{
    TBVector2 size = ZeroSize(*this, GetFont());
    size.x *= float(m_visibleChars);
    size.y *= float(m_lines);
    TBRect const margins = GetMargins();
    size.x += margins.left + margins.right;
    size.y += margins.top + margins.bottom;
    return size;
}

bool TBUIPBMTextEdit::AcceptsFocus()
{
    return IsEnabled();
}

TBString TBUIPBMTextEdit::GetDumpText()
{
    return m_core.GetText();
}

void TBUIPBMTextEdit::SetText(TBString const& text)
{
    if (text == m_core.GetText())
        return;
    m_core.SetText(text);
    m_core.Select(m_core.GetAnchor(), m_core.GetCaret());
    RequestRedraw();
}

void TBUIPBMTextEdit::ChangeText(TBString const& text)
{
    if (text == m_core.GetText())
        return;
    m_core.SetText(text);
    R<TBUIPBMTextEdit> const alive(this);
    Fire(EventTextChanged(), R<TBObject>());
    if (!!alive)
        RequestRedraw();
}

void TBUIPBMTextEdit::SetGhostLabel(TBString const& label)
{
    if (label == m_ghostLabel)
        return;
    m_ghostLabel = label;
    RequestRedraw();
}

void TBUIPBMTextEdit::SetVisibleChars(i32 count)
{
    if (count == m_visibleChars)
        return;
    m_visibleChars = count;
    InvalidateLayout();
}

void TBUIPBMTextEdit::SetLines(i32 lines)
{
    if (lines == m_lines)
        return;
    m_lines = lines;
    InvalidateLayout();
}

void TBUIPBMTextEdit::SetHighlighted(bool highlighted)
{
    u32 const value = highlighted ? 1 : 0;
    if (value == m_highlighted)
        return;
    m_highlighted = value;
    RequestRedraw();
}

void TBUIPBMTextEdit::SetFloatingEditor(R<TBUIPFloatingEditor> const& editor)
{
    m_floatingEditor = editor;
    RequestRedraw();
}

void TBUIPBMTextEdit::SetSelection(i32 anchor, i32 caret)
{
    m_core.Select(anchor, caret);
    RequestRedraw();
}

void TBUIPBMTextEdit::SelectAll()
{
    m_core.SelectAll(true);
    RequestRedraw();
}

TBTimerEvent* TBUIPBMTextEdit::GetBlinkTimerForTesting()
{
    return m_blinkTimer.Get();
}

void TBUIPBMTextEdit::_OnBlink(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    m_caretShown = m_caretShown ? 0 : 1;
    RequestRedraw();
}

void TBUIPBMTextEdit::_ShowCaret()
{
    m_caretShown = 1;
    m_blinkTimer->Start(kBlinkSeconds);
}

TBRect TBUIPBMTextEdit::GetMargins()
{
    // Four side widths ("left;top;right;bottom"), not a rectangle: only a missing value is empty.
    TBRect const margins = GetStyleRect(GetStyleClass(), u"margins");
    return margins == TBRect::Empty() ? TBRect() : margins;
}

TBRect TBUIPBMTextEdit::_TextArea()
{
    TBRect const margins = GetMargins();
    TBRect const& rect = GetRect();
    return TBRect(margins.left, margins.top, rect.GetWidth() - margins.right,
                  rect.GetHeight() - margins.bottom);
}

TBTList<TBPoint2> const& TBUIPBMTextEdit::_Points()
{
    TBString const& text = m_core.GetText();
    TBUIFont const font = GetFont();
    TBRect const area = _TextArea();
    if (m_points.GetCount() == text.GetLength() + 1 && text == m_pointsText && font == m_pointsFont &&
        area == m_pointsArea)
        return m_points;
    m_pointsText = text;
    m_pointsFont = font;
    m_pointsArea = area;
    m_points.RemoveAll();
    if (!text.IsEmpty() &&
        TBFreetype::GetInstance().GetCaretPositions(text, font, area, kAlignLeftTop, true, m_points) == 0 &&
        m_points.GetCount() == text.GetLength() + 1)
        return m_points;
    // The empty text, or a font that does not load: every index at the top-left.
    m_points.RemoveAll();
    for (i32 i = 0, length = text.GetLength(); i <= length; i++)
        m_points.Add(TBPoint2(area.left, area.top));
    return m_points;
}

TBPoint2 TBUIPBMTextEdit::GetCaretPoint(i32 index)
{
    TBTList<TBPoint2> const& points = _Points();
    return points[std::max(0, std::min(index, points.GetCount() - 1))];
}

i32 TBUIPBMTextEdit::_Settle(i32 index) const
{
    TBString const& text = m_core.GetText();
    index = std::max(0, std::min(index, text.GetLength()));
    if (TBUIPEditCore::InsidePair(text, index))
        index--;
    if (TBUIPEditCore::InsideBreak(text, index))
        index++;
    return index;
}

i32 TBUIPBMTextEdit::GetIndexAt(TBPoint2 const& point)
{
    TBTList<TBPoint2> const& points = _Points();
    // A point left of the text area counts as its left edge: the start of that line.
    float const x = std::max(point.x, _TextArea().left);
    float const y = point.y + m_scroll.y + m_lineHeight;
    for (i32 i = points.GetCount() - 1; i >= 0; i--)
        if (points[i].x <= x && points[i].y <= y)
            return _Settle(i);
    return 0;
}

i32 TBUIPBMTextEdit::_Home(i32 caret)
{
    TBTList<TBPoint2> const& points = _Points();
    float const line = points[caret].y;
    i32 i = caret;
    while (i >= 0 && !(points[i].y < line))
        i--;
    return _Settle(i + 1);
}

i32 TBUIPBMTextEdit::_End(i32 caret)
{
    TBTList<TBPoint2> const& points = _Points();
    i32 const length = points.GetCount() - 1;
    float const line = points[caret].y;
    for (i32 i = caret + 1; i <= length; i++)
        if (points[i].y > line)
            return _Settle(i - 1);
    return length;
}

i32 TBUIPBMTextEdit::_Up(i32 caret)
{
    if (caret < 1)
        return caret;
    TBTList<TBPoint2> const& points = _Points();
    TBPoint2 const at = points[caret];
    for (i32 i = caret - 1; i >= 0; i--)
        if (points[i].x <= at.x && points[i].y < at.y)
            return _Settle(i);
    return 0;
}

i32 TBUIPBMTextEdit::_Down(i32 caret)
{
    TBTList<TBPoint2> const& points = _Points();
    i32 const length = points.GetCount() - 1;
    TBPoint2 const at = points[caret];
    i32 i = caret + 1;
    while (i <= length && !(points[i].y > at.y && points[i].x <= at.x))
        i++;
    if (i > length)
        return length;
    float const line = points[i].y;
    while (i + 1 <= length && points[i + 1].y == line && points[i + 1].x <= at.x)
        i++;
    return _Settle(i);
}

bool TBUIPBMTextEdit::_MoveKey(TBString const& key)
{
    bool const shift = key.StartsWith(u"Shift+");
    TBString const move = shift ? key.Mid(6, -1) : key;
    i32 (TBUIPBMTextEdit::*step)(i32) = nullptr;
    if (move == TBWUIKeyboard::KeyHome)
        step = &TBUIPBMTextEdit::_Home;
    else if (move == TBWUIKeyboard::KeyEnd)
        step = &TBUIPBMTextEdit::_End;
    else if (move == TBWUIKeyboard::KeyUp)
        step = &TBUIPBMTextEdit::_Up;
    else if (move == TBWUIKeyboard::KeyDown)
        step = &TBUIPBMTextEdit::_Down;
    i32 const caret = m_core.GetCaret();
    i32 to = caret;
    if (step != nullptr)
        to = (this->*step)(caret);
    else if (shift && move == u"Ctrl+Left")
        to = TBUIPEditCore::WordLeft(m_core.GetText(), caret);
    else if (shift && move == u"Ctrl+Right")
        to = TBUIPEditCore::WordRight(m_core.GetText(), caret);
    else
        return false;
    if (!shift)
        m_core.Select(-1, to);
    else
        m_core.Select(m_core.HasSelection() ? m_core.GetAnchor() : caret, to);
    return true;
}

void TBUIPBMTextEdit::_Apply(TBUIPEditCore::KeyResult result, TBString const& working)
{
    if (result == TBUIPEditCore::KeyDone)
        return;
    R<TBUIPBMTextEdit> const alive(this);
    if (result == TBUIPEditCore::KeyRow)
        RequestRedraw();
    ChangeText(working);
    if (!!alive)
        _ScrollToCaret();
}

void TBUIPBMTextEdit::_Cut()
{
    TBString working;
    _Apply(m_core.Cut(working), working);
}

void TBUIPBMTextEdit::_Paste()
{
    TBString working;
    _Apply(m_core.Paste(working), working);
}

void TBUIPBMTextEdit::OnKeyPress(TBString const& key)
{
    if (!IsEnabled() || !!m_floatingEditor)
        return;
    _ShowCaret();
    TBString const name = key == TBWUIKeyboard::KeySpace ? TBString(u" ") : key;
    // The core has no such row here: the multi-line table has none.
    if (name == u"Shift+Backspace")
        return;
    m_core.Select(m_core.GetAnchor(), m_core.GetCaret());
    if (_MoveKey(name))
    {
        _Apply(TBUIPEditCore::KeyRow, m_core.GetText());
        return;
    }
    TBString working;
    _Apply(m_core.Key(name, working), working);
}

void TBUIPBMTextEdit::OnReturn()
{
    if (!IsEnabled() || !!m_floatingEditor)
        return;
    _ShowCaret();
    TBString working;
    m_core.Insert(kBreak, working);
    R<TBUIPBMTextEdit> const alive(this);
    RequestRedraw();
    ChangeText(working);
    if (!!alive)
        _ScrollToCaret();
}

float TBUIPBMTextEdit::_ClampScroll(float y)
{
    TBTList<TBPoint2> const& points = _Points();
    float const end = points[points.GetCount() - 1].y + kCaretMargin;
    return std::max(0.0f, std::min(y, end - GetRect().GetHeight()));
}

void TBUIPBMTextEdit::_ScrollToCaret()
{
    TBTList<TBPoint2> const& points = _Points();
    float const height = GetRect().GetHeight();
    float y = m_scroll.y;
    float const caret = points[std::min(m_core.GetCaret(), points.GetCount() - 1)].y + kCaretMargin;
    if (caret > height + y)
        y = caret - height;
    else if (y + kCaretMargin > caret - m_lineHeight)
        // The caret's line starts above the view: up by a line at least, and as far as its top.
        y = std::min(y - m_lineHeight, caret - m_lineHeight - kCaretMargin);
    y = _ClampScroll(y);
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
    TBTList<TBPoint2> const& points = _Points();
    m_scrollBar->SetRange(points[points.GetCount() - 1].y + kCaretMargin, GetRect().GetHeight());
    m_scrollBar->SetPosition(m_scroll.y);
}

void TBUIPBMTextEdit::_OnScrollBarDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_scrollBar)
        return;
    float const y = _ClampScroll(m_scrollBar->GetPosition());
    if (y == m_scroll.y)
        return;
    m_scroll.y = y;
    RequestRedraw();
}

void TBUIPBMTextEdit::OnFocus()
{
    SetFocus(true);
}

void TBUIPBMTextEdit::OnUnfocus()
{
    SetFocus(false);
}

void TBUIPBMTextEdit::SetFocus(bool focused)
{
    u32 const value = focused ? 1 : 0;
    if (value == m_focused)
        return;
    m_focused = value;
    RequestRedraw();
    if (focused)
    {
        m_core.SelectAll(false);
        _ShowCaret();
        return;
    }
    if (!!m_floatingEditor)
    {
        // The editor's text, without TextChanged.
        m_core.SetText(m_floatingEditor->GetText());
        m_core.Select(m_core.GetAnchor(), m_core.GetCaret());
        m_floatingEditor.Delete();
    }
    m_blinkTimer->Stop();
    Fire(EventTextKillFocus(), R<TBObject>());
}

void TBUIPBMTextEdit::OnRectChanged()
{
    if (!!m_floatingEditor)
        m_floatingEditor->Reposition(GetRect(), GetParent(), 0);
}

bool TBUIPBMTextEdit::_TakeFocus()
{
    if (m_focused)
        return true;
    R<TBUIPBMTextEdit> const alive(this);
    TBWUIWidget::SetFocus(R<TBWUIWidget>(this));
    return !!alive;
}

void TBUIPBMTextEdit::OnEnter()
{
    TBUIPControl::OnEnter();
    TBWUIWidget::SetCursor(CursorIBeam);
    RequestRedraw();
}

void TBUIPBMTextEdit::OnLeave()
{
    TBWUIWidget::SetCursor(CursorArrow);
    RequestRedraw();
    TBUIPControl::OnLeave();
}

void TBUIPBMTextEdit::OnWheel(TBPoint2 const& point, float delta)
{
    if (!!m_scrollBar)
        m_scrollBar->OnWheel(point, delta);
    else
        TBUIPControl::OnWheel(point, delta);
}

void TBUIPBMTextEdit::OnClick(TBPoint2 const& point)
{
    if (!IsEnabled())
        return;
    if (!m_focused)
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>(this));
        return;
    }
    m_core.Select(-1, GetIndexAt(point));
    RequestRedraw();
}

void TBUIPBMTextEdit::OnDoubleClick(TBPoint2 const& point)
{
    if (!IsEnabled() || !_TakeFocus())
        return;
    // The word under the point, ending after the nearer of its next space and its next break.
    TBString const& text = m_core.GetText();
    i32 const index = GetIndexAt(point);
    i32 const anchor = TBUIPEditCore::WordLeft(text, index + 1);
    i32 const space = text.Find(u' ', index);
    i32 const lineBreak = text.Find(u'\n', index);
    i32 end = space;
    if (space >= 0 && lineBreak >= 0)
        end = std::min(space, lineBreak);
    m_core.Select(index < 1 ? 0 : anchor, end >= 0 ? end + 1 : text.GetLength());
    RequestRedraw();
}

void TBUIPBMTextEdit::OnDragStart(TBPoint2 const& point)
{
    if (!IsEnabled() || !_TakeFocus())
        return;
    i32 const index = GetIndexAt(point);
    m_core.Select(index, index);
    RequestRedraw();
}

void TBUIPBMTextEdit::OnDrag(TBPoint2 const& start, TBVector2 const& delta)
{
    if (!IsEnabled())
        return;
    m_core.SetCaret(GetIndexAt(TBPoint2(start.x + delta.x, start.y + delta.y)));
    RequestRedraw();
}

void TBUIPBMTextEdit::OnRightClick(TBPoint2 const& point)
{
    if (!IsEnabled() || !_TakeFocus())
        return;
    // Records the item the user chose; the menu fires while it is still open.
    class MenuTarget : public TBObject
    {
        TB_CLASS_NAMED(MenuTarget, TBObject, u"TBUIPBMTextEdit::OnRightClick(TBPoint2 const&)::MenuTarget")
    public:
        void OnItem(R<TBObject> const& source, TBEvent const&, R<TBObject> const&) { chosen = source; }
        R<TBObject> chosen;
    };
    TBUIPEditCore::ContextMenu menu(true);
    TBObjectDeleteHandler<MenuTarget> target(new MenuTarget);
    for (i32 i = 0; i < 4; i++)
        menu.GetItem(i)->Connect(R<TBObject>(target.Get()), TBWUIMenuItemButton::GetClickEvent(),
                                 &MenuTarget::OnItem, R<TBObject>());
    R<TBUIPBMTextEdit> const alive(this);
    (void)menu.GetMenu()->Popup(R<TBWUIWidget>(this), TBVector2(point.x, point.y));
    // The menu runs a loop of its own: the field may be gone.
    if (!alive)
        return;
    switch (menu.ChoiceOf(target->chosen))
    {
    case TBUIPEditCore::MenuCut:
        _Cut();
        break;
    case TBUIPEditCore::MenuCopy:
        m_core.Copy();
        break;
    case TBUIPEditCore::MenuPaste:
        _Paste();
        break;
    case TBUIPEditCore::MenuSelectAll:
        SelectAll();
        break;
    default:
        break;
    }
}

void TBUIPBMTextEdit::Paint(TBUIPainter& painter)
{
    TBString const styleClass = GetStyleClass();
    TBRect const& r = GetRect();
    TBRect const whole(0.0f, 0.0f, r.GetWidth(), r.GetHeight());
    bool const enabled = IsEnabled();
    bool const hovered = IsHovered();
    TBUIFont const font = GetFont();
    m_lineHeight = ZeroSize(*this, font).y;

    // The skin, written into the field's own style.
    if (!m_focused && !hovered)
    {
        R<TBUIImage> const image = TBUIPImage::GetCachedImage(kFieldImage);
        TBVector2 const size = !!image ? image->GetSize() : TBVector2();
        if (size.x >= 2.0f * kFieldBorder + 1.0f && size.y >= 2.0f * kFieldBorder + 1.0f)
        {
            TBUIPainter::Stretch const columns[3] = {
                {kFieldBorder, 0.0f}, {size.x - 2.0f * kFieldBorder, 1.0f}, {kFieldBorder, 0.0f}};
            TBUIPainter::Stretch const rows[3] = {
                {kFieldBorder, 0.0f}, {size.y - 2.0f * kFieldBorder, 1.0f}, {kFieldBorder, 0.0f}};
            painter.DrawImageStretched(image, whole, columns, 3, rows, 3);
        }
        SetStyleValue(styleClass, u"background-color", kClear);
    }
    else
    {
        SetStyleValue(styleClass, u"background-color", kWhite);
        SetStyleValue(styleClass, u"border-highlight-color", m_mainColor);
    }
    SetStyleValue(styleClass, u"border-color", u"002281D1");
    SetStyleValue(styleClass, u"color", u"ff333333");
    SetStyleValue(styleClass, u"highlight-color", u"ffdfdfdf");
    SetStyleValue(styleClass, u"text-color", m_textColor);
    _UpdateScrollBar();

    TBUIPEditCore::Look const look = TBUIPEditCore::PaintField(
        painter, *this, styleClass, whole, enabled, enabled && (hovered || m_focused), m_highlighted != 0);
    if (!!m_floatingEditor)
        return;
    TBRect const area = _TextArea();
    TBString const& text = m_core.GetText();
    painter.SetFont(font);
    // Lines scrolled out of the text area are not drawn in the margins.
    painter.PushClip(TBRect(0.0f, area.top, whole.right, area.bottom));
    if (text.IsEmpty() && !m_focused)
    {
        if (!m_ghostLabel.IsEmpty())
        {
            if (!look.border)
            {
                painter.SetColor(look.background);
                painter.DrawTextOutline(m_ghostLabel, area, kAlignLeftTop);
            }
            painter.SetColor(look.background.Interpolate(look.text, 0.5f));
            (void)painter.DrawText(m_ghostLabel, area, kAlignLeftTop, 1);
        }
        painter.Pop();
        return;
    }

    // Only the lines in view, each from the caret points of the one wrapped layout: a long text
    // costs one layout per change, not one per paint.
    TBTList<TBPoint2> const& points = _Points();
    i32 const length = text.GetLength();
    float const scroll = m_scroll.y;
    float const baseline = points[0].y - area.top;
    i32 const selectionStart = m_core.GetSelectionStart();
    i32 const selectionEnd = selectionStart + m_core.GetSelectionLength();
    bool const selection = m_focused && m_core.HasSelection();
    TBUIColor const highlight = GetStyleColor(styleClass, u"highlight-color");
    for (i32 start = 0; start < length;)
    {
        float const y = points[start].y;
        i32 end = start + 1;
        while (end < length && points[end].y == y)
            end++;
        // The line holds the units start..end - 1; its last caret point is end - 1 or the length.
        i32 const last = end == length && points[length].y == y ? length : end - 1;
        float const top = y - baseline - scroll;
        if (top > area.bottom)
            break;
        if (top + m_lineHeight >= area.top)
        {
            if (selection && selectionStart <= last && selectionEnd > start)
            {
                i32 const from = std::max(selectionStart, start);
                i32 const to = std::min(selectionEnd, last);
                painter.SetColor(highlight);
                painter.FillRect(TBRect(points[from].x, y - m_lineHeight - scroll, points[to].x, y - scroll));
            }
            TBString const line = text.Mid(start, end - start);
            TBRect const lineRect(area.left, top, area.right, top + 2.0f * m_lineHeight);
            if (!look.border)
            {
                painter.SetColor(look.background);
                painter.DrawTextOutline(line, lineRect, kAlignLeftTop);
            }
            painter.SetColor(look.text);
            (void)painter.DrawText(line, lineRect, kAlignLeftTop, 0);
        }
        start = end;
    }
    if (m_focused && m_caretShown)
    {
        painter.SetColor(look.text);
        if (text.IsEmpty())
            painter.FillRect(TBRect(area.left, area.top, area.left + 1.0f, area.top + m_lineHeight));
        else
        {
            TBPoint2 const at = GetCaretPoint(m_core.GetCaret());
            painter.FillRect(TBRect(at.x, at.y - m_lineHeight - scroll, at.x + 1.0f, at.y - scroll));
        }
    }
    painter.Pop();
}
