// The scrollable container and the scroll box through the root: whole-pixel clamped offsets,
// the axes that scroll only once something is attached, the shifted paint and pick, the wheel
// through the vertical bar, bars and box that move the content and follow it, the Scroll
// event, the minimum size in a grid cell, and the scroll box's drag and zoom-over modes.
#include "TBUIPContainerScrollable.h"
#include "TBUIPInfoBackground.h"
#include "TBUIPScrollBox.h"
#include "TBUIPScrollTestSupport.h"
#include "TBUIPTestEvents.h"
#include "TBWUILayoutGrid.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Kind = TBPlat::EventKind;

class TBUIPContainerScrollableTest : public TBUIPScrollFixture
{
protected:
    // A container at (20, 10, 120, 60) (100 x 50) whose content is 300 x 200: a red block over
    // its top half and a blue one over its bottom half.
    void SetUp() override
    {
        TBUIPScrollFixture::SetUp();
        scroll =
            Add(new TBUIPContainerScrollable(u"scroll", R<TBWUIContainer>(root)), TBRect(20, 10, 120, 60));
        content = new TBUIPTestContent;
        content->content = TBVector2(300, 200);
        scroll->SetLayout(R<TBWUILayout>(content));
        top = Place(u"top", TBRect(0, 0, 300, 100), kRed);
        bottom = Place(u"bottom", TBRect(0, 100, 300, 200), kBlue);
        Pump();
    }

    TBUIPTestBlock* Place(char16_t const* name, TBRect const& rect, u32 color)
    {
        TBUIPTestBlock* block = new TBUIPTestBlock(name, R<TBWUIContainer>(scroll));
        block->color = TBUIColor(color);
        content->places.Set(name, rect);
        block->SetRect(rect);
        return block;
    }

    // Probes of the container's four corners on screen.
    void ExpectShown(u32 topLeft, u32 bottomLeft, char const* what)
    {
        Render();
        EXPECT_EQ(topLeft, Pixel(21, 11)) << what;
        EXPECT_EQ(bottomLeft, Pixel(21, 58)) << what;
        // Outside the container nothing of the content shows.
        EXPECT_EQ(0xFFFFFFFFu, Pixel(21, 62)) << what;
        EXPECT_EQ(0xFFFFFFFFu, Pixel(125, 30)) << what;
    }

    R<TBUIPContainerScrollable> scroll;
    TBUIPTestContent* content = nullptr;
    TBUIPTestBlock* top = nullptr;
    TBUIPTestBlock* bottom = nullptr;
};

TEST_F(TBUIPContainerScrollableTest, WithNothingAttachedItIsAPlainClip)
{
    EXPECT_EQ(TBVector2(100, 50), scroll->GetContainerSize());
    EXPECT_EQ(TBVector2(300, 200), scroll->GetMinSize());
    EXPECT_FALSE(scroll->IsSizedByContent());
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(10.7f, 3.2f)));
    // The layout pass clamps to the own size: no room to scroll.
    Pump();
    EXPECT_EQ(TBVector2(0, 0), scroll->GetScrollOffset());
    ExpectShown(kRed, kRed, "plain");
}

TEST_F(TBUIPContainerScrollableTest, OffsetsAreFlooredAndClampedOnEachScrollingAxis)
{
    scroll->SetHorizontalReference(0, R<TBWUIWidget>(top));
    scroll->SetVerticalReference(1, R<TBWUIWidget>(bottom));
    Pump();
    EXPECT_EQ(TBVector2(300, 200), scroll->GetContainerSize());
    struct Case
    {
        TBVector2 set;
        TBVector2 stored;
    } const cases[] = {
        {{10.7f, 3.2f}, {10, 3}},        {{-4, -0.5f}, {0, 0}}, {{1000, 1000}, {200, 150}},
        {{199.9f, 149.99f}, {199, 149}}, {{0, 120}, {0, 120}},
    };
    for (Case const& c : cases)
    {
        ASSERT_EQ(0u, scroll->SetScrollOffset(c.set));
        EXPECT_EQ(c.stored, scroll->GetScrollOffset()) << c.set.x << "," << c.set.y;
    }
    ExpectShown(kBlue, kBlue, "at 120");
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(0, 60)));
    ExpectShown(kRed, kBlue, "at 60");

    // A content that shrinks below the container keeps the offset 0 on that axis.
    content->content = TBVector2(80, 40);
    scroll->SetLayoutDirty(true);
    Pump();
    EXPECT_EQ(TBVector2(0, 0), scroll->GetScrollOffset());

    // Only the vertical axis scrolls with a vertical reference alone.
    scroll->SetHorizontalReference(0, R<TBWUIWidget>());
    content->content = TBVector2(300, 200);
    scroll->SetLayoutDirty(true);
    Pump();
    EXPECT_EQ(TBVector2(100, 200), scroll->GetContainerSize());
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(50, 50)));
    EXPECT_EQ(TBVector2(0, 50), scroll->GetScrollOffset());
}

