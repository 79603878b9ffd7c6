// The skinned check box and radio button: the six skins and two radio sets written into the own
// style, the selector fallback with and without a sheet entry for a longer selector, the box on
// the title's first line (also for an empty title), sizes, the label look, and the click rules.
#include "TBFreetype.h"
#include "TBPlatCursor.h"
#include "TBTestString.h"
#include "TBUIPBMCheckBox.h"
#include "TBUIPBMRadioButton.h"
#include "TBUIPBMSkin.h"
#include "TBUIPImage.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBUIStyle.h"
#include "TBWUIWaitCursor.h"

namespace
{
using TBUIPSkinTest::kBack;
// The frame of the skin-0 box (tools/TBSkinImages.py).
constexpr u32 kFrame = 0xFF6B7079u;

class TBUIPBMCheckBoxTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        Block(u"bg", TBRect(0, 0, kWidth, kHeight), kBack);
    }
    void TearDown() override
    {
        for (TBString const& key : m_sheetKeys)
            TBUIStyle::GetDefault()->SetValue(key, u"image", TBString());
        TBUIPRootFixture::TearDown();
    }

    template <class C> C* Make(char16_t const* title, TBRect const& rect = TBRect(10, 10, 190, 60))
    {
        C* box = Add(new C(u"box", R<TBWUIContainer>(root)), rect);
        (void)box->SetTitle(title);
        root->SetLayoutDirty(true);
        Pump();
        return box;
    }

    // A value of the default sheet for the test's length.
    void SheetImage(TBString const& selector, TBString const& name)
    {
        TBUIStyle::GetDefault()->SetValue(selector, u"image", name);
        m_sheetKeys.push_back(selector);
    }

    // The first row of the frame: the topmost pixel of column x that shows the frame colour.
    int FrameTop(int x)
    {
        for (int y = 0; y < kHeight; y++)
            if (TBUIPNear(Pixel(x, y), kFrame))
                return y;
        return -1;
    }

    std::vector<TBString> m_sheetKeys;
};

std::string Style(TBWUIWidget& widget, char16_t const* key)
{
    return TBTestUTF8(widget.GetStyleValue(widget.GetStyleClass(), key));
}
} // namespace

TEST_F(TBUIPBMCheckBoxTest, SkinsWriteTheirFourPictures)
{
    struct Case
    {
        char16_t const* name;
        i32 skin;
        char16_t const* prefix;
    };
    Case const cases[] = {
        {u"GrayInside", 1, u"#Icons/BMCheckBox1"},
        {u"BlackOutside", 2, u"#Icons/BMCheckBox2"},
        {u"BlackInsideLarge", 3, u"#Icons/BMCheckBoxLarge"},
        {u"GrayInsideLarge", 4, u"#Icons/BMCheckBox1Large"},
        {u"BlackOutsideLarge", 5, u"#Icons/BMCheckBox2Large"},
        {u"grayinside", 0, u"#Icons/BMCheckBox"},
        {u"Default", 0, u"#Icons/BMCheckBox"},
        {u"", 0, u"#Icons/BMCheckBox"},
    };
    TBUIPBMCheckBox* box = Make<TBUIPBMCheckBox>(u"Check");
    EXPECT_EQ(TBTestUTF8(box->GetStyleClass()), "bmcheckbox");
    EXPECT_EQ(box->GetSkin(), 0);
    EXPECT_EQ(Style(*box, u"checked-image"), "#Icons/BMCheckBox-checked.png");
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(c.name)));
        box->SetSkin(c.name);
        EXPECT_EQ(box->GetSkin(), c.skin);
        std::string const prefix = TBTestUTF8(TBString(c.prefix));
        EXPECT_EQ(Style(*box, u"checked-image"), prefix + "-checked.png");
        EXPECT_EQ(Style(*box, u"unchecked-image"), prefix + "-unchecked.png");
        EXPECT_EQ(Style(*box, u"disabled-checked-image"), prefix + "-disabled-checked.png");
        EXPECT_EQ(Style(*box, u"disabled-unchecked-image"), prefix + "-disabled-unchecked.png");
        // Every picture loads.
        for (char16_t const* state :
             {u"-checked.png", u"-unchecked.png", u"-disabled-checked.png", u"-disabled-unchecked.png"})
            EXPECT_TRUE(!!TBUIPImage::GetCachedImage(TBString(c.prefix) + state))
                << TBTestUTF8(TBString(state));
    }
}

