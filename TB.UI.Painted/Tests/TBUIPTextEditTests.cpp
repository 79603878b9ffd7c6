// The text field in a headless window: the floating editor it opens on the focus and on clicks,
// the text it takes back on changes and on the editor's focus loss, Tab and Return through the
// window, its size and what it paints.
#include "TBTestString.h"
#include "TBUIPEdit.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestKeys.h"
#include "TBUIPTestScene.h"
#include "TBUIPTextEdit.h"

#include <string>

namespace
{
using TBUIPTestKeys::kReturn;
using TBUIPTestKeys::kTab;

class TBUIPTextEditTest : public TBUIPRootFixture
{
protected:
    // The focus is static state outside this fixture, so it is cleared before the base teardown
    // runs.
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBUIPRootFixture::TearDown();
    }

    // Listening starts before the field is returned, so events.names also records whatever a
    // test's own SetText or clicks raise.
    TBUIPTextEdit* Field(char16_t const* name, TBRect const& rect)
    {
        TBUIPTextEdit* field = Add(new TBUIPTextEdit(name, R<TBWUIContainer>(root)), rect);
        events.Listen(field, TBUIPTextEdit::EventTextChanged());
        events.Listen(field, TBUIPTextEdit::EventTextKillFocus());
        return field;
    }

    // The floating editors' windows open now: every window but the field's.
    int Editors()
    {
        int count = 0;
        for (uint64_t w : TBPlat::Test::Windows())
            count += w != window->GetWindowRef() ? 1 : 0;
        return count;
    }

    // A key pressed in the field's own window.
    void Key(u32 keysym, u32 modifiers = 0)
    {
        // One event object serves for both press and release, so window, key and modifiers match.
        // A failed ASSERT leaves only this helper: the calling test goes on, with the failure
        // recorded.
        TBPlat::Event e;
        e.kind = TBPlat::EventKind::KeyDown;
        e.window = window->GetWindowRef();
        e.keysym = keysym;
        e.modifiers = modifiers;
        ASSERT_EQ(0u, TBPlat::Test::Inject(e));
        e.kind = TBPlat::EventKind::KeyUp;
        ASSERT_EQ(0u, TBPlat::Test::Inject(e));
        Pump();
    }

    // The text goes to the editor's own window, not the field's, so it reaches the field only
    // through the editor. One call injects its whole string at once.
    static void Type(TBUIPFloatingEditor* editor, char const* utf8)
    {
        ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), utf8));
        Pump();
    }

    TBUIPTestEvents events;
};

} // namespace

TEST_F(TBUIPTextEditTest, AClickOnAnUnfocusedFieldEndsWithOneEditorHoldingTheText)
{
    TBUIPTextEdit* field = Field(u"field", TBRect(10, 10, 190, 60));
    ASSERT_EQ(field->SetText(u"first"), 0u);
    Pump();
    EXPECT_EQ(Editors(), 0);
    // This one click both gives the field the focus and lands on it. Either can open an editor,
    // and the count must still be one.
    Click(50, 30);
    EXPECT_EQ(Editors(), 1);
    EXPECT_EQ(TBWUIWidget::GetFocus().Get(), static_cast<TBWUIWidget*>(field));
    // The reference does not keep the editor alive: it tests false once the editor is destroyed,
    // which the second click below relies on.
    R<TBUIPFloatingEditor> const editor = field->GetEditor();
    ASSERT_TRUE(!!editor);
    EXPECT_EQ(TBTestUTF16(editor->GetText()), u"first");
    EXPECT_EQ(editor->GetTag(), 0);
    EXPECT_EQ(editor->GetTarget().Get(), static_cast<TBWUIWidget*>(field));
    EXPECT_EQ(editor->GetLast(), 0);
    EXPECT_FALSE(editor->IsPassword());
    // A second click replaces the editor with a new one.
    Later(2000);
    Click(50, 30);
    EXPECT_EQ(Editors(), 1);
    EXPECT_FALSE(!!editor);
    EXPECT_TRUE(!!field->GetEditor());
    // Neither SetText from code nor swapping one editor for another counts as a change or a focus
    // loss.
    EXPECT_TRUE(events.names.empty());
}

