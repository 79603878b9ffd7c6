// The skinned button: its state table by pixel probes (gray and tinted pictures, the title
// colours), the main colour read without raising, the label levels and sizes of "Mode", and the
// pictures of the whole skinned family loading at sizes their borders fit.
#include "TBError.h"
#include "TBSettings.h"
#include "TBTestString.h"
#include "TBUIImageData.h"
#include "TBUIPBMButton.h"
#include "TBUIPBMSkin.h"
#include "TBUIPImage.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestShot.h"
#include "TBXmlDom.h"

namespace
{
using TBUIPSkinTest::kBack;
constexpr u32 kMain = 0xFFE01010u;
// White through the Multiply filter with kMain: (255 * c) >> 8 per channel.
constexpr u32 kTintedWhite = 0xFFDF0F0Fu;
// The button: 160 x 40 at (20, 20).
constexpr int kButtonLeft = 20;
constexpr int kButtonTop = 20;
constexpr int kButtonRight = 180;
constexpr int kButtonBottom = 60;

class TBUIPBMButtonTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ffe01010");
        TBUIImageCache::GetInstance().Clear();
        TBUIPRootFixture::SetUp();
        Block(u"bg", TBRect(0, 0, kWidth, kHeight), kBack);
    }
    void TearDown() override
    {
        TBUIPRootFixture::TearDown();
        TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
        TBUIImageCache::GetInstance().Clear();
    }

    TBUIPBMButton* Make(char16_t const* title = u"")
    {
        TBUIPBMButton* button = Add(new TBUIPBMButton(u"button", R<TBWUIContainer>(root)),
                                    TBRect(kButtonLeft, kButtonTop, kButtonRight, kButtonBottom));
        button->SetTitle(title);
        root->SetLayoutDirty(true);
        Pump();
        return button;
    }

    // The picture's own pixel, as the cache holds it (tinted when named so).
    static u32 ImagePixel(TBString const& name, int x, int y)
    {
        R<TBUIImage> const image = TBUIPImage::GetCachedImage(name);
        if (!image)
            return 0;
        TBUIImageData const& data = image->GetData();
        return data.GetPixels()[size_t(y) * size_t(data.GetWidth()) + size_t(x)].GetValue();
    }

    // A picture's pixel drawn over an opaque one.
    static u32 Over(u32 top, u32 back)
    {
        u32 const a = top >> 24;
        u32 out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
        {
            u32 const t = (top >> shift) & 0xFF;
            u32 const b = (back >> shift) & 0xFF;
            out |= ((t * a + b * (255 - a) + 127) / 255) << shift;
        }
        return out;
    }
    static bool Close(u32 a, u32 b)
    {
        for (int shift = 0; shift < 24; shift += 8)
        {
            int const d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            if (d > 3 || d < -3)
                return false;
        }
        return true;
    }

    // Pixels of the button's middle, away from its borders.
    std::vector<u32> Middle()
    {
        TBUIPTestShot const shot = TBUIPTestShot::Of(window->GetWindowRef());
        std::vector<u32> out;
        for (int y = kButtonTop + 9; y < kButtonBottom - 9; y++)
            for (int x = kButtonLeft + 9; x < kButtonRight - 9; x++)
                out.push_back(shot.At(x, y));
        return out;
    }
};
} // namespace