TEST_F(TBUIPContainerScrollableTest, PickMapsThroughTheOffsetAndStopsAtTheOwnRectangle)
{
    scroll->SetVerticalReference(0, R<TBWUIWidget>(top));
    Pump();
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(0, 95)));
    Render();
    TBPoint2 local;
    // Root (30, 12) is container (10, 2), content (10, 97): the top block.
    R<TBUIPWidget> hit = root->Pick(TBPoint2(30, 12), local);
    EXPECT_EQ(top, hit.Get());
    EXPECT_EQ(TBPoint2(10, 97), local);
    hit = root->Pick(TBPoint2(30, 20), local);
    EXPECT_EQ(bottom, hit.Get());
    EXPECT_EQ(TBPoint2(10, 5), local);
    // Below the container the bottom block would lie under the shifted point: nothing.
    EXPECT_TRUE(!root->Pick(TBPoint2(30, 70), local));
    EXPECT_TRUE(!root->Pick(TBPoint2(130, 20), local));

    // Press, release and click get points of the shifted content.
    Click(30, 20);
    EXPECT_EQ((std::vector<std::string>{"bottom:Pressed(10,5)", "bottom:Released(10,5)",
                                        "bottom:OnClick(10,5)", "bottom:!Click"}),
              Calls("bottom:"));
    // The screen rectangle of a child follows the offset.
    TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(bottom), TBRect(0, 0, 1, 1));
    TBRect const rootScreen = TBWUIWidget::ToScreen(R<TBWUIWidget>(root.Get()), TBRect(0, 0, 1, 1));
    EXPECT_EQ(rootScreen.top + 10 + 100 - 95, screen.top);
}

TEST_F(TBUIPContainerScrollableTest, ChildrenWhollyOutOfViewAreSkippedWithoutChangingThePixels)
{
    scroll->SetVerticalReference(0, R<TBWUIWidget>(top));
    // Two containers below the view, each with a child drawn up into it: the one that does not
    // clip must still be painted, the one that clips shows nothing either way.
    auto nested = [this](char16_t const* name, float y, bool clip, TBRect const& childRect, u32 color)
    {
        TBUIPContainer* c = new TBUIPContainer(name, R<TBWUIContainer>(scroll));
        c->SetClipToRect(clip);
        TBUIPTestPlacement* places = new TBUIPTestPlacement;
        c->SetLayout(R<TBWUILayout>(places));
        content->places.Set(name, TBRect(0, y, 300, y + 10));
        c->SetRect(TBRect(0, y, 300, y + 10));
        TBUIPTestBlock* child = new TBUIPTestBlock(u"child", R<TBWUIContainer>(c));
        child->color = TBUIColor(color);
        places->places.Set(u"child", childRect);
        child->SetRect(childRect);
        return child;
    };
    TBUIPTestBlock* loose = nested(u"loose", 150, false, TBRect(10, -140, 40, -120), kGreen);
    TBUIPTestBlock* clipped = nested(u"clipped", 160, true, TBRect(50, -150, 80, -130), kGreen);
    Pump();
    struct Case
    {
        float offset;
        bool top, bottom, loose, clipped; // painted
        u32 probe;                        // content (25, 20) shifted by the offset
    } const cases[] = {
        {0, true, false, true, false, kGreen},
        {120, false, true, true, true, kBlue},
    };
    for (Case const& c : cases)
    {
        ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(0, c.offset)));
        top->paints = bottom->paints = loose->paints = clipped->paints = 0;
        Render();
        EXPECT_EQ(c.top, top->paints > 0) << c.offset;
        EXPECT_EQ(c.bottom, bottom->paints > 0) << c.offset;
        EXPECT_EQ(c.loose, loose->paints > 0) << c.offset;
        EXPECT_EQ(c.clipped, clipped->paints > 0) << c.offset;
        EXPECT_EQ(c.probe, Pixel(20 + 25, 10 + 20)) << c.offset;
        // Where the clipped child would be drawn at offset 0: the top block.
        if (c.offset == 0)
        {
            EXPECT_EQ(kRed, Pixel(20 + 65, 10 + 20));
        }
    }
}

