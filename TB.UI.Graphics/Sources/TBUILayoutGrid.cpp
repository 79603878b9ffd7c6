/*
 * Works out column widths and row heights from the constraints stored under item names, then puts
 * the items into the cells. Layout drives the steps in a fixed order: BuildGrid finds the range of
 * lines in use, FillGrid sizes the columns, then the rows, whose heights depend on those widths,
 * then corrects the ratio cell, and at the end each item receives its rectangle. The result stays
 * in m_grid, from which GetCellRect and GetCellSizes answer until the next Layout. Lines may be
 * numbered from anywhere, even below 0; the size lists are indexed relative to the first line.
 */
#include "TBUILayoutGrid.h"

#include "TBError.h"

#include <cmath>

namespace
{
constexpr float kHalf = 0.5f;
// SetColumnWidth / SetRowHeight with exactly this value remove the fixed size.
constexpr float kNoFixedSize = -1.0f;

// A span below 1 would make a cell end before it starts; every cell covers itself.
i32 EffectiveSpan(i32 span)
{
    return span < 1 ? 1 : span;
}

// The last index of a span, in 64 bits: column + span - 1 overflows for large columns.
i64 SpanEnd(i32 first, i32 span)
{
    // Inclusive: first 2 with span 3 ends at 4, and with span 0 at 2.
    return i64(first) + EffectiveSpan(span) - 1;
}

// Sum of the sizes of the lines first .. first + count - 1 that lie in the grid.
float SumLines(TBTList<TBFloat> const& sizes, i32 gridFirst, i64 first, i64 count)
{
    // Both ends are cut to the list, so a range that sticks out counts just its inner part. With
    // gridFirst 1, first 0 and count 2, begin is 0 and end is 1: one size is added. A count of 0
    // or less gives 0.
    i64 const begin = first - gridFirst < 0 ? 0 : first - gridFirst;
    i64 end = first - gridFirst + count;
    if (end > sizes.GetCount())
        end = sizes.GetCount();
    float sum = 0.0f;
    for (i64 i = begin; i < end; i++)
        sum += sizes[i32(i)];
    return sum;
}

float Sum(TBTList<TBFloat> const& sizes)
{
    float sum = 0.0f;
    for (i32 i = 0; i < sizes.GetCount(); i++)
        sum += sizes[i];
    return sum;
}

// The index is 64 bits wide, so the end of a long span can be tested before it is narrowed to i32.
bool InGrid(i64 index, i32 gridFirst, i32 count)
{
    return index >= gridFirst && index - gridFirst < count;
}

// One axis of the grid as the fill steps see it: columns or rows.
struct Axis
{
    // A reference to the grid's own list: what the steps write here is the result. An Axis must
    // not outlive the grid and the tables it refers to.
    TBTList<TBFloat>& sizes;
    i32 first;
    i32 count;
    TBTDictionary<TBInteger, TBFloat> const& weights;
    TBTDictionary<TBInteger, TBFloat> const& fixed;
    float marginBefore; // ml or mt
    float marginAfter;  // mr or mb

