// The painted combo box on the headless layer: attributes, size, text and value modes, the
// highlight that decides between editor and popup, painting, the floating editor's commit and
// events, and the popup: its height rule, width, placement, choices (also by a handler that
// deletes the combo) and closing.
#include "TBError.h"
#include "TBTestString.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPCombo.h"
#include "TBUIPComboTestSupport.h"
#include "TBUIPComboView.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPScrollBar.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBWUIPRoot.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
TBTList<TBString> Entries(std::vector<char16_t const*> const& texts)
{
    TBTList<TBString> list;
    for (char16_t const* t : texts)
        list.Add(t);
    return list;
}

class TBUIPComboTest : public TBUIPRootFixture
{
protected:
    static constexpr float kLeft = 10.0f;
    static constexpr float kTop = 10.0f;
    static constexpr float kWidth = 120.0f;
    static constexpr float kHeight = 24.0f;

    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        combo = Add(new TBUIPCombo(u"combo", R<TBWUIContainer>(root)),
                    TBRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
        events.Listen(combo, TBUIPCombo::GetChoiceEvent());
        events.Listen(combo, TBUIPCombo::GetTextChangedEvent());
        events.Listen(combo, TBUIPCombo::GetTextKillFocusEvent());
    }

    void TearDown() override
    {
        delete combo;
        combo = nullptr;
        TBUIPRootFixture::TearDown();
    }

    // A move over the combo's local point, then a click there.
    void ClickCombo(float x, float y)
    {
        // The first move only enters; the next one is over the combo.
        Mouse(TBPlat::EventKind::MouseMove, int(kLeft + x) - 1, int(kTop + y));
        Mouse(TBPlat::EventKind::MouseMove, int(kLeft + x), int(kTop + y));
        Click(int(kLeft + x), int(kTop + y));
    }
    void ClickArrow() { ClickCombo(kWidth - kHeight * 0.5f, kHeight * 0.5f); }

    TBWUIPRoot* PopupRoot() { return TBUIPChildNamed<TBWUIPRoot>(combo->GetPopup(), u"Root"); }
    TBUIPItemBrowser* PopupBrowser() { return TBUIPPopupBrowser(combo->GetPopup()); }

    TBPlat::IRect PopupFrame()
    {
        TBPlat::IRect frame;
        EXPECT_NE(combo->GetPopup(), nullptr);
        if (combo->GetPopup())
        {
            EXPECT_EQ(0u, TBPlat::WinFrame(combo->GetPopup()->GetWindowRef(), frame));
        }
        return frame;
    }

    void ClickEntry(char16_t const* entry) { TBUIPClickPopupEntry(combo->GetPopup(), entry, &Pump); }

    float RowPitch()
    {
        return combo->MeasureTextOrGlyphs(combo->GetStyleFont(u"itembrowser", u"font"), u"X").y + 6.0f;
    }

    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard = events.names;
        events.names.clear();
        return heard;
    }

    TBUIPCombo* combo = nullptr;
    TBUIPTestEvents events;
};
} // namespace

