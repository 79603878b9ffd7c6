// The hue and saturation field: the field it computes (white centre, saturated rim, hue by the
// angle with y downwards), its disabled copy, one computation per size, drags through the root
// and the events they post, the marker, and sizes below one pixel.
#include "TBUIPColorHueSat.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Renders the hue and saturation field at known sizes and checks the images it computes, the
// pixels it shows and the values that drags give it. Angles and distances are measured from the
// centre, (60, 60) at the usual size of 120 by 120. The images are read after a render, which is
// when they are built for the current size. Drags come either as mouse input through the scene or
// as direct calls, whose events arrive only after Settle; the listener logs them as letters.
struct Posted : public TBObject
{
    TB_CLASS(Posted, TBObject)
public:
    void Connect(TBUIPWidget* widget)
    {
        widget->Connect(R<TBObject>(this), TBUIPWidget::EventDragStart(), &Posted::OnStart, R<TBObject>());
        widget->Connect(R<TBObject>(this), TBUIPWidget::EventDrag(), &Posted::OnDrag, R<TBObject>());
        widget->Connect(R<TBObject>(this), TBUIPWidget::EventDragEnd(), &Posted::OnEnd, R<TBObject>());
    }
    void OnStart(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "S"; }
    void OnDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "d"; }
    void OnEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "E"; }
    std::string log;
};

class TBUIPColorHueSatTest : public TBUIPSceneTest
{
protected:
    // Reads one pixel from rows stored top to bottom: at a width of 120, (117, 60) is index 60 *
    // 120 + 117 = 7317. Nothing checks the range, so x and y must lie inside the image.
    static TBUIColor At(R<TBUIImage> const& image, int x, int y)
    {
        TBUIImageData const& data = image->GetData();
        return data.GetPixels()[size_t(y) * size_t(data.GetWidth()) + size_t(x)];
    }
};
} // namespace

TEST_F(TBUIPColorHueSatTest, TheFieldHasAWhiteCentreASaturatedRimAndTheHueByAngle)
{
    TBUIPScene scene(120, 120);
    TBUIPColorHueSat* field = new TBUIPColorHueSat(u"hs", R<TBWUIContainer>(scene.Root()));
    EXPECT_EQ(field->GetMinSize(), TBVector2(120, 120));
    scene.Render();
    R<TBUIImage> const wheel = field->GetWheelImage();
    // Fatal, because the probes below index the image with coordinates meant for 120 by 120.
    ASSERT_EQ(wheel->GetSize(), TBVector2(120, 120));
    EXPECT_EQ(At(wheel, 60, 60).GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(At(wheel, 0, 0).GetValue(), 0u) << "outside the circle";

    struct Probe
    {
        int x, y;
        float hue; // degrees as GetHSL gives them
    };
    // y grows downwards: 90 degrees lies below the centre.
    Probe const probes[] = {{117, 60, 0.0f}, {60, 117, 90.0f}, {3, 60, 180.0f}, {60, 3, 270.0f}};
    // The probes lie 57 pixels from the centre on a radius of 60: close enough to the rim for
    // nearly full saturation, and still inside the part that fades.
    for (Probe const& p : probes)
    {
        SCOPED_TRACE(p.hue);
        float a = 0, h = 0, s = 0, l = 0;
        At(wheel, p.x, p.y).GetHSL(a, h, s, l);
        EXPECT_EQ(a, 1.0f);
        // Distance on the circle of hues, so that 359 counts as 1 degree from 0 and not 359.
        // Adding 720 keeps the dividend positive, since fmod returns the sign of its dividend.
        float const d = std::fmod(h - p.hue + 720.0f, 360.0f);
        EXPECT_LT(std::min(d, 360.0f - d), 2.0f) << h;
        EXPECT_GT(s, 0.9f);
        EXPECT_NEAR(l, 0.5f, 0.02f);
        // What was presented is the field.
        EXPECT_TRUE(TBUIPNear(scene.Pixel(p.x, p.y), At(wheel, p.x, p.y).GetValue()));
    }
    // The rim fades over about one pixel.
    EXPECT_LT(At(wheel, 119, 60).GetAlpha(), 0xFFu);
}

TEST_F(TBUIPColorHueSatTest, DisabledItShowsTheHalfTransparentCopy)
{
    TBUIPScene scene(120, 120);
    TBUIPColorHueSat* field = new TBUIPColorHueSat(u"hs", R<TBWUIContainer>(scene.Root()));
    field->SetEnabled(false);
    scene.Render();
    R<TBUIImage> const wheel = field->GetWheelImage();
    R<TBUIImage> const disabled = field->GetDisabledWheelImage();
    ASSERT_EQ(disabled->GetSize(), wheel->GetSize());
    int faint = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 120; x++)
        {
            u32 const full = At(wheel, x, y).GetValue();
            u32 const half = At(disabled, x, y).GetValue();
            // The mask keeps the colour bytes and only the top bit of alpha: 0xFF and 0x90 both
            // become 0x80, while 0x7F becomes 0. Fatal, so one wrong image doesn't report
            // thousands of pixels.
            ASSERT_EQ(half, full & 0x80FFFFFFu) << x << "," << y;
            // Counts the pixels with an alpha from 1 to 0x7F, the ones the mask turns fully
            // transparent.
            faint += (full >> 24) != 0 && (full >> 24) < 0x80 ? 1 : 0;
        }
    EXPECT_GT(faint, 0) << "a faint rim turns transparent";
    // The centre, white at half opacity over the white root; a saturated red at half opacity.
    EXPECT_EQ(scene.Pixel(60, 60), 0xFFFFFFFFu);
    u32 const rim = scene.Pixel(110, 60);
    u32 const full = At(wheel, 110, 60).GetValue();
    // The expected pixel is white mixed with the field's colour at 128 / 255, the opacity that
    // alpha 0x80 stands for. The colour is made opaque first so that its own alpha doesn't enter
    // the mix; a channel of 0 comes out at about 127.
    EXPECT_TRUE(TBUIPNear(
        rim, TBUIColor(0xFFFFFFFFu).Interpolate(TBUIColor(full | 0xFF000000u), 128.0f / 255.0f).GetValue()))
        << std::hex << rim;
}