TEST_F(TBUIPContainerScrollableTest, PaintAndPickFollowMovesAdditionsAndWidgetsHitOutsideThemselves)
{
    scroll->SetVerticalReference(0, R<TBWUIWidget>(top));
    Pump();
    Render();
    TBPoint2 local;
    EXPECT_EQ(top, root->Pick(TBPoint2(30, 12), local).Get());
    // Moved by code into the view, over the top block: drawn and hit there at once.
    bottom->SetRect(TBRect(0, 0, 50, 20));
    Render();
    EXPECT_EQ(kBlue, Pixel(25, 15));
    EXPECT_EQ(kRed, Pixel(75, 15));
    EXPECT_EQ(bottom, root->Pick(TBPoint2(30, 12), local).Get());
    EXPECT_EQ(top, root->Pick(TBPoint2(80, 12), local).Get());
    // A child added later, over both.
    TBUIPTestBlock* added = Place(u"added", TBRect(5, 5, 15, 15), kGreen);
    Render();
    EXPECT_EQ(kGreen, Pixel(30, 20));
    EXPECT_EQ(added, root->Pick(TBPoint2(30, 20), local).Get());
    // A panel that takes every point, placed far below the view, is still hit first (it is the
    // last child), as it always was.
    TBUIPInfoBackground* panel = new TBUIPInfoBackground(u"panel", R<TBWUIContainer>(scroll));
    content->places.Set(u"panel", TBRect(0, 180, 10, 190));
    panel->SetRect(TBRect(0, 180, 10, 190));
    Render();
    EXPECT_EQ(panel, root->Pick(TBPoint2(30, 20), local).Get());
    delete panel;
    Render();
    EXPECT_EQ(added, root->Pick(TBPoint2(30, 20), local).Get());
    // Hidden, the moved block is neither drawn nor hit.
    bottom->SetVisible(false);
    Render();
    EXPECT_EQ(kRed, Pixel(45, 15));
    EXPECT_EQ(top, root->Pick(TBPoint2(45, 12), local).Get());
}

TEST_F(TBUIPContainerScrollableTest, ZeroAndOnePixelContainersClampPaintAndPick)
{
    scroll->SetVerticalReference(0, R<TBWUIWidget>(top));
    scroll->SetHorizontalReference(0, R<TBWUIWidget>(top));
    struct Case
    {
        TBRect rect;
        TBVector2 set, stored;
    } const cases[] = {
        {{20, 10, 20, 10}, {400, 400}, {300, 200}},    {{20, 10, 21, 11}, {0, 150}, {0, 150}},
        {{20, 10, 21, 11}, {400, 400}, {299, 199}},    {{20, 10, 21, 60}, {1000, 1000}, {299, 150}},
        {{20, 10, 120, 10}, {1000, 1000}, {200, 200}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.GetWidth() << " x " << c.rect.GetHeight());
        placement->places.Set(u"scroll", c.rect);
        scroll->SetRect(c.rect);
        Pump();
        ASSERT_EQ(0u, scroll->SetScrollOffset(c.set));
        EXPECT_EQ(c.stored, scroll->GetScrollOffset());
        Render();
        // Nothing of the content outside the container; a one-pixel one shows the content there.
        EXPECT_EQ(0xFFFFFFFFu, Pixel(19, 9));
        EXPECT_EQ(0xFFFFFFFFu, Pixel(int(c.rect.right) + 1, int(c.rect.bottom) + 1));
        TBPoint2 local;
        if (c.rect.GetWidth() >= 1.0f && c.rect.GetHeight() >= 1.0f)
        {
            EXPECT_EQ(c.stored.y < 100 ? kRed : kBlue, Pixel(20, 10));
            EXPECT_FALSE(!root->Pick(TBPoint2(20.5f, 10.5f), local));
        }
        EXPECT_TRUE(!root->Pick(TBPoint2(c.rect.right + 1.5f, c.rect.bottom + 1.5f), local));
    }
}

