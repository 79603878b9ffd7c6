// The skinned single-line edit: its images by pixel probes (idle, hovered, focused, each background
// mode), the main colour of the focus frame, a width that follows the text, and layouts that set
// only its attribute setters.
#include "TBSettings.h"
#include "TBTestString.h"
#include "TBUIImageCache.h"
#include "TBUIPBMEdit.h"
#include "TBUIPImage.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"

namespace
{
using TBUIPSkinTest::kFieldFill;
constexpr u32 kRoundedFill = 0xFFEEF0F3u; // the middle of BMEdit_RoundedBackground.png
using TBUIPSkinTest::kBack;

class TBUIPBMEditTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ffe01010");
        TBUIPRootFixture::SetUp();
        background = Block(u"bg", TBRect(0, 0, kWidth, kHeight), kBack);
    }
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBUIPRootFixture::TearDown();
        TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
    }

    TBUIPBMEdit* Make()
    {
        TBUIPBMEdit* edit = Add(new TBUIPBMEdit(u"edit", R<TBWUIContainer>(root)), TBRect(20, 20, 180, 60));
        root->SetLayoutDirty(true);
        Pump();
        return edit;
    }

    TBUIPTestBlock* background = nullptr;
};
} // namespace

TEST_F(TBUIPBMEditTest, SkinImagesLoadAtTheirSizes)
{
    EXPECT_EQ(TBUIPImage::GetCachedImageSize(TBUIPBMEdit::kFieldImage), TBVector2(259, 31));
    EXPECT_EQ(TBUIPImage::GetCachedImageSize(TBUIPBMEdit::kRoundedImage), TBVector2(74, 26));
}

TEST_F(TBUIPBMEditTest, IdleShowsTheFieldHoverAndFocusAWhiteFieldInTheMainColour)
{
    TBUIPBMEdit* edit = Make();
    EXPECT_EQ(TBTestUTF8(edit->GetMainColor()), "ffe01010");
    root->Render();
    EXPECT_EQ(Pixel(100, 40), kFieldFill);
    EXPECT_EQ(TBTestUTF8(edit->GetStyleValue(u"edit", u"background-color")), "00ffffff");
    // Hovered: no image, white, a frame in the main colour.
    Mouse(TBPlat::EventKind::MouseMove, 100, 40);
    ASSERT_TRUE(edit->IsHovered());
    root->Render();
    EXPECT_EQ(Pixel(100, 40), kWhite);
    EXPECT_EQ(Pixel(100, 20), 0xFFE01010u);
    Mouse(TBPlat::EventKind::MouseMove, 5, 5);
    // Focused alike.
    TBWUIWidget::SetFocus(R<TBWUIWidget>(edit));
    root->Render();
    EXPECT_EQ(Pixel(20, 40), 0xFFE01010u);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());

    // Rounded: its own image idle.
    edit->SetBackgroundMode(TBUIPBMEdit::BackgroundRounded);
    root->Render();
    EXPECT_EQ(Pixel(100, 40), kRoundedFill);
    // On hover only: nothing idle, the field image and no frame while hovered.
    edit->SetBackgroundMode(TBUIPBMEdit::BackgroundOnHover);
    root->Render();
    EXPECT_EQ(Pixel(100, 40), kBack);
    Mouse(TBPlat::EventKind::MouseMove, 100, 40);
    root->Render();
    EXPECT_EQ(Pixel(100, 40), kFieldFill);
}

TEST_F(TBUIPBMEditTest, TheWidthFollowsTheText)
{
    TBUIPBMEdit* edit = Make();
    TBVector2 zero(1000.0f, 1000.0f);
    edit->MeasureText(edit->GetFont(), u"0", zero);
    float const margins = 8.0f + 7.0f;
    EXPECT_FLOAT_EQ(edit->GetMinSize().x, zero.x * 8.0f + margins);
    TBWUIWidget::SetFocus(R<TBWUIWidget>(edit));
    TBString typed;
    for (int i = 0; i < 30; i++)
    {
        edit->OnKeyPress(u"W");
        typed += u"W";
    }
    TBVector2 wide(1000.0f, 1000.0f);
    edit->MeasureText(edit->GetFont(), typed, wide);
    ASSERT_GT(wide.x, zero.x * 8.0f);
    EXPECT_FLOAT_EQ(edit->GetMinSize().x, wide.x + margins);
    // Mode 1: the text's own size once it is longer than the visible characters.
    edit->SetBackgroundMode(TBUIPBMEdit::BackgroundOnHover);
    EXPECT_FLOAT_EQ(edit->GetMinSize().x, wide.x + margins);
    EXPECT_FLOAT_EQ(edit->GetMinSize().y, wide.y + 8.0f + 7.0f);
}

// A layout reaches only the class's attribute setters: the edit's own attributes and "class" do
// nothing, the style class stays "edit".
TEST_F(TBUIPBMEditTest, InitAppliesOnlyTheAttributeSetters)
{
    TBUIPBMEdit* edit = Make();
    EXPECT_EQ(0u, edit->Init(TBUIPElement(u"TBUIPBMEdit", {{u"VisibleChars", u"3"},
                                                           {u"Format", u"Nonsense"},
                                                           {u"GhostLabel", u"Name"},
                                                           {u"class", u"special"}})));
    EXPECT_EQ(edit->GetVisibleChars(), 8);
    EXPECT_EQ(edit->GetMode(), TBUIPEdit::ModeText);
    EXPECT_TRUE(edit->GetGhostLabel().IsEmpty());
    EXPECT_EQ(TBTestUTF8(edit->GetStyleClass()), "edit");
    EXPECT_EQ(TBTestUTF8(edit->GetStyleValue(u"edit", u"margins")), "8;8;7;7");
}
