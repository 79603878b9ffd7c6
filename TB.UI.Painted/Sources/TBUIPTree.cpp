/*
 * Shows a path of objects as stacked rows and, under it, the children of the path's last object,
 * so one branch is open at a time. Texts, icons and children come from the owned source, asked
 * again at each paint; the tree keeps the path, the selection and the scroll offset. A click
 * becomes a row number, then cuts the path, extends it or changes the selection, and a slow second
 * click opens an editor whose text goes back to the source. A change of the row count calls for
 * UpdateScroll, and for a new layout when the visible row count is negative.
 */
#include "TBUIPTree.h"
#include "TBError.h"
#include "TBStopwatch.h"
#include "TBUIImage.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"
#include "TBWUIContainer.h"
#include "TBXmlDom.h"

#include <cmath>

namespace
{
constexpr int kDefaultFont = 1;
constexpr float kDefaultMinWidth = 200.0f;
constexpr i32 kDefaultVisibleRows = 12;
constexpr float kRowSpacing = 4.0f;
constexpr float kRowLeft = 1.0f;
constexpr float kRowGap = 1.0f;
constexpr float kIconGap = 2.0f;
constexpr u32 kBackground = 0xFFFFFFFFu;
constexpr u32 kSelectedFill = 0xFF000080u;
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kGrey = 0xFF808080u;
constexpr float kOutlineMix = 0.5f;
constexpr int kAlignLeftCentred = 1;
// A click on the selected object opens the editor when the time since the previous click lies
// between these two: 0.7 does, 0.3 and 1.2 do not.
constexpr float kSlowClickMin = 0.5f;
constexpr float kSlowClickMax = 1.0f;

// Shared by every tree, built on first use.
struct Shared
{
    Shared()
    {
        // A missing picture is not drawn; its width counts as 0.
        TBError::ReentryProtection quiet;
        (void)expander.LoadResource(TBUIPTree::kExpanderImage);
        (void)pathRow.LoadResource(TBUIPTree::kPathRowImage);
    }
    TBUIImage expander;
    TBUIImage pathRow;
    TBStopwatch watch; // one slow-click timer for all trees
};

Shared& GetShared()
{
    // Never deleted, so no tree can outlive it, even one destroyed while the program exits.
    static Shared* const shared = new Shared;
    return *shared;
}

// The image placed left and vertically centred at the rectangle's left edge, unscaled; the
// image's width.
float DrawAtLeft(TBUIPainter& painter, R<TBUIImage> const& image, TBRect const& rect)
{
    TBVector2 const size = image->GetSize();
    TBRect const place = rect.Align(size, TBAlignLeft);
    (void)painter.DrawImage(image, TBPoint2(place.left, place.top));
    return size.x;
}
} // namespace

TBUIPTreeSource::TBUIPTreeSource() = default;
TBUIPTreeSource::~TBUIPTreeSource() = default;

TBString TBUIPTreeSource::GetText(R<TBObject> const&)
{
    return TBString();
}

R<TBUIImage> TBUIPTreeSource::GetIcon(R<TBObject> const&)
{
    return R<TBUIImage>();
}

// The list is left as it came. Callers pass an empty one, so this means no children.
void TBUIPTreeSource::GetChildren(R<TBObject> const&, TBTList<R<TBObject>>&)
{
}

void TBUIPTreeSource::Prepare(R<TBObject> const&)
{
}

void TBUIPTreeSource::SetText(R<TBObject> const&, TBString const&)
{
}

