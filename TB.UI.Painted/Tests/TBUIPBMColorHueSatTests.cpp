// The skinned hue and saturation picker: the disk in 10 x 10 blocks and its disabled copy with
// alphas 0 and 128 only, rebuilt only when the size changes, the ball on the chosen point, drags
// that pick the block under the pointer and post Drag once, and no disk below one pixel.
#include "TBUIImageData.h"
#include "TBUIPBMColorHueSat.h"
#include "TBUIPImage.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"

#include <cmath>
#include <set>

namespace
{
using TBUIPSkinTest::kBack;

class TBUIPBMColorHueSatTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        Block(u"bg", TBRect(0, 0, kWidth, kHeight), kBack);
    }

    TBUIPBMColorHueSat* Make(TBRect const& rect)
    {
        picker = Add(new TBUIPBMColorHueSat(u"picker", R<TBWUIContainer>(root)), rect);
        events.Listen(picker, TBUIPWidget::EventDrag());
        root->SetLayoutDirty(true);
        Pump();
        return picker;
    }

    static u32 At(R<TBUIImage> const& image, int x, int y)
    {
        TBUIImageData const& data = image->GetData();
        return data.GetPixels()[size_t(y) * size_t(data.GetWidth()) + size_t(x)].GetValue();
    }

    TBUIPBMColorHueSat* picker = nullptr;
    TBUIPTestEvents events;
};
} // namespace

TEST_F(TBUIPBMColorHueSatTest, DiskInBlocksAndItsDisabledCopy)
{
    Make(TBRect(0, 0, 100, 80));
    EXPECT_EQ(picker->GetMinSize(), TBVector2(250, 250));
    root->Render();
    R<TBUIImage> const wheel = picker->GetWheelImage();
    R<TBUIImage> const disabled = picker->GetDisabledWheelImage();
    ASSERT_EQ(wheel->GetSize(), TBVector2(100, 80));
    // Every pixel of a block equals the block's first one.
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 100; x++)
            ASSERT_EQ(At(wheel, x, y), At(wheel, x - x % 10, y - y % 10)) << x << "," << y;
    // The centre block is near white, the rim's blocks hold their hue; corners are clear.
    u32 const centre = At(wheel, 50, 40);
    EXPECT_EQ(centre >> 24, 0xFFu);
    EXPECT_GT((centre >> 16) & 0xFF, 0xE0u);
    EXPECT_EQ(At(wheel, 0, 0), 0u);
    EXPECT_EQ(At(wheel, 99, 79), 0u);
    // Hue 0 (red) to the right of the centre, 180 (cyan) to the left.
    u32 const right = At(wheel, 85, 40);
    u32 const left = At(wheel, 15, 40);
    EXPECT_GT((right >> 16) & 0xFF, right & 0xFF);
    EXPECT_LT((left >> 16) & 0xFF, left & 0xFF);
    // The disabled copy: alphas 0 and 128 only, colours kept.
    std::set<u32> alphas;
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 100; x++)
        {
            alphas.insert(At(disabled, x, y) >> 24);
            EXPECT_EQ(At(disabled, x, y) & 0xFFFFFFu, At(wheel, x, y) & 0xFFFFFFu);
        }
    EXPECT_EQ(alphas, (std::set<u32>{0u, 128u}));
}

TEST_F(TBUIPBMColorHueSatTest, TheDiskIsRebuiltOnlyWhenTheSizeChanges)
{
    Make(TBRect(0, 0, 100, 80));
    root->Render();
    R<TBUIImage> const wheel = picker->GetWheelImage();
    u32 const built = wheel->GetChangeCount();
    picker->SetEnabled(false);
    root->Render();
    picker->SetEnabled(true);
    root->Render();
    EXPECT_EQ(wheel->GetChangeCount(), built);
    placement->places.Set(u"picker", TBRect(0, 0, 60, 60));
    root->SetLayoutDirty(true);
    root->Render();
    EXPECT_EQ(wheel->GetSize(), TBVector2(60, 60));
    EXPECT_NE(wheel->GetChangeCount(), built);
}

// Enabled the disk shows as built; disabled at half opacity with the soft rim gone.
TEST_F(TBUIPBMColorHueSatTest, DisabledShowsTheHalfOpaqueDisk)
{
    Make(TBRect(0, 0, 100, 100));
    picker->SetHueSaturation(0.0f, 0.0f);
    root->Render();
    u32 const enabled = Pixel(15, 50);
    picker->SetEnabled(false);
    root->Render();
    u32 const faded = Pixel(15, 50);
    EXPECT_NE(enabled, faded);
    // Half of the disk's colour over the background.
    u32 const disk = At(picker->GetWheelImage(), 15, 50);
    for (int shift : {0, 8, 16})
    {
        int const expected =
            int((((disk >> shift) & 0xFF) * 128 + ((kBack >> shift) & 0xFF) * 127 + 127) / 255);
        EXPECT_NEAR(int((faded >> shift) & 0xFF), expected, 3) << shift;
    }
}