TEST_F(TBUIPComboTest, InitReadsVisibleCharsEditableAndLook)
{
    struct Case
    {
        std::vector<std::pair<char16_t const*, char16_t const*>> attributes;
        i32 visibleChars;
        bool editable;
        i32 look;
    };
    Case const cases[] = {
        {{}, 8, false, TBUIPCombo::kLookStrong},
        {{{u"VisibleChars", u"12"}, {u"Editable", u"true"}}, 12, true, TBUIPCombo::kLookStrong},
        // Only "true" makes it editable.
        {{{u"Editable", u"1"}}, 8, false, TBUIPCombo::kLookStrong},
        {{{u"Editable", u"TRUE"}}, 8, false, TBUIPCombo::kLookStrong},
        {{{u"Look", u"Light"}, {u"VisibleChars", u"0"}}, 0, false, TBUIPCombo::kLookLight},
        {{{u"Look", u"Strong"}}, 8, false, TBUIPCombo::kLookStrong},
    };
    for (Case const& c : cases)
    {
        TBUIPCombo made(u"made", R<TBWUIContainer>());
        EXPECT_EQ(0u, made.Init(TBUIPElement(u"TBUIPCombo", c.attributes)));
        EXPECT_EQ(made.GetVisibleChars(), c.visibleChars);
        EXPECT_EQ(made.IsEditable(), c.editable);
        EXPECT_EQ(made.GetLook(), c.look);
    }
    // An unknown look leaves the one set before.
    TBUIPCombo light(u"light", R<TBWUIContainer>());
    light.SetLook(TBUIPCombo::kLookLight);
    EXPECT_EQ(0u, light.Init(TBUIPElement(u"TBUIPCombo", {{u"Look", u"Bold"}})));
    EXPECT_EQ(light.GetLook(), TBUIPCombo::kLookLight);
    // Made by layouts through the registry.
    TBObjectDeleteHandler<TBWUIWidget> made(
        TBWUIWidget::Create(u"TBUIPCombo", u"byName", R<TBWUIContainer>()));
    ASSERT_TRUE(!!made);
    EXPECT_EQ(made->GetType(), TBUIPCombo::GetClassType());
    EXPECT_EQ(TBTestUTF8(made->GetStyleName()), "combo");
}

TEST_F(TBUIPComboTest, MinimumSizeIsTheTextPartOnly)
{
    TBUIFont const font = combo->GetStyleFont(u"combo", u"font");
    TBRect const margins = combo->GetStyleRect(u"combo", u"margins");
    ASSERT_FALSE(margins.right < margins.left) << "the style gives the combo margins";
    float const across = margins.left + margins.right;
    float const down = margins.top + margins.bottom;
    TBVector2 const zero = combo->MeasureTextOrGlyphs(font, u"0");
    // Eight characters of "0", whatever the text, and no room for the arrow.
    (void)combo->SetText(u"A much longer text than eight characters");
    EXPECT_EQ(combo->GetMinSize(), TBVector2(across + 8.0f * zero.x, down + zero.y));
    // Below 1 the width follows the text, plus 24 for the arrow; an empty text measures "XXXX".
    combo->SetVisibleChars(0);
    (void)combo->SetText(TBString());
    TBVector2 const xxxx = combo->MeasureTextOrGlyphs(font, u"XXXX");
    EXPECT_EQ(combo->GetMinSize(), TBVector2(across + 24.0f + xxxx.x, down + xxxx.y));
    (void)combo->SetText(u"Wide entry");
    TBVector2 const text = combo->MeasureTextOrGlyphs(font, u"Wide entry");
    EXPECT_EQ(combo->GetMinSize().x, across + 24.0f + text.x);
}

TEST_F(TBUIPComboTest, TextAndValueModes)
{
    EXPECT_FALSE(combo->IsValueMode());
    (void)combo->SetText(u"free");
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "free");
    // Value mode: the value in the number format (no decimals by default).
    EXPECT_EQ(0u, combo->SetValue(2.0f));
    EXPECT_TRUE(combo->IsValueMode());
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "2");
    EXPECT_EQ(combo->GetValue(), 2.0f);
    // The same text as shown still leaves value mode.
    EXPECT_EQ(0u, combo->SetText(u"2"));
    EXPECT_FALSE(combo->IsValueMode());
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "2");
    // The same value in value mode changes nothing, not even a format set since.
    (void)combo->SetValue(1.25f);
    combo->SetNumberFormat(TBNumericFormat(2, 0));
    (void)combo->SetValue(1.25f);
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "1");
    (void)combo->SetValue(3.5f);
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "3.50");
    // The entries: labels in value mode, items otherwise.
    combo->SetItems(Entries({u"1", u"2"}));
    combo->SetLabels(Entries({u"Low", u"High"}));
    EXPECT_EQ(TBTestUTF8(combo->GetEntries()[1]), "High");
    (void)combo->SetText(u"x");
    EXPECT_EQ(TBTestUTF8(combo->GetEntries()[1]), "2");
    // No setter fires an event.
    EXPECT_TRUE(Heard().empty());
}

