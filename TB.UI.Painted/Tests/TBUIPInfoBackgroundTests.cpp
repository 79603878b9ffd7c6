// The information panel's background: the picture's left 180 and bottom 90 pixels keep their
// size at any size of the widget, and a picture smaller than those parts paints safely.
#include "TBUIImageData.h"
#include "TBUIPInfoBackground.h"
#include "TBUIPTestScene.h"
#include "TBUIPainterGDI_TB.h"

#include <gtest/gtest.h>

namespace
{
class TBUIPInfoBackgroundTest : public TBUIPSceneTest
{
};
} // namespace

TEST_F(TBUIPInfoBackgroundTest, FixedPartsKeepTheirSize)
{
    struct Case
    {
        int width, height;
    };
    Case const cases[] = {{500, 300}, {400, 400}, {320, 200}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TBUIPScene scene(c.width, c.height);
        TBWUIWidget* widget =
            TBWUIWidget::Create(u"TBUIPInfoBackground", u"i", R<TBWUIContainer>(scene.Root()));
        R<TBUIPInfoBackground> info;
        info.SafeSet(R<TBObject>(widget));
        ASSERT_TRUE(!!info);
        TBUIImageData const& picture = info->GetPicture().GetData();
        int const w = picture.GetWidth(), h = picture.GetHeight();
        ASSERT_GT(w, 180);
        ASSERT_GT(h, 90);
        scene.Render();
        auto source = [&](int x, int y) { return picture.GetPixels()[y * w + x].GetValue(); };
        // The bottom-left block, row for row and column for column.
        for (int y = 0; y < 90; y += 7)
            for (int x = 0; x < 180; x += 11)
                ASSERT_EQ(scene.Pixel(x, c.height - 90 + y), source(x, h - 90 + y)) << x << "," << y;
        // The bottom-right block keeps its rows; the left band keeps its columns.
        EXPECT_EQ(scene.Pixel(c.width - 1, c.height - 90), source(w - 1, h - 90));
        EXPECT_EQ(scene.Pixel(179, 0), source(179, 0));
        EXPECT_EQ(scene.Pixel(0, c.height - 91), source(0, h - 91));
    }
}

TEST_F(TBUIPInfoBackgroundTest, SmallerPicturesAndSizesPaintSafelyAndItTakesEveryPoint)
{
    struct Case
    {
        int pictureWidth, pictureHeight, width, height;
        bool bottomLeftDrawn; // the picture covers its fixed bottom-left block
    };
    // Narrower or lower than the fixed parts (the cut past the picture draws nothing there), and
    // a widget smaller than them.
    Case const cases[] = {{100, 60, 300, 200, false},
                          {300, 50, 300, 200, false},
                          {320, 200, 100, 50, true},
                          {320, 200, 0, 0, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pictureWidth) + " x " + std::to_string(c.pictureHeight));
        TBUIPScene scene(300, 200);
        TBUIPInfoBackground* info = new TBUIPInfoBackground(u"i", R<TBWUIContainer>(scene.Root()));
        ASSERT_EQ(info->GetPicture().Create(TBVector2(float(c.pictureWidth), float(c.pictureHeight))), 0u);
        ASSERT_EQ(info->GetPicture().Fill(TBUIColor(kBlue)), 0u);
        TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
        ASSERT_EQ(canvas->Create(TBVector2(300.0f, 200.0f)), 0u);
        info->SetRect(TBRect(0.0f, 0.0f, float(c.width), float(c.height)));
        TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
        info->Paint(painter);
        EXPECT_EQ(painter.GetStackDepth(), 0);
        if (c.bottomLeftDrawn)
        {
            EXPECT_EQ(canvas->GetData().GetPixels()[(c.height - 1) * 300].GetValue(), kBlue);
        }
    }
    TBUIPScene scene(50, 50);
    TBUIPInfoBackground* info = new TBUIPInfoBackground(u"i", R<TBWUIContainer>(scene.Root()));
    EXPECT_TRUE(info->HitTest(TBPoint2(-10.0f, 500.0f)));
    EXPECT_EQ(info->GetMinSize(), TBVector2(0.0f, 0.0f));
}

// The white "i" mark keeps its size and shape at every panel size, a low one as in the gallery
// included: it lies only in the part that is never stretched, so no row or column of it is
// squeezed into stray marks or drawn out.
TEST_F(TBUIPInfoBackgroundTest, TheMarkIsNeverStretched)
{
    constexpr u32 kMark = 0xFFF4F8FFu;
    struct Case
    {
        int width, height;
    };
    Case const cases[] = {{248, 100}, {240, 120}, {500, 300}, {180, 90}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TBUIPScene scene(c.width, c.height);
        TBUIPInfoBackground* info = new TBUIPInfoBackground(u"i", R<TBWUIContainer>(scene.Root()));
        TBUIImageData const& picture = info->GetPicture().GetData();
        int const w = picture.GetWidth(), h = picture.GetHeight();
        ASSERT_GT(w, 180);
        ASSERT_GT(h, 90);
        int marks = 0;
        for (int i = 0; i < w * h; i++)
            marks += picture.GetPixels()[i].GetValue() == kMark;
        ASSERT_GT(marks, 500);
        scene.Render();
        // Pixel for pixel the same mark, in the bottom-left corner.
        int shown = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                shown += scene.Pixel(x, y) == kMark;
        EXPECT_EQ(shown, marks);
        for (int y = 0; y < 90; y++)
            for (int x = 0; x < 180; x++)
                if (picture.GetPixels()[(h - 90 + y) * w + x].GetValue() == kMark)
                {
                    ASSERT_EQ(scene.Pixel(x, c.height - 90 + y), kMark) << x << "," << y;
                }
    }
}
