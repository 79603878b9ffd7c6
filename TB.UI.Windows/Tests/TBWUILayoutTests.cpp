/*
 * Runs the grid, table, static grid and bread crumb layouts on widgets with fixed minimum sizes
 * and compares the resulting sizes and rectangles with numbers worked out by hand. Most tests
 * build a Children set, pass its list to GetMinSize or Layout directly and read the rectangles
 * back from the widgets. Both calls return 0 on success and are asserted before the result is
 * looked at. Only the SetSingle test goes through a container that owns its layout.
 */
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUITestWidgets.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A visible top container holding test widgets of the given minimum sizes, named w0, w1, ...
class Children
{
public:
    // The names follow the index, which is how a grid cell set for "w0" finds the first widget.
    // The widgets are created with the container as parent and appear in its child list in the
    // same order.
    explicit Children(std::vector<TBVector2> const& sizes)
        : m_top(new TBWUITestContainer(u"top", R<TBWUIContainer>()))
    {
        for (size_t i = 0; i < sizes.size(); i++)
        {
            TBWUITestWidget* w =
                new TBWUITestWidget(u"w" + TBString::FromInt(int(i)), R<TBWUIContainer>(m_top));
            w->m_minSize = sizes[i];
        }
    }
    // The body runs before m_top is destroyed, so posted events are handled while the widgets
    // still exist.
    ~Children() { TBEventSource::ProcessPosted(); }

    TBTList<R<TBWUIWidget>> const& List() const { return m_top->GetChildren(); }
    // The cast holds because the constructor puts nothing but TBWUITestWidget objects into the
    // container.
    TBWUITestWidget* operator[](int i) const { return static_cast<TBWUITestWidget*>(List()[i].Get()); }
    TBRect Rect(int i) const { return (*this)[i]->GetRect(); }
    TBWUITestContainer* Top() const { return m_top.Get(); }

private:
    TBObjectDeleteHandler<TBWUITestContainer> m_top;
};

// Compares with gtest's small float tolerance, since cell edges can come from divisions. The label
// tells which rectangle of a test failed.
void ExpectRect(TBRect const& actual, TBRect const& expected, char const* what)
{
    EXPECT_FLOAT_EQ(actual.left, expected.left) << what;
    EXPECT_FLOAT_EQ(actual.top, expected.top) << what;
    EXPECT_FLOAT_EQ(actual.right, expected.right) << what;
    EXPECT_FLOAT_EQ(actual.bottom, expected.bottom) << what;
}

// The caller owns what Create returns, so the handler deletes it. A name that isn't registered
// gives null.
TEST(TBWUILayoutRegistry, CreatesEveryLayoutByName)
{
    for (char16_t const* name :
         {u"TBWUILayoutGrid", u"TBWUILayoutTable", u"TBWUILayoutStaticGrid", u"TBWUILayoutBreadCrumbs"})
    {
        TBObjectDeleteHandler<TBWUILayout> layout(TBWUILayout::Create(name));
        ASSERT_TRUE(!!layout);
        EXPECT_TRUE(layout->GetType()->GetName() == name);
    }
    EXPECT_EQ(TBWUILayout::Create(u"TBWUILayoutNone"), nullptr);
}

TEST(TBWUILayoutGrid, EmptyGridsGiveTheirInsetsAndUnnamedChildrenAreIgnored)
{
    TBWUILayoutGrid grid;
    Children none({});
    // Starts at a value that no check expects, so a call that leaves it untouched fails.
    TBVector2 size(1, 1);
    ASSERT_EQ(grid.GetMinSize(none.List(), size), 0u);
    // The default inset is 6 on each side, so an empty grid still asks for 12 by 12.
    EXPECT_EQ(size, TBVector2(12, 12));
    ASSERT_EQ(grid.GetMinSize(300.0f, none.List(), size), 0u);
    EXPECT_EQ(size, TBVector2(12, 12));

    // A child without a cell is neither measured nor placed.
    Children two({TBVector2(40, 20), TBVector2(500, 500)});
    grid.SetCell(u"w0", TBUILayoutGrid::AnchorFill, 0, 0, 1, 1, TBUILayoutGrid::Margins());
    // Creating the widget may have measured it already; from here on only the grid's calls count.
    two[1]->m_minSizeCalls = 0;
    ASSERT_EQ(grid.GetMinSize(two.List(), size), 0u);
    // 40 + 12 by 20 + 12. The 500 by 500 widget has no cell and adds nothing.
    EXPECT_EQ(size, TBVector2(52, 32));
    ASSERT_EQ(grid.Layout(two.List(), TBRect(0, 0, 52, 32)), 0u);
    ExpectRect(two.Rect(0), TBRect(6, 6, 46, 26), "w0");
    EXPECT_TRUE(two.Rect(1) == TBRect::Empty());
    EXPECT_EQ(two[1]->m_minSizeCalls, 0);
    // A hidden child with a cell takes no room either.
    two[0]->m_visible = false;
    ASSERT_EQ(grid.GetMinSize(two.List(), size), 0u);
    EXPECT_EQ(size, TBVector2(12, 12));
}

