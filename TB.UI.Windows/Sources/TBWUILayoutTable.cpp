/*
 * Flows children into a table of equal cells, row by row, with the cell sized to the largest
 * child. The available width decides the number of columns, but never fewer than the set minimum.
 * Layout then stretches the columns to use that width, whereas the minimum size counts them at
 * their unstretched width.
 */
#include "TBWUILayoutTable.h"
#include "TBFloatToInt.h"
#include "TBWUIWidget.h"

#include <cmath>

namespace
{
// The largest minimum width and height over the children, hidden ones included, each rounded up.
TBVector2 CellSize(TBTList<R<TBWUIWidget>> const& children)
{
    TBVector2 cell(0.0f, 0.0f);
    for (i32 i = 0; i < children.GetCount(); i++)
    {
        if (!children[i])
            continue;
        TBVector2 size = children[i]->GetMinSize();
        if (size.x > cell.x)
            cell.x = size.x;
        if (size.y > cell.y)
            cell.y = size.y;
    }
    return TBVector2(std::ceil(cell.x), std::ceil(cell.y));
}

// floor(width / cell width), clamped before the conversion, and never below the minimum.
i32 ColumnCount(float width, float cellWidth, i32 minColumns)
{
    i32 columns = TBFloorToInt(width / cellWidth);
    return columns < minColumns ? minColumns : columns;
}
} // namespace

// The column count is used as a divisor, and a minimum of 1 keeps it above zero.
TBWUILayoutTable::TBWUILayoutTable() : m_minColumns(1)
{
}

u32 TBWUILayoutTable::Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect)
{
    TBVector2 cell = CellSize(children);
    // Without a usable child the cell is 0 by 0, so this also guards the division by its width.
    if (!(cell.x > 0.0f) || !(cell.y > 0.0f))
        return 0;
    float width = rect.right - rect.left;
    i32 columns = ColumnCount(width, cell.x, m_minColumns);
    // Cells widen to share the whole width, in whole units.
    float columnWidth = std::floor(width / float(columns));
    float x = rect.left;
    float y = rect.top;
    i32 k = 0;
    for (i32 i = 0; i < children.GetCount(); i++)
    {
        // A null child takes no cell, so the next one moves up into its place.
        if (!children[i])
            continue;
        children[i]->SetRect(TBRect(x, y, x + columnWidth, y + cell.y));
        x += columnWidth;
        if (++k == columns)
        {
            x = rect.left;
            y += cell.y;
            k = 0;
        }
    }
    return 0;
}

u32 TBWUILayoutTable::GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    // A width of 0 fits no cell, so the minimum column count applies.
    return GetMinSize(0.0f, children, size);
}

u32 TBWUILayoutTable::GetMinSize(float width, TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    size = TBVector2(0.0f, 0.0f);
    if (children.GetCount() == 0)
        return 0;
    TBVector2 cell = CellSize(children);
    if (!(cell.x > 0.0f) || !(cell.y > 0.0f))
        return 0;
    i64 columns = ColumnCount(width, cell.x, m_minColumns);
    // Rounds up in 64 bits, so the addition cannot overflow: 7 children in 3 columns need 3 rows.
    i64 rows = (i64(children.GetCount()) + columns - 1) / columns;
    size = TBVector2(float(columns) * cell.x, float(rows) * cell.y);
    return 0;
}
