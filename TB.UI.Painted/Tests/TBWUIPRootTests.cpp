// The painted root on the headless backend: paint order and clips in the presented pixels, the
// pick, the mouse turned into widget calls with the loop clock driven by the test, coalesced
// redraws, and handlers that delete their widget, the root or the window.
#include "TBFilePath.h"
#include "TBUIPAddressBar.h"
#include "TBUIPBMCombo.h"
#include "TBUIPCombo.h"
#include "TBUIPComboColor.h"
#include "TBUIPColorBox.h"
#include "TBUIPEdit.h"
#include "TBUIPHighlightBox.h"
#include "TBUIPList.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBUIPTextEdit.h"
#include "TBUIPTree.h"
#include "TBWUIWidget.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
using Kind = TBPlat::EventKind;
using Lines = std::vector<std::string>;

// Opaque words in 0xAARRGGBB order. The tests compare whole words, so a pixel blended with its
// neighbour equals none of the four.
constexpr u32 kPureRed = 0xFFFF0000u;
constexpr u32 kPureBlue = 0xFF0000FFu;
constexpr u32 kPureGreen = 0xFF00FF00u;
constexpr u32 kPureWhite = 0xFFFFFFFFu;
} // namespace

class TBWUIPRootTest : public TBUIPRootFixture
{
};

TEST_F(TBWUIPRootTest, LaterChildrenCoverEarlierOnesAndTakeThePick)
{
    // The rectangles are left, top, right, bottom in root coordinates. The two overlap from (40,
    // 40) to (60, 60), so (50, 50) tells the paint order, while (20, 20) and (80, 80) lie in one
    // block each.
    Block(u"under", TBRect(10, 10, 60, 60), kPureRed);
    Block(u"over", TBRect(40, 40, 90, 90), kPureBlue);
    root->RequestRedraw();
    Pump();
    EXPECT_EQ(kPureRed, Pixel(20, 20));
    EXPECT_EQ(kPureBlue, Pixel(50, 50));
    EXPECT_EQ(kPureBlue, Pixel(80, 80));
    EXPECT_EQ(kPureWhite, Pixel(150, 50));
    Click(50, 50);
    // The journal is compared whole, so a single call to the covered widget would fail this too.
    // The point is local to the hit widget: 50 - 40 = 10.
    EXPECT_EQ((Lines{"over:Pressed(10,10)", "over:Released(10,10)", "over:OnClick(10,10)", "over:!Click"}),
              Calls());
}

TEST_F(TBWUIPRootTest, ContainerClipCutsPaintAndPick)
{
    struct Case
    {
        bool clip;
        u32 outside; // the pixel of the child beyond the container's edge
        bool hitOutside;
    };
    // Paint and pick must change together: with the clip the root's white shows at the probe and
    // the child is not hit there, without it the child's green shows and the child takes the
    // click.
    Case const cases[] = {{true, kPureWhite, false}, {false, kPureGreen, true}};
    for (Case const& c : cases)
    {
        TBUIPTestGroup* group =
            Add(new TBUIPTestGroup(u"group", R<TBWUIContainer>(root)), TBRect(20, 20, 60, 60));
        group->SetClipToRect(c.clip);
        group->SetLayout(R<TBWUILayout>(new TBUIPTestPlacement));
        // A child's rectangle is relative to its container: with the group at (20, 20) it covers
        // (30, 30) to (90, 50) of the root. The group ends at x = 60, so (40, 40) is inside both
        // and (85, 40) is in the child alone.
        TBUIPTestBlock* child = Block(u"child", TBRect(10, 10, 70, 30), kPureGreen, R<TBWUIContainer>(group));
        // The group's own layout holds the places of its children by name. The entry repeats the
        // rectangle given to Block above; change both together.
        static_cast<TBUIPTestPlacement*>(group->GetLayout().Get())
            ->places.Set(u"child", TBRect(10, 10, 70, 30));
        root->RequestRedraw();
        Pump();
        EXPECT_EQ(kPureGreen, Pixel(40, 40)) << c.clip;
        EXPECT_EQ(c.outside, Pixel(85, 40)) << c.clip;
        // The journal is static and outlives the widgets, so it is emptied before the click that
        // this round judges.
        TBUIPTestBlock::Journal().clear();
        Click(85, 40);
        EXPECT_EQ(c.hitOutside, !Calls("child:OnClick").empty()) << c.clip;
        // The child goes before its container, and both before the next round adds widgets of the
        // same names.
        delete child;
        delete group;
    }
}