TEST_F(TBUIPBMCheckBoxTest, TheSameSkinAgainNeitherRedrawsNorRelayouts)
{
    TBUIPBMCheckBox* box = Make<TBUIPBMCheckBox>(u"Check");
    box->SetSkin(u"GrayInside");
    ASSERT_TRUE(TBEventSource::HasPosted());
    Pump();
    root->Render();
    box->SetSkin(u"GrayInside");
    EXPECT_FALSE(TBEventSource::HasPosted());
    EXPECT_FALSE(root->IsLayoutPending());
    box->SetSkin(u"GrayInsideLarge");
    EXPECT_TRUE(TBEventSource::HasPosted());
    EXPECT_TRUE(root->IsLayoutPending());
}

// The state's selector falls back to the control's values; a sheet entry for the longer hovered
// selector wins over them. A skin change after a hovered paint is seen at once.
TEST_F(TBUIPBMCheckBoxTest, HoveredCheckedPictureFallsBackUnlessTheSheetDefinesIt)
{
    TBUIPBMCheckBox* box = Make<TBUIPBMCheckBox>(u"Check");
    box->SetChecked(true);
    Mouse(TBPlat::EventKind::MouseMove, 15, 30);
    ASSERT_TRUE(box->IsHovered());
    EXPECT_EQ(TBTestUTF8(box->GetStateSelector()), "bmcheckbox-checked-over");
    EXPECT_EQ(TBTestUTF8(box->GetStateImageName()), "#Icons/BMCheckBox-checked.png");
    root->Render();
    box->SetSkin(u"BlackOutside");
    EXPECT_EQ(TBTestUTF8(box->GetStateImageName()), "#Icons/BMCheckBox2-checked.png");

    SheetImage(u"bmcheckbox-checked-over", u"#Icons/BMRadio-checked.png");
    EXPECT_EQ(TBTestUTF8(box->GetStateImageName()), "#Icons/BMRadio-checked.png");
    // Not hovered: the control's own value.
    Mouse(TBPlat::EventKind::MouseMove, 195, 95);
    EXPECT_EQ(TBTestUTF8(box->GetStateImageName()), "#Icons/BMCheckBox2-checked.png");
    // A sheet entry at the control's own level does not override it.
    SheetImage(u"bmcheckbox-unchecked", u"#Icons/BMRadio-unchecked.png");
    box->SetChecked(false);
    EXPECT_EQ(TBTestUTF8(box->GetStateImageName()), "#Icons/BMCheckBox2-unchecked.png");
    // Disabled: its own pictures.
    box->SetEnabled(false);
    EXPECT_EQ(TBTestUTF8(box->GetStateImageName()), "#Icons/BMCheckBox2-disabled-unchecked.png");
}

// The box's top is the first line's baseline less its height plus one, with "0" laid out for an
// empty title; the title starts 8 pixels right of the box.
TEST_F(TBUIPBMCheckBoxTest, TheBoxSitsOnTheFirstLineOfTheTitle)
{
    TBUIPBMCheckBox* box = Make<TBUIPBMCheckBox>(u"");
    ASSERT_EQ(TBUIPImage::GetCachedImageSize(u"#Icons/BMCheckBox-unchecked.png"), TBVector2(14, 14));
    auto baseline = [&](TBString const& text)
    {
        TBPoint2 caret;
        TBVector2 size;
        EXPECT_EQ(0u, TBFreetype::GetInstance().GetCaretPosition(text, box->GetFont(), TBRect(22, 0, 180, 50),
                                                                 1, false, 0, caret, size));
        return caret.y;
    };
    struct Case
    {
        char16_t const* title;
        char16_t const* laidOut;
        float scale;
    };
    Case const cases[] = {
        {u"", u"0", 1.0f}, {u"Check", u"Check", 1.0f},       {u"One\nTwo", u"One\nTwo", 1.0f},
        {u"", u"0", 2.0f}, {u"One\nTwo", u"One\nTwo", 2.0f},
    };
    TBUIFont const normal = box->GetFont();
    float previous = -1.0f;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(c.title)) + " x" + std::to_string(c.scale));
        TBUIFont font = normal;
        font.SetSize(normal.GetSize() * c.scale);
        box->SetFont(font);
        (void)box->SetTitle(c.title);
        root->Render();
        float const y = baseline(c.laidOut);
        EXPECT_GT(y, 0.0f);
        EXPECT_EQ(box->GetImagePosition(), TBPoint2(0.0f, y - 14.0f + 1.0f));
        int const top = FrameTop(17);
        EXPECT_GE(top, 10 + int(y - 13.0f) - 1);
        EXPECT_LE(top, 10 + int(y - 13.0f) + 1);
        EXPECT_TRUE(TBUIPNear(Pixel(10, top + 7), kFrame));
        if (c.title[0] == 0 && c.scale == 1.0f)
            previous = y;
    }
    // The empty title sits exactly as "0" does, not at the top.
    EXPECT_GT(previous, 10.0f);
}

