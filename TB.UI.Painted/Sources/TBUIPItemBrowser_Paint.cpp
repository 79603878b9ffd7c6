// The item browser's painting: the details rows under their header and the thumbnail cells, each
// laid out by a small grid of its picture, name and details. Only the rows or cells in view are
// measured, asked for and drawn.
#include "TBUIPItemBrowser.h"
#include "TBUIPainter.h"
#include "TBUIThumbnailLoader.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMeasureBounds = 1000.0f;
// Inside a cell: the layout's margin and inset.
constexpr float kCellMargin = 2.0f;
// Narrows every further details column on the right.
constexpr float kColumnInset = 4.0f;
constexpr float kSelectedFrame = 3.0f;
constexpr float kNormalFrame = 1.0f;
constexpr float kBackgroundMix = 0.9f;
constexpr float kFrameMix = 0.5f;
constexpr u32 kHeaderColor = 0xFFB0B0B0u;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr u32 kAlphaMask = 0xFF000000u;
constexpr char16_t kImageItem[] = u"Image";
constexpr char16_t kNameItem[] = u"Name";
constexpr char16_t kDetailsItem[] = u"Details";

TBUIColor WithAlpha(TBUIColor const& color, u32 alpha)
{
    return TBUIColor((color.GetValue() & ~kAlphaMask) | (alpha << 24));
}

bool IsTransparent(TBUIColor const& color)
{
    return (color.GetValue() & kAlphaMask) == 0;
}

TBUIPItemBrowser::GraphicItem* GraphicAt(void const* items, int index)
{
    TBTList<R<TBUIPItemBrowser::GraphicItem>> const& list =
        *static_cast<TBTList<R<TBUIPItemBrowser::GraphicItem>> const*>(items);
    return index >= 0 && index < list.GetCount() ? list[index].Get() : nullptr;
}

TBRect Outline(float width, float height)
{
    return TBRect(0.0f, 0.0f, width - 1.0f, height - 1.0f);
}
} // namespace

template <>
TBString TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::GetItemName(void const* items, int index) const
{
    TBUIPItemBrowser::GraphicItem* item = GraphicAt(items, index);
    return item ? item->name : TBString();
}

template <> u32 TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::IsItemVisible(void const*, int) const
{
    return 1;
}

template <>
TBVector2 TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::GetItemMinSize(void const* items,
                                                                            int index) const
{
    TBUIPItemBrowser::GraphicItem* item = GraphicAt(items, index);
    return item ? item->GetMinSize() : TBVector2();
}

template <>
TBVector2 TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::GetItemMinSizeForWidth(void const* items,
                                                                                    int index, float) const
{
    return GetItemMinSize(items, index);
}

template <>
void TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::SetItemRect(void const* items, int index,
                                                                    TBRect const& rect)
{
    if (TBUIPItemBrowser::GraphicItem* item = GraphicAt(items, index))
        item->rect = rect;
}

TBVector2 TBUIPItemBrowser::GraphicItem::GetMinSize() const
{
    return TBVector2(std::ceil(minSize.x), std::ceil(minSize.y));
}

// ---- Painting

void TBUIPItemBrowser::BeginPaint()
{
    m_paintStamp++;
    // A wrapped stamp would revive rectangles of an old paint.
    if (m_paintStamp == 0)
    {
        for (int i = 0; i < m_items.GetCount(); i++)
            m_items[i]->paintStamp = 0;
        m_paintStamp = 1;
    }
    m_painted.RemoveAll();
}

void TBUIPItemBrowser::Paint(TBUIPainter& painter)
{
    EnsureItemView();
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    (void)painter.PushClip(TBRect(0.0f, 0.0f, w, h));
    painter.SetFont(GetStyleFont(GetStyleClass(), StyleKeys::kFont));
    if (m_borderVisible)
        (void)painter.FillGradientVertical(Outline(w, h), m_viewColor,
                                           m_viewTextColor.Interpolate(m_viewColor, kBackgroundMix));
    BeginPaint();
    if (m_viewMode == kModeDetails)
        PaintDetails(painter);
    else if (m_viewMode == kModeThumbnails)
        PaintThumbnails(painter);
    if (m_borderVisible)
    {
        painter.SetColor(m_viewTextColor.Interpolate(m_viewColor, kFrameMix));
        (void)painter.DrawRect(Outline(w, h));
    }
    (void)painter.Pop();
}