TEST_F(TBUIPTextEditTest, EveryChangeComesBackAndTheFocusLossClosesTheEditorOnce)
{
    TBUIPTextEdit* field = Field(u"field", TBRect(10, 10, 190, 60));
    Click(50, 30);
    TBUIPFloatingEditor* editor = field->GetEditor().Get();
    ASSERT_NE(editor, nullptr);
    // The raw pointer is used for typing only while the editor lives. After the close, only this
    // reference may be asked about it.
    R<TBUIPFloatingEditor> watch(editor);
    std::vector<std::u16string> seen;
    // The handler reads the field's text while the event is being raised, so it also shows that
    // the text is stored before listeners hear of it.
    events.action = [&](std::string const& name)
    {
        if (name == "TextChanged")
            seen.push_back(TBTestUTF16(field->GetText()));
    };
    Type(editor, "ab");
    Type(editor, "c");
    EXPECT_EQ(TBTestUTF16(field->GetText()), u"abc");
    // One event per injected string, not per character: "ab" gives the first and "c" the second.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), u"abc");
    // The field's window takes the focus back: the editor loses it.
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_EQ(events.Count("TextKillFocus"), 1);
    EXPECT_EQ(events.names.back(), "TextKillFocus");
    EXPECT_FALSE(!!watch);
    EXPECT_FALSE(!!field->GetEditor());
    EXPECT_EQ(Editors(), 0);
    // The window is active again, but the field does not get the widget focus back, which would
    // open another editor.
    EXPECT_FALSE(!!TBWUIWidget::GetFocus());
    EXPECT_EQ(TBTestUTF16(field->GetText()), u"abc");
    // Nothing more comes after.
    Pump();
    EXPECT_EQ(events.Count("TextKillFocus"), 1);
    EXPECT_EQ(events.Count("TextChanged"), 2);
}

TEST_F(TBUIPTextEditTest, ReturnInTheEditorEndsItAndTextComesBackOnOneLine)
{
    TBUIPTextEdit* field = Field(u"field", TBRect(10, 10, 190, 60));
    Click(50, 30);
    TBUIPFloatingEditor* editor = field->GetEditor().Get();
    ASSERT_NE(editor, nullptr);
    // Line breaks and tabs in the editor's text are dropped.
    editor->SetText(u"one\ntwo\r\nthree\tfour");
    // Built by hand because Key() sends to the field's window, while this Return must arrive in
    // the editor's.
    TBPlat::Event e;
    e.kind = TBPlat::EventKind::KeyDown;
    e.window = editor->GetWindow()->GetWindowRef();
    e.keysym = kReturn;
    ASSERT_EQ(0u, TBPlat::Test::Inject(e));
    Pump();
    // The breaks and the tab vanish without a space in their place, so "one\ntwo" becomes
    // "onetwo".
    EXPECT_EQ(TBTestUTF16(field->GetText()), u"onetwothreefour");
    EXPECT_EQ(events.Count("TextKillFocus"), 1);
    EXPECT_FALSE(!!field->GetEditor());
}

TEST_F(TBUIPTextEditTest, TabIntoTheFieldOpensOneEditorAndReturnOnItDoesNothing)
{
    TBUIPEdit* before = Add(new TBUIPEdit(u"before", R<TBWUIContainer>(root)), TBRect(10, 5, 190, 25));
    TBUIPTextEdit* field = Field(u"field", TBRect(10, 30, 190, 90));
    ASSERT_EQ(field->SetText(u"kept"), 0u);
    // Tab needs a starting point: the focus is on the other edit, so the next key moves it into
    // the field.
    TBWUIWidget::SetFocus(R<TBWUIWidget>(before));
    Pump();
    Key(kTab);
    EXPECT_EQ(TBWUIWidget::GetFocus().Get(), static_cast<TBWUIWidget*>(field));
    EXPECT_EQ(Editors(), 1);
    R<TBUIPFloatingEditor> const editor = field->GetEditor();
    ASSERT_TRUE(!!editor);
    // Return through the field's window: nothing happens to the field or its editor.
    Key(kReturn);
    // The reference was taken before Return, so it also proves that this is the same editor and
    // not a replacement.
    EXPECT_TRUE(!!editor);
    EXPECT_EQ(Editors(), 1);
    EXPECT_EQ(TBTestUTF16(field->GetText()), u"kept");
    EXPECT_TRUE(events.names.empty());
}

TEST_F(TBUIPTextEditTest, ADisabledFieldRefusesTheFocusAndIgnoresClicks)
{
    TBUIPTextEdit* field = Field(u"field", TBRect(10, 10, 190, 60));
    field->SetEnabled(false);
    EXPECT_FALSE(field->AcceptsFocus());
    Click(50, 30);
    EXPECT_EQ(Editors(), 0);
    // Setting the focus from code is refused as well, and the focus stays empty.
    TBWUIWidget::SetFocus(R<TBWUIWidget>(field));
    EXPECT_FALSE(!!TBWUIWidget::GetFocus());
    EXPECT_EQ(Editors(), 0);
    field->SetEnabled(true);
    EXPECT_TRUE(field->AcceptsFocus());
}

