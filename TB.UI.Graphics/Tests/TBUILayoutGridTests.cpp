/*
 * Checks the grid layout engine against sizes worked out by hand, with plain structs in place of
 * real interface elements. Five specialised methods of the grid template are the bridge: through
 * them the engine reads an item's name, visibility and sizes and writes its rectangle back.
 * Constraints are looked up by item name, so a test sets them under the names its items carry.
 * BuildGrid settles which columns and rows exist, FillGrid then sizes them, and Layout goes on to
 * place the items. Items record what was asked of them, and a callback lets them interfere in
 * mid-layout.
 */
#include "TBUILayoutGrid.h"

#include "TBTestErrors.h"

#include "TBError.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <vector>

// GoogleTest finds this printer by argument-dependent lookup, which is why it stands at global
// scope and not in the unnamed namespace below. The order is left, top, right, bottom, the same as
// in the TBRect constructor calls of the tests.
static void PrintTo(TBRect const& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace
{
// An item as the engine sees it. With an area, the item wraps like text: its height for a
// width is area / width.
struct TestItem
{
    TBString name;
    u32 visible = 1;
    TBVector2 minSize;
    // 0 switches the wrapping off, and minSize.y then counts as the height. With an area of 400, a
    // width of 40 gives a height of 10.
    float area = 0.0f;

    // What the engine did to it.
    TBRect rect = TBRect::Empty();
    // Tells an item that was never placed (0) from one that was given an empty rectangle (1),
    // which rect alone could not show.
    int rectCalls = 0;
    // The widths handed to GetItemMinSizeForWidth, in order of the calls. Nothing clears the list,
    // so a second layout appends to it.
    std::vector<float> widthsAsked;
    // Runs inside the engine's placing loop, after the rectangle is stored. It may hide other
    // items, start a nested layout or even delete the layout.
    std::function<void()> onSetRect;
};
} // namespace

// The list elements are pointers, so the const methods below can still write into the items they
// are asked about.
typedef TBTUILayoutGrid<TestItem*> TestGrid;

// An explicit specialisation must be declared before anything instantiates the member, so these
// five stand ahead of the first use of TestGrid.
template <> TBString TestGrid::GetItemName(void const* items, int index) const
{
    // _GetItem yields the address of the list element, which is itself a TestItem*, hence the
    // second dereference.
    return (*_GetItem(items, index))->name;
}

template <> u32 TestGrid::IsItemVisible(void const* items, int index) const
{
    return (*_GetItem(items, index))->visible;
}

template <> TBVector2 TestGrid::GetItemMinSize(void const* items, int index) const
{
    return (*_GetItem(items, index))->minSize;
}

template <> TBVector2 TestGrid::GetItemMinSizeForWidth(void const* items, int index, float width) const
{
    TestItem* item = *_GetItem(items, index);
    // Recorded before the size is worked out, so the tests can check which width a column or span
    // really offered the item, margins already taken off.
    item->widthsAsked.push_back(width);
    if (item->area > 0.0f)
        return TBVector2(item->minSize.x, item->area / width);
    return item->minSize;
}

template <> void TestGrid::SetItemRect(void const* items, int index, TBRect const& rect)
{
    TestItem* item = *_GetItem(items, index);
    item->rect = rect;
    item->rectCalls++;
    // The callback comes last because it may delete the grid that is making this call. Rectangle
    // and counter are stored by then, and nothing after it touches the grid.
    if (item->onSetRect)
        item->onSetRect();
}

namespace
{
typedef TBUILayoutGrid::Margins Margins;
typedef TBUILayoutGrid::Grid Grid;

TestItem Item(char16_t const* name, float minWidth, float minHeight)
{
    TestItem item;
    item.name = name;
    item.minSize = TBVector2(minWidth, minHeight);
    return item;
}

// The list holds the addresses, not copies, so the items have to outlive it and must not move
// while it is in use.
TBTList<TestItem*> List(std::initializer_list<TestItem*> items)
{
    TBTList<TestItem*> list;
    for (TestItem* item : items)
        list.Add(item);
    return list;
}

// Needs at least one element, because it takes the address of element 0, and relies on the
// elements lying next to each other in memory.
std::vector<float> Sizes(TBTList<TBFloat> const& list)
{
    return std::vector<float>(&list[0], &list[0] + list.GetCount());
}

// No inset and no margins: cells touch each other and the layout rectangle.
void NoGaps(TBUILayoutGrid& layout)
{
    // Both calls are needed: a new grid starts with gaps, and the inset around the grid is
    // separate from the margin between cells.
    layout.SetInset(Margins());
    layout.SetMargin(Margins());
}

} // namespace

TEST(TBUILayoutGridTest, DefaultsAndTables)
{
    TestGrid grid;
    EXPECT_EQ(grid.GetMargin().left, 6.0f);
    EXPECT_EQ(grid.GetMargin().bottom, 6.0f);
    // Indexes that were never set, negative ones included, read as weight 0 and as a neutral break
    // instead of failing.
    EXPECT_EQ(grid.GetColumnWeight(3), 0.0f);
    EXPECT_EQ(grid.GetRowWeight(-1), 0.0f);
    EXPECT_EQ(grid.GetBreak(4), TBUILayoutGrid::BreakNeutral);

    grid.SetBreak(4, TBUILayoutGrid::BreakAlways);
    grid.SetBreak(5, TBUILayoutGrid::BreakNever);
    EXPECT_EQ(grid.GetBreak(4), TBUILayoutGrid::BreakAlways);
    EXPECT_EQ(grid.GetBreak(5), TBUILayoutGrid::BreakNever);
    grid.SetColumnWeight(2, 1.5f);
    grid.SetRowWeight(2, 3.0f);
    EXPECT_EQ(grid.GetColumnWeight(2), 1.5f);
    EXPECT_EQ(grid.GetRowWeight(2), 3.0f);

    // A name without a constraint leaves every output as it was.
    int flags = -7, column = -7, row = -7, cs = -7, rs = -7;
    // The return value is 0 here too, so it does not tell a missing name from a found one. Callers
    // have to preset the outputs with their defaults.
    EXPECT_EQ(grid.GetConstraint(u"none", flags, column, row, cs, rs), 0u);
    // Five outputs of -7 add up to -35, so one sum covers them together.
    EXPECT_EQ(flags + column + row + cs + rs, -35);
    TBUILayoutGrid::Constraint whole;
    whole.column = 9;
    EXPECT_EQ(grid.GetConstraint(u"none", whole), 0u);
    EXPECT_EQ(whole.column, 9);
    EXPECT_EQ(whole.columnSpan, 1);

    EXPECT_EQ(grid.SetConstraint(u"a", 5, 1, 2, 3, 4, Margins(0.1f, 0.2f, 0.3f, 0.4f)), 0u);
    EXPECT_EQ(grid.GetConstraint(u"a", flags, column, row, cs, rs), 0u);
    EXPECT_EQ(std::vector<int>({flags, column, row, cs, rs}), std::vector<int>({5, 1, 2, 3, 4}));
    // A second call for the same name replaces the whole constraint, flags and margins included.
    // The one-argument Margins gives the same fraction to the sides.
    EXPECT_EQ(grid.SetConstraint(u"a", 0, 7, 8, 1, 1, Margins(0.25f)), 0u);
    EXPECT_EQ(grid.GetConstraint(u"a", whole), 0u);
    EXPECT_EQ(whole.column, 7);
    EXPECT_EQ(whole.row, 8);
    EXPECT_EQ(whole.flags, 0);
    EXPECT_EQ(whole.margins.left, 0.25f);
    EXPECT_EQ(whole.margins.bottom, 0.25f);
}

TEST(TBUILayoutGridTest, GridRanges)
{
    // None of the three takes part at first: a and loose have no constraint yet, and hidden has
    // one but is invisible. Its cell (5, 5) must therefore never show in the ranges.
    TestItem a = Item(u"a", 10, 10), hidden = Item(u"hidden", 10, 10), loose = Item(u"loose", 10, 10);
    hidden.visible = 0;
    TBTList<TestItem*> items = List({&a, &hidden, &loose});
    TestGrid layout;
    layout.SetConstraint(u"hidden", 0, 5, 5, 1, 1, Margins());

    // No items at all: the grid is left as it was, weights or not.
    layout.SetColumnWeight(3, 1.0f);
    Grid g;
    // Start values that BuildGrid would not produce by itself: columns 3 and 4 and the single row
    // 4. If they survive the call, the empty list really left the grid alone.
    g.Allocate(3, 2, 4, 1);
    TBTList<TestItem*> none;
    ASSERT_EQ(layout.BuildGrid(none, g), 0u);
    EXPECT_EQ(g.firstColumn, 3);
    EXPECT_EQ(g.columnCount, 2);
    EXPECT_EQ(g.rowCount, 1);
    layout.SetColumnWeight(3, 0.0f);

    // Items none of which takes part: one column 0 and one row 0 (a zero weight widens nothing).
    ASSERT_EQ(layout.BuildGrid(items, g), 0u);
    EXPECT_EQ(std::vector<int>({g.firstColumn, g.columnCount, g.firstRow, g.rowCount}),
              std::vector<int>({0, 1, 0, 1}));
    EXPECT_EQ(Sizes(g.widths), std::vector<float>({0.0f}));

    // The first member replaces the start range; weights and fixed sizes widen it.
    layout.SetConstraint(u"a", 0, 2, 3, 2, 3, Margins());
    ASSERT_EQ(layout.BuildGrid(items, g), 0u);
    EXPECT_EQ(std::vector<int>({g.firstColumn, g.columnCount, g.firstRow, g.rowCount}),
              std::vector<int>({2, 2, 3, 3}));
    // The weight stretches the columns to 2 to 6, which is 5 of them. The fixed height stretches
    // the rows to -2 to 5, which is 8.
    layout.SetColumnWeight(6, 1.0f);
    layout.SetRowHeight(-2, 10.0f);
    ASSERT_EQ(layout.BuildGrid(items, g), 0u);
    EXPECT_EQ(std::vector<int>({g.firstColumn, g.columnCount, g.firstRow, g.rowCount}),
              std::vector<int>({2, 5, -2, 8}));
    // BuildGrid only lays down the ranges. The widths stay 0 until FillGrid runs.
    EXPECT_EQ(g.GetWidth(), 0.0f);
    // -1 removes the fixed height; 0 is kept but widens nothing.
    layout.SetRowHeight(-2, -1.0f);
    layout.SetColumnWidth(0, 0.0f);
    ASSERT_EQ(layout.BuildGrid(items, g), 0u);
    EXPECT_EQ(std::vector<int>({g.firstColumn, g.columnCount, g.firstRow, g.rowCount}),
              std::vector<int>({2, 5, 3, 3}));

    // A span below 1 covers its own cell.
    layout.SetColumnWeight(6, 0.0f);
    // Spans of 0 and -3 both count as 1, so the ranges shrink to column 4 and row 1 once the
    // weight of column 6 is gone too.
    layout.SetConstraint(u"a", 0, 4, 1, 0, -3, Margins());
    ASSERT_EQ(layout.BuildGrid(items, g), 0u);
    EXPECT_EQ(std::vector<int>({g.firstColumn, g.columnCount, g.firstRow, g.rowCount}),
              std::vector<int>({4, 1, 1, 1}));
}

TEST(TBUILayoutGridTest, ColumnWidths)
{
    // One item per entry, in list order. The row is 0 and the height 5 throughout, so the columns
    // alone decide the outcome.
    struct Column
    {
        int column, span;
        float minWidth;
    };
    // One run of BuildGrid and FillGrid on the column axis. A weight list shorter than the number
    // of columns leaves the remaining columns at weight 0.
    struct Case
    {
        char const* what;
        float margin;
        std::vector<Column> items;
        // With weights 1 and 3, a span of 200 over two columns of 50 lacks 100, which is split 25
        // to 75 and gives 75 and 125. Without weights the same lack is split evenly into 100 and
        // 100.
        std::vector<float> weights; // by column index from 0
        int fixedColumn;            // -1: none
        float fixedWidth;
        // A target moves weighted columns both ways. 53 + 83 = 136 against 200 gives the weighted
        // column 64 more, 147. 130 against 100 takes 15 from each of two columns of equal weight,
        // 35 and 65.
        float target; // < 0: none
        std::vector<float> expected;
    };
    // Margins count half a gap per inner border and nothing at the outer edge: with a margin of 6,
    // three items of 10 give 13, 16 and 13. In the last case the wide item comes first in the list
    // but is handled second: column 0 gets 80 from its own item, the span of 100 then lacks 20,
    // and 10 for each column gives 90 and 10. Handled in list order, it would have split 50 to 50
    // first.
    const Case cases[] = {
        {"each column takes half of the gap", 6, {{0, 1, 50}, {1, 1, 80}}, {}, -1, 0, -1, {53, 83}},
        {"the target goes to the weighted column",
         6,
         {{0, 1, 50}, {1, 1, 80}},
         {0, 1},
         -1,
         0,
         200,
         {53, 147}},
        {"a wide span widens its columns evenly",
         0,
         {{0, 1, 50}, {1, 1, 50}, {0, 2, 200}},
         {},
         -1,
         0,
         -1,
         {100, 100}},
        {"... or by their weights", 0, {{0, 1, 50}, {1, 1, 50}, {0, 2, 200}}, {1, 3}, -1, 0, -1, {75, 125}},
        {"a weight of 0 among weights takes nothing", 0, {{0, 2, 100}}, {0, 2}, -1, 0, -1, {0, 100}},
        {"a fixed width wins over the item", 0, {{0, 1, 20}, {1, 1, 100}}, {}, 1, 30, -1, {20, 30}},
        {"a fixed width replaces the margins too", 6, {{0, 1, 20}, {1, 1, 100}}, {}, 1, 30, -1, {23, 30}},
        {"a small target shrinks the weighted columns",
         0,
         {{0, 1, 50}, {1, 1, 80}},
         {1, 1},
         -1,
         0,
         100,
         {35, 65}},
        {"without weights the target changes nothing", 0, {{0, 1, 50}, {1, 1, 80}}, {}, -1, 0, 500, {50, 80}},
        {"inner columns hold a whole margin",
         6,
         {{0, 1, 10}, {1, 1, 10}, {2, 1, 10}},
         {},
         -1,
         0,
         -1,
         {13, 16, 13}},
        {"a single column gets no margin", 6, {{0, 1, 40}}, {}, -1, 0, -1, {40}},
        {"a span that fits changes nothing",
         0,
         {{0, 1, 60}, {1, 1, 60}, {0, 2, 100}},
         {},
         -1,
         0,
         -1,
         {60, 60}},
        {"single spans first, then the wide ones", 0, {{0, 2, 100}, {0, 1, 80}}, {}, -1, 0, -1, {90, 10}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestGrid layout;
        layout.SetMargin(Margins(c.margin));
        // Sized once and never grown, because the list keeps the addresses of the elements.
        std::vector<TestItem> items(c.items.size());
        TBTList<TestItem*> list;
        for (size_t i = 0; i < items.size(); i++)
        {
            // The decimal index serves as the name that ties an item to its constraint, so the
            // names are distinct within a case.
            items[i].name = TBString::FromInt(int(i));
            items[i].minSize = TBVector2(c.items[i].minWidth, 5);
            layout.SetConstraint(items[i].name, 0, c.items[i].column, 0, c.items[i].span, 1, Margins());
            list.Add(&items[i]);
        }
        for (size_t k = 0; k < c.weights.size(); k++)
            layout.SetColumnWeight(int(k), c.weights[k]);
        if (c.fixedColumn >= 0)
            layout.SetColumnWidth(c.fixedColumn, c.fixedWidth);
        Grid g;
        ASSERT_EQ(layout.BuildGrid(list, g), 0u);
        // A null target leaves that axis at the sizes its items need. The null row target keeps
        // the heights out of these cases.
        EXPECT_EQ(layout.FillGrid(c.target < 0 ? nullptr : &c.target, nullptr, list, g), 0u);
        EXPECT_EQ(Sizes(g.widths), c.expected);
    }
}

TEST(TBUILayoutGridTest, RowHeightsFollowTheWidthsTheItemsGet)
{
    // Three columns of 23, 46 and 23: the middle item gets its column less both half margins.
    TestItem left = Item(u"left", 20, 5), middle = Item(u"middle", 40, 0), right = Item(u"right", 20, 5);
    // The middle column is 40 + 3 + 3 = 46 wide, and the item is asked at 40 again, where its area
    // gives a height of 10.
    middle.area = 400;
    // A span over all columns gets their whole width; below, a span from the middle column.
    TestItem all = Item(u"all", 0, 0), tail = Item(u"tail", 0, 0);
    // All three columns make 23 + 46 + 23 = 92, and 920 / 92 = 10. The tail spans 46 + 23 = 69 and
    // loses one half margin on its left: 660 / 66 = 10.
    all.area = 920;
    tail.area = 660;
    TBTList<TestItem*> list = List({&left, &middle, &right, &all, &tail});
    TestGrid layout;
    layout.SetConstraint(u"left", 0, 0, 0, 1, 1, Margins());
    layout.SetConstraint(u"middle", 0, 1, 0, 1, 1, Margins());
    layout.SetConstraint(u"right", 0, 2, 0, 1, 1, Margins());
    layout.SetConstraint(u"all", 0, 0, 1, 3, 1, Margins());
    layout.SetConstraint(u"tail", 0, 1, 2, 2, 1, Margins());
    Grid g;
    ASSERT_EQ(layout.BuildGrid(list, g), 0u);
    layout.FillGrid(nullptr, nullptr, list, g);
    EXPECT_EQ(Sizes(g.widths), std::vector<float>({23, 46, 23}));
    // These lists must be compared before the second FillGrid below, which would append to them.
    // One entry also means that a fill asks each of these items just once.
    EXPECT_EQ(middle.widthsAsked, std::vector<float>({40}));
    EXPECT_EQ(all.widthsAsked, std::vector<float>({92}));
    EXPECT_EQ(tail.widthsAsked, std::vector<float>({66}));
    // Heights 10, 10 and 10, plus the half margins of the inner borders.
    EXPECT_EQ(Sizes(g.heights), std::vector<float>({13, 16, 13}));

    // Rows share a target by their weights, like columns.
    layout.SetRowWeight(1, 1);
    layout.SetRowWeight(2, 3);
    float const height = 82;
    ASSERT_EQ(layout.BuildGrid(list, g), 0u);
    layout.FillGrid(nullptr, &height, list, g);
    EXPECT_EQ(Sizes(g.heights), std::vector<float>({13, 26, 43}));
}

TEST(TBUILayoutGridTest, LayoutPlacesEveryItemInItsCell)
{
    TestItem a = Item(u"a", 50, 20), b = Item(u"b", 80, 30), c = Item(u"c", 100, 10);
    TBTList<TestItem*> list = List({&a, &b, &c});
    TestGrid layout;
    layout.SetConstraint(u"a", TBUILayoutGrid::AnchorFill, 0, 0, 1, 1, Margins());
    layout.SetConstraint(u"b", 0, 1, 0, 1, 1, Margins());
    // The two columns together already hold more than the 100 that c needs, so its span adds
    // nothing to them.
    layout.SetConstraint(u"c", TBUILayoutGrid::AnchorLeft | TBUILayoutGrid::AnchorTop, 0, 1, 2, 1, Margins());
    layout.SetColumnWeight(1, 1);
    layout.SetRowWeight(1, 1);
    ASSERT_EQ(layout.Layout(list, TBRect(0, 0, 200, 100)), 0u);

    // Inner 188 x 88 at (6, 6); columns 53 and 83 + 52, rows 33 and 13 + 42.
    EXPECT_EQ(Sizes(layout.GetGrid().widths), std::vector<float>({53, 135}));
    EXPECT_EQ(Sizes(layout.GetGrid().heights), std::vector<float>({33, 55}));
    // a fills its cell less the half margins on the inner borders: 6 + 53 - 3 = 56 and 6 + 33 - 3
    // = 36.
    EXPECT_EQ(a.rect, TBRect(6, 6, 56, 36)) << testing::PrintToString(a.rect);
    // Without anchors b is centred: its space runs from 62 to 194, 132 wide, so 26 stay free on
    // either side of its 80.
    EXPECT_EQ(b.rect, TBRect(88, 6, 168, 36)) << testing::PrintToString(b.rect);
    // Row 1 starts at 6 + 33 = 39, and the half margin moves c to 42. Anchored left and top, it
    // keeps its minimum size.
    EXPECT_EQ(c.rect, TBRect(6, 42, 106, 52)) << testing::PrintToString(c.rect);
    EXPECT_EQ(b.widthsAsked.back(), 132.0f);
    EXPECT_EQ(c.widthsAsked.back(), 188.0f);

    // A cell rectangle includes the half margins and, at the outer edge, half of the inset: 6 - 3
    // = 3 on the left and 6 + 53 = 59 at the border to column 1.
    EXPECT_EQ(layout.GetCellRect(0, 0, 1, 1), TBRect(3, 3, 59, 39));
    EXPECT_EQ(layout.GetCellRect(1, 0, 1, 1), TBRect(59, 3, 197, 39));
    EXPECT_EQ(layout.GetCellRect(0, 1, 2, 1), TBRect(3, 39, 197, 97));
    // Only the spanned columns that lie in the grid count.
    EXPECT_EQ(layout.GetCellRect(1, 1, 5, 1), TBRect(59, 39, 194, 97));

    TBTList<TBFloat> widths, heights;
    // GetCellSizes appends to the lists it is given. The -1 has to survive in front of the new
    // values.
    widths.Add(-1);
    int firstColumn = -9, firstRow = -9;
    EXPECT_EQ(layout.GetCellSizes(widths, firstColumn, heights, firstRow), 0u);
    // Here the outer columns take the whole inset, 53 + 6 and 135 + 6, so that the sizes add up to
    // the full 200 of the layout rectangle.
    EXPECT_EQ(Sizes(widths), std::vector<float>({-1, 59, 141}));
    EXPECT_EQ(Sizes(heights), std::vector<float>({39, 61}));
    EXPECT_EQ(firstColumn, 0);
    EXPECT_EQ(firstRow, 0);

    // One column only: both insets go to it.
    TestGrid single;
    single.SetConstraint(u"a", 0, 0, 0, 1, 1, Margins());
    TBTList<TestItem*> one = List({&a});
    ASSERT_EQ(single.Layout(one, TBRect(0, 0, 100, 100)), 0u);
    widths.RemoveAll();
    heights.RemoveAll();
    single.GetCellSizes(widths, firstColumn, heights, firstRow);
    // 50 + 6 + 6 = 62 and 20 + 6 + 6 = 32. Without weights the rest of the 100 stays unused.
    EXPECT_EQ(Sizes(widths), std::vector<float>({62}));
    EXPECT_EQ(Sizes(heights), std::vector<float>({32}));
}

TEST(TBUILayoutGridTest, AnchorsAndCellMargins)
{
    struct Case
    {
        int flags;
        Margins margins;
        TBVector2 minSize;
        TBRect expected;
    };
    // Flags 1, 2, 4 and 8 stand for left, right, top and bottom, and two opposite ones stretch the
    // item. The four margins are read as left, right, top, bottom: (0.5, 0, 0.5, 0) leaves the
    // square from (10, 10) to (20, 20), where a 4 x 4 item anchored right and top gets (16, 10,
    // 20, 14).
    const Case cases[] = {
        // Centred: x = 4.75 becomes 4, the width 10.5 becomes 11.
        {0, Margins(), {10.5f, 6}, {4, 7, 15, 13}},
        {1 | 4, Margins(), {10.5f, 6}, {0, 0, 11, 6}},
        {2 | 8, Margins(), {10.5f, 6}, {9, 14, 20, 20}},
        {15, Margins(), {10.5f, 6}, {0, 0, 20, 20}},
        {3, Margins(), {10.5f, 6}, {0, 7, 20, 13}},
        {12, Margins(), {10.5f, 6}, {4, 0, 15, 20}},
        {1 | 8, Margins(), {10.5f, 6}, {0, 14, 11, 20}},
        // Filling the cell less its margins, which are fractions of the cell.
        {15, Margins(0.1f), {10.5f, 6}, {2, 2, 18, 18}},
        {0, Margins(0.25f, 0, 0, 0.25f), {4, 4}, {10, 5, 14, 9}},
        {2 | 4, Margins(0.5f, 0, 0.5f, 0), {4, 4}, {16, 10, 20, 14}},
        // An item larger than its cell is cut to it.
        {0, Margins(), {30, 30}, {0, 0, 20, 20}},
        {0, Margins(0.25f), {30, 30}, {5, 5, 15, 15}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.flags);
        TestItem item = Item(u"item", c.minSize.x, c.minSize.y);
        TBTList<TestItem*> list = List({&item});
        TestGrid layout;
        NoGaps(layout);
        // The weights tie the cell to the 20 x 20 rectangle. Without them the column would keep
        // the item's own width, and an item of 30 would not be cut.
        layout.SetColumnWeight(0, 1);
        layout.SetRowWeight(0, 1);
        layout.SetConstraint(u"item", c.flags, 0, 0, 1, 1, c.margins);
        ASSERT_EQ(layout.Layout(list, TBRect(0, 0, 20, 20)), 0u);
        EXPECT_EQ(item.rect, c.expected) << testing::PrintToString(item.rect);
    }

    // Rounding floors the corner, then adds the rounded-up size: also left of the origin.
    TestItem item = Item(u"item", 3.2f, 3);
    TBTList<TestItem*> list = List({&item});
    TestGrid layout;
    NoGaps(layout);
    layout.SetConstraint(u"item", 1 | 4, 0, 0, 1, 1, Margins());
    ASSERT_EQ(layout.Layout(list, TBRect(-10.5f, -0.25f, 0, 10)), 0u);
    // -10.5 floors to -11, and 3.2 rounds up to 4, which ends at -7. Truncating toward zero would
    // start at -10 instead.
    EXPECT_EQ(item.rect, TBRect(-11, -1, -7, 2)) << testing::PrintToString(item.rect);
}

TEST(TBUILayoutGridTest, RatioCell)
{
    TestItem a = Item(u"a", 10, 10), b = Item(u"b", 10, 10);
    TBTList<TestItem*> list = List({&a, &b});

    // Too wide: the 300 x 100 cell of ratio 2 gives 100 of width to the other weighted column.
    TestGrid wide;
    NoGaps(wide);
    wide.SetConstraint(u"a", 15, 0, 0, 1, 1, Margins());
    wide.SetConstraint(u"b", 15, 1, 0, 1, 1, Margins());
    wide.SetColumnWeight(0, 1);
    wide.SetColumnWeight(1, 1);
    wide.SetRowHeight(0, 100);
    wide.SetRatioCell(0, 0, 2);
    // Each column first gets 10 + 290 = 300. Ratio 2 at a height of 100 allows 200, so the other
    // 100 move to column 1.
    ASSERT_EQ(wide.Layout(list, TBRect(0, 0, 600, 100)), 0u);
    EXPECT_EQ(Sizes(wide.GetGrid().widths), std::vector<float>({200, 400}));
    EXPECT_EQ(a.rect, TBRect(0, 0, 200, 100));
    EXPECT_EQ(b.rect, TBRect(200, 0, 600, 100));

    // A ratio <= 0 switches it off.
    wide.SetRatioCell(0, 0, 0);
    ASSERT_EQ(wide.Layout(list, TBRect(0, 0, 600, 100)), 0u);
    EXPECT_EQ(Sizes(wide.GetGrid().widths), std::vector<float>({300, 300}));
    wide.SetRatioCell(0, 0, -2);
    ASSERT_EQ(wide.Layout(list, TBRect(0, 0, 600, 100)), 0u);
    EXPECT_EQ(Sizes(wide.GetGrid().widths), std::vector<float>({300, 300}));

    // No other column with a weight: the cell keeps its ratio and the rest stays free
    // instead of every other column becoming NaN.
    wide.SetColumnWeight(1, 0);
    wide.SetRatioCell(0, 0, 2);
    // Column 0 would take all the spare width but is held at 200 by the ratio. Column 1 stays at
    // its minimum of 10, and 390 remain unused.
    ASSERT_EQ(wide.Layout(list, TBRect(0, 0, 600, 100)), 0u);
    EXPECT_EQ(Sizes(wide.GetGrid().widths), std::vector<float>({200, 10}));

    // Too tall: the 100 x 200 cell of ratio 2 gives 150 of height to the other weighted row.
    TestGrid tall;
    NoGaps(tall);
    tall.SetConstraint(u"a", 15, 0, 0, 1, 1, Margins());
    tall.SetConstraint(u"b", 15, 0, 1, 1, 1, Margins());
    tall.SetColumnWeight(0, 1);
    tall.SetRowWeight(0, 1);
    tall.SetRowWeight(1, 1);
    tall.SetRatioCell(0, 0, 2);
    ASSERT_EQ(tall.Layout(list, TBRect(0, 0, 100, 400)), 0u);
    // The rows start at 200 each. A width of 100 at ratio 2 allows a height of 50, so row 1 grows
    // by 150.
    EXPECT_EQ(Sizes(tall.GetGrid().heights), std::vector<float>({50, 350}));

    // A ratio cell outside the grid, or one without area, changes nothing.
    tall.SetRatioCell(4, 0, 2);
    ASSERT_EQ(tall.Layout(list, TBRect(0, 0, 100, 400)), 0u);
    EXPECT_EQ(Sizes(tall.GetGrid().heights), std::vector<float>({200, 200}));
    tall.SetRatioCell(0, 0, 2);
    // With no room the weighted columns and rows shrink to 0. A ratio taken of that cell would be
    // 0 / 0, so the sizes must come out as plain zeros.
    ASSERT_EQ(tall.Layout(list, TBRect(0, 0, 0, 0)), 0u);
    EXPECT_EQ(Sizes(tall.GetGrid().widths), std::vector<float>({0}));
    EXPECT_EQ(Sizes(tall.GetGrid().heights), std::vector<float>({0, 0}));
}

TEST(TBUILayoutGridTest, OnlyVisibleItemsWithAConstraintTakePart)
{
    TestItem a = Item(u"a", 40, 10), hidden = Item(u"hidden", 500, 500), loose = Item(u"loose", 500, 500);
    TestItem late = Item(u"late", 20, 20);
    hidden.visible = 0;
    TBTList<TestItem*> list = List({&a, &hidden, &loose, &late});
    TestGrid layout;
    NoGaps(layout);
    layout.SetConstraint(u"a", 15, 0, 0, 1, 1, Margins());
    layout.SetConstraint(u"hidden", 15, 3, 3, 1, 1, Margins());
    layout.SetConstraint(u"late", 1 | 4, 1, 0, 1, 1, Margins());
    // Placing a hides late: it keeps its cell but gets an empty rectangle.
    a.onSetRect = [&] { late.visible = 0; };
    ASSERT_EQ(layout.Layout(list, TBRect(0, 0, 100, 100)), 0u);
    EXPECT_EQ(Sizes(layout.GetGrid().widths), std::vector<float>({40, 20}));
    EXPECT_EQ(a.rect, TBRect(0, 0, 40, 20));
    EXPECT_EQ(late.rectCalls, 1);
    // The corner of its cell with no extent, so the item is still told where it would have been.
    EXPECT_EQ(late.rect, TBRect(40, 0, 40, 0));
    EXPECT_EQ(hidden.rectCalls, 0);
    EXPECT_EQ(loose.rectCalls, 0);
    EXPECT_TRUE(hidden.widthsAsked.empty());
    EXPECT_TRUE(loose.widthsAsked.empty());
}

TEST(TBUILayoutGridTest, LayoutStopsWhenAnItemDeletesIt)
{
    TestItem a = Item(u"a", 10, 10), b = Item(u"b", 10, 10), c = Item(u"c", 10, 10);
    TBTList<TestItem*> list = List({&a, &b, &c});
    // On the heap because the callback of b deletes it while its own Layout call is still running.
    TestGrid* layout = new TestGrid;
    for (TestItem* item : {&a, &b, &c})
        layout->SetConstraint(item->name, 15, 0, 0, 1, 1, Margins());
    // Reads as empty once the object is gone. This is how the test sees the deletion without
    // touching the freed grid.
    R<TBUILayoutGrid> watch(layout);
    b.onSetRect = [&] { delete layout; };
    // Being deleted half way is not an error: the call still returns 0, and c is never placed.
    ASSERT_EQ(layout->Layout(list, TBRect(0, 0, 50, 50)), 0u);
    EXPECT_FALSE(watch);
    EXPECT_EQ(a.rectCalls, 1);
    EXPECT_EQ(b.rectCalls, 1);
    EXPECT_EQ(c.rectCalls, 0);
}

TEST(TBUILayoutGridTest, ItemsMayChangeTheLayoutWhileBeingPlaced)
{
    TestItem a = Item(u"a", 10, 10), b = Item(u"b", 10, 10);
    TBTList<TestItem*> list = List({&a, &b});
    TestGrid layout;
    NoGaps(layout);
    layout.SetConstraint(u"a", 1 | 4, 0, 0, 1, 1, Margins());
    layout.SetConstraint(u"b", 1 | 4, 1, 0, 1, 1, Margins());
    // a moves b and lays the grid out again (which places b too); the outer loop goes on with
    // what it computed before.
    bool again = true;
    a.onSetRect = [&]
    {
        if (!again)
            return;
        // Cleared before the nested Layout, which places a again and so enters this callback a
        // second time. Otherwise the recursion would not end.
        again = false;
        for (int i = 0; i < 40; i++)
            layout.SetConstraint(TBString::FromInt(i), 0, i, i, 1, 1, Margins());
        layout.SetConstraint(u"b", 1 | 4, 0, 1, 1, 1, Margins());
        ASSERT_EQ(layout.Layout(list, TBRect(0, 0, 100, 100)), 0u);
    };
    ASSERT_EQ(layout.Layout(list, TBRect(0, 0, 100, 100)), 0u);
    EXPECT_EQ(b.rectCalls, 2);
    // The nested run put b below a, at (0, 10). The outer run then places it once more at the
    // position it had worked out earlier, and that one stays.
    EXPECT_EQ(b.rect, TBRect(10, 0, 20, 10));
}

TEST(TBUILayoutGridTest, ExtremeIndexesFailCleanly)
{
    TestItem a = Item(u"a", 10, 10), b = Item(u"b", 10, 10);
    TBTList<TestItem*> list = List({&a, &b});
    struct Case
    {
        int column0, column1, row1, span;
        bool ok;
    };
    // The number of columns or rows decides, not how far out they lie: 0 to 4095 is 4096 columns
    // and passes, while 0 to 4096, or 4094 with a span of 3, makes 4097 and fails. The INT_MIN and
    // INT_MAX cases have ranges or ends that do not fit an int, so the count has to be worked out
    // without wrapping. The last case passes because its few columns merely sit at the end of the
    // range.
    const Case cases[] = {
        {0, 4095, 0, 1, true},
        {0, 4096, 0, 1, false},
        {0, 4094, 0, 3, false},
        {INT_MIN, INT_MAX, 0, 1, false},
        {INT_MAX, INT_MAX, 0, INT_MAX, false},
        {INT_MAX - 1, INT_MAX, INT_MIN, 1, false},
        {INT_MAX - 1, INT_MAX, 0, 2, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.column0 << " " << c.column1 << " " << c.row1 << " " << c.span);
        // Errors stay in the current TBError until cleared, so without this the count below would
        // include those of the case before.
        TBTestClearErrors();
        a.rectCalls = b.rectCalls = 0;
        TestGrid layout;
        layout.SetConstraint(u"a", 15, c.column0, 0, 1, 1, Margins());
        layout.SetConstraint(u"b", 15, c.column1, c.row1, c.span, 1, Margins());
        u32 const result = layout.Layout(list, TBRect(0, 0, 100, 100));
        EXPECT_EQ(result, c.ok ? 0u : 1u);
        EXPECT_EQ(a.rectCalls, c.ok ? 1 : 0);
        TBError const& e = TBError::GetCurrent();
        if (c.ok)
        {
            EXPECT_EQ(e.GetErrors().GetCount(), 0);
            continue;
        }
        ASSERT_EQ(e.GetErrors().GetCount(), 1);
        EXPECT_STREQ(e.GetErrors()[0].id, "BuildGrid.TooLarge");
        EXPECT_NE(strstr(e.GetErrors()[0].source, "TBUILayoutGrid"), nullptr);
        EXPECT_EQ(e.GetErrors()[0].args.GetCount(), 4);
        // A failed build leaves an empty grid, and no item has been placed.
        EXPECT_EQ(layout.GetGrid().columnCount, 0);
    }
    TBTestClearErrors();

    // A weight far away is as bad as an item there.
    a.rectCalls = 0;
    TestGrid layout;
    layout.SetConstraint(u"a", 15, 0, 0, 1, 1, Margins());
    // Rows 0 to 1000000 would be needed, although no item lies beyond row 0.
    layout.SetRowWeight(1000000, 1);
    EXPECT_EQ(layout.Layout(list, TBRect(0, 0, 100, 100)), 1u);
    EXPECT_EQ(a.rectCalls, 0);
    TBTestClearErrors();
}

TEST(TBUILayoutGridTest, NonFiniteSizesStayInTheirItems)
{
    TestItem a = Item(u"a", NAN, INFINITY), b = Item(u"b", 10, 10);
    TBTList<TestItem*> list = List({&a, &b});
    TestGrid layout;
    layout.SetConstraint(u"a", 0, 0, 0, 1, 1, Margins());
    layout.SetConstraint(u"b", 15, 1, 0, 1, 1, Margins());
    layout.SetColumnWeight(0, NAN);
    // Only success and the number of placements are checked. A NaN compares unequal even to
    // itself, so rectangles are left out.
    ASSERT_EQ(layout.Layout(list, TBRect(0, 0, 100, 100)), 0u);
    EXPECT_EQ(a.rectCalls, 1);
    EXPECT_EQ(b.rectCalls, 1);
}
