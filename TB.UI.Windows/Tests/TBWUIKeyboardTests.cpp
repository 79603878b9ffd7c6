/*
 * Builds key events by hand and checks both the name the keyboard code gives them and the path
 * they take through widgets, command hooks and focus. The hooks write to the same journal as the
 * test widgets, so one string shows the order of calls across both. Hooks, focus and the
 * focus-shown flag are static state that outlives a test, so each test that changes them has to
 * put them back.
 */
#include "TBWUIKeyboard.h"
#include "TBPlatform.h"
#include "TBTestString.h"
#include "TBWUITestWidgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Makes the event a platform window would deliver. The keysym and the text are passed separately
// because names depend on both: keysym 'a' with text "A" is named "A".
TBPlat::Event Key(u32 keysym, char const* text, u32 modifiers,
                  TBPlat::EventKind kind = TBPlat::EventKind::KeyDown)
{
    TBPlat::Event event;
    event.kind = kind;
    event.keysym = keysym;
    event.modifiers = modifiers;
    // Copies at most one byte less than the buffer holds and fills what is left of that range with
    // zeros.
    strncpy(event.text, text, sizeof event.text - 1);
    return event;
}

constexpr u32 kShift = TBPlat::kModShift;
// The platform's command modifier is the one that key names spell as "Ctrl+".
constexpr u32 kCtrl = TBPlat::kModCommand;

