// A modal alert drawn with Xlib on a display connection of its own, so that any
// thread may show one while the main thread keeps its connection.
#pragma once

#include "TBPlatX11PopupKeys.h"
#include "TBPlatX11Text.h"
#include "TBPlatform.h"

#include <X11/Xlib.h>

namespace TBPlat
{

class TBPlatAlertX11
{
public:
    explicit TBPlatAlertX11(AlertSpec const& spec);
    ~TBPlatAlertX11();
    TBPlatAlertX11(TBPlatAlertX11 const&) = delete;
    TBPlatAlertX11& operator=(TBPlatAlertX11 const&) = delete;

    // Shows the alert and blocks until a button is chosen.
    [[nodiscard]] uint32_t Run(std::string const& displayName, int32_t& pressed);

private:
    struct Button
    {
        int32_t x;
        int32_t y;
        int32_t w;
        int32_t h;
    };

    uint32_t _Open(std::string const& displayName);
    int32_t _TextWidth(std::string const& text) { return m_text.Width(text); }
    void _DrawText(int32_t x, int32_t y, std::string const& text) { m_text.Draw(m_window, m_gc, x, y, text); }
    void _Wrap(std::string const& text, std::vector<std::string>& lines);
    void _Layout();
    uint32_t _CreateWindow();
    void _Draw();
    int32_t _ButtonAt(int32_t x, int32_t y) const;
    // Screen order runs from the last button (left) to the first (right).
    void _MoveFocus(int32_t step);
    void _HandleEvent(XEvent& event);

    static void OnLost(Display*, void* user);
    // Also marks the connection lost once its socket shows the server gone.
    bool _IsLost();

    AlertSpec const& m_spec;
    Display* m_display = nullptr;
    Window m_window = 0;
    GC m_gc = nullptr;
    TBPlatX11Text m_text;
    std::vector<std::string> m_titleLines;
    std::vector<std::string> m_textLines;
    std::vector<Button> m_buttons;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_focus = 0;
    int32_t m_armed = -1; // the button under a held mouse button
    TBPlatX11PopupKeys m_keys;
    int32_t m_answer = -1;
    bool m_lost = false;
    Atom m_deleteAtom = None;
    unsigned long m_background = 0;
    unsigned long m_foreground = 0;
    unsigned long m_face = 0;
    unsigned long m_faceArmed = 0;
    unsigned long m_border = 0;
    unsigned long m_accent = 0;
};

} // namespace TBPlat
