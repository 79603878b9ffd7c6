// Rows of fixed-width columns of one fixed height, filled child by child.
#pragma once

#include "TBWUILayout.h"

class TBWUILayoutStaticGrid : public TBWUILayout
{
    TB_CLASS(TBWUILayoutStaticGrid, TBWUILayout)
public:
    TBWUILayoutStaticGrid();

    // Without columns nothing is placed.
    [[nodiscard]] u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect) override;
    // (sum of the widths, row height x rows); (0, 0) without columns.
    [[nodiscard]] u32 GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size) override;
    // Ignores the width.
    [[nodiscard]] u32 GetMinSize(float width, TBTList<R<TBWUIWidget>> const& children,
                                 TBVector2& size) override;

    // Set from code only. The widths give the column count; the weights (may be fewer) share the
    // spare width.
    void SetColumns(TBTList<float> const& widths, TBTList<float> const& weights);
    // Alignment flags per child index (15 fills the cell); children beyond the list fill theirs.
    void SetChildAnchors(TBTList<int> const& anchors) { m_anchors = anchors; }
    void SetRowHeight(float height) { m_rowHeight = height; }
    // Rows filled from the bottom row upward.
    void SetBottomUp(bool bottomUp) { m_bottomUp = bottomUp ? 1 : 0; }

private:
    float _GetRowsHeight(i32 childCount) const;

    TBTList<float> m_widths;
    TBTList<float> m_weights;
    TBTList<int> m_anchors;
    float m_rowHeight;
    i32 m_bottomUp;
};
