// The list: the selection modes as tables of clicks, hover, Action on double clicks, rename in
// place on a slow second click (typed into the real floating editor), the minimum size, and
// painting only the rows in view, and the attached scroll bar.
#include "TBUIPFloatingEditor.h"
#include "TBUIPList.h"
#include "TBUIPRowTestSupport.h"
#include "TBUIPScrollTestSupport.h"
#include "TBUIPTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
class TBUIPListTest : public TBUIPRootFixture
{
protected:
    static constexpr float kTop = 10.0f;

    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        list = Add(new TBUIPList(u"list", R<TBWUIContainer>(root)), TBRect(10.0f, kTop, 190.0f, 95.0f));
        TBTList<TBUIPList::Item> items;
        for (char16_t const* text : {u"alpha", u"beta", u"gamma"})
            items.Add(TBUIPList::Item{text, R<TBObject>()});
        list->SetItems(items);
        events.Listen(list, TBUIPList::EventSelection());
        events.Listen(list, TBUIPList::EventAction());
        events.Listen(list, TBUIPList::EventRenamed());
        for (TBEvent const& e :
             {TBUIPWidget::EventClick(), TBUIPWidget::EventEnter(), TBUIPWidget::EventLeave(),
              TBUIPWidget::EventMoveOver(), TBUIPWidget::EventPressed()})
            events.Listen(list, e);
        Pump();
    }
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBUIPRootFixture::TearDown();
    }

    // The window point of the middle of a row.
    int RowY(int row) const { return int(kTop + (float(row) + 0.5f) * list->GetRowHeight()); }
    void ClickRow(int row) { Click(50, RowY(row)); }

    std::vector<int> Selection() const
    {
        std::vector<int> rows;
        for (i32 i = 0; i < list->GetSelection().GetCount(); i++)
            rows.push_back(list->GetSelection().GetKey(i));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        heard.swap(events.names);
        return heard;
    }

    TBUIPList* list = nullptr;
    TBUIPEventNames events;
};

constexpr char const* kListSelection = "TBUIPList::Selection";
constexpr char const* kListAction = "TBUIPList::Action";
constexpr char const* kListRenamed = "TBUIPList::Renamed";
} // namespace

TEST_F(TBUIPListTest, SelectionModesAsTablesOfClicks)
{
    struct Step
    {
        int row; // -1: below the last row
        std::vector<int> selection;
        std::vector<std::string> heard;
    };
    struct Case
    {
        i32 mode;
        std::vector<Step> steps;
    };
    Case const cases[] = {
        // Single: select, deselect by a second click, then another row replaces the first.
        {1,
         {{1, {1}, {kListSelection}},
          {1, {}, {kListSelection}},
          {0, {0}, {kListSelection}},
          {2, {2}, {kListSelection}},
          {-1, {2}, {}}}},
        // Multiple: every click toggles its row alone.
        {2,
         {{0, {0}, {kListSelection}},
          {2, {0, 2}, {kListSelection}},
          {0, {2}, {kListSelection}},
          {1, {1, 2}, {kListSelection}},
          {-1, {1, 2}, {}}}},
        // Any other mode is multiple.
        {7, {{0, {0}, {kListSelection}}, {1, {0, 1}, {kListSelection}}}},
        // None: clicks change and fire nothing.
        {0, {{0, {}, {}}, {2, {}, {}}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode);
        list->SetSelectionMode(c.mode);
        list->SetItems(list->GetItems());
        for (Step const& step : c.steps)
        {
            // Apart enough to be neither a double click nor a slow second click.
            Later(1100);
            Click(50, step.row < 0 ? 90 : RowY(step.row));
            EXPECT_EQ(Selection(), step.selection) << step.row;
            EXPECT_EQ(Heard(), step.heard) << step.row;
        }
    }
}

TEST_F(TBUIPListTest, DoubleClicksFireActionInEveryMode)
{
    for (i32 mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        list->SetSelectionMode(mode);
        list->SetItems(list->GetItems());
        Later(1100);
        ClickRow(1);
        Later(200);
        ClickRow(1);
        std::vector<std::string> const heard = Heard();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), kListAction), 1);
        // Below the last row too.
        Later(1100);
        Click(50, 90);
        Later(200);
        Click(50, 90);
        EXPECT_EQ(Heard(), std::vector<std::string>{kListAction});
    }
}