// A large box in a row of the label's height: drawn inside the control, none of it above or
// below the control's rectangle.
TEST_F(TBUIPBMCheckBoxTest, ALargeBoxStaysWithinItsRow)
{
    auto* box = Make<TBUIPBMCheckBox>(u"", TBRect(10, 30, 60, 52));
    box->SetSkin(u"BlackOutsideLarge");
    Pump();
    ASSERT_EQ(root->Render(), 0u);
    EXPECT_GE(box->GetImagePosition().y, 0.0f);
    int outside = 0, inside = 0;
    for (int x = 10; x < 30; x++)
    {
        for (int y = 0; y < 30; y++)
            outside += Pixel(x, y) != kBack ? 1 : 0;
        for (int y = 30; y < 52; y++)
            inside += Pixel(x, y) != kBack ? 1 : 0;
    }
    EXPECT_EQ(outside, 0) << "drawn above the row";
    EXPECT_GT(inside, 0);
}

TEST_F(TBUIPBMCheckBoxTest, MinimumSizeAndLabelLook)
{
    TBUIPBMCheckBox* box = Make<TBUIPBMCheckBox>(u"Remember me");
    TBUIFont const label = box->GetStyleFont(u"label", u"font");
    EXPECT_EQ(TBTestUTF8(box->GetFont().GetFamily()), TBTestUTF8(label.GetFamily()));
    EXPECT_EQ(box->GetFont().GetSize(), label.GetSize());
    // The default sheet's "label" is opaque, so titles show.
    EXPECT_EQ(box->GetStyleColor(u"label", u"color").GetValue() >> 24, 0xFFu);
    EXPECT_EQ(box->GetStyleColor(u"bmcheckbox", u"color").GetValue(),
              box->GetStyleColor(u"label", u"color").GetValue());
    EXPECT_EQ(TBTestUTF8(box->GetStyleValue(u"bmcheckbox", u"color")).size(), 8u);
    TBVector2 text(1000.0f, 1000.0f);
    box->MeasureText(box->GetFont(), u"Remember me", text);
    EXPECT_EQ(box->GetMinSize(), TBVector2(14.0f + 8.0f + text.x, std::max(14.0f, text.y)));
    EXPECT_EQ(box->GetMinSize(40.0f), box->GetMinSize());
    box->SetSkin(u"GrayInsideLarge");
    EXPECT_EQ(box->GetMinSize(), TBVector2(20.0f + 8.0f + text.x, std::max(20.0f, text.y)));
}

TEST_F(TBUIPBMCheckBoxTest, InitTakesOnlyTheAttributeSetters)
{
    TBUIPBMCheckBox* box = Make<TBUIPBMCheckBox>(u"Keep");
    // "Label" is the plain check box's attribute, read by its Init only.
    EXPECT_EQ(0u, box->Init(TBUIPElement(u"TBUIPBMCheckBox", {{u"Label", u"Other"}})));
    EXPECT_EQ(TBTestUTF8(box->GetTitle()), "Keep");
    EXPECT_EQ(box->GetType(), TBUIPBMCheckBox::GetClassType());
    EXPECT_EQ(TBUIPBMCheckBox::GetClassType()->GetParent(), TBUIPCheckBox::GetClassType());
    EXPECT_EQ(TBUIPBMRadioButton::GetClassType()->GetParent(), TBUIPBMCheckBox::GetClassType());
}

