// The tab container over the pages of a target container: sizes from the look, tabs and
// their states painted, clicks that show one page and post TabChanged, through the root.
#include "TBUIFontMeasurer.h"
#include "TBUIPTabTestSupport.h"
#include "TBUIPTabContainer.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

namespace
{
// Inside the default pictures, upper half: active white, inactive and hovered their fills.
constexpr u32 kActiveFill = 0xFFFFFFFFu;
constexpr u32 kInactiveFill = 0xFFE4E4E4u;
constexpr u32 kOverFill = 0xFFF2F4FCu;
// The control gets this height in SetUp, and the sample rows derive from it: Centre uses row 12
// and Fill row 6.
constexpr float kTabsHeight = 24.0f;

// Each test starts with three pages under a root and a tab container that has no target yet; a
// test that needs tabs calls SetTarget itself.
class TBUIPTabContainerTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        TBTestClearErrors();
        // Three pages in a container below the tabs; only the first shown.
        pages = new TBUIPTestGroup(u"pages", R<TBWUIContainer>(root));
        // The pages begin at row 30, below the tabs' 24 rows, so the two never overlap and a point
        // such as (100, 60) is off the tabs.
        Add(pages, TBRect(0, 30, 200, 100));
        // The names double as the expected tab titles, and their order is the tab order.
        char16_t const* const names[] = {u"Home", u"Search", u"Settings"};
        for (int i = 0; i < 3; i++)
        {
            TBUIPTestBlock* page = new TBUIPTestBlock(names[i], R<TBWUIContainer>(pages));
            page->SetRect(TBRect(0, 0, 200, 70));
            page->color = TBUIColor(0xFF10C020u);
            page->SetVisible(i == 0);
        }
        tabs = new TBUIPTabContainer(u"tabs", R<TBWUIContainer>(root));
        Add(tabs, TBRect(0, 0, 200, kTabsHeight));
    }
    void TearDown() override
    {
        TBTestClearErrors();
        TBUIPRootFixture::TearDown();
    }

    // Writing the same name again replaces the earlier file, since the stream opens it truncated.
    TBString WriteLook(std::string const& name, std::string const& xml)
    {
        return TBUIPWriteLook(m_folder, name, xml);
    }

    // The size goes in as generous room and comes back as the extent of the text. Expected tab
    // sizes are built from it, so they follow the font instead of fixed numbers.
    static TBVector2 Measure(TBString const& text)
    {
        TBVector2 size(1000.0f, 1000.0f);
        EXPECT_EQ(
            0u, TBWUIWindow::GetSharedFontMeasurer()->MeasureText(TBUIStyle::GetDefaultFont(1), text, size));
        return size;
    }

    // Tests call this before they read tab rectangles or pixels, so that both belong to the
    // current state.
    void Show()
    {
        root->RequestRedraw();
        Pump();
    }
    // The index must be that of an existing tab, so a target has to be set and shown first.
    TBPoint2 Centre(int index)
    {
        TBRect const r = tabs->GetTabs()[index].rect;
        return TBPoint2((r.left + r.right) * 0.5f, kTabsHeight * 0.5f);
    }
    // The tab container is read only before the click, so this also works when a handler deletes
    // it during the click.
    void ClickTab(int index)
    {
        TBPoint2 const p = Centre(index);
        Mouse(TBPlat::EventKind::MouseMove, int(p.x), int(p.y));
        Click(int(p.x), int(p.y));
        Later(2000);
    }
    // One flag per page in child order, so a single comparison shows both that the right page is
    // visible and that the others are hidden.
    std::vector<bool> Shown()
    {
        std::vector<bool> shown;
        for (i32 i = 0; i < pages->GetChildren().GetCount(); i++)
            shown.push_back(pages->GetChildren()[i]->IsVisible());
        return shown;
    }
    // Inside the picture of tab i, a quarter down.
    u32 Fill(int index) { return Pixel(int(tabs->GetTabs()[index].rect.left) + 2, int(kTabsHeight / 4)); }

    TBUIPTestGroup* pages = nullptr;
    TBUIPTabContainer* tabs = nullptr;
    TBTestTempDir m_folder;
};
} // namespace

TEST_F(TBUIPTabContainerTest, WithoutTargetItIsEmptyAndInert)
{
    EXPECT_EQ(TBVector2(0.0f, 0.0f), tabs->GetMinSize());
    Show();
    // Samples every seventh column of a row inside the control; with no target nothing may be
    // painted there.
    for (int x = 0; x < 200; x += 7)
        EXPECT_EQ(kWhite, Pixel(x, 10)) << x;
    Click(20, 10);
    // The click leaves the visibility as SetUp made it.
    EXPECT_EQ((std::vector<bool>{true, false, false}), Shown());
    EXPECT_EQ(0, tabs->GetTabs().GetCount());
    EXPECT_EQ(TBString(u"tabs"), tabs->GetStyleName());
}