TEST_F(TBUIPTextEditTest, DeletingTheFieldClosesItsEditor)
{
    TBUIPTextEdit* field = Field(u"field", TBRect(10, 10, 190, 60));
    Click(50, 30);
    R<TBUIPFloatingEditor> const editor = field->GetEditor();
    ASSERT_TRUE(!!editor);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    Pump();
    // The focus went elsewhere without the editor's loss: the field still holds it.
    Click(50, 30);
    // Read again after the click, since a click may replace the editor and the first reference
    // would then be empty.
    R<TBUIPFloatingEditor> const second = field->GetEditor();
    delete field;
    // Checked before any pumping: the editor must be gone by the time the field's delete returns.
    EXPECT_FALSE(!!second);
    Pump();
    EXPECT_EQ(Editors(), 0);
}

TEST_F(TBUIPTextEditTest, TheSizeIsOfTheVisibleCharactersAndLines)
{
    TBUIPTextEdit* field = Field(u"field", TBRect(10, 10, 190, 60));
    // The vector goes in as the available room and comes back as the measured size. The bounds
    // below catch a call that left it at 1000.
    TBVector2 zero(1000.0f, 1000.0f);
    field->MeasureText(field->GetFont(), u"0", zero);
    ASSERT_GT(zero.x, 0.0f);
    ASSERT_LT(zero.x, 1000.0f);
    // The default is 20 characters by 4 lines, plus 4 in each direction. If "0" measured 6 by 12,
    // that would be 124 by 52.
    EXPECT_EQ(field->GetMinSize(), TBVector2(20.0f * zero.x + 4.0f, 4.0f * zero.y + 4.0f));
    ASSERT_EQ(field->Init(TBUIPElement(u"TBUIPTextEdit", {{u"VisibleChars", u"7"}, {u"Lines", u"2"}})), 0u);
    EXPECT_EQ(field->GetMinSize(), TBVector2(7.0f * zero.x + 4.0f, 2.0f * zero.y + 4.0f));
    // A bad control attribute fails before them.
    EXPECT_EQ(field->Init(TBUIPElement(u"TBUIPTextEdit", {{u"Background", u"x"}, {u"Lines", u"9"}})), 1u);
    // Lines keeps the 2 from the earlier Init, because the failed one never got as far as its 9.
    EXPECT_EQ(field->GetLines(), 2);
    TBError::GetCurrent().GetErrors().RemoveAll();
    // Made by layouts.
    TBWUIWidget* made = TBWUIWidget::Create(u"TBUIPTextEdit", u"made", R<TBWUIContainer>(root));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TBTestUTF8(made->GetType()->GetName()), "TBUIPTextEdit");
}

TEST_F(TBUIPTextEditTest, PaintsTheFrameTheTextAndTheDisabledLook)
{
    TBUIPTextEdit* field = Field(u"field", TBRect(10, 10, 190, 60));
    (void)field->SetStyleValue(u"textedit", u"border-color", u"ff2030d0");
    (void)field->SetStyleValue(u"textedit", u"highlight-color", u"ffe01010");
    field->SetBackgroundColor(TBUIColor(0xFFFFFFFFu));
    field->SetTextColor(TBUIColor(0xFF000000u));
    ASSERT_EQ(field->SetText(u"WWWW"), 0u);
    Pump();
    ASSERT_EQ(root->Render(), 0u);
    // The rectangle's right and bottom edges are exclusive: for 10 to 190 and 10 to 60, the last
    // column is 189 and the last row 59.
    EXPECT_EQ(Pixel(10, 30), 0xFF2030D0u);
    EXPECT_EQ(Pixel(189, 30), 0xFF2030D0u);
    EXPECT_EQ(Pixel(100, 59), 0xFF2030D0u);
    EXPECT_EQ(Pixel(150, 50), 0xFFFFFFFFu);
    // Text at the top left, inside the margin.
    int ink = 0;
    // The area starts two pixels inside the field to leave out the border. Any pixel that is not
    // pure white counts, so smoothed glyph edges do too.
    for (int y = 12; y < 30; y++)
        for (int x = 12; x < 60; x++)
            ink += Pixel(x, y) != 0xFFFFFFFFu ? 1 : 0;
    EXPECT_GT(ink, 10);
    // Hovered: the highlight colour.
    Mouse(TBPlat::EventKind::MouseMove, 100, 30);
    ASSERT_EQ(root->Render(), 0u);
    EXPECT_EQ(Pixel(10, 30), 0xFFE01010u);
    // Disabled: the background a quarter towards the text.
    field->SetEnabled(false);
    Pump();
    ASSERT_EQ(root->Render(), 0u);
    // White moved a quarter towards black is 255 - 63.75, about 191 per channel. Using the colour
    // class itself keeps the rounding the same as its own.
    u32 const mixed = TBUIColor(0xFFFFFFFFu).Interpolate(TBUIColor(0xFF000000u), 0.25f).GetValue();
    EXPECT_EQ(Pixel(150, 50), mixed | 0xFF000000u);
    // The mouse has not moved since the hover check, so only the disabled state can have brought
    // the normal border back.
    EXPECT_EQ(Pixel(10, 30), 0xFF2030D0u) << "no hover look while disabled";
}