TBUIPTree::TBUIPTree(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_scrollOffset(0.0f), m_editable(1), m_minWidth(kDefaultMinWidth),
      m_visibleRows(kDefaultVisibleRows), m_hoveredRow(-1), m_rowHeight(0.0f), m_source(nullptr),
      m_scrollBarDrag(0)
{
    // Every row has this one height, and hit testing, layout and painting all build on it. A glyph
    // height of 14 gives 18.
    m_rowHeight = MeasureTextOrGlyphs(TBUIStyle::GetDefaultFont(kDefaultFont), u"X").y + kRowSpacing;
    (void)GetShared();
}

TBUIPTree::~TBUIPTree()
{
    m_editor.Delete();
    // The bar may outlive the tree, so its drag connection is cut here; the source belongs to the
    // tree and goes with it.
    if (!!m_scrollBar)
        m_scrollBar->Disconnect(m_scrollBarDrag);
    delete m_source;
}

u32 TBUIPTree::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    int found = 0;
    // Without the attribute the setting stays as it was; with it, only the exact text "true"
    // allows editing, so "1" or "True" switches it off.
    TBString const& editable = element.attributes.Get(u"Editable", found);
    if (found)
        m_editable = editable == u"true" ? 1 : 0;
    return 0;
}

i32 TBUIPTree::RowAt(TBPoint2 const& point) const
{
    // With rows of 18 and an offset of 10, y = 50 gives 60 / 18, so row 3. The range is checked
    // while the value is still a double, as converting one that i32 cannot hold is undefined; a
    // NaN fails the first test and becomes INT32_MIN, which the click handlers ignore as negative.
    double const row = std::trunc((double(point.y) + double(m_scrollOffset)) / double(m_rowHeight));
    if (!(row > double(INT32_MIN)) || !(row < double(INT32_MAX)))
        return row > 0.0 ? INT32_MAX : INT32_MIN;
    return i32(row);
}

void TBUIPTree::GetChildRows(TBTList<R<TBObject>>& children)
{
    children.RemoveAll();
    if (m_source && m_path.GetCount() > 0)
        m_source->GetChildren(m_path[m_path.GetCount() - 1], children);
}

TBVector2 TBUIPTree::GetMinSize()
{
    i32 rows = m_visibleRows;
    // A negative count means as tall as the content: a path of 2 with 5 children gives 7 rows.
    // That is why changes of the path then ask for a new layout.
    if (rows < 0)
    {
        rows = m_path.GetCount();
        if (rows > 0 && m_source)
        {
            TBTList<R<TBObject>> children;
            GetChildRows(children);
            rows += children.GetCount();
        }
    }
    return TBVector2(m_minWidth, float(rows) * m_rowHeight);
}

void TBUIPTree::OnRectChanged()
{
    (void)UpdateScroll();
    TBUIPControl::OnRectChanged();
}

void TBUIPTree::OnWheel(TBPoint2 const& point, float delta)
{
    if (!!m_scrollBar)
        m_scrollBar->OnWheel(point, delta);
}

void TBUIPTree::OnMoveOver(TBPoint2 const& point)
{
    i32 const row = RowAt(point);
    if (row == m_hoveredRow)
        return;
    m_hoveredRow = row;
    RequestRedraw();
}

void TBUIPTree::OnLeave()
{
    if (m_hoveredRow == -1)
        return;
    m_hoveredRow = -1;
    RequestRedraw();
}

void TBUIPTree::_CutPath(i32 count)
{
    while (m_path.GetCount() > count)
        m_path.RemoveLast();
    if (m_visibleRows < 0)
        InvalidateLayout();
}

void TBUIPTree::_Select(R<TBObject> const& object)
{
    // Stored before the event, so a handler already finds the new selection. An empty object
    // clears the selection and is announced too.
    m_selected = object;
    RequestRedraw();
    Fire(EventClick(), R<TBObject>());
}

