// Pop-up menus on the headless backend: command IDs and the item dictionary, the rows the layer
// is handed and where, the chosen item's click, and the menus that show nothing.
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBWUIMenu.h"
#include "TBWUIMenuItemButton.h"
#include "TBWUIMenuItemCheckButton.h"
#include "TBWUITestWidgets.h"
#include "TBWUIWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Every click that reached it: the item, the event and the argument.
struct ClickLog : TBObject
{
    struct Click
    {
        TBObject* item;
        TBEvent event;
        TBObject* argument;
    };
    std::vector<Click> clicks;
    bool deleteMenu = false;

    void OnClick(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
    {
        clicks.push_back(Click{source.Get(), event, argument.Get()});
        if (deleteMenu)
            delete argument.Get();
    }
    void Watch(TBWUIMenuItem* item, TBEvent const& event)
    {
        item->Connect(R<TBObject>(this), event, &ClickLog::OnClick, R<TBObject>());
    }
};

class TBWUIMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        TBSettings::SetReading(false);
        m_window.SetObject(new TBWUIWindow(u"Main", TBWUIWindow::TypeMain, R<TBWUIContainer>()));
        m_window->SetBounds(TBRect(100, 50, 500, 350));
        // A container inside the window, a widget inside the container.
        m_box = new TBWUITestContainer(u"box", R<TBWUIContainer>(m_window.Get()));
        m_widget = new TBWUITestWidget(u"field", R<TBWUIContainer>(m_box));
    }
    void TearDown() override
    {
        m_window.SetObject(nullptr);
        TBEventSource::ProcessPosted();
        TBPlat::Shutdown();
        TBSettings::SetReading(true);
    }

    // Three clickable items, the second disabled, and a check item between them.
    void Fill(TBWUIMenu* menu)
    {
        m_cut = new TBWUIMenuItemButton(R<TBWUIMenu>(menu), u"Cut");
        m_check = new TBWUIMenuItemCheckButton(R<TBWUIMenu>(menu), u"Wrap");
        m_copy = new TBWUIMenuItemButton(R<TBWUIMenu>(menu), u"Copy");
        m_paste = new TBWUIMenuItemButton(R<TBWUIMenu>(menu), u"Paste \u00e9");
        m_copy->SetEnabled(false);
    }

    TBObjectDeleteHandler<TBWUIWindow> m_window;
    TBWUITestContainer* m_box = nullptr;
    TBWUITestWidget* m_widget = nullptr;
    TBWUIMenuItemButton* m_cut = nullptr;
    TBWUIMenuItemCheckButton* m_check = nullptr;
    TBWUIMenuItemButton* m_copy = nullptr;
    TBWUIMenuItemButton* m_paste = nullptr;
};

} // namespace

TEST_F(TBWUIMenuTest, ItemsTakeConsecutiveIdsAcrossMenusAndAreFoundByThem)
{
    TBObjectDeleteHandler<TBWUIMenu> first(new TBWUIMenu);
    TBObjectDeleteHandler<TBWUIMenu> second(new TBWUIMenu);
    TBWUIMenuItem* a = new TBWUIMenuItemButton(R<TBWUIMenu>(first.Get()), u"a");
    TBWUIMenuItem* b = new TBWUIMenuItemCheckButton(R<TBWUIMenu>(first.Get()), u"b");
    TBWUIMenuItem* c = new TBWUIMenuItemButton(R<TBWUIMenu>(second.Get()), u"c");
    EXPECT_GE(a->GetCommandID(), TBWUIMenuItem::kFirstCommandID);
    EXPECT_EQ(a->GetCommandID() + 1, b->GetCommandID());
    EXPECT_EQ(b->GetCommandID() + 1, c->GetCommandID());
    for (TBWUIMenuItem* item : {a, b, c})
    {
        EXPECT_EQ(item, TBWUIMenuItem::Find(item->GetCommandID()).Get());
        EXPECT_TRUE(item->IsEnabled());
        EXPECT_EQ(item->GetText(), item->GetNativeText());
        EXPECT_FALSE(item->GetData());
    }
    EXPECT_EQ(first.Get(), a->GetMenu().Get());
    EXPECT_EQ(second.Get(), c->GetMenu().Get());
    ASSERT_EQ(2, first->GetItems().GetCount());
    EXPECT_EQ(b, first->GetItems()[1].Get());

    // The check item adds no row: only clickable items can be chosen.
    ASSERT_EQ(1, first->GetNativeMenu().GetCount());
    EXPECT_EQ(TBString(u"a"), first->GetNativeMenu()[0].text);
    EXPECT_EQ(a->GetCommandID(), first->GetNativeMenu()[0].commandID);
    EXPECT_TRUE(first->GetNativeMenu()[0].enabled);

    // A deleted item leaves the dictionary and its menu; its ID is never given again.
    u32 const gone = a->GetCommandID();
    delete a;
    EXPECT_FALSE(TBWUIMenuItem::Find(gone));
    EXPECT_EQ(0, first->GetNativeMenu().GetCount());
    EXPECT_FALSE(first->GetItems()[0]);
    TBWUIMenuItem* d = new TBWUIMenuItemButton(R<TBWUIMenu>(first.Get()), u"d");
    EXPECT_EQ(c->GetCommandID() + 1, d->GetCommandID());

    // The menu deletes its items, and with them their entries of the dictionary.
    R<TBWUIMenuItem> const watched(b);
    u32 const ids[] = {b->GetCommandID(), d->GetCommandID()};
    first.SetObject(nullptr);
    EXPECT_FALSE(watched);
    for (u32 id : ids)
        EXPECT_FALSE(TBWUIMenuItem::Find(id));
    EXPECT_EQ(c, TBWUIMenuItem::Find(c->GetCommandID()).Get());
}

