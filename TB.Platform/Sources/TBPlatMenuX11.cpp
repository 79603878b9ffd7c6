/*
 * Shows a pop-up menu in its own X11 window and blocks until the user picks a row or dismisses it.
 * Run creates the window, waits for the server to map it, grabs the pointer and keyboard, and then
 * feeds events to _HandleEvent until _Close sets m_done. Events for other windows on the shared
 * connection go to the host. Mouse and keys both work through m_highlight, and the destructor
 * gives back the grabs and the X resources.
 */
#include "TBPlatMenuX11.h"
#include "TBPlatBackend.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace TBPlat
{

namespace
{

constexpr int32_t kBorder = 1;
constexpr int32_t kPadding = 4;     // above the first row and below the last
constexpr int32_t kRowPadding = 6;  // above and below a row's text
constexpr int32_t kTextMargin = 16; // left and right of a row's text
constexpr int32_t kMinWidth = 120;
// How long the menu waits for another client's grab to end before it gives up.
constexpr int kGrabTries = 50;
// 50 tries at 20 ms make about one second.
constexpr int64_t kGrabRetryMs = 20;
// By X convention buttons 4 to 7 are wheel movement, not clicks.
constexpr unsigned int kFirstWheelButton = 4;
constexpr unsigned int kLastWheelButton = 7;

} // namespace

// The rows and the host are held by reference and must outlive the menu.
TBPlatMenuX11::TBPlatMenuX11(Display* display, std::vector<MenuRow> const& rows, Host& host)
    : m_display(display), m_rows(rows), m_host(host)
{
}

TBPlatMenuX11::~TBPlatMenuX11()
{
    // With the connection gone there is nobody to send the release requests to.
    if (m_host.IsLost())
        return;
    if (m_pointerGrabbed)
        XUngrabPointer(m_display, CurrentTime);
    if (m_keyboardGrabbed)
        XUngrabKeyboard(m_display, CurrentTime);
    if (m_gc != nullptr)
        XFreeGC(m_display, m_gc);
    if (m_window != 0)
        XDestroyWindow(m_display, m_window);
    m_text.Release();
    // Sends the requests now, so that the menu disappears even if the caller makes no X call for a
    // while.
    XFlush(m_display);
}

// Returns 0 with chosen set, or 1 on failure with chosen untouched. Grabs and window stay until
// the destructor runs.
uint32_t TBPlatMenuX11::Run(int32_t x, int32_t y, int32_t& chosen)
{
    if (m_text.Load(m_display) != 0 || _CreateWindow(x, y) != 0)
        return 1;
    int const fd = ConnectionNumber(m_display);
    while (!m_done)
    {
        while (!m_done && !m_host.IsLost() && XPending(m_display) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.xany.window == m_window)
                _HandleEvent(event);
            else
                m_host.Other(event);
        }
        if (m_host.IsLost())
        {
            SetLastError("the X display connection was lost while a pop-up menu was open");
            return 1;
        }
        if (m_done)
            break;
        // A window can be grabbed only once the server shows it.
        if (m_mapped && !m_pointerGrabbed)
        {
            // The grab waits for replies, and events may be queued meanwhile, so the loop goes
            // round again before it sleeps.
            if (_Grab() != 0)
                return 1;
            continue;
        }
        // Buffered requests must leave before the wait, or the events they cause would never come.
        XFlush(m_display);
        // What Xlib read while it waited for a reply is in its queue, where poll cannot see it.
        if (XEventsQueued(m_display, QueuedAlready) > 0)
            continue;
        if (WaitReadable(fd, -1) != 0)
            return 1;
    }
    chosen = m_chosen;
    return 0;
}