TEST_F(TBUIPColorHueSatTest, TheFieldIsComputedOncePerSize)
{
    TBUIPScene scene(120, 120);
    TBUIPColorHueSat* field = new TBUIPColorHueSat(u"hs", R<TBWUIContainer>(scene.Root()));
    scene.Render();
    // A new choice and then the disabled state each change what is painted but not the size, so
    // three renders share one computation, the disabled copy included.
    field->SetHueSaturation(45.0f, 0.5f);
    scene.Render();
    field->SetEnabled(false);
    scene.Render();
    EXPECT_EQ(field->GetBuildCount(), 1u);
    // The fraction is dropped: a width of 80.5 gives an image 80 pixels wide.
    field->SetRect(TBRect(0, 0, 80.5f, 60));
    ASSERT_EQ(scene.Root()->Render(), 0u);
    EXPECT_EQ(field->GetBuildCount(), 2u);
    EXPECT_EQ(field->GetWheelImage()->GetSize(), TBVector2(80, 60));
}

TEST_F(TBUIPColorHueSatTest, DragsSetHueAndSaturationAndPostTheirEvents)
{
    struct Case
    {
        int x, y; // where the drag ends, from the centre (60, 60)
        // In degrees from the angle of the offset, negative above the centre: (30, 30) is (-30,
        // -30) from it, which gives -135 and not 225.
        float hue;
        // Distance from the centre over the radius of 60, held at 1: (30, 30) gives 42.43 / 60 =
        // 0.707, and (200, 60) would give 2.33.
        float saturation;
    };
    Case const cases[] = {
        {90, 60, 0.0f, 0.5f},
        {60, 120, 90.0f, 1.0f},
        {30, 30, -135.0f, std::sqrt(0.5f)},
        {200, 60, 0.0f, 1.0f}, // outside the circle and the widget: saturation stays 1
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TBUIPScene scene(120, 120);
        TBUIPColorHueSat* field = new TBUIPColorHueSat(u"hs", R<TBWUIContainer>(scene.Root()));
        Posted posted;
        posted.Connect(field);
        scene.Render();
        scene.Mouse(TBPlat::EventKind::MouseDown, 60, 60);
        scene.Mouse(TBPlat::EventKind::MouseDrag, 60, 60);
        // A stop on the way with another hue, so the checks pass only if the last position wins.
        scene.Mouse(TBPlat::EventKind::MouseDrag, 70, 70);
        scene.Mouse(TBPlat::EventKind::MouseDrag, c.x, c.y);
        scene.Mouse(TBPlat::EventKind::MouseUp, c.x, c.y);
        EXPECT_NEAR(field->GetHue(), c.hue, 0.01f);
        EXPECT_NEAR(field->GetSaturation(), c.saturation, 0.001f);
        EXPECT_EQ(posted.log, "SdE");
    }
}

