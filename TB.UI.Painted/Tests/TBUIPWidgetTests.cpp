// Painted widgets, controls and containers called directly: flags and derived states, the
// widget's own click timing, the control's attributes, colours, fonts and drags, and the
// container's visibility.
#include "TBDragAndDropManager.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBPlatCursor.h"
#include "TBUIPTestFixture.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

namespace
{
using Lines = std::vector<std::string>;

// Adds nothing to the root fixture; it only gives these tests a suite name of their own.
class TBUIPWidgetTest : public TBUIPRootFixture
{
};

// Builds by hand the element a layout would hand to Init, so a test can feed attributes without
// parsing XML. The pairs are set in the order they are listed.
TBXmlDom BlockElement(std::initializer_list<std::pair<char16_t const*, char16_t const*>> attributes)
{
    TBXmlDom element;
    element.name = u"TBUIPTestBlock";
    for (auto const& a : attributes)
        element.attributes.Set(a.first, a.second);
    return element;
}
} // namespace

TEST_F(TBUIPWidgetTest, DerivedStatesFollowTheEnabledFlag)
{
    TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 10, 10), 0xFF000000u);
    block->OnEnter();
    block->OnPressed(TBPoint2());
    EXPECT_TRUE(block->IsHovered());
    EXPECT_TRUE(block->IsPressed());
    block->OnLeave();
    EXPECT_FALSE(block->IsPressed()); // pressed looks pressed only while hovered
    block->OnEnter();
    // The pointer is still inside and the press was not released, yet both states read false from
    // here: they are derived from the enabled flag as well as from the pointer.
    block->SetEnabled(false);
    EXPECT_FALSE(block->IsHovered());
    EXPECT_FALSE(block->IsPressed());
    // Disabled: the flags move, nothing is fired, and a press is not taken.
    TBUIPTestBlock::Journal().clear();
    block->OnLeave();
    block->OnEnter();
    // The release comes before the press on purpose. It clears the flag left by the press at the
    // top, so if the disabled block took the next press, IsPressed would be true once it is
    // enabled again.
    block->OnReleased(TBPoint2());
    block->OnPressed(TBPoint2());
    block->OnClick(TBPoint2());
    block->OnRightClick(TBPoint2());
    block->OnLongPress(TBPoint2());
    block->OnDoubleClick(TBPoint2());
    block->SetEnabled(true);
    // The enter that arrived while the block was disabled still counted, so hover is right at
    // once, without waiting for the pointer to move.
    EXPECT_TRUE(block->IsHovered());
    EXPECT_FALSE(block->IsPressed());
    // Entries with \"!\" are fired events, those without are method calls, which may well be in
    // the journal here. The message indexes the list only when the check fails, so an empty list
    // is not read.
    EXPECT_TRUE(Calls("b:!").empty()) << Calls("b:!")[0];
}

TEST_F(TBUIPWidgetTest, UnchangedFlagsRequestNothing)
{
    TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 10, 10), 0xFF000000u);
    // Delivers what adding the block has posted. Without it HasPosted would already be true and
    // the check on the unchanged flags would mean nothing.
    Pump();
    block->SetEnabled(true);
    block->SetVisible(true);
    EXPECT_FALSE(TBEventSource::HasPosted());
    // A real change does both: it posts a redraw and leaves the root's layout pending, as the
    // space the block took may be given to others.
    block->SetVisible(false);
    EXPECT_TRUE(TBEventSource::HasPosted());
    EXPECT_TRUE(root->IsLayoutPending());
}

TEST_F(TBUIPWidgetTest, SlowDoubleClicksByTheWidgetsOwnWatch)
{
    TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 100, 100), 0xFF000000u);
    struct Case
    {
        u32 after; // milliseconds after the first click
        float dx;
        bool slow;
    };
    // The second click must come more than 500 and less than 1000 ms after the first, with both
    // ends excluded, and less than 8 away. So 600 ms with 7.9 is slow, while 600 ms with 8.0, or
    // 500 ms on the same spot, is not.
    Case const cases[] = {
        {600, 0.0f, true},  {600, 7.9f, true},  {600, 8.0f, false},
        {300, 0.0f, false}, {500, 0.0f, false}, {1000, 0.0f, false},
    };
    for (Case const& c : cases)
    {
        // A gap far beyond the 1000 ms limit keeps the last click of one case from pairing with
        // the first click of the next.
        Later(5000);
        block->OnClick(TBPoint2(10, 10));
        Later(c.after);
        // Cleared between the two clicks, so the counts below cover the second one alone.
        TBUIPTestBlock::Journal().clear();
        block->OnClick(TBPoint2(10 + c.dx, 10));
        EXPECT_EQ(c.slow, !Calls("b:OnSlowDoubleClick").empty()) << c.after << " ms, " << c.dx;
        // Either way one more Click (the slow double click's default fires it).
        EXPECT_EQ(1u, Calls("b:!Click").size()) << c.after;
    }
    // The slow double click keeps the last point: a third click 0.6 s later, 7 from the second
    // but 14 from the first, is plain.
    Later(5000);
    block->OnClick(TBPoint2(10, 10));
    Later(600);
    // 600 ms and 7 away is inside both limits, so this click is itself a slow double click. The
    // stored point stays at 10, and the next click at 24 is measured from there.
    block->OnClick(TBPoint2(17, 10));
    Later(600);
    TBUIPTestBlock::Journal().clear();
    block->OnClick(TBPoint2(24, 10));
    EXPECT_TRUE(Calls("b:OnSlowDoubleClick").empty());
}

