/*
 * Shows texts as rows of equal height and keeps the selected and hovered rows by index. Clicks and
 * moves become a row through RowAt, which like Paint works from the scroll offset and the row
 * height. The offset follows the scroll bar's position, while the list tells the bar only its
 * range. A slow second click on the sole selected row opens an editor, and its loss of focus
 * stores the new text. Selection, action and rename are reported as events with a null object, so
 * a handler has to ask the list for details.
 */
#include "TBUIPList.h"
#include "TBEventRegister.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"

#include <cmath>

namespace
{
constexpr char16_t kEventSelection[] = u"TBUIPList::Selection";
constexpr char16_t kEventAction[] = u"TBUIPList::Action";
constexpr char16_t kEventRenamed[] = u"TBUIPList::Renamed";
const TBEventRegister kRegisterSelection(u"TBUIPList", u"Selection", TBEvent(kEventSelection));
const TBEventRegister kRegisterAction(u"TBUIPList", u"Action", TBEvent(kEventAction));
const TBEventRegister kRegisterRenamed(u"TBUIPList", u"Renamed", TBEvent(kEventRenamed));

constexpr int kDefaultFont = 1;
constexpr u32 kDefaultBackground = 0xFFFFFFFFu;
constexpr u32 kDefaultText = 0xFF808080u;
constexpr u32 kSelectedText = 0xFFFFFFFFu;
constexpr float kDefaultMinWidth = 200.0f;
constexpr float kRowSpacing = 4.0f;
constexpr float kTextInset = 4.0f;
constexpr float kOutlineMix = 0.5f;
constexpr int kAlignLeftCentred = 1;
constexpr float kSlowClickMin = 0.5f;
constexpr float kSlowClickMax = 1.0f;

// One slow-click timer for every list, apart from the widgets' own.
TBStopwatch& SlowClickWatch()
{
    static TBStopwatch* const watch = new TBStopwatch;
    return *watch;
}
} // namespace

TBUIPList::TBUIPList(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_background(kDefaultBackground), m_textColor(kDefaultText),
      m_minWidth(kDefaultMinWidth), m_scrollOffset(0.0f), m_visibleRows(-1), m_selectionMode(SelectNone),
      m_rowHeight(0.0f), m_hoveredRow(-1), m_scrollBarDrag(0)
{
    // Measured once, with the default font. RowAt and Paint divide by it, so it must stay above 0.
    m_rowHeight = MeasureTextOrGlyphs(TBUIStyle::GetDefaultFont(kDefaultFont), u"X").y + kRowSpacing;
}

TBUIPList::~TBUIPList()
{
    m_editor.Delete();
    // The bar can outlive the list, and its drag event must not call into a list that is gone.
    if (!!m_scrollBar)
        m_scrollBar->Disconnect(m_scrollBarDrag);
}

TBEvent TBUIPList::EventSelection()
{
    return TBEvent(kEventSelection);
}

TBEvent TBUIPList::EventAction()
{
    return TBEvent(kEventAction);
}

TBEvent TBUIPList::EventRenamed()
{
    return TBEvent(kEventRenamed);
}

i32 TBUIPList::RowAt(TBPoint2 const& point) const
{
    // With rows 20 high and an offset of 30, y 15 gives 45 / 20 = 2.25, so row 2. The result can
    // lie past the last item: a caller that indexes m_items checks that itself. NaN fails the
    // tests below and gives -1.
    double const row = std::trunc((double(point.y) + double(m_scrollOffset)) / double(m_rowHeight));
    // Far outside the rows either way: no row.
    if (!(row > -1.0) || !(row < double(INT32_MAX)))
        return -1;
    return i32(row);
}

TBVector2 TBUIPList::GetMinSize()
{
    // A set number of rows fixes the size whatever the items are: 5 rows of 20 ask for a height of
    // 100. Without one the widest text decides, and every item is measured on each call.
    if (m_visibleRows >= 0)
        return TBVector2(m_minWidth, float(m_visibleRows) * m_rowHeight);
    if (m_items.GetCount() == 0)
        return TBVector2(0.0f, 0.0f);
    TBUIFont const font = TBUIStyle::GetDefaultFont(kDefaultFont);
    float width = 0.0f;
    for (i32 i = 0; i < m_items.GetCount(); i++)
        width = std::fmax(width, MeasureTextOrGlyphs(font, m_items[i].text).x + 2.0f * kTextInset);
    return TBVector2(width, float(m_items.GetCount()) * m_rowHeight);
}

void TBUIPList::OnRectChanged()
{
    _UpdateRange();
    TBUIPWidget::OnRectChanged();
}

void TBUIPList::_UpdateRange()
{
    // Only the range: the bar's position and the offset stay where they are.
    if (!!m_scrollBar)
        m_scrollBar->SetRange(float(m_items.GetCount()) * m_rowHeight, GetRect().GetHeight());
}

u32 TBUIPList::SetScrollBar(R<TBUIPScrollBar> const& scrollBar)
{
    TBUIPScrollBar::Attach(m_scrollBar, m_scrollBarDrag, scrollBar, this, &TBUIPList::_OnScrollBarDrag);
    _UpdateRange();
    return 0;
}

void TBUIPList::_OnScrollBarDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // This goes one way: SetScrollOffset does not move the bar.
    if (!!m_scrollBar)
        SetScrollOffset(m_scrollBar->GetPosition());
}