void TBUIPItemBrowser::PaintDetails(TBUIPainter& painter)
{
    ComputeColumns();
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    TBTList<TBString> columns;
    (void)m_itemView->GetColumns(columns);
    float const nameWidth = m_actualWidths.Get(TBString());
    int const nameAlignment = m_itemView->GetColumnAlignment(TBString());
    float const top = 2.0f * m_gap.y - m_scrollOffset + (m_headerVisible ? m_lineHeight : 0.0f);
    float const pitch = m_cellSize.y + m_gap.y;
    int const count = m_shownItems.GetCount();
    // Rows that touch the widget (a point on an edge hits them); the others keep no rectangle.
    int first = 0;
    if (pitch > 0.0f)
        first = int(std::max(0.0f, std::min(float(count), std::floor((-top - m_cellSize.y) / pitch))));
    for (int i = first; i < count; i++)
    {
        float const y = top + float(i) * pitch;
        TBRect const row(m_gap.x, y, w - m_gap.x, y + m_cellSize.y);
        if (row.bottom < 0.0f)
            continue;
        if (row.top > h && pitch > 0.0f)
            break;
        Item& item = *_GetShownItem(i);
        item.rect = row;
        item.paintStamp = m_paintStamp;
        m_painted.Add(i);
        if (!(row.bottom > 0.0f && row.top < h))
            continue;
        TBUIColor text = m_viewTextColor;
        if (m_selection.Contains(item.url))
        {
            painter.SetColor(m_highlightColor);
            if (m_shiny)
                (void)painter.FillGlossy(row, &m_highlightColor, m_viewColor);
            else
                (void)painter.FillRect(row);
            text =
                IsTransparent(m_viewTextHighlightColor) ? TBUIColor(kOpaqueWhite) : m_viewTextHighlightColor;
        }
        else if (item.url == m_hoveredItem && row == m_hoveredRect)
        {
            painter.SetColor(m_prehighlightColor);
            if (m_shiny)
                (void)painter.FillGlossy(row, &m_prehighlightColor, m_viewColor);
            else
                (void)painter.FillRect(row);
            text = IsTransparent(m_viewTextPrehighlightColor) ? m_viewTextColor : m_viewTextPrehighlightColor;
        }
        TBRect const nameCell(row.left, row.top, row.left + nameWidth, row.bottom);
        float textLeft = nameCell.left;
        R<TBUIImage> const icon = m_itemView->GetIcon(item.url);
        if (!!icon)
        {
            TBRect const at = nameCell.Align(icon->GetSize(), nameAlignment);
            (void)painter.DrawImage(icon, TBPoint2(at.left, at.top));
            textLeft = at.right + m_gap.x;
        }
        painter.SetColor(text);
        (void)painter.DrawText(item.name, TBRect(textLeft, row.top, nameCell.right, row.bottom), TBAlignLeft,
                               0);
        float x = nameCell.right;
        for (int c = 0; c < columns.GetCount(); c++)
        {
            float const width = m_actualWidths.Get(columns[c]);
            TBString const value = m_itemView->GetColumnText(item.url, columns[c]);
            if (!value.IsEmpty())
                (void)painter.DrawText(value, TBRect(x, row.top, x + width - kColumnInset, row.bottom),
                                       m_itemView->GetColumnAlignment(columns[c]), 0);
            x += width;
        }
    }
    if (!m_headerVisible)
        return;
    float const headerBottom = 2.0f * m_gap.y + m_lineHeight;
    TBUIColor const grey(kHeaderColor);
    auto header = [&](TBRect const& cell, TBString const& title)
    {
        if (m_shiny)
            (void)painter.DrawHighlight(grey, cell, false, true);
        else
        {
            painter.SetColor(grey);
            (void)painter.FillRect(cell);
        }
        painter.SetColor(grey.GetContrastColor());
        (void)painter.DrawText(
            title, TBRect(cell.left + m_gap.x, cell.top, cell.right - m_gap.x, cell.bottom), TBAlignLeft, 0);
    };
    float edge = std::min(w, nameWidth + m_gap.x);
    header(TBRect(0.0f, 0.0f, edge, headerBottom), m_nameColumnTitle);
    for (int c = 0; c < columns.GetCount(); c++)
    {
        float const right = std::min(w, edge + m_actualWidths.Get(columns[c]));
        if (right > edge)
            header(TBRect(edge, 0.0f, right, headerBottom), columns[c]);
        edge = right;
    }
}