TEST_F(TBUIPTabContainerTest, DefaultLookFromTheStyleAndTheTabPictures)
{
    TBUIPTabContainer::Look const& look = tabs->GetLook();
    // The style "tabs": black text on ffdcdcdc.
    EXPECT_EQ(0xFF000000u, look.normal.colorActive.GetValue());
    // The inactive text colour is no entry of its own but a blend of the text colour and the
    // background with factor 0.2.
    EXPECT_EQ(TBUIColor(0xFF000000u).Interpolate(TBUIColor(0xFFDCDCDCu), 0.2f), look.normal.colorInactive);
    EXPECT_EQ(0xFFFFFFFFu, look.last.colorOver.GetValue());
    EXPECT_EQ(TBString(u"Icons/TabOver.png"), look.first.imageOver);
    EXPECT_EQ(TBRect(8, 4, 8, 4), look.last.margins);
    // No insets: the tabs lie inside the control.
    EXPECT_EQ(TBRect(0, 0, 0, 0), look.first.insets);
    EXPECT_EQ(TBRect(4, 0, 4, 0), look.normal.stretch);
}

TEST_F(TBUIPTabContainerTest, SizesAndTabsFollowTheRecords)
{
    tabs->SetTarget(R<TBWUIContainer>(pages));
    struct Case
    {
        char const* look; // null: the built-in look
        // margins left+right minus insets left+right and top+bottom minus insets, per position
        float firstAlong, normalAlong, lastAlong, firstAcross, normalAcross, lastAcross;
    };
    Case const cases[] = {
        // 8 + 8 margins, no insets: + 16 along, 4 + 4 across.
        {nullptr, 16, 16, 16, 8, 8, 8},
        {"<l><first margins='2;1;3;1' insets='0;0;0;0'/><last margins='4;4;4;4' insets='1;1;1;1'/>"
         "<normal margins='1;2;1;2' insets='0;0;0;0' align='R'/></l>",
         5, 2, 6, 2, 4, 6},
    };
    // In the custom look the first tab adds 2 + 3 = 5 along and 1 + 1 = 2 across, the normal one 1
    // + 1 = 2 and 2 + 2 = 4. The last adds 4 + 4 - 1 - 1 = 6 both ways. The file lists last before
    // normal, while the numbers follow the position of the tabs.
    for (Case const& c : cases)
    {
        // The row without a look has to come first: Init changes the look of the same control, and
        // nothing puts the built-in one back.
        if (c.look)
        {
            TBXmlDom element = TBUIPElement(u"TBUIPTabContainer", {});
            element.attributes.Set(u"look", WriteLook("look.xml", c.look));
            ASSERT_EQ(0u, tabs->Init(element)) << TBTestErrorId();
            EXPECT_EQ(0, int(tabs->GetLook().normal.align));
        }
        TBVector2 const home = Measure(u"Home"), search = Measure(u"Search"), settings = Measure(u"Settings");
        TBVector2 const size = tabs->GetMinSize();
        // Widths add up over the tabs, each with the record of its position: first, normal for
        // those between, last.
        EXPECT_EQ(home.x + c.firstAlong + search.x + c.normalAlong + settings.x + c.lastAlong, size.x);
        // Across, the tallest tab decides; heights are not added.
        EXPECT_EQ(std::max({home.y + c.firstAcross, search.y + c.normalAcross, settings.y + c.lastAcross}),
                  size.y);

        // Painted tabs side by side, each moved by its insets and as tall as the control.
        Show();
        TBTList<TBUIPTabContainer::Tab> const& list = tabs->GetTabs();
        ASSERT_EQ(3, list.GetCount());
        float x = 0.0f;
        float const along[] = {home.x + c.firstAlong, search.x + c.normalAlong, settings.x + c.lastAlong};
        TBUIPTabContainer::Look::TabLook const* records[] = {&tabs->GetLook().first, &tabs->GetLook().normal,
                                                             &tabs->GetLook().last};
        for (int i = 0; i < 3; i++)
        {
            // Insets move the rectangle out of the control while the width stays the same. With
            // insets of 1 the last tab starts one pixel left of x and spans -1 to 25 in a control
            // 24 high.
            TBRect const& in = records[i]->insets;
            EXPECT_EQ(TBRect(x - in.left, -in.top, x - in.left + along[i], kTabsHeight + in.bottom),
                      list[i].rect)
                << i;
            EXPECT_EQ(pages->GetChildren()[i].Get(), list[i].widget.Get());
            // The next tab starts after the full width, whatever the insets of this one.
            x += along[i];
        }
        EXPECT_EQ(TBString(u"Search"), list[1].title);
    }
}