TEST(TBWUILayoutGrid, WidthGivenMinimumTakesTheNarrowHeightAndTheNaturalWidth)
{
    Children one({TBVector2(50, 10)});
    one[0]->m_area = 2000.0f; // 100 wide needs 20, 50 wide needs 40
    TBWUILayoutGrid grid;
    grid.SetInset(TBUILayoutGrid::Margins(0));
    // The weight lets the column take the whole width given, so the height is asked for at 100 or
    // 50: 2000 / 100 = 20 and 2000 / 50 = 40. The reported width stays at the child's own 50 in
    // both cases.
    grid.SetColumnWeight(0, 1.0f);
    grid.SetCell(u"w0", TBUILayoutGrid::AnchorFill, 0, 0, 1, 1, TBUILayoutGrid::Margins());
    TBVector2 wide, narrow;
    ASSERT_EQ(grid.GetMinSize(100.0f, one.List(), wide), 0u);
    ASSERT_EQ(grid.GetMinSize(50.0f, one.List(), narrow), 0u);
    EXPECT_EQ(wide.x, 50.0f);
    EXPECT_EQ(narrow.x, 50.0f);
    EXPECT_FLOAT_EQ(wide.y, 20.0f);
    EXPECT_FLOAT_EQ(narrow.y, 40.0f);
}

TEST(TBWUILayoutGrid, SetSingleReplacesTheLayoutWithOneFillingCell)
{
    Children one({TBVector2(10, 10)});
    TBWUILayoutTable* old = new TBWUILayoutTable;
    // The reference turns empty when its object is deleted, which is how the test sees the old
    // layout go.
    R<TBWUILayout> oldRef(old);
    one.Top()->SetLayout(R<TBWUILayout>(old));
    ASSERT_EQ(TBWUILayoutGrid::SetSingle(R<TBWUIContainer>(one.Top()), one.List()[0]), 0u);
    EXPECT_FALSE(oldRef); // the container deleted the layout it owned
    R<TBWUILayoutGrid> grid;
    grid.SafeSet(one.Top()->GetLayout());
    ASSERT_TRUE(!!grid);
    // The values start where an untouched output would fail the checks below.
    int anchors = 0, column = -1, row = -1, columnSpan = 0, rowSpan = 0;
    grid->GetCell(u"w0", anchors, column, row, columnSpan, rowSpan);
    EXPECT_EQ(anchors, 15);
    EXPECT_EQ(column + row, 0);
    EXPECT_EQ(columnSpan * rowSpan, 1);
    one.Top()->SetRect(TBRect(0, 0, 80, 30));
    one.Top()->UpdateLayout();
    // The child gets the full 80 by 30, so this grid has no inset, unlike a default one.
    ExpectRect(one.Rect(0), TBRect(0, 0, 80, 30), "single");
    // Null arguments do nothing.
    EXPECT_EQ(TBWUILayoutGrid::SetSingle(R<TBWUIContainer>(), one.List()[0]), 0u);
    EXPECT_EQ(TBWUILayoutGrid::SetSingle(R<TBWUIContainer>(one.Top()), R<TBWUIWidget>()), 0u);
    // The refused calls have left the container's layout as it was.
    EXPECT_EQ(one.Top()->GetLayout().Get(), grid.Get());
}