// The ball's centre: (W/2 + cos(hue) W/2 s, H/2 + sin(hue) H/2 s), the picture centred on it.
TEST_F(TBUIPBMColorHueSatTest, TheBallSitsOnTheChosenPoint)
{
    Make(TBRect(0, 0, 100, 80));
    struct Case
    {
        float hue, saturation;
        TBPoint2 centre;
    };
    Case const cases[] = {{0, 0, TBPoint2(50, 40)},
                          {0, 1, TBPoint2(100, 40)},
                          {90, 0.5f, TBPoint2(50, 60)},
                          {180, 1, TBPoint2(0, 40)}};
    for (Case const& c : cases)
    {
        picker->SetHueSaturation(c.hue, c.saturation);
        TBPoint2 const p = picker->GetBallCentre();
        EXPECT_NEAR(p.x, c.centre.x, 0.01f) << c.hue;
        EXPECT_NEAR(p.y, c.centre.y, 0.01f) << c.hue;
    }
    ASSERT_EQ(TBUIPImage::GetCachedImageSize(TBUIPBMColorHueSat::kBallImage), TBVector2(24, 24));
    picker->SetHueSaturation(90.0f, 0.5f);
    root->Render();
    // The ring's white 10 pixels from the centre, above and to the right.
    EXPECT_TRUE(TBUIPNear(Pixel(50, 60 - 10), 0xFFFFFFFFu)) << std::hex << Pixel(50, 50);
    EXPECT_TRUE(TBUIPNear(Pixel(50 + 10, 60), 0xFFFFFFFFu));
}

TEST_F(TBUIPBMColorHueSatTest, DragsPickTheBlockUnderThePointer)
{
    Make(TBRect(0, 0, 200, 100));
    struct Case
    {
        TBPoint2 start;
        TBVector2 delta;
    };
    // The block centres: (x - x mod 10 + 5), normalised by the half sides.
    Case const cases[] = {
        {TBPoint2(100, 50), TBVector2(0, 0)},
        {TBPoint2(150, 50), TBVector2(40, 0)},
        {TBPoint2(0, 0), TBVector2(0, 0)},
        // Outside the disk: saturation 1 at the dragged angle.
        {TBPoint2(100, 50), TBVector2(300, 0)},
        {TBPoint2(100, 50), TBVector2(-250, 0)},
    };
    Case const& first = cases[0];
    picker->OnDrag(first.start, first.delta);
    EXPECT_EQ(events.Count("Drag"), 0);
    Pump();
    EXPECT_EQ(events.Count("Drag"), 1);
    // The block (100..110, 50..60): its centre (105, 55) is (0.05, 0.1) from the middle.
    EXPECT_NEAR(picker->GetHue(), 63.43f, 0.05f);
    EXPECT_NEAR(picker->GetSaturation(), std::sqrt(0.05f * 0.05f + 0.1f * 0.1f), 0.001f);
    for (size_t i = 1; i < sizeof cases / sizeof cases[0]; i++)
    {
        Case const& c = cases[i];
        picker->OnDrag(c.start, c.delta);
        float const px = c.start.x + c.delta.x;
        float const py = c.start.y + c.delta.y;
        float const nx = (px - std::fmod(px, 10.0f) + 5.0f - 100.0f) / 100.0f;
        float const ny = (py - std::fmod(py, 10.0f) + 5.0f - 50.0f) / 50.0f;
        EXPECT_NEAR(picker->GetHue(), std::atan2(ny, nx) * 180.0f / 3.14159265f, 0.01f) << i;
        EXPECT_NEAR(picker->GetSaturation(), std::min(1.0f, std::sqrt(nx * nx + ny * ny)), 0.001f) << i;
        if (i >= 3)
        {
            EXPECT_EQ(picker->GetSaturation(), 1.0f) << i;
        }
    }
    // Several steps in one turn post one Drag.
    Pump();
    EXPECT_EQ(events.Count("Drag"), 2);
    // Two points of one block pick the same.
    picker->OnDrag(TBPoint2(131, 62), TBVector2(0, 0));
    float const hue = picker->GetHue();
    float const saturation = picker->GetSaturation();
    picker->OnDrag(TBPoint2(130, 60), TBVector2(9, 9));
    EXPECT_EQ(picker->GetHue(), hue);
    EXPECT_EQ(picker->GetSaturation(), saturation);
}

// Below one pixel across there is no disk: nothing built or drawn, and drags change nothing.
TEST_F(TBUIPBMColorHueSatTest, NoDiskBelowOnePixel)
{
    Make(TBRect(10, 10, 10.5f, 90));
    picker->SetHueSaturation(30.0f, 0.5f);
    root->Render();
    EXPECT_EQ(picker->GetWheelImage()->GetSize(), TBVector2(0, 0));
    EXPECT_EQ(Pixel(10, 50), kBack);
    picker->OnDrag(TBPoint2(0, 0), TBVector2(5, 5));
    Pump();
    EXPECT_EQ(picker->GetHue(), 30.0f);
    EXPECT_EQ(events.Count("Drag"), 0);
}
