// Keyboard input: the layer's key events become key names ("Return", "Shift+Tab", "Ctrl+S", or a
// printable character) that go to the focused widget, the demo codes and keyboard shortcuts, and
// the focus movement.
#pragma once

#include "TBObjectRefBase.h"
#include "TBString.h"
#include "TBTypes.h"

namespace TBPlat
{
struct Event;
}
class TBWUIWidget;

class TBWUIKeyboard
{
public:
    // Key names compared by the dispatch and used by widgets.
    static constexpr char16_t kKeyBackspace[] = u"Backspace";
    static constexpr char16_t kKeySpace[] = u"Space";
    static constexpr char16_t kKeyDelete[] = u"Delete";
    static constexpr char16_t kKeyReturn[] = u"Return";
    static constexpr char16_t kKeyEscape[] = u"Escape";
    static constexpr char16_t kKeyTab[] = u"Tab";
    static constexpr char16_t kKeyInsert[] = u"Insert";
    static constexpr char16_t kKeyHome[] = u"Home";
    static constexpr char16_t kKeyEnd[] = u"End";
    static constexpr char16_t kKeyUp[] = u"Up";
    static constexpr char16_t kKeyDown[] = u"Down";
    static constexpr char16_t kKeyLeft[] = u"Left";
    static constexpr char16_t kKeyRight[] = u"Right";
    static constexpr char16_t kKeyAdd[] = u"Add";
    static constexpr char16_t kKeySubstract[] = u"Substract";

    // The commands module sits above the toolkit: it hands in its shortcut and demo-code entries
    // at start-up. 0, or 1 with an error record.
    typedef u32 (*ShortcutHook)(TBString const& key, bool& found);
    typedef u32 (*DemoCodeHook)(char16_t character);
    static void SetCommandHooks(ShortcutHook shortcut, DemoCodeHook demoCode);

    // The name of a key event: a named key with "Shift+" and "Ctrl+" in front, a letter with
    // Ctrl as "Ctrl+" and the capital, any printable character typed without Ctrl as itself
    // (one unit or a surrogate pair); else empty.
    static TBString GetKeyName(TBPlat::Event const& event);
    // Always 0 on this platform.
    static u32 GetModifiers();
    // Whether the keyboard focus is to be drawn: off until Tab or Shift+Tab moves it, so that a
    // focus given by code or by a click shows no ring until the user steers with the keyboard.
    static bool IsFocusShown();
    static void SetFocusShown(bool shown);
    // A window's key event: key down and repeat go to the focused widget (or the window), then,
    // with nothing focused, to the demo codes and the shortcuts, then to Return, Tab, Shift+Tab
    // or the key press; key up goes to the focused widget (or the window) only. Other events
    // are ignored.
    static void OnKeyboardEvent(R<TBWUIWidget> const& window, TBPlat::Event const& event);
};
