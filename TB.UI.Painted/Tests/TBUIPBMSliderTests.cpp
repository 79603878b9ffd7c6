// The skinned slider: its size from the bar and ball pictures, the ball's place over the length
// less the thickness (the maximum at W - H), an empty range or a short slider keeping the ball at
// the start, the attributes of its Init, and the bar and ball by pixel probes.
#include "TBTestString.h"
#include "TBUIPBMSlider.h"
#include "TBUIPImage.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"

namespace
{
using TBUIPSkinTest::kBack;
constexpr u32 kBarFill = 0xFFD5D9DEu; // the middle of BMSliderBarH0.png / BMSliderBarV0.png

class TBUIPBMSliderTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        Block(u"bg", TBRect(0, 0, kWidth, kHeight), kBack);
    }

    TBUIPBMSlider* Make(TBRect const& rect,
                        std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes)
    {
        TBUIPBMSlider* slider = Add(new TBUIPBMSlider(u"slider", R<TBWUIContainer>(root)), rect);
        EXPECT_EQ(0u, slider->Init(TBUIPElement(u"TBUIPBMSlider", attributes)));
        root->SetLayoutDirty(true);
        Pump();
        return slider;
    }
};
} // namespace

TEST_F(TBUIPBMSliderTest, SizeComesFromTheBarAndTheBall)
{
    ASSERT_EQ(TBUIPImage::GetCachedImageSize(TBUIPBMSlider::kBarImageH), TBVector2(60, 10));
    ASSERT_EQ(TBUIPImage::GetCachedImageSize(TBUIPBMSlider::kBarImageV), TBVector2(10, 60));
    ASSERT_EQ(TBUIPImage::GetCachedImageSize(TBUIPBMSlider::kBallImage), TBVector2(18, 18));
    TBUIPBMSlider* slider = Make(TBRect(0, 0, 200, 20), {});
    EXPECT_EQ(slider->GetMinSize(), TBVector2(60, 18));
    slider->SetVertical(true);
    EXPECT_EQ(slider->GetMinSize(), TBVector2(18, 60));
    EXPECT_EQ(TBTestUTF8(slider->GetStyleClass()), "slider");
    EXPECT_EQ(TBUIPBMSlider::GetClassType()->GetParent(), TBUIPSlider::GetClassType());
}

// x = (value - min) (W - H) / (max - min); vertical y = (value - min) (H - W) / (max - min).
TEST_F(TBUIPBMSliderTest, TheBallTravelsOverTheLengthLessTheThickness)
{
    struct Case
    {
        bool vertical;
        float width, height, min, max, value;
        TBPoint2 ball;
    };
    Case const cases[] = {
        {false, 200, 20, 0, 10, 0, TBPoint2(0, 1)},
        {false, 200, 20, 0, 10, 5, TBPoint2(90, 1)},
        {false, 200, 16, 0, 10, 5, TBPoint2(92, -1)},
        {false, 200, 20, 0, 10, 10, TBPoint2(180, 1)},
        {false, 200, 20, 0, 10, 25, TBPoint2(180, 1)},
        {false, 200, 20, -10, 10, -20, TBPoint2(0, 1)},
        {false, 200, 30, 2, 4, 3, TBPoint2(85, 6)},
        {true, 20, 80, 0, 1, 0.5f, TBPoint2(1, 30)},
        {true, 20, 80, 0, 1, 1, TBPoint2(1, 60)},
        // An empty range, or a slider shorter than it is thick: at the start.
        {false, 200, 20, 5, 5, 5, TBPoint2(0, 1)},
        {false, 200, 20, 5, 1, 3, TBPoint2(0, 1)},
        {false, 10, 20, 0, 10, 7, TBPoint2(0, 1)},
        {true, 40, 20, 0, 10, 7, TBPoint2(11, 0)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " value " +
                     std::to_string(c.value));
        TBUIPBMSlider* slider = Make(TBRect(0, 0, c.width, c.height), {});
        slider->SetVertical(c.vertical);
        slider->SetRange(c.min, c.max);
        slider->SetValue(c.value);
        EXPECT_EQ(slider->GetBallPosition(), c.ball);
        delete slider;
    }
}

TEST_F(TBUIPBMSliderTest, InitReadsRangeSizeAndOrientation)
{
    TBUIPBMSlider* slider = Make(
        TBRect(0, 0, 20, 80),
        {{u"Range.Min", u"2"}, {u"Range.Max", u"12"}, {u"MinSize", u"150"}, {u"Orientation", u"Vertical"}});
    EXPECT_EQ(slider->GetRangeMin(), 2.0f);
    EXPECT_EQ(slider->GetRangeMax(), 12.0f);
    EXPECT_EQ(slider->GetMinLength(), 150.0f);
    EXPECT_TRUE(slider->IsVertical());
    // Empty attributes change nothing; another orientation leaves it as it is.
    ASSERT_EQ(0u, slider->Init(TBUIPElement(u"TBUIPBMSlider", {{u"Range.Min", u""},
                                                               {u"Range.Max", u""},
                                                               {u"MinSize", u""},
                                                               {u"Orientation", u"Horizontal"}})));
    EXPECT_EQ(slider->GetRangeMin(), 2.0f);
    EXPECT_EQ(slider->GetRangeMax(), 12.0f);
    EXPECT_EQ(slider->GetMinLength(), 150.0f);
    EXPECT_TRUE(slider->IsVertical());
    // The control's attributes come first; a bad one fails the whole.
    TBTestClearErrors();
    EXPECT_EQ(1u,
              slider->Init(TBUIPElement(u"TBUIPBMSlider", {{u"TextColor", u"nope"}, {u"Range.Max", u"99"}})));
    EXPECT_EQ(slider->GetRangeMax(), 12.0f);
    TBTestClearErrors();
}

TEST_F(TBUIPBMSliderTest, BarAndBallArePainted)
{
    // 200 x 20 at (0, 40); value 5 of 0..10: the ball at x 90..108, y 41..59.
    TBUIPBMSlider* slider = Make(TBRect(0, 40, 200, 60), {{u"Range.Max", u"10"}});
    slider->SetValue(5.0f);
    root->Render();
    EXPECT_EQ(Pixel(99, 50), kWhite);
    EXPECT_EQ(Pixel(30, 50), kBarFill);
    EXPECT_EQ(Pixel(170, 50), kBarFill);
    // Above and below the 10-pixel bar the widget shows through.
    EXPECT_EQ(Pixel(30, 42), kBack);
    EXPECT_EQ(Pixel(30, 58), kBack);
    slider->SetValue(10.0f);
    root->Render();
    EXPECT_EQ(Pixel(189, 50), kWhite);
    EXPECT_EQ(Pixel(99, 50), kBarFill);

    slider->SetVertical(true);
    slider->SetRect(TBRect(100, 0, 120, 100));
    placement->places.Set(u"slider", TBRect(100, 0, 120, 100));
    slider->SetValue(0.0f);
    root->SetLayoutDirty(true);
    root->Render();
    EXPECT_EQ(Pixel(110, 9), kWhite);
    EXPECT_EQ(Pixel(110, 60), kBarFill);
    EXPECT_EQ(Pixel(103, 60), kBack);
}