TEST_F(TBUIPListTest, HoverFollowsThePointerUnlessModeIsNone)
{
    list->OnMoveOver(TBPoint2(5.0f, 5.0f));
    EXPECT_EQ(list->GetHoveredRow(), -1);
    list->SetSelectionMode(1);
    list->OnMoveOver(TBPoint2(5.0f, list->GetRowHeight() * 1.5f));
    EXPECT_EQ(list->GetHoveredRow(), 1);
    // Not bounded by the rows.
    list->OnMoveOver(TBPoint2(5.0f, list->GetRowHeight() * 7.2f));
    EXPECT_EQ(list->GetHoveredRow(), 7);
    list->OnLeave();
    EXPECT_EQ(list->GetHoveredRow(), -1);
    // New items forget the hovered row and the selection.
    list->OnMoveOver(TBPoint2(5.0f, 1.0f));
    Later(1100);
    ClickRow(0);
    ASSERT_EQ(Selection(), std::vector<int>{0});
    list->SetItems(list->GetItems());
    EXPECT_EQ(list->GetHoveredRow(), -1);
    EXPECT_TRUE(Selection().empty());
    // The list raises none of the base pointer events.
    for (std::string const& name : Heard())
        EXPECT_EQ(name.rfind("TBUIPWidget::", 0), std::string::npos) << name;
}

TEST_F(TBUIPListTest, ASlowSecondClickRenamesTheOnlySelectedRow)
{
    list->SetSelectionMode(1);
    Later(1100);
    ClickRow(1);
    ASSERT_EQ(Heard(), std::vector<std::string>{kListSelection});
    // 0.4 s: a double click, no editor; the row is deselected by the click.
    Later(400);
    ClickRow(1);
    EXPECT_EQ(list->GetEditor(), nullptr);
    EXPECT_TRUE(Selection().empty());
    Heard();
    // 1.1 s after selecting again: an ordinary click, which deselects.
    Later(1100);
    ClickRow(1);
    Later(1100);
    ClickRow(1);
    EXPECT_EQ(list->GetEditor(), nullptr);
    EXPECT_TRUE(Selection().empty());
    Heard();
    // 0.7 s: the editor over the row, with the row's text, and no Selection.
    Later(1100);
    ClickRow(1);
    Heard();
    Later(700);
    ClickRow(1);
    TBUIPFloatingEditor* editor = list->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(Selection(), std::vector<int>{1});
    EXPECT_EQ(TBTestUTF8(editor->GetText()), "beta");
    TBPlat::IRect content;
    ASSERT_EQ(0u, TBPlat::WinContent(editor->GetWindow()->GetWindowRef(), content));
    TBRect const row(10.0f, kTop + list->GetRowHeight(), 190.0f, kTop + 2.0f * list->GetRowHeight());
    TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(root.Get()), row);
    EXPECT_EQ(content.x, int(screen.left) + 1);
    EXPECT_EQ(content.y, int(screen.top) + 1);
    // Keys typed into the editor, then Return: one commit, one Renamed.
    ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), "b\xc3\xa9ta 2"));
    TBPlat::Event e;
    e.kind = TBPlat::EventKind::KeyDown;
    e.window = editor->GetWindow()->GetWindowRef();
    e.keysym = 0xff0d;
    ASSERT_EQ(0u, TBPlat::Test::Inject(e));
    Pump();
    EXPECT_EQ(list->GetEditor(), nullptr);
    EXPECT_EQ(TBTestUTF8(list->GetItems()[1].text), "b\xc3\xa9ta 2");
    EXPECT_EQ(Heard(), std::vector<std::string>{kListRenamed});
    // The same text again: nothing.
    Later(1100);
    ClickRow(2);
    Later(1100);
    ClickRow(1);
    Later(700);
    ClickRow(1);
    ASSERT_NE(list->GetEditor(), nullptr);
    Heard();
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_EQ(list->GetEditor(), nullptr);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(TBTestUTF8(list->GetItems()[1].text), "b\xc3\xa9ta 2");
}

