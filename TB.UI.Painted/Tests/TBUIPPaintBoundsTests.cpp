// Each widget draws everything a user should see inside its own rectangle, to which its
// container clips it: painted with and without that clip, the pixels are the same. A nested
// container, which its parent does not clip, draws nothing outside its rectangle.
#include "../../TB.UI.Graphics/Tests/Support/TBTestScreens.h"
#include "TBTime.h"
#include "TBUIPBMColorHueSat.h"
#include "TBUIPBMTextEdit.h"
#include "TBUIPColorBox.h"
#include "TBUIPColorHueSat.h"
#include "TBUIPEdit.h"
#include "TBUIPHistoryLine.h"
#include "TBUIPHistoryModel.h"
#include "TBUIPList.h"
#include "TBUIPSheetContainer.h"
#include "TBUIPTabContainer.h"
#include "TBUIPTabs.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestPaintCuts.h"
#include "TBUIPTestScene.h"
#include "TBUIPTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// Marks at both ends of the range and in the middle.
class TBUIPEndsHistory : public TBUIPHistoryModel
{
    TB_CLASS(TBUIPEndsHistory, TBUIPHistoryModel)
public:
    // Base of the range in time_t seconds. The marks, their labels and the line's range count from
    // it, so the picture does not depend on the current time.
    static constexpr long kStart = 1700000000;
    // Seconds from the first mark to the last. The literal 400 in GetTimes is half of it, so a new
    // length needs a new middle mark too.
    static constexpr long kLength = 800;

    // Ignores the two limits it is asked for and adds the same three times on each call, without
    // emptying the list first.
    u32 GetTimes(TBTime const&, TBTime const&, TBTList<TBTime>& times) override
    {
        for (long seconds : {0L, 400L, kLength})
            times.Add(TBTime::FromTimeT(kStart + seconds));
        return 0;
    }
    TBString GetLabel(TBTime const& time) override
    {
        // Labels a mark by its distance from the start, so the first one reads "version 0".
        return u"version " + TBString::FromInt(int(time - TBTime::FromTimeT(kStart)));
    }
};

class TBUIPPaintBoundsTest : public TBUIPRootFixture
{
protected:
    // Runs after a failed ASSERT as well, so the colour the test puts in the shared settings does
    // not reach later tests.
    void TearDown() override
    {
        TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
        TBUIPRootFixture::TearDown();
    }

    // A fixture member and not a local of the test: a failed ASSERT leaves the loop before the
    // widget is deleted, and the model must then still exist while the scene is torn down.
    TBUIPEndsHistory history;
};
} // namespace

