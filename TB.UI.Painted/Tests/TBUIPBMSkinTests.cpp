// The pictures of the skinned controls: every name the controls use loads through the image
// cache, at a size that leaves a middle between its two borders (at least twice the border plus
// one), and the sizes that other code relies on are the ones pinned.
#include "TBSettings.h"
#include "TBTestString.h"
#include "TBUIImageCache.h"
#include "TBUIPBMButton.h"
#include "TBUIPBMColorHueSat.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPBMSkin.h"
#include "TBUIPBMSlider.h"
#include "TBUIPBMToggle.h"
#include "TBUIPImage.h"

#include <gtest/gtest.h>

namespace
{
struct Skin
{
    char16_t const* name;
    float borderX; // the nine-slice border along the width (0: drawn unscaled)
    float borderY;
};

Skin const kSkins[] = {
    {TBUIPBMButton::kNormalImage, 8, 8},
    {TBUIPBMButton::kHoverImage, 8, 8},
    {TBUIPBMButton::kDisabledImage, 8, 8},
    {TBUIPBMButton::kColorImage, 8, 8},
    {TBUIPBMButton::kColorHoverImage, 8, 8},
    {u"#Icons/Background_ProgressBar.png", 5, 4},
    {u"#Icons/ProgressBar.png#Multiply", 4, 3},
    {u"#Icons/ProgressBar.png", 4, 3},
    {u"#Icons/Background_ProgressBar_Large.png", 7, 7},
    {u"#Icons/ProgressBar_Large.png#Multiply", 6, 6},
    {u"#Icons/ProgressBar_Large.png", 6, 6},
    {TBUIPBMSlider::kBarImageH, 11, 4},
    {TBUIPBMSlider::kBarImageV, 4, 11},
    {TBUIPBMSlider::kBallImage, 4, 4},
    {TBUIPBMScrollBar::kVerticalImage, 4, 5},
    {TBUIPBMScrollBar::kHorizontalImage, 5, 4},
    {TBUIPBMToggle::kBackgroundImage, 0, 0},
    {TBUIPBMToggle::kLeftSelectorImage, 0, 0},
    {TBUIPBMToggle::kLeftIconImage, 0, 0},
    {TBUIPBMToggle::kRightSelectorImage, 0, 0},
    {TBUIPBMToggle::kRightIconImage, 0, 0},
    {TBUIPBMToggle::kBorderImage, 0, 0},
    {TBUIPBMColorHueSat::kBallImage, 0, 0},
};
} // namespace

TEST(TBUIPBMSkin, EveryPictureLoadsWithRoomBetweenItsBorders)
{
    for (Skin const& skin : kSkins)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(skin.name)));
        R<TBUIImage> const image = TBUIPImage::GetCachedImage(skin.name);
        ASSERT_TRUE(!!image);
        TBVector2 const size = image->GetSize();
        EXPECT_GE(size.x, 2.0f * skin.borderX + 1.0f);
        EXPECT_GE(size.y, 2.0f * skin.borderY + 1.0f);
        EXPECT_GT(size.x, 0.0f);
        EXPECT_GT(size.y, 0.0f);
    }
    // Every state of the button is cut by the normal picture's size: all share it.
    TBVector2 const button = TBUIPImage::GetCachedImageSize(TBUIPBMButton::kNormalImage);
    for (char16_t const* name : {TBUIPBMButton::kHoverImage, TBUIPBMButton::kDisabledImage,
                                 TBUIPBMButton::kColorImage, TBUIPBMButton::kColorHoverImage})
        EXPECT_EQ(TBUIPImage::GetCachedImageSize(name), button) << TBTestUTF8(TBString(name));
}

TEST(TBUIPBMSkin, SegmentsKeepTheBordersAndStretchTheMiddle)
{
    TBUIPainter::Stretch s[3];
    TBUIPBMSkin::Segments(40.0f, 8.0f, s);
    EXPECT_EQ(s[0].fixed, 8.0f);
    EXPECT_EQ(s[0].weight, 0.0f);
    EXPECT_EQ(s[1].fixed, 24.0f);
    EXPECT_EQ(s[1].weight, 1.0f);
    EXPECT_EQ(s[2].fixed, 8.0f);
    EXPECT_EQ(s[2].weight, 0.0f);
}

TEST(TBUIPBMSkin, MainColourParsesHexadecimal)
{
    TBSettings* style = TBSettings::Get(u"Config", u"Style");
    TBTDictionary<TBString, TBString> const saved = style->strings;
    style->strings.Set(u"MainColor", u"7f00ff00");
    EXPECT_EQ(TBUIPBMSkin::GetMainColor().GetValue(), 0x7F00FF00u);
    style->strings.Set(u"MainColor", u"FFe01010");
    EXPECT_EQ(TBUIPBMSkin::GetMainColor().GetValue(), 0xFFE01010u);
    style->strings = saved;
}