TEST_F(TBUIPWidgetTest, HitTestIncludesTheEdges)
{
    // The block is 50 x 20 and HitTest takes points in its own coordinates: (50, 20) is its far
    // corner, not a point of the root.
    TBUIPTestBlock* block = Block(u"b", TBRect(30, 40, 80, 60), 0xFF000000u);
    EXPECT_TRUE(block->HitTest(TBPoint2(0, 0)));
    EXPECT_TRUE(block->HitTest(TBPoint2(50, 20)));
    EXPECT_FALSE(block->HitTest(TBPoint2(50.5f, 20)));
    EXPECT_FALSE(block->HitTest(TBPoint2(-0.5f, 10)));
}

TEST_F(TBUIPWidgetTest, ControlAttributes)
{
    struct Case
    {
        char16_t const* name;
        char16_t const* value;
        u32 result;
        bool doubleClick;
    };
    // Only the exact texts \"true\" and \"1\" switch double clicks on. Other texts leave them off
    // without an error, whereas a colour that cannot be parsed makes Init return 1.
    Case const cases[] = {
        {u"DoubleClick", u"true", 0, true},   {u"DoubleClick", u"1", 0, true},
        {u"DoubleClick", u"TRUE", 0, false},  {u"DoubleClick", u"yes", 0, false},
        {u"DoubleClick", u"2", 0, false},     {u"Background", u"ff00ff00", 0, false},
        {u"Background", u"nothex", 1, false}, {u"TextColor", u"zz", 1, false},
    };
    for (Case const& c : cases)
    {
        // A new block for each case, so that a flag set by one case cannot carry over into the
        // next.
        TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 10, 10), 0xFF000000u);
        // Emptied first because the failing cases expect exactly one record, their own.
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(c.result, block->Init(BlockElement({{c.name, c.value}}))) << TBFilePath(c.value).ToUTF8();
        EXPECT_EQ(c.doubleClick, block->IsDoubleClickEnabled()) << TBFilePath(c.value).ToUTF8();
        if (c.result)
        {
            ASSERT_EQ(1, TBError::GetCurrent().GetErrors().GetCount());
            EXPECT_STREQ("ParseHex.BadFormat", TBError::GetCurrent().GetErrors()[0].id);
        }
        delete block;
    }
    TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 10, 10), 0xFF000000u);
    ASSERT_EQ(0u, block->Init(BlockElement({{u"Background", u"ff123456"}, {u"DragAndDrop", u"item"}})));
    EXPECT_EQ(0xFF123456u, block->GetBackgroundColor().GetValue());
    EXPECT_TRUE(block->GetDragAndDropText() == u"item");
}

TEST_F(TBUIPWidgetTest, TextColourWritesItsContrastAsShadow)
{
    TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 10, 10), 0xFF000000u);
    struct Case
    {
        u32 text;
        u32 shadow;
    };
    // 0x80 three times is 1.506 (> 1.5): black; 0x7f three times is 1.494: white.
    Case const cases[] = {{0xFFFFFFFFu, 0xFF000000u},
                          {0xFF000000u, 0xFFFFFFFFu},
                          {0xFF808080u, 0xFF000000u},
                          {0xFF7F7F7Fu, 0xFFFFFFFFu}};
    for (Case const& c : cases)
    {
        block->SetTextColor(TBUIColor(c.text));
        EXPECT_EQ(c.text, block->GetTextColor().GetValue());
        EXPECT_EQ(c.shadow, block->GetShadowColor().GetValue()) << std::hex << c.text;
    }
    // A text that fails to parse returns 1 and leaves the colour alone: it is still 0xFF7F7F7F
    // from the last case.
    EXPECT_EQ(1u, block->SetTextColorText(u"not a colour"));
    EXPECT_EQ(0xFF7F7F7Fu, block->GetTextColor().GetValue());
    EXPECT_EQ(0u, block->SetTextColorText(u"ff102030"));
    EXPECT_EQ(0xFF102030u, block->GetTextColor().GetValue());
}