// Takes the cases one at a time: make the widget, lay it out, bring it into its state, count the
// pixels its clip removes, copy what it shows to a contact sheet, delete it.
TEST_F(TBUIPPaintBoundsTest, EveryWidgetDrawsWhatShowsInsideItsRectangle)
{
    // The shipped main colour, which the skinned multi-line edit's frame takes.
    TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ffcccccc");
    // Pages of a tab container, beside the widget under test.
    auto* pages = new TBUIPTestGroup(u"pages", R<TBWUIContainer>(root));
    Add(pages, TBRect(0, 60, 200, 100));
    for (char16_t const* name : {u"Inbox", u"Drafts", u"Sent"})
    {
        auto* page = new TBUIPTestBlock(name, R<TBWUIContainer>(pages));
        page->SetRect(TBRect(0, 0, 200, 40));
        // Just the middle page is visible, with a hidden one before and after it. The names are
        // wrapped in TBString because comparing the bare pointers would compare addresses, not
        // text.
        page->SetVisible(TBString(name) == TBString(u"Drafts"));
    }

    using Make = std::function<TBWUIWidget*(R<TBWUIContainer> const&)>;
    // Saturation 1 puts the marker on the rim, where it comes closest to the widget's edge.
    // Hovering is set by calling OnEnter directly.
    auto hueSat = [](float hue, float saturation, bool hovered) -> Make
    {
        // Captures by value: the loop calls this after hueSat has returned and its parameters are
        // gone.
        return [=](R<TBWUIContainer> const& parent)
        {
            auto* picker = new TBUIPColorHueSat(u"w", parent);
            picker->SetHueSaturation(hue, saturation);
            if (hovered)
                picker->OnEnter();
            return picker;
        };
    };
    auto skinnedHueSat = [](float hue, float saturation) -> Make
    {
        return [=](R<TBWUIContainer> const& parent)
        {
            auto* picker = new TBUIPBMColorHueSat(u"w", parent);
            picker->SetHueSaturation(hue, saturation);
            return picker;
        };
    };
    auto colorBox = [](char16_t const* color, char16_t const* border) -> Make
    {
        return [=](R<TBWUIContainer> const& parent)
        {
            auto* box = new TBUIPColorBox(u"w", parent);
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
            // stand in a function that returns a pointer.
            EXPECT_EQ(0u, box->Init(TBUIPElement(
                              u"TBUIPColorBox",
                              {{u"Color", color}, {u"Border", border}, {u"Border-Color", u"ff203040"}})));
            return box;
        };
    };
    // A capture list cannot name a member, so its address goes through a local.
    TBUIPEndsHistory* model = &history;
    auto historyLine = [model](R<TBWUIContainer> const& parent) -> TBWUIWidget*
    {
        auto* line = new TBUIPHistoryLine(u"w", parent);
        line->SetBackgroundColor(TBUIColor(0xFFFFFFFFu));
        line->SetTextColor(TBUIColor(0xFF000000u));
        // The range ends exactly on the first and last marks, which puts them at the two ends of
        // the line.
        line->SetRange(TBTime::FromTimeT(TBUIPEndsHistory::kStart),
                       TBTime::FromTimeT(TBUIPEndsHistory::kStart + TBUIPEndsHistory::kLength));
        EXPECT_EQ(0u, line->SetModel(R<TBUIPHistoryModel>(model)));
        return line;
    };
    // Once laid out: the nearest mark to a point of the line selected, or hovered.
    auto markAt = [](float x, bool hover) -> std::function<void(TBUIPWidget*)>
    {
        // The x counts from the line's own left edge: in a rectangle from 10 to 190, the values 0,
        // 90 and 180 meet the first, middle and last marks.
        return [=](TBUIPWidget* line)
        {
            if (hover)
                line->OnMoveOver(TBPoint2(x, 4.0f));
            else
                line->OnClick(TBPoint2(x, 4.0f));
        };
    };
    struct Case
    {
        char const* what;
        Make make;
        TBRect rect;
        // Optional step after layout. It receives the widget cast to TBUIPWidget, so a case whose
        // widget is only a TBUIPContainer must leave it out.
        std::function<void(TBUIPWidget*)> then = nullptr;
    };
    // Widgets are not made here but when the loop calls make. A case's position in the array
    // decides its cell in the picture.
    Case const cases[] = {
        {"tab container",
         [&](R<TBWUIContainer> const& parent)
         {
             auto* tabs = new TBUIPTabContainer(u"w", parent);
             tabs->SetTarget(R<TBWUIContainer>(pages));
             return tabs;
         },
         TBRect(10, 10, 190, 34)},
        {"tab strip",
         [](R<TBWUIContainer> const& parent)
         {
             auto* strip = new TBUIPTabs(u"w", parent);
             for (char16_t const* key : {u"Home", u"Search", u"Settings"})
                 strip->AddTab(key);
             strip->SetActiveKey(u"Home");
             return strip;
         },
         TBRect(10, 10, 190, 34)},
        {"colour box, opaque, border 2", colorBox(u"ff3080c0", u"2"), TBRect(10, 10, 130, 50)},
        {"colour box, clear, border 2", colorBox(u"00000000", u"2"), TBRect(10, 10, 130, 50)},
        {"colour box, opaque, border 5", colorBox(u"ff3080c0", u"5"), TBRect(10, 10, 130, 50)},
        {"hue/saturation field, rim at 0 degrees", hueSat(0.0f, 1.0f, false), TBRect(10, 10, 130, 130)},
        {"hue/saturation field, rim at 90 degrees, hovered", hueSat(90.0f, 1.0f, true),
         TBRect(10, 10, 130, 130)},
        {"hue/saturation field, rim at 180 degrees, hovered", hueSat(180.0f, 1.0f, true),
         TBRect(10, 10, 130, 130)},
        {"hue/saturation field, rim at 270 degrees", hueSat(270.0f, 1.0f, false), TBRect(10, 10, 130, 130)},
        {"hue/saturation field, wide, rim at 0 degrees, hovered", hueSat(0.0f, 1.0f, true),
         TBRect(10, 10, 190, 70)},
        {"skinned hue/saturation picker, rim at 0 degrees", skinnedHueSat(0.0f, 1.0f),
         TBRect(10, 10, 130, 130)},
        {"skinned hue/saturation picker, rim at 90 degrees", skinnedHueSat(90.0f, 1.0f),
         TBRect(10, 10, 130, 130)},
        {"skinned hue/saturation picker, rim at 180 degrees", skinnedHueSat(180.0f, 1.0f),
         TBRect(10, 10, 130, 130)},
        {"skinned hue/saturation picker, rim at 225 degrees", skinnedHueSat(225.0f, 1.0f),
         TBRect(10, 10, 130, 130)},
        {"history line lower than its natural height, middle mark selected", historyLine,
         TBRect(10, 10, 190, 38), markAt(90.0f, false)},
        {"history line, first mark selected", historyLine, TBRect(10, 10, 190, 58), markAt(0.0f, false)},
        {"history line lower than its natural height, last mark hovered", historyLine,
         TBRect(10, 10, 190, 30), markAt(180.0f, true)},
        {"list",
         [](R<TBWUIContainer> const& parent)
         {
             auto* list = new TBUIPList(u"w", parent);
             TBTList<TBUIPList::Item> items;
             for (char16_t const* text : {u"alpha", u"beta", u"gamma"})
             {
                 TBUIPList::Item item;
                 item.text = text;
                 items.Add(item);
             }
             list->SetItems(items);
             return list;
         },
         TBRect(10, 10, 190, 90)},
        {"drill-down tree", [](R<TBWUIContainer> const& parent) { return new TBUIPTree(u"w", parent); },
         TBRect(10, 10, 190, 90)},
        {"edit, focused, caret after a long text",
         [](R<TBWUIContainer> const& parent)
         {
             auto* edit = new TBUIPEdit(u"w", parent);
             (void)edit->SetText(u"A text far longer than the edit is wide, with its caret at the end");
             edit->SetFocus(true);
             // Puts the caret behind the last character, which in unscrolled text would lie far
             // past the edge of this 120 pixel wide edit.
             edit->SetSelection(-1, edit->GetText().GetLength());
             return edit;
         },
         TBRect(10, 10, 130, 34)},
        {"skinned multi-line edit, focused",
         [](R<TBWUIContainer> const& parent)
         {
             auto* edit = new TBUIPBMTextEdit(u"w", parent);
             edit->SetFocus(true);
             return edit;
         },
         TBRect(10, 10, 190, 70)},
        {"sheet container, its shadow past the sheet's margin",
         [](R<TBWUIContainer> const& parent)
         {
             auto* sheet = new TBUIPSheetContainer(u"w", parent);
             // The printed box asks for a height of 400, while the container is 130 high.
             auto* printed = new TBUIPColorBox(u"printed", R<TBWUIContainer>(sheet));
             EXPECT_EQ(0u, printed->Init(TBUIPElement(u"TBUIPColorBox",
                                                      {{u"Color", u"ff20a0a0"}, {u"Height", u"400"}})));
             return sheet;
         },
         TBRect(10, 10, 116, 140)},
    };
    // What each case shows, 4 pixels around it, side by side in rows of four, kept in the build
    // folder as TBUIPPaintBounds.png.
    constexpr int kAround = 4;
    constexpr int kColumns = 4;
    // A cell is 208 by 148 pixels. No case may be larger than 200 by 140, or its pixels would run
    // into the neighbouring cells or past the end of the buffer.
    int const cellWidth = 200 + 2 * kAround;
    int const cellHeight = 140 + 2 * kAround;
    int const count = int(sizeof cases / sizeof cases[0]);
    int const sheetWidth = kColumns * cellWidth;
    // Rounds the rows up: 22 cases give (22 + 3) / 4 = 6 rows, 888 pixels high.
    int const sheetHeight = (count + kColumns - 1) / kColumns * cellHeight;
    // Starts as opaque grey, which stays wherever no case copies a pixel, as in the two unused
    // cells of the last row.
    std::vector<uint32_t> sheet(size_t(sheetWidth) * size_t(sheetHeight), 0xFFD0D0D0u);
    for (int i = 0; i < count; i++)
    {
        Case const& c = cases[i];
        SCOPED_TRACE(c.what);
        TBWUIWidget* widget = Add(c.make(R<TBWUIContainer>(root)), c.rect);
        root->SetLayoutDirty(true);
        Pump();
        // Layout must leave the rectangle as given, since the copying below takes its size from
        // the case.
        ASSERT_EQ(c.rect, widget->GetRect());
        TBUIPWidget* const leaf = TBUIPWidget::Cast(widget);
        TBUIPContainer* const container = TBUIPContainer::Cast(widget);
        ASSERT_TRUE(leaf || container);
        // Has to follow the layout, because the point it passes is matched against marks placed
        // for the final width.
        if (c.then)
            c.then(leaf);
        TBUIPPaintCut const cut = leaf ? TBUIPPaintCutOf(*leaf) : TBUIPPaintCutOf(*container);
        // Does not stop the test, so the remaining cases still run and the picture is still
        // written.
        EXPECT_EQ(0, cut.pixels) << cut.Describe();
        for (int y = -kAround; y < int(c.rect.GetHeight()) + kAround; y++)
            for (int x = -kAround; x < int(c.rect.GetWidth()) + kAround; x++)
            {
                // From widget coordinates to those of the captured picture: with an origin of -4,
                // x = -4 is column 0. Points the capture does not cover are skipped by the next
                // check.
                int const sx = x - cut.originX, sy = y - cut.originY;
                // Case 5, for example, lies in row 1, column 1, so its top-left corner lands at x
                // = 208 + 4 = 212 and y = 148 + 4 = 152.
                if (sx >= 0 && sy >= 0 && sx < cut.width && sy < cut.height)
                    sheet[size_t(i / kColumns * cellHeight + kAround + y) * size_t(sheetWidth) +
                          size_t(i % kColumns * cellWidth + kAround + x)] =
                        cut.shown[size_t(sy) * size_t(cut.width) + size_t(sx)];
            }
        // Removed before the next case, so that two widgets under test never share the root.
        delete widget;
    }
    // Reached only if no ASSERT in the loop has failed; a mere EXPECT failure still leaves the
    // picture to look at.
    TBTestKeepScreen(sheet, sheetWidth, sheetHeight, "TBUIPPaintBounds.png");
}