// In the default look the tabs fill the control from its first column and row to its last, so
// that the clip to the control leaves every tab's frame whole: the first tab's left column and
// every tab's top row show the frame, not the picture's inside.
TEST_F(TBUIPTabContainerTest, TheDefaultTabsLieWholeInsideTheControl)
{
    tabs->SetTarget(R<TBWUIContainer>(pages));
    TBVector2 const size = tabs->GetMinSize();
    // The control is made exactly as wide as its minimum size, so the right edge of the last tab
    // must meet the control's right edge.
    placement->places.Set(u"tabs", TBRect(0, 0, size.x, kTabsHeight));
    // The place has changed, so the layout is marked dirty before the next frame is painted.
    root->SetLayoutDirty(true);
    Show();
    TBTList<TBUIPTabContainer::Tab> const& list = tabs->GetTabs();
    ASSERT_EQ(3, list.GetCount());
    EXPECT_EQ(0.0f, list[0].rect.left);
    EXPECT_EQ(size.x, list[2].rect.right);
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(0.0f, list[i].rect.top);
        EXPECT_EQ(kTabsHeight, list[i].rect.bottom);
        int const middle = int((list[i].rect.left + list[i].rect.right) / 2.0f);
        u32 const inside = Pixel(middle, int(kTabsHeight / 4));
        // Both comparisons are needed: differing from the inside alone could also mean that
        // nothing was painted in the top row, which would leave the white background.
        EXPECT_NE(inside, Pixel(middle, 0)) << std::hex << Pixel(middle, 0);
        EXPECT_NE(kWhite, Pixel(middle, 0)) << std::hex << Pixel(middle, 0);
    }
    // Column 4 lies within the 8 pixels of left margin, so the sample shows the picture's inside
    // and not the title.
    u32 const inside = Pixel(4, int(kTabsHeight / 2));
    EXPECT_NE(inside, Pixel(0, int(kTabsHeight / 2))) << std::hex << Pixel(0, int(kTabsHeight / 2));
    EXPECT_NE(kWhite, Pixel(0, int(kTabsHeight / 2))) << std::hex << Pixel(0, int(kTabsHeight / 2));
}

TEST_F(TBUIPTabContainerTest, ClickShowsOnePageAndPostsEvenForTheShownOne)
{
    tabs->SetTarget(R<TBWUIContainer>(pages));
    TBUIPTestEvents events;
    events.Listen(tabs, TBUIPTabContainer::EventTabChanged());
    // Clicks are recorded as well, to show that a click on a tab arrives as TabChanged and not as
    // a plain Click too.
    events.Listen(tabs, TBUIPWidget::EventClick());
    Show();
    // No tab has been chosen yet; the first is active because its page is the visible one.
    EXPECT_EQ(kActiveFill, Fill(0));
    EXPECT_EQ(kInactiveFill, Fill(1));

    ClickTab(1);
    EXPECT_EQ((std::vector<bool>{false, true, false}), Shown());
    EXPECT_EQ(1, events.Count("TabChanged"));
    // The click changes the state, but the pixels are those of the last frame until a new one is
    // painted.
    Show();
    EXPECT_EQ(kInactiveFill, Fill(0));
    EXPECT_EQ(kActiveFill, Fill(1));
    // The active title in the text colour: black ink inside tab 1 only.
    TBRect const r1 = tabs->GetTabs()[1].rect;
    int black = 0;
    for (int y = 0; y < int(kTabsHeight); y++)
        for (int x = int(r1.left); x < int(r1.right); x++)
            black += TBUIPNear(Pixel(x, y), 0xFF000000u) ? 1 : 0;
    EXPECT_GT(black, 0);

    // A click on the tab already shown posts again, so a listener cannot take TabChanged as proof
    // that the page differs from before.
    ClickTab(1);
    EXPECT_EQ((std::vector<bool>{false, true, false}), Shown());
    EXPECT_EQ(2, events.Count("TabChanged"));
    EXPECT_EQ(0, events.Count("Click"));

    // Beside the tabs nothing happens.
    Click(195, 10);
    Later(2000);
    EXPECT_EQ(2, events.Count("TabChanged"));
    EXPECT_EQ((std::vector<bool>{false, true, false}), Shown());
}

