// The window tab frame: its strip and shadow, task buttons, tabs with their close cross and
// right-hand buttons, the events in their order and where they go, through the root.
#include "TBUIFontMeasurer.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBWUIMenu.h"
#include "TBWUIMenuItemButton.h"
#include "TBWUITabFrame.h"

#include <gtest/gtest.h>

namespace
{
// A picture of one colour for the buttons.
TBUIImage* Solid(int width, int height, u32 color)
{
    TBUIImage* image = new TBUIImage;
    EXPECT_EQ(0u, image->Create(TBVector2(float(width), float(height))));
    EXPECT_EQ(0u, image->Fill(TBUIColor(color)));
    return image;
}

// An object that receives the right-hand buttons' events.
class TBWUITabFrameTestTarget : public TBEventSource
{
    TB_CLASS(TBWUITabFrameTestTarget, TBEventSource)
};

class TBWUITabFrameTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        frame = new TBWUITabFrame(u"frame", R<TBWUIContainer>(root));
        Add(frame, TBRect(0, 0, kWidth, 38));
        docA = new TBWUITabFrameTestTarget;
        docB = new TBWUITabFrameTestTarget;
        for (TBEvent const& e : {TBWUITabFrame::EventTabActivation(), TBWUITabFrame::EventCloseTab(),
                                 TBWUITabFrame::EventTaskButton()})
            events.Listen(frame, e);
    }
    void TearDown() override
    {
        delete docA;
        delete docB;
        TBUIPRootFixture::TearDown();
    }

    void Show()
    {
        root->RequestRedraw();
        Pump();
    }
    TBRect Place(i32 item) { return frame->GetItemRects()[item]; }
    TBPoint2 Centre(i32 item)
    {
        TBRect const r = Place(item);
        return TBPoint2((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f);
    }
    void ClickAt(TBPoint2 const& p)
    {
        Mouse(TBPlat::EventKind::MouseMove, int(p.x), int(p.y));
        Click(int(p.x), int(p.y));
        Later(2000);
    }
    // Two task buttons (text, picture), two tabs, two right-hand buttons.
    void Fill()
    {
        frame->AddTaskButton(u"Files", u"All the files", nullptr);
        frame->AddTaskButton(u"Tools", u"The tools", Solid(20, 20, 0xFF10C020u));
        frame->AddTab(R<TBObject>(docA), u"Doc");
        frame->AddTab(R<TBObject>(docB), u"Two");
        frame->AddRightButton(Solid(14, 14, 0xFFE01010u), u"Red", R<TBEventSource>(&right1));
        frame->AddRightButton(Solid(18, 18, 0xFF2030D0u), u"Blue", R<TBEventSource>(&right2));
        Show();
    }

    TBWUITabFrame* frame = nullptr;
    TBWUITabFrameTestTarget* docA = nullptr;
    TBWUITabFrameTestTarget* docB = nullptr;
    TBWUITabFrameTestTarget right1;
    TBWUITabFrameTestTarget right2;
    TBUIPTestEvents events;
};
} // namespace

TEST_F(TBWUITabFrameTest, StripShadowAndSize)
{
    EXPECT_EQ(TBVector2(20.0f, 38.0f), frame->GetMinSize());
    Show();
    // The flat lower half of the strip: the base colour at 0xCC over the white root, grey.
    u32 const strip = Pixel(100, 25);
    EXPECT_EQ((strip >> 16) & 0xFF, strip & 0xFF);
    EXPECT_GT(int(strip & 0xFF), 0x40);
    EXPECT_LT(int(strip & 0xFF), 0x70);
    // The shadow fades from dark at its top to nothing at its bottom.
    int const top = int(Pixel(100, 32) & 0xFF);
    int const middle = int(Pixel(100, 35) & 0xFF);
    int const bottom = int(Pixel(100, 37) & 0xFF);
    EXPECT_LT(top, middle);
    EXPECT_LT(middle, bottom);
    EXPECT_GT(bottom, 0xE0);
    EXPECT_EQ(kWhite, Pixel(100, 40));
}

