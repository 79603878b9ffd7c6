// The single-line edit in a headless window: keys typed and pressed through the window, the
// clipboard keys, focus and its events, numbers, the mouse, scrolling and what it paints.
#include "../../TB.UI.Graphics/Tests/Support/TBTestClusterWords.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestFreetype.h"
#include "TBError.h"
#include "TBTestString.h"
#include "TBTimerEvent.h"
#include "TBUIPEdit.h"
#include "TBUIPEditCore.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestEdits.h"
#include "TBUIPTestKeys.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestShot.h"
#include "TBUIPainter.h"
#include "TBWUIShell.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace TBUIPTestKeys;

// Records the edit's events by name; may delete the edit on one of them.
class EditListener : public TBObject
{
    TB_CLASS(EditListener, TBObject)
public:
    void Listen(TBUIPEdit* edit)
    {
        for (TBEvent const& e : {TBUIPEdit::EventTextChanged(), TBUIPEdit::EventTextSetFocus(),
                                 TBUIPEdit::EventTextKillFocus(), TBUIPEdit::EventTextEnterFocus()})
            edit->Connect(R<TBObject>(this), e, &EditListener::OnEvent, R<TBObject>());
        victim = R<TBObject>(edit);
    }
    void OnEvent(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
    {
        std::string name = TBTestUTF8(TBString(event.GetName()));
        name = name.substr(name.find("::") + 2);
        events.push_back(name);
        if (name == deleteOn)
            victim.Delete();
    }
    std::vector<std::string> events;
    std::string deleteOn;
    R<TBObject> victim;
};

class TBUIPEditTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        (void)TBWUIShell::SetClipboard(TBString());
    }
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBUIPRootFixture::TearDown();
    }

    TBUIPEdit* Make(TBString const& text, TBRect const& rect = TBRect(10, 10, 190, 40))
    {
        TBUIPEdit* edit = Add(new TBUIPEdit(u"edit", R<TBWUIContainer>(root)), rect);
        (void)edit->SetText(text);
        root->SetLayoutDirty(true);
        Pump();
        return edit;
    }

    void Stroke(TBUIPTestKeys::Stroke const& s)
    {
        ASSERT_EQ(0u, Send(window->GetWindowRef(), s)) << TBPlat::LastError();
        Pump();
    }
    void Strokes(std::vector<TBUIPTestKeys::Stroke> const& strokes)
    {
        for (TBUIPTestKeys::Stroke const& s : strokes)
            Stroke(s);
    }

    static void Focus(TBUIPEdit* edit) { TBWUIWidget::SetFocus(R<TBWUIWidget>(edit)); }

    // The window's x of an index of the edit's text.
    static float WindowX(TBUIPEdit* edit, i32 index)
    {
        return edit->GetRect().left + edit->UpdateTextRect().left + edit->GetCaretX(index);
    }
};

} // namespace

// The key table, also with a surrogate pair (U+1D11E) before, inside and after what moves.
TEST_F(TBUIPEditTest, KeyTable)
{
    char16_t const pair[] = u"a\U0001D11Eb"; // a, the pair, b: four units
    struct Case
    {
        char16_t const* text;
        i32 anchor;
        i32 caret;
        std::vector<TBUIPTestKeys::Stroke> strokes;
        char16_t const* result;
        i32 resultAnchor;
        i32 resultCaret;
    };
    Case const cases[] = {
        {u"ab cd", -1, 5, {Press(kLeft, kCtrl)}, u"ab cd", -1, 3},
        {u"ab cd", -1, 5, {Press(kLeft, kCtrl), Press(kLeft, kCtrl)}, u"ab cd", -1, 0},
        {u"ab cd", -1, 0, {Press(kRight, kCtrl)}, u"ab cd", -1, 2},
        {u"ab cd", -1, 0, {Press(kRight, kCtrl), Press(kRight, kCtrl)}, u"ab cd", -1, 5},
        {u"abc", 0, 3, {Typed("x")}, u"x", -1, 1},
        // An empty selection (a drag that did not move) is no selection: typing keeps every character.
        {u"abc", 1, 1, {Typed("x"), Typed("y")}, u"axybc", -1, 3},
        {u"abc", -1, 1, {Press(kBackspace)}, u"bc", -1, 0},
        {u"abc", -1, 0, {Press(kBackspace)}, u"abc", -1, 0},
        {u"abc", -1, 1, {Press(kDelete)}, u"ac", -1, 1},
        {u"abc", -1, 3, {Press(kDelete)}, u"abc", -1, 3},
        {u"abc", -1, 1, {Press(kBackspace, kShift)}, u"ac", -1, 1},
        {u"abc", 3, 1, {Press(kBackspace)}, u"a", -1, 1},
        {u"hello", -1, 2, {Press(kHome, kShift)}, u"hello", 2, 0},
        {u"hello", -1, 2, {Press(kHome, kShift), Press(kEnd, kShift)}, u"hello", 2, 5},
        {u"hello", -1, 2, {Press(kHome)}, u"hello", -1, 0},
        {u"hello", 4, 2, {Press(kEnd)}, u"hello", -1, 5},
        {u"hello", 0, 3, {Press(kLeft)}, u"hello", -1, 2},
        {u"hello", 0, 3, {Press(kRight)}, u"hello", -1, 4},
        {u"hello", 1, 3, {Press(kRight, kShift), Press(kRight, kShift)}, u"hello", 1, 5},
        {u"hello", 1, 3, {Press(kLeft, kShift), Press(kLeft, kShift)}, u"hello", 1, 1},
        {u"", -1, 0, {Ctrl('a')}, u"", -1, 0},
        {u"abc", -1, 1, {Ctrl('a')}, u"abc", 0, 3},
        {u"ab", -1, 1, {Press(0x20, 0)}, u"a b", -1, 2},
        {u"ab", -1, 1, {Press(0xff55)}, u"ab", -1, 1}, // a key without a name
        {u"ab", -1, 1, {Ctrl('z')}, u"ab", -1, 1},     // no undo
        {u"ab", -1, 1, {Typed("\xc3\xa9\xe2\x82\xac\xe4\xb8\xad")}, u"a\u00e9\u20ac\u4e2db", -1, 4},
        // The pair is one character for every step.
        {pair, -1, 4, {Press(kLeft)}, pair, -1, 3},
        {pair, -1, 4, {Press(kLeft), Press(kLeft)}, pair, -1, 1},
        {pair, -1, 1, {Press(kRight)}, pair, -1, 3},
        {pair, -1, 3, {Press(kBackspace)}, u"ab", -1, 1},
        {pair, -1, 1, {Press(kDelete)}, u"ab", -1, 1},
        {pair, -1, 3, {Press(kLeft, kShift)}, pair, 3, 1},
        {pair, -1, 3, {Press(kLeft, kShift), Typed("x")}, u"axb", -1, 2},
        {pair, -1, 1, {Press(kRight, kShift), Press(kRight, kShift)}, pair, 1, 4},
        {u"ab", -1, 1, {Typed("\xf0\x9d\x84\x9e")}, pair, -1, 3},
        {u"\U0001D11E x \U0001D11E", -1, 0, {Press(kRight, kCtrl)}, u"\U0001D11E x \U0001D11E", -1, 2},
        {u"\U0001D11E x \U0001D11E", -1, 7, {Press(kLeft, kCtrl)}, u"\U0001D11E x \U0001D11E", -1, 5},
        {u"\U0001D11E x \U0001D11E", -1, 7, {Press(kBackspace), Press(kBackspace)}, u"\U0001D11E x", -1, 4},
    };
    TBUIPEdit* edit = Make(u"");
    Focus(edit);
    for (Case const& c : cases)
    {
        (void)edit->SetText(c.text);
        edit->SetSelection(c.anchor, c.caret);
        Strokes(c.strokes);
        SCOPED_TRACE(TBTestUTF8(TBString(c.text)) + " at " + std::to_string(c.caret));
        EXPECT_EQ(TBTestUTF16(edit->GetText()), std::u16string(c.result));
        EXPECT_EQ(edit->GetAnchor(), c.resultAnchor);
        EXPECT_EQ(edit->GetCaret(), c.resultCaret);
    }
}

