// The floating editor on the headless backend: its window over the widget, the keys of its own
// window, the posted TextChanged, exactly one LosedFocus however the editing ends, the text it
// gives back, and an edit that takes the result back when it loses the focus.
#include "TBTestString.h"
#include "TBUIPEdit.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPTestFixture.h"
#include "TBWUIShell.h"

#include <string>
#include <vector>

namespace
{
// Counts the editor's events; may delete the editor on LosedFocus, as owners do.
class Owner : public TBObject
{
    TB_CLASS(Owner, TBObject)
public:
    void Listen(TBUIPFloatingEditor* editor)
    {
        editor->Connect(R<TBObject>(this), TBUIPFloatingEditor::EventLosedFocus(), &Owner::OnLosedFocus,
                        R<TBObject>());
        editor->Connect(R<TBObject>(this), TBUIPFloatingEditor::EventTextChanged(), &Owner::OnTextChanged,
                        R<TBObject>());
        watched = R<TBUIPFloatingEditor>(editor);
    }
    void OnLosedFocus(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        losedFocus++;
        if (!!watched)
            committed = watched->GetText();
        if (deleteOnLosedFocus)
            watched.Delete();
    }
    void OnTextChanged(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { textChanged++; }

    R<TBUIPFloatingEditor> watched;
    bool deleteOnLosedFocus = false;
    int losedFocus = 0;
    int textChanged = 0;
    TBString committed;
};

class ChangeCounter : public TBObject
{
    TB_CLASS(ChangeCounter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    int count = 0;
};

class TBUIPFloatingEditorTest : public TBUIPRootFixture
{
protected:
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBUIPRootFixture::TearDown();
    }

    TBUIPFloatingEditor* Open(R<TBWUIWidget> const& target, i32 returnPassesFocus = 0, bool password = false)
    {
        TBUIFont font;
        font.SetSize(12.0f);
        auto* editor = new TBUIPFloatingEditor(TBRect(20, 10, 180, 40), 0, font, TBUIColor(0x00FFFFFFu),
                                               TBUIColor(0xFF000000u), R<TBWUIContainer>(root), target,
                                               returnPassesFocus, password, 0);
        Pump();
        return editor;
    }

    static void Key(TBUIPFloatingEditor* editor, u32 keysym, u32 modifiers = 0, char const* text = "")
    {
        TBPlat::Event e;
        e.kind = TBPlat::EventKind::KeyDown;
        e.window = editor->GetWindow()->GetWindowRef();
        e.keysym = keysym;
        e.modifiers = modifiers;
        strncpy(e.text, text, sizeof e.text - 1);
        ASSERT_EQ(0u, TBPlat::Test::Inject(e));
    }
    static void Type(TBUIPFloatingEditor* editor, char const* utf8)
    {
        ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), utf8));
    }
};

} // namespace

TEST_F(TBUIPFloatingEditorTest, AWindowOverTheWidgetThatTakesTheKeyboard)
{
    TBUIPFloatingEditor* editor = Open(R<TBWUIWidget>());
    TBWUIWindow* window = editor->GetWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window->GetWindowType(), TBWUIWindow::TypeFloating);
    EXPECT_EQ(TBTestUTF16(window->GetName()), u"TBUIPFloatingEditor");
    TBPlat::IRect content;
    ASSERT_EQ(0u, TBPlat::WinContent(window->GetWindowRef(), content));
    TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(root.Get()), TBRect(21, 11, 180, 40));
    EXPECT_EQ(content.x, int(screen.left));
    EXPECT_EQ(content.y, int(screen.top));
    EXPECT_EQ(content.w, int(screen.GetWidth()));
    EXPECT_EQ(content.h, int(screen.GetHeight()));
    EXPECT_TRUE(TBPlat::WinIsActive(window->GetWindowRef()));
    // The widget's scale is 1: the font keeps its size.
    EXPECT_EQ(editor->GetFontSize(), 12.0f);
    // Widget operations of an editor without a parent.
    EXPECT_TRUE(editor->IsVisible());
    EXPECT_EQ(editor->GetWindowRef(), 0u);
    EXPECT_EQ(editor->GetMinSize(), TBVector2(0.0f, 0.0f));
    editor->SetTag(7);
    EXPECT_EQ(editor->GetTag(), 7);
    TBPlat::IRect before = content;
    editor->Reposition(TBRect(0, 0, 10, 10), R<TBWUIContainer>(root), 0);
    ASSERT_EQ(0u, TBPlat::WinContent(window->GetWindowRef(), content));
    EXPECT_EQ(before, content);
    uint64_t const native = window->GetWindowRef();
    delete editor;
    TBPlat::Test::WindowState state;
    EXPECT_NE(0u, TBPlat::Test::GetWindow(native, state)); // the window went with it
}