TEST_F(TBWUITabFrameTest, ItemsSitSideBySide)
{
    Fill();
    ASSERT_EQ(6, frame->GetItemRects().GetCount());
    // Task buttons from the left, one pixel apart; the picture button its picture's size.
    EXPECT_EQ(0.0f, Place(0).left);
    EXPECT_EQ(Place(0).right + 1.0f, Place(1).left);
    EXPECT_EQ(20.0f, Place(1).GetWidth());
    // Tabs 16 further, each its title and 16; the current one in bold.
    EXPECT_EQ(Place(1).right + 1.0f + 16.0f, Place(2).left);
    TBVector2 title(1000.0f, 1000.0f);
    ASSERT_EQ(0u,
              TBWUIWindow::GetSharedFontMeasurer()->MeasureText(TBUIStyle::GetDefaultFont(1), u"Two", title));
    EXPECT_EQ(title.x + 16.0f, Place(3).GetWidth());
    float const plainWidth = Place(2).GetWidth();
    frame->SetCurrent(R<TBObject>(docA));
    Show();
    EXPECT_GT(Place(2).GetWidth(), plainWidth);
    // Right-hand buttons side by side from the right edge, each hit area its own.
    EXPECT_EQ(float(kWidth), Place(5).right);
    EXPECT_EQ(18.0f, Place(5).GetWidth());
    EXPECT_EQ(Place(5).left - 1.0f, Place(4).right);
    EXPECT_EQ(14.0f, Place(4).GetWidth());
    EXPECT_EQ(0xFFE01010u, Pixel(int(Centre(4).x), int(Centre(4).y)));
    EXPECT_EQ(0xFF2030D0u, Pixel(int(Centre(5).x), int(Centre(5).y)));
    EXPECT_EQ(0xFF10C020u, Pixel(int(Centre(1).x), int(Centre(1).y)));
}

TEST_F(TBWUITabFrameTest, TaskButtonsToggleAndPostEveryClick)
{
    Fill();
    ClickAt(Centre(0));
    EXPECT_EQ(TBString(u"Files"), frame->GetActiveName());
    EXPECT_EQ(1, events.Count("TaskButton"));
    ClickAt(Centre(1));
    EXPECT_EQ(TBString(u"Tools"), frame->GetActiveName());
    // The active one again switches it off and still posts.
    ClickAt(Centre(1));
    EXPECT_EQ(TBString(), frame->GetActiveName());
    EXPECT_EQ(3, events.Count("TaskButton"));
    // Posted without skipping: two clicks before the loop runs give two events.
    frame->OnClick(Centre(0));
    frame->OnClick(Centre(0));
    Pump();
    EXPECT_EQ(5, events.Count("TaskButton"));
    EXPECT_EQ(0, events.Count("TabActivation"));
}

TEST_F(TBWUITabFrameTest, TabClickActivatesAndTheCrossClosesAfterwards)
{
    Fill();
    struct Case
    {
        bool onCross;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        {false, {"TabActivation"}},
        {true, {"TabActivation", "CloseTab"}},
    };
    for (Case const& c : cases)
    {
        events.names.clear();
        frame->SetCurrent(R<TBObject>(docA));
        Show();
        TBPoint2 p = Centre(3);
        if (c.onCross)
        {
            // The pointer over the tab shows its cross; the click lands on it.
            Mouse(TBPlat::EventKind::MouseMove, int(p.x), int(p.y));
            Mouse(TBPlat::EventKind::MouseMove, int(p.x) + 1, int(p.y));
            TBRect const cross = frame->GetCrossRect(3);
            ASSERT_FALSE(!cross);
            EXPECT_EQ(Place(3).right, cross.right);
            EXPECT_EQ(Place(3).top, cross.top);
            p = TBPoint2(cross.left + 5.0f, cross.top + 5.0f);
        }
        ClickAt(p);
        EXPECT_EQ(c.expected, events.names) << c.onCross;
        EXPECT_EQ(docB, frame->GetCurrent().Get());
    }
}

TEST_F(TBWUITabFrameTest, HoverShowsTheCrossAndTheTip)
{
    Fill();
    TBPoint2 const p = Centre(2);
    Mouse(TBPlat::EventKind::MouseMove, int(p.x), int(p.y));
    Mouse(TBPlat::EventKind::MouseMove, int(p.x) + 1, int(p.y));
    EXPECT_EQ(2, frame->GetHover());
    EXPECT_EQ(TBString(u"Doc"), frame->GetDescription(p));
    Show();
    TBRect const cross = frame->GetCrossRect(2);
    // The cross's white X at its centre.
    EXPECT_EQ(kWhite, Pixel(int(cross.left) + 4, int(cross.top) + 4));
    Mouse(TBPlat::EventKind::MouseMove, 100, 80);
    EXPECT_EQ(-1, frame->GetHover());
    EXPECT_EQ(TBString(), frame->GetDescription(p));
    Show();
    EXPECT_NE(kWhite, Pixel(int(cross.left) + 4, int(cross.top) + 4));

    struct Case
    {
        i32 item;
        char16_t const* tip;
    };
    Case const tips[] = {{0, u"All the files"}, {1, u"The tools"}, {3, u"Two"}, {4, u""}, {5, u""}};
    for (Case const& c : tips)
    {
        TBPoint2 const q = Centre(c.item);
        Mouse(TBPlat::EventKind::MouseMove, int(q.x), int(q.y));
        Mouse(TBPlat::EventKind::MouseMove, int(q.x), int(q.y) + 1);
        EXPECT_EQ(c.item, frame->GetHover());
        EXPECT_EQ(TBString(c.tip), frame->GetDescription(q)) << c.item;
    }
}