void TBUIPTree::OnClick(TBPoint2 const& point)
{
    i32 const row = RowAt(point);
    i32 const pathCount = m_path.GetCount();
    R<TBObject> clicked;
    if (row < pathCount)
    {
        // Rows above the first count as the first, as the row truncates toward zero.
        if (row >= 0)
        {
            clicked = m_path[row];
            _CutPath(row + 1);
            RequestRedraw();
        }
    }
    else if (pathCount > 0)
    {
        TBTList<R<TBObject>> children;
        GetChildRows(children);
        i64 const index = i64(row) - pathCount;
        if (index < children.GetCount())
        {
            R<TBObject> const child = children[i32(index)];
            // Left of this limit lies the room _PaintRow keeps for the expander: a click there
            // enters the child, one further right only selects it. Rows of 18 and a picture 16
            // wide put the limit at 25.
            if (point.x < m_rowHeight * 0.5f + GetShared().pathRow.GetSize().x)
            {
                m_path.Add(child);
                if (m_visibleRows < 0)
                    InvalidateLayout();
                RequestRedraw();
            }
            clicked = child;
        }
    }

    TBStopwatch& watch = GetShared().watch;
    // A click below the last row leaves clicked empty and so clears the selection.
    if (clicked.Get() != m_selected.Get())
        _Select(clicked);
    else if (m_editable && !!m_selected)
    {
        // Read before the reset at the end, so it counts from the previous click, in whichever
        // tree that was.
        float const elapsed = watch.GetElapsed();
        if (elapsed > kSlowClickMin && elapsed < kSlowClickMax)
            _OpenEditor(row);
    }
    (void)UpdateScroll();
    watch.Reset();
}

void TBUIPTree::_OpenEditor(i32 row)
{
    TBRect const& rect = GetRect();
    // In the parent's coordinates, as the editor is given the parent: a tree top of 100, row 3 of
    // height 18 and an offset of 10 give 144 to 162.
    TBRect place(rect.left, rect.top + float(row) * m_rowHeight - m_scrollOffset, rect.right, 0.0f);
    place.bottom = place.top + m_rowHeight;
    if (row >= m_path.GetCount())
        place.left += m_rowHeight;
    R<TBUIImage> const icon = m_source ? m_source->GetIcon(m_selected) : R<TBUIImage>();
    if (!!icon)
        place.left += icon->GetSize().x + kIconGap;
    // One editor at a time: an older one goes without a commit.
    m_editor.Delete();
    TBUIPFloatingEditor* editor =
        new TBUIPFloatingEditor(place, 1, TBUIStyle::GetDefaultFont(kDefaultFont), GetBackgroundColor(),
                                GetTextColor(), GetParent(), R<TBWUIWidget>(this), 1, false, 0);
    m_editor.SetObject(editor);
    editor->Connect(R<TBObject>(this), TBUIPFloatingEditor::EventLosedFocus(),
                    &TBUIPTree::_OnEditorLosedFocus, R<TBObject>());
    editor->SetText(m_source ? m_source->GetText(m_selected) : TBString());
}

void TBUIPTree::_OnEditorLosedFocus(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_editor)
        return;
    TBString const text = m_editor->GetText();
    m_editor.Delete();
    if (!!m_selected && m_source)
    {
        m_source->SetText(m_selected, text);
        RequestRedraw();
    }
}

void TBUIPTree::OnDoubleClick(TBPoint2 const& point)
{
    i32 const row = RowAt(point);
    i32 const pathCount = m_path.GetCount();
    if (row < pathCount)
    {
        if (row >= 0)
            _CutPath(row + 1);
    }
    else if (pathCount > 0)
    {
        TBTList<R<TBObject>> children;
        GetChildRows(children);
        i64 const index = i64(row) - pathCount;
        if (index < children.GetCount())
        {
            R<TBObject> const child = children[i32(index)];
            TBTList<R<TBObject>> grandChildren;
            if (m_source)
                m_source->GetChildren(child, grandChildren);
            // Unlike a click on the expander's room, this enters only a child that has children of
            // its own; a leaf is just selected.
            if (grandChildren.GetCount() > 0)
                m_path.Add(child);
            if (child.Get() != m_selected.Get())
            {
                m_selected = child;
                Fire(EventClick(), R<TBObject>());
            }
            if (m_visibleRows < 0)
                InvalidateLayout();
        }
    }
    (void)UpdateScroll();
    RequestRedraw();
}

