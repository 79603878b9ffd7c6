#include "TBTestString.h"
#include "TBWUITestWidgets.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A window tree:  win ( a, box ( b, c ), d )  where a, b, c and d take the focus.
class TBWUIFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_win.SetObject(new TBWUITestContainer(u"win", R<TBWUIContainer>()));
        a = Widget(u"a", m_win.Get());
        box = new TBWUITestContainer(u"box", R<TBWUIContainer>(m_win));
        b = Widget(u"b", box);
        c = Widget(u"c", box);
        d = Widget(u"d", m_win.Get());
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBWUITestJournal().RemoveAll();
    }
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBWUIWidget::SetInputBlock(0);
        m_win.Delete();
        TBEventSource::ProcessPosted();
    }
    static TBWUITestWidget* Widget(char16_t const* name, TBWUIContainer* parent)
    {
        TBWUITestWidget* w = new TBWUITestWidget(name, R<TBWUIContainer>(parent));
        w->m_acceptsFocus = true;
        return w;
    }
    static std::string Focus()
    {
        R<TBWUIWidget> focus = TBWUIWidget::GetFocus();
        return focus ? TBTestUTF8(focus->GetName()) : "-";
    }
    // The focus after each Tab (or Shift+Tab) from the first widget.
    static std::string Walk(TBWUIWidget* from, int steps, bool forward)
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>(from));
        std::string order = Focus();
        for (int i = 0; i < steps; i++)
        {
            R<TBWUIWidget> focus = TBWUIWidget::GetFocus();
            if (forward)
                focus->FocusNext();
            else
                focus->FocusPrevious();
            order += " " + Focus();
        }
        return order;
    }

    TBObjectDeleteHandler<TBWUITestContainer> m_win;
    TBWUITestWidget* a = nullptr;
    TBWUITestContainer* box = nullptr;
    TBWUITestWidget* b = nullptr;
    TBWUITestWidget* c = nullptr;
    TBWUITestWidget* d = nullptr;
};

TEST_F(TBWUIFocus, TabWalksTheTreeInOrderAndWrapsRound)
{
    EXPECT_EQ(Walk(a, 5, true), "a b c d a b");
    EXPECT_EQ(Walk(d, 5, false), "d c b a d c");
    // Only one focusable widget: Tab keeps it.
    a->m_acceptsFocus = b->m_acceptsFocus = c->m_acceptsFocus = false;
    EXPECT_EQ(Walk(d, 2, true), "d d d");
    EXPECT_EQ(Walk(d, 2, false), "d d d");
}

TEST_F(TBWUIFocus, HiddenWidgetsAndTheSubtreeOfAHiddenFirstChildAreSkipped)
{
    c->m_visible = false;
    EXPECT_EQ(Walk(a, 3, true), "a b d a");
    c->m_visible = true;
    b->m_visible = false; // the first child hides its siblings from the forward walk
    EXPECT_EQ(Walk(a, 2, true), "a d a");
    box->m_visible = false;
    EXPECT_EQ(Walk(d, 2, false), "d a d");
}

TEST_F(TBWUIFocus, TheBackwardWalkTakesTheFirstSiblingsDeepestDescendant)
{
    // win ( a, box ( b, c ), d ): with a and box hidden, Previous from d goes to a's deepest
    // last descendant (a itself), which the toolkit has always done.
    box->m_visible = false;
    a->m_visible = false;
    EXPECT_EQ(Walk(d, 1, false), "d d");
    a->m_visible = true;
    a->m_acceptsFocus = false;
    box->m_visible = true;
    EXPECT_EQ(Walk(d, 1, false), "d c");
}

TEST_F(TBWUIFocus, AWidgetThatRefusesTheFocusLeavesItEmpty)
{
    TBWUIWidget::SetFocus(R<TBWUIWidget>(a));
    TBWUIWidget::SetFocus(R<TBWUIWidget>(a)); // already focused: nothing happens
    TBWUIWidget::SetFocus(R<TBWUIWidget>(box));
    EXPECT_EQ(Focus(), "-");
    ASSERT_EQ(TBWUITestJournal().GetCount(), 2);
    EXPECT_EQ(TBTestUTF8(TBWUITestJournal()[0]), "focus:a");
    EXPECT_EQ(TBTestUTF8(TBWUITestJournal()[1]), "unfocus:a");
    // A deleted focus reads as none.
    TBWUIWidget::SetFocus(R<TBWUIWidget>(d));
    delete d;
    d = nullptr;
    EXPECT_EQ(Focus(), "-");
}

TEST_F(TBWUIFocus, AModalContainerOrTheInputBlockLimitsWhatIsReachable)
{
    TBWUIWidget::AddModalContainer(R<TBWUIContainer>(box));
    EXPECT_FALSE(a->IsReachable());
    EXPECT_TRUE(b->IsReachable());
    EXPECT_TRUE(box->IsReachable());
    EXPECT_FALSE(m_win->IsReachable());
    EXPECT_EQ(Walk(b, 3, true), "b c b c");
    TBWUIWidget::SetFocus(R<TBWUIWidget>(c));
    c->OnReturn(); // the walk up offers Return only where it is reachable
    TBWUIWidget::RemoveModalContainer(R<TBWUIContainer>(box));
    EXPECT_TRUE(a->IsReachable());
    // A deleted modal container leaves the set.
    TBWUIWidget::AddModalContainer(R<TBWUIContainer>(box));
    delete box;
    box = nullptr;
    EXPECT_EQ(TBWUIWidget::GetModalContainers().GetCount(), 0);
    EXPECT_TRUE(a->IsReachable());
    TBWUIWidget::SetInputBlock(1);
    EXPECT_FALSE(a->IsReachable());
    EXPECT_EQ(TBWUIWidget::DispatchReturnKey(R<TBWUIWidget>(m_win)), 1u);
}

TEST_F(TBWUIFocus, ReturnClimbsToTheFirstSubtreeWithADefaultWidget)
{
    d->m_handlesReturn = true;
    TBWUITestJournal().RemoveAll();
    b->OnReturn();
    std::string journal;
    for (i32 i = 0; i < TBWUITestJournal().GetCount(); i++)
        journal += (i ? " " : "") + TBTestUTF8(TBWUITestJournal()[i]);
    EXPECT_EQ(journal,
              "return:b return:box return:b return:c return:win return:a return:box return:b return:c "
              "return:d");
    EXPECT_EQ(TBWUIWidget::DispatchReturnKey(R<TBWUIWidget>()), 1u);
    d->m_visible = false;
    EXPECT_EQ(TBWUIWidget::DispatchReturnKey(R<TBWUIWidget>(m_win)), 1u);
}

} // namespace
