// The progress bar: the boundary of the filled part, the clamping of values, the arc mode's turn,
// the coalesced redraws and the minimum sizes.
#include "TBUIPProgressBar.h"
#include "TBUIPTestScene.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

class TBUIPProgressBarTest : public TBUIPSceneTest
{
protected:
    // Asymmetric colours: the lower half of the bar is flat, the filled part in the text colour,
    // the track in the background colour.
    static void Colour(TBUIPProgressBar* bar)
    {
        bar->SetBackgroundColor(TBUIColor(kRed));
        bar->SetTextColor(TBUIColor(kBlue));
        (void)bar->SetStyleValue(u"progress", u"background2-color", u"ff10c020");
        (void)bar->SetStyleValue(u"progress", u"text2-color", u"ffe0d030");
        (void)bar->SetStyleValue(u"progress", u"border-color", u"ff000000");
    }

    static TBXmlDom Element(std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes)
    {
        return TBUIPElement(u"TBUIPProgressBar", attributes);
    }
};
} // namespace

TEST_F(TBUIPProgressBarTest, FilledPartEndsAtOnePlusValueTimesTheInnerWidth)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        int lastFilled; // -1: nothing filled
    };
    // 101 wide: the filled part is (1, 0, 1 + value x 100, 16).
    Case const cases[] = {{0.0f, -1},  {0.5f, 50}, {0.25f, 25}, {1.0f, 99},
                          {-3.0f, -1}, {7.0f, 99}, {nan, -1}};
    for (Case const& c : cases)
    {
        TBUIPScene scene(101, 16);
        TBUIPProgressBar* bar = new TBUIPProgressBar(u"p", R<TBWUIContainer>(scene.Root()));
        Colour(bar);
        (void)bar->SetValue(c.value);
        scene.Render();
        int const y = 12;
        for (int x = 1; x < 100; x++)
            ASSERT_EQ(scene.Pixel(x, y), x <= c.lastFilled ? kBlue : kRed)
                << "value " << c.value << " x " << x;
        // The one-pixel frame.
        EXPECT_EQ(scene.Pixel(0, y), kBlack);
        EXPECT_EQ(scene.Pixel(100, y), kBlack);
        EXPECT_EQ(scene.Pixel(50, 0), kBlack);
        EXPECT_EQ(scene.Pixel(50, 15), kBlack);
        // Stored as given.
        if (c.value == c.value)
            EXPECT_EQ(bar->GetValue(), c.value);
        else
            EXPECT_TRUE(std::isnan(bar->GetValue()));
    }
}

TEST_F(TBUIPProgressBarTest, UpperHalfIsAGradientTowardsTheSecondColours)
{
    TBUIPScene scene(101, 16);
    TBUIPProgressBar* bar = new TBUIPProgressBar(u"p", R<TBWUIContainer>(scene.Root()));
    Colour(bar);
    (void)bar->SetValue(0.5f);
    scene.Render();
    // Row 1 begins the gradient: a mix of the first colour with three quarters of the second.
    EXPECT_EQ(scene.Pixel(25, 1), TBUIColor(kBlue).Interpolate(TBUIColor(0xFFE0D030u), 0.75f).GetValue());
    EXPECT_EQ(scene.Pixel(75, 1), TBUIColor(kRed).Interpolate(TBUIColor(0xFF10C020u), 0.75f).GetValue());
}

TEST_F(TBUIPProgressBarTest, DefaultStyleGivesBothSecondColours)
{
    TBUIPScene scene(50, 16);
    TBUIPProgressBar* bar = new TBUIPProgressBar(u"p", R<TBWUIContainer>(scene.Root()));
    EXPECT_GT(bar->GetStyleColor(u"progress", u"background2-color").GetAlpha(), 0u);
    EXPECT_GT(bar->GetStyleColor(u"progress", u"text2-color").GetAlpha(), 0u);
}

