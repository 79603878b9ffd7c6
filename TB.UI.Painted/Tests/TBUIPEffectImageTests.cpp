// The effect image: its own background colour, the effect picture over the picture, the four
// stretch modes, the size, and its attributes' failures.
#include "TBUIPEffectImage.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

namespace
{
class TBUIPEffectImageTest : public TBUIPSceneTest
{
protected:
    void SetUp() override
    {
        TBUIPSceneTest::SetUp();
        // 20 x 10: left half red, right half blue.
        picture.SetObject(new TBUIImage);
        ASSERT_EQ(picture->Create(TBVector2(20.0f, 10.0f)), 0u);
        TBUIColor* pixels = picture->GetData().GetPixels();
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 20; x++)
                pixels[y * 20 + x] = TBUIColor(x < 10 ? kRed : kBlue);
    }
    TBObjectDeleteHandler<TBUIImage> picture;
};
} // namespace

TEST_F(TBUIPEffectImageTest, ModesPlaceThePicture)
{
    struct Probe
    {
        int x, y;
        u32 colour;
    };
    struct Case
    {
        char16_t const* stretch;
        std::vector<Probe> probes;
    };
    // 100 x 100.
    Case const cases[] = {
        {u"Full", {{2, 2, kRed}, {40, 97, kRed}, {60, 2, kBlue}, {97, 97, kBlue}}},
        // 100 x 50 centred: rows 25 to 74.
        {u"Fit", {{50, 20, kWhite}, {10, 30, kRed}, {90, 70, kBlue}, {50, 80, kWhite}}},
        {u"AspectRatio", {{50, 20, kWhite}, {10, 30, kRed}}},
        // 200 x 100 centred and clipped: the halves meet at column 50.
        {u"Fill", {{2, 2, kRed}, {40, 50, kRed}, {60, 50, kBlue}, {97, 97, kBlue}}},
        // Nine slices of the picture's size: margins of 2 keep their size at the edges.
        {u"2,2,2,2", {{1, 50, kRed}, {98, 50, kBlue}, {40, 50, kRed}, {60, 50, kBlue}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(c.stretch)));
        TBUIPScene scene(100, 100);
        TBUIPEffectImage* effect = new TBUIPEffectImage(u"e", R<TBWUIContainer>(scene.Root()));
        effect->SetImage(R<TBUIImage>(picture.Get()));
        ASSERT_EQ(effect->Init(TBUIPElement(u"TBUIPEffectImage", {{u"Stretch", c.stretch}})), 0u);
        scene.Render();
        for (Probe const& p : c.probes)
            EXPECT_TRUE(TBUIPNear(scene.Pixel(p.x, p.y), p.colour))
                << p.x << "," << p.y << ": " << std::hex << scene.Pixel(p.x, p.y);
    }
}

TEST_F(TBUIPEffectImageTest, BackgroundAndEffectPicture)
{
    TBUIPScene scene(100, 100);
    TBUIPEffectImage* effect = new TBUIPEffectImage(u"e", R<TBWUIContainer>(scene.Root()));
    // Nothing by default: a transparent background and no picture.
    EXPECT_EQ(effect->GetFillColor().GetValue(), 0x00FFFFFFu);
    EXPECT_EQ(effect->GetMinSize(), TBVector2(0.0f, 0.0f));
    scene.Render();
    for (u32 p : scene.Pixels())
        ASSERT_EQ(p, kWhite);
    // The background, then the fitted picture over it.
    effect->SetFillColor(TBUIColor(kYellow));
    effect->SetImage(R<TBUIImage>(picture.Get()));
    ASSERT_EQ(effect->SetStretch(u"Fit"), 0u);
    EXPECT_EQ(effect->GetMinSize(), TBVector2(20.0f, 10.0f));
    scene.Render();
    EXPECT_EQ(scene.Pixel(50, 10), kYellow);
    EXPECT_EQ(scene.Pixel(10, 50), kRed);
    // The effect picture is drawn instead, and gives the size.
    TBObjectDeleteHandler<TBUIImage> effectPicture(new TBUIImage);
    ASSERT_EQ(effectPicture->Create(TBVector2(5.0f, 5.0f)), 0u);
    ASSERT_EQ(effectPicture->Fill(TBUIColor(kGreen)), 0u);
    effect->SetEffectImage(R<TBUIImage>(effectPicture.Get()));
    EXPECT_EQ(effect->GetMinSize(), TBVector2(5.0f, 5.0f));
    scene.Render();
    EXPECT_EQ(scene.Pixel(50, 50), kGreen);
    EXPECT_EQ(scene.Pixel(10, 50), kGreen);
}

TEST_F(TBUIPEffectImageTest, AttributeFailures)
{
    struct Case
    {
        char16_t const* name;
        char16_t const* value;
        char const* id;
    };
    Case const cases[] = {
        {u"Stretch", u"1,2,3", "SetStretch.MalformedExpression"},
        {u"Stretch", u"Sideways", "SetStretch.MalformedExpression"},
        {u"Stretch-Cols", u"4/1/2", "Stretch.FromString.BadFormat"},
        {u"Stretch-Rows", u"x", "Stretch.FromString.BadFormat"},
        {u"Background", u"notacolour", "ParseHex.BadFormat"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(c.value)));
        TBUIPScene scene(20, 20);
        TBUIPEffectImage* effect = new TBUIPEffectImage(u"e", R<TBWUIContainer>(scene.Root()));
        effect->SetImage(R<TBUIImage>(picture.Get()));
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(effect->Init(TBUIPElement(u"TBUIPEffectImage", {{c.name, c.value}})), 1u);
        ASSERT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
        EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, c.id);
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
    // Segments without a picture: nothing happens.
    TBUIPScene scene(20, 20);
    TBUIPEffectImage* effect = new TBUIPEffectImage(u"e", R<TBWUIContainer>(scene.Root()));
    ASSERT_EQ(effect->SetStretch(u"1,1,1,1"), 0u);
    EXPECT_EQ(effect->GetStretchMode(), TBUIPEffectImage::StretchFull);
    EXPECT_EQ(effect->GetColumns().GetCount(), 0);
    // Any other mode number is Segments.
    effect->SetStretchMode(7);
    EXPECT_EQ(effect->GetStretchMode(), TBUIPEffectImage::StretchSegments);
}