uint32_t TBPlatMenuX11::_CreateWindow(int32_t x, int32_t y)
{
    int const screen = DefaultScreen(m_display);
    m_background = X11Pixel(m_display, 0xffff, 0xffff, 0xffff);
    m_foreground = X11Pixel(m_display, 0, 0, 0);
    m_disabled = X11Pixel(m_display, 0x9999, 0x9999, 0x9999);
    m_border = X11Pixel(m_display, 0x8888, 0x8888, 0x8888);
    m_accent = X11Pixel(m_display, 0x2222, 0x5555, 0xcccc);
    m_accentText = m_background;

    int32_t textWidth = 0;
    for (MenuRow const& row : m_rows)
        textWidth = std::max(textWidth, m_text.Width(row.text));
    int32_t const screenWidth = DisplayWidth(m_display, screen);
    int32_t const screenHeight = DisplayHeight(m_display, screen);
    m_rowHeight = m_text.LineHeight() + 2 * kRowPadding;
    // Text 200 wide gives 200 + 32 = 232, and text 50 wide is raised from 82 to 120. The screen
    // limit is applied last and wins over the minimum; the floor of 1 is there because X refuses a
    // window of zero size.
    m_width =
        std::min(std::max(kMinWidth, textWidth + 2 * kTextMargin), std::max(1, screenWidth - 2 * kBorder));
    // Computed in 64 bits so that a long list cannot overflow before it is limited to the screen.
    // Three rows of 26 give 78 + 8 = 86.
    int64_t const height = int64_t(m_rows.size()) * m_rowHeight + 2 * kPadding;
    m_height = int32_t(std::min<int64_t>(height, std::max(1, screenHeight - 2 * kBorder)));

    // The corner at the point, moved back onto the screen where the menu would leave it.
    int32_t const outerWidth = m_width + 2 * kBorder;
    int32_t const outerHeight = m_height + 2 * kBorder;
    // On a screen 1000 wide an outer width of 234 moves x from 900 to 766. The outer max keeps the
    // top left corner visible if the menu is as large as the screen.
    x = std::max(0, std::min(x, screenWidth - outerWidth));
    y = std::max(0, std::min(y, screenHeight - outerHeight));

    XSetWindowAttributes a{};
    // Keeps the window manager from placing, decorating or focusing the window, which is why the
    // menu grabs its input itself.
    a.override_redirect = True;
    a.save_under = True;
    a.background_pixel = m_background;
    a.border_pixel = m_border;
    // StructureNotifyMask brings the MapNotify that sets m_mapped; without it Run would never
    // reach the grab.
    a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                   ButtonReleaseMask | PointerMotionMask;
    m_window =
        XCreateWindow(m_display, RootWindow(m_display, screen), x, y, unsigned(m_width), unsigned(m_height),
                      unsigned(kBorder), CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel | CWEventMask, &a);
    if (m_window == 0)
    {
        SetLastError("the pop-up menu could not create its window");
        return 1;
    }
    // Tools find the menu by its class.
    XClassHint hint{};
    char name[] = "tbmenu";
    char className[] = "TBMenu";
    hint.res_name = name;
    hint.res_class = className;
    XSetClassHint(m_display, m_window, &hint);
    m_gc = XCreateGC(m_display, m_window, 0, nullptr);
    m_text.Prepare(m_gc);
    // Mapped last, because the Expose that follows draws with m_gc and m_text.
    XMapRaised(m_display, m_window);
    return 0;
}

uint32_t TBPlatMenuX11::_Grab()
{
    // Another client's grab (a menu of the window manager) may still be ending.
    for (int attempt = 0; attempt < kGrabTries; ++attempt)
    {
        // A grab won on an earlier try is kept while the other is retried; if that never succeeds,
        // the destructor releases it.
        if (!m_pointerGrabbed)
            m_pointerGrabbed =
                XGrabPointer(m_display, m_window, False,
                             ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                             GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        if (!m_keyboardGrabbed)
            m_keyboardGrabbed = XGrabKeyboard(m_display, m_window, False, GrabModeAsync, GrabModeAsync,
                                              CurrentTime) == GrabSuccess;
        if (m_pointerGrabbed && m_keyboardGrabbed)
            return 0;
        if (WaitReadable(-1, kGrabRetryMs) != 0)
            return 1;
    }
    SetLastError("the pop-up menu could not take the pointer and the keyboard: another program holds them");
    return 1;
}

// Repaints everything, which also erases the previous highlight.
void TBPlatMenuX11::_Draw()
{
    XSetForeground(m_display, m_gc, m_background);
    XFillRectangle(m_display, m_window, m_gc, 0, 0, unsigned(m_width), unsigned(m_height));
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        int32_t const top = kPadding + int32_t(i) * m_rowHeight;
        // Rows below the window's limited height are not drawn.
        if (top >= m_height)
            break;
        bool const highlighted = int32_t(i) == m_highlight;
        if (highlighted)
        {
            XSetForeground(m_display, m_gc, m_accent);
            XFillRectangle(m_display, m_window, m_gc, 0, top, unsigned(m_width), unsigned(m_rowHeight));
        }
        // No case is needed for a highlighted disabled row, since _Highlight refuses those.
        XSetForeground(m_display, m_gc,
                       highlighted         ? m_accentText
                       : m_rows[i].enabled ? m_foreground
                                           : m_disabled);
        // Text is placed by its baseline, hence the ascent.
        m_text.Draw(m_window, m_gc, kTextMargin, top + kRowPadding + m_text.Ascent(), m_rows[i].text);
    }
    XFlush(m_display);
}