// The caret steps over what a reader sees as one character (a letter and its marks, a flag, a
// Hangul syllable of jamo, an emoji and its skin tone, joined emoji ...): Right and Left stop at
// each character's start only, Backspace and Delete take a whole character, a click never puts
// the caret inside one, and a letter typed before a mark goes with it, the caret after both.
TEST_F(TBUIPEditTest, TheCaretStepsOverWholeCharacters)
{
    TBUIPEdit* edit = Make(u"", TBRect(10, 10, 390, 40));
    Focus(edit);
    for (TBTestClusterWord const& c : TBTestClusterWords())
    {
        SCOPED_TRACE(c.name);
        std::u16string text;
        std::vector<i32> starts{0};
        for (std::u16string const& character : c.characters)
        {
            text += character;
            starts.push_back(i32(text.size()));
        }
        i32 const length = i32(text.size());
        (void)edit->SetText(TBTestText(text));
        edit->SetSelection(-1, 0);
        for (size_t k = 1; k < starts.size(); k++)
        {
            Stroke(Press(kRight));
            ASSERT_EQ(edit->GetCaret(), starts[k]) << "right " << k;
        }
        for (size_t k = starts.size() - 1; k-- > 0;)
        {
            Stroke(Press(kLeft));
            ASSERT_EQ(edit->GetCaret(), starts[k]) << "left " << k;
        }
        // A caret put inside a character goes to its start.
        for (i32 i = 0; i <= length; i++)
        {
            edit->SetSelection(-1, i);
            i32 const start = *(std::upper_bound(starts.begin(), starts.end(), i) - 1);
            EXPECT_EQ(edit->GetCaret(), start) << i;
        }
        // Clicks all along the word.
        float const left = WindowX(edit, 0);
        float const right = WindowX(edit, length);
        for (float x = left; x <= right; x += 1.0f)
        {
            Later(1000);
            Click(int(x), 25);
            EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), edit->GetCaret()))
                << x << " gave " << edit->GetCaret();
        }
        edit->SetSelection(-1, starts[2]);
        Stroke(Press(kBackspace));
        std::u16string expected = text.substr(0, size_t(starts[1])) + text.substr(size_t(starts[2]));
        EXPECT_TRUE(TBTestUTF16(edit->GetText()) == expected);
        EXPECT_EQ(edit->GetCaret(), starts[1]);
        Stroke(Press(kDelete));
        expected = text.substr(0, size_t(starts[1])) + text.substr(size_t(starts[3]));
        EXPECT_TRUE(TBTestUTF16(edit->GetText()) == expected);
        EXPECT_EQ(edit->GetCaret(), starts[1]);
    }
    // A letter typed before a mark that begins the text takes the mark.
    (void)edit->SetText(u"\u0301x");
    edit->SetSelection(-1, 0);
    Stroke(Typed("e"));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"e\u0301x");
    EXPECT_EQ(edit->GetCaret(), 2);
}

