// Key presses and typed text for the edits' tests, injected into a window of the headless layer
// as a keyboard would send them.
#pragma once

#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBTypes.h"

#include <cstring>

namespace TBUIPTestKeys
{
constexpr u32 kBackspace = 0xff08;
constexpr u32 kDelete = 0xffff;
constexpr u32 kHome = 0xff50;
constexpr u32 kEnd = 0xff57;
constexpr u32 kLeft = 0xff51;
constexpr u32 kUp = 0xff52;
constexpr u32 kRight = 0xff53;
constexpr u32 kDown = 0xff54;
constexpr u32 kReturn = 0xff0d;
constexpr u32 kTab = 0xff09;
constexpr u32 kShift = TBPlat::kModShift;
constexpr u32 kCtrl = TBPlat::kModCommand;

// A key press, or a text typed (keysym 0).
struct Stroke
{
    u32 keysym;
    u32 modifiers;
    char const* text;
};

inline Stroke Press(u32 keysym, u32 modifiers = 0)
{
    return Stroke{keysym, modifiers, ""};
}
inline Stroke Typed(char const* text)
{
    return Stroke{0, 0, text};
}
inline Stroke Ctrl(char letter)
{
    static char texts[26][2];
    char* text = texts[letter - 'a'];
    text[0] = letter;
    return Stroke{u32(letter), kCtrl, text};
}

// Queues the stroke's events for the window: 0, or 1 with the layer's error.
inline u32 Send(u64 window, Stroke const& s)
{
    if (s.keysym == 0)
        return TBPlat::Test::InjectText(window, s.text);
    TBPlat::Event e;
    e.window = window;
    e.keysym = s.keysym;
    e.modifiers = s.modifiers;
    strncpy(e.text, s.text, sizeof e.text - 1);
    for (TBPlat::EventKind kind : {TBPlat::EventKind::KeyDown, TBPlat::EventKind::KeyUp})
    {
        e.kind = kind;
        if (TBPlat::Test::Inject(e) != 0)
            return 1;
    }
    return 0;
}
} // namespace TBUIPTestKeys
