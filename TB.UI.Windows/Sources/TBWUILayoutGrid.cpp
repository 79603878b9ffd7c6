/*
 * Connects a generic grid engine to widgets and offers it as a layout. The template
 * specialisations answer the engine's questions about an item, such as its name, visibility and
 * minimum size, and pass the computed rectangle back to the widget. Layout runs on the member
 * grid, and the cell queries read from that same member. Minimum sizes are measured on local grids
 * instead, with the inset added around the result.
 */
#include "TBWUILayoutGrid.h"
#include "TBWUIContainer.h"

namespace
{
// The engine carries the item list as an untyped pointer, so the list passed in must be a TBTList
// of R<TBWUIWidget>. A bad index or a deleted widget gives null, which each caller handles.
TBWUIWidget* ItemAt(void const* items, int index)
{
    TBTList<R<TBWUIWidget>> const& list = *static_cast<TBTList<R<TBWUIWidget>> const*>(items);
    return index >= 0 && index < list.GetCount() ? list[index].Get() : nullptr;
}
} // namespace

// A widget deleted while the grid works reads as a hidden item without a name.
template <> TBString TBTUILayoutGrid<R<TBWUIWidget>>::GetItemName(void const* items, int index) const
{
    TBWUIWidget* widget = ItemAt(items, index);
    return widget ? widget->GetName() : TBString();
}

template <> u32 TBTUILayoutGrid<R<TBWUIWidget>>::IsItemVisible(void const* items, int index) const
{
    TBWUIWidget* widget = ItemAt(items, index);
    return widget && widget->IsVisible() ? 1 : 0;
}

template <> TBVector2 TBTUILayoutGrid<R<TBWUIWidget>>::GetItemMinSize(void const* items, int index) const
{
    TBWUIWidget* widget = ItemAt(items, index);
    return widget ? widget->GetMinSize() : TBVector2();
}

template <>
TBVector2 TBTUILayoutGrid<R<TBWUIWidget>>::GetItemMinSizeForWidth(void const* items, int index,
                                                                  float width) const
{
    TBWUIWidget* widget = ItemAt(items, index);
    return widget ? widget->GetMinSize(width) : TBVector2();
}

template <>
void TBTUILayoutGrid<R<TBWUIWidget>>::SetItemRect(void const* items, int index, TBRect const& rect)
{
    if (TBWUIWidget* widget = ItemAt(items, index))
        widget->SetRect(rect);
}

TBWUILayoutGrid::TBWUILayoutGrid()
{
}

TBWUILayoutGrid::~TBWUILayoutGrid()
{
}

u32 TBWUILayoutGrid::Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect)
{
    return m_grid.Layout(children, rect);
}

u32 TBWUILayoutGrid::GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    // Set before the grid is built, so a failure leaves the caller with a zero size.
    size = TBVector2(0.0f, 0.0f);
    // A grid of its own: the painted containers read back the last layout's grid, and without
    // items the engine leaves a grid as it was.
    TBUILayoutGrid::Grid grid;
    if (m_grid.BuildGrid(children, grid))
        return 1;
    // Null for both extents means that no available width or height is imposed.
    m_grid.FillGrid(nullptr, nullptr, children, grid);
    Margins const& inset = m_grid.GetInset();
    size = TBVector2(grid.GetWidth() + inset.left + inset.right, grid.GetHeight() + inset.top + inset.bottom);
    return 0;
}

// Measures twice: the width comes from an unconstrained pass and the height from a pass at the
// given width. Text that wraps can so ask for more height while the reported width stays the
// natural one.
u32 TBWUILayoutGrid::GetMinSize(float width, TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    size = TBVector2(0.0f, 0.0f);
    TBUILayoutGrid::Grid natural;
    if (m_grid.BuildGrid(children, natural))
        return 1;
    // Copied before either fill, so both passes start from the same built grid.
    TBUILayoutGrid::Grid narrow = natural;
    Margins const& inset = m_grid.GetInset();
    // The inset lies outside the columns: a width of 200 with 10 on the left and right leaves them
    // 180.
    float const available = width - inset.left - inset.right;
    m_grid.FillGrid(&available, nullptr, children, narrow);
    m_grid.FillGrid(nullptr, nullptr, children, natural);
    size = TBVector2(natural.GetWidth() + inset.left + inset.right,
                     narrow.GetHeight() + inset.top + inset.bottom);
    return 0;
}

u32 TBWUILayoutGrid::SetCell(TBString const& name, int anchors, int column, int row, int columnSpan,
                             int rowSpan, Margins const& margins)
{
    return m_grid.SetConstraint(name, anchors, column, row, columnSpan, rowSpan, margins);
}

u32 TBWUILayoutGrid::GetCell(TBString const& name, int& anchors, int& column, int& row, int& columnSpan,
                             int& rowSpan) const
{
    return m_grid.GetConstraint(name, anchors, column, row, columnSpan, rowSpan);
}

u32 TBWUILayoutGrid::GetCell(TBString const& name, TBUILayoutGrid::Constraint& cell) const
{
    return m_grid.GetConstraint(name, cell);
}

TBRect TBWUILayoutGrid::GetCellRect(int column, int row, int columnSpan, int rowSpan) const
{
    return m_grid.GetCellRect(column, row, columnSpan, rowSpan);
}

u32 TBWUILayoutGrid::GetGridSizes(TBTList<float>& widths, int& firstColumn, TBTList<float>& heights,
                                  int& firstRow) const
{
    return m_grid.GetCellSizes(widths, firstColumn, heights, firstRow);
}

// Makes one widget fill the container through a grid with a single weighted cell and no inset. A
// null container or widget leaves the current layout in place.
u32 TBWUILayoutGrid::SetSingle(R<TBWUIContainer> const& container, R<TBWUIWidget> const& widget)
{
    if (!container || !widget)
        return 0;
    TBWUILayoutGrid* grid = new TBWUILayoutGrid;
    grid->SetInset(Margins(0.0f));
    grid->SetColumnWeight(0, 1.0f);
    grid->SetRowWeight(0, 1.0f);
    container->SetLayout(R<TBWUILayout>(grid));
    // The cell is tied to the widget's name, not to the widget itself.
    grid->SetCell(widget->GetName(), TBUILayoutGrid::AnchorFill, 0, 0, 1, 1, Margins());
    return 0;
}