TEST(TBWUIKeyboard, KeyNames)
{
    struct Case
    {
        u32 keysym;
        char const* text;
        u32 modifiers;
        char const* name;
    };
    // Named keys are recognised by keysym, not by text: 0xffff with "\x7f" is "Delete", while
    // keysym 0x7f with the same text has no name. They take the prefixes in the order Shift+,
    // Ctrl+. Characters never show Shift, and Ctrl turns a letter into its capital, so Ctrl+s and
    // Ctrl+Shift+S are both "Ctrl+S". With Ctrl a digit loses its name, and a few accented letters
    // keep theirs without a prefix.
    Case const cases[] = {
        {0xff0d, "\r", 0, "Return"},
        {0xff8d, "\r", 0, "Return"}, // keypad Enter
        {0xff09, "\t", 0, "Tab"},
        {0xfe20, "", kShift, "Shift+Tab"}, // ISO_Left_Tab
        {0xff09, "\t", kShift | kCtrl, "Shift+Ctrl+Tab"},
        {0xff08, "\b", 0, "Backspace"},
        {0xffff, "\x7f", 0, "Delete"},
        {0xff1b, "\x1b", 0, "Escape"},
        {0x20, " ", 0, "Space"},
        {0x20, " ", kCtrl, "Ctrl+Space"},
        {0xff50, "", 0, "Home"},
        {0xff95, "", 0, "Home"}, // keypad forms
        {0xff9c, "", kShift, "Shift+End"},
        {0xff51, "", 0, "Left"},
        {0xff97, "", 0, "Up"},
        {0xff53, "", 0, "Right"},
        {0xff99, "", kCtrl, "Ctrl+Down"},
        {0xffbe, "", 0, "F1"},
        {0xffc2, "", 0, "F5"},
        {0xffc9, "", 0, "F12"},
        {0xffca, "", 0, ""}, // F13
        {0xff55, "", 0, ""}, // Page Up
        {0xff56, "", 0, ""}, // Page Down
        {0xff63, "", 0, ""}, // Insert
        {0xff6a, "", 0, ""}, // Help
        {'s', "s", kCtrl, "Ctrl+S"},
        {'S', "S", kCtrl | kShift, "Ctrl+S"},
        {'a', "A", kShift, "A"},
        {'a', "a", 0, "a"},
        {'a', "a", TBPlat::kModOption, "a"}, // Alt is not part of names
        {'q', "", 0, "q"},                   // no text: the Latin-1 keysym
        {'1', "1", kCtrl, ""},
        {'!', "!", kShift, "!"},
        {'~', "~", 0, "~"},
        {0xe9, "\xc3\xa9", 0, "\xc3\xa9"},
        {0xe9, "\xc3\xa9", kCtrl, "\xc3\xa9"},
        {0xe7, "\xc3\xa7", kCtrl, "\xc3\xa7"},
        {0xf9, "\xc3\xb9", kCtrl, "\xc3\xb9"},
        {0xe4, "\xc3\xa4", kCtrl, ""},
        {0x20ac, "\xe2\x82\xac", 0, "\xe2\x82\xac"},
        {0x20ac, "\xe2\x82\xac", kCtrl, ""},
        {0x10020ac, "\xe2\x82\xac", kShift, "\xe2\x82\xac"},
        {0x1004e2d, "\xe4\xb8\xad", 0, "\xe4\xb8\xad"},
        {0x101d11e, "\xf0\x9d\x84\x9e", 0, "\xf0\x9d\x84\x9e"}, // a surrogate pair
        {0xa0, "\xc2\xa0", 0, "\xc2\xa0"},                      // no-break space
        {0x1000085, "\xc2\x85", 0, ""},                         // C1 control
        {0x7f, "\x7f", 0, ""},
        {0x0a, "\n", 0, ""},
        {0x09, "\t", 0, ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBTestUTF8(TBWUIKeyboard::GetKeyName(Key(c.keysym, c.text, c.modifiers))), c.name)
            << std::hex << c.keysym << " " << c.modifiers;
    // Several rows carry Shift or Ctrl, but naming an event must not record its modifiers as the
    // keyboard's current state.
    EXPECT_EQ(TBWUIKeyboard::GetModifiers(), 0u);
}

// The journal of the command hooks, next to the widgets' journal.
bool gShortcutFound = false;
// What the hook returns: 0 for success, anything else for a failed command.
u32 gShortcutResult = 0;
// Writes its entry before answering, so the journal shows that the hook was asked even when it
// reports no match.
u32 Shortcut(TBString const& key, bool& found)
{
    TBWUITestJournal() << u"shortcut:" + key;
    found = gShortcutFound;
    return gShortcutResult;
}
u32 DemoCode(char16_t character)
{
    // The length is passed because a single character has no terminator after it.
    TBWUITestJournal() << u"demo:" + TBString(&character, 1);
    return 0;
}

// A window with two focusable widgets, field and other, in that order. Tests set gShortcutFound
// and gShortcutResult to choose how the shortcut hook answers.
class TBWUIKeyboardDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBWUIKeyboard::SetCommandHooks(Shortcut, DemoCode);
        gShortcutFound = false;
        gShortcutResult = 0;
        m_window.SetObject(new TBWUITestContainer(u"win", R<TBWUIContainer>()));
        m_field = new TBWUITestWidget(u"field", R<TBWUIContainer>(m_window));
        m_field->m_acceptsFocus = true;
        m_other = new TBWUITestWidget(u"other", R<TBWUIContainer>(m_window));
        m_other->m_acceptsFocus = true;
        // Clearing the focus can itself write an "unfocus" entry, so the journal is emptied after
        // it.
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBWUITestJournal().RemoveAll();
    }
    void TearDown() override
    {
        // The hooks go first and the focus is cleared while the window still exists; posted events
        // are handled last, so that none is left for the next test.
        TBWUIKeyboard::SetCommandHooks(nullptr, nullptr);
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        m_window.Delete();
        TBEventSource::ProcessPosted();
    }
    // Dispatches one event and returns its journal entries joined by spaces. The journal is
    // emptied first, so entries from earlier events or direct focus calls don't show up.
    std::string Send(TBPlat::Event const& event)
    {
        TBWUITestJournal().RemoveAll();
        TBWUIKeyboard::OnKeyboardEvent(R<TBWUIWidget>(m_window), event);
        std::string text;
        for (i32 i = 0; i < TBWUITestJournal().GetCount(); i++)
            text += (i ? " " : "") + TBTestUTF8(TBWUITestJournal()[i]);
        return text;
    }

    TBObjectDeleteHandler<TBWUITestContainer> m_window;
    TBWUITestWidget* m_field = nullptr;
    TBWUITestWidget* m_other = nullptr;
};

