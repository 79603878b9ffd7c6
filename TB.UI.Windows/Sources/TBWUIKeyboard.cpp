#include "TBWUIKeyboard.h"
#include "TBError.h"
#include "TBPlatform.h"
#include "TBWUIWidget.h"

namespace
{
TBWUIKeyboard::ShortcutHook gShortcutHook = nullptr;
TBWUIKeyboard::DemoCodeHook gDemoCodeHook = nullptr;
bool gFocusShown = false;

constexpr char16_t kCtrl[] = u"Ctrl+";
constexpr char16_t kShift[] = u"Shift+";
constexpr char16_t kShiftTab[] = u"Shift+Tab";

struct NamedKey
{
    u32 keysym;
    char16_t const* name;
};

// X keysyms of the named keys; keypad forms of the moves name the same key. Page keys, Insert,
// Help and F13 up have no name.
constexpr NamedKey kNamedKeys[] = {
    {0xff0d, TBWUIKeyboard::kKeyReturn},    {0xff8d, TBWUIKeyboard::kKeyReturn}, // Return, KP_Enter
    {0xff09, TBWUIKeyboard::kKeyTab},       {0xfe20, TBWUIKeyboard::kKeyTab},    // Tab, ISO_Left_Tab
    {0xff08, TBWUIKeyboard::kKeyBackspace}, {0xffff, TBWUIKeyboard::kKeyDelete},
    {0xff1b, TBWUIKeyboard::kKeyEscape},    {0x0020, TBWUIKeyboard::kKeySpace},
    {0xff50, TBWUIKeyboard::kKeyHome},      {0xff95, TBWUIKeyboard::kKeyHome},
    {0xff57, TBWUIKeyboard::kKeyEnd},       {0xff9c, TBWUIKeyboard::kKeyEnd},
    {0xff51, TBWUIKeyboard::kKeyLeft},      {0xff96, TBWUIKeyboard::kKeyLeft},
    {0xff52, TBWUIKeyboard::kKeyUp},        {0xff97, TBWUIKeyboard::kKeyUp},
    {0xff53, TBWUIKeyboard::kKeyRight},     {0xff98, TBWUIKeyboard::kKeyRight},
    {0xff54, TBWUIKeyboard::kKeyDown},      {0xff99, TBWUIKeyboard::kKeyDown},
};
constexpr u32 kKeysymF1 = 0xffbe;
constexpr u32 kFunctionKeys = 12;

// Accented letters that a Ctrl chord still types as themselves.
constexpr char16_t kCtrlLetters[] = u"\u00e0\u00e7\u00e9\u00e8\u00ea\u00f9";

TBString NameOfKeysym(u32 keysym)
{
    for (NamedKey const& key : kNamedKeys)
        if (key.keysym == keysym)
            return TBString(key.name);
    if (keysym >= kKeysymF1 && keysym < kKeysymF1 + kFunctionKeys)
        return u"F" + TBString::FromInt(int(keysym - kKeysymF1 + 1));
    return TBString();
}

// The typed character: the first of the event's UTF-8 text (one unit or a surrogate pair),
// else a Latin-1 keysym; empty for none.
TBString TypedCharacter(TBPlat::Event const& event)
{
    char text[sizeof event.text + 1] = {};
    for (size_t i = 0; i < sizeof event.text && event.text[i]; i++)
        text[i] = event.text[i];
    if (text[0])
    {
        TBString const decoded = TBString::FromBytes(text, TBString::kEncodingUTF8);
        if (decoded.IsEmpty())
            return TBString();
        char16_t const* units = decoded.GetChars();
        bool const pair = decoded.GetLength() >= 2 && units[0] >= 0xd800 && units[0] <= 0xdbff &&
                          units[1] >= 0xdc00 && units[1] <= 0xdfff;
        if (units[0] >= 0xd800 && units[0] <= 0xdfff && !pair)
            return TBString();
        return decoded.Mid(0, pair ? 2 : 1);
    }
    if (event.keysym > 0 && event.keysym < 0x100)
    {
        char16_t const c = char16_t(event.keysym);
        return TBString(&c, 1);
    }
    return TBString();
}

// Not a control character (C0, DEL or C1): what typing puts into a text.
bool IsPrintable(TBString const& character)
{
    if (character.IsEmpty())
        return false;
    char16_t const c = character.GetChars()[0];
    return c > 0x20 && !(c >= 0x7f && c <= 0x9f);
}

void ReportFailure(u32 failed)
{
    // The key handler is the top of this call chain: what failed is shown here.
    if (failed)
        TBError::ReportCurrent();
}
} // namespace

void TBWUIKeyboard::SetCommandHooks(ShortcutHook shortcut, DemoCodeHook demoCode)
{
    gShortcutHook = shortcut;
    gDemoCodeHook = demoCode;
}

TBString TBWUIKeyboard::GetKeyName(TBPlat::Event const& event)
{
    bool const ctrl = (event.modifiers & TBPlat::kModCommand) != 0;
    bool const shift = (event.modifiers & TBPlat::kModShift) != 0;
    TBString name = NameOfKeysym(event.keysym);
    if (!name.IsEmpty())
    {
        if (ctrl)
            name = kCtrl + name;
        if (shift)
            name = kShift + name;
        return name;
    }
    TBString const typed = TypedCharacter(event);
    if (ctrl)
    {
        char16_t c = typed.IsEmpty() ? 0 : typed.GetChars()[0];
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c >= u'A' && c <= u'Z')
            return kCtrl + TBString(&c, 1);
        for (char16_t const* letter = kCtrlLetters; c && *letter; letter++)
            if (*letter == c)
                return TBString(&c, 1);
        return TBString();
    }
    // Any character typed without Ctrl names itself, so that an edit can take it.
    if (IsPrintable(typed))
        return typed;
    return TBString();
}

bool TBWUIKeyboard::IsFocusShown()
{
    return gFocusShown;
}

void TBWUIKeyboard::SetFocusShown(bool shown)
{
    gFocusShown = shown;
}

u32 TBWUIKeyboard::GetModifiers()
{
    return 0;
}

void TBWUIKeyboard::OnKeyboardEvent(R<TBWUIWidget> const& window, TBPlat::Event const& event)
{
    bool const down = event.kind == TBPlat::EventKind::KeyDown || event.kind == TBPlat::EventKind::KeyRepeat;
    if (!down && event.kind != TBPlat::EventKind::KeyUp)
        return;
    R<TBWUIWidget> const focus = TBWUIWidget::GetFocus();
    TBString const name = GetKeyName(event);
    R<TBWUIWidget> target = !!focus ? focus : window;
    if (!down)
    {
        if (!!target)
            target->OnKeyUp(name);
        return;
    }
    // Before the focused widget hears the key: it may draw its ring from now on.
    if (name == kKeyTab || name == kShiftTab)
        gFocusShown = true;
    if (!!target)
        target->OnKeyDown(name);
    if (!focus)
    {
        if (!name.IsEmpty() && gDemoCodeHook)
            ReportFailure(gDemoCodeHook(name.GetChars()[0]));
        bool found = false;
        if (gShortcutHook)
            ReportFailure(gShortcutHook(name, found));
        if (found)
            return;
    }
    // Whatever ran so far may have deleted the target.
    if (!target)
        return;
    if (name == kKeyReturn)
        target->OnReturn();
    else if (name == kKeyTab)
        target->FocusNext();
    else if (name == kShiftTab)
        target->FocusPrevious();
    else
        target->OnKeyPress(name);
}