int32_t TBPlatMenuX11::_RowAt(int32_t x, int32_t y) const
{
    // The padding is excluded before the division, which rounds towards zero: y = 0 would give -4
    // / 26 = 0 and hit the first row.
    if (x < 0 || x >= m_width || y < kPadding)
        return -1;
    // With rows of 26, y = 56 gives 52 / 26 = 2, the third row.
    int32_t const row = (y - kPadding) / m_rowHeight;
    return row < int32_t(m_rows.size()) && y < m_height ? row : -1;
}

bool TBPlatMenuX11::_Chooseable(int32_t row) const
{
    return row >= 0 && size_t(row) < m_rows.size() && m_rows[size_t(row)].enabled;
}

void TBPlatMenuX11::_Highlight(int32_t row)
{
    if (!_Chooseable(row))
        row = -1;
    // Pointer motion within one row ends here without a repaint.
    if (row == m_highlight)
        return;
    m_highlight = row;
    _Draw();
}

int32_t TBPlatMenuX11::_Step(int32_t step) const
{
    int32_t const count = int32_t(m_rows.size());
    int32_t row = m_highlight;
    // With no highlight the search starts just outside the list, so down lands first on row 0 and
    // up on the last row.
    if (row < 0)
        row = step > 0 ? -1 : count;
    for (int32_t i = 0; i < count; ++i)
    {
        // Adding count keeps the remainder from being negative: from row 0 of 3, a step of -1
        // gives (-1 + 3) % 3 = 2. After count steps the starting row itself is tried, so a sole
        // enabled row keeps the highlight.
        row = ((row + step) % count + count) % count;
        if (_Chooseable(row))
            return row;
    }
    return -1;
}

// Only records the result; Run sees m_done and leaves its loop.
void TBPlatMenuX11::_Close(int32_t chosen)
{
    m_chosen = chosen;
    m_done = true;
}

void TBPlatMenuX11::_HandleEvent(XEvent& event)
{
    switch (event.type)
    {
    case Expose:
        // A count above zero announces more exposes, and one full repaint after the last covers
        // them all.
        if (event.xexpose.count == 0)
            _Draw();
        break;
    case MapNotify:
        m_mapped = true;
        break;
    case MotionNotify:
        _Highlight(_RowAt(event.xmotion.x, event.xmotion.y));
        break;
    case ButtonPress:
    {
        unsigned int const button = event.xbutton.button;
        if (button >= kFirstWheelButton && button <= kLastWheelButton)
            break;
        // Coordinates start inside the border and, under the grab, are relative to the menu even
        // for clicks elsewhere. At width 232, x from -1 to 232 is still the menu.
        int32_t const x = event.xbutton.x;
        int32_t const y = event.xbutton.y;
        // The border counts as the menu.
        if (x < -kBorder || y < -kBorder || x >= m_width + kBorder || y >= m_height + kBorder)
        {
            _Close(0);
            break;
        }
        int32_t const row = _RowAt(x, y);
        // A press on padding or a disabled row arms nothing and leaves the menu open.
        m_armed = _Chooseable(row) ? row : -1;
        _Highlight(m_armed);
        break;
    }
    case ButtonRelease:
    {
        // A row is chosen by a press and a release on it; the release of the click that opened
        // the menu chooses nothing.
        int32_t const row = _RowAt(event.xbutton.x, event.xbutton.y);
        // Dragging moves the highlight but not m_armed, so releasing over another row cancels the
        // choice. Results are one more than the row index because 0 means dismissed.
        if (m_armed >= 0 && row == m_armed)
            _Close(row + 1);
        m_armed = -1;
        break;
    }
    case KeyPress:
    {
        // Arrows act on the press; Return and Escape wait for the release, handled below through
        // m_keys.
        KeySym const key = TBPlatX11PopupKeys::Symbol(event.xkey);
        if (key == XK_Down || key == XK_KP_Down)
            _Highlight(_Step(1));
        else if (key == XK_Up || key == XK_KP_Up)
            _Highlight(_Step(-1));
        else
            m_keys.Arm(key);
        break;
    }
    case KeyRelease:
    {
        KeySym const key = m_keys.Released(event.xkey);
        // Return with nothing highlighted leaves the menu open.
        if ((key == XK_Return || key == XK_KP_Enter) && m_highlight >= 0)
            _Close(m_highlight + 1);
        else if (key == XK_Escape)
            _Close(0);
        break;
    }
    default:
        break;
    }
}

} // namespace TBPlat
