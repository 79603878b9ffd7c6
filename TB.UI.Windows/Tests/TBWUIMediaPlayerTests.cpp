// The native-control host and the media player: placeholders that keep a 100 x 100 place, are never
// visible, own no native window and fire nothing.
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUIMediaPlayer.h"
#include "TBWUITestWidgets.h"

#include <gtest/gtest.h>

namespace
{
// The widgets are created under m_top, whose handler deletes it at the end of each test.
class TBWUIMediaPlayerTest : public ::testing::Test
{
protected:
    TBWUIMediaPlayerTest() : m_top(new TBWUITestContainer(u"top", R<TBWUIContainer>())) {}
    ~TBWUIMediaPlayerTest() override { TBEventSource::ProcessPosted(); }

    R<TBWUIContainer> Top() const { return R<TBWUIContainer>(m_top.Get()); }

    TBObjectDeleteHandler<TBWUITestContainer> m_top;
};

TEST_F(TBWUIMediaPlayerTest, OnlyThePlayerIsMadeByName)
{
    // Create looks the class up by name and attaches the new widget to the parent.
    TBWUIWidget* player = TBWUIWidget::Create(u"TBWUIMediaPlayer", u"video", Top());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetType(), TBWUIMediaPlayer::GetClassType());
    EXPECT_TRUE(player->GetType()->IsKindOf(TBWUIActiveX::GetClassType()));
    EXPECT_EQ(player->GetParent().Get(), m_top.Get());
    EXPECT_EQ(TBWUIWidget::Create(u"TBWUIActiveX", u"host", Top()), nullptr);
    // The base class can't be created by name, and the failed attempt must not leave a child
    // behind.
    EXPECT_EQ(m_top->GetChildren().GetCount(), 1);
}

TEST_F(TBWUIMediaPlayerTest, BothStayInvisibleWithoutWindowAndAskForTheirFixedSize)
{
    TBWUIActiveX* host = new TBWUIActiveX(u"host", Top());
    TBWUIMediaPlayer* player = new TBWUIMediaPlayer(u"video", Top());
    EXPECT_TRUE(player->GetMediaPath().IsEmpty());
    EXPECT_FALSE(player->GetPositionTimer().IsRunning());
    // The cast gives both list entries the same pointer type; the base and the derived class must
    // pass the same checks.
    for (TBWUIActiveX* w : {host, static_cast<TBWUIActiveX*>(player)})
    {
        EXPECT_TRUE(w->GetControlRect() == TBRect::Empty());
        // Both ways of showing the widget are tried. Show reports success with 0, yet the widget
        // stays invisible.
        w->SetVisible(true);
        EXPECT_FALSE(w->IsVisible());
        EXPECT_EQ(w->Show(true), 0u);
        EXPECT_FALSE(w->IsVisible());
        EXPECT_EQ(w->GetWindowRef(), TBWUIWindowRef(0));
        EXPECT_EQ(w->GetMinSize(), TBVector2(100, 100));
        // A given width is ignored: 20 still gives 100 by 100.
        EXPECT_EQ(w->GetMinSize(20.0f), TBVector2(100, 100));
        // The rectangle is the base's; the host has no control to move with it.
        w->SetRect(TBRect(1, 2, 30, 40));
        EXPECT_TRUE(w->GetRect() == TBRect(1, 2, 30, 40));
        EXPECT_TRUE(w->GetControlRect() == TBRect::Empty());
    }
}

TEST_F(TBWUIMediaPlayerTest, AGridNeverPlacesItAndATableCountsItsMinimum)
{
    TBWUIMediaPlayer* player = new TBWUIMediaPlayer(u"video", Top());
    TBTList<R<TBWUIWidget>> const& children = m_top->GetChildren();

    TBWUILayoutGrid grid;
    // The cell carries the player's name, so it is the player's invisibility, not a missing cell,
    // that keeps it out of the grid.
    grid.SetCell(u"video", TBUILayoutGrid::AnchorFill, 0, 0, 1, 1, TBUILayoutGrid::Margins());
    TBVector2 size(-1, -1);
    ASSERT_EQ(grid.GetMinSize(children, size), 0u);
    EXPECT_EQ(size, TBVector2(12, 12)); // the insets alone
    // A recognisable rectangle, so that any placement by the grid would show as a change.
    player->SetRect(TBRect(1, 2, 3, 4));
    ASSERT_EQ(grid.Layout(children, TBRect(0, 0, 300, 300)), 0u);
    EXPECT_TRUE(player->GetRect() == TBRect(1, 2, 3, 4)) << "placed by the grid";

    // The table measures every child, visible or not.
    TBWUILayoutTable table;
    // A width of 0 gives one column, and the single child makes one row of 100 by 100.
    ASSERT_EQ(table.GetMinSize(0.0f, children, size), 0u);
    EXPECT_EQ(size, TBVector2(100, 100));
}

TEST_F(TBWUIMediaPlayerTest, ItsEventsAreNeverFired)
{
    TBWUIMediaPlayer* player = new TBWUIMediaPlayer(u"video", Top());
    // One counter watches all five events, so the check at the end covers them together.
    TBWUITestEventCounter counter;
    for (TBEvent const& e : {TBWUIMediaPlayer::EventPositionChanged(), TBWUIMediaPlayer::EventMediaChanged(),
                             TBWUIMediaPlayer::EventMediaLoading(), TBWUIMediaPlayer::EventMediaLoaded(),
                             TBWUIMediaPlayer::EventPlayState()})
        counter.Watch(player, e);
    player->SetVisible(true);
    player->SetRect(TBRect(0, 0, 100, 100));
    m_top->SetRect(TBRect(0, 0, 200, 200));
    m_top->UpdateLayout();
    // Handles whatever was posted before the count is read; an event fired late would otherwise be
    // missed.
    TBEventSource::ProcessPosted();
    EXPECT_EQ(counter.count, 0);
}
} // namespace