TEST_F(TBUIPContainerScrollableTest, BarsFollowTheOffsetAndMoveTheContent)
{
    TBUIPScrollBar* vertical = Bar(TBRect(120, 10, 130, 60), true);
    TBUIPScrollBar* horizontal = Bar(TBRect(20, 60, 120, 70), false);
    scroll->SetVerticalBar(R<TBUIPScrollBar>(vertical));
    scroll->SetHorizontalBar(R<TBUIPScrollBar>(horizontal));
    Pump();
    EXPECT_EQ(200.0f, vertical->GetContentLength());
    EXPECT_EQ(50.0f, vertical->GetVisibleLength());
    EXPECT_EQ(300.0f, horizontal->GetContentLength());
    EXPECT_EQ(100.0f, horizontal->GetVisibleLength());
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(30.9f, 40)));
    EXPECT_EQ(30.0f, horizontal->GetPosition());
    EXPECT_EQ(40.0f, vertical->GetPosition());

    // A page click on the vertical bar: the bar moves by its visible length, the content follows.
    Render();
    Later(2000);
    Click(125, 45);
    EXPECT_EQ(90.0f, vertical->GetPosition());
    EXPECT_EQ(TBVector2(30, 90), scroll->GetScrollOffset());

    // The wheel over the content goes to the vertical bar: 5 notches of 50 / 120 each.
    top->forwardWheel = true;
    bottom->forwardWheel = true;
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(30, 0)));
    for (int notch = 0; notch < 12; notch++)
        Mouse(Kind::MouseWheel, 60, 30, 0, -1);
    EXPECT_EQ(std::floor(vertical->GetPosition()), scroll->GetScrollOffset().y);
    EXPECT_GE(scroll->GetScrollOffset().y, 3.0f);
    EXPECT_LE(scroll->GetScrollOffset().y, 5.0f);

    // Detached, the bar moves alone.
    scroll->SetVerticalBar(R<TBUIPScrollBar>());
    Pump();
    float const offset = scroll->GetScrollOffset().y;
    Later(2000);
    Render();
    Click(125, 55);
    EXPECT_EQ(offset, scroll->GetScrollOffset().y);
    // Without a vertical bar the wheel does nothing.
    Mouse(Kind::MouseWheel, 60, 30, 0, -5);
    EXPECT_EQ(offset, scroll->GetScrollOffset().y);
}

TEST_F(TBUIPContainerScrollableTest, TheScrollEventIsPostedOnlyWhenAskedFor)
{
    scroll->SetVerticalReference(0, R<TBWUIWidget>(top));
    Pump();
    TBUIPTestEvents events;
    events.Listen(scroll.Get(), TBUIPContainerScrollable::EventScroll());
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(0, 10)));
    Pump();
    EXPECT_EQ(0, events.Count("Scroll"));
    scroll->SetScrollNotify(true);
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(0, 20)));
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(0, 30)));
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(0, 30.5f)));
    EXPECT_EQ(0, events.Count("Scroll"));
    Pump();
    // Skip-if-queued: one for the two changes.
    EXPECT_EQ(1, events.Count("Scroll"));
}

TEST_F(TBUIPContainerScrollableTest, TheBoxPansTheContentAndFollowsIt)
{
    TBUIPScrollBox* box = new TBUIPScrollBox(u"box", R<TBWUIContainer>(root));
    Add(box, TBRect(20, 10, 120, 60));
    scroll->SetScrollBox(R<TBUIPScrollBox>(box));
    Pump();
    EXPECT_EQ(TBVector2(100, 50), box->GetViewSize());
    EXPECT_EQ(TBVector2(300, 200), box->GetContentSize());
    ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(50, 50)));
    EXPECT_EQ(TBVector2(50, 50), box->GetCursor());
    // The box lies over the content: a drag by (+30, +10) pulls the content with the hand.
    Mouse(Kind::MouseDown, 60, 30);
    Mouse(Kind::MouseDrag, 60, 30);
    Mouse(Kind::MouseDrag, 70, 30);
    Mouse(Kind::MouseDrag, 90, 40);
    Mouse(Kind::MouseUp, 90, 40);
    EXPECT_EQ(TBVector2(20, 40), box->GetCursor());
    EXPECT_EQ(TBVector2(20, 40), scroll->GetScrollOffset());
    // The box paints nothing: the content shows through it.
    ExpectShown(kRed, kRed, "box");
}

