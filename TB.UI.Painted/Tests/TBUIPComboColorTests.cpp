// The colour combo on the headless layer: the colours of its layout element, its size, its
// painting, and the popup of the colours whose choice becomes the current colour.
#include "TBError.h"
#include "TBTestString.h"
#include "TBUIPComboColor.h"
#include "TBUIPComboTestSupport.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBWUIPRoot.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TBXmlDom ColorElement(std::vector<char16_t const*> const& texts)
{
    TBXmlDom element = TBUIPElement(u"TBUIPComboColor", {});
    for (char16_t const* text : texts)
    {
        TBXmlDom child;
        child.name = u"Color";
        child.text = text;
        element.children.Add(child);
    }
    return element;
}

class TBUIPComboColorTest : public TBUIPRootFixture
{
protected:
    static constexpr float kLeft = 10.0f;
    static constexpr float kTop = 10.0f;
    static constexpr float kWidth = 120.0f;
    static constexpr float kHeight = 22.0f;

    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        combo = Add(new TBUIPComboColor(u"colors", R<TBWUIContainer>(root)),
                    TBRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
        events.Listen(combo, TBUIPComboColor::EventColorChanged());
    }

    void TearDown() override
    {
        delete combo;
        combo = nullptr;
        TBUIPRootFixture::TearDown();
    }

    TBUIPItemBrowser* PopupBrowser() { return TBUIPPopupBrowser(combo->GetPopup()); }
    void ClickEntry(char16_t const* entry) { TBUIPClickPopupEntry(combo->GetPopup(), entry, &Pump); }

    TBUIPComboColor* combo = nullptr;
    TBUIPTestEvents events;
};
} // namespace

TEST_F(TBUIPComboColorTest, InitReadsTheLineHeightAndTheColours)
{
    TBXmlDom element = ColorElement({u"ffff0000", u"ffcccccc"});
    element.attributes.Set(u"LineHeight", u"30");
    ASSERT_EQ(0u, combo->Init(element));
    EXPECT_EQ(combo->GetLineHeight(), 30.0f);
    ASSERT_EQ(combo->GetColors().GetCount(), 2);
    EXPECT_EQ(combo->GetColors()[0].GetValue(), 0xFFFF0000u);
    EXPECT_EQ(combo->GetColors()[1].GetValue(), 0xFFCCCCCCu);
    // The minimum width stays 100 whatever the line height.
    EXPECT_EQ(combo->GetMinSize(), TBVector2(100.0f, 32.0f));
    // One malformed text fails with a record and keeps the list; no children keep it too.
    EXPECT_EQ(1u, combo->Init(ColorElement({u"ff00ff00", u"not a colour"})));
    EXPECT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(combo->GetColors().GetCount(), 2);
    EXPECT_EQ(0u, combo->Init(ColorElement({})));
    EXPECT_EQ(combo->GetColors().GetCount(), 2);
    // Other children are not colours.
    TBXmlDom mixed = ColorElement({u"ff0000ff"});
    TBXmlDom other;
    other.name = u"Label";
    other.text = u"xyz";
    mixed.children.Add(other);
    EXPECT_EQ(0u, combo->Init(mixed));
    ASSERT_EQ(combo->GetColors().GetCount(), 1);
    // Made by layouts through the registry.
    TBObjectDeleteHandler<TBWUIWidget> made(
        TBWUIWidget::Create(u"TBUIPComboColor", u"byName", R<TBWUIContainer>()));
    ASSERT_TRUE(!!made);
    EXPECT_EQ(made->GetType(), TBUIPComboColor::GetClassType());
}