// A text set from outside keeps the caret, possibly past the end: the next key treats it as
// the end.
TEST_F(TBUIPEditTest, ACaretPastTheEndActsAsTheEnd)
{
    TBUIPEdit* edit = Make(u"abcdef");
    Focus(edit);
    Stroke(Press(kEnd));
    (void)edit->SetText(u"ab");
    EXPECT_EQ(edit->GetCaret(), 6);
    Stroke(Press(kBackspace));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"a");
    EXPECT_EQ(edit->GetCaret(), 1);
    (void)edit->SetText(u"xyz");
    edit->SetSelection(-1, 3);
    (void)edit->SetText(u"x");
    Stroke(Typed("q"));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"xq");
    EXPECT_EQ(edit->GetCaret(), 2);
}

TEST_F(TBUIPEditTest, FocusSelectsEverythingAndFiresItsEventsInOrder)
{
    TBUIPEdit* edit = Make(u"abc");
    EditListener listener;
    listener.Listen(edit);
    // A click on an unfocused edit asks for the focus, which selects all three characters.
    Click(50, 25);
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(edit->GetAnchor(), 0);
    EXPECT_EQ(edit->GetCaret(), 3);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"TextSetFocus", "TextEnterFocus"}));
    Stroke(Typed("z"));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"z");
    EXPECT_EQ(edit->GetCaret(), 1);
    EXPECT_EQ(edit->GetAnchor(), -1);
    // Return gives the focus up: the caret goes to 0.
    Stroke(Press(kReturn));
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(edit->GetCaret(), 0);
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"TextSetFocus", "TextEnterFocus", "TextChanged", "TextKillFocus"}));

    // An empty edit: no selection, caret at 0.
    (void)edit->SetText(TBString());
    Focus(edit);
    EXPECT_EQ(edit->GetAnchor(), -1);
    EXPECT_EQ(edit->GetCaret(), 0);

    // Disabled: keys do nothing.
    edit->SetEnabled(false);
    Stroke(Typed("q"));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"");
}

TEST_F(TBUIPEditTest, HandlersMayDeleteTheEdit)
{
    for (char const* on : {"TextSetFocus", "TextEnterFocus", "TextChanged", "TextKillFocus"})
    {
        SCOPED_TRACE(on);
        TBUIPEdit* edit = Make(u"abc");
        R<TBUIPEdit> watch(edit);
        EditListener listener;
        listener.Listen(edit);
        listener.deleteOn = on;
        Click(50, 25);
        if (!!watch)
            Stroke(Typed("x"));
        if (!!watch)
            Stroke(Press(kReturn));
        EXPECT_FALSE(!!watch);
        EXPECT_EQ(listener.events.back(), on);
        Pump();
    }
}

TEST_F(TBUIPEditTest, ClipboardKeys)
{
    TBUIPEdit* edit = Make(u"ab cd");
    EditListener listener;
    listener.Listen(edit);
    Focus(edit);
    TBString clip;

    // Copy: the selection, else the whole text.
    edit->SetSelection(3, 5);
    Stroke(Ctrl('c'));
    ASSERT_EQ(0u, TBWUIShell::GetClipboard(clip));
    EXPECT_EQ(TBTestUTF16(clip), u"cd");
    edit->SetSelection(-1, 1);
    Stroke(Ctrl('c'));
    ASSERT_EQ(0u, TBWUIShell::GetClipboard(clip));
    EXPECT_EQ(TBTestUTF16(clip), u"ab cd");

    // Paste replaces the selection and leaves the caret after it.
    edit->SetSelection(0, 2);
    Stroke(Ctrl('v'));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"ab cd cd");
    EXPECT_EQ(edit->GetCaret(), 5);
    EXPECT_EQ(edit->GetAnchor(), -1);

    // Cut without a selection takes everything.
    listener.events.clear();
    Stroke(Ctrl('x'));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"");
    EXPECT_EQ(edit->GetCaret(), 0);
    ASSERT_EQ(0u, TBWUIShell::GetClipboard(clip));
    EXPECT_EQ(TBTestUTF16(clip), u"ab cd cd");
    EXPECT_EQ(listener.events, std::vector<std::string>{"TextChanged"});

    // An empty clipboard: nothing changes, the selection included.
    (void)TBWUIShell::SetClipboard(TBString());
    (void)edit->SetText(u"keep");
    edit->SetSelection(1, 3);
    listener.events.clear();
    Stroke(Ctrl('v'));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"keep");
    EXPECT_EQ(edit->GetAnchor(), 1);
    EXPECT_EQ(edit->GetCaret(), 3);
    EXPECT_TRUE(listener.events.empty());
}

