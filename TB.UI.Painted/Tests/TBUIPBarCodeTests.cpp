// The bar code, the highlight box and the tool box background: stripes to the pixel, the box's
// three looks through the root, the tool box's style picture.
#include "TBUIPBarCode.h"
#include "TBUIPHighlightBox.h"
#include "TBUIPTestPlace.h"
#include "TBUIPTestScene.h"
#include "TBUIPToolboxBackground.h"

#include <gtest/gtest.h>

namespace
{
// Fully opaque dark blue. The highlight box's outline and its fill are both expected in this one
// colour, so only the centre pixel tells a hovered box from a highlighted one.
constexpr u32 kPaletteBlue = 0xFF000080u;

class TBUIPBarCodeTest : public TBUIPSceneTest
{
protected:
    // Keeps order, zeros and negative widths as given; an empty vector yields the empty list that
    // the "no bars" case needs.
    static TBTList<i32> Bars(std::vector<i32> const& widths)
    {
        TBTList<i32> list;
        for (i32 w : widths)
            list.Add(w);
        return list;
    }
};
} // namespace

TEST_F(TBUIPBarCodeTest, StripesSpreadTheModulesOverTheWidth)
{
    // Widths are shares of their sum, and the colours alternate from foreground. {1, 2, 1} sums to
    // 4, so over 40 pixels a module is 10 wide: 10 f, 20 b, 10 f. A zero bar still takes its turn
    // in the alternation: {1, 0, 3} gives 10 f, no b, then 30 f, a row of f throughout. A sum of
    // zero or less paints nothing.
    struct Case
    {
        char const* name;
        std::vector<i32> bars;
        // One letter per column: f foreground, b background, . the root's own.
        char const* row;
    } const cases[] = {
        {"1 2 1 over 40", {1, 2, 1}, "ffffffffffbbbbbbbbbbbbbbbbbbbbffffffffff"},
        {"four equal", {1, 1, 1, 1}, "ffffffffffbbbbbbbbbbffffffffffbbbbbbbbbb"},
        {"no bars", {}, "........................................"},
        {"widths adding up to 0", {2, -2}, "........................................"},
        {"negative sum", {-1}, "........................................"},
        {"a zero bar inside", {1, 0, 3}, "ffffffffffffffffffffffffffffffffffffffff"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new scene and bar code for each case, so no stripes of the case before can show
        // through where nothing should be painted.
        TBUIPScene scene(40, 8);
        TBUIPBarCode* code = new TBUIPBarCode(u"b", R<TBWUIContainer>(scene.Root()));
        (void)code->SetStyleValue(u"barcode", u"foreground-color", u"ffe01010");
        (void)code->SetStyleValue(u"barcode", u"background-color", u"ff10c020");
        code->SetRect(TBRect(0, 0, 40, 8));
        scene.Render();
        // Sampled while no bars are set, so this is the colour left where the bar code paints
        // nothing. It has to be read before SetBars.
        u32 const bare = scene.Pixel(0, 0);
        code->SetBars(Bars(c.bars));
        scene.Render();
        std::string row;
        for (int x = 0; x < 40; x++)
        {
            u32 const p = scene.Pixel(x, 4);
            // Any colour that is neither stripe nor bare becomes '?', so a blended or misplaced
            // column shows up at its position in the compared string.
            row += p == kRed ? 'f' : p == kGreen ? 'b' : p == bare ? '.' : '?';
            // Rows 0 and 7 are the first and last of the 8 pixel high widget, so the stripes must
            // run its full height.
            EXPECT_EQ(scene.Pixel(x, 0), p) << "every row alike";
            EXPECT_EQ(scene.Pixel(x, 7), p) << "every row alike";
        }
        EXPECT_EQ(row, c.row);
    }
}

TEST_F(TBUIPBarCodeTest, TheBarCodeReadsNoAttributesAndTakesItsColoursFromTheStyle)
{
    TBUIPScene scene(32, 16);
    // Made by class name, so the cast yields null unless the name is known to the factory and
    // stands for this very type.
    TBUIPBarCode* code = dynamic_cast<TBUIPBarCode*>(
        TBWUIWidget::Create(u"TBUIPBarCode", u"made", R<TBWUIContainer>(scene.Root())));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->GetMinSize(), TBVector2(32.0f, 16.0f));
    // Not even the widget's own attributes: a bad colour fails nothing.
    EXPECT_EQ(code->Init(TBUIPElement(u"TBUIPBarCode", {{u"Background", u"nope"}, {u"Visible", u"false"}})),
              0u);
    EXPECT_TRUE(code->IsVisible());
    code->SetText(u"0123");
    EXPECT_EQ(code->GetText(), TBString(u"0123"));
    // The default sheet: black on white.
    EXPECT_EQ(code->GetStyleColor(u"barcode", u"foreground-color").GetValue(), 0xFF000000u);
    EXPECT_EQ(code->GetStyleColor(u"barcode", u"background-color").GetValue(), 0xFFFFFFFFu);
    code->SetRect(TBRect(0, 0, 32, 16));
    code->SetBars(Bars({1, 1}));
    scene.Render();
    // Two equal bars over 32 pixels take 16 each: column 5 falls in the foreground half, column 25
    // in the background half.
    EXPECT_EQ(scene.Pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(scene.Pixel(25, 5), 0xFFFFFFFFu);
    // Zero and one-pixel sizes.
    for (TBRect r : {TBRect(0, 0, 0, 0), TBRect(0, 0, 1, 1), TBRect(0, 0, 0, 16)})
    {
        // The bars {1, 1} stay set, so two modules have to be spread over a width of 0 or 1. There
        // is no pixel to compare; the check is that rendering gets through.
        code->SetRect(r);
        scene.Render();
    }
}

TEST_F(TBUIPBarCodeTest, TheHighlightBoxFillsWhenHighlightedAndOutlinesWhenHovered)
{
    struct Case
    {
        bool highlighted, hovered;
        // Pixels of the box's corner, edge middle and centre.
        u32 corner, edge, centre;
    };
    TBUIPScene scene(40, 30);
    TBUIPHighlightBox* box = new TBUIPHighlightBox(u"h", R<TBWUIContainer>(scene.Root()));
    ASSERT_EQ(box->Init(TBUIPElement(u"TBUIPHighlightBox", {})), 0u);
    EXPECT_EQ(box->GetMinSize(), TBVector2(0.0f, 0.0f));
    TBUIPPlace(scene, box, TBRect(10, 5, 30, 25));
    scene.Render();
    // Read before any highlight or hover. The table below uses it as an expected value, so the
    // first render must come before the table is built.
    u32 const bare = scene.Pixel(20, 15);
    Case const cases[] = {
        {false, false, bare, bare, bare},
        {true, false, kPaletteBlue, kPaletteBlue, kPaletteBlue},
        {false, true, kPaletteBlue, kPaletteBlue, bare},
        {true, true, kPaletteBlue, kPaletteBlue, kPaletteBlue},
    };
    // One box goes through all the cases in turn, so each look must also clear the one before: the
    // third case drops the highlight's fill and keeps only the outline.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.highlighted) + std::to_string(c.hovered));
        box->SetHighlighted(c.highlighted);
        EXPECT_EQ(box->IsHighlighted(), c.highlighted);
        // Through the root: the pointer over the box or away from it.
        scene.Mouse(TBPlat::EventKind::MouseMove, c.hovered ? 20 : 2, c.hovered ? 15 : 2);
        EXPECT_EQ(box->IsHovered(), c.hovered);
        scene.Render();
        EXPECT_EQ(scene.Pixel(10, 5), c.corner);
        EXPECT_EQ(scene.Pixel(20, 5), c.edge);
        EXPECT_EQ(scene.Pixel(20, 15), c.centre);
        // Nothing outside the box.
        EXPECT_EQ(scene.Pixel(8, 15), bare);
        EXPECT_EQ(scene.Pixel(32, 15), bare);
    }
    // A bad control attribute fails.
    EXPECT_EQ(box->Init(TBUIPElement(u"TBUIPHighlightBox", {{u"Background", u"nope"}})), 1u);
    // Empties the error list after the Init that was meant to fail, so that nothing from it is
    // counted by a later check such as the tool box test's count of 0.
    TBError::GetCurrent().GetErrors().RemoveAll();
}