void TBUIPItemBrowser::PaintThumbnails(TBUIPainter& painter)
{
    if (!(m_cellSize.y > 0.0f))
        return;
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    int const columns = _GetColumnCount();
    float const spare = (w - float(columns) * m_cellSize.x) / float(columns + 1);
    float const top = m_gap.y - m_scrollOffset;
    float const pitch = m_cellSize.y + m_gap.y;
    int const count = m_shownItems.GetCount();
    int const rows = (count + columns - 1) / columns;
    int first = 0;
    if (pitch > 0.0f)
        first = int(std::max(0.0f, std::min(float(rows), std::floor((-top - m_cellSize.y) / pitch))));
    for (int row = first; row < rows; row++)
    {
        float const y = top + float(row) * pitch;
        if (y > h && pitch > 0.0f)
            break;
        if (y + m_cellSize.y < 0.0f)
            continue;
        for (int column = 0; column < columns; column++)
        {
            int const i = row * columns + column;
            if (i >= count)
                break;
            float const x = spare + float(column) * (m_cellSize.x + spare);
            TBRect const cell(x, y, x + m_cellSize.x, y + m_cellSize.y);
            Item& item = *_GetShownItem(i);
            item.rect = cell;
            item.paintStamp = m_paintStamp;
            m_painted.Add(i);
            if (cell.bottom > 0.0f && cell.top < h)
                _PaintThumbnailCell(painter, item, cell, w, h);
        }
    }
}