TEST_F(TBWUIMenuTest, SetTextAndSetEnabledChangeOnlyTheRows)
{
    TBObjectDeleteHandler<TBWUIMenu> menu(new TBWUIMenu);
    Fill(menu.Get());
    TBTList<TBWUIMenuRow> const& rows = menu->GetNativeMenu();
    ASSERT_EQ(3, rows.GetCount());
    EXPECT_FALSE(rows[1].enabled);
    EXPECT_FALSE(m_copy->IsEnabled());

    m_copy->SetText(u"Kopieren");
    EXPECT_EQ(TBString(u"Kopieren"), rows[1].text);
    EXPECT_EQ(TBString(u"Kopieren"), m_copy->GetNativeText());
    EXPECT_EQ(TBString(u"Copy"), m_copy->GetText());

    // The same text again leaves the rows alone, also after the row changed behind it.
    menu->SetRowTextForTesting(m_copy->GetCommandID(), u"elsewhere");
    m_copy->SetText(u"Kopieren");
    EXPECT_EQ(TBString(u"elsewhere"), rows[1].text);
    m_copy->SetText(u"Copy");
    EXPECT_EQ(TBString(u"Copy"), rows[1].text);

    m_copy->SetEnabled(true);
    EXPECT_TRUE(rows[1].enabled);
    m_cut->SetEnabled(false);
    EXPECT_FALSE(rows[0].enabled);
    EXPECT_TRUE(rows[2].enabled);

    // The check item's text and flag have no row to go to.
    m_check->SetText(u"No wrap");
    m_check->SetEnabled(false);
    EXPECT_EQ(3, rows.GetCount());
    EXPECT_EQ(TBString(u"No wrap"), m_check->GetNativeText());
}

TEST_F(TBWUIMenuTest, PopupHandsTheRowsAtTheScreenPointAndClicksTheChosenItem)
{
    m_box->SetRect(TBRect(10, 20, 300, 200));
    m_widget->SetRect(TBRect(5.5f, 7.25f, 100, 40));
    TBVector2 const origin = m_window->GetWindowContentOrigin();
    ASSERT_EQ(TBVector2(100, 50), origin) << "the window's content on the screen";

    TBObjectDeleteHandler<TBWUIMenu> menu(new TBWUIMenu);
    Fill(menu.Get());
    TBObjectDeleteHandler<ClickLog> log(new ClickLog);
    for (TBWUIMenuItem* item : {static_cast<TBWUIMenuItem*>(m_cut), static_cast<TBWUIMenuItem*>(m_copy),
                                static_cast<TBWUIMenuItem*>(m_paste)})
        log->Watch(item, TBWUIMenuItemButton::GetClickEvent());
    log->Watch(m_check, TBWUIMenuItemCheckButton::GetClickEvent());

    struct Case
    {
        int32_t answer;
        TBWUIMenuItem* clicked;
    };
    Case const cases[] = {
        {0, nullptr}, {1, m_cut}, {3, m_paste}, {2, nullptr}, // disabled
    };
    for (Case const& c : cases)
    {
        log->clicks.clear();
        TBPlat::Test::ClearMenuLog();
        ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(c.answer));
        EXPECT_EQ(0u, menu->Popup(R<TBWUIWidget>(m_widget), TBVector2(3.9f, -2.5f)));
        std::vector<TBPlat::Test::MenuRecord> const shown = TBPlat::Test::MenuLog();
        ASSERT_EQ(1u, shown.size());
        // Origins of the widget and the box, plus the point, truncated; then the content origin.
        EXPECT_EQ(100 + 19, shown[0].x); // 100 + trunc(10 + 5.5 + 3.9)
        EXPECT_EQ(50 + 24, shown[0].y);  // 50 + trunc(20 + 7.25 - 2.5)
        ASSERT_EQ(3u, shown[0].rows.size());
        EXPECT_EQ("Cut", shown[0].rows[0].text);
        EXPECT_EQ("Copy", shown[0].rows[1].text);
        EXPECT_EQ("Paste \xc3\xa9", shown[0].rows[2].text);
        EXPECT_TRUE(shown[0].rows[0].enabled);
        EXPECT_FALSE(shown[0].rows[1].enabled);
        if (c.clicked == nullptr)
        {
            EXPECT_TRUE(log->clicks.empty()) << c.answer;
            continue;
        }
        ASSERT_EQ(1u, log->clicks.size()) << c.answer;
        EXPECT_EQ(c.clicked, log->clicks[0].item);
        EXPECT_TRUE(log->clicks[0].event == TBWUIMenuItemButton::GetClickEvent());
        EXPECT_EQ(menu.Get(), log->clicks[0].argument);
    }
}