TEST(TBWUILayoutTable, CellsTakeTheLargestChildRoundedUpAndShareTheWidth)
{
    // The widest child, 30.2, rounds up to 31 and the tallest is 20, so a cell needs 31 by 20. In
    // a width of 100 three columns fit, each 33 wide after rounding down, which leaves the last
    // unit unused. The fourth child starts a second row.
    Children kids({TBVector2(30.2f, 20), TBVector2(10, 5), TBVector2(12, 19.5f), TBVector2(1, 1)});
    kids[3]->m_visible = false; // hidden children take a cell too
    TBWUILayoutTable table;
    ASSERT_EQ(table.Layout(kids.List(), TBRect(0, 0, 100, 500)), 0u);
    ExpectRect(kids.Rect(0), TBRect(0, 0, 33, 20), "first");
    ExpectRect(kids.Rect(2), TBRect(66, 0, 99, 20), "third");
    ExpectRect(kids.Rect(3), TBRect(0, 20, 33, 40), "wrapped");
    // Narrower than a cell: the minimum column count, the full width.
    ASSERT_EQ(table.Layout(kids.List(), TBRect(10, 0, 30, 500)), 0u);
    ExpectRect(kids.Rect(1), TBRect(10, 20, 30, 40), "narrow");

    struct Case
    {
        int children;
        float width;
        TBVector2 size;
    };
    // A width of 62 holds two 31-wide columns, so five children need three rows: 62 by 60. A width
    // of 0 still gets one column and five rows. The reported width counts the columns that fit,
    // not those in use, and the column count is capped at 1073741824, which keeps the huge width
    // in range.
    for (Case c : {Case{5, 62.0f, TBVector2(62, 60)}, Case{5, 0.0f, TBVector2(31, 100)},
                   Case{1, 1e30f, TBVector2(31.0f * 1073741824.0f, 20)}, Case{0, 100.0f, TBVector2(0, 0)}})
    {
        Children many(std::vector<TBVector2>(size_t(c.children), TBVector2(30.2f, 20)));
        TBVector2 size(-1, -1);
        ASSERT_EQ(table.GetMinSize(c.width, many.List(), size), 0u);
        EXPECT_EQ(size, c.size) << c.children << " children in " << c.width;
    }
    // A cell of no width can't divide a row into columns, so the minimum is empty although the
    // child is 10 high.
    Children flat({TBVector2(0, 10)});
    TBVector2 size(-1, -1);
    ASSERT_EQ(table.GetMinSize(flat.List(), size), 0u);
    EXPECT_EQ(size, TBVector2(0, 0));
}

TEST(TBWUILayoutStaticGrid, WeightsShareTheSpareWidth)
{
    struct Case
    {
        std::vector<float> weights;
        float first;
        float second;
    };
    // The columns need 50 + 50 of 200, which leaves 100 to share. Weights 1 and 0 give it all to
    // the first column, and a missing weight counts as 0. When no weight is positive the columns
    // keep their 50.
    for (Case c : {Case{{1, 0}, 150, 50}, Case{{1}, 150, 50}, Case{{1, 1}, 100, 100}, Case{{0, 0}, 50, 50},
                   Case{{-1, 0}, 50, 50}, Case{{}, 50, 50}})
    {
        TBWUILayoutStaticGrid grid;
        TBTList<float> widths, weights;
        widths.Add(50);
        widths.Add(50);
        for (float w : c.weights)
            weights.Add(w);
        grid.SetColumns(widths, weights);
        // The third child proves the wrap after two columns. Rows are 10 high here because no row
        // height is set; the children's own height of 1 plays no part.
        Children kids({TBVector2(1, 1), TBVector2(1, 1), TBVector2(1, 1)});
        ASSERT_EQ(grid.Layout(kids.List(), TBRect(0, 0, 200, 100)), 0u);
        ExpectRect(kids.Rect(0), TBRect(0, 0, c.first, 10), "first column");
        ExpectRect(kids.Rect(1), TBRect(c.first, 0, c.first + c.second, 10), "second column");
        ExpectRect(kids.Rect(2), TBRect(0, 10, c.first, 20), "next row");
    }
}