// Typing gives a one-line field no line break, so neither does a paste: each pasted break, in
// whatever form, becomes one space.
TEST_F(TBUIPEditTest, PastedLineBreaksBecomeSpaces)
{
    TBUIPEdit* edit = Make(u"[]");
    Focus(edit);
    struct Case
    {
        char const* name;
        std::u16string clip;
        std::u16string result;
    };
    Case const cases[] = {
        {"line feed", u"a\nb", u"[a b]"},
        {"carriage return and line feed", u"a\r\nb", u"[a b]"},
        {"carriage return", u"a\rb", u"[a b]"},
        {"the multi-line edit's break", u"a\n\u200Bb", u"[a b]"},
        {"line and paragraph separators", u"a\u2028b\u2029c", u"[a b c]"},
        {"breaks in a row and at both ends", u"\r\n\na\n\r", u"[  a  ]"},
        {"a zero width space of its own stays", u"a\u200Bb", u"[a\u200Bb]"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        (void)edit->SetText(u"[]");
        edit->SetSelection(-1, 1);
        ASSERT_EQ(0u, TBWUIShell::SetClipboard(TBString(c.clip.data(), i32(c.clip.size()))));
        Stroke(Ctrl('v'));
        EXPECT_EQ(TBTestUTF16(edit->GetText()), c.result);
        EXPECT_EQ(edit->GetCaret(), i32(c.result.size()) - 1);
    }
}

// The widget dump writes what the field shows: stars for a password, never the password.
TEST_F(TBUIPEditTest, TheDumpWritesWhatTheFieldShows)
{
    TBUIPEdit* edit = Make(u"secret");
    EXPECT_EQ(TBTestUTF16(edit->GetDumpText()), u"secret");
    edit->SetPassword(true);
    EXPECT_EQ(TBTestUTF16(edit->GetDumpText()), u"******");
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"secret");
    edit->SetPassword(false);
    EXPECT_EQ(TBTestUTF16(edit->GetDumpText()), u"secret");
}

// Copy and paste round-trip a 1 MB text with pairs and a lone non-BMP character.
TEST_F(TBUIPEditTest, ClipboardRoundTripsLargeAndNonBmpTexts)
{
    std::u16string big;
    while (big.size() < (1u << 20))
        big += u"text \U0001D11E \u00e9\u4e2d ";
    for (std::u16string const& original : {big, std::u16string(u"\U0001D11E")})
    {
        TBUIPEdit* edit = Make(TBString(original.data(), i32(original.size())));
        Focus(edit);
        Strokes({Ctrl('a'), Ctrl('c')});
        Strokes({Press(kDelete)});
        EXPECT_TRUE(edit->GetText().IsEmpty());
        Stroke(Ctrl('v'));
        std::u16string const pasted = TBTestUTF16(edit->GetText());
        ASSERT_EQ(pasted.size(), original.size());
        EXPECT_TRUE(pasted == original);
        EXPECT_EQ(edit->GetCaret(), i32(original.size()));
        delete edit;
    }
}

// The context menu: a right click pops the four items up at the point; the chosen row runs its
// command; dismissing it changes nothing; in password mode Cut and Copy cannot be chosen.
TEST_F(TBUIPEditTest, ContextMenuRunsTheChosenCommand)
{
    TBUIPEdit* edit = Make(u"ab cd");
    EditListener listener;
    listener.Listen(edit);
    struct Case
    {
        bool password;
        int32_t row; // 1 Cut, 2 Copy, 3 Paste, 4 Select All, 0 dismissed
        char16_t const* clipBefore;
        char16_t const* text;
        i32 anchor;
        i32 caret;
        char16_t const* clipAfter;
    };
    Case const cases[] = {
        {false, 0, u"x", u"ab cd", 3, 5, u"x"},  {false, 1, u"x", u"ab ", -1, 3, u"cd"},
        {false, 2, u"x", u"ab cd", 3, 5, u"cd"}, {false, 3, u"𝄞", u"ab 𝄞", -1, 5, u"𝄞"},
        {false, 4, u"x", u"ab cd", 0, 5, u"x"},  {true, 1, u"x", u"ab cd", 3, 5, u"x"},
        {true, 2, u"x", u"ab cd", 3, 5, u"x"},   {true, 3, u"y", u"ab y", -1, 4, u"y"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.password << " row " << c.row);
        (void)edit->SetText(u"ab cd");
        edit->SetPassword(c.password);
        Focus(edit);
        edit->SetSelection(3, 5);
        (void)TBWUIShell::SetClipboard(TBString(c.clipBefore));
        TBPlat::Test::ClearMenuLog();
        ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(c.row));
        Later(1000);
        Click(40, 22, 3);
        std::vector<TBPlat::Test::MenuRecord> const shown = TBPlat::Test::MenuLog();
        ASSERT_EQ(1u, shown.size());
        ASSERT_EQ(4u, shown[0].rows.size());
        EXPECT_EQ("Cut", shown[0].rows[0].text);
        EXPECT_EQ("Copy", shown[0].rows[1].text);
        EXPECT_EQ("Paste", shown[0].rows[2].text);
        EXPECT_EQ("Select All", shown[0].rows[3].text);
        EXPECT_EQ(!c.password, shown[0].rows[0].enabled);
        EXPECT_EQ(!c.password, shown[0].rows[1].enabled);
        EXPECT_TRUE(shown[0].rows[2].enabled && shown[0].rows[3].enabled);
        EXPECT_EQ(TBTestUTF16(edit->GetText()), c.text);
        EXPECT_EQ(edit->GetAnchor(), c.anchor);
        EXPECT_EQ(edit->GetCaret(), c.caret);
        TBString clip;
        ASSERT_EQ(0u, TBWUIShell::GetClipboard(clip));
        EXPECT_EQ(TBTestUTF16(clip), c.clipAfter);
        edit->SetPassword(false);
    }

    // Select All also on an empty text; a handler of the focus may delete the edit first.
    (void)edit->SetText(u"");
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    Pump();
    ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(4));
    TBPlat::Test::ClearMenuLog();
    Later(1000);
    Click(40, 22, 3);
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(edit->GetAnchor(), 0);
    EXPECT_EQ(edit->GetCaret(), 0);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    Pump();
    listener.deleteOn = "TextEnterFocus";
    TBPlat::Test::ClearMenuLog();
    Later(1000);
    Click(40, 22, 3);
    EXPECT_TRUE(!listener.victim);
    EXPECT_TRUE(TBPlat::Test::MenuLog().empty()) << "no menu for a deleted edit";
}

