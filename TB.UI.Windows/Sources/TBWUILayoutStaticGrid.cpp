/*
 * Arranges children in a grid with preset column widths and one height for all rows. Children fill
 * the columns in list order, from the top row down or from the bottom row up. Spare width is
 * shared out by column weight at layout time, while the minimum size uses the base widths alone.
 * Without columns, nothing is placed and the minimum size is zero.
 */
#include "TBWUILayoutStaticGrid.h"
#include "TBUILayoutGrid.h"
#include "TBWUIWidget.h"

namespace
{
constexpr float kDefaultRowHeight = 10.0f;

float Sum(TBTList<float> const& values)
{
    float sum = 0.0f;
    for (i32 i = 0; i < values.GetCount(); i++)
        sum += values[i];
    return sum;
}
} // namespace

TBWUILayoutStaticGrid::TBWUILayoutStaticGrid() : m_rowHeight(kDefaultRowHeight), m_bottomUp(0)
{
}

void TBWUILayoutStaticGrid::SetColumns(TBTList<float> const& widths, TBTList<float> const& weights)
{
    m_widths = widths;
    m_weights = weights;
}

// Needs at least one column, which both callers check first. The division rounds up: 7 children in
// 3 columns make 3 rows.
float TBWUILayoutStaticGrid::_GetRowsHeight(i32 childCount) const
{
    i64 columns = m_widths.GetCount();
    i64 rows = (i64(childCount) + columns - 1) / columns;
    return m_rowHeight * float(rows);
}

u32 TBWUILayoutStaticGrid::Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect)
{
    i32 const columns = m_widths.GetCount();
    if (columns == 0)
        return 0;
    // Negative when the rectangle is too narrow, in which case the weights shrink the columns.
    // Base widths 50 and 50 with weights 1 and 3 in a width of 140 become 60 and 80.
    float const spare = rect.right - rect.left - Sum(m_widths);
    float const weightSum = Sum(m_weights);
    TBTList<float> widths = m_widths;
    // A weight sum of 0 or less (or NaN) keeps the base widths.
    if (weightSum > 0.0f)
        for (i32 i = 0; i < columns && i < m_weights.GetCount(); i++)
            widths[i] += m_weights[i] * spare / weightSum;

    float y = rect.top;
    // The first row is the lowest one: three rows of 10 start at top + 20.
    if (m_bottomUp)
        y = rect.top + _GetRowsHeight(children.GetCount()) - m_rowHeight;
    float x = rect.left;
    for (i32 n = 0; n < children.GetCount(); n++)
    {
        i32 const c = n % columns;
        TBRect cell(x, y, x + widths[c], y + m_rowHeight);
        // A null child still uses up its cell, so the ones after it keep their places.
        if (TBWUIWidget* child = children[n].Get())
        {
            // Children beyond the end of the anchor list fill their cells.
            if (n < m_anchors.GetCount() && m_anchors[n] != TBUILayoutGrid::AnchorFill)
                child->SetRect(cell.Align(child->GetMinSize(), m_anchors[n]));
            else
                child->SetRect(cell);
        }
        x += widths[c];
        if ((n + 1) % columns == 0)
        {
            x = rect.left;
            y += m_bottomUp ? -m_rowHeight : m_rowHeight;
        }
    }
    return 0;
}

u32 TBWUILayoutStaticGrid::GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    size = TBVector2(0.0f, 0.0f);
    if (m_widths.GetCount() == 0)
        return 0;
    size = TBVector2(Sum(m_widths), _GetRowsHeight(children.GetCount()));
    return 0;
}

u32 TBWUILayoutStaticGrid::GetMinSize(float, TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    return GetMinSize(children, size);
}