TEST_F(TBUIPContainerScrollableTest, InAStretchingGridCellAScrollingAxisNeedsNoSize)
{
    // The container in a grid cell of the root with its anchors.
    struct Case
    {
        int anchors;
        bool vertical;
        bool horizontal;
        TBVector2 min;
        TBVector2 minForWidth;
    } const cases[] = {
        {15, true, true, {0, 0}, {0, 0}},           {15, true, false, {300, 0}, {300, 0}},
        {15, false, true, {0, 200}, {0, 200}},      {3, true, true, {0, 200}, {0, 200}},
        {12, true, true, {300, 0}, {300, 0}},       {5, true, true, {300, 200}, {300, 200}},
        {15, false, false, {300, 200}, {300, 200}},
    };
    for (Case const& c : cases)
    {
        // Outside any grid nothing is zeroed.
        TBObjectDeleteHandler<TBUIPContainerScrollable> alone(
            new TBUIPContainerScrollable(u"cell", R<TBWUIContainer>()));
        TBUIPTestContent* layout = new TBUIPTestContent;
        layout->content = TBVector2(300, 200);
        alone->SetLayout(R<TBWUILayout>(layout));
        alone->SetVerticalReference(0, R<TBWUIWidget>(top));
        alone->SetHorizontalReference(0, R<TBWUIWidget>(top));
        EXPECT_EQ(TBVector2(300, 200), alone->GetMinSize());

        TBObjectDeleteHandler<TBUIPContainer> parent(new TBUIPContainer(u"parent", R<TBWUIContainer>()));
        TBWUILayoutGrid* grid = new TBWUILayoutGrid;
        (void)grid->SetCell(u"cell", c.anchors, 0, 0, 1, 1, TBWUILayoutGrid::Margins(0.0f));
        parent->SetLayout(R<TBWUILayout>(grid));
        TBUIPContainerScrollable* inCell =
            new TBUIPContainerScrollable(u"cell", R<TBWUIContainer>(parent.Get()));
        TBUIPTestContent* cellLayout = new TBUIPTestContent;
        cellLayout->content = TBVector2(300, 200);
        inCell->SetLayout(R<TBWUILayout>(cellLayout));
        if (c.vertical)
            inCell->SetVerticalReference(0, R<TBWUIWidget>(top));
        if (c.horizontal)
            inCell->SetHorizontalReference(1, R<TBWUIWidget>(top));
        EXPECT_EQ(c.min, inCell->GetMinSize()) << c.anchors << c.vertical << c.horizontal;
        EXPECT_EQ(c.minForWidth, inCell->GetMinSize(50.0f)) << c.anchors << c.vertical << c.horizontal;
    }
}

TEST_F(TBUIPContainerScrollableTest, InitTakesOnlyScriptedSettersAndDeletionIsSafe)
{
    TBXmlDom element;
    element.name = u"TBUIPContainerScrollable";
    element.attributes.Set(u"class", u"other");
    element.attributes.Set(u"style", u"this is no style");
    element.attributes.Set(u"breakable", u"true");
    EXPECT_EQ(0u, scroll->Init(element));
    EXPECT_NE(TBString(u"other"), scroll->GetStyleClass());
    EXPECT_FALSE(scroll->IsBreakable());
    EXPECT_FALSE(scroll->GetScrollNotify());
    // Its one scripted setter.
    for (char16_t const* value : {u"true", u"false", u"1", u"yes"})
    {
        TBXmlDom notify;
        notify.name = u"TBUIPContainerScrollable";
        notify.attributes.Set(u"ScrollNotify", value);
        EXPECT_EQ(0u, scroll->Init(notify));
        EXPECT_EQ(TBString(value) == u"true" || TBString(value) == u"1", scroll->GetScrollNotify())
            << TBTestUTF8(TBString(value));
    }

    // A Drag handler that deletes the container, then bars and box that outlive it.
    TBUIPScrollBar* bar = Bar(TBRect(120, 10, 130, 60), true);
    TBUIPScrollBox* box = new TBUIPScrollBox(u"box", R<TBWUIContainer>(root));
    Add(box, TBRect(20, 10, 120, 60));
    scroll->SetVerticalBar(R<TBUIPScrollBar>(bar));
    scroll->SetScrollBox(R<TBUIPScrollBox>(box));
    Render();
    TBUIPTestEvents events;
    events.Listen(bar, TBUIPWidget::EventDrag());
    events.action = [&](std::string const&) { delete scroll.Get(); };
    Later(2000);
    Click(125, 55);
    EXPECT_TRUE(!scroll);
    EXPECT_EQ(1, events.Count("Drag"));
    events.action = nullptr;
    Later(2000);
    Click(125, 55);
    ASSERT_EQ(0u, box->SetCursor(TBVector2(5, 5)));
    box->Fire(TBUIPScrollBox::EventCursorChanged(), R<TBObject>());
    EXPECT_EQ(2, events.Count("Drag"));
}

