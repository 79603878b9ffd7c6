// The icon: its three layouts' sizes and looks, the active look (highlighted XOR pressed), the
// recoloured copy, its attributes and its clicks.
#include "TBPlatCursor.h"
#include "TBUIImageData.h"
#include "TBUIPIcon.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class IconClicks : public TBObject
{
    TB_CLASS(IconClicks, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { calls++; }
    int calls = 0;
};

class TBUIPIconTest : public TBUIPSceneTest
{
protected:
    // A picture of one opaque colour, its top-left pixel transparent when asked.
    static TBUIImage* Solid(int width, int height, u32 colour, bool clearCorner = false)
    {
        TBUIImage* image = new TBUIImage;
        EXPECT_EQ(image->Create(TBVector2(float(width), float(height))), 0u);
        EXPECT_EQ(image->Fill(TBUIColor(colour)), 0u);
        if (clearCorner)
            image->GetData().GetPixels()[0] = TBUIColor(0u);
        return image;
    }

    // Distinct colours for the picture-less looks.
    static void Colour(TBUIPIcon* icon)
    {
        (void)icon->SetStyleValue(u"icon", u"background-active", u"ffe01010");
        (void)icon->SetStyleValue(u"icon", u"background-over", u"ff10c020");
        (void)icon->SetStyleValue(u"icon", u"shiny", u"false");
    }
};
} // namespace

TEST_F(TBUIPIconTest, SizesByLayout)
{
    TBUIPScene scene(200, 100);
    TBUIPIcon* icon = new TBUIPIcon(u"icon", R<TBWUIContainer>(scene.Root()));
    icon->SetTitle(u"Open the file");
    auto title = [&]
    {
        TBVector2 size(1000.0f, 1000.0f);
        icon->MeasureText(icon->GetIconFont(), icon->GetTitle(), size);
        return TBVector2(size.x + 8.0f, size.y + 8.0f);
    };
    TBVector2 const t = title();
    ASSERT_GT(t.x, 20.0f);
    // Without a picture: the title.
    EXPECT_EQ(icon->GetMinSize(), t);
    icon->SetImage(Solid(32, 32, kBlue));
    EXPECT_EQ(icon->GetMinSize(), TBVector2(32.0f, 32.0f));
    icon->SetLayout(TBUIPIcon::LayoutLarge);
    EXPECT_EQ(icon->GetMinSize(), TBVector2(std::max(t.x, 32.0f), t.y + 32.0f));
    icon->SetLayout(TBUIPIcon::LayoutLargeText);
    TBVector2 const large = title(); // the other selector's font
    EXPECT_EQ(icon->GetMinSize(), TBVector2(large.x + 32.0f, std::max(large.y, 32.0f)));
    EXPECT_NE(large, t);
    icon->SetLayout(7);
    EXPECT_EQ(icon->GetMinSize(), TBVector2(0.0f, 0.0f));
}

TEST_F(TBUIPIconTest, RecolouredCopyTakesTheHighlightHueAndSaturation)
{
    TBUIPScene scene(40, 40);
    TBUIPIcon* icon = new TBUIPIcon(u"icon", R<TBWUIContainer>(scene.Root()));
    icon->SetHighlightColor(TBUIColor(0xFFE01010u));
    // A grey ramp with one half-transparent pixel.
    TBUIImage* picture = Solid(4, 1, 0xFF404040u);
    picture->GetData().GetPixels()[1] = TBUIColor(0xFF808080u);
    picture->GetData().GetPixels()[2] = TBUIColor(0x80C0C0C0u);
    icon->SetImage(picture);
    R<TBUIImage> const copy = icon->GetHighlightedImage();
    ASSERT_TRUE(!!copy);
    float ha, hh, hs, hl;
    TBUIColor(0xFFE01010u).GetHSL(ha, hh, hs, hl);
    for (int i = 0; i < 3; i++)
    {
        float a, h, s, l, oa, oh, os, ol;
        copy->GetData().GetPixels()[i].GetHSL(a, h, s, l);
        picture->GetData().GetPixels()[i].GetHSL(oa, oh, os, ol);
        EXPECT_NEAR(h, hh, 2.0f) << i;
        EXPECT_NEAR(s, hs, 0.02f) << i;
        EXPECT_NEAR(l, ol, 0.01f) << i;
        EXPECT_NEAR(a, oa, 0.01f) << i;
    }
    // A transparent top-left pixel, or no pixels: no copy.
    icon->SetImage(Solid(4, 4, 0xFF404040u, true));
    EXPECT_FALSE(!!icon->GetHighlightedImage());
    icon->SetImage(new TBUIImage);
    EXPECT_FALSE(!!icon->GetHighlightedImage());
    icon->SetImage(nullptr);
    EXPECT_FALSE(!!icon->GetImage());
    // A later colour alone does not make the copy again.
    icon->SetImage(Solid(4, 4, 0xFF404040u));
    u32 const before = icon->GetHighlightedImage()->GetData().GetPixels()[5].GetValue();
    icon->SetHighlightColor(TBUIColor(0xFF2030D0u));
    EXPECT_EQ(icon->GetHighlightedImage()->GetData().GetPixels()[5].GetValue(), before);
}

