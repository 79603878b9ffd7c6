// The wait widget: the ring's colours by the phase of the loop clock, the tick that redraws only
// under visible containers and not during a replay, its attributes and the clicks it lets
// through.
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBUIPWaitWidget.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIAutomation.h"
#include "TBWUIContainer.h"

#include <gtest/gtest.h>

namespace
{
constexpr u32 kBar = 0xFF2030D0u;
constexpr u32 kWaitBackground = 0xFFE0D030u;

class TBUIPWaitWidgetTest : public TBUIPRootFixture
{
protected:
    // Made by name as a layout makes it, with distinct colours.
    TBUIPWaitWidget* Wait(TBRect const& rect, R<TBWUIContainer> parent = R<TBWUIContainer>())
    {
        R<TBUIPWaitWidget> wait;
        wait.SafeSet(R<TBObject>(
            TBWUIWidget::Create(u"TBUIPWaitWidget", u"wait", !!parent ? parent : R<TBWUIContainer>(root))));
        EXPECT_TRUE(!!wait);
        (void)wait->SetStyleValue(u"waitwidget", u"background", u"ffe0d030");
        wait->SetBarColor(TBUIColor(kBar));
        if (!parent)
            Add(wait.Get(), rect);
        else
            wait->SetRect(rect);
        return wait.Get();
    }

    // Posted redraws of the root, delivered on the test clock.
    static bool RedrawPosted() { return TBEventSource::HasPosted(); }
};
} // namespace

TEST_F(TBUIPWaitWidgetTest, BarsTurnWithTheLoopClock)
{
    u32 const start = TBTimer::GetClock();
    TBUIPWaitWidget* wait = Wait(TBRect(0, 0, 100, 100));
    Pump();
    struct Case
    {
        u32 after; // milliseconds
        int step;  // the first bar's colour step
    };
    // 16 steps a turn of 5 s: a step every 312.5 ms; the turn wraps.
    Case const cases[] = {{0, 0}, {312, 0}, {313, 1}, {2500, 8}, {4999, 15}, {5000, 0}, {5313, 1}};
    for (Case const& c : cases)
    {
        TBTimer::SetClock(start + c.after);
        EXPECT_EQ(int(wait->GetPhase()), c.step) << c.after;
        ASSERT_EQ(0u, root->Render());
        // The first bar points right: from half the radius to the radius on the middle row.
        u32 const expected =
            TBUIColor(kBar).Interpolate(TBUIColor(kWaitBackground), float(c.step) / 16.0f).GetValue();
        EXPECT_EQ(Pixel(50 + 37, 50), expected) << c.after;
        // The bar a quarter turn on (i = 4, pointing up) is four steps further.
        u32 const up = TBUIColor(kBar)
                           .Interpolate(TBUIColor(kWaitBackground), float((c.step + 4) % 16) / 16.0f)
                           .GetValue();
        EXPECT_EQ(Pixel(50, 50 - 37), up) << c.after;
        // The centre stays empty.
        EXPECT_EQ(Pixel(50, 50), 0xFFFFFFFFu);
    }
}

TEST_F(TBUIPWaitWidgetTest, TickRedrawsOnlyUnderVisibleContainers)
{
    TBUIPWaitWidget* wait = Wait(TBRect(0, 0, 50, 50));
    EXPECT_TRUE(wait->IsTicking());
    Pump();
    ASSERT_FALSE(RedrawPosted());
    wait->OnTimeout(R<TBObject>(), TBEvent(), R<TBObject>());
    EXPECT_TRUE(RedrawPosted());
    Pump();
    // Hidden itself: nothing.
    wait->SetVisible(false);
    Pump();
    wait->OnTimeout(R<TBObject>(), TBEvent(), R<TBObject>());
    EXPECT_FALSE(RedrawPosted());
    // Under a plain container, which counts as invisible: nothing either.
    TBObjectDeleteHandler<TBWUIContainer> plain(new TBWUIContainer(u"plain", R<TBWUIContainer>()));
    TBUIPWaitWidget* hidden = Wait(TBRect(0, 0, 50, 50), R<TBWUIContainer>(plain.Get()));
    Pump();
    hidden->OnTimeout(R<TBObject>(), TBEvent(), R<TBObject>());
    EXPECT_FALSE(RedrawPosted());
}

TEST_F(TBUIPWaitWidgetTest, NoTickDuringAReplayButStillDrawn)
{
    TBObjectDeleteHandler<TBWUIAutomation> replay(new TBWUIAutomation(nullptr));
    TBWUIAutomation::SetReplayerForTesting(R<TBWUIAutomation>(replay.Get()));
    TBUIPWaitWidget* wait = Wait(TBRect(0, 0, 100, 100));
    TBWUIAutomation::SetReplayerForTesting(R<TBWUIAutomation>());
    EXPECT_FALSE(wait->IsTicking());
    Pump();
    ASSERT_EQ(0u, root->Render());
    EXPECT_EQ(Pixel(87, 50), kBar);
}

TEST_F(TBUIPWaitWidgetTest, AttributesAndClicks)
{
    Block(u"below", TBRect(0, 0, 200, 100), 0xFF10C020u);
    TBUIPWaitWidget* wait = Wait(TBRect(0, 0, 100, 100));
    EXPECT_EQ(wait->GetMinSize(), TBVector2(48.0f, 48.0f));
    EXPECT_EQ(TBTestUTF8(wait->GetStyleClass()), "waitwidget");
    ASSERT_EQ(wait->Init(TBUIPElement(u"TBUIPWaitWidget", {{u"Size", u"32"}, {u"Color", u"ffe01010"}})), 0u);
    EXPECT_EQ(wait->GetMinSize(), TBVector2(32.0f, 32.0f));
    EXPECT_EQ(wait->GetStyleColor(u"waitwidget", u"color").GetValue(), 0xFFE01010u);
    // Clicks pass through to the block below.
    Pump();
    Later(2000);
    Click(50, 50);
    EXPECT_EQ(Calls("below:OnClick").size(), 1u);
    // Pickable: the widget takes them.
    ASSERT_EQ(wait->Init(TBUIPElement(u"TBUIPWaitWidget", {{u"Pickable", u"true"}})), 0u);
    EXPECT_TRUE(wait->IsPickable());
    Later(2000);
    Click(50, 50);
    EXPECT_EQ(Calls("below:OnClick").size(), 1u);
    // A colour that is no colour fails; the base's attributes are not read.
    EXPECT_EQ(wait->Init(TBUIPElement(u"TBUIPWaitWidget", {{u"Color", u"red"}})), 1u);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "ParseHex.BadFormat");
    TBError::GetCurrent().GetErrors().RemoveAll();
    ASSERT_EQ(wait->Init(TBUIPElement(u"TBUIPWaitWidget", {{u"class", u"other"}})), 0u);
    EXPECT_EQ(TBTestUTF8(wait->GetStyleClass()), "waitwidget");
}

TEST_F(TBUIPWaitWidgetTest, ZeroSizedRingPaintsSafely)
{
    TBUIPWaitWidget* wait = Wait(TBRect(0, 0, 0, 0));
    TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
    ASSERT_EQ(canvas->Create(TBVector2(4.0f, 4.0f)), 0u);
    TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
    wait->Paint(painter);
    EXPECT_EQ(painter.GetStackDepth(), 0);
}