TEST_F(TBUIPEditTest, PasswordModeKeepsTheTextOffTheClipboard)
{
    TBUIPEdit* edit = Make(u"secret");
    edit->SetPassword(true);
    EXPECT_EQ(edit->GetMode(), TBUIPEdit::ModePassword);
    EXPECT_EQ(TBTestUTF16(edit->GetShownText()), u"******");
    (void)TBWUIShell::SetClipboard(u"old");
    Focus(edit);
    Strokes({Ctrl('c'), Ctrl('x')});
    TBString clip;
    ASSERT_EQ(0u, TBWUIShell::GetClipboard(clip));
    EXPECT_EQ(TBTestUTF16(clip), u"old");
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"secret");
    Stroke(Ctrl('v'));
    EXPECT_EQ(TBTestUTF16(edit->GetText()), u"old");
    // One star per unit: a pair shows two.
    (void)edit->SetText(u"\U0001D11E");
    EXPECT_EQ(TBTestUTF16(edit->GetShownText()), u"**");
    EXPECT_EQ(edit->GetMode(), TBUIPEdit::ModePassword);
}

TEST_F(TBUIPEditTest, NumberModeKeepsTheLastGoodValueAndNormalisesOnFocusLoss)
{
    TBUIPEdit* edit = Make(u"");
    TBNumericFormat format;
    ASSERT_EQ(0u, TBNumericFormat::Create(u"None,2", format));
    edit->SetFormat(format);
    EXPECT_EQ(edit->GetMode(), TBUIPEdit::ModeNumber);
    EXPECT_TRUE(edit->IsEditing());
    (void)edit->SetValue(1.5f);
    TBString formatted;
    format.Format(formatted, 1.5, 1);
    EXPECT_EQ(TBTestUTF16(edit->GetText()), TBTestUTF16(formatted));

    Focus(edit);
    Strokes({Typed("2"), Typed("."), Typed("25")});
    TBString const separator = TBNumericFormat::GetDecimalSeparator(1);
    EXPECT_EQ(TBTestUTF16(edit->GetText()), TBTestUTF16(u"2" + separator + u"25"));
    EXPECT_FLOAT_EQ(edit->GetValue(), 2.25f);
    // Letters are taken, the value stays.
    Stroke(Typed("x"));
    EXPECT_FLOAT_EQ(edit->GetValue(), 2.25f);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    format.Format(formatted, 2.25, 1);
    EXPECT_EQ(TBTestUTF16(edit->GetText()), TBTestUTF16(formatted));

    // A unit follows the number without a separator; it is shown centred.
    (void)edit->SetValue(3.0f, u"px");
    EXPECT_EQ(edit->GetMode(), TBUIPEdit::ModeNumberUnit);
    format.Format(formatted, 3.0, 1);
    EXPECT_EQ(TBTestUTF16(edit->GetText()), TBTestUTF16(formatted + u"px"));
}

TEST_F(TBUIPEditTest, MousePlacesTheCaretBeforeTheGlyphAndSelectsWordsAndDrags)
{
    TBUIPEdit* edit = Make(u"ab cd ef");
    Focus(edit);
    // Right of the centre of "c" still puts the caret before it.
    float const left = WindowX(edit, 3);
    float const right = WindowX(edit, 4);
    Click(int(right) - 1, 25);
    EXPECT_EQ(edit->GetCaret(), 3);
    EXPECT_EQ(edit->GetAnchor(), -1);
    Later(1000);
    // A double click on the middle word selects it with its trailing space.
    Click(int((left + right) / 2), 25);
    Later(100);
    Click(int((left + right) / 2), 25);
    EXPECT_EQ(edit->GetAnchor(), 3);
    EXPECT_EQ(edit->GetCaret(), 6);
    Later(1000);
    // A drag from before "b" to before "e" selects between.
    int const from = int(WindowX(edit, 1)) + 1;
    int const to = int(WindowX(edit, 6)) + 1;
    // The root starts a drag where the pointer first moved with the button held.
    Mouse(TBPlat::EventKind::MouseDown, from, 25);
    Mouse(TBPlat::EventKind::MouseDrag, from, 25);
    Mouse(TBPlat::EventKind::MouseDrag, to, 25);
    Mouse(TBPlat::EventKind::MouseDrag, to, 25);
    Mouse(TBPlat::EventKind::MouseUp, to, 25);
    EXPECT_EQ(edit->GetAnchor(), 1);
    EXPECT_EQ(edit->GetCaret(), 6);

    // No point lies inside a pair.
    (void)edit->SetText(u"a\U0001D11Eb");
    Later(1000);
    float const pairLeft = WindowX(edit, 1);
    float const pairRight = WindowX(edit, 3);
    for (float x = pairLeft; x < pairRight; x += 1.0f)
    {
        Later(1000);
        Click(int(x), 25);
        EXPECT_EQ(edit->GetCaret(), 1) << x;
    }
}