    // No range check here; callers first make sure through InGrid that the index belongs to the
    // axis.
    float& At(i64 index) { return sizes[i32(index - first)]; }
    float Weight(i64 index) const { return weights.Get(TBInteger(index)); }
};

// Steps 1 and 2 for one item: a single line takes the item's minimum; a span that is too
// small shares the difference by the lines' weights, or evenly without weights.
void Widen(Axis& axis, i32 line, i32 span, float need)
{
    span = EffectiveSpan(span);
    // With both ends inside, the lines between them are inside too, which At relies on. An item
    // that sticks out of the grid changes nothing.
    if (!InGrid(line, axis.first, axis.count) || !InGrid(i64(line) + span - 1, axis.first, axis.count))
        return;
    if (span == 1)
    {
        float& size = axis.At(line);
        // Sizes only grow here, so the largest minimum wins whatever the order of the items.
        if (need > size)
            size = need;
        return;
    }
    float const have = SumLines(axis.sizes, axis.first, line, span);
    // Written as a negation so that a NaN also ends here instead of spreading into the sizes.
    if (!(need > have))
        return;
    // Lines of 10 and 20 under a span that needs 60 lack 30. Weights 1 and 2 add 10 and 20, giving
    // 20 and 40; without weights each line gets 15, giving 25 and 35.
    float const d = need - have;
    float weightSum = 0.0f;
    for (i64 k = line; k < i64(line) + span; k++)
        weightSum += axis.Weight(k);
    for (i64 k = line; k < i64(line) + span; k++)
        axis.At(k) += weightSum != 0.0f ? d * axis.Weight(k) / weightSum : d / float(span);
}

// Steps 3 to 5: the margins, the fixed sizes and the target shared out by the weights.
void Finish(Axis& axis, float const* target)
{
    if (axis.count < 1)
        return;
    // Each inner border holds a whole margin, half on either side; the outer ones none.
    if (axis.count > 1)
    {
        // With margins of 6 on both sides, three lines grow by 3, 6 and 3: the first has no border
        // before it and the last none after it.
        float const before = kHalf * axis.marginBefore;
        float const after = kHalf * axis.marginAfter;
        for (i32 i = 0; i < axis.count; i++)
        {
            if (i > 0)
                axis.sizes[i] += before;
            if (i < axis.count - 1)
                axis.sizes[i] += after;
        }
    }
    // Runs after the margins and overwrites: a fixed size includes its half margins and replaces
    // the items' minimum even when it is smaller.
    for (i32 e = 0; e < axis.fixed.GetCount(); e++)
    {
        TBInteger const index = axis.fixed.GetKey(e);
        if (InGrid(index, axis.first, axis.count))
            axis.At(index) = axis.fixed.GetValue(e);
    }
    // Without a target the axis keeps its natural size and the weights share out nothing.
    if (target == nullptr)
        return;
    // Sizes 50 and 50 with target 160 and weights 1 and 3 share 60 as 15 and 45, giving 65 and 95.
    // When the lines exceed the target, extra is negative and they shrink by the same shares. A
    // fixed line that also has a weight takes part.
    float const extra = *target - Sum(axis.sizes);
    float weightSum = 0.0f;
    for (i32 i = 0; i < axis.count; i++)
        weightSum += axis.Weight(i64(axis.first) + i);
    // Nobody takes the extra room, and the division below would be by 0.
    if (weightSum == 0.0f)
        return;
    for (i32 i = 0; i < axis.count; i++)
        axis.sizes[i] += extra * axis.Weight(i64(axis.first) + i) / weightSum;
}

// The ratio cell's line gives e away to the other lines of the grid by their weights. With
// no other weight there is nobody to take it: the cell keeps its ratio, the space stays free.
void GiveAway(Axis& axis, i32 line, float e)
{
    axis.At(line) -= e;
    // The sum runs over the weight table, not over the grid's lines. The two agree because
    // BuildGrid widens its range to hold each line whose weight is not 0.
    float others = 0.0f;
    for (i32 k = 0; k < axis.weights.GetCount(); k++)
        if (axis.weights.GetKey(k) != line)
            others += axis.weights.GetValue(k);
    if (others == 0.0f)
        return;
    for (i32 i = 0; i < axis.count; i++)
    {
        i64 const index = i64(axis.first) + i;
        if (index != line)
            axis.sizes[i] += e * axis.Weight(index) / others;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Grid

void TBUILayoutGrid::Grid::Allocate(i32 firstColumn_, i32 columnCount_, i32 firstRow_, i32 rowCount_)
{
    // Starting from empty lists keeps their lengths equal to the counts, which the loops in Finish
    // and GiveAway index by.
    Reset();
    firstColumn = firstColumn_;
    firstRow = firstRow_;
    columnCount = columnCount_ < 0 ? 0 : columnCount_;
    rowCount = rowCount_ < 0 ? 0 : rowCount_;
    widths.AddSet(columnCount);
    heights.AddSet(rowCount);
}

// Leaves a grid without lines: its sums are 0 and InGrid rejects every index.
void TBUILayoutGrid::Grid::Reset()
{
    widths.RemoveAll();
    heights.RemoveAll();
    firstColumn = 0;
    firstRow = 0;
    columnCount = 0;
    rowCount = 0;
}

float TBUILayoutGrid::Grid::GetWidth() const
{
    return Sum(widths);
}

float TBUILayoutGrid::Grid::GetHeight() const
{
    return Sum(heights);
}

// ---------------------------------------------------------------------------------------------
// Settings

TBUILayoutGrid::TBUILayoutGrid()
    : m_ratioColumn(0), m_ratioRow(0), m_ratio(0.0f), m_margin(6.0f), m_inset(6.0f)
{
}

TBUILayoutGrid::~TBUILayoutGrid() = default;

// Stores the values as given; a span below 1 is corrected on reading, through EffectiveSpan. The
// last grid is not touched, so a change shows after the next Layout.
u32 TBUILayoutGrid::SetConstraint(TBString const& name, int flags, int column, int row, int columnSpan,
                                  int rowSpan, Margins const& margins)
{
    Constraint c;
    c.flags = flags;
    c.column = column;
    c.row = row;
    c.columnSpan = columnSpan;
    c.rowSpan = rowSpan;
    c.margins = margins;
    m_constraints.Set(name, c);
    return 0;
}

// An unknown name leaves the outputs as they were and still returns 0, so callers preset them. The
// margins are not handed out here; the overload below copies the whole constraint.
u32 TBUILayoutGrid::GetConstraint(TBString const& name, int& flags, int& column, int& row, int& columnSpan,
                                  int& rowSpan) const
{
    int found;
    Constraint const& c = m_constraints.Get(name, found);
    if (found)
    {
        flags = c.flags;
        column = c.column;
        row = c.row;
        columnSpan = c.columnSpan;
        rowSpan = c.rowSpan;
    }
    return 0;
}

u32 TBUILayoutGrid::GetConstraint(TBString const& name, Constraint& constraint) const
{
    int found;
    Constraint const& c = m_constraints.Get(name, found);
    if (found)
        constraint = c;
    return 0;
}

// A width of 0 is stored too. Finish applies it to a column that is in the grid, but it does not
// make BuildGrid extend the grid to that column.
void TBUILayoutGrid::SetColumnWidth(int column, float width)
{
    if (width == kNoFixedSize)
        m_columnWidths.Remove(column);
    else
        m_columnWidths.Set(column, width);
}

void TBUILayoutGrid::SetRowHeight(int row, float height)
{
    if (height == kNoFixedSize)
        m_rowHeights.Remove(row);
    else
        m_rowHeights.Set(row, height);
}

void TBUILayoutGrid::SetRatioCell(int column, int row, float ratio)
{
    m_ratioColumn = column;
    m_ratioRow = row;
    // The ratio is width over height. Zero, negative values and NaN all become 0, which
    // _FitRatioCell takes as no ratio cell.
    m_ratio = ratio > 0.0f ? ratio : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Computing the grid

void TBUILayoutGrid::_GetMembers(void const* items, int count, TBTList<Member>& members) const
{
    // The list holds just the visible items with a constraint, so a position in it differs from
    // the item's index; each member therefore keeps its own.
    for (int i = 0; i < count; i++)
    {
        int found;
        Constraint const& c = m_constraints.Get(GetItemName(items, i), found);
        if (!found || !IsItemVisible(items, i))
            continue;
        Member& m = members.Add();
        m.index = i;
        m.constraint = c;
    }
}

// Allocates the grid for the range of lines that the items, weights and fixed sizes use. When an
// axis would exceed kMaxLines it sets an error, returns 1 and leaves the grid alone; with no items
// it returns 0 and leaves it alone too.
u32 TBUILayoutGrid::BuildGrid(void const* items, int count, Grid& grid) const
{
    if (count < 1)
        return 0;
    TBTList<Member> members;
    _GetMembers(items, count, members);
    // Inclusive bounds. If items exist but none is a member, they stay 0 to 0 and the grid gets at
    // least one column and one row.
    i64 c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    for (i32 i = 0; i < members.GetCount(); i++)
    {
        Constraint const& c = members[i].constraint;
        i64 const cEnd = SpanEnd(c.column, c.columnSpan);
        i64 const rEnd = SpanEnd(c.row, c.rowSpan);
        // The first member sets the range instead of widening it; otherwise a single item in
        // column 5 would bring in columns 0 to 4.
        if (i == 0)
        {
            c0 = c.column;
            c1 = cEnd;
            r0 = c.row;
            r1 = rEnd;
            continue;
        }
        c0 = c.column < c0 ? c.column : c0;
        c1 = cEnd > c1 ? cEnd : c1;
        r0 = c.row < r0 ? c.row : r0;
        r1 = rEnd > r1 ? rEnd : r1;
    }
    // Lines with a weight or a fixed size belong to the grid even without an item: items in
    // columns 0 and 1 and a weight on column 3 give 0 to 3. A stored 0 does not count.
    auto widen = [](TBTDictionary<TBInteger, TBFloat> const& table, i64& lo, i64& hi)
    {
        for (i32 e = 0; e < table.GetCount(); e++)
        {
            if (table.GetValue(e) == 0.0f)
                continue;
            i64 const index = table.GetKey(e);
            lo = index < lo ? index : lo;
            hi = index > hi ? index : hi;
        }
    };
    widen(m_columnWeights, c0, c1);
    widen(m_columnWidths, c0, c1);
    widen(m_rowWeights, r0, r1);
    widen(m_rowHeights, r0, r1);
    // Tested in 64 bits before the casts to i32 below. From -1 to 2 there are 4 lines.
    if (c1 - c0 + 1 > kMaxLines || r1 - r0 + 1 > kMaxLines)
    {
        TBError::Set(__FILE__, __LINE__, "BuildGrid.TooLarge")
            << TBString::FromInt(int(c0)) << TBString::FromInt(int(c1)) << TBString::FromInt(int(r0))
            << TBString::FromInt(int(r1));
        return 1;
    }
    grid.Allocate(i32(c0), i32(c1 - c0 + 1), i32(r0), i32(r1 - r0 + 1));
    return 0;
}

void TBUILayoutGrid::_FillColumns(float const* target, void const* items, TBTList<Member> const& members,
                                  Grid& grid) const
{
    Axis axis{grid.widths,    grid.firstColumn, grid.columnCount, m_columnWeights,
              m_columnWidths, m_margin.left,    m_margin.right};
    // Each item is asked once, up front, so both passes work with the same sizes.
    TBTList<TBVector2> minSizes;
    for (i32 i = 0; i < members.GetCount(); i++)
        minSizes.Add(GetItemMinSize(items, members[i].index));
    for (int pass = 0; pass < 2; pass++)
        for (i32 i = 0; i < members.GetCount(); i++)
        {
            Constraint const& c = members[i].constraint;
            // Pass 0 takes the single-column items, pass 1 the spans, which then add only what is
            // still lacking. With minimums 40 and 30 and a span that needs 100, the span adds 30;
            // without weights the columns become 55 and 45.
            if ((EffectiveSpan(c.columnSpan) == 1) == (pass == 0))
                Widen(axis, c.column, c.columnSpan, minSizes[i].x);
        }
    Finish(axis, target);
}

// Needs the finished column widths, because an item's minimum height is asked for the width it
// will have.
void TBUILayoutGrid::_FillRows(float const* target, void const* items, TBTList<Member> const& members,
                               Grid& grid) const
{
    Axis axis{grid.heights, grid.firstRow, grid.rowCount,  m_rowWeights,
              m_rowHeights, m_margin.top,  m_margin.bottom};
    i64 const lastColumn = i64(grid.firstColumn) + grid.columnCount - 1;
    TBTList<float> minHeights;
    for (i32 i = 0; i < members.GetCount(); i++)
    {
        // The width the item will get: its columns less the half margins at inner borders.
        Constraint const& c = members[i].constraint;
        i32 const span = EffectiveSpan(c.columnSpan);
        float width = SumLines(grid.widths, grid.firstColumn, c.column, span);
        // Layout takes off the same half margins to get its width aw; the two places must stay in
        // step.
        if (c.column != grid.firstColumn)
            width -= kHalf * m_margin.left;
        if (SpanEnd(c.column, span) != lastColumn)
            width -= kHalf * m_margin.right;
        minHeights.Add(GetItemMinSizeForWidth(items, members[i].index, width).y);
    }
    for (int pass = 0; pass < 2; pass++)
        for (i32 i = 0; i < members.GetCount(); i++)
        {
            Constraint const& c = members[i].constraint;
            if ((EffectiveSpan(c.rowSpan) == 1) == (pass == 0))
                Widen(axis, c.row, c.rowSpan, minHeights[i]);
        }
    Finish(axis, target);
}

// Shrinks one side of the ratio cell and leaves the other as it is; the cell itself does not grow.
void TBUILayoutGrid::_FitRatioCell(Grid& grid) const
{
    float const R = m_ratio;
    if (!(R > 0.0f) || !InGrid(m_ratioColumn, grid.firstColumn, grid.columnCount) ||
        !InGrid(m_ratioRow, grid.firstRow, grid.rowCount))
        return;
    float const w = grid.widths[m_ratioColumn - grid.firstColumn];
    float const h = grid.heights[m_ratioRow - grid.firstRow];
    // A cell without area has no ratio to keep (the shares below would be infinite or NaN).
    if (!(w > 0.0f) || !(h > 0.0f))
        return;
    float const q = w / h;
    if (q > R)
    {
        Axis columns{grid.widths,    grid.firstColumn, grid.columnCount, m_columnWeights,
                     m_columnWidths, m_margin.left,    m_margin.right};
        // With R 2, width 300 and height 100, q is 3 and the column gives up (3 - 2) x 100 = 100,
        // which leaves 200 to 100.
        GiveAway(columns, m_ratioColumn, (q - R) * h);
    }
    else if (q < R)
    {
        Axis rows{grid.heights, grid.firstRow, grid.rowCount,  m_rowWeights,
                  m_rowHeights, m_margin.top,  m_margin.bottom};
        // With R 2 and a cell of 100 by 100, q is 1 and the row gives up (2 - 1) / (2 x 1) x 100 =
        // 50, which leaves 100 to 50.
        GiveAway(rows, m_ratioRow, (R - q) / (R * q) * w);
    }
}

// Expects a grid that BuildGrid has allocated for the same items. A null target leaves that axis
// at its natural size. The three steps build on each other's sizes and cannot be swapped.
u32 TBUILayoutGrid::FillGrid(float const* targetWidth, float const* targetHeight, void const* items,
                             int count, Grid& grid) const
{
    TBTList<Member> members;
    _GetMembers(items, count, members);
    _FillColumns(targetWidth, items, members, grid);
    _FillRows(targetHeight, items, members, grid);
    _FitRatioCell(grid);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Placing the items

u32 TBUILayoutGrid::Layout(void const* items, int count, TBRect const& rect)
{
    TBRect const inner(rect.left + m_inset.left, rect.top + m_inset.top, rect.right - m_inset.right,
                       rect.bottom - m_inset.bottom);
    float const innerWidth = inner.GetWidth();
    float const innerHeight = inner.GetHeight();
    m_grid.Reset();
    // After a failure m_grid stays empty from the Reset above, so later queries do not see the
    // previous grid.
    if (BuildGrid(items, count, m_grid))
        return 1;
    FillGrid(&innerWidth, &innerHeight, items, count, m_grid);

    // Placing runs the items' code, which may change this layout's tables or delete it: the
    // members and the grid are copied first, and the loop stops when the layout is gone.
    TBTList<Member> members;
    _GetMembers(items, count, members);
    Grid const grid = m_grid;
    Margins const margin = m_margin;
    R<TBUILayoutGrid> const self(this);
    i64 const lastColumn = i64(grid.firstColumn) + grid.columnCount - 1;
    i64 const lastRow = i64(grid.firstRow) + grid.rowCount - 1;
    for (i32 i = 0; i < members.GetCount(); i++)
    {
        Constraint const& c = members[i].constraint;
        int const index = members[i].index;
        i32 const cs = EffectiveSpan(c.columnSpan);
        i32 const rs = EffectiveSpan(c.rowSpan);

        // The cell starts after the sizes of the lines before it; for the first column the count
        // is 0 and so is the sum.
        float const x0 = inner.left + SumLines(grid.widths, grid.firstColumn, grid.firstColumn,
                                               i64(c.column) - grid.firstColumn);
        float const y0 =
            inner.top + SumLines(grid.heights, grid.firstRow, grid.firstRow, i64(c.row) - grid.firstRow);
        float const cw = SumLines(grid.widths, grid.firstColumn, c.column, cs);
        float const ch = SumLines(grid.heights, grid.firstRow, c.row, rs);

        // Finish added a half margin on the inner borders only, so the same halves come off here
        // and a cell at the grid's edge loses nothing there.
        float const l = c.column == grid.firstColumn ? 0.0f : kHalf * margin.left;
        float const t = c.row == grid.firstRow ? 0.0f : kHalf * margin.top;
        float const r = SpanEnd(c.column, cs) == lastColumn ? 0.0f : kHalf * margin.right;
        float const b = SpanEnd(c.row, rs) == lastRow ? 0.0f : kHalf * margin.bottom;
        float const aw = cw - l - r;
        float const ah = ch - t - b;
        float x = x0 + l;
        float y = y0 + t;

        TBVector2 size = GetItemMinSizeForWidth(items, index, aw);
        // Visibility is asked again, since placing an earlier item may have hidden this one. Its
        // size becomes 0, though anchors on both sides still stretch it.
        if (!IsItemVisible(items, index))
            size = TBVector2(0.0f, 0.0f);

        Margins const& m = c.margins;
        // The constraint's margins are fractions of the cell: 0.1 on the left and right of a width
        // of 200 leave 160, starting 20 further in.
        float const iw = aw * (1.0f - m.left - m.right);
        float const ih = ah * (1.0f - m.top - m.bottom);
        x += aw * m.left;
        y += ah * m.top;
        // An item never gets more than the room left in its cell, even if its minimum is larger.
        float width = size.x < iw ? size.x : iw;
        float height = size.y < ih ? size.y : ih;

        // With 100 of room and a width of 40, no anchor moves the item by 30 to the middle, the
        // right anchor moves it by 60, and both anchors widen it to 100. The left anchor alone
        // keeps x.
        switch (c.flags & (AnchorLeft | AnchorRight))
        {
        case 0:
            x += (iw - width) * kHalf;
            break;
        case AnchorRight:
            x += iw - width;
            break;
        case AnchorLeft | AnchorRight:
            width = iw;
            break;
        default:
            break;
        }
        switch (c.flags & (AnchorTop | AnchorBottom))
        {
        case 0:
            y += (ih - height) * kHalf;
            break;
        case AnchorBottom:
            y += ih - height;
            break;
        case AnchorTop | AnchorBottom:
            height = ih;
            break;
        default:
            break;
        }

        // The corner is rounded down and the size up, so the size is not less than computed: x
        // 10.5 with width 20.2 becomes 10 to 31.
        float const left = std::floor(x);
        float const top = std::floor(y);
        SetItemRect(items, index, TBRect(left, top, left + std::ceil(width), top + std::ceil(height)));
        // Tested straight after the call that may delete the layout; the next turn would call
        // GetItemMinSizeForWidth on it.
        if (!self)
            return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The last grid

TBRect TBUILayoutGrid::GetCellRect(int column, int row, int columnCount, int rowCount) const
{
    // Answers from the last Layout, in coordinates relative to the corner of the rectangle given
    // to it. The current inset and margin are used, not those of that Layout.
    Grid const& g = m_grid;
    TBRect cell;
    cell.left = m_inset.left + SumLines(g.widths, g.firstColumn, g.firstColumn, i64(column) - g.firstColumn);
    cell.right = cell.left + SumLines(g.widths, g.firstColumn, column, columnCount);
    cell.top = m_inset.top + SumLines(g.heights, g.firstRow, g.firstRow, i64(row) - g.firstRow);
    cell.bottom = cell.top + SumLines(g.heights, g.firstRow, row, rowCount);
    // The right and bottom edges were derived from the left and top ones, so these shifts must
    // come after them. A cell at the grid's edge reaches half a margin into the inset, where
    // Finish left no margin.
    if (column == g.firstColumn)
        cell.left -= kHalf * m_margin.left;
    if (row == g.firstRow)
        cell.top -= kHalf * m_margin.top;
    if (i64(column) + columnCount - 1 == i64(g.firstColumn) + g.columnCount - 1)
        cell.right += kHalf * m_margin.right;
    if (i64(row) + rowCount - 1 == i64(g.firstRow) + g.rowCount - 1)
        cell.bottom += kHalf * m_margin.bottom;
    return cell;
}

// Appends to the caller's lists and leaves their earlier entries alone. The insets are counted
// into the first and last line, so a single column of 100 with insets of 6 is reported as 112.
u32 TBUILayoutGrid::GetCellSizes(TBTList<TBFloat>& widths, int& firstColumn, TBTList<TBFloat>& heights,
                                 int& firstRow) const
{
    auto append = [](TBTList<TBFloat> const& from, TBTList<TBFloat>& to, float before, float after)
    {
        // The first new entry is not entry 0 when the list already had contents.
        i32 const start = to.GetCount();
        for (i32 i = 0; i < from.GetCount(); i++)
            to.Add(from[i]);
        if (from.GetCount() > 0)
        {
            to[start] += before;
            to[to.GetCount() - 1] += after;
        }
    };
    append(m_grid.widths, widths, m_inset.left, m_inset.right);
    append(m_grid.heights, heights, m_inset.top, m_inset.bottom);
    firstColumn = m_grid.firstColumn;
    firstRow = m_grid.firstRow;
    return 0;
}