TEST_F(TBWUIMenuTest, AClickHandlerMayDeleteTheMenu)
{
    TBWUIMenu* menu = new TBWUIMenu;
    Fill(menu);
    R<TBWUIMenu> const watched(menu);
    TBObjectDeleteHandler<ClickLog> log(new ClickLog);
    log->deleteMenu = true;
    log->Watch(m_paste, TBWUIMenuItemButton::GetClickEvent());
    log->Watch(m_paste, TBWUIMenuItemButton::GetClickEvent());
    ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(3));
    EXPECT_EQ(0u, menu->Popup(R<TBWUIWidget>(m_widget), TBVector2(0, 0)));
    EXPECT_FALSE(watched);
    // The item went with the menu: its second handler is not called.
    EXPECT_EQ(1u, log->clicks.size());
}

TEST_F(TBWUIMenuTest, MenusThatCannotShowShowNothing)
{
    // Only a check item: no row to show.
    TBObjectDeleteHandler<TBWUIMenu> checks(new TBWUIMenu);
    TBWUIMenuItemCheckButton* check = new TBWUIMenuItemCheckButton(R<TBWUIMenu>(checks.Get()), u"Wrap");
    TBObjectDeleteHandler<ClickLog> log(new ClickLog);
    log->Watch(check, TBWUIMenuItemCheckButton::GetClickEvent());
    ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(1));
    EXPECT_EQ(0u, checks->Popup(R<TBWUIWidget>(m_widget), TBVector2(1, 1)));
    EXPECT_TRUE(log->clicks.empty());
    EXPECT_TRUE(TBPlat::Test::MenuLog().empty());

    // A widget under no window, and the window itself (whose own window does not count: the
    // point is in its parent's coordinates, and it has none).
    TBObjectDeleteHandler<TBWUIMenu> menu(new TBWUIMenu);
    Fill(menu.Get());
    log->Watch(m_cut, TBWUIMenuItemButton::GetClickEvent());
    TBObjectDeleteHandler<TBWUITestContainer> loose(new TBWUITestContainer(u"loose", R<TBWUIContainer>()));
    TBWUITestWidget* inside = new TBWUITestWidget(u"inside", R<TBWUIContainer>(loose.Get()));
    struct Case
    {
        TBWUIWidget* widget;
        char const* line;
    };
    Case const cases[] = {
        {inside, "## the menu is not shown: no window holds \"loose/inside\"\n"},
        {m_window.Get(), "## the menu is not shown: no window holds \"Main\"\n"},
        {nullptr, "## no menu without a widget to show it at\n"},
    };
    for (Case const& c : cases)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0u, menu->Popup(R<TBWUIWidget>(c.widget), TBVector2(1, 1)));
        EXPECT_EQ(c.line, testing::internal::GetCapturedStdout());
    }
    EXPECT_TRUE(log->clicks.empty());
    EXPECT_TRUE(TBPlat::Test::MenuLog().empty());
    // The pushed answer is still there for the next menu that shows.
    EXPECT_EQ(0u, menu->Popup(R<TBWUIWidget>(m_widget), TBVector2(1, 1)));
    EXPECT_EQ(1u, log->clicks.size());
}