TEST_F(TBUIPProgressBarTest, ValueChangesAreCoalesced)
{
    TBUIPScene scene(101, 16);
    TBUIPProgressBar* bar = new TBUIPProgressBar(u"p", R<TBWUIContainer>(scene.Root()));
    scene.Render();
    u32 const presents = scene.Root()->GetPresentCount();
    // The loop clock of that paint; delivering posted events stamps it anew.
    u32 const painted = TBTimer::GetClock();

    // Within 500 ms of the last paint: one deferred redraw, nothing posted now.
    TBTimer::SetClock(painted + 200);
    (void)bar->SetValue(0.3f);
    EXPECT_FALSE(TBEventSource::HasPosted());
    EXPECT_TRUE(bar->IsRedrawPending());
    (void)bar->SetValue(0.4f);
    EXPECT_FALSE(TBEventSource::HasPosted());
    // The timer fires on the loop about half a second later and the paint stops it.
    bool const repainted = [&]
    {
        for (int i = 0; i < 200 && scene.Root()->GetPresentCount() == presents; i++)
        {
            TBPlat::Event e;
            if (TBPlat::Wait(e, 50) == TBPlat::kWaitEvent)
                (void)TBPlat::Dispatch(e);
            TBUIPScene::Settle();
        }
        return scene.Root()->GetPresentCount() == presents + 1;
    }();
    EXPECT_TRUE(repainted);
    EXPECT_FALSE(bar->IsRedrawPending());

    // The same value: nothing.
    TBTimer::SetClock(TBTimer::GetClock() + 600);
    (void)bar->SetValue(0.4f);
    EXPECT_FALSE(TBEventSource::HasPosted());
    EXPECT_FALSE(bar->IsRedrawPending());
    // 500 ms and more after the last paint: a redraw at once.
    (void)bar->SetValue(0.6f);
    EXPECT_TRUE(TBEventSource::HasPosted());
    EXPECT_FALSE(bar->IsRedrawPending());
    TBUIPScene::Settle();
    EXPECT_EQ(scene.Root()->GetPresentCount(), presents + 2);
}

TEST_F(TBUIPProgressBarTest, ArcTurnsThePictureAboutItsCentre)
{
    std::string const url = QuadrantPng("dial.png", 20, 20);
    struct Case
    {
        float value;
        u32 topLeft, bottomRight;
    };
    // From 0 to 180 degrees: half a turn at value 1; a quarter turn brings the top-right
    // quadrant to the top-left.
    Case const cases[] = {
        {0.0f, kRed, kYellow}, {1.0f, kYellow, kRed}, {0.5f, kGreen, kBlue}, {-1.0f, kRed, kYellow}};
    for (Case const& c : cases)
    {
        TBUIPScene scene(40, 30);
        TBUIPProgressBar* bar = new TBUIPProgressBar(u"p", R<TBWUIContainer>(scene.Root()));
        ASSERT_EQ(bar->Init(Element({{u"Image", Text(url).GetChars()}, {u"end-angle", u"180"}})), 0u);
        EXPECT_EQ(bar->GetMinSize().x, 20.0f);
        (void)bar->SetValue(c.value);
        scene.Render();
        // The picture's centre lies on the widget's: (10..30, 5..25).
        EXPECT_EQ(scene.Pixel(12, 7), c.topLeft) << c.value;
        EXPECT_EQ(scene.Pixel(27, 22), c.bottomRight) << c.value;
        EXPECT_EQ(scene.Pixel(5, 7), kWhite) << c.value;
    }
}

TEST_F(TBUIPProgressBarTest, ArcWithoutItsPictureDrawsNothingAndStopsTheTimer)
{
    TBUIPScene scene(40, 30);
    TBUIPProgressBar* bar = new TBUIPProgressBar(u"p", R<TBWUIContainer>(scene.Root()));
    ASSERT_EQ(bar->Init(Element({{u"Image", Text(m_folder.File("missing.png")).GetChars()}})), 0u);
    // Without angles the picture would turn once round.
    EXPECT_FLOAT_EQ(bar->GetStartAngle(), 0.0f);
    EXPECT_FLOAT_EQ(bar->GetEndAngle(), 2.0f * 3.14159274f);
    scene.Render();
    TBTimer::SetClock(TBTimer::GetClock() + 100);
    (void)bar->SetValue(0.5f);
    EXPECT_TRUE(bar->IsRedrawPending());
    scene.Render();
    EXPECT_FALSE(bar->IsRedrawPending());
    for (u32 p : scene.Pixels())
        ASSERT_EQ(p, kWhite);
    EXPECT_EQ(bar->GetMinSize().x, 0.0f);
}

TEST_F(TBUIPProgressBarTest, MinimumSizeAndAttributes)
{
    TBUIPScene scene(40, 30);
    TBUIPProgressBar* bar = new TBUIPProgressBar(u"p", R<TBWUIContainer>(scene.Root()));
    EXPECT_EQ(bar->GetMinSize().x, 48.0f);
    EXPECT_EQ(bar->GetMinSize().y, 16.0f);
    ASSERT_EQ(bar->Init(Element({{u"MinSize", u"100"}, {u"start-angle", u"90"}})), 0u);
    EXPECT_EQ(bar->GetMinSize().x, 100.0f);
    EXPECT_EQ(bar->GetMinSize().y, 16.0f);
    EXPECT_FLOAT_EQ(bar->GetStartAngle(), 3.14159274f / 2.0f);
    // A bad colour fails in the control's part.
    EXPECT_EQ(bar->Init(Element({{u"Background", u"zz"}})), 1u);
    ASSERT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "ParseHex.BadFormat");
}