TEST_F(TBUIPWidgetTest, SetFontWritesNoItalic)
{
    TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 10, 10), 0xFF000000u);
    (void)block->SetStyleValue(block->GetStyleClass(), u"font-italic", u"true");
    // The font has no italic flag, but the italic style set just before must survive. Were SetFont
    // to write all three styles, the last check would find it changed.
    block->SetFont(TBUIFont(u"Arial", 14.0f, TBUIFont::Bold | TBUIFont::Underlined));
    TBUIFont const font = block->GetFont();
    EXPECT_TRUE(font.GetFamily() == u"Arial");
    EXPECT_EQ(14.0f, font.GetSize());
    EXPECT_TRUE(block->GetStyleValue(block->GetStyleClass(), u"font-weight") == u"bold");
    EXPECT_TRUE(block->GetStyleValue(block->GetStyleClass(), u"font-underlined") == u"true");
    EXPECT_TRUE(block->GetStyleValue(block->GetStyleClass(), u"font-italic") == u"true");
}

TEST_F(TBUIPWidgetTest, DragsOfNamedItemsAndAutoRepeat)
{
    TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 10, 10), 0xFF000000u);
    ASSERT_EQ(0u, block->Init(BlockElement({{u"DragAndDrop", u"thing"}})));
    // An interval is set although the block has a drag name, to show that the name wins: the drag
    // start below neither fires Click nor starts repeating.
    block->SetRepeatInterval(250);
    block->OnDragStart(TBPoint2());
    EXPECT_TRUE(TBUIPControl::GetDraggedName() == u"thing");
    EXPECT_EQ(block, TBUIPControl::GetDragSource().Get());
    EXPECT_EQ(TBPlat::Cursor::PointingHand, TBPlat::GetCursor());
    EXPECT_FALSE(block->IsRepeating());
    EXPECT_TRUE(Calls("b:!Click").empty());
    block->OnDragEnd(TBPoint2(), TBVector2());
    EXPECT_TRUE(TBUIPControl::GetDraggedName().IsEmpty());
    EXPECT_FALSE(TBDragAndDropManager::GetInstance().IsDragging());
    EXPECT_EQ(TBPlat::Cursor::Arrow, TBPlat::GetCursor());
    EXPECT_EQ((Lines{"b:!DragStart", "b:!DragEnd"}), Calls("b:!"));

    // An object is dragged when there is no name; the manager says when it ends.
    TBUIPTestBlock* carrier = Block(u"c", TBRect(40, 0, 50, 10), 0xFF000000u);
    // Declared in the test's own scope, so it outlives the drag that refers to it.
    TBObject payload;
    carrier->SetDragObject(R<TBObject>(&payload));
    struct Ends : TBObject
    {
        int count = 0;
        void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    } ends;
    // Connected after the named drag has ended, so the count starts at zero for the carrier's
    // drag. Its first OnDragEnd makes it 1 and the second must leave it there.
    TBDragAndDropManager::GetInstance().Connect(R<TBObject>(&ends), TBDragAndDropManager::EventDragEnd(),
                                                &Ends::On, R<TBObject>());
    carrier->OnDragStart(TBPoint2());
    EXPECT_EQ(&payload, TBUIPControl::GetDraggedObject().Get());
    carrier->OnDragEnd(TBPoint2(), TBVector2());
    carrier->OnDragEnd(TBPoint2(), TBVector2()); // no drag left: nothing more is announced
    EXPECT_EQ(1, ends.count);
    EXPECT_FALSE(TBUIPControl::GetDraggedObject());

    // Auto-repeat: Click at once, then at each interval until the drag ends.
    TBUIPTestBlock* repeat = Block(u"r", TBRect(20, 0, 30, 10), 0xFF000000u);
    repeat->SetRepeatInterval(20);
    // This block has neither a drag name nor an object, so starting a drag on it means holding it
    // down to repeat.
    repeat->OnDragStart(TBPoint2());
    EXPECT_EQ(1u, Calls("r:!Click").size());
    EXPECT_TRUE(repeat->IsRepeating());
    TBPlat::Event e;
    // Runs the platform loop until two ticks have followed the immediate Click. The limit on the
    // rounds turns a timer that does not tick into a failed check instead of an endless loop.
    for (int i = 0; i < 1000 && Calls("r:!Click").size() < 3; i++)
        if (TBPlat::Wait(e, 100) == TBPlat::kWaitEvent)
            (void)TBPlat::Dispatch(e);
    EXPECT_EQ(3u, Calls("r:!Click").size());
    repeat->OnDragEnd(TBPoint2(), TBVector2());
    EXPECT_FALSE(repeat->IsRepeating());
    // A deleted repeating control stops its timer.
    repeat->OnDragStart(TBPoint2());
    // Deleted in the middle of repeating, with no OnDragEnd. The waits after it last longer than
    // the 20 ms interval, so a timer still running would tick on the deleted control.
    delete repeat;
    for (int i = 0; i < 3; i++)
        (void)TBPlat::Wait(e, 30);
}