TEST(TBWUILayoutStaticGrid, AnchorsBottomUpAndNoColumns)
{
    TBWUILayoutStaticGrid grid;
    Children kids({TBVector2(10, 4), TBVector2(10, 4), TBVector2(10, 4)});
    TBVector2 size(-1, -1);
    // Without columns the layout succeeds, asks for nothing and leaves the children's rectangles
    // alone.
    ASSERT_EQ(grid.GetMinSize(kids.List(), size), 0u);
    EXPECT_EQ(size, TBVector2(0, 0));
    ASSERT_EQ(grid.Layout(kids.List(), TBRect(0, 0, 100, 100)), 0u);
    EXPECT_TRUE(kids.Rect(0) == TBRect::Empty());

    TBTList<float> widths, weights;
    widths.Add(40);
    widths.Add(60);
    grid.SetColumns(widths, weights);
    grid.SetRowHeight(20);
    grid.SetBottomUp(true);
    // Anchors go by child index. The third child has no entry and fills its cell.
    TBTList<int> anchors;
    anchors.Add(TBAlignRight | TBAlignBottom);
    anchors.Add(15);
    grid.SetChildAnchors(anchors);
    ASSERT_EQ(grid.GetMinSize(kids.List(), size), 0u);
    // 40 + 60 wide, and three children in two columns make two rows of 20. The width passed in the
    // next call makes no difference.
    EXPECT_EQ(size, TBVector2(100, 40));
    ASSERT_EQ(grid.GetMinSize(5.0f, kids.List(), size), 0u);
    EXPECT_EQ(size, TBVector2(100, 40));
    // Bottom-up reverses the rows inside the 40 they need, which still starts at the top of the
    // area: the first row is 120 to 140 and the second 100 to 120. The first child keeps its 10 by
    // 4 in the bottom right corner of its cell.
    ASSERT_EQ(grid.Layout(kids.List(), TBRect(0, 100, 100, 200)), 0u);
    ExpectRect(kids.Rect(0), TBRect(30, 136, 40, 140), "aligned in the bottom row");
    ExpectRect(kids.Rect(1), TBRect(40, 120, 100, 140), "filling");
    ExpectRect(kids.Rect(2), TBRect(0, 100, 40, 120), "row above");
}

TEST(TBWUILayoutBreadCrumbs, ARowTooShortNarrowsTheThirdFromTheEndThenTheLast)
{
    struct Case
    {
        int crumbs;
        float width;
        std::vector<float> widths;
    };
    // Four crumbs in 350 are 50 too wide, so the second drops to 50. In 250 it stops at the floor
    // of 45, and so does the last; the row then takes 290 and runs over. With three crumbs the
    // third from the end is the first one, which keeps its width, so only the last narrows.
    for (Case c : {Case{4, 400, {100, 100, 100, 100}}, Case{4, 350, {100, 50, 100, 100}},
                   Case{4, 250, {100, 45, 100, 45}}, Case{3, 250, {100, 100, 50}},
                   Case{3, 100, {100, 100, 45}}, Case{2, 10, {100, 45}}, Case{1, 0, {45}}})
    {
        Children kids(std::vector<TBVector2>(size_t(c.crumbs), TBVector2(100, 10)));
        TBWUILayoutBreadCrumbs crumbs;
        ASSERT_EQ(crumbs.Layout(kids.List(), TBRect(5, 0, 5 + c.width, 30)), 0u);
        float x = 5;
        for (int i = 0; i < c.crumbs; i++)
        {
            // Crumbs keep their height of 10 and are centred in the 30 available, from 10 to 20.
            ExpectRect(kids.Rect(i), TBRect(x, 10, x + c.widths[size_t(i)], 20), "crumb");
            x += c.widths[size_t(i)];
        }
    }
}

TEST(TBWUILayoutBreadCrumbs, HiddenCrumbsTakeNoRoomAndTheMinimumIsTheTallest)
{
    Children kids({TBVector2(100, 10), TBVector2(100, 30), TBVector2(100, 20), TBVector2(100, 12)});
    kids[1]->m_visible = false;
    TBWUILayoutBreadCrumbs crumbs;
    TBVector2 size(-1, -1);
    ASSERT_EQ(crumbs.GetMinSize(kids.List(), size), 0u);
    // The hidden crumb of 30 is left out, so the tallest is 20. No minimum width is asked for,
    // since the row can narrow.
    EXPECT_EQ(size, TBVector2(0, 20));
    // Three visible crumbs: only the last narrows.
    ASSERT_EQ(crumbs.Layout(kids.List(), TBRect(0, 0, 250, 20)), 0u);
    // The visible crumbs need 300 of 250. Counted without the hidden one, the third from the end
    // is the first, so the last gives up the 50.
    ExpectRect(kids.Rect(2), TBRect(100, 0, 200, 20), "middle");
    ExpectRect(kids.Rect(3), TBRect(200, 4, 250, 16), "last");
    EXPECT_TRUE(kids.Rect(1) == TBRect::Empty());
}

} // namespace