TEST_F(TBUIPEditTest, ALongTextScrollsToKeepTheCaretInView)
{
    TBUIPEdit* edit = Make(u"", TBRect(10, 10, 80, 40));
    Focus(edit);
    Stroke(Typed("the quick brown fox jumps over the lazy dog"));
    TBRect const text = edit->UpdateTextRect();
    // The default style's margins keep the text and the caret off the frame.
    TBRect const margins = edit->GetMargins();
    EXPECT_GT(margins.left, 1.0f);
    EXPECT_GT(margins.right, 1.0f);
    float const available = edit->GetRect().GetWidth() - margins.left - margins.right;
    float const caret = edit->GetCaretX(edit->GetCaret());
    EXPECT_GT(edit->GetScroll(), 0.0f);
    EXPECT_LE(caret - edit->GetScroll(), available);
    EXPECT_FLOAT_EQ(text.left, margins.left - edit->GetScroll());
    // Home: the caret went out at the left, the text scrolls back.
    Stroke(Press(kHome));
    edit->UpdateTextRect();
    EXPECT_EQ(edit->GetScroll(), 0.0f);
    // One step right of the end's left edge after End: the caret sits at the right edge.
    Stroke(Press(kEnd));
    edit->UpdateTextRect();
    EXPECT_FLOAT_EQ(edit->GetCaretX(edit->GetCaret()) - edit->GetScroll(), available);
    // And it shows there: a column of the text colour left of the frame's, which the text keeps
    // off too.
    edit->SetStyleValue(u"edit", u"background-color", u"ffffffff");
    edit->SetStyleValue(u"edit-text", u"color", u"ff000000");
    edit->SetStyleValue(u"edit", u"border-highlight-color", u"ffe01010");
    root->Render();
    int const column = int(WindowX(edit, edit->GetCaret()));
    EXPECT_LT(column, 79 - 1);
    EXPECT_EQ(0xFF000000u, Pixel(column, 25)) << std::hex << Pixel(column, 25);
    EXPECT_EQ(0xFFE01010u, Pixel(79, 25)) << std::hex << Pixel(79, 25);
    for (int y = 12; y < 38; y++)
        EXPECT_EQ(0xFFFFFFFFu, Pixel(78, y)) << y << ": " << std::hex << Pixel(78, y);
}

// A text longer than the edit keeps inside the margins however it is scrolled: the frame and
// the margin beside it show the same pixels as with no text at all, on the left with the text
// scrolled to its end (the first glyph in view cut by the margin) and on the right scrolled to
// its start, with the text, its selection and the caret each time.
TEST_F(TBUIPEditTest, AScrolledTextKeepsOffTheFrameAndTheMargins)
{
    TBRect const place(10, 10, 80, 40);
    char16_t const* const texts[] = {u"llllllllllllllllllllllllllllllllllllllll",
                                     u"the quick brown fox jumps over the lazy dog",
                                     u"IIII mmmm WWWW |||| jjjj ffff IIII mmmm WWWW |||| jjjj ffff"};
    for (char16_t const* text : texts)
        for (bool selected : {false, true})
        {
            SCOPED_TRACE(TBTestUTF8(TBString(text)) + (selected ? ", selected" : ""));
            TBUIPEdit* edit = Make(u"", place);
            edit->SetStyleValue(u"edit", u"background-color", u"ffffffff");
            edit->SetStyleValue(u"edit-text", u"color", u"ff000000");
            edit->SetStyleValue(u"edit", u"border-highlight-color", u"ffe01010");
            Focus(edit);
            root->Render();
            TBUIPTestShot const empty = TBUIPTestShot::Of(window->GetWindowRef());
            TBRect const margins = edit->GetMargins();
            ASSERT_GT(margins.left, 1.0f);
            ASSERT_GT(margins.right, 1.0f);
            (void)edit->SetText(text);
            i32 const length = edit->GetText().GetLength();
            // The band of the frame and the margin on one side, compared with the empty edit's.
            auto band = [&](int from, int to)
            {
                root->Render();
                TBUIPTestShot const shot = TBUIPTestShot::Of(window->GetWindowRef());
                int changed = 0;
                for (int y = int(place.top); y < int(place.bottom); y++)
                    for (int x = from; x < to; x++)
                        changed += shot.At(x, y) != empty.At(x, y) ? 1 : 0;
                return changed;
            };
            // At the end: scrolled, the caret at the right.
            edit->SetSelection(selected ? 0 : -1, length);
            root->Render();
            ASSERT_GT(edit->GetScroll(), 0.0f);
            EXPECT_EQ(0, band(int(place.left), int(place.left + margins.left)))
                << "left, scrolled to the end";
            // At the start: the text runs on past the right margin, the caret at the left.
            edit->SetSelection(selected ? length : -1, 0);
            root->Render();
            ASSERT_EQ(0.0f, edit->GetScroll());
            EXPECT_EQ(0, band(int(place.right - margins.right), int(place.right))) << "right, at the start";
            TBWUIWidget::SetFocus(R<TBWUIWidget>());
            delete edit;
        }
}