// Every state of the table, by name and colour and by the pixels drawn: a border row of the
// picture lands unscaled, so the probe is the picture's own pixel.
TEST_F(TBUIPBMButtonTest, StateTablePicksPictureAndTitleColour)
{
    struct Case
    {
        int gray;
        bool isDefault;
        bool enabled;
        bool hovered;
        bool highlighted;
        char16_t const* image;
        u32 title;
    };
    Case const cases[] = {
        {0, false, true, false, false, TBUIPBMButton::kColorImage, kMain},
        {0, false, true, true, false, TBUIPBMButton::kColorHoverImage, kWhite},
        {0, false, true, false, true, TBUIPBMButton::kColorHoverImage, kWhite},
        {0, false, false, true, true, TBUIPBMButton::kDisabledImage, TBUIPBMButton::kDisabledTitle},
        {1, false, true, false, false, TBUIPBMButton::kNormalImage, TBUIPBMButton::kGrayTitle},
        {1, false, true, true, false, TBUIPBMButton::kHoverImage, kWhite},
        {1, false, true, false, true, TBUIPBMButton::kHoverImage, kWhite},
        {1, false, false, false, false, TBUIPBMButton::kDisabledImage, TBUIPBMButton::kDisabledTitle},
        // A gray default button is drawn in the coloured pictures.
        {1, true, true, false, false, TBUIPBMButton::kColorImage, kMain},
        {1, true, true, true, false, TBUIPBMButton::kColorHoverImage, kWhite},
        {1, true, false, true, false, TBUIPBMButton::kDisabledImage, TBUIPBMButton::kDisabledTitle},
    };
    TBUIPBMButton* button = Make(u"Go");
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(c.image)) + (c.hovered ? " hovered" : "") +
                     (c.highlighted ? " highlighted" : "") + (c.isDefault ? " default" : "") +
                     (c.gray ? " gray" : ""));
        ASSERT_EQ(0u, button->Init(TBUIPElement(u"TBUIPBMButton", {{u"Gray", c.gray ? u"1" : u"0"}})));
        button->SetDefault(c.isDefault);
        button->SetHighlighted(c.highlighted);
        button->SetEnabled(true);
        Mouse(TBPlat::EventKind::MouseMove, c.hovered ? 100 : 5, c.hovered ? 40 : 5);
        button->SetEnabled(c.enabled);
        ASSERT_EQ(button->IsHovered(), c.enabled && c.hovered);
        EXPECT_EQ(TBTestUTF8(button->GetStateImageName()), TBTestUTF8(TBString(c.image)));
        EXPECT_EQ(button->GetStateTitleColor().GetValue(), c.title);
        root->Render();
        // Row 4 of the picture: inside the frame, in the fixed top border.
        u32 const expected = Over(ImagePixel(c.image, 20, 4), kBack);
        EXPECT_TRUE(Close(Pixel(100, kButtonTop + 4), expected))
            << std::hex << Pixel(100, kButtonTop + 4) << " " << expected;
        // The title is drawn in its colour (a gray title of a gray look too).
        EXPECT_GT(TBUIPCountNear(Middle(), c.title), 0) << std::hex << c.title;
    }
}

// The tinted pictures are the white ones multiplied by the main colour: the hovered one is filled
// with it, the normal one framed with it around a faint tint.
TEST_F(TBUIPBMButtonTest, ColouredPicturesTakeTheMainColour)
{
    TBUIPBMButton* button = Make();
    EXPECT_EQ(button->GetMainColor().GetValue(), kMain);
    root->Render();
    EXPECT_TRUE(TBUIPNear(Pixel(100, kButtonTop), kTintedWhite)) << std::hex << Pixel(100, kButtonTop);
    u32 const centre = Pixel(100, 40);
    EXPECT_NE(centre, kBack);
    EXPECT_GT((centre >> 16) & 0xFF, (kBack >> 16) & 0xFF);
    EXPECT_LT(centre & 0xFF, kBack & 0xFF);
    button->SetHighlighted(true);
    root->Render();
    for (TBPoint2 p : {TBPoint2(100, 40), TBPoint2(kButtonLeft + 2, 40), TBPoint2(100, kButtonBottom - 3)})
        EXPECT_TRUE(TBUIPNear(Pixel(int(p.x), int(p.y)), kTintedWhite)) << p.x << "," << p.y;
}

