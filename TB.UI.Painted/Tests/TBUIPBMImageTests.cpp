// The skinned image: the placeholder chosen by the configured product.
#include "TBSettings.h"
#include "TBUIPBMImage.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

namespace
{
// Each test writes the shared Product setting, so the fixture removes it afterwards to keep one
// test's product from reaching the next.
class TBUIPBMImageTest : public TBUIPSceneTest
{
protected:
    void SetUp() override
    {
        TBUIPSceneTest::SetUp();
        // Turned off after the base set-up and on again before the base tear-down, so the two
        // orders mirror each other.
        TBSettings::SetReading(false);
    }
    void TearDown() override
    {
        // Get reports through found whether the setting exists; the null case leaves none behind,
        // so removal depends on it.
        int found = 0;
        TBSettings* app = TBSettings::Get(u"Config", u"App");
        app->strings.Get(u"Product", found);
        if (found)
            app->strings.Remove(u"Product");
        TBSettings::SetReading(true);
        TBUIPSceneTest::TearDown();
    }
};
} // namespace

TEST_F(TBUIPBMImageTest, ProductChoosesThePlaceholder)
{
    struct Case
    {
        char16_t const* product; // null: no setting
        char16_t const* placeholder;
    };
    // The match is exact and case-sensitive: "VDT" has its own picture, while "vdt", an empty
    // string and an unknown name give the default.
    Case const cases[] = {
        {nullptr, u"tbcm://app/Tuvo/Resources/Images/PlaceHolderDefault.png"},
        {u"", u"tbcm://app/Tuvo/Resources/Images/PlaceHolderDefault.png"},
        {u"VDT", u"tbcm://app/Tuvo/Resources/Images/General/PlaceHolderVDT.png"},
        {u"VESKODUNE", u"tbcm://app/Tuvo/Resources/Images/General/PlaceHolderVeskoKalvoroBroken.png"},
        {u"vdt", u"tbcm://app/Tuvo/Resources/Images/PlaceHolderDefault.png"},
        {u"Other", u"tbcm://app/Tuvo/Resources/Images/PlaceHolderDefault.png"},
    };
    TBSettings* app = TBSettings::Get(u"Config", u"App");
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.product ? TBTestUTF8(TBString(c.product)) : "(none)");
        if (c.product)
            app->strings.Set(u"Product", c.product);
        else
            app->strings.Remove(u"Product");
        // A fresh scene and widget per case, made only after the product is set, so no earlier
        // choice carries over.
        TBUIPScene scene(40, 40);
        TBWUIWidget* widget = TBWUIWidget::Create(u"TBUIPBMImage", u"bm", R<TBWUIContainer>(scene.Root()));
        // Create returns the base type; the assertion after the conversion guards the dereference
        // below.
        R<TBUIPBMImage> image;
        image.SafeSet(R<TBObject>(widget));
        ASSERT_TRUE(!!image);
        EXPECT_EQ(TBTestUTF8(image->GetPlaceholderURL()), TBTestUTF8(TBString(c.placeholder)));
    }
}

TEST_F(TBUIPBMImageTest, RepositoryPlaceholderDrawsNothingWithoutTheRepository)
{
    TBSettings::Get(u"Config", u"App")->strings.Set(u"Product", u"VDT");
    TBUIPScene scene(40, 40);
    TBUIPBMImage* image = new TBUIPBMImage(u"bm", R<TBWUIContainer>(scene.Root()));
    ASSERT_EQ(image->Init(TBUIPElement(u"TBUIPBMImage", {{u"Placeholder", u"true"}})), 0u);
    scene.Render();
    for (u32 p : scene.Pixels())
        ASSERT_EQ(p, kWhite);
    // The image's own picture still shows.
    ASSERT_EQ(image->SetImageURL(Text(QuadrantPng("q.png", 4, 4))), 0u);
    scene.Render();
    // The 4 x 4 picture must be stretched over the 40 x 40 scene for these probes to hit its top
    // left and bottom right quadrants.
    EXPECT_EQ(scene.Pixel(5, 5), kRed);
    EXPECT_EQ(scene.Pixel(35, 35), kYellow);
}