// Pixels: the selection in the highlight colour, the caret, the ghost label; the blink hides
// the caret and a key shows it again.
TEST_F(TBUIPEditTest, PaintsSelectionCaretAndGhostLabel)
{
    TBUIPEdit* edit = Make(u"");
    edit->SetStyleValue(u"edit", u"background-color", u"ffffffff");
    edit->SetStyleValue(u"edit-text", u"color", u"ff000000");
    edit->SetStyleValue(u"edit", u"highlight-color", u"ff2030d0");
    edit->SetStyleValue(u"edit", u"border-highlight-color", u"ffe01010");
    edit->SetGhostLabel(u"MMMM");
    root->Render();
    // The ghost label halfway between background and text.
    std::vector<u32> row;
    for (int x = 11; x < 100; x++)
        row.push_back(Pixel(x, 25));
    // Glyph edges blend towards white: the darkest pixel is the label's colour.
    u32 darkest = 0xFFFFFFFFu;
    for (u32 p : row)
        darkest = (p & 0xFF) < (darkest & 0xFF) ? p : darkest;
    EXPECT_GE(darkest & 0xFF, 0x78u) << std::hex << darkest;
    EXPECT_LE(darkest & 0xFF, 0x88u) << std::hex << darkest;

    (void)edit->SetText(u"MMMM MMMM");
    Focus(edit);
    edit->SetSelection(0, 4);
    root->Render();
    int const selLeft = int(WindowX(edit, 0));
    int const selRight = int(WindowX(edit, 4));
    int highlighted = 0;
    for (int x = selLeft; x < selRight; x++)
        for (int y = 12; y < 38; y++)
            highlighted += Pixel(x, y) == 0xFF2030D0u ? 1 : 0;
    EXPECT_GT(highlighted, (selRight - selLeft) * 5);
    for (int y = 12; y < 38; y++)
        EXPECT_NE(Pixel(int(WindowX(edit, 7)), y), 0xFF2030D0u);
    // The focus frame, right of the selection.
    EXPECT_EQ(Pixel(185, 10), 0xFFE01010u);
    EXPECT_EQ(Pixel(189, 25), 0xFFE01010u);
    EXPECT_EQ(Pixel(185, 39), 0xFFE01010u);
    EXPECT_NE(Pixel(190, 25), 0xFFE01010u); // the frame stays inside the edit

    // The caret: a one-pixel column in the text colour at the caret.
    edit->SetSelection(-1, 9);
    root->Render();
    int const caretX = int(WindowX(edit, 9));
    EXPECT_EQ(Pixel(caretX, 25), 0xFF000000u);
    EXPECT_EQ(Pixel(caretX + 2, 25), 0xFFFFFFFFu);
    edit->GetBlinkTimerForTesting()->Fire(TBTimerEvent::EventTimeout(), R<TBObject>());
    EXPECT_FALSE(edit->IsCaretShown());
    root->Render();
    EXPECT_EQ(Pixel(caretX, 25), 0xFFFFFFFFu);
    Stroke(Press(kEnd));
    EXPECT_TRUE(edit->IsCaretShown());
}

// The default style frames the edit: grey at rest, navy (as a hovered text edit or button) under
// the pointer and with the focus, and not transparent in either.
TEST_F(TBUIPEditTest, TheDefaultStyleFramesAHoveredOrFocusedEdit)
{
    TBUIPEdit* edit = Make(u"Text");
    u32 const grey = 0xFF808080u;
    u32 const navy = 0xFF000080u;
    struct Case
    {
        char const* state;
        bool hovered, focused;
        u32 frame;
    } const cases[] = {
        {"at rest", false, false, grey},
        {"hovered", true, false, navy},
        {"focused", false, true, navy},
        {"hovered and focused", true, true, navy},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.state);
        Mouse(TBPlat::EventKind::MouseMove, c.hovered ? 100 : 195, c.hovered ? 25 : 45);
        TBWUIWidget::SetFocus(c.focused ? R<TBWUIWidget>(edit) : R<TBWUIWidget>());
        ASSERT_EQ(c.hovered, edit->IsHovered());
        root->Render();
        for (auto const& at : {std::pair<int, int>{100, 10}, {10, 25}, {189, 25}, {100, 39}})
            EXPECT_EQ(Pixel(at.first, at.second), c.frame) << at.first << "," << at.second;
    }
}

// Selected text stays legible on a dark highlight: its glyphs are drawn in the colour that stands
// out on the highlight, the others in the text colour.
TEST_F(TBUIPEditTest, SelectedTextIsLightOnADarkHighlight)
{
    TBUIPEdit* edit = Make(u"MMMM MMMM");
    edit->SetStyleValue(u"edit", u"background-color", u"ffffffff");
    edit->SetStyleValue(u"edit-text", u"color", u"ff000000");
    edit->SetStyleValue(u"edit", u"highlight-color", u"ff000080");
    Focus(edit);
    edit->SetSelection(0, 4);
    root->Render();
    std::vector<uint32_t> argb;
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(0u, TBPlat::WinCapture(window->GetWindowRef(), argb, w, h));
    // Light: white glyph cores; dark: black glyph cores (the navy highlight is neither).
    auto const count = [&](int from, int to, bool light)
    {
        int n = 0;
        for (int y = 12; y < 38; y++)
            for (int x = from; x < to; x++)
            {
                u32 const p = argb[size_t(y) * size_t(w) + size_t(x)];
                u32 const r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                n += light ? (r > 0xC0 && g > 0xC0 && b > 0xC0) : (r < 0x30 && g < 0x30 && b < 0x30);
            }
        return n;
    };
    int const selLeft = int(WindowX(edit, 0)) + 1;
    int const selRight = int(WindowX(edit, 4));
    EXPECT_GT(count(selLeft, selRight, true), 20);
    EXPECT_EQ(count(selLeft, selRight, false), 0);
    int const right = int(WindowX(edit, 9));
    EXPECT_GT(count(int(WindowX(edit, 5)), right, false), 20);
}

// The edit's text is as large as the labels' around it: the style gives the edit the labels' font.
TEST_F(TBUIPEditTest, TextIsAsLargeAsTheLabels)
{
    TBUIPEdit* edit = Make(u"Edit me");
    TBUIFont const label = edit->GetStyleFont(u"label", u"font");
    EXPECT_EQ(TBTestUTF8(edit->GetFont().GetFamily()), TBTestUTF8(label.GetFamily()));
    EXPECT_EQ(edit->GetFont().GetSize(), label.GetSize());
    EXPECT_GE(label.GetSize(), 12.0f) << "the style's labels";
}