// Without a main colour the coloured title is colour 0 (nothing shows) while the pictures keep
// the filter's default tint; a malformed one is 0 too, and no error is raised.
TEST_F(TBUIPBMButtonTest, MissingOrMalformedMainColourGivesZeroWithoutAnError)
{
    for (char16_t const* setting : {static_cast<char16_t const*>(nullptr), u"", u"zz", u"ffcccccc00"})
    {
        if (setting)
            TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", setting);
        else
            TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
        TBError::Set(__FILE__, __LINE__, "Caller.Error");
        EXPECT_EQ(TBUIPBMSkin::GetMainColor().GetValue(), 0u);
        TBUIPBMButton button(u"b", R<TBWUIContainer>());
        EXPECT_EQ(button.GetStateTitleColor().GetValue(), 0u);
        EXPECT_EQ(TBTestErrorId(), "Caller.Error");
    }
    TBTestClearErrors();
    TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
    TBUIImageCache::GetInstance().Clear();
    TBUIPBMButton* button = Make(u"WWWW");
    button->SetHighlighted(true);
    root->Render();
    // The filter's default, 0xffcccccc, on white.
    EXPECT_TRUE(TBUIPNear(Pixel(100, 40), 0xFFCBCBCBu)) << std::hex << Pixel(100, 40);
    button->SetHighlighted(false);
    root->Render();
    EXPECT_EQ(TBUIPCountNear(Middle(), kWhite), 0);
}

TEST_F(TBUIPBMButtonTest, ModeSmallAndFontSizeChangeTheLabelFontAndSize)
{
    TBUIPBMButton* button = Make(u"Continue");
    auto measured = [&](TBUIFont const& font)
    {
        TBVector2 size(1000.0f, 1000.0f);
        button->MeasureText(font, u"Continue", size);
        return size;
    };
    TBUIFont const large = button->GetStyleFont(u"label-level31", u"font");
    EXPECT_EQ(TBTestUTF8(button->GetLabelLevel()), "31");
    EXPECT_EQ(button->GetLabelFont().GetSize(), large.GetSize());
    TBVector2 const text31 = measured(large);
    ASSERT_GT(text31.x, 0.0f);
    EXPECT_EQ(button->GetMinSize(), TBVector2(text31.x + 60.0f, text31.y + 12.0f));

    ASSERT_EQ(0u, button->Init(TBUIPElement(u"TBUIPBMButton", {{u"Mode", u"Small"}})));
    EXPECT_EQ(TBTestUTF8(button->GetLabelLevel()), "31");
    ASSERT_EQ(0u, button->Init(TBUIPElement(u"TBUIPBMButton", {{u"Mode", u"small"}, {u"Gray", u"1"}})));
    EXPECT_EQ(TBTestUTF8(button->GetLabelLevel()), "21");
    EXPECT_TRUE(button->IsGray());
    TBVector2 const text21 = measured(button->GetStyleFont(u"label-level21", u"font"));
    EXPECT_EQ(button->GetMinSize(), TBVector2(text21.x + 30.0f, text21.y + 12.0f));

    button->SetFontSize(30);
    TBUIFont big = button->GetStyleFont(u"label-level21", u"font");
    big.SetSize(30.0f);
    EXPECT_EQ(button->GetLabelFont().GetSize(), 30.0f);
    TBVector2 const text30 = measured(big);
    EXPECT_GT(text30.y, text21.y);
    EXPECT_EQ(button->GetMinSize(), TBVector2(text30.x + 30.0f, text30.y + 12.0f));
}

// The button's own attributes still apply; a failing one fails the skinned Init.
TEST_F(TBUIPBMButtonTest, InitRunsTheButtonsAttributesFirst)
{
    TBUIPBMButton* button = Make();
    ASSERT_EQ(0u, button->Init(TBUIPElement(u"TBUIPBMButton", {{u"Label", u"OK"}, {u"Default", u"true"}})));
    EXPECT_EQ(TBTestUTF8(button->GetTitle()), "OK");
    EXPECT_TRUE(button->IsDefault());
    EXPECT_EQ(button->GetType(), TBUIPBMButton::GetClassType());
    EXPECT_EQ(TBUIPBMButton::GetClassType()->GetParent(), TBUIPButton::GetClassType());
    EXPECT_EQ(TBTestUTF8(button->GetStyleClass()), "button");
    TBTestClearErrors();
    EXPECT_EQ(1u, button->Init(TBUIPElement(u"TBUIPBMButton", {{u"TextColor", u"nope"}, {u"Gray", u"1"}})));
    EXPECT_FALSE(button->IsGray());
    TBTestClearErrors();
}