TEST_F(TBWUIPRootTest, AWidgetPaintsOnlyOnItsOwnRectangle)
{
    // A widget that fills 10 pixels beyond its rectangle on every side, painted after its
    // neighbour above: under the root and in a container that does not clip, it leaves the
    // neighbour's bottom rows and the white around it as they were.
    for (bool nested : {false, true})
    {
        SCOPED_TRACE(nested);
        // Stays null in the round directly under the root, where the delete at the end then does
        // nothing.
        TBUIPTestGroup* group = nullptr;
        R<TBWUIContainer> parent(root);
        if (nested)
        {
            group = Add(new TBUIPTestGroup(u"group", R<TBWUIContainer>(root)), TBRect(0, 0, 200, 200));
            group->SetLayout(R<TBWUILayout>(new TBUIPTestPlacement));
            parent = R<TBWUIContainer>(group);
        }
        TBUIPTestBlock* above = Block(u"above", TBRect(20, 10, 100, 40), kPureRed, parent);
        TBUIPTestBlock* spill = Block(u"spill", TBRect(20, 40, 100, 80), kPureBlue, parent);
        // Unclipped, the fill would reach from (10, 30) to (110, 90) instead of (20, 40) to (100,
        // 80). The probes below sit on the first and the last pixel of that margin on every side.
        spill->overreach = 10.0f;
        if (group)
        {
            auto* places = static_cast<TBUIPTestPlacement*>(group->GetLayout().Get());
            places->places.Set(u"above", TBRect(20, 10, 100, 40));
            places->places.Set(u"spill", TBRect(20, 40, 100, 80));
        }
        root->RequestRedraw();
        Pump();
        // The right and bottom edges are exclusive, so (20, 40) and (99, 79) are the first and
        // last pixels of the widget's own rectangle.
        EXPECT_EQ(kPureBlue, Pixel(20, 40));
        EXPECT_EQ(kPureBlue, Pixel(99, 79));
        // Rows 39 and 30 belong to the red neighbour, which was painted earlier and would be
        // overwritten; rows 80 and 89 are bare root.
        for (int x : {20, 60, 99})
        {
            EXPECT_EQ(kPureRed, Pixel(x, 39)) << x;
            EXPECT_EQ(kPureRed, Pixel(x, 30)) << x;
            EXPECT_EQ(kPureWhite, Pixel(x, 80)) << x;
            EXPECT_EQ(kPureWhite, Pixel(x, 89)) << x;
        }
        // Columns 19 and 10 lie left of the widget, 100 and 109 right of it, all within reach of
        // the overreaching fill.
        for (int y : {40, 60, 79})
        {
            EXPECT_EQ(kPureWhite, Pixel(19, y)) << y;
            EXPECT_EQ(kPureWhite, Pixel(10, y)) << y;
            EXPECT_EQ(kPureWhite, Pixel(100, y)) << y;
            EXPECT_EQ(kPureWhite, Pixel(109, y)) << y;
        }
        delete spill;
        delete above;
        delete group;
    }
}