class TBUIPScrollBoxTest : public TBUIPScrollFixture
{
};

TEST_F(TBUIPScrollBoxTest, CursorStaysInsideTheContentInBothModes)
{
    TBUIPScrollBox* box = Add(new TBUIPScrollBox(u"box", R<TBWUIContainer>(root)), TBRect(0, 0, 100, 50));
    TBUIPTestEvents events;
    events.Listen(box, TBUIPScrollBox::EventCursorChanged());
    EXPECT_EQ(TBVector2(0, 0), box->GetMinSize());
    struct Case
    {
        TBVector2 view;
        TBVector2 content;
        TBVector2 cursor;
        TBVector2 stored;
    } const cases[] = {
        {{100, 50}, {400, 250}, {50, 50}, {50, 50}},
        {{100, 50}, {400, 250}, {350, 250}, {300, 200}},
        {{100, 50}, {400, 250}, {-3, -1}, {0, 0}},
        // A content smaller than the view gives 0.
        {{100, 50}, {60, 20}, {30, 30}, {0, 0}},
    };
    for (Case const& c : cases)
    {
        ASSERT_EQ(0u, box->SetRange(c.view, c.content));
        ASSERT_EQ(0u, box->SetCursor(c.cursor));
        EXPECT_EQ(c.stored, box->GetCursor()) << c.cursor.x;
    }
    EXPECT_TRUE(events.names.empty());
    // The pointer-shape setter is still there.
    box->SetCursor(0);

    // Zoom-over from the layout: the pointer's place picks the cursor.
    TBXmlDom element;
    element.name = u"TBUIPScrollBox";
    element.attributes.Set(u"zoom-over", u"true");
    ASSERT_EQ(0u, box->Init(element));
    EXPECT_TRUE(box->IsZoomOver());
    ASSERT_EQ(0u, box->SetRange(TBVector2(100, 50), TBVector2(400, 250)));
    Mouse(Kind::MouseMove, 10, 10);
    Mouse(Kind::MouseMove, 100, 25);
    EXPECT_EQ(TBVector2(300, 100), box->GetCursor());
    EXPECT_EQ(1, events.Count("CursorChanged"));
    // Dragging does nothing in this mode.
    Mouse(Kind::MouseDown, 50, 25);
    Mouse(Kind::MouseDrag, 50, 25);
    Mouse(Kind::MouseDrag, 60, 25);
    Mouse(Kind::MouseDrag, 90, 25);
    Mouse(Kind::MouseUp, 90, 25);
    // The drag moves pass no MouseMove: only the earlier hover counted.
    EXPECT_EQ(TBVector2(300, 100), box->GetCursor());
    // A content smaller than the view keeps (0, 0).
    ASSERT_EQ(0u, box->SetRange(TBVector2(100, 50), TBVector2(60, 20)));
    Mouse(Kind::MouseMove, 99, 49);
    EXPECT_EQ(TBVector2(0, 0), box->GetCursor());
    // Zero sizes give no NaN.
    box->SetRect(TBRect(0, 0, 0, 0));
    box->OnMoveOver(TBPoint2(0, 0));
    EXPECT_EQ(TBVector2(0, 0), box->GetCursor());

    element.attributes.Set(u"zoom-over", u"false");
    ASSERT_EQ(0u, box->Init(element));
    EXPECT_FALSE(box->IsZoomOver());
}
} // namespace