TEST_F(TBWUITabFrameTest, SetCurrentForgetsThePlacesAndKeepsTheHover)
{
    Fill();
    frame->SetCurrent(R<TBObject>(docB));
    EXPECT_EQ(0, frame->GetItemRects().GetCount());
    EXPECT_EQ(-1, frame->GetHover());
    // The same object again changes nothing.
    Show();
    frame->SetCurrent(R<TBObject>(docB));
    EXPECT_EQ(6, frame->GetItemRects().GetCount());
}

// A window that opens on a tab shows no item hovered while the pointer is elsewhere, and a text
// task button keeps its label off its box's edges, as a tab does.
TEST_F(TBWUITabFrameTest, NoItemLooksHoveredAwayFromThePointerAndLabelsHaveRoom)
{
    Fill();
    frame->SetCurrent(R<TBObject>(docA));
    EXPECT_EQ(-1, frame->GetHover());
    Show();
    TBRect const files = Place(0);
    TBVector2 title(1000.0f, 1000.0f);
    ASSERT_EQ(
        0u, TBWUIWindow::GetSharedFontMeasurer()->MeasureText(TBUIStyle::GetDefaultFont(1), u"Files", title));
    EXPECT_EQ(title.x + 16.0f, files.GetWidth());
    // The plain strip in the gap before the tabs, row by row: the label's box shows nothing of
    // its own in its outer columns, neither a hover highlight nor ink of the label.
    int const gap = int(Place(1).right) + 8;
    auto plainEdges = [&]
    {
        int differing = 0;
        for (int y = int(files.top); y < int(files.bottom); y++)
            for (int x = int(files.left); x < int(files.left) + 4; x++)
                differing += Pixel(x, y) != Pixel(gap, y);
        return differing;
    };
    EXPECT_EQ(0, plainEdges());
    // The premise: the box does show when the pointer is over it.
    Mouse(TBPlat::EventKind::MouseMove, int(Centre(0).x), int(Centre(0).y));
    Mouse(TBPlat::EventKind::MouseMove, int(Centre(0).x) + 1, int(Centre(0).y));
    EXPECT_EQ(0, frame->GetHover());
    Show();
    EXPECT_GT(plainEdges(), 0);
    // A click on a tab keeps it hovered: the pointer is still there.
    ClickAt(Centre(3));
    EXPECT_EQ(docB, frame->GetCurrent().Get());
    EXPECT_EQ(3, frame->GetHover());
}

TEST_F(TBWUITabFrameTest, RightButtonsPostOnTheirOwnTargets)
{
    Fill();
    TBUIPTestEvents red, blue;
    red.Listen(&right1, TBWUITabFrame::EventRightButton());
    blue.Listen(&right2, TBWUITabFrame::EventRightButton());
    events.Listen(frame, TBWUITabFrame::EventRightButton());
    ClickAt(Centre(4));
    ClickAt(Centre(5));
    frame->OnClick(Centre(5));
    frame->OnClick(Centre(5));
    Pump();
    EXPECT_EQ(1, red.Count("RightButton"));
    EXPECT_EQ(3, blue.Count("RightButton"));
    EXPECT_EQ(0, events.Count("RightButton"));
}

TEST_F(TBWUITabFrameTest, ItemsAreAddedRemovedAndRenamed)
{
    Fill();
    frame->SetActiveName(u"Tools");
    EXPECT_EQ(0u, frame->RenameTaskButton(u"Tools", u"Kit"));
    EXPECT_EQ(TBString(u"Kit"), frame->GetActiveName());
    EXPECT_EQ(1u, frame->RenameTaskButton(u"Tools", u"Other"));
    EXPECT_EQ(0u, frame->RemoveTaskButton(u"Kit"));
    EXPECT_EQ(TBString(), frame->GetActiveName());
    EXPECT_EQ(1u, frame->RemoveTaskButton(u"Kit"));
    // A second AddTab of an object renames its tab.
    frame->AddTab(R<TBObject>(docA), u"Renamed");
    ASSERT_EQ(2, frame->GetTabs().GetCount());
    EXPECT_EQ(TBString(u"Renamed"), frame->GetTabs()[0].title);
    frame->SetCurrent(R<TBObject>(docA));
    EXPECT_EQ(0u, frame->RemoveTab(R<TBObject>(docA)));
    EXPECT_FALSE(!!frame->GetCurrent());
    EXPECT_EQ(1u, frame->RemoveTab(R<TBObject>(docA)));
    EXPECT_EQ(1u, frame->SetTabTitle(R<TBObject>(docA), u"x"));
    EXPECT_EQ(1u, frame->RemoveRightButton(2));
    EXPECT_EQ(0u, frame->RemoveRightButton(0));
    Show();
    // Files, Two, Blue.
    ASSERT_EQ(3, frame->GetItemRects().GetCount());
    EXPECT_EQ(float(kWidth), Place(2).right);
    TBUIPTestEvents blue;
    blue.Listen(&right2, TBWUITabFrame::EventRightButton());
    ClickAt(Centre(2));
    EXPECT_EQ(1, blue.Count("RightButton"));
}