TEST_F(TBWUIPRootTest, FramesLieOnTheEdgePixelsOfTheirWidgets)
{
    // Each widget's one-pixel frame, drawn in its look, shows on all four sides of its rectangle
    // (20, 20, 140, 44): the right column and the bottom row as the left column and the top row.
    struct Case
    {
        char const* what;
        // A plain function pointer, which the lambdas convert to because they capture nothing.
        // Their explicit return type is needed: without it each would return its own class's
        // pointer and no longer match.
        TBUIPWidget* (*make)(R<TBWUIContainer> const& parent);
        // Whether the pointer rests on the widget, at (80, 32), or away from it, at (180, 80),
        // when the pixels are read.
        bool hovered;
    } const cases[] = {
        {"combo", [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPCombo(u"w", p); }, false},
        {"skinned combo",
         [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPBMCombo(u"w", p); }, false},
        {"colour combo",
         [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPComboColor(u"w", p); }, false},
        {"address bar",
         [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPAddressBar(u"w", p); }, false},
        {"hovered highlight box",
         [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPHighlightBox(u"w", p); }, true},
        {"list", [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPList(u"w", p); }, false},
        {"drill-down tree", [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPTree(u"w", p); },
         false},
        {"edit", [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPEdit(u"w", p); }, false},
        {"text edit", [](R<TBWUIContainer> const& p) -> TBUIPWidget* { return new TBUIPTextEdit(u"w", p); },
         false},
        {"colour box of a one-pixel border",
         [](R<TBWUIContainer> const& p) -> TBUIPWidget*
         {
             auto* box = new TBUIPColorBox(u"w", p);
             // EXPECT and not ASSERT, since a fatal assertion returns without a value and would
             // not compile in a lambda that returns a pointer.
             EXPECT_EQ(0u, box->Init(TBUIPElement(u"TBUIPColorBox", {{u"Color", u"00000000"},
                                                                     {u"Border", u"1"},
                                                                     {u"Border-Color", u"ff2030d0"}})));
             return box;
         },
         false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TBUIPWidget* widget = Add(c.make(R<TBWUIContainer>(root)), TBRect(20, 20, 140, 44));
        // The widget has just been added, so the layout is marked for another run and pumped
        // before the mouse is aimed at it.
        root->SetLayoutDirty(true);
        Pump();
        Mouse(Kind::MouseMove, c.hovered ? 80 : 180, c.hovered ? 32 : 80);
        // Checked before any pixel is read: a widget in the wrong hover state would be judged by
        // the wrong look.
        ASSERT_EQ(c.hovered, widget->IsHovered());
        root->RequestRedraw();
        Pump();
        // The left column's colour is the reference, so the test need not know the colours of any
        // look, merely that the frame differs from the white around it and is the same on all four
        // sides.
        u32 const frame = Pixel(20, 32);
        EXPECT_NE(kPureWhite, frame) << std::hex << frame;
        // With exclusive edges at x = 140 and y = 44, the last column is 139 and the last row is
        // 43. A frame drawn one pixel too far would show at 140 or 44, which must stay white.
        EXPECT_EQ(frame, Pixel(139, 32)) << std::hex << Pixel(139, 32);
        EXPECT_EQ(frame, Pixel(100, 20)) << std::hex << Pixel(100, 20);
        EXPECT_EQ(frame, Pixel(100, 43)) << std::hex << Pixel(100, 43);
        EXPECT_EQ(kPureWhite, Pixel(140, 32));
        EXPECT_EQ(kPureWhite, Pixel(100, 44));
        delete widget;
    }
}

TEST_F(TBWUIPRootTest, PickMasksCountInsideContainersOnly)
{
    // Under the root itself a widget is hit whatever its mask; in a container mask bit 0 decides.
    TBUIPTestBlock* direct = Block(u"direct", TBRect(0, 0, 40, 40), kPureRed);
    // No bit set, which inside a container would make the widget miss every pick; the last click
    // of this test shows that it does not matter under the root.
    direct->SetPickMask(0);
    TBUIPTestGroup* group =
        Add(new TBUIPTestGroup(u"group", R<TBWUIContainer>(root)), TBRect(100, 0, 200, 100));
    group->SetLayout(R<TBWUILayout>(new TBUIPTestPlacement));
    auto* places = static_cast<TBUIPTestPlacement*>(group->GetLayout().Get());
    Block(u"below", TBRect(0, 0, 50, 50), kPureGreen, R<TBWUIContainer>(group));
    // Same rectangle as the block before it, and added later, so it wins the pick whenever its
    // mask admits it. Otherwise the pick goes on to the one underneath.
    TBUIPTestBlock* above = Block(u"above", TBRect(0, 0, 50, 50), kPureBlue, R<TBWUIContainer>(group));
    places->places.Set(u"below", TBRect(0, 0, 50, 50));
    places->places.Set(u"above", TBRect(0, 0, 50, 50));
    struct Case
    {
        u32 mask;
        char const* hit;
    };
    // 0xFFFF and 3 have bit 0 set; 0 and 2 do not. The case of 2 shows that a mask which is merely
    // non-zero is not enough.
    Case const cases[] = {{0xFFFF, "above"}, {0, "below"}, {2, "below"}, {3, "above"}};
    for (Case const& c : cases)
    {
        above->SetPickMask(c.mask);
        TBUIPTestBlock::Journal().clear();
        Click(110, 10);
        Lines const clicks = Calls();
        // Fatal, because the next line reads the first element.
        ASSERT_FALSE(clicks.empty()) << c.mask;
        EXPECT_EQ(std::string(c.hit) + ":Pressed(10,10)", clicks[0]) << c.mask;
        // Two cases in a row hit the same block at the same point; the pause keeps their clicks
        // from pairing as a double click.
        Later(2000);
    }
    TBUIPTestBlock::Journal().clear();
    Click(5, 5);
    EXPECT_FALSE(Calls("direct:OnClick").empty());
}

TEST_F(TBWUIPRootTest, AnUnreachableNestedHitShieldsTheWidgetsUnderIt)
{
    Block(u"under", TBRect(0, 0, 100, 100), kPureRed);
    TBUIPTestGroup* group = Add(new TBUIPTestGroup(u"group", R<TBWUIContainer>(root)), TBRect(0, 0, 50, 50));
    group->SetLayout(R<TBWUILayout>(new TBUIPTestPlacement));
    // Fills the group completely, so a click at (10, 10) has this block on top and the red one
    // beneath it.
    Block(u"inner", TBRect(0, 0, 50, 50), kPureBlue, R<TBWUIContainer>(group));
    static_cast<TBUIPTestPlacement*>(group->GetLayout().Get())->places.Set(u"inner", TBRect(0, 0, 50, 50));
    // While this empty group is modal, the inner block, which is not inside it, cannot be reached.
    TBUIPTestGroup* modal = new TBUIPTestGroup(u"modal", R<TBWUIContainer>(root));
    TBWUIWidget::AddModalContainer(R<TBWUIContainer>(modal));
    // The pick settles on the inner block first and finds it unreachable afterwards. The click is
    // then dropped and not offered to the red block below.
    Click(10, 10);
    // The message is evaluated just on failure, when the list has an element to read.
    EXPECT_TRUE(Calls().empty()) << Calls()[0];
    Click(80, 80); // the widget under the root is not asked about reachability
    EXPECT_FALSE(Calls("under:OnClick").empty());
    // The registration was made through a static function of the widget class, not through this
    // root, so it is taken back explicitly.
    TBWUIWidget::RemoveModalContainer(R<TBWUIContainer>(modal));
    TBUIPTestBlock::Journal().clear();
    Later(2000);
    Click(10, 10);
    EXPECT_FALSE(Calls("inner:OnClick").empty());
}

TEST_F(TBWUIPRootTest, DoubleClicksByTheLoopClock)
{
    Block(u"a", TBRect(0, 0, 100, 100), kPureRed);
    struct Case
    {
        u32 after;      // milliseconds after the first click
        int dx;         // offset of the second click
        uint32_t first; // button of the first click
        bool doubled;
    };
    // On the loop clock, 60 and 499 ms make a pair, 50 and 500 do not: too quick a second click is
    // refused as well as too slow a one. The offset may be 5 points but not 6.
    Case const cases[] = {
        {300, 0, 1, true},  {300, 5, 1, true}, {300, 6, 1, false}, {30, 0, 1, false},
        {50, 0, 1, false},  {60, 0, 1, true},  {499, 0, 1, true},  {500, 0, 1, false},
        {600, 0, 1, false}, {300, 0, 2, true}, // a right click counts for the test too
    };
    for (Case const& c : cases)
    {
        // Far beyond the 500 ms limit, so the first click of this round cannot pair with the last
        // one of the round before.
        Later(5000);
        Click(20, 20, c.first);
        Later(c.after);
        // Cleared between the two clicks, so what follows is the second click's doing alone.
        TBUIPTestBlock::Journal().clear();
        Click(20 + c.dx, 20);
        // The prefix keeps OnClick and OnDoubleClick and leaves out the Pressed, Released and "!"
        // entries, so the click step is the first element.
        Lines const calls = Calls("a:On");
        EXPECT_EQ(c.doubled,
                  std::find(calls.begin(), calls.end(),
                            "a:OnDoubleClick(" + std::to_string(20 + c.dx) + ",20)") != calls.end())
            << c.after << " ms, " << c.dx;
        ASSERT_FALSE(calls.empty());
        // The second click is still an ordinary click, and that step comes before the double-click
        // step.
        EXPECT_EQ("a:OnClick(" + std::to_string(20 + c.dx) + ",20)", calls[0]);
    }
}

TEST_F(TBWUIPRootTest, TwoClicksOnTwoWidgetsAtTheSameLocalPointAreNoDoubleClick)
{
    Block(u"a", TBRect(0, 0, 100, 100), kPureRed);
    Block(u"b", TBRect(100, 0, 200, 100), kPureBlue);
    Later(5000);
    Click(20, 20);
    Later(300);
    TBUIPTestBlock::Journal().clear();
    // Local point 120 - 100 = 20, the same as in the first block. Time and local distance would
    // both allow a pair; the different widget alone rules it out.
    Click(120, 20);
    EXPECT_FALSE(Calls("b:OnClick(20,20)").empty());
    EXPECT_TRUE(Calls("b:OnDoubleClick").empty()) << "a's click was the first half";
    // The refused second click still counts as a first half, so a third one 300 ms later on the
    // same block completes a pair.
    Later(300);
    Click(120, 20);
    EXPECT_EQ(1u, Calls("b:OnDoubleClick").size()) << "the same widget twice still is one";
}

TEST_F(TBWUIPRootTest, AFastDoubleClickOnAPlainWidgetFiresClickTwiceAndDoubleClickWhenEnabled)
{
    TBUIPTestBlock* plain = Block(u"plain", TBRect(0, 0, 50, 50), kPureRed);
    TBUIPTestBlock* dbl = Block(u"dbl", TBRect(100, 0, 150, 50), kPureBlue);
    TBXmlDom element;
    // The double-click event is opt-in by this attribute; the other block is left without it for
    // comparison.
    element.attributes.Set(u"DoubleClick", u"true");
    ASSERT_EQ(0u, dbl->Init(element));
    (void)plain;
    Click(10, 10);
    // 200 ms is well inside the double-click interval, so the missing event on the plain block is
    // not a matter of timing.
    Later(200);
    Click(10, 10);
    EXPECT_EQ(2u, Calls("plain:!Click").size());
    EXPECT_TRUE(Calls("plain:!DoubleClick").empty());
    Later(2000);
    Click(110, 10);
    Later(200);
    Click(110, 10);
    // The second click of a pair fires Click again beside DoubleClick, so a handler of both runs
    // three times for one double click.
    EXPECT_EQ(2u, Calls("dbl:!Click").size());
    EXPECT_EQ(1u, Calls("dbl:!DoubleClick").size());
}

TEST_F(TBWUIPRootTest, ReleaseComesBeforeTheClickStepsAndGoesToThePressedWidget)
{
    Block(u"a", TBRect(0, 0, 50, 50), kPureRed);
    Block(u"b", TBRect(100, 0, 150, 50), kPureBlue);
    Mouse(Kind::MouseDown, 10, 10);
    Mouse(Kind::MouseUp, 120, 20);
    // The release goes to the pressed block in that block's coordinates, even outside it, hence
    // (120, 20). The click goes to the block under the pointer at release, in its own: 120 - 100 =
    // 20.
    EXPECT_EQ((Lines{"a:Pressed(10,10)", "a:Released(120,20)", "b:OnClick(20,20)", "b:!Click"}), Calls());
}

TEST_F(TBWUIPRootTest, HoverLeavesBeforeItEnters)
{
    Block(u"a", TBRect(0, 0, 50, 50), kPureRed);
    Block(u"b", TBRect(50, 0, 100, 50), kPureBlue);
    Mouse(Kind::MouseMove, 10, 10);
    Mouse(Kind::MouseMove, 20, 10);
    Mouse(Kind::MouseMove, 60, 10);
    // Over neither block, so the last one is left and nothing is entered.
    Mouse(Kind::MouseMove, 150, 90);
    // The move that enters a widget gives Enter without a MoveOver; the next move inside it gives
    // MoveOver.
    EXPECT_EQ((Lines{"a:!Enter", "a:!MoveOver", "a:!Leave", "b:!Enter", "b:!Leave"}), Calls());
}

// A second window with a root of its own: the pointer state of one root is not the other's, so
// hover, press and drag in one neither leave, release nor drag anything in the other.
TEST_F(TBWUIPRootTest, TwoRootsKeepTheirOwnHoverPressAndDrag)
{
    Block(u"a", TBRect(0, 0, 100, 100), kPureRed);
    TBObjectDeleteHandler<TBWUIWindow> other(
        new TBWUIWindow(u"other", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
    ASSERT_EQ(0u, TBPlat::WinSetContentSize(other->GetWindowRef(), kWidth, kHeight));
    other->SetVisible(true);
    R<TBWUIPRoot> const otherRoot(new TBWUIPRoot(u"root", R<TBWUIContainer>(other.Get())));
    TBUIPTestPlacement* const otherPlacement = new TBUIPTestPlacement;
    otherRoot->SetLayout(R<TBWUILayout>(otherPlacement));
    otherPlacement->places.Set(u"b", TBRect(0, 0, 100, 100));
    (new TBUIPTestBlock(u"b", R<TBWUIContainer>(otherRoot)))->SetRect(TBRect(0, 0, 100, 100));
    Pump();
    // Both roots' blocks write to the one journal, so it must be empty before the order of their
    // entries can be compared.
    ASSERT_TRUE(Calls().empty());
    // Injects an event for a chosen window and delivers it at once. A failed assertion in here
    // ends this lambda and not the test.
    auto const in = [&](TBWUIWindow* w, Kind kind, int x, int y)
    {
        TBPlat::Event e;
        e.kind = kind;
        e.window = w->GetWindowRef();
        e.x = x;
        e.y = y;
        e.button = 1;
        ASSERT_EQ(0u, TBPlat::Test::Inject(e));
        Pump();
    };

    in(window.Get(), Kind::MouseMove, 10, 10);
    in(other.Get(), Kind::MouseMove, 10, 10);
    in(window.Get(), Kind::MouseMove, 20, 10);
    // The third move yields MoveOver and not a new Enter, so the first root still held its hover
    // after the pointer had entered the other window.
    EXPECT_EQ((Lines{"a:!Enter", "b:!Enter", "a:!MoveOver"}), Calls());

    TBUIPTestBlock::Journal().clear();
    // Both presses are down at the same time before either is released, so a shared pressed widget
    // would send one of the releases to the wrong block.
    in(window.Get(), Kind::MouseDown, 10, 10);
    in(other.Get(), Kind::MouseDown, 30, 30);
    in(window.Get(), Kind::MouseUp, 10, 10);
    in(other.Get(), Kind::MouseUp, 30, 30);
    EXPECT_EQ((Lines{"a:Pressed(10,10)", "b:Pressed(30,30)", "a:Released(10,10)", "a:OnClick(10,10)",
                     "a:!Click", "b:Released(30,30)", "b:OnClick(30,30)", "b:!Click"}),
              Calls());

    // A drag tracked in the first root gives the second no anchor to start one from.
    Later(2000);
    TBUIPTestBlock::Journal().clear();
    in(window.Get(), Kind::MouseDown, 10, 10);
    in(window.Get(), Kind::MouseDrag, 20, 10);
    // 20 points from the first root's anchor at (20, 10), enough to start a drag if the anchor
    // were shared. For this root it is the first dragged point.
    in(other.Get(), Kind::MouseDrag, 40, 10);
    in(window.Get(), Kind::MouseDrag, 30, 10);
    in(window.Get(), Kind::MouseUp, 30, 10);
    EXPECT_TRUE(Calls("b:").empty()) << ::testing::PrintToString(Calls());
    EXPECT_EQ(1u, Calls("a:OnDragStart(20,10)").size()) << ::testing::PrintToString(Calls());
    EXPECT_EQ(1u, Calls("a:OnDragEnd(20,10;10,0)").size()) << ::testing::PrintToString(Calls());
}

TEST_F(TBWUIPRootTest, DragsStartBeyondSixFromTheFirstDraggedPoint)
{
    Block(u"a", TBRect(0, 0, 100, 100), kPureRed);
    Block(u"b", TBRect(100, 0, 200, 100), kPureBlue);
    struct Case
    {
        int to; // x of the second dragged point, from 20
        bool started;
    };
    // 6.0 exactly is no drag yet; 6.1 would need sub-pixel input, 7 is the next whole point.
    Case const cases[] = {{26, false}, {27, true}};
    for (Case const& c : cases)
    {
        TBUIPTestBlock::Journal().clear();
        Mouse(Kind::MouseDown, 10, 10);
        Mouse(Kind::MouseDrag, 20, 10); // the anchor: not the press point
        Mouse(Kind::MouseDrag, c.to, 10);
        // The start is reported at the anchor (20, 10), neither at the press point (10, 10) nor
        // where the threshold was passed.
        EXPECT_EQ(c.started, !Calls("a:OnDragStart(20,10)").empty()) << c.to;
        Mouse(Kind::MouseUp, c.to, 10);
        // The end carries the anchor and the offset from it: for 27 that is (20,10;7,0).
        EXPECT_EQ(c.started, !Calls("a:OnDragEnd(20,10;" + std::to_string(c.to - 20) + ",0)").empty())
            << c.to;
        // A release that ends a drag makes no click, while one after too short a movement still
        // does.
        EXPECT_EQ(c.started, Calls("a:OnClick").empty()) << c.to;
        Later(2000);
    }
    // During a drag every pick is the drag widget, with (0, 0); the drag ends at its own widget
    // even when the pointer is over another one.
    TBUIPTestBlock::Journal().clear();
    Mouse(Kind::MouseDown, 50, 50);
    Mouse(Kind::MouseDrag, 50, 50);
    // 90 points from the anchor, so the drag starts here. This move gives just the start; OnDrag
    // comes with the next one, offset (100, 10).
    Mouse(Kind::MouseDrag, 140, 50);
    Mouse(Kind::MouseDrag, 150, 60);
    // Two wheel steps arrive as 20: the delta is multiplied by ten.
    Mouse(Kind::MouseWheel, 150, 50, 0, 2);
    Mouse(Kind::MouseUp, 150, 60);
    EXPECT_EQ((Lines{"a:Pressed(50,50)", "a:OnDragStart(50,50)", "a:!DragStart", "a:OnDrag(50,50;100,10)",
                     "a:OnWheel(0,0;20,0)", "a:Released(150,60)", "a:OnDragEnd(50,50;100,10)", "a:!DragEnd"}),
              Calls("a:"));
    EXPECT_TRUE(Calls("b:").empty());
}

TEST_F(TBWUIPRootTest, WheelGoesToTheForwardTargetOrIsDroppedAtTheRoot)
{
    TBUIPTestBlock* a = Block(u"a", TBRect(0, 0, 50, 50), kPureRed);
    TBUIPTestBlock* b = Block(u"b", TBRect(100, 0, 150, 50), kPureBlue);
    Mouse(Kind::MouseWheel, 10, 10, 0, -3);
    a->SetForwardTarget(R<TBUIPWidget>(b));
    a->forwardWheel = true;
    // The first block logs the wheel and hands it on, and the second logs the same point (10, 10),
    // still in the first one's coordinates. Converted to its own, x would be 10 - 100 = -90.
    Mouse(Kind::MouseWheel, 10, 10, 0, 1);
    b->forwardWheel = true; // b's parent is the root, no painted container: dropped there
    Mouse(Kind::MouseWheel, 110, 10, 0, 1);
    EXPECT_EQ((Lines{"a:OnWheel(10,10;-30,0)", "a:OnWheel(10,10;10,0)", "b:OnWheel(10,10;10,0)",
                     "b:OnWheel(10,10;10,0)"}),
              Calls());
}

TEST_F(TBWUIPRootTest, HundredRedrawRequestsMakeOnePresent)
{
    TBUIPTestBlock* a = Block(u"a", TBRect(0, 0, 50, 50), kPureRed);
    // Lets the redraw pending from adding the block happen first, so the counts read next are
    // settled.
    Pump();
    u32 const before = root->GetPresentCount();
    int const paints = a->paints;
    for (int i = 0; i < 100; i++)
        a->RequestRedraw();
    Pump();
    EXPECT_EQ(before + 1, root->GetPresentCount());
    // The present count alone would not show it if one present painted the widget several times.
    EXPECT_EQ(paints + 1, a->paints);
    // A widget without a painted root above asks nobody.
    TBObjectDeleteHandler<TBUIPTestBlock> alone(new TBUIPTestBlock(u"alone", R<TBWUIContainer>()));
    alone->RequestRedraw();
    EXPECT_FALSE(TBEventSource::HasPosted());
}

TEST_F(TBWUIPRootTest, AHiddenRootTakesNoInput)
{
    Block(u"a", TBRect(0, 0, 50, 50), kPureRed);
    root->SetVisible(false);
    Click(10, 10);
    Mouse(Kind::MouseMove, 10, 10);
    EXPECT_TRUE(Calls().empty());
    root->SetVisible(true);
    Click(10, 10);
    EXPECT_FALSE(Calls("a:OnClick").empty());
}

namespace
{
// Deletes what a Click names, from inside the handler.
class Deleter : public TBObject
{
    TB_CLASS(Deleter, TBObject)
public:
    // Runs in the middle of the root's handling of the release, so on return the widget, its root
    // or its window may be gone; the caller must look again before it touches any of them.
    void OnClick(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { victim.Delete(); }
    // Does not keep its object alive; the test sets it before the click.
    R<TBObject> victim;
};
} // namespace

TEST_F(TBWUIPRootTest, AClickHandlerMayDeleteItsWidgetTheRootOrTheWindow)
{
    for (int which = 0; which < 3; which++)
    {
        // True in the last round, since the one before deleted the root and left the window. That
        // window is removed first, then the fixture builds a fresh pair.
        if (!window || !root)
        {
            window.Delete();
            SetUp();
        }
        TBUIPTestBlock* a = Block(u"a", TBRect(0, 0, 50, 50), kPureRed);
        Deleter deleter;
        deleter.victim = which == 0   ? R<TBObject>(a)
                         : which == 1 ? R<TBObject>(root.Get())
                                      : R<TBObject>(window.Get());
        a->Connect(R<TBObject>(&deleter), TBUIPWidget::EventClick(), &Deleter::OnClick, R<TBObject>());
        // Turns false when the block is destroyed, directly or along with its root or window, so
        // one check serves all three rounds.
        R<TBUIPTestBlock> watch(a);
        // A quick second click: the double-click step must not reach the deleted widget.
        Click(10, 10);
        EXPECT_FALSE(watch) << which;
        // Deleting the root leaves its window standing, but deleting the window takes the root
        // with it.
        EXPECT_EQ(which != 2, !!window) << which;
        EXPECT_EQ(which == 0, !!root) << which;
        // 100 ms lies inside the double-click interval, so the next click meets the remembered
        // first click of a widget that no longer exists.
        Later(100);
        // Input that comes after finds nothing that is gone.
        if (!!window && !!root)
        {
            Click(10, 10);
            Mouse(Kind::MouseMove, 20, 20);
        }
        Pump();
        Later(2000);
    }
}

TEST_F(TBWUIPRootTest, OnePresentAfterAFrameChangeShowsTheNewSize)
{
    Block(u"a", TBRect(0, 0, 10, 10), kPureRed);
    // Only the window is resized; view and root have to follow within the single Pump below.
    ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), 300, 120));
    Pump();
    TBPlat::Test::ViewState view;
    ASSERT_EQ(0u, TBPlat::Test::GetView(root->GetView(), view));
    EXPECT_EQ((TBPlat::IRect{0, 0, 300, 120}), view.frame);
    // Close to the far corner of the new 300 x 120 area, so the present must have covered the new
    // size.
    EXPECT_EQ(kPureWhite, Pixel(290, 110));
    EXPECT_EQ(kPureRed, Pixel(5, 5));
}

TEST_F(TBWUIPRootTest, WindowsAndRootsShareOneMeasurer)
{
    R<TBUIFontMeasurer> const a = root->GetFontMeasurer();
    ASSERT_TRUE(!!a);
    // Compares addresses: root and window must hand out the same object, not two alike.
    EXPECT_EQ(a.Get(), window->GetFontMeasurer().Get());
    TBUIPTestBlock* block = Block(u"a", TBRect(0, 0, 10, 10), kPureRed);
    TBVector2 size(1000.0f, 1000.0f);
    block->MeasureText(TBUIFont(u"Arial", 12.0f, 0), u"Measured", size);
    EXPECT_GT(size.x, 20.0f);
    EXPECT_GT(size.y, 5.0f);
}

TEST_F(TBWUIPRootTest, TheDumpListsEveryWidgetAfterEachPresent)
{
    std::string const path = ::testing::TempDir() + "tb-wui-dump.txt";
    // A file left by an earlier run could satisfy the searches below without any dump being
    // written.
    std::remove(path.c_str());
    ASSERT_EQ(0, setenv("TB_WUI_DUMP", path.c_str(), 1));
    TBUIPTestBlock* a = Block(u"a", TBRect(10, 20, 60, 40), kPureRed);
    // A real tab, the character that separates the dump's fields. It must come out as a backslash
    // and a t, or the line would gain a field.
    a->dumpText = u"Tab\there";
    TBUIPTestBlock* hidden = Block(u"hidden", TBRect(0, 0, 5, 5), kPureBlue);
    // Hidden widgets are listed too, with 0 in the field after the class name.
    hidden->SetVisible(false);
    root->RequestRedraw();
    Pump();
    // Unset before the next fatal assertion, which could leave the test early with the variable
    // still set for the tests after it.
    unsetenv("TB_WUI_DUMP");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    TBPlat::IRect content;
    ASSERT_EQ(0u, TBPlat::WinContent(window->GetWindowRef(), content));
    // The dump gives rectangles offset by the window's content origin: with content at (100, 50),
    // the block (10, 20, 60, 40) is listed as 110,70,160,90.
    std::string const origin = std::to_string(content.x + 10) + "," + std::to_string(content.y + 20) + "," +
                               std::to_string(content.x + 60) + "," + std::to_string(content.y + 40);
    EXPECT_NE(std::string::npos, text.str().find("painted/root\tTBWUIPRoot\t1\t")) << text.str();
    EXPECT_NE(std::string::npos,
              text.str().find("painted/root/a\tTBUIPTestBlock\t1\t" + origin + "\tTab\\there\n"))
        << text.str();
    EXPECT_NE(std::string::npos, text.str().find("painted/root/hidden\tTBUIPTestBlock\t0\t")) << text.str();
    std::remove(path.c_str());
}

TEST_F(TBWUIPRootTest, AnEmptyOrNegativeRootPresentsNothing)
{
    Block(u"a", TBRect(0, 0, 10, 10), kPureRed);
    Pump();
    u32 const before = root->GetPresentCount();
    // No size at all, a height of half a pixel, a right edge left of the left one (5 against 10),
    // and the empty rectangle.
    TBRect const rects[] = {TBRect(0, 0, 0, 0), TBRect(0, 0, 50, 0.5f), TBRect(10, 10, 5, 50),
                            TBRect::Empty()};
    for (TBRect const& r : rects)
    {
        root->SetRect(r);
        // Called directly, with no event loop between. Having nothing to show is not an error: the
        // result is 0 and the present count stays where it was.
        EXPECT_EQ(0u, root->Render());
        EXPECT_EQ(before, root->GetPresentCount());
    }
}
