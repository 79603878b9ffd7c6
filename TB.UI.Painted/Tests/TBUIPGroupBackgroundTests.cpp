// The group box background: its picture and segments from the style sheet.
#include "TBUIPContainer.h"
#include "TBUIPGroupBackground.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

namespace
{
class TBUIPGroupBackgroundTest : public TBUIPSceneTest
{
};
} // namespace

TEST_F(TBUIPGroupBackgroundTest, DefaultStyleGivesAFramedNineSlicePicture)
{
    TBUIPScene scene(100, 60);
    TBWUIWidget* widget = TBWUIWidget::Create(u"TBUIPGroupBackground", u"g", R<TBWUIContainer>(scene.Root()));
    R<TBUIPGroupBackground> group;
    group.SafeSet(R<TBObject>(widget));
    ASSERT_TRUE(!!group);
    EXPECT_EQ(TBTestUTF8(group->GetImageURL()), "#Icons/GroupBox.png");
    EXPECT_EQ(group->GetStretchMode(), TBUIPImage::StretchSegments);
    ASSERT_EQ(group->GetColumns().GetCount(), 3);
    EXPECT_EQ(group->GetColumns()[1].fixed, 12.0f);
    EXPECT_EQ(group->GetRows()[2].fixed, 6.0f);
    scene.Render();
    // The outline runs round the whole widget; the inside is nearly white; the rounded corner
    // leaves the background.
    u32 const outline = 0xFFB0B0B0u;
    EXPECT_EQ(scene.Pixel(50, 0), outline);
    EXPECT_EQ(scene.Pixel(50, 59), outline);
    EXPECT_EQ(scene.Pixel(0, 30), outline);
    EXPECT_EQ(scene.Pixel(99, 30), outline);
    EXPECT_EQ(scene.Pixel(50, 30), 0xFFFAFAFAu);
    EXPECT_EQ(scene.Pixel(0, 0), kWhite);
}

TEST_F(TBUIPGroupBackgroundTest, StyleWithoutAPictureShowsNothing)
{
    struct Case
    {
        char16_t const* image;
        char16_t const* stretch;
        i32 mode;
    };
    Case const cases[] = {
        {u"", u"6,6,6,6", TBUIPImage::StretchSegments},
        // A stretch text that is no stretch leaves the image's full stretch, and no record.
        {u"", u"6,6", TBUIPImage::StretchFull},
        {u"", u"", TBUIPImage::StretchFull},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(c.stretch)));
        TBUIPScene scene(50, 50);
        // The style sheet of the subtree says so, before the default sheet.
        TBUIStyle style;
        style.SetValue(u"groupbox", u"image", c.image);
        style.SetValue(u"groupbox", u"stretch", c.stretch);
        TBUIPContainer* group = new TBUIPContainer(u"box", R<TBWUIContainer>(scene.Root()));
        (void)group->SetStyle(R<TBUIStyle>(&style));
        TBUIPGroupBackground* background = new TBUIPGroupBackground(u"g", R<TBWUIContainer>(group));
        EXPECT_TRUE(background->GetImageURL().IsEmpty());
        EXPECT_EQ(background->GetStretchMode(), c.mode);
        EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
        background->SetRect(TBRect(0, 0, 50, 50));
        scene.Render();
        for (u32 p : scene.Pixels())
            ASSERT_EQ(p, kWhite);
    }
}