TEST_F(TBUIPComboTest, TheHighlightMarksThePartThatOpensThePopup)
{
    TBPoint2 const text(10.0f, 12.0f);
    TBPoint2 const arrow(kWidth - 5.0f, 12.0f);
    // Choice only: the whole field.
    combo->OnMoveOver(text);
    EXPECT_TRUE(combo->IsHighlighted());
    // Editable: only the arrow square (w - h, 0, w, h).
    combo->SetEditable(true);
    combo->OnMoveOver(text);
    EXPECT_FALSE(combo->IsHighlighted());
    combo->OnMoveOver(TBPoint2(kWidth - kHeight - 1.0f, 12.0f));
    EXPECT_FALSE(combo->IsHighlighted());
    combo->OnMoveOver(arrow);
    EXPECT_TRUE(combo->IsHighlighted());
    combo->OnLeave();
    EXPECT_FALSE(combo->IsHighlighted());
    // Disabled: cleared.
    combo->OnMoveOver(arrow);
    combo->SetEnabled(false);
    combo->OnMoveOver(arrow);
    EXPECT_FALSE(combo->IsHighlighted());
    // A disabled click opens nothing.
    combo->OnClick(arrow);
    EXPECT_EQ(combo->GetOpen(), nullptr);
}

TEST_F(TBUIPComboTest, PaintsFieldOutlineAndArrow)
{
    (void)combo->SetText(u"Ab");
    ASSERT_EQ(0u, root->Render());
    int const x0 = int(kLeft);
    int const y0 = int(kTop);
    int const w = int(kWidth);
    int const h = int(kHeight);
    // White field, grey outline, the dark arrow in the middle of the square at the right.
    EXPECT_EQ(Pixel(x0 + w - h - 3, y0 + h - 3), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(x0, y0 + h / 2), 0xFF808080u);
    u32 const arrow = Pixel(x0 + w - h / 2, y0 + h / 2 - 1);
    EXPECT_LT(arrow & 0xFFu, 0x80u) << std::hex << arrow;
    // Highlighted: the outline and the arrow in the highlight blue. The first move enters.
    Mouse(TBPlat::EventKind::MouseMove, x0 + 20, y0 + 10);
    EXPECT_FALSE(combo->IsHighlighted());
    Mouse(TBPlat::EventKind::MouseMove, x0 + 21, y0 + 10);
    ASSERT_TRUE(combo->IsHighlighted());
    ASSERT_EQ(0u, root->Render());
    EXPECT_EQ(Pixel(x0, y0 + h / 2), 0xFF000080u);
    u32 const blue = Pixel(x0 + w - h / 2, y0 + h / 2 - 1);
    EXPECT_GT(blue & 0xFFu, (blue >> 16) & 0xFFu) << std::hex << blue;
    Mouse(TBPlat::EventKind::MouseMove, 190, 90);
    // Disabled: the field mixed a quarter towards the text colour.
    combo->SetEnabled(false);
    ASSERT_EQ(0u, root->Render());
    EXPECT_TRUE(TBUIPNear(Pixel(x0 + w - h - 3, y0 + h - 3), 0xFFBFBFBFu))
        << std::hex << Pixel(x0 + w - h - 3, y0 + h - 3);
    // Light and idle: no field, no outline, only a text-coloured band inside the margins.
    combo->SetEnabled(true);
    combo->SetLook(TBUIPCombo::kLookLight);
    u32 const outside = Pixel(2, 2);
    ASSERT_EQ(0u, root->Render());
    EXPECT_EQ(Pixel(x0, y0 + h / 2), outside);
    EXPECT_EQ(Pixel(x0 + w - h - 3, y0 + h - 3), 0xFF000000u);
}

