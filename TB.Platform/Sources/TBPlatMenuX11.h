// The layer's pop-up menu on X11: an override-redirect window of the main connection that holds
// the pointer and the keyboard while it is open, so that a click anywhere else dismisses it.
#pragma once

#include "TBPlatX11PopupKeys.h"
#include "TBPlatX11Text.h"
#include "TBPlatform.h"

#include <X11/Xlib.h>

namespace TBPlat
{

class TBPlatMenuX11
{
public:
    // What the menu needs of the backend whose connection it shares.
    class Host
    {
    public:
        virtual ~Host() = default;
        // An event for another window: served (exposes) or kept for later.
        virtual void Other(XEvent& event) = 0;
        virtual bool IsLost() const = 0;
    };

    TBPlatMenuX11(Display* display, std::vector<MenuRow> const& rows, Host& host);
    ~TBPlatMenuX11();
    TBPlatMenuX11(TBPlatMenuX11 const&) = delete;
    TBPlatMenuX11& operator=(TBPlatMenuX11 const&) = delete;

    // Shows the menu at (x, y), kept on the screen, and blocks until a row is chosen (chosen:
    // 1-based) or the menu is dismissed (0).
    [[nodiscard]] uint32_t Run(int32_t x, int32_t y, int32_t& chosen);

private:
    uint32_t _CreateWindow(int32_t x, int32_t y);
    uint32_t _Grab();
    void _Draw();
    // The row under a point of the window; -1 outside the rows.
    int32_t _RowAt(int32_t x, int32_t y) const;
    bool _Chooseable(int32_t row) const;
    void _Highlight(int32_t row);
    // The next enabled row in that direction, wrapping round; -1 when none is.
    int32_t _Step(int32_t step) const;
    void _HandleEvent(XEvent& event);
    void _Close(int32_t chosen);

    Display* m_display;
    std::vector<MenuRow> const& m_rows;
    Host& m_host;
    TBPlatX11Text m_text;
    Window m_window = 0;
    GC m_gc = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowHeight = 0;
    bool m_mapped = false;
    bool m_pointerGrabbed = false;
    bool m_keyboardGrabbed = false;
    int32_t m_highlight = -1;
    int32_t m_armed = -1; // the row under a held mouse button
    TBPlatX11PopupKeys m_keys;
    bool m_done = false;
    int32_t m_chosen = 0;
    unsigned long m_background = 0;
    unsigned long m_foreground = 0;
    unsigned long m_disabled = 0;
    unsigned long m_border = 0;
    unsigned long m_accent = 0;
    unsigned long m_accentText = 0;
};

} // namespace TBPlat