TEST_F(TBWUITabFrameTest, HandlerThatDeletesTheFrameStopsTheClick)
{
    Fill();
    frame->SetCurrent(R<TBObject>(docA));
    Show();
    TBPoint2 const p = Centre(3);
    Mouse(TBPlat::EventKind::MouseMove, int(p.x), int(p.y));
    Mouse(TBPlat::EventKind::MouseMove, int(p.x) + 1, int(p.y));
    TBRect const cross = frame->GetCrossRect(3);
    R<TBWUITabFrame> watched(frame);
    events.action = [&](std::string const& name)
    {
        if (name == "TabActivation")
            delete watched.Get();
    };
    ClickAt(TBPoint2(cross.left + 5.0f, cross.top + 5.0f));
    EXPECT_FALSE(!!watched);
    EXPECT_EQ(std::vector<std::string>{"TabActivation"}, events.names);
    Mouse(TBPlat::EventKind::MouseMove, 10, 10);
}

TEST_F(TBWUITabFrameTest, AMenuTaskButtonPopsItsOwnMenuOnceWithinATenthOfASecond)
{
    TBWUIMenu files;
    TBWUIMenuItemButton* open = new TBWUIMenuItemButton(R<TBWUIMenu>(&files), u"Open");
    (void)new TBWUIMenuItemButton(R<TBWUIMenu>(&files), u"Close");
    TBWUIMenu tools;
    (void)new TBWUIMenuItemButton(R<TBWUIMenu>(&tools), u"Hammer");
    TBUIPTestEvents chosen;
    chosen.Listen(open, TBWUIMenuItemButton::GetClickEvent());
    frame->AddTaskButton(u"Files", u"", nullptr, R<TBWUIMenu>(&files));
    frame->AddTaskButton(u"Tools", u"", nullptr, R<TBWUIMenu>(&tools));
    frame->AddTaskButton(u"Plain", u"", nullptr);
    Show();
    TBPlat::Test::ClearMenuLog();
    Later(2000);
    ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(1));
    Mouse(TBPlat::EventKind::MouseMove, int(Centre(0).x), int(Centre(0).y));
    Click(int(Centre(0).x), int(Centre(0).y));
    std::vector<TBPlat::Test::MenuRecord> log = TBPlat::Test::MenuLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(2u, log[0].rows.size());
    EXPECT_EQ(1, chosen.Count("Click"));
    // Under the button's own place, at its left-bottom corner.
    TBRect const place = Place(0);
    TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(frame),
                                                TBRect(place.left, place.bottom, place.left, place.bottom));
    EXPECT_EQ(int(screen.left), log[0].x);
    EXPECT_EQ(int(screen.top), log[0].y);
    // No toggle and no event: the menu replaces them.
    Pump();
    EXPECT_EQ(0, events.Count("TaskButton"));
    EXPECT_EQ(TBString(), frame->GetActiveName());

    // A second click 50 ms later pops nothing; 100 ms after the first it pops again.
    Later(50);
    Click(int(Centre(0).x), int(Centre(0).y));
    EXPECT_EQ(1u, TBPlat::Test::MenuLog().size());
    Later(60);
    // The other button pops its own menu, under itself.
    Mouse(TBPlat::EventKind::MouseMove, int(Centre(1).x), int(Centre(1).y));
    Click(int(Centre(1).x), int(Centre(1).y));
    log = TBPlat::Test::MenuLog();
    ASSERT_EQ(2u, log.size());
    ASSERT_EQ(1u, log[1].rows.size());
    EXPECT_GT(log[1].x, log[0].x);
    // A button without a menu still toggles.
    Later(2000);
    ClickAt(Centre(2));
    EXPECT_EQ(TBString(u"Plain"), frame->GetActiveName());
    EXPECT_EQ(1, events.Count("TaskButton"));
    EXPECT_EQ(2u, TBPlat::Test::MenuLog().size());
}