TEST_F(TBUIPEditTest, PreferredSizeAndAttributes)
{
    TBUIPEdit* edit = Make(u"");
    TBVector2 zero(1000.0f, 1000.0f);
    edit->MeasureText(edit->GetFont(), u"0", zero);
    // Plus the default style's margins on either side.
    TBRect const margins = edit->GetMargins();
    float const across = margins.left + margins.right;
    TBVector2 size = edit->GetMinSize();
    EXPECT_FLOAT_EQ(size.x, zero.x * 8.0f + across);
    ASSERT_EQ(0u,
              edit->Init(TBUIPElement(u"TBUIPEdit", {{u"VisibleChars", u"3"}, {u"GhostLabel", u"Name"}})));
    EXPECT_EQ(edit->GetVisibleChars(), 3);
    EXPECT_EQ(TBTestUTF16(edit->GetGhostLabel()), u"Name");
    EXPECT_FLOAT_EQ(edit->GetMinSize().x, zero.x * 3.0f + across);
    // Without a border the measured text counts: the ghost label of an empty text edit.
    edit->SetBorder(false);
    TBVector2 ghost(1000.0f, 1000.0f);
    edit->MeasureText(edit->GetFont(), u"Name", ghost);
    EXPECT_FLOAT_EQ(edit->GetMinSize().x, ghost.x + across);
    // A format that does not parse fails and keeps the mode.
    EXPECT_EQ(1u, edit->Init(TBUIPElement(u"TBUIPEdit", {{u"Format", u"Nonsense"}})));
    EXPECT_EQ(edit->GetMode(), TBUIPEdit::ModeText);
    EXPECT_EQ(1u, edit->SetBorderHighlightColor(u"zz"));
    EXPECT_EQ(0u, edit->SetBorderHighlightColor(u"ff00ff00"));
    EXPECT_EQ(TBTestUTF16(edit->GetStyleValue(u"edit", u"border-highlight-color")),
              TBTestUTF16(TBUIColor(0xff00ff00u).ToString()));
    TBError::GetCurrent().GetErrors().RemoveAll();
}

// A space that carries a mark, or follows a prepended sign, is one character with it: a double
// click and the word steps (Ctrl+Left, Ctrl+Right) never end inside it. A double click beside
// " \u0360" put the selection's start between the space and its mark.
TEST_F(TBUIPEditTest, AWordsEndsAreWholeCharacters)
{
    std::u16string const texts[] = {u" \u0360", u"ab \u0301cd e", u"a \u0360\u0301 b", u"x\u0600 y"};
    TBUIPEdit* edit = Make(u"", TBRect(0, 0, 120, 24));
    Focus(edit);
    for (std::u16string const& text : texts)
    {
        TBString const shown = TBTestText(text);
        SCOPED_TRACE(TBTestUTF8(shown));
        i32 const length = shown.GetLength();
        for (i32 caret = 0; caret <= length; caret++)
        {
            if (TBUIPEditCore::InsideCharacter(shown, caret))
                continue;
            i32 const left = TBUIPEditCore::WordLeft(shown, caret);
            i32 const right = TBUIPEditCore::WordRight(shown, caret);
            EXPECT_FALSE(TBUIPEditCore::InsideCharacter(shown, left)) << caret << " left " << left;
            EXPECT_FALSE(TBUIPEditCore::InsideCharacter(shown, right)) << caret << " right " << right;
            EXPECT_TRUE(left < caret || caret == 0) << caret;
            EXPECT_TRUE(right > caret || caret == length) << caret;
        }
        (void)edit->SetText(shown);
        for (float x = 0.0f; x <= 120.0f; x += 1.0f)
        {
            edit->OnDoubleClick(TBPoint2(x, 12.0f));
            EXPECT_FALSE(TBUIPEditCore::InsideCharacter(shown, edit->GetCaret()))
                << x << " " << edit->GetCaret();
            EXPECT_FALSE(edit->GetAnchor() >= 0 && TBUIPEditCore::InsideCharacter(shown, edit->GetAnchor()))
                << x << " " << edit->GetAnchor();
        }
    }
}

// A deletion that brings two pieces together leaves caret and anchor on whole characters after
// every key, the caret after the character made: the next letter goes after it.
TEST_F(TBUIPEditTest, ADeletionThatJoinsLeavesTheCaretAfterTheCharacter)
{
    TBUIPEdit* edit = Make(u"", TBRect(10, 10, 390, 40));
    Focus(edit);
    for (TBUIPTestJoin const& c : TBUIPTestJoins())
        if (!c.breaks)
            TBUIPTestJoinIn(
                *edit, c, [this](TBUIPTestKeys::Stroke const& s) { Stroke(s); }, false);
}

// The highlight of a selection stands on the rows the caret covers, descenders included.
TEST_F(TBUIPEditTest, TheSelectionStandsOnTheCaretsRows)
{
    TBUIPEdit* edit = Make(u"gjpqy gjpqy");
    Focus(edit);
    TBRect const& r = edit->GetRect();
    auto const shot = [&](i32 anchor, i32 caret, bool caretShown)
    { return TBUIPTestEditShot(*edit, *root.Get(), *window.Get(), anchor, caret, caretShown); };
    auto const rows = [&](TBUIPTestShot const& a, TBUIPTestShot const& b)
    { return TBUIPTestShot::ChangedRows(a, b, int(r.left), int(r.right)); };
    std::pair<int, int> const highlight = rows(shot(-1, 5, false), shot(0, 5, false));
    std::pair<int, int> const caret = rows(shot(-1, 5, false), shot(-1, 5, true));
    ASSERT_GE(caret.second, caret.first);
    EXPECT_EQ(highlight.first, caret.first);
    EXPECT_EQ(highlight.second, caret.second);
}