TEST_F(TBUIPComboTest, AShapePictureReplacesFieldAndOutline)
{
    // The button's pictures: a grey frame, a light upper and a darker lower half; blue when hovered.
    (void)combo->SetStyleValue(u"combo", u"shape", u"#Icons/ButtonN.png");
    (void)combo->SetStyleValue(u"combo", u"shapeHighlight", u"#Icons/ButtonH.png");
    (void)combo->SetStyleValue(u"combo-margins", u"margins", u"4;4;4;4");
    int const x0 = int(kLeft);
    int const y0 = int(kTop);
    ASSERT_EQ(0u, root->Render());
    // Nine parts: the corners keep their size, the middle stretches over the whole field.
    EXPECT_EQ(Pixel(x0 + 60, y0 + 5), 0xFFF4F4F4u);
    EXPECT_EQ(Pixel(x0 + 60, y0 + int(kHeight) - 5), 0xFFE0E0E0u);
    EXPECT_EQ(Pixel(x0, y0 + int(kHeight) / 2), 0xFF808080u);
    Mouse(TBPlat::EventKind::MouseMove, x0 + 20, y0 + 10);
    Mouse(TBPlat::EventKind::MouseMove, x0 + 21, y0 + 10);
    ASSERT_TRUE(combo->IsHighlighted());
    ASSERT_EQ(0u, root->Render());
    EXPECT_EQ(Pixel(x0 + 60, y0 + 5), 0xFFF6F6FCu);
    EXPECT_EQ(Pixel(x0, y0 + int(kHeight) / 2), 0xFF000080u);
    // A picture that does not load draws no field, quietly.
    Mouse(TBPlat::EventKind::MouseMove, 190, 90);
    (void)combo->SetStyleValue(u"combo", u"shape", u"#Icons/NoSuchShape.png");
    u32 const outside = Pixel(2, 2);
    ASSERT_EQ(0u, root->Render());
    EXPECT_EQ(Pixel(x0 + 60, y0 + 5), outside);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST_F(TBUIPComboTest, TheEditorCommitsTextAndValues)
{
    combo->SetEditable(true);
    (void)combo->SetText(u"old");
    ClickCombo(10.0f, 12.0f);
    R<TBUIPFloatingEditor> editor;
    editor.SafeSet(combo->GetOpen());
    ASSERT_TRUE(!!editor);
    EXPECT_EQ(TBTestUTF8(editor->GetText()), "old");
    // Typing replaces the selected text; each change is committed and reported.
    ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), "new"));
    Pump();
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "new");
    std::vector<std::string> heard = Heard();
    ASSERT_FALSE(heard.empty());
    for (std::string const& name : heard)
        EXPECT_EQ(name, "TextChanged");
    // The owner window taking the focus ends the editing: committed, closed, TextKillFocus once.
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_FALSE(!!editor);
    EXPECT_EQ(combo->GetOpen(), nullptr);
    EXPECT_EQ(Heard(), std::vector<std::string>{"TextKillFocus"});
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "new");

    // Value mode: the editor's value goes to SetValue.
    (void)combo->SetValue(3.0f);
    ClickCombo(10.0f, 12.0f);
    editor.SafeSet(combo->GetOpen());
    ASSERT_TRUE(!!editor);
    ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), "7"));
    Pump();
    EXPECT_TRUE(combo->IsValueMode());
    EXPECT_EQ(combo->GetValue(), 7.0f);
    // A click on the arrow while the editor is open closes it before the popup opens.
    Heard();
    ClickArrow();
    EXPECT_FALSE(!!editor);
    EXPECT_NE(combo->GetPopup(), nullptr);
    EXPECT_TRUE(Heard().empty());
    // Deleting the combo takes the popup along.
    R<TBWUIWindow> popup(combo->GetPopup());
    delete combo;
    combo = nullptr;
    EXPECT_FALSE(!!popup);
    Pump();
}

TEST_F(TBUIPComboTest, AnEditorsPostedChangeOutlivingTheComboIsDropped)
{
    combo->SetEditable(true);
    ClickCombo(10.0f, 12.0f);
    R<TBUIPFloatingEditor> editor;
    editor.SafeSet(combo->GetOpen());
    ASSERT_TRUE(!!editor);
    // The typing reaches the editor, whose TextChanged is posted but not yet delivered.
    ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), "abc"));
    TBPlat::Event e;
    while (TBPlat::Wait(e, 0) == TBPlat::kWaitEvent)
        (void)TBPlat::Dispatch(e);
    ASSERT_TRUE(TBEventSource::HasPosted());
    delete combo;
    combo = nullptr;
    EXPECT_FALSE(!!editor);
    Pump();
    EXPECT_TRUE(Heard().empty());
}