float TBUIPTree::_ContentHeight()
{
    i32 rows = m_path.GetCount();
    if (rows > 0)
    {
        TBTList<R<TBObject>> children;
        GetChildRows(children);
        rows += children.GetCount();
    }
    return float(rows) * m_rowHeight;
}

u32 TBUIPTree::UpdateScroll()
{
    if (!!m_scrollBar && m_source)
    {
        float const content = _ContentHeight();
        float const visible = GetRect().GetHeight();
        float offset = m_scrollOffset;
        // The upper limit goes first: with content of 360 and a view of 216, an offset of 200
        // becomes 144, while content of 90 gives -126, which the next test lifts to 0.
        if (offset + visible > content)
            offset = content - visible;
        // Also catches a NaN offset.
        if (!(offset >= 0.0f))
            offset = 0.0f;
        m_scrollBar->SetRange(content, visible);
        if (offset != m_scrollOffset)
        {
            m_scrollOffset = offset;
            m_scrollBar->SetPosition(offset);
            RequestRedraw();
        }
        return 0;
    }
    // With no bar or no source the offset is held at 0, so SetScrollOffset has no lasting effect
    // then.
    if (m_scrollOffset != 0.0f)
    {
        m_scrollOffset = 0.0f;
        RequestRedraw();
    }
    return 0;
}

u32 TBUIPTree::SetScrollBar(R<TBUIPScrollBar> const& scrollBar)
{
    TBUIPScrollBar::Attach(m_scrollBar, m_scrollBarDrag, scrollBar, this, &TBUIPTree::_OnScrollBarDrag);
    (void)UpdateScroll();
    // The range is set now, so the bar keeps the whole offset.
    if (!!m_scrollBar)
        m_scrollBar->SetPosition(m_scrollOffset);
    return 0;
}

void TBUIPTree::_OnScrollBarDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_scrollBar)
        return;
    m_scrollOffset = m_scrollBar->GetPosition();
    RequestRedraw();
}

void TBUIPTree::SetSource(TBUIPTreeSource* source)
{
    if (source == m_source)
        return;
    // The tree takes ownership of the new source. The test above matters: given the same pointer
    // again, the delete would destroy the source still in use.
    delete m_source;
    m_source = source;
    if (m_visibleRows < 0)
        InvalidateLayout();
    (void)UpdateScroll();
    RequestRedraw();
}

void TBUIPTree::SetPath(TBTList<R<TBObject>> const& path)
{
    m_path = path;
    if (m_visibleRows < 0)
        InvalidateLayout();
    (void)UpdateScroll();
    RequestRedraw();
}

void TBUIPTree::SetSelected(R<TBObject> const& object)
{
    m_selected = object;
    RequestRedraw();
}

void TBUIPTree::SetMinimumWidth(float width)
{
    m_minWidth = width;
    InvalidateLayout();
}

void TBUIPTree::SetVisibleRows(i32 rows)
{
    m_visibleRows = rows;
    InvalidateLayout();
}

void TBUIPTree::SetScrollOffset(float offset)
{
    // UpdateScroll moves the bar only when it has to correct the offset, so one already in range
    // must be passed on below.
    m_scrollOffset = offset;
    (void)UpdateScroll();
    if (!!m_scrollBar)
        m_scrollBar->SetPosition(m_scrollOffset);
    RequestRedraw();
}