TEST_F(TBUIPListTest, SlowClicksWithTwoRowsSelectedToggleAndClicksBelowKeepTheTimer)
{
    list->SetSelectionMode(2);
    Later(1100);
    ClickRow(0);
    Later(1100);
    ClickRow(1);
    Later(700);
    ClickRow(1);
    EXPECT_EQ(list->GetEditor(), nullptr);
    EXPECT_EQ(Selection(), std::vector<int>{0});
    // A click below the last row does not restart the timer: 0.3 + 0.4 s after the click on row
    // 0 is a slow second click on it.
    Later(1100);
    ClickRow(0);
    ASSERT_TRUE(Selection().empty());
    Later(1100);
    ClickRow(0);
    Later(300);
    Click(50, 90);
    Later(400);
    ClickRow(0);
    ASSERT_NE(list->GetEditor(), nullptr);
    // The list deletes an editor still open when it goes.
    R<TBUIPFloatingEditor> watched(list->GetEditor());
    delete list;
    list = nullptr;
    EXPECT_FALSE(!!watched);
}

TEST_F(TBUIPListTest, MinimumSize)
{
    TBUIPList empty(u"empty", R<TBWUIContainer>(root));
    EXPECT_EQ(empty.GetMinSize(), TBVector2(0.0f, 0.0f));
    EXPECT_EQ(empty.GetRowHeight(), list->GetRowHeight());
    float const rh = list->GetRowHeight();
    EXPECT_GT(rh, 9.0f);
    TBVector2 gamma(1000.0f, 1000.0f);
    list->MeasureText(TBUIStyle::GetDefaultFont(1), u"gamma", gamma);
    EXPECT_EQ(list->GetMinSize(), TBVector2(gamma.x + 8.0f, 3.0f * rh));
    list->SetVisibleRows(5);
    EXPECT_EQ(list->GetMinSize(), TBVector2(200.0f, 5.0f * rh));
    list->SetVisibleRows(0);
    EXPECT_EQ(list->GetMinSize(), TBVector2(200.0f, 0.0f));
}

TEST_F(TBUIPListTest, PaintsOnlyTheRowsInView)
{
    TBTList<TBUIPList::Item> items;
    for (int i = 0; i < 100000; i++)
        items.Add(TBUIPList::Item{TBString::FromInt(i), R<TBObject>()});
    list->SetItems(items);
    list->SetSelectionMode(1);
    float const rh = list->GetRowHeight();
    list->SetScrollOffset(50000.0f * rh + 3.0f);
    TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 180.0f, 85.0f));
    list->Paint(painter);
    // What painting every row would give: those that meet the widget.
    std::vector<std::string> expected;
    for (int i = 0; i < 100000; i++)
    {
        float const top = float(i) * rh - list->GetScrollOffset();
        if (top + rh > 0.0f && top < 85.0f)
            expected.push_back(std::to_string(i));
    }
    std::vector<std::string> drawn;
    for (auto const& t : painter.texts)
        drawn.push_back(t.text);
    EXPECT_EQ(drawn, expected);
    ASSERT_FALSE(painter.texts.empty());
    EXPECT_EQ(painter.texts[0].rect.left, 4.0f);
    EXPECT_EQ(painter.texts[0].rect.right, 176.0f);
}