TEST_F(TBUIPComboTest, PopupHeightFollowsTheRows)
{
    float const p = RowPitch();
    // (items, height of the list): at least 100, else whole rows up to 300, plus 2.
    struct Case
    {
        int items;
        float height;
    };
    Case const cases[] = {
        {0, 100.0f},
        {3, std::max(100.0f, 3.0f * p + 2.0f)},
        {10, std::max(100.0f, 10.0f * p + 2.0f)},
        {40, std::floor(300.0f / p) * p + 2.0f},
    };
    ASSERT_GT(10.0f * p + 2.0f, 100.0f) << "the rule's middle case needs a taller row";
    for (Case const& c : cases)
    {
        TBTList<TBString> items;
        for (int i = 0; i < c.items; i++)
            items.Add(u"Entry " + TBString::FromInt(i));
        combo->SetItems(items);
        combo->OnClick(TBPoint2(5.0f, 5.0f));
        TBPlat::IRect const frame = PopupFrame();
        // The window is 4 taller than the list, in whole screen pixels.
        EXPECT_NEAR(float(frame.h), c.height + 4.0f, 1.0f) << c.items << " items";
        // Visible characters 8: exactly the combo's width.
        EXPECT_EQ(frame.w, int(kWidth));
        TBUIPItemBrowser* browser = PopupBrowser();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->GetShownItems().GetCount(), c.items);
        EXPECT_EQ(browser->GetViewMode(), TBUIPItemBrowser::kModeDetails);
        EXPECT_NE(TBUIPChildNamed<TBUIPScrollBar>(PopupRoot(), u"Scroll"), nullptr);
    }
    // The plain scroll bar unless the style asks for "Tuvo" under "combo-browser".
    EXPECT_EQ(TBUIPChildNamed<TBUIPBMScrollBar>(PopupRoot(), u"Scroll"), nullptr);
    (void)combo->SetStyleValue(u"combo-browser", u"scrollbar", u"Tuvo");
    combo->OnClick(TBPoint2(5.0f, 5.0f));
    EXPECT_NE(TBUIPChildNamed<TBUIPBMScrollBar>(PopupRoot(), u"Scroll"), nullptr);
    // Visible characters below 1: as wide as the widest entry in the bold font, plus 16.
    combo->SetVisibleChars(0);
    TBString const wide(u"A very long entry that is wider than the combo");
    combo->SetItems(Entries({u"short", wide.GetChars()}));
    combo->OnClick(TBPoint2(5.0f, 5.0f));
    float const entry = combo->MeasureTextOrGlyphs(TBUIStyle::GetDefaultFont(2), wide).x + 16.0f;
    ASSERT_GT(entry, kWidth);
    EXPECT_NEAR(float(PopupFrame().w), entry, 1.0f);
}

TEST_F(TBUIPComboTest, PopupListsTheEntriesInOrderAndSelectsTheShownText)
{
    combo->SetItems(Entries({u"Zeta", u"alpha", u"Beta"}));
    (void)combo->SetText(u"alpha");
    ClickCombo(30.0f, 12.0f);
    TBUIPItemBrowser* browser = PopupBrowser();
    ASSERT_NE(browser, nullptr);
    // No sorting: the combo's order; the names are the entries themselves, without icons.
    TBTList<TBString> const& shown = browser->GetShownItems();
    ASSERT_EQ(shown.GetCount(), 3);
    EXPECT_EQ(TBTestUTF8(shown[0]), "Zeta");
    EXPECT_EQ(TBTestUTF8(shown[2]), "Beta");
    ASSERT_NE(browser->GetItemView(), nullptr);
    EXPECT_EQ(TBTestUTF8(browser->GetItemView()->GetName(u"a/b.txt")), "a/b.txt");
    EXPECT_FALSE(!!browser->GetItemView()->GetIcon(u"a/b.txt"));
    EXPECT_EQ(TBTestUTF8(browser->GetSelectedItem()), "alpha");
    // The popup below the combo, on its bottom edge.
    TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(combo), TBRect(0, 0, kWidth, kHeight));
    TBPlat::IRect const frame = PopupFrame();
    EXPECT_EQ(float(frame.y), screen.bottom);
    EXPECT_EQ(float(frame.x), screen.left);
    // A text choice.
    ClickEntry(u"Beta");
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "Beta");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Choice", "TextChanged"}));
    EXPECT_EQ(combo->GetOpen(), nullptr);
}