TEST_F(TBUIPBarCodeTest, TheToolboxBackgroundShowsTheStylePicture)
{
    TBUIPScene scene(60, 40);
    TBUIPToolboxBackground* back = dynamic_cast<TBUIPToolboxBackground*>(
        TBWUIWidget::Create(u"TBUIPToolboxBackground", u"made", R<TBWUIContainer>(scene.Root())));
    ASSERT_NE(back, nullptr);
    // The test sets no style of its own, so picture and stretch margins come from the default
    // sheet, and the widget's own image URL must agree with it.
    TBString const url = back->GetStyleURL(u"toolbox", u"image");
    EXPECT_EQ(url, TBString(u"#Icons/Toolbox.png"));
    EXPECT_EQ(back->GetStyleValue(u"toolbox", u"stretch"), TBString(u"4,4,4,4"));
    EXPECT_EQ(back->GetImageURL(), url);
    back->SetRect(TBRect(0, 0, 60, 40));
    scene.Render();
    // The grey frame at the edges of the whole widget, the light inside stretched between.
    EXPECT_EQ(scene.Pixel(0, 20), 0xFFB0B0B0u);
    EXPECT_EQ(scene.Pixel(59, 20), 0xFFB0B0B0u);
    EXPECT_EQ(scene.Pixel(30, 39), 0xFFB0B0B0u);
    // The centre is bounded, not matched exactly: its blue byte must lie above 0xD0, against 0xB0
    // in the frame.
    u32 const inside = scene.Pixel(30, 20);
    EXPECT_GT(inside & 0xFFu, 0xD0u);
    EXPECT_NE(inside, 0xFFB0B0B0u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}