TEST_F(TBUIPComboColorTest, PaintsTheSwatchOutlineAndArrow)
{
    int const x0 = int(kLeft);
    int const y0 = int(kTop);
    int const w = int(kWidth);
    int const h = int(kHeight);
    ASSERT_EQ(0u, root->Render());
    // The current colour starts transparent: the swatch shows the field's background.
    u32 const field = Pixel(x0 + 10, y0 + h / 2);
    EXPECT_EQ(Pixel(x0 + w - h - 5, y0 + h / 2), field);
    combo->SetColor(TBUIColor(kRed));
    ASSERT_EQ(0u, root->Render());
    // The swatch from (2, 2) to (w - h, h - 1); the arrow in the square at the right.
    EXPECT_EQ(Pixel(x0 + 2, y0 + 2), kRed);
    EXPECT_EQ(Pixel(x0 + w - h - 1, y0 + h - 2), kRed);
    EXPECT_NE(Pixel(x0 + w - h, y0 + h / 2), kRed);
    EXPECT_EQ(Pixel(x0 + 1, y0 + 1), field);
    u32 const arrow = Pixel(x0 + w - h / 2, y0 + h / 2 - 1);
    EXPECT_LT(arrow & 0xFFu, 0x80u) << std::hex << arrow;
    // Hovered: the navy outline.
    u32 const outline = Pixel(x0, y0 + h / 2);
    EXPECT_NE(outline, 0xFF000080u);
    Mouse(TBPlat::EventKind::MouseMove, x0 + 20, y0 + 10);
    ASSERT_EQ(0u, root->Render());
    EXPECT_EQ(Pixel(x0, y0 + h / 2), 0xFF000080u);
}

TEST_F(TBUIPComboColorTest, AChoiceInThePopupSetsTheColour)
{
    ASSERT_EQ(0u, combo->Init(ColorElement({u"ffe01010", u"ff10c020", u"ff2030d0"})));
    combo->SetColor(TBUIColor(kGreen));
    events.names.clear();
    combo->OnClick(TBPoint2(5.0f, 5.0f));
    R<TBWUIWindow> popup(combo->GetPopup());
    ASSERT_TRUE(!!popup);
    TBUIPItemBrowser* browser = PopupBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->GetShownItems().GetCount(), 3);
    EXPECT_EQ(TBTestUTF8(browser->GetSelectedItem()), TBTestUTF8(TBUIColor(kGreen).ToString()));
    // Each entry shows a swatch of its colour.
    R<TBUIImage> const swatch = browser->GetItemView()->GetIcon(TBUIColor(kBlue).ToString());
    ASSERT_TRUE(!!swatch);
    TBUIImageData const& data = swatch->GetData();
    EXPECT_EQ(data.GetPixels()[data.GetWidth() * 5 + 5].GetValue(), kBlue);
    // Below the combo, as wide as it.
    TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(combo), TBRect(0, 0, kWidth, kHeight));
    TBPlat::IRect frame;
    ASSERT_EQ(0u, TBPlat::WinFrame(popup->GetWindowRef(), frame));
    EXPECT_EQ(float(frame.y), screen.bottom);
    EXPECT_EQ(frame.w, int(kWidth));

    ClickEntry(TBUIColor(kBlue).ToString().GetChars());
    EXPECT_EQ(combo->GetColor().GetValue(), kBlue);
    EXPECT_EQ(events.names, std::vector<std::string>{"ColorChanged"});
    EXPECT_FALSE(!!popup);
    EXPECT_EQ(combo->GetPopup(), nullptr);

    // The focus going elsewhere closes it without a change.
    events.names.clear();
    combo->OnClick(TBPoint2(5.0f, 5.0f));
    popup = combo->GetPopup();
    ASSERT_TRUE(!!popup);
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_FALSE(!!popup);
    EXPECT_TRUE(events.names.empty());

    // A ColorChanged handler that deletes the combo: the popup goes with it, nothing else runs.
    combo->OnClick(TBPoint2(5.0f, 5.0f));
    popup = combo->GetPopup();
    events.action = [&](std::string const&)
    {
        delete combo;
        combo = nullptr;
    };
    ClickEntry(TBUIColor(kRed).ToString().GetChars());
    EXPECT_EQ(combo, nullptr);
    EXPECT_EQ(events.names, std::vector<std::string>{"ColorChanged"});
    EXPECT_FALSE(!!popup);
    Pump();
}
