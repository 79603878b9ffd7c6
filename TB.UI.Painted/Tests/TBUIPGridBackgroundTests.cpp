// The grid background: the parent's area in the background colour, the parent grid's cells
// outlined with their labels where these fit, and its one attribute.
#include "TBUIPContainer.h"
#include "TBUIPGridBackground.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestWidgets.h"
#include "TBWUILayoutGrid.h"

#include <gtest/gtest.h>

namespace
{

class TBUIPGridBackgroundTest : public TBUIPSceneTest
{
protected:
    // A painted container filling the scene, laid out by a grid of two columns: a block in cell
    // (0, 0) of 60 x 40, a block in (1, 0) of 6 x 6, and the background (no cell of its own).
    TBUIPGridBackground* Grid(TBUIPScene& scene, R<TBWUILayoutGrid>& layout)
    {
        TBUIPContainer* group = new TBUIPContainer(u"group", R<TBWUIContainer>(scene.Root()));
        TBWUILayoutGrid* grid = new TBWUILayoutGrid;
        group->SetLayout(R<TBWUILayout>(grid));
        layout = grid;
        TBUIPTestBlock* big = new TBUIPTestBlock(u"big", R<TBWUIContainer>(group));
        big->minSize = TBVector2(60.0f, 40.0f);
        big->color = TBUIColor(0x00000000u);
        TBUIPTestBlock* small = new TBUIPTestBlock(u"small", R<TBWUIContainer>(group));
        small->minSize = TBVector2(6.0f, 6.0f);
        small->color = TBUIColor(0x00000000u);
        (void)grid->SetCell(u"big", 0, 0, 0, 1, 1, TBUILayoutGrid::Margins());
        (void)grid->SetCell(u"small", 0, 1, 0, 1, 1, TBUILayoutGrid::Margins());
        TBUIPGridBackground* background = new TBUIPGridBackground(u"bg", R<TBWUIContainer>(group));
        return background;
    }
};
} // namespace

TEST_F(TBUIPGridBackgroundTest, CellsAreOutlinedAndLabelledWhereTheLabelFits)
{
    TBUIPScene scene(200, 120);
    R<TBWUILayoutGrid> grid;
    TBUIPGridBackground* background = Grid(scene, grid);
    ASSERT_EQ(background->Init(TBUIPElement(u"TBUIPGridBackground", {{u"Color", u"ff2030d0"}})), 0u);
    (void)background->SetStyleValue(u"background", u"color", u"ffe0d030");
    scene.Render();
    TBRect const big = grid->GetCellRect(0, 0, 1, 1);
    TBRect const small = grid->GetCellRect(1, 0, 1, 1);
    ASSERT_GT(big.GetWidth(), 40.0f);
    ASSERT_LT(small.GetWidth(), 16.0f);
    // The background colour fills the parent, also far from the widget's own cell.
    EXPECT_EQ(scene.Pixel(199, 119), kYellow);
    // Outlines in the line colour on the cells' edges.
    EXPECT_EQ(scene.Pixel(int(big.left) + 20, int(big.top)), kBlue);
    EXPECT_EQ(scene.Pixel(int(big.left), int(big.top) + 20), kBlue);
    EXPECT_EQ(scene.Pixel(int(small.left) + 2, int(small.top)), kBlue);
    // The big cell's label "0/0" is drawn inside it; the small cell gets none.
    auto ink = [&](TBRect const& r)
    {
        int count = 0;
        for (int y = int(r.top) + 1; y < int(r.bottom) - 1; y++)
            for (int x = int(r.left) + 1; x < int(r.right) - 1; x++)
                count += scene.Pixel(x, y) != kYellow ? 1 : 0;
        return count;
    };
    EXPECT_GT(ink(big), 5);
    EXPECT_EQ(ink(small), 0);
}

TEST_F(TBUIPGridBackgroundTest, WithoutAGridOnlyTheBackground)
{
    TBUIPScene scene(80, 60);
    TBUIPGridBackground* background = new TBUIPGridBackground(u"bg", R<TBWUIContainer>(scene.Root()));
    new TBUIPTestBlock(u"other", R<TBWUIContainer>(scene.Root()));
    EXPECT_EQ(background->GetLineColor().GetValue(), kBlack);
    (void)background->SetStyleValue(u"background", u"color", u"ff10c020");
    scene.Render();
    std::vector<u32> const pixels = scene.Pixels();
    EXPECT_EQ(TBUIPCountNear(pixels, kBlack), 0);
    // Both colours transparent: nothing at all.
    (void)background->SetStyleValue(u"background", u"color", u"00000000");
    background->SetLineColor(TBUIColor(0x00000000u));
    scene.Render();
    EXPECT_EQ(TBUIPCountNear(scene.Pixels(), kGreen), 0);
}

TEST_F(TBUIPGridBackgroundTest, ColourAttribute)
{
    TBUIPScene scene(20, 20);
    TBUIPGridBackground* background = new TBUIPGridBackground(u"bg", R<TBWUIContainer>(scene.Root()));
    // Only "Color" is read: the widget's own attributes are not.
    ASSERT_EQ(background->Init(TBUIPElement(u"TBUIPGridBackground", {{u"class", u"x"}})), 0u);
    EXPECT_TRUE(background->GetStyleClass() != TBString(u"x"));
    EXPECT_EQ(background->GetLineColor().GetValue(), kBlack);
    ASSERT_EQ(background->Init(TBUIPElement(u"TBUIPGridBackground", {{u"Color", u"80102030"}})), 0u);
    EXPECT_EQ(background->GetLineColor().GetValue(), 0x80102030u);
    EXPECT_EQ(background->Init(TBUIPElement(u"TBUIPGridBackground", {{u"Color", u"blue"}})), 1u);
    ASSERT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "ParseHex.BadFormat");
    EXPECT_EQ(background->GetLineColor().GetValue(), 0x80102030u);
    EXPECT_EQ(background->GetMinSize(), TBVector2(0.0f, 0.0f));
}