void TBUIPList::OnWheel(TBPoint2 const& point, float delta)
{
    if (!!m_scrollBar)
        m_scrollBar->OnWheel(point, delta);
}

void TBUIPList::OnEnter()
{
}

void TBUIPList::OnPressed(TBPoint2 const&)
{
}

void TBUIPList::OnLeave()
{
    if (m_hoveredRow == -1)
        return;
    m_hoveredRow = -1;
    RequestRedraw();
}

void TBUIPList::OnMoveOver(TBPoint2 const& point)
{
    if (m_selectionMode == SelectNone)
        return;
    i32 const row = RowAt(point);
    if (row == m_hoveredRow)
        return;
    m_hoveredRow = row;
    RequestRedraw();
}

void TBUIPList::OnClick(TBPoint2 const& point)
{
    if (m_selectionMode == SelectNone)
        return;
    i32 const row = RowAt(point);
    if (row < 0 || row >= m_items.GetCount())
        return;
    TBStopwatch& watch = SlowClickWatch();
    float const elapsed = watch.GetElapsed();
    // The watch runs since the last row click that any list handled. At 0.7 on the only selected
    // row the editor opens; at 0.3 or 1.2 the click toggles as usual. The selection is left alone
    // here, since _OnEditorLosedFocus takes the row from it.
    if (m_selection.GetCount() == 1 && m_selection.Contains(row) && elapsed > kSlowClickMin &&
        elapsed < kSlowClickMax)
    {
        _OpenEditor(row);
        watch.Reset();
        return;
    }
    watch.Reset();
    bool const wasSelected = m_selection.Contains(row);
    if (m_selectionMode == SelectSingle)
    {
        m_selection.RemoveAll();
        if (!wasSelected)
            m_selection.Insert(row);
    }
    else if (wasSelected)
        m_selection.Remove(row);
    else
        m_selection.Insert(row);
    RequestRedraw();
    Fire(EventSelection(), R<TBObject>());
}

void TBUIPList::_OpenEditor(i32 row)
{
    TBRect const& rect = GetRect();
    // The place is the list's own rectangle plus the row's offset in it: a list with its top at
    // 100, row index 3 of height 20 and a scroll offset of 10 give 100 + 60 - 10 = 150 to 170.
    float const top = float(row) * m_rowHeight - m_scrollOffset;
    TBRect const place(rect.left, rect.top + top, rect.left + rect.GetWidth(), rect.top + top + m_rowHeight);
    // One editor at a time: an older one goes without a commit.
    m_editor.Delete();
    TBUIPFloatingEditor* editor =
        new TBUIPFloatingEditor(place, 1, TBUIStyle::GetDefaultFont(kDefaultFont), m_background, m_textColor,
                                GetParent(), R<TBWUIWidget>(this), 1, false, 0);
    m_editor.SetObject(editor);
    editor->Connect(R<TBObject>(this), TBUIPFloatingEditor::EventLosedFocus(),
                    &TBUIPList::_OnEditorLosedFocus, R<TBObject>());
    editor->SetText(m_items[row].text);
}