void TBUIPItemBrowser::_PaintThumbnailCell(TBUIPainter& painter, Item& item, TBRect const& cell, float, float)
{
    // A thumbnail the loader has dropped reads null: it is asked for again.
    if (!item.thumbnail || item.state == TBUIThumbnailLoader::kStatePending)
    {
        int const before = item.state;
        (void)m_itemView->GetThumbnail(item.url, m_thumbnailSize, item.thumbnail, item.state);
        if (item.state != TBUIThumbnailLoader::kStateLoaded)
            item.thumbnail = R<TBUIImage>();
        // The loaded event redraws; the fade starts when the pending thumbnail is there.
        if (before == TBUIThumbnailLoader::kStatePending && item.state == TBUIThumbnailLoader::kStateLoaded &&
            !!item.thumbnail)
        {
            item.fade.Reset();
            item.fading = true;
        }
    }
    R<TBUIImage> const noThumbnail = GetNoThumbnailImage();
    TBString const styleClass = GetStyleClass();
    TBTList<R<GraphicItem>> graphics;
    TBObjectDeleteHandler<GraphicItem> image(
        new GraphicItem(kImageItem, !!noThumbnail ? noThumbnail->GetSize() : m_thumbnailSize));
    TBObjectDeleteHandler<GraphicItem> name;
    TBObjectDeleteHandler<GraphicItem> details;
    TBTUILayoutGrid<R<GraphicItem>> grid;
    grid.SetMargin(TBUILayoutGrid::Margins(kCellMargin));
    grid.SetInset(TBUILayoutGrid::Margins(kCellMargin));
    grid.SetRowWeight(0, 1.0f);
    grid.SetColumnWeight(0, 1.0f);
    (void)grid.SetConstraint(kImageItem, TBUILayoutGrid::AnchorFill, 0, 0, 1, 1, TBUILayoutGrid::Margins());
    graphics.Add(R<GraphicItem>(image.Get()));
    if (m_labelsVisible)
    {
        TBVector2 size(kMeasureBounds, kMeasureBounds);
        (void)painter.MeasureText(item.name, size);
        name.SetObject(new GraphicItem(kNameItem, size));
        (void)grid.SetConstraint(
            kNameItem, TBRect::AlignmentFromString(GetStyleValue(styleClass, StyleKeys::kNameAttach)), 0, 1,
            1, 1, TBUILayoutGrid::Margins());
        graphics.Add(R<GraphicItem>(name.Get()));
    }
    if (m_detailsVisible)
    {
        TBVector2 size(kMeasureBounds, kMeasureBounds);
        (void)painter.MeasureText(item.details, size);
        details.SetObject(new GraphicItem(kDetailsItem, size));
        (void)grid.SetConstraint(
            kDetailsItem, TBRect::AlignmentFromString(GetStyleValue(styleClass, StyleKeys::kDetailsAttach)),
            0, 2, 1, 1, TBUILayoutGrid::Margins());
        graphics.Add(R<GraphicItem>(details.Get()));
    }
    // The layout only fails on line ranges far beyond three rows.
    (void)grid.Layout(graphics, cell);
    TBRect const area = image->rect;

    bool const selected = m_selection.Contains(item.url);
    bool const hovered = item.url == m_hoveredItem && cell == m_hoveredRect;
    TBUIColor frame;
    float frameWidth = kNormalFrame;
    TBUIColor const& fill =
        selected ? m_highlightColor : (hovered ? m_prehighlightColor : m_thumbnailBackgroundColor);
    painter.SetColor(fill);
    if (m_shiny && (selected || hovered))
        (void)painter.FillGlossy(area, &fill, m_viewColor);
    else
        (void)painter.FillRect(area);
    if (selected || hovered)
    {
        frame = fill;
        frameWidth = kSelectedFrame;
    }
    else
        frame = m_prehighlightColor.Interpolate(m_viewColor, kFrameMix);

    R<TBUIImage> const picture = !!item.thumbnail ? item.thumbnail : noThumbnail;
    if (!!picture)
    {
        TBVector2 size = picture->GetSize();
        if (size.x > area.GetWidth() || size.y > area.GetHeight())
            size = area.FitSize(size);
        (void)painter.DrawImage(picture, TBRect(0.0f, 0.0f, picture->GetSize().x, picture->GetSize().y),
                                area.Align(size, TBAlignCenter), 1, TBUIColor(kOpaqueWhite));
    }
    // A pending thumbnail is covered whole; an arrived one fades in.
    float cover = 0.0f;
    if (item.state == TBUIThumbnailLoader::kStatePending && !item.thumbnail)
        cover = 1.0f;
    else if (item.fading)
    {
        if (item.fade.IsElapsed())
            item.fading = false;
        else
        {
            cover = 1.0f - item.fade.GetProgress();
            RequestRedraw();
        }
    }
    if (cover > 0.0f)
    {
        painter.SetColor(WithAlpha(m_viewColor, u32(std::lround(cover * 255.0f))));
        (void)painter.FillRect(area);
    }

    if (!!name)
    {
        painter.SetColor(GetStyleColor(styleClass, StyleKeys::kTextColor));
        (void)painter.DrawText(item.name, name->rect, TBAlignCenter, 0);
    }
    if (!!details)
    {
        painter.SetColor(GetStyleColor(styleClass, StyleKeys::kDetailsColor));
        (void)painter.DrawText(item.details, details->rect, TBAlignCenter, 0);
    }
    TBPoint2 const corners[] = {TBPoint2(area.left, area.top), TBPoint2(area.right, area.top),
                                TBPoint2(area.right, area.bottom), TBPoint2(area.left, area.bottom),
                                TBPoint2(area.left, area.top)};
    painter.SetColor(frame);
    (void)painter.DrawPolyline(corners, 5, frameWidth);
}