TEST_F(TBUIPListTest, PixelsOfSelectionHoverAndText)
{
    list->SetSelectionMode(1);
    list->SetColors(TBUIColor(kWhite), TBUIColor(0xFF404040u));
    Later(1100);
    ClickRow(1);
    list->OnMoveOver(TBPoint2(60.0f, list->GetRowHeight() * 2.5f));
    ASSERT_EQ(0u, root->Render());
    std::vector<uint32_t> argb;
    int32_t w = 0, h = 0;
    ASSERT_EQ(0u, TBPlat::WinCapture(window->GetWindowRef(), argb, w, h));
    TBUIPSaveCapture(argb, w, h, "TBUIPList.png");
    float const rh = list->GetRowHeight();
    // Unselected, unhovered rows on white; the selected row in the palette's selection colour
    // at its lower half; the hovered one glossy in the background's shades, not white at its top.
    EXPECT_EQ(Pixel(185, int(kTop + 0.5f * rh)), kWhite);
    u32 const selected = Pixel(185, int(kTop + 1.8f * rh));
    EXPECT_NE(selected, kWhite);
    EXPECT_EQ(selected, TBUIStyle::GetDefaultColor(5).GetValue() | 0xFF000000u);
    EXPECT_NE(Pixel(185, int(kTop + 2.0f * rh + 1.0f)), kWhite);
    // The outline in the text colour mixed with the background.
    u32 const outline = TBUIColor(0xFF404040u).Interpolate(TBUIColor(kWhite), 0.5f).GetValue();
    EXPECT_EQ(Pixel(100, int(kTop)), outline);
    // Dark text in the first row, white text in the selected one.
    int dark = 0;
    for (int y = int(kTop) + 1; y < int(kTop + rh); y++)
        for (int x = 12; x < 100; x++)
            dark += (Pixel(x, y) & 0xFFu) < 0x80u ? 1 : 0;
    EXPECT_GT(dark, 10);
}

namespace
{
class TBUIPListScrollTest : public TBUIPScrollFixture
{
};

TBTList<TBUIPList::Item> Rows(int count)
{
    TBTList<TBUIPList::Item> items;
    for (int i = 0; i < count; i++)
        items.Add(TBUIPList::Item{TBTestString("r" + std::to_string(i)), R<TBObject>()});
    return items;
}
} // namespace

TEST_F(TBUIPListScrollTest, TheBarFollowsTheRowsDragAndWheelScroll)
{
    TBUIPList* list =
        Add(new TBUIPList(u"list", R<TBWUIContainer>(root)), TBRect(10.0f, 10.0f, 180.0f, 100.0f));
    list->SetItems(Rows(50));
    TBUIPScrollBar* bar = Bar(TBRect(180.0f, 10.0f, 190.0f, 100.0f), true, 0.0f, 0.0f);
    ASSERT_EQ(0u, list->SetScrollBar(R<TBUIPScrollBar>(bar)));
    Pump();
    float const rh = list->GetRowHeight();
    EXPECT_EQ(bar->GetContentLength(), 50.0f * rh);
    EXPECT_EQ(bar->GetVisibleLength(), 90.0f);
    // A new size: the range follows.
    list->SetRect(TBRect(10.0f, 10.0f, 180.0f, 80.0f));
    EXPECT_EQ(bar->GetVisibleLength(), 70.0f);
    list->SetRect(TBRect(10.0f, 10.0f, 180.0f, 100.0f));

    DragThumb(bar, 20);
    float const dragged = bar->GetPosition();
    EXPECT_GT(dragged, 0.0f);
    EXPECT_EQ(list->GetScrollOffset(), dragged);
    TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 170.0f, 90.0f));
    list->Paint(painter);
    int const first = int(std::floor(dragged / rh));
    EXPECT_EQ(TBUIPFirstTextInView(painter), "r" + std::to_string(first));
    EXPECT_EQ(list->RowAt(TBPoint2(5.0f, float(first) * rh - dragged + 0.5f * rh)), first);

    // The wheel goes through the bar, which stops at the end.
    float const end = 50.0f * rh - 90.0f;
    Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, -1);
    EXPECT_GT(list->GetScrollOffset(), dragged);
    EXPECT_EQ(list->GetScrollOffset(), bar->GetPosition());
    bar->SetPosition(end - 0.5f);
    for (int i = 0; i < 3; i++)
        Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, -1);
    EXPECT_EQ(list->GetScrollOffset(), end);
    EXPECT_EQ(bar->GetPosition(), end);

    // New rows set the range; the position and the offset stay as they are.
    list->SetItems(Rows(200));
    EXPECT_EQ(bar->GetContentLength(), 200.0f * rh);
    EXPECT_EQ(list->GetScrollOffset(), end);
    EXPECT_EQ(bar->GetPosition(), end);

    // Detached: the wheel does nothing.
    ASSERT_EQ(0u, list->SetScrollBar(R<TBUIPScrollBar>()));
    Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, 1);
    EXPECT_EQ(list->GetScrollOffset(), end);
}