TEST_F(TBUIPIconTest, ActiveIsHighlightedXorPressed)
{
    struct Case
    {
        bool enabled, highlighted, hover, press;
        u32 corner; // the picture-less icon's background
    };
    u32 const active = 0xFFE01010u, over = 0xFF10C020u;
    Case const cases[] = {
        {true, false, false, false, kWhite}, {true, false, true, false, over},
        {true, false, true, true, active},   {true, true, false, false, active},
        {true, true, true, true, over},      {false, false, true, false, kWhite},
        {false, true, false, false, kWhite}, {false, false, true, true, kWhite},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.enabled) + std::to_string(c.highlighted) + std::to_string(c.hover) +
                     std::to_string(c.press));
        TBUIPScene scene(60, 30);
        TBUIPIcon* icon = new TBUIPIcon(u"icon", R<TBWUIContainer>(scene.Root()));
        Colour(icon);
        icon->SetTitle(u"Wide");
        icon->SetHighlighted(c.highlighted);
        icon->SetEnabled(c.enabled);
        if (c.hover)
            scene.Mouse(TBPlat::EventKind::MouseMove, 30, 15);
        if (c.press)
            scene.Mouse(TBPlat::EventKind::MouseDown, 30, 15);
        scene.Render();
        EXPECT_EQ(scene.Pixel(1, 1), c.corner) << std::hex << scene.Pixel(1, 1);
        // A disabled icon is never pressed, yet a highlighted one counts as active.
        EXPECT_EQ(icon->IsActive(), c.highlighted != (c.press && c.hover && c.enabled));
        // The title is drawn in every state.
        std::vector<u32> const pixels = scene.Pixels();
        EXPECT_LT(TBUIPCountNear(pixels, c.corner), int(pixels.size()));
    }
}

TEST_F(TBUIPIconTest, LooksOfThePictureLayouts)
{
    TBUIPScene scene(80, 60);
    TBUIPIcon* icon = new TBUIPIcon(u"icon", R<TBWUIContainer>(scene.Root()));
    icon->SetHighlightColor(TBUIColor(0xFF2030D0u));
    icon->SetImage(Solid(20, 20, 0xFF808080u));
    icon->SetTitle(u"Go");
    // The icon alone, at the top-left, unscaled.
    scene.Render();
    EXPECT_EQ(scene.Pixel(10, 10), 0xFF808080u);
    EXPECT_EQ(scene.Pixel(30, 10), kWhite);
    // Highlighted: the recoloured copy.
    icon->SetHighlighted(true);
    scene.Render();
    u32 const recoloured = scene.Pixel(10, 10);
    EXPECT_NE(recoloured, 0xFF808080u);
    EXPECT_GT(recoloured & 0xFFu, (recoloured >> 16) & 0xFFu); // bluish
    // Large: the picture centred at the top; the title area below in the highlight colour.
    icon->SetLayout(TBUIPIcon::LayoutLarge);
    scene.Render();
    EXPECT_EQ(scene.Pixel(40, 10), recoloured);
    EXPECT_EQ(scene.Pixel(5, 10), kWhite);
    EXPECT_EQ(scene.Pixel(2, 58), 0xFF2030D0u);
    // Not highlighted: the control's background colour under the title.
    icon->SetHighlighted(false);
    icon->SetBackgroundColor(TBUIColor(kYellow));
    scene.Render();
    EXPECT_EQ(scene.Pixel(40, 10), 0xFF808080u);
    EXPECT_EQ(scene.Pixel(2, 58), kYellow);
    // The title's colour under the pointer: the highlight colour over the background, the
    // contrast colour over the highlight colour (in which the title would vanish).
    // Title pixels nearer the text colour than the background's.
    auto titleInk = [&](u32 colour, u32 background)
    {
        auto distance = [](u32 a, u32 b)
        {
            int d = 0;
            for (int shift : {0, 8, 16})
                d += std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu));
            return d;
        };
        int count = 0;
        for (int y = 20; y < 60; y++)
            for (int x = 0; x < 80; x++)
                count +=
                    distance(scene.Pixel(x, y), colour) < distance(scene.Pixel(x, y), background) ? 1 : 0;
        return count;
    };
    icon->SetTitle(u"Go Go Go");
    icon->OnEnter();
    scene.Render();
    EXPECT_GT(titleInk(0xFF2030D0u, kYellow), 5);
    icon->SetHighlighted(true);
    scene.Render();
    EXPECT_GT(titleInk(kWhite, 0xFF2030D0u), 5);
    icon->OnLeave();
    icon->SetHighlighted(false);
    icon->SetTitle(u"Go");
    // LargeText: the picture at the left, the title beside it.
    icon->SetLayout(TBUIPIcon::LayoutLargeText);
    scene.Render();
    EXPECT_EQ(scene.Pixel(10, 10), 0xFF808080u);
    int ink = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 24; x < 80; x++)
            ink += scene.Pixel(x, y) != kWhite ? 1 : 0;
    EXPECT_GT(ink, 5);
}