TEST_F(TBUIPTabContainerTest, HoverShowsTheOverPictureUntilThePointerLeaves)
{
    tabs->SetTarget(R<TBWUIContainer>(pages));
    Show();
    TBPoint2 const p = Centre(2);
    Mouse(TBPlat::EventKind::MouseMove, int(p.x), int(p.y));
    // A second move within the same tab must keep it the hovered one.
    Mouse(TBPlat::EventKind::MouseMove, int(p.x) + 1, int(p.y));
    EXPECT_EQ(pages->GetChildren()[2].Get(), tabs->GetOver().Get());
    Show();
    EXPECT_EQ(kOverFill, Fill(2));
    // The shown page's tab stays active under the pointer.
    TBPoint2 const q = Centre(0);
    Mouse(TBPlat::EventKind::MouseMove, int(q.x), int(q.y));
    Show();
    EXPECT_EQ(kActiveFill, Fill(0));
    EXPECT_EQ(kInactiveFill, Fill(2));
    // This point lies over the pages, below the tabs, so the pointer has left the control.
    Mouse(TBPlat::EventKind::MouseMove, 100, 60);
    EXPECT_FALSE(!!tabs->GetOver());
}

TEST_F(TBUIPTabContainerTest, TargetDeletedLaterLeavesNoTabs)
{
    tabs->SetTarget(R<TBWUIContainer>(pages));
    Show();
    ASSERT_EQ(3, tabs->GetTabs().GetCount());
    delete pages;
    // The fixture's pointer would dangle after the delete; it is cleared so that no later use can
    // reach the freed group.
    pages = nullptr;
    // The container's reference to its target empties itself when the target is deleted; no call
    // to SetTarget is needed.
    EXPECT_FALSE(!!tabs->GetTarget());
    EXPECT_EQ(TBVector2(0.0f, 0.0f), tabs->GetMinSize());
    Show();
    EXPECT_EQ(kWhite, Pixel(5, 10));
    // There is nothing to compare after this click; it only has to get through without a target.
    Click(5, 10);
}

TEST_F(TBUIPTabContainerTest, LookThatFailsFailsInit)
{
    struct Case
    {
        char const* file; // null: no such file
        char const* xml;
        char const* error; // null: any record
    };
    // The rows fail at different stages: a file that was never written, XML that breaks off, and
    // well-formed XML with a colour that cannot be parsed.
    Case const cases[] = {
        {nullptr, nullptr, nullptr},
        {"broken.xml", "<l><first", nullptr},
        {"badstyle.xml", "<l><first margins='2;2;2;2'/><normal style-active='color:zz'/></l>",
         "ParseHex.BadFormat"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.file ? c.file : "missing");
        TBXmlDom element = TBUIPElement(u"TBUIPTabContainer", {});
        element.attributes.Set(u"look", c.file ? WriteLook(c.file, c.xml)
                                               : TBTestString("file://" + m_folder.File("none.xml")));
        EXPECT_EQ(1u, tabs->Init(element));
        EXPECT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
        if (c.error)
        {
            EXPECT_EQ(c.error, TBTestErrorId());
        }
        // Without this the record of one row would satisfy the count check of the next.
        TBTestClearErrors();
    }
    // The record read before the bad style stays.
    EXPECT_EQ(TBRect(2, 2, 2, 2), tabs->GetLook().first.margins);
}

TEST_F(TBUIPTabContainerTest, HandlerThatDeletesTheContainer)
{
    tabs->SetTarget(R<TBWUIContainer>(pages));
    Show();
    // This reference turns empty when the container is deleted, whereas the fixture's tabs pointer
    // would dangle and must not be used after the click.
    R<TBUIPTabContainer> watched(tabs);
    TBUIPTestEvents events;
    events.Listen(tabs, TBUIPTabContainer::EventTabChanged());
    // The container is deleted while it is still posting its own event, so it must not touch its
    // members once the handler returns.
    events.action = [&](std::string const&) { delete watched.Get(); };
    ClickTab(2);
    EXPECT_EQ(1, events.Count("TabChanged"));
    EXPECT_FALSE(!!watched);
    // The pages belong to the root, not to the tab container, so they outlive it and show the
    // chosen page.
    EXPECT_EQ((std::vector<bool>{false, false, true}), Shown());
    // The pointer moves over the place where the tabs were and a frame is painted, so a stale
    // reference held by the root would be used here.
    Mouse(TBPlat::EventKind::MouseMove, 20, 10);
    Show();
}