void TBUIPTree::_PaintRow(TBUIPainter& painter, R<TBObject> const& object, i32 row, bool pathRow, float w)
{
    TBString const text = m_source->GetText(object);
    R<TBUIImage> const icon = m_source->GetIcon(object);
    m_source->Prepare(object);
    float const top = float(row) * m_rowHeight - m_scrollOffset;
    TBRect rect(kRowLeft, top, w, top + m_rowHeight - kRowGap);
    painter.SetFont(TBUIStyle::GetDefaultFont(kDefaultFont));
    TBUIColor textColor(kGrey);
    // Selection wins over hover, and hover over the path's own fill, so a hovered path row turns
    // white with grey text.
    if (object.Get() == m_selected.Get())
    {
        (void)painter.FillGlossy(rect, TBUIColor(kSelectedFill));
        textColor = TBUIColor(kWhite);
    }
    else if (row == m_hoveredRow)
        (void)painter.FillGlossy(rect, TBUIColor(kWhite));
    else if (pathRow)
    {
        (void)painter.FillGlossy(rect, TBUIColor(kGrey));
        textColor = TBUIColor(kWhite);
    }
    Shared& shared = GetShared();
    if (pathRow)
        rect.left += DrawAtLeft(painter, R<TBUIImage>(&shared.pathRow), rect);
    else
    {
        // Child rows start half a row in and keep the path picture's width free even without an
        // expander, so that they line up. Rows of 18 and a picture of 16 put the content at 1 + 9
        // + 16 = 26.
        rect.left += m_rowHeight * 0.5f;
        TBTList<R<TBObject>> children;
        m_source->GetChildren(object, children);
        if (children.GetCount() > 0)
            (void)DrawAtLeft(painter, R<TBUIImage>(&shared.expander), rect);
        rect.left += shared.pathRow.GetSize().x;
    }
    if (!!icon)
        rect.left += DrawAtLeft(painter, icon, rect) + kIconGap;
    painter.SetColor(textColor);
    (void)painter.DrawText(text, TBRect(rect.left, rect.top, w, rect.bottom), kAlignLeftCentred, 0);
}

void TBUIPTree::Paint(TBUIPainter& painter)
{
    TBRect const& r = GetRect();
    float const w = r.GetWidth();
    float const h = r.GetHeight();
    painter.SetColor(TBUIColor(kBackground));
    (void)painter.FillRect(TBRect(0.0f, 0.0f, w, h));
    (void)painter.PushClip(TBRect(0.0f, 0.0f, w, h));
    if (m_source)
    {
        // Only the rows that meet the widget: the source is asked for those alone.
        auto visible = [&](i32 row)
        {
            float const top = float(row) * m_rowHeight - m_scrollOffset;
            return painter.IsRectVisible(TBRect(kRowLeft, top, w, top + m_rowHeight - kRowGap));
        };
        i32 const pathCount = m_path.GetCount();
        for (i32 i = 0; i < pathCount; i++)
            if (visible(i))
                _PaintRow(painter, m_path[i], i, true, w);
        if (pathCount > 0)
        {
            TBTList<R<TBObject>> children;
            GetChildRows(children);
            // Index of the first child that can reach into view: an offset of 100, rows of 18 and
            // a path of 2 give 5 - 2 = 3. It stays a double until it is clamped between 0 and the
            // child count.
            double const first = std::floor(double(m_scrollOffset) / double(m_rowHeight)) - pathCount;
            i32 const from = first <= 0.0                           ? 0
                             : first >= double(children.GetCount()) ? children.GetCount()
                                                                    : i32(first);
            for (i32 i = from; i < children.GetCount(); i++)
            {
                // An unseen row does not end the loop by itself, as later ones may still show; a
                // row that starts at or below the bottom edge does.
                if (visible(pathCount + i))
                    _PaintRow(painter, children[i], pathCount + i, false, w);
                else if (float(pathCount + i) * m_rowHeight - m_scrollOffset >= h)
                    break;
            }
        }
    }
    // Drawn after the rows, so that their fills cannot cover the outline.
    painter.SetColor(TBUIColor(kGrey).Interpolate(TBUIColor(kWhite), kOutlineMix));
    // On the edge pixels, inside the clip: a rectangle to (w, h) loses its right and bottom sides.
    (void)painter.DrawRect(TBRect(0.0f, 0.0f, w - 1.0f, h - 1.0f));
    (void)painter.Pop();
}