void TBUIPList::_OnEditorLosedFocus(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_editor)
        return;
    // Copied before Delete, which ends the editor it comes from.
    TBString const text = m_editor->GetText();
    m_editor.Delete();
    // The selection may have changed while the editor was open: SetItems empties it, for example,
    // and the text is then dropped.
    if (m_selection.GetCount() != 1)
        return;
    i32 const row = m_selection.GetKey(0);
    if (row < 0 || row >= m_items.GetCount() || m_items[row].text == text)
        return;
    // Stored before the event, so a handler already finds the new text.
    m_items[row].text = text;
    Fire(EventRenamed(), R<TBObject>());
    RequestRedraw();
}

void TBUIPList::OnDoubleClick(TBPoint2 const&)
{
    Fire(EventAction(), R<TBObject>());
}

void TBUIPList::SetItems(TBTList<Item> const& items)
{
    m_items = items;
    // Row indices of the old items mean nothing in the new ones. No selection event is fired for
    // this.
    m_selection.RemoveAll();
    m_hoveredRow = -1;
    _UpdateRange();
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPList::SetColors(TBUIColor const& background, TBUIColor const& text)
{
    m_background = background;
    m_textColor = text;
    RequestRedraw();
}

void TBUIPList::SetSelectionMode(i32 mode)
{
    m_selectionMode = mode;
    RequestRedraw();
}

void TBUIPList::SetVisibleRows(i32 rows)
{
    m_visibleRows = rows;
    InvalidateLayout();
}

void TBUIPList::SetMinimumWidth(float width)
{
    m_minWidth = width;
    InvalidateLayout();
}

void TBUIPList::SetScrollOffset(float offset)
{
    if (offset == m_scrollOffset)
        return;
    // Not clamped: Paint limits its rows to the items, so an offset far outside shows only
    // background and outline.
    m_scrollOffset = offset;
    RequestRedraw();
}

void TBUIPList::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    painter.SetColor(m_background);
    (void)painter.FillRect(TBRect(0.0f, 0.0f, w, h));
    painter.SetFont(TBUIStyle::GetDefaultFont(kDefaultFont));
    (void)painter.PushClip(TBRect(0.0f, 0.0f, w, h));

    // Only the rows that meet the widget: a long list paints in the time of one screenful.
    i32 const count = m_items.GetCount();
    // With 100 items 20 high, an offset of 30 and h 100, first is 1 and last is ceil(6.5) = 7, so
    // rows 1 to 7 are tried and IsRectVisible drops those out of sight. The limits come before the
    // casts, as a double outside the range of i32 must not be cast.
    double const first = std::floor(double(m_scrollOffset) / double(m_rowHeight));
    double const last = std::ceil((double(m_scrollOffset) + double(h)) / double(m_rowHeight));
    i32 const from = first <= 0.0 ? 0 : first >= double(count) ? count : i32(first);
    i32 const to = last <= 0.0 ? 0 : last >= double(count) ? count : i32(last) + 1;
    for (i32 i = from; i < to; i++)
    {
        float const top = float(i) * m_rowHeight - m_scrollOffset;
        TBRect const row(0.0f, top, w, top + m_rowHeight);
        if (!painter.IsRectVisible(row))
            continue;
        bool const selected = m_selection.Contains(i);
        (void)painter.DrawHighlight(m_background, row, selected, i == m_hoveredRow);
        painter.SetColor(selected ? TBUIColor(kSelectedText) : m_textColor);
        (void)painter.DrawText(m_items[i].text, TBRect(kTextInset, row.top, w - kTextInset, row.bottom),
                               kAlignLeftCentred, 0);
    }

    // Halfway between text and background, and drawn last so that the row highlights do not cover
    // it.
    painter.SetColor(m_textColor.Interpolate(m_background, kOutlineMix));
    // On the edge pixels, inside the clip: a rectangle to (w, h) loses its right and bottom sides.
    (void)painter.DrawRect(TBRect(0.0f, 0.0f, w - 1.0f, h - 1.0f));
    (void)painter.Pop();
}