TEST_F(TBUIPWidgetTest, AnInvisibleContainerHidesAndShieldsItsSubtree)
{
    TBUIPTestGroup* group =
        Add(new TBUIPTestGroup(u"group", R<TBWUIContainer>(root)), TBRect(0, 0, 100, 100));
    group->SetLayout(R<TBWUILayout>(new TBUIPTestPlacement));
    Block(u"inner", TBRect(0, 0, 50, 50), 0xFF00FF00u, R<TBWUIContainer>(group));
    // The placement finds its rectangles by widget name, so the key must match the name given to
    // the block.
    static_cast<TBUIPTestPlacement*>(group->GetLayout().Get())->places.Set(u"inner", TBRect(0, 0, 50, 50));
    root->RequestRedraw();
    Pump();
    EXPECT_EQ(0xFF00FF00u, Pixel(10, 10));
    group->SetVisible(false);
    Pump();
    EXPECT_EQ(0xFFFFFFFFu, Pixel(10, 10));
    // The block's rectangle still covers this point, but picking must not go into a hidden
    // container, so the journal stays empty.
    Click(10, 10);
    EXPECT_TRUE(Calls().empty());
    group->SetVisible(true);
    // Checked before Pump, which would carry out the pending layout.
    EXPECT_TRUE(root->IsLayoutPending());
    Pump();
    EXPECT_EQ(0xFF00FF00u, Pixel(10, 10));
    // The wheel climbs through the painted container and is dropped at the root.
    TBPoint2 local;
    R<TBUIPWidget> hit = group->PickAt(TBPoint2(10, 10), local, 1);
    ASSERT_TRUE(!!hit);
    // The cast holds because the group's one child is a test block and lies under the point. The
    // flag makes it pass the wheel on to its parent instead of keeping it.
    static_cast<TBUIPTestBlock*>(hit.Get())->forwardWheel = true;
    hit->OnWheel(local, 10.0f);
    // One entry only: the wheel went up and was not sent back down to the block.
    EXPECT_EQ(1u, Calls("inner:OnWheel").size());
}

TEST_F(TBUIPWidgetTest, ADragEndHandlerMayDeleteTheDraggedControl)
{
    TBUIPTestBlock* block = Block(u"b", TBRect(0, 0, 50, 50), 0xFF000000u);
    ASSERT_EQ(0u, block->Init(BlockElement({{u"DragAndDrop", u"thing"}})));
    struct Deleter : TBObject
    {
        // Once the control is deleted this reference reads as false, which is how the test sees
        // below that the handler ran.
        R<TBObject> victim;
        void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { victim.Delete(); }
    } deleter;
    deleter.victim = R<TBObject>(block);
    TBDragAndDropManager::GetInstance().Connect(R<TBObject>(&deleter), TBDragAndDropManager::EventDragEnd(),
                                                &Deleter::On, R<TBObject>());
    // Through the root, as the user drags it.
    Mouse(TBPlat::EventKind::MouseDown, 10, 10);
    Mouse(TBPlat::EventKind::MouseDrag, 10, 10);
    // Moves 20 from the point of the press, and after this the manager reports a drag.
    Mouse(TBPlat::EventKind::MouseDrag, 30, 10);
    EXPECT_TRUE(TBDragAndDropManager::GetInstance().IsDragging());
    // The release makes the manager announce the end, and the handler deletes the block while its
    // own drag end is still being handled. Code after that announcement must not touch the control
    // without checking that it is still there.
    Mouse(TBPlat::EventKind::MouseUp, 30, 10);
    EXPECT_FALSE(deleter.victim);
    EXPECT_FALSE(TBDragAndDropManager::GetInstance().IsDragging());
    // The control's own DragEnd would come after the manager's announcement, and by then there is
    // no control left to fire it.
    EXPECT_TRUE(Calls("b:!DragEnd").empty());
    // Moves over the place where the block was: the root must not reach for the deleted widget as
    // the one last hovered or pressed.
    Mouse(TBPlat::EventKind::MouseMove, 10, 10);
}
