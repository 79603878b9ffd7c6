// The default layout of containers: a grid of named cells, on the grid engine of the graphics
// module bound to widgets.
#pragma once

#include "TBUILayoutGrid.h"
#include "TBWUILayout.h"

class TBWUIContainer;

// The engine's item access over a container's children.
template <> TBString TBTUILayoutGrid<R<TBWUIWidget>>::GetItemName(void const* items, int index) const;
template <> u32 TBTUILayoutGrid<R<TBWUIWidget>>::IsItemVisible(void const* items, int index) const;
template <> TBVector2 TBTUILayoutGrid<R<TBWUIWidget>>::GetItemMinSize(void const* items, int index) const;
template <>
TBVector2 TBTUILayoutGrid<R<TBWUIWidget>>::GetItemMinSizeForWidth(void const* items, int index,
                                                                  float width) const;
template <>
void TBTUILayoutGrid<R<TBWUIWidget>>::SetItemRect(void const* items, int index, TBRect const& rect);

class TBWUILayoutGrid : public TBWUILayout
{
    TB_CLASS(TBWUILayoutGrid, TBWUILayout)
public:
    typedef TBUILayoutGrid::Margins Margins;

    TBWUILayoutGrid();
    ~TBWUILayoutGrid() override;

    // 1 when the grid cannot be built (its error on the list); nothing is placed then.
    [[nodiscard]] u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect) override;
    // The grid without a width given, plus the insets; an empty grid gives the insets alone.
    [[nodiscard]] u32 GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size) override;
    // The natural width, and the height of the grid filled for the width.
    [[nodiscard]] u32 GetMinSize(float width, TBTList<R<TBWUIWidget>> const& children,
                                 TBVector2& size) override;

    // The cell of the widget with that name; anchors 1 left, 2 right, 4 top, 8 bottom. Returns 0.
    u32 SetCell(TBString const& name, int anchors, int column, int row, int columnSpan, int rowSpan,
                Margins const& margins);
    // The outputs stay unchanged for an unknown name. Return 0.
    u32 GetCell(TBString const& name, int& anchors, int& column, int& row, int& columnSpan,
                int& rowSpan) const;
    u32 GetCell(TBString const& name, TBUILayoutGrid::Constraint& cell) const;
    void SetMargin(Margins const& margin) { m_grid.SetMargin(margin); }
    Margins const& GetMargin() const { return m_grid.GetMargin(); }
    void SetInset(Margins const& inset) { m_grid.SetInset(inset); }
    Margins const& GetInset() const { return m_grid.GetInset(); }
    void SetColumnWeight(int column, float weight) { m_grid.SetColumnWeight(column, weight); }
    void SetRowWeight(int row, float weight) { m_grid.SetRowWeight(row, weight); }
    float GetColumnWeight(int column) const { return m_grid.GetColumnWeight(column); }
    float GetRowWeight(int row) const { return m_grid.GetRowWeight(row); }
    void SetColumnWidth(int column, float width) { m_grid.SetColumnWidth(column, width); }
    void SetRowHeight(int row, float height) { m_grid.SetRowHeight(row, height); }
    // 0 neutral, 1 always, 2 never; 0 when unset.
    void SetRowBreak(int row, TBUILayoutGrid::Break value) { m_grid.SetBreak(row, value); }
    TBUILayoutGrid::Break GetRowBreak(int row) const { return m_grid.GetBreak(row); }
    void SetRatioCell(int column, int row, float ratio) { m_grid.SetRatioCell(column, row, ratio); }
    // After a layout: a cell range's rectangle, and the column widths and row heights.
    TBRect GetCellRect(int column, int row, int columnSpan, int rowSpan) const;
    u32 GetGridSizes(TBTList<float>& widths, int& firstColumn, TBTList<float>& heights, int& firstRow) const;
    TBUILayoutGrid::Grid const& GetGrid() const { return m_grid.GetGrid(); }

    // Gives the container a new grid in which the widget fills the only cell. Nothing when either
    // is null. Returns 0.
    static u32 SetSingle(R<TBWUIContainer> const& container, R<TBWUIWidget> const& widget);

private:
    TBTUILayoutGrid<R<TBWUIWidget>> m_grid;
};