TEST_F(TBWUIKeyboardDispatch, WithNothingFocusedKeysGoToTheWindowAfterTheCommands)
{
    // The widget hears the key down first, then come the demo codes, then the shortcut; the press
    // follows only because no shortcut was found.
    EXPECT_EQ(Send(Key('x', "x", 0)), "down:win:x demo:x shortcut:x press:win:x");
    // Without a first character there is nothing for the demo codes, but the shortcut hook is
    // still asked.
    EXPECT_EQ(Send(Key(0xff55, "", 0)), "down:win: shortcut: press:win:"); // an empty name too
    // Return feeds its first letter to the demo codes, then is offered to the window's subtree.
    EXPECT_EQ(Send(Key(0xff0d, "\r", 0)), "down:win:Return demo:R shortcut:Return return:win return:field "
                                          "return:other");
    gShortcutFound = true;
    // A found shortcut ends the dispatch, so Return is not offered to the widgets. The demo codes
    // run before it and hear the C of "Ctrl+S", not the S.
    EXPECT_EQ(Send(Key(0xff0d, "\r", 0)), "down:win:Return demo:R shortcut:Return");
    EXPECT_EQ(Send(Key('s', "s", kCtrl)), "down:win:Ctrl+S demo:C shortcut:Ctrl+S");
    // Releasing a key reaches the widget alone, even with a shortcut that would match.
    EXPECT_EQ(Send(Key('s', "s", kCtrl, TBPlat::EventKind::KeyUp)), "up:win:Ctrl+S");
    // A failing shortcut is reported; the key still counts as found.
    gShortcutResult = 1;
    EXPECT_EQ(Send(Key('s', "s", kCtrl)), "down:win:Ctrl+S demo:C shortcut:Ctrl+S");
}

TEST_F(TBWUIKeyboardDispatch, AFocusedWidgetTakesKeysAndTabMovesTheFocus)
{
    TBWUIWidget::SetFocus(R<TBWUIWidget>(m_field));
    // With a focused widget a plain character goes straight to it: neither hook has an entry.
    EXPECT_EQ(Send(Key('x', "x", 0)), "down:field:x press:field:x");
    EXPECT_EQ(Send(Key('x', "x", 0, TBPlat::EventKind::KeyRepeat)), "down:field:x press:field:x");
    EXPECT_EQ(Send(Key('x', "x", 0, TBPlat::EventKind::KeyUp)), "up:field:x");
    // The focused widget hears Tab before it loses the focus, and no press follows.
    EXPECT_EQ(Send(Key(0xff09, "\t", 0)), "down:field:Tab unfocus:field focus:other");
    EXPECT_EQ(Send(Key(0xfe20, "", kShift)), "down:other:Shift+Tab unfocus:other focus:field");
    m_other->m_handlesReturn = true;
    // The field appears twice: it is asked first on its own, then again when the climb reaches the
    // window and offers Return to that whole subtree, ending at the widget that handles it.
    EXPECT_EQ(Send(Key(0xff8d, "\r", 0)),
              "down:field:Return return:field return:win return:field return:other");
    // Other events are not keys.
    TBPlat::Event click;
    click.kind = TBPlat::EventKind::MouseDown;
    EXPECT_EQ(Send(click), "");
}

// The focus is drawn only once the keyboard steers it: other keys and focus moves by code leave
// it hidden; Tab and Shift+Tab show it before the focused widget hears them.
TEST_F(TBWUIKeyboardDispatch, TabAndShiftTabShowTheFocus)
{
    // Each pass starts with the flag off, otherwise the first pass would leave it on and the
    // second would prove nothing.
    for (bool shift : {false, true})
    {
        TBWUIKeyboard::SetFocusShown(false);
        TBWUIWidget::SetFocus(R<TBWUIWidget>(m_field));
        (void)Send(Key('x', "x", 0));
        (void)Send(Key(0xff0d, "\r", 0));
        // Moves the focus by a direct call, the same move Tab makes but without a key event.
        m_window->FocusNext();
        EXPECT_FALSE(TBWUIKeyboard::IsFocusShown());
        (void)Send(shift ? Key(0xfe20, "", kShift) : Key(0xff09, "\t", 0));
        EXPECT_TRUE(TBWUIKeyboard::IsFocusShown()) << shift;
    }
    // The flag is static, so it is switched off again for the tests that follow.
    TBWUIKeyboard::SetFocusShown(false);
}

} // namespace
