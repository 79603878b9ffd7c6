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
    {TBUIPBMButton::NormalImage, 8, 8},     {TBUIPBMButton::HoverImage, 8, 8},
    {TBUIPBMButton::DisabledImage, 8, 8},   {TBUIPBMButton::ColorImage, 8, 8},
    {TBUIPBMButton::ColorHoverImage, 8, 8},
    {u"#Icons/Background_ProgressBar.png", 5, 4},
    {u"#Icons/ProgressBar.png#Multiply", 4, 3},
    {u"#Icons/ProgressBar.png", 4, 3},
    {u"#Icons/Background_ProgressBar_Large.png", 7, 7},
    {u"#Icons/ProgressBar_Large.png#Multiply", 6, 6},
    {u"#Icons/ProgressBar_Large.png", 6, 6},
    {TBUIPBMSlider::BarImageH, 11, 4},
    {TBUIPBMSlider::BarImageV, 4, 11},
    {TBUIPBMSlider::BallImage, 4, 4},
    {TBUIPBMScrollBar::VerticalImage, 4, 5},
    {TBUIPBMScrollBar::HorizontalImage, 5, 4},
    {TBUIPBMToggle::BackgroundImage, 0, 0},
    {TBUIPBMToggle::LeftSelectorImage, 0, 0},
    {TBUIPBMToggle::LeftIconImage, 0, 0},
    {TBUIPBMToggle::RightSelectorImage, 0, 0},
    {TBUIPBMToggle::RightIconImage, 0, 0},
    {TBUIPBMToggle::BorderImage, 0, 0},
    {TBUIPBMColorHueSat::BallImage, 0, 0},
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
    TBVector2 const button = TBUIPImage::GetCachedImageSize(TBUIPBMButton::NormalImage);
    for (char16_t const* name : {TBUIPBMButton::HoverImage, TBUIPBMButton::DisabledImage,
                                 TBUIPBMButton::ColorImage, TBUIPBMButton::ColorHoverImage})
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