TEST_F(TBUIPFloatingEditorTest, TypingInOneLoopTurnPostsOneTextChanged)
{
    TBUIPFloatingEditor* editor = Open(R<TBWUIWidget>());
    Owner owner;
    owner.Listen(editor);
    editor->SetText(u"old");
    Pump();
    EXPECT_EQ(owner.textChanged, 0); // SetText posts nothing
    // Everything selected: the first character replaces it.
    Type(editor, "x\xc3\xa9\xf0\x9d\x84\x9e");
    Pump();
    EXPECT_EQ(owner.textChanged, 1);
    EXPECT_EQ(TBTestUTF16(editor->GetText()), u"x\u00e9\U0001D11E");
    // Escape and Tab change nothing; Left steps over the pair.
    Key(editor, 0xff1b);
    Key(editor, 0xff09);
    Key(editor, 0xff51);
    Type(editor, "y");
    Pump();
    EXPECT_EQ(TBTestUTF16(editor->GetText()), u"x\u00e9y\U0001D11E");
    EXPECT_EQ(owner.textChanged, 2);
    EXPECT_EQ(owner.losedFocus, 0);
    delete editor;
}

TEST_F(TBUIPFloatingEditorTest, ReturnAndFocusLossGiveExactlyOneLosedFocus)
{
    for (i32 passes : {0, 1})
    {
        SCOPED_TRACE(passes);
        // Return in the entry, then Return handed on by the window, then the window losing the focus.
        TBUIPFloatingEditor* editor = Open(R<TBWUIWidget>(), passes);
        Owner owner;
        owner.Listen(editor);
        Type(editor, "ab");
        Key(editor, 0xff0d);
        Pump();
        EXPECT_EQ(owner.losedFocus, 1);
        EXPECT_EQ(TBTestUTF16(owner.committed), u"ab");
        editor->GetWindow()->OnReturn();
        ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
        Pump();
        EXPECT_EQ(owner.losedFocus, 1);
        delete editor;
    }
    // The window's focus loss alone; the owner deletes the editor in its handler.
    TBUIPFloatingEditor* editor = Open(R<TBWUIWidget>());
    Owner owner;
    owner.deleteOnLosedFocus = true;
    owner.Listen(editor);
    Type(editor, "k");
    Pump();
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_EQ(owner.losedFocus, 1);
    EXPECT_FALSE(!!owner.watched);
    EXPECT_EQ(TBTestUTF16(owner.committed), u"k");
    // Keypad Enter accepts too; the owner deletes the editor inside.
    editor = Open(R<TBWUIWidget>());
    Owner second;
    second.deleteOnLosedFocus = true;
    second.Listen(editor);
    Key(editor, 0xff8d);
    Pump();
    EXPECT_EQ(second.losedFocus, 1);
    EXPECT_FALSE(!!second.watched);
}

TEST_F(TBUIPFloatingEditorTest, TextComesBackWithoutLineBreaksAndTabs)
{
    TBUIPFloatingEditor* editor = Open(R<TBWUIWidget>());
    editor->SetText(u"a\tb\nc\rd");
    EXPECT_EQ(TBTestUTF16(editor->GetText()), u"abcd");
    editor->SetText(u"12.5");
    EXPECT_FLOAT_EQ(editor->GetValue(), 12.5f);
    // A pasted text of 1 MB with pairs comes back whole.
    std::u16string big;
    while (big.size() < (1u << 20))
        big += u"row \U0001D11E\t";
    (void)TBWUIShell::SetClipboard(TBString(big.data(), i32(big.size())));
    editor->SetText(TBString());
    Key(editor, 'v', TBPlat::kModCommand, "v");
    Pump();
    std::u16string expected;
    for (char16_t c : big)
        if (c != u'\t')
            expected += c;
    std::u16string const back = TBTestUTF16(editor->GetText());
    ASSERT_EQ(back.size(), expected.size());
    EXPECT_TRUE(back == expected);
    // Copy and paste round-trip a non-BMP character.
    editor->SetText(u"\U0001D11E");
    Key(editor, 'c', TBPlat::kModCommand, "c");
    Key(editor, 0xffff);
    Key(editor, 'v', TBPlat::kModCommand, "v");
    Key(editor, 'v', TBPlat::kModCommand, "v");
    Pump();
    EXPECT_EQ(TBTestUTF16(editor->GetText()), u"\U0001D11E\U0001D11E");
    delete editor;
}

// An edit under an open editor ignores keys and draws no text; losing the focus takes the
// editor's text without TextChanged and deletes the editor.
TEST_F(TBUIPFloatingEditorTest, AnEditTakesTheResultBackOnFocusLoss)
{
    TBUIPEdit* edit = Add(new TBUIPEdit(u"edit", R<TBWUIContainer>(root)), TBRect(20, 10, 180, 40));
    (void)edit->SetText(u"before");
    TBWUIWidget::SetFocus(R<TBWUIWidget>(edit));
    TBUIPFloatingEditor* editor = Open(R<TBWUIWidget>(edit));
    edit->SetFloatingEditor(R<TBUIPFloatingEditor>(editor));
    R<TBUIPFloatingEditor> watch(editor);
    Owner owner;
    owner.Listen(editor);
    edit->OnKeyPress(u"z");
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"before");
    Type(editor, "after");
    Pump();
    ChangeCounter counter;
    edit->Connect(R<TBObject>(&counter), TBUIPEdit::EventTextChanged(), &ChangeCounter::On, R<TBObject>());
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"after");
    EXPECT_EQ(counter.count, 0);
    EXPECT_FALSE(!!watch);
    EXPECT_FALSE(!!edit->GetFloatingEditor());
}