TEST_F(TBUIPBMCheckBoxTest, HoverShowsThePointingHandWhenEnabled)
{
    TBUIPBMCheckBox* box = Make<TBUIPBMCheckBox>(u"Check");
    Mouse(TBPlat::EventKind::MouseMove, 15, 30);
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::PointingHand);
    Mouse(TBPlat::EventKind::MouseMove, 195, 95);
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::Arrow);
    box->SetEnabled(false);
    Mouse(TBPlat::EventKind::MouseMove, 15, 30);
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::Arrow);
}

TEST_F(TBUIPBMCheckBoxTest, CheckBoxClicksTurnItOverRadioOnlyChecks)
{
    TBUIPBMCheckBox* box = Make<TBUIPBMCheckBox>(u"Check", TBRect(10, 10, 190, 40));
    TBUIPBMRadioButton* radio =
        Add(new TBUIPBMRadioButton(u"radio", R<TBWUIContainer>(root)), TBRect(10, 50, 190, 90));
    root->SetLayoutDirty(true);
    Pump();
    TBUIPTestEvents events;
    events.Listen(box, TBUIPWidget::EventClick());
    events.Listen(radio, TBUIPWidget::EventClick());
    TBTimer::SetClock(10000);
    Click(20, 20);
    EXPECT_TRUE(box->IsChecked());
    Later(2000);
    Click(20, 20);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(events.Count("Click"), 2);

    Later(2000);
    Click(20, 60);
    EXPECT_TRUE(radio->IsChecked());
    EXPECT_EQ(events.Count("Click"), 3);
    // A checked radio button ignores clicks: no change, no event, no redraw.
    Later(2000);
    Pump();
    Click(20, 60);
    EXPECT_TRUE(radio->IsChecked());
    EXPECT_EQ(events.Count("Click"), 3);
    EXPECT_EQ(TBWUIGetWaitCursorDepth(), 0);
    radio->SetChecked(false);
    radio->SetEnabled(false);
    Later(2000);
    Click(20, 60);
    EXPECT_FALSE(radio->IsChecked());
    EXPECT_EQ(events.Count("Click"), 3);
}

TEST_F(TBUIPBMCheckBoxTest, RadioSkinsAndDisabledColour)
{
    TBUIPBMRadioButton* radio = Make<TBUIPBMRadioButton>(u"Choice");
    EXPECT_EQ(TBTestUTF8(radio->GetStyleClass()), "bmradiobutton");
    EXPECT_EQ(Style(*radio, u"checked-image"), "#Icons/BMRadio-checked.png");
    EXPECT_EQ(Style(*radio, u"disabled-unchecked-image"), "#Icons/BMRadio-disabled-unchecked.png");
    u32 const label = radio->GetStyleColor(u"label", u"color").GetValue();
    EXPECT_EQ(radio->GetStyleColor(u"bmradiobutton", u"color").GetValue(), label);
    EXPECT_EQ(radio->GetStyleColor(u"bmradiobutton-disabled", u"color").GetValue(),
              (label & 0xFFFFFFu) | 0x66000000u);
    radio->SetSkin(u"DefaultLarge");
    EXPECT_TRUE(radio->IsLarge());
    EXPECT_EQ(Style(*radio, u"checked-image"), "#Icons/BMRadioLarge-checked.png");
    EXPECT_EQ(Style(*radio, u"disabled-checked-image"), "#Icons/BMRadioLarge-disabled-checked.png");
    EXPECT_EQ(TBUIPImage::GetCachedImageSize(u"#Icons/BMRadioLarge-checked.png"), TBVector2(20, 20));
    Pump();
    radio->SetSkin(u"BlackOutside");
    EXPECT_FALSE(radio->IsLarge());
    EXPECT_EQ(Style(*radio, u"unchecked-image"), "#Icons/BMRadio-unchecked.png");
    EXPECT_TRUE(TBEventSource::HasPosted());
    Pump();
    radio->SetSkin(u"Default");
    EXPECT_FALSE(TBEventSource::HasPosted());
    // A disabled radio button paints its title in the faded colour.
    radio->SetEnabled(false);
    EXPECT_EQ(TBUIPBMSkin::LookupStyleColor(*radio, radio->GetStateSelector(), u"color").GetValue(),
              (label & 0xFFFFFFu) | 0x66000000u);
}
