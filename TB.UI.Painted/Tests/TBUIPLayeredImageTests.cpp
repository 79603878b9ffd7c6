// The layered image: the layer over the picture by the same stretch mode, never turned; the over
// layer under the pointer; the faded layer while an alpha is set; the attributes through the
// published setters before the image's own.
#include "TBUIPLayeredImage.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

namespace
{
class TBUIPLayeredImageTest : public TBUIPSceneTest
{
protected:
    // A 4 x 4 picture: one colour in the top-left 2 x 2 block, transparent elsewhere.
    std::string Corner(std::string const& name, u32 colour)
    {
        std::vector<u32> argb(16, 0u);
        argb[0] = argb[1] = argb[4] = argb[5] = colour;
        return WritePng(name, 4, 4, argb);
    }

    TBUIPLayeredImage* Make(TBUIPScene& scene,
                            std::vector<std::pair<char16_t const*, char16_t const*>> const& a)
    {
        TBWUIWidget* widget =
            TBWUIWidget::Create(u"TBUIPLayeredImage", u"l", R<TBWUIContainer>(scene.Root()));
        R<TBUIPLayeredImage> layered;
        layered.SafeSet(R<TBObject>(widget));
        EXPECT_TRUE(!!layered);
        EXPECT_EQ(layered->Init(TBUIPElement(u"TBUIPLayeredImage", a)), 0u);
        return layered.Get();
    }
};
} // namespace

TEST_F(TBUIPLayeredImageTest, LayerIsDrawnOverThePictureByTheSameMode)
{
    TBString const base = Text(QuadrantPng("q.png", 8, 8));
    TBString const layer = Text(Corner("layer.png", kWhite));
    struct Case
    {
        char16_t const* stretch;
        int x, y;     // a probe
        u32 expected; // what shows there
    };
    // 40 x 20: Full covers it all, the layer's corner the left half of the top half; Fit
    // centres a 20 x 20 square at columns 10 to 29, the layer's corner its top-left quarter.
    // Probes keep off the smoothed edges between the scaled pixels.
    Case const cases[] = {
        {u"Full", 5, 2, kWhite}, {u"Full", 10, 4, kWhite}, {u"Full", 30, 3, kGreen}, {u"Full", 5, 16, kBlue},
        {u"Fit", 14, 4, kWhite}, {u"Fit", 26, 4, kGreen},  {u"Fit", 14, 16, kBlue},  {u"Fit", 5, 10, kWhite},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(c.stretch)) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        TBUIPScene scene(40, 20);
        TBUIPLayeredImage* layered =
            Make(scene,
                 {{u"LayerURL", layer.GetChars()}, {u"ImageURL", base.GetChars()}, {u"Stretch", c.stretch}});
        EXPECT_EQ(layered->GetLayerURL(), layer);
        scene.Render();
        EXPECT_TRUE(TBUIPNear(scene.Pixel(c.x, c.y), c.expected)) << std::hex << scene.Pixel(c.x, c.y);
    }
    // Without its layer the picture alone shows.
    TBUIPScene scene(40, 20);
    Make(scene, {{u"ImageURL", base.GetChars()}});
    scene.Render();
    EXPECT_EQ(scene.Pixel(5, 2), kRed);
}

TEST_F(TBUIPLayeredImageTest, LayerIsNeverTurned)
{
    TBString const base = Text(QuadrantPng("q.png", 8, 8));
    TBString const layer = Text(Corner("layer.png", kWhite));
    TBUIPScene scene(20, 20);
    Make(scene, {{u"LayerURL", layer.GetChars()},
                 {u"ImageURL", base.GetChars()},
                 {u"Stretch", u"Fit"},
                 {u"Rotate", u"1"}});
    scene.Render();
    // The picture turned a quarter (clockwise on screen): its red quadrant now at the top right,
    // under the layer's corner that stays at the top left.
    EXPECT_EQ(scene.Pixel(15, 4), kRed);
    EXPECT_EQ(scene.Pixel(4, 4), kWhite);
    EXPECT_EQ(scene.Pixel(4, 15), kYellow);
}

TEST_F(TBUIPLayeredImageTest, OverLayerWhileHovered)
{
    TBString const base = Text(QuadrantPng("q.png", 8, 8));
    TBString const layer = Text(Corner("layer.png", kWhite));
    TBString const over = Text(Corner("over.png", 0xFF000000u));
    TBUIPScene scene(40, 40);
    TBUIPLayeredImage* layered = Make(scene, {{u"LayerURL", layer.GetChars()},
                                              {u"OverLayerURL", over.GetChars()},
                                              {u"ImageURL", base.GetChars()}});
    scene.Render();
    EXPECT_EQ(scene.Pixel(5, 5), kWhite);
    scene.Mouse(TBPlat::EventKind::MouseMove, 30, 30);
    ASSERT_TRUE(layered->IsHovered());
    scene.Render();
    EXPECT_EQ(scene.Pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(scene.Pixel(30, 30), kYellow);
    // Neither pickable nor clickable: the plain layer, hovered or not.
    layered->SetPickable(false);
    scene.Render();
    EXPECT_EQ(scene.Pixel(5, 5), kWhite);
}

TEST_F(TBUIPLayeredImageTest, AlphaFadesTheLayerAndANewAlphaMakesTheCopyAgain)
{
    TBString const layer = Text(Corner("layer.png", 0xFF000000u));
    TBUIPScene scene(20, 20);
    TBUIPLayeredImage* layered = Make(scene, {{u"LayerURL", layer.GetChars()}});
    scene.Render();
    EXPECT_EQ(scene.Pixel(2, 2), 0xFF000000u);
    struct Case
    {
        i32 alpha;
        u32 expected; // black at alpha x 255 / 256 over white
    };
    Case const cases[] = {{128, 0xFF808080u}, {64, 0xFFC0C0C0u}, {255, 0xFF000000u}};
    for (Case const& c : cases)
    {
        layered->SetAlpha(c.alpha);
        scene.Render();
        u32 const shown = scene.Pixel(2, 2);
        EXPECT_TRUE(TBUIPNear(shown, c.expected)) << c.alpha << " " << std::hex << shown;
    }
}

TEST_F(TBUIPLayeredImageTest, InMemoryLayerAndTheImagesOwnFailures)
{
    TBUIPScene scene(20, 20);
    // The image's part fails (a bad segment list), yet Init succeeds; its record stays.
    TBUIPLayeredImage* layered = Make(scene, {{u"Stretch-Cols", u"7"}});
    ASSERT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "Stretch.FromString.BadFormat");
    TBError::GetCurrent().GetErrors().RemoveAll();
    layered->SetStretchMode(TBUIPImage::StretchFull);
    TBObjectDeleteHandler<TBUIImage> picture(new TBUIImage);
    ASSERT_EQ(picture->Create(TBVector2(2.0f, 2.0f)), 0u);
    ASSERT_EQ(picture->Fill(TBUIColor(kBlue)), 0u);
    layered->SetLayerImage(R<TBUIImage>(picture.Get()));
    EXPECT_EQ(layered->GetLayerImage(), R<TBUIImage>(picture.Get()));
    scene.Render();
    EXPECT_EQ(scene.Pixel(10, 10), kBlue);
    // A layer location wins over the picture in memory; one that does not load shows nothing.
    layered->SetLayerURL(Text("file://" + m_folder.File("missing.png")));
    scene.Render();
    EXPECT_EQ(scene.Pixel(10, 10), kWhite);
}