TEST_F(TBUIPIconTest, Attributes)
{
    TBUIPScene scene(60, 60);
    TBUIPIcon* icon = new TBUIPIcon(u"icon", R<TBWUIContainer>(scene.Root()));
    EXPECT_EQ(TBTestUTF8(icon->GetTitle()), "icon");
    ASSERT_EQ(icon->Init(TBUIPElement(u"TBUIPIcon", {{u"HighlightColor", u"ff102030"},
                                                     {u"Icon", u"Icons/ButtonN.png"},
                                                     {u"Mode", u"Large"},
                                                     {u"bg", u"ff202020"},
                                                     {u"Label", u"Start"}})),
              0u);
    EXPECT_EQ(icon->GetHighlightColor().GetValue(), 0xFF102030u);
    ASSERT_TRUE(!!icon->GetImage());
    EXPECT_EQ(icon->GetImage()->GetSize(), TBVector2(24.0f, 24.0f));
    EXPECT_EQ(icon->GetLayout(), TBUIPIcon::LayoutLarge);
    EXPECT_EQ(icon->GetBackgroundColor().GetValue(), 0xFF202020u);
    EXPECT_EQ(icon->GetTextColor().GetValue(), 0xFFFFFFFFu); // the contrast of a dark colour
    EXPECT_EQ(TBTestUTF8(icon->GetTitle()), "Start");
    // A bad highlight colour is ignored; a missing resource leaves an empty picture; "LargeText"
    // takes the description, by default the title, by default the name.
    ASSERT_EQ(icon->Init(TBUIPElement(
                  u"TBUIPIcon",
                  {{u"HighlightColor", u"navy"}, {u"Icon", u"Icons/Missing.png"}, {u"Mode", u"LargeText"}})),
              0u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_EQ(icon->GetHighlightColor().GetValue(), 0xFF102030u);
    ASSERT_TRUE(!!icon->GetImage());
    EXPECT_EQ(icon->GetImage()->GetSize(), TBVector2(0.0f, 0.0f));
    EXPECT_EQ(icon->GetLayout(), TBUIPIcon::LayoutLargeText);
    EXPECT_EQ(TBTestUTF8(icon->GetTitle()), "icon");
    ASSERT_EQ(icon->Init(TBUIPElement(u"TBUIPIcon", {{u"Mode", u"Small"}})), 0u);
    EXPECT_EQ(icon->GetLayout(), TBUIPIcon::LayoutIcon);
    // Failures: a repository picture that cannot be opened, a background that is no colour.
    struct Case
    {
        char16_t const* name;
        char16_t const* value;
    };
    Case const failing[] = {{u"Icon", u"tbcm://app/none.png"}, {u"bg", u"grey"}, {u"Background", u"zz"}};
    for (Case const& c : failing)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(icon->Init(TBUIPElement(u"TBUIPIcon", {{c.name, c.value}})), 1u)
            << TBTestUTF8(TBString(c.value));
        EXPECT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
    }
    TBError::GetCurrent().GetErrors().RemoveAll();
}

TEST_F(TBUIPIconTest, EveryClickFiresWhileEnabledAndTheHandShows)
{
    TBUIPScene scene(60, 30);
    TBUIPIcon* icon = new TBUIPIcon(u"icon", R<TBWUIContainer>(scene.Root()));
    IconClicks counter;
    icon->Connect(R<TBObject>(&counter), TBUIPWidget::EventClick(), &IconClicks::On, R<TBObject>());
    scene.Render();
    scene.Mouse(TBPlat::EventKind::MouseMove, 30, 15);
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::PointingHand);
    // Two quick clicks are two Clicks.
    scene.Click(30, 15);
    scene.Click(30, 15);
    EXPECT_EQ(counter.calls, 2);
    scene.Mouse(TBPlat::EventKind::MouseMove, 100, 100);
    icon->SetEnabled(false);
    scene.Mouse(TBPlat::EventKind::MouseMove, 30, 15);
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::Arrow);
    scene.Click(30, 15);
    EXPECT_EQ(counter.calls, 2);
}