TEST_F(TBUIPComboTest, ValueModeChoiceSetsTheItemsValue)
{
    combo->SetItems(Entries({u"1", u"2"}));
    combo->SetLabels(Entries({u"Low", u"High"}));
    (void)combo->SetValue(1.0f);
    ClickArrow();
    R<TBWUIWindow> popup(combo->GetPopup());
    ASSERT_TRUE(!!popup);
    TBUIPItemBrowser* browser = PopupBrowser();
    ASSERT_NE(browser, nullptr);
    // The labels are listed; the shown "1" equals none of them, so nothing is selected.
    ASSERT_EQ(browser->GetShownItems().GetCount(), 2);
    EXPECT_EQ(TBTestUTF8(browser->GetShownItems()[1]), "High");
    EXPECT_TRUE(browser->GetSelectedItem().IsEmpty());
    ClickEntry(u"High");
    EXPECT_TRUE(combo->IsValueMode());
    EXPECT_EQ(combo->GetValue(), 2.0f);
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "2");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Choice", "TextChanged"}));
    EXPECT_FALSE(!!popup);
    EXPECT_EQ(combo->GetOpen(), nullptr);
    // A label that is not among the labels changes nothing but is still reported and closes.
    ClickArrow();
    popup = combo->GetPopup();
    browser = PopupBrowser();
    ASSERT_NE(browser, nullptr);
    TBTList<TBString> others = Entries({u"Low", u"High", u"Other"});
    (void)browser->SetItems(others);
    ClickEntry(u"Other");
    EXPECT_EQ(combo->GetValue(), 2.0f);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Choice", "TextChanged"}));
    EXPECT_FALSE(!!popup);
}

TEST_F(TBUIPComboTest, AChoiceHandlerMayDeleteTheCombo)
{
    combo->SetItems(Entries({u"one", u"two"}));
    ClickArrow();
    R<TBWUIWindow> popup(combo->GetPopup());
    ASSERT_TRUE(!!popup);
    events.action = [&](std::string const& name)
    {
        if (name != "Choice")
            return;
        delete combo;
        combo = nullptr;
    };
    ClickEntry(u"two");
    EXPECT_EQ(combo, nullptr);
    EXPECT_EQ(Heard(), std::vector<std::string>{"Choice"});
    EXPECT_FALSE(!!popup);
    Pump();
}

TEST_F(TBUIPComboTest, PopupClosesOnFocusLossAndOpensUpwardsNearTheBottom)
{
    combo->SetItems(Entries({u"one", u"two"}));
    ClickArrow();
    R<TBWUIWindow> popup(combo->GetPopup());
    ASSERT_TRUE(!!popup);
    // The popup holds the keyboard; the owner window taking it closes the popup, no event.
    EXPECT_TRUE(TBPlat::WinIsActive(popup->GetWindowRef()));
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_FALSE(!!popup);
    EXPECT_EQ(combo->GetOpen(), nullptr);
    EXPECT_TRUE(Heard().empty());

    // A second click while open: the first popup goes, one stays.
    ClickArrow();
    popup = combo->GetPopup();
    ClickArrow();
    EXPECT_FALSE(!!popup);
    EXPECT_NE(combo->GetPopup(), nullptr);

    // Near the bottom of the work area (800): the popup's bottom on the combo's top edge.
    ASSERT_EQ(0u, TBPlat::WinSetFrame(window->GetWindowRef(), TBPlat::IRect{600, 720, 200, 100}));
    Pump();
    ClickArrow();
    TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(combo), TBRect(0, 0, kWidth, kHeight));
    ASSERT_GT(screen.bottom + 104.0f, 800.0f);
    TBPlat::IRect const frame = PopupFrame();
    EXPECT_EQ(float(frame.y + frame.h), screen.top);
    EXPECT_EQ(float(frame.x), screen.left);
    EXPECT_NEAR(float(frame.h), 104.0f, 1.0f);
}
