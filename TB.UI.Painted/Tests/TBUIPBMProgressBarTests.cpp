// The skinned progress bar: the four looks of "Mode" and none for any other value, the size of the
// background, and by pixel probes the bar's width (at least 12) tinted or plain over the
// stretched background.
#include "TBSettings.h"
#include "TBTestString.h"
#include "TBUIImageCache.h"
#include "TBUIPBMProgressBar.h"
#include "TBUIPImage.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"

namespace
{
using TBUIPSkinTest::kBack;
// The bar's white through the Multiply filter with the main colour ffe01010.
constexpr u32 kTinted = 0xFFDF0F0Fu;
// The bar at (10, 30), 181 x 20: the bar is value x 180 wide.
constexpr int kBarLeft = 10;
constexpr int kBarTop = 30;
constexpr int kBarMiddle = kBarTop + 10;

class TBUIPBMProgressBarTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ffe01010");
        TBUIImageCache::GetInstance().Clear();
        TBUIPRootFixture::SetUp();
        Block(u"bg", TBRect(0, 0, kWidth, kHeight), kBack);
    }
    void TearDown() override
    {
        TBUIPRootFixture::TearDown();
        TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
        TBUIImageCache::GetInstance().Clear();
    }

    TBUIPBMProgressBar* Make(char16_t const* mode)
    {
        TBUIPBMProgressBar* bar = Add(new TBUIPBMProgressBar(u"bar", R<TBWUIContainer>(root)),
                                      TBRect(kBarLeft, kBarTop, kBarLeft + 181, kBarTop + 20));
        if (mode)
        {
            EXPECT_EQ(0u, bar->Init(TBUIPElement(u"TBUIPBMProgressBar", {{u"Mode", mode}})));
        }
        root->SetLayoutDirty(true);
        Pump();
        return bar;
    }

    // The background's grey gradient (d6dadf at the top to e3e6ea at the bottom).
    static bool IsBackground(u32 p)
    {
        u32 const r = (p >> 16) & 0xFF;
        u32 const b = p & 0xFF;
        return r >= 0xD0 && r <= 0xE8 && b >= r;
    }
};
} // namespace

TEST_F(TBUIPBMProgressBarTest, ModesChooseTheirPicturesAndSize)
{
    struct Case
    {
        char16_t const* mode;
        char const* background;
        char const* bar;
        TBVector2 size;
    };
    Case const cases[] = {
        {u"1", "#Icons/Background_ProgressBar.png", "#Icons/ProgressBar.png#Multiply", TBVector2(60, 12)},
        {u"2", "#Icons/Background_ProgressBar_Large.png", "#Icons/ProgressBar_Large.png#Multiply",
         TBVector2(80, 20)},
        {u"3", "#Icons/Background_ProgressBar.png", "#Icons/ProgressBar.png", TBVector2(60, 12)},
        {u"4", "#Icons/Background_ProgressBar_Large.png", "#Icons/ProgressBar_Large.png", TBVector2(80, 20)},
    };
    for (Case const& c : cases)
    {
        TBUIPBMProgressBar* bar = Make(c.mode);
        EXPECT_EQ(TBTestUTF8(bar->GetBackgroundImage()), c.background);
        EXPECT_EQ(TBTestUTF8(bar->GetBarImage()), c.bar);
        EXPECT_EQ(bar->GetMinSize(), c.size);
        // Each bar is the size of its background, and its pieces come from that size.
        EXPECT_EQ(TBUIPImage::GetCachedImageSize(bar->GetBarImage()), c.size);
        ASSERT_EQ(bar->GetBarWidthSegments().GetCount(), 3);
        float const border = c.size.x == 60 ? 4.0f : 6.0f;
        EXPECT_EQ(bar->GetBarWidthSegments()[0].fixed, border);
        EXPECT_EQ(bar->GetBarWidthSegments()[1].fixed, c.size.x - 2.0f * border);
        EXPECT_EQ(bar->GetBarWidthSegments()[1].weight, 1.0f);
        delete bar;
    }
}

TEST_F(TBUIPBMProgressBarTest, WithoutAKnownModeItPaintsNothingAndAsksForNoRoom)
{
    for (char16_t const* mode : {static_cast<char16_t const*>(nullptr), u"", u"0", u"5", u"1 "})
    {
        TBUIPBMProgressBar* bar = Make(mode);
        ASSERT_EQ(0u, bar->SetValue(0.5f));
        EXPECT_EQ(bar->GetMinSize(), TBVector2(0, 0));
        EXPECT_TRUE(bar->GetBackgroundImage().IsEmpty());
        root->Render();
        for (int x : {kBarLeft + 2, kBarLeft + 50, kBarLeft + 150})
            EXPECT_EQ(Pixel(x, kBarMiddle), kBack) << x;
        delete bar;
    }
}

// value x (width - 1), at least 12: tinted in mode 1, plain white in mode 3.
TEST_F(TBUIPBMProgressBarTest, TheBarGrowsWithTheValueFromTwelvePixels)
{
    TBUIPBMProgressBar* bar = Make(u"1");
    ASSERT_EQ(0u, bar->SetValue(0.0f));
    EXPECT_EQ(bar->GetBarWidth(181.0f), 12.0f);
    root->Render();
    EXPECT_TRUE(TBUIPNear(Pixel(kBarLeft + 6, kBarMiddle), kTinted))
        << std::hex << Pixel(kBarLeft + 6, kBarMiddle);
    EXPECT_TRUE(IsBackground(Pixel(kBarLeft + 14, kBarMiddle)))
        << std::hex << Pixel(kBarLeft + 14, kBarMiddle);
    // The background fills the whole widget, its frame at the ends.
    EXPECT_TRUE(IsBackground(Pixel(kBarLeft + 170, kBarMiddle)));
    EXPECT_EQ(Pixel(kBarLeft - 1, kBarMiddle), kBack);
    EXPECT_EQ(Pixel(kBarLeft + 181, kBarMiddle), kBack);

    ASSERT_EQ(0u, bar->SetValue(0.5f));
    EXPECT_EQ(bar->GetBarWidth(181.0f), 90.0f);
    root->Render();
    EXPECT_TRUE(TBUIPNear(Pixel(kBarLeft + 80, kBarMiddle), kTinted));
    EXPECT_TRUE(IsBackground(Pixel(kBarLeft + 95, kBarMiddle)));

    ASSERT_EQ(0u, bar->SetValue(1.0f));
    root->Render();
    EXPECT_TRUE(TBUIPNear(Pixel(kBarLeft + 170, kBarMiddle), kTinted));

    ASSERT_EQ(0u, bar->Init(TBUIPElement(u"TBUIPBMProgressBar", {{u"Mode", u"3"}})));
    root->Render();
    EXPECT_EQ(Pixel(kBarLeft + 170, kBarMiddle), kWhite);
}