TEST_F(TBUIPColorHueSatTest, DragsPostNotFireAndDuplicatesAreSkipped)
{
    TBUIPScene scene(120, 120);
    TBUIPColorHueSat* field = new TBUIPColorHueSat(u"hs", R<TBWUIContainer>(scene.Root()));
    Posted posted;
    posted.Connect(field);
    scene.Render();
    field->OnDragStart(TBPoint2(60, 60));
    field->OnDrag(TBPoint2(60, 60), TBVector2(10, 0));
    field->OnDrag(TBPoint2(60, 60), TBVector2(20, 0));
    field->OnDragEnd(TBPoint2(60, 60), TBVector2(20, 0));
    // The handlers haven't run yet, although all four calls have returned: the events are queued,
    // not fired from inside the call.
    EXPECT_EQ(posted.log, "");
    TBUIPScene::Settle();
    // Two drags were made before the queue ran, yet only one "d" arrives.
    EXPECT_EQ(posted.log, "SdE");
}

TEST_F(TBUIPColorHueSatTest, TheMarkerShowsTheChoiceAndTheHoverRing)
{
    TBUIPScene scene(120, 120);
    TBUIPColorHueSat* field = new TBUIPColorHueSat(u"hs", R<TBWUIContainer>(scene.Root()));
    // Hue 0, saturation 0.5: the marker 30 pixels right of the centre.
    field->SetHueSaturation(0.0f, 0.5f);
    scene.Render();
    EXPECT_EQ(scene.Pixel(89, 59), 0xFF000000u);
    // Checked before the pointer enters, so that the white found here later can only come from
    // hovering.
    EXPECT_NE(scene.Pixel(88, 58), 0xFFFFFFFFu);
    // 70 pixels from the marker: being anywhere over the field brings up the ring, not just being
    // near the marker.
    scene.Mouse(TBPlat::EventKind::MouseMove, 20, 60);
    scene.Render();
    EXPECT_TRUE(field->IsHovered());
    EXPECT_EQ(scene.Pixel(88, 58), 0xFFFFFFFFu) << "the white ring around it";
    EXPECT_EQ(scene.Pixel(89, 59), 0xFF000000u);
}

TEST_F(TBUIPColorHueSatTest, BelowOnePixelNoFieldAndNoDrag)
{
    // No width, half a pixel of height, and exactly one pixel each way, the smallest size that
    // still gets a field.
    for (TBRect const& rect : {TBRect(0, 0, 0, 50), TBRect(0, 0, 50, 0.5f), TBRect(0, 0, 1, 1)})
    {
        TBUIPScene scene(120, 120);
        TBUIPColorHueSat* field = new TBUIPColorHueSat(u"hs", R<TBWUIContainer>(scene.Root()));
        ASSERT_EQ(scene.Root()->Render(), 0u); // laid out: the rectangle stays as set now
        EXPECT_EQ(field->GetBuildCount(), 1u);
        field->SetRect(rect);
        ASSERT_EQ(scene.Root()->Render(), 0u);
        field->OnDrag(TBPoint2(0, 0), TBVector2(0.25f, 0.25f));
        bool const whole = rect.GetWidth() >= 1.0f && rect.GetHeight() >= 1.0f;
        EXPECT_EQ(field->GetBuildCount(), whole ? 2u : 1u);
        // Below one pixel the image of the earlier size stays, so it still measures 120 by 120; at
        // one pixel it is rebuilt as 1 by 1.
        EXPECT_EQ(field->GetWheelImage()->GetSize(),
                  whole ? rect.GetWidth() == 1.0f ? TBVector2(1, 1) : TBVector2() : TBVector2(120, 120));
        if (!whole)
        {
            EXPECT_EQ(field->GetHue(), 0.0f);
            EXPECT_EQ(field->GetSaturation(), 0.0f);
        }
        // At one pixel the radius is only half a pixel; the hue must still be a number there,
        // neither infinite nor NaN.
        EXPECT_TRUE(std::isfinite(field->GetHue()));
    }
}
