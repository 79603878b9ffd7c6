/*
 * Shows a modal alert in an X11 window on a connection of its own and runs a private event loop
 * until a button is chosen. Run opens the display, loads the text support, lays out lines and
 * buttons, creates the window and then passes events to _HandleEvent, which draws, moves the focus
 * or sets m_answer. The order matters: the layout measures text, so m_text must be loaded, and the
 * window takes its size from the layout. An m_answer below 0 means undecided and keeps the loop
 * going. m_lost records a broken connection, after which the destructor makes no more Xlib calls.
 */
#include "TBPlatAlertX11.h"
#include "TBPlatBackend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <poll.h>

namespace TBPlat
{

namespace
{

constexpr int32_t kMargin = 20;
constexpr int32_t kGap = 10; // between title, text and buttons
constexpr int32_t kButtonSpacing = 12;
constexpr int32_t kButtonPadding = 12; // around a button's title
constexpr int32_t kMinButtonWidth = 88;
// Wrapped lines are kept within this width, and it also caps how far a long title can widen its
// button.
constexpr int32_t kMaxTextWidth = 480;
// Counts without the margins, so the narrowest alert window is 320 + 2 * 20 = 360 pixels wide.
constexpr int32_t kMinWidth = 320;

} // namespace

// The focus starts on the default button, so Space and Return give the same answer until the focus
// is moved.
TBPlatAlertX11::TBPlatAlertX11(AlertSpec const& spec) : m_spec(spec), m_focus(spec.defaultIndex)
{
}

// Also cleans up after a Run that failed halfway, hence the test of each handle. On a lost
// connection the Xlib objects are abandoned, because freeing them would mean using the dead
// display. m_text is released while the display is still open.
TBPlatAlertX11::~TBPlatAlertX11()
{
    if (m_display == nullptr)
        return;
    if (!_IsLost())
    {
        if (m_gc != nullptr)
            XFreeGC(m_display, m_gc);
        if (m_window != 0)
            XDestroyWindow(m_display, m_window);
        m_text.Release();
        XCloseDisplay(m_display);
    }
}

// Xlib calls this after an I/O error in place of its default, which ends the process. Setting the
// flag and returning lets the interrupted call come back, and the loop in Run then stops.
void TBPlatAlertX11::OnLost(Display*, void* user)
{
    static_cast<TBPlatAlertX11*>(user)->m_lost = true;
}

// Combines two sources: the flag set by OnLost when an Xlib call hit the error, and a look at the
// socket itself. Once true it stays true, and m_display must not be used for further requests.
bool TBPlatAlertX11::_IsLost()
{
    // Seen on the socket before a call to Xlib fails on it (see the backend).
    if (!m_lost && m_display != nullptr && X11HungUp(ConnectionNumber(m_display)))
        m_lost = true;
    return m_lost;
}

// Returns 0 with the button index in pressed, or 1 with pressed left untouched.
uint32_t TBPlatAlertX11::Run(std::string const& displayName, int32_t& pressed)
{
    if (_Open(displayName) != 0 || m_text.Load(m_display) != 0)
        return 1;
    _Layout();
    if (_CreateWindow() != 0)
        return 1;

    int const fd = ConnectionNumber(m_display);
    while (m_answer < 0 && !_IsLost())
    {
        // The queue has to be drained before the poll: events that Xlib has already read from the
        // socket no longer make it readable, so polling first could block with input waiting.
        // XPending also flushes the requests made so far.
        while (m_answer < 0 && !_IsLost() && XPending(m_display) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            _HandleEvent(event);
        }
        if (m_answer >= 0 || _IsLost())
            break;
        pollfd p = {fd, POLLIN, 0};
        // A signal only interrupts the wait, so EINTR goes round the loop again.
        if (poll(&p, 1, -1) < 0 && errno != EINTR)
        {
            SetLastError("the alert could not wait for its display");
            return 1;
        }
    }
    // A loss wins over an answer: if the connection broke while the deciding event was handled,
    // the call still fails.
    if (m_lost)
    {
        SetLastError("the X display connection of the alert was lost");
        return 1;
    }
    pressed = m_answer;
    return 0;
}

uint32_t TBPlatAlertX11::_Open(std::string const& displayName)
{
    m_display = XOpenDisplay(displayName.c_str());
    if (m_display == nullptr)
    {
        SetLastError("the alert cannot open the X display \"" + displayName + "\"");
        return 1;
    }
    XSetIOErrorExitHandler(m_display, OnLost, this);
    int fd = ConnectionNumber(m_display);
    // Keeps the connection from being inherited by programs this process starts; otherwise a child
    // could hold the socket open after the alert is gone.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    return 0;
}

// Breaks text greedily into lines of at most kMaxTextWidth, one paragraph per newline. Each
// paragraph yields at least one line, so blank lines survive, an empty text gives one empty line,
// and "a\n" gives "a" and an empty line.
void TBPlatAlertX11::_Wrap(std::string const& text, std::vector<std::string>& lines)
{
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string paragraph = text.substr(start, end - start);
        start = end + 1;

        std::string line;
        size_t at = 0;
        while (at < paragraph.size())
        {
            // Next word with the spaces before it.
            size_t wordEnd = paragraph.find(' ', paragraph.find_first_not_of(' ', at));
            // Also reached when only spaces are left: the inner search then gives npos, the outer
            // one too, and the spaces count as the last word.
            if (wordEnd == std::string::npos)
                wordEnd = paragraph.size();
            std::string word = paragraph.substr(at, wordEnd - at);
            if (_TextWidth(line + word) <= kMaxTextWidth)
            {
                line += word;
                at = wordEnd;
                continue;
            }
            // The word does not fit behind what the line already holds, so the line ends here and
            // the word is tried again on an empty one without its leading spaces. With "aaa bbb"
            // breaking after "aaa", at moves from 3 to 4 and the next line starts with "bbb".
            if (!line.empty())
            {
                lines.push_back(line);
                line.clear();
                at = paragraph.find_first_not_of(' ', at);
                if (at == std::string::npos)
                    at = paragraph.size();
                continue;
            }
            // A word wider than a line is cut between characters.
            size_t cut = at + 1;
            // The first character is taken whatever its width, so at advances on every pass and
            // the loop ends. Skipping continuation bytes keeps a UTF-8 sequence in one piece.
            while (cut < wordEnd && TBPlatX11Text::IsContinuation(paragraph[cut]))
                ++cut;
            while (cut < wordEnd)
            {
                size_t next = cut + 1;
                while (next < wordEnd && TBPlatX11Text::IsContinuation(paragraph[next]))
                    ++next;
                if (_TextWidth(paragraph.substr(at, next - at)) > kMaxTextWidth)
                    break;
                cut = next;
            }
            // Only the full part is stored; the rest of the word goes through the loop again and
            // may share its line with the words after it.
            lines.push_back(paragraph.substr(at, cut - at));
            at = cut;
        }
        lines.push_back(line);
        if (end == text.size())
            break;
    }
}

void TBPlatAlertX11::_Layout()
{
    _Wrap(m_spec.title, m_titleLines);
    _Wrap(m_spec.text, m_textLines);

    // Only what fits the screen is shown; the rest of a long text is cut.
    int const screen = DefaultScreen(m_display);
    // Four lines are set aside for the gaps and the button row. With a screen 768 high and lines
    // of 16, (768 - 80) / 16 - 4 = 39 lines fit, and the window becomes 20 + 39 * 16 + 20 + 28 +
    // 20 = 712 high.
    int32_t const maxLines =
        std::max(1, (DisplayHeight(m_display, screen) - 4 * kMargin) / m_text.LineHeight() - 4);
    // The title counts for two lines at most, matching the cut below; at least one line of text is
    // kept.
    size_t const textRoom =
        size_t(std::max<int32_t>(1, maxLines - int32_t(std::min<size_t>(m_titleLines.size(), 2))));
    if (m_titleLines.size() > 2)
        m_titleLines.resize(2);
    if (m_textLines.size() > textRoom)
    {
        m_textLines.resize(textRoom);
        // The last line kept is replaced, not extended, so the mark adds no height.
        m_textLines.back() = "...";
    }

    int32_t textWidth = 0;
    for (std::string const& line : m_titleLines)
        textWidth = std::max(textWidth, _TextWidth(line));
    for (std::string const& line : m_textLines)
        textWidth = std::max(textWidth, _TextWidth(line));

    int32_t const buttonHeight = m_text.LineHeight() + kButtonPadding;
    int32_t buttonsWidth = 0;
    m_buttons.clear();
    for (std::string const& title : m_spec.buttons)
    {
        int32_t w =
            std::max(kMinButtonWidth, std::min(kMaxTextWidth, _TextWidth(title)) + 2 * kButtonPadding);
        // The position stays 0 until the window's width is known. Spacing is added from the second
        // button on: widths 88 and 124 need 88 + 12 + 124 = 224.
        m_buttons.push_back(Button{0, 0, w, buttonHeight});
        buttonsWidth += w + (buttonsWidth > 0 ? kButtonSpacing : 0);
    }

    m_width = std::max({kMinWidth, textWidth, buttonsWidth}) + 2 * kMargin;
    int32_t y = kMargin + int32_t(m_titleLines.size() + m_textLines.size()) * m_text.LineHeight() + 2 * kGap;
    m_height = y + buttonHeight + kMargin;

    // The first button sits on the right, the others follow to its left.
    int32_t x = m_width - kMargin;
    // Places the buttons from the right margin leftwards. In a window 360 wide, buttons of 88 and
    // 124 land at x = 360 - 20 - 88 = 252 and 252 - 12 - 124 = 116.
    for (Button& b : m_buttons)
    {
        x -= b.w;
        b.x = x;
        b.y = y;
        x -= kButtonSpacing;
    }
}

uint32_t TBPlatAlertX11::_CreateWindow()
{
    int const screen = DefaultScreen(m_display);
    Window const root = RootWindow(m_display, screen);
    m_background = X11Pixel(m_display, 0xeeee, 0xeeee, 0xeeee);
    m_foreground = X11Pixel(m_display, 0, 0, 0);
    m_face = X11Pixel(m_display, 0xffff, 0xffff, 0xffff);
    m_faceArmed = X11Pixel(m_display, 0xcccc, 0xcccc, 0xcccc);
    m_border = X11Pixel(m_display, 0x8888, 0x8888, 0x8888);
    m_accent = X11Pixel(m_display, 0x2222, 0x5555, 0xcccc);

    // Centred across, with a third of the spare height above: an alert of 360 x 200 on a 1280 x
    // 800 screen goes to (460, 200). The clamp keeps the top-left corner on the screen when the
    // alert is larger.
    int32_t const x = std::max(0, (DisplayWidth(m_display, screen) - m_width) / 2);
    int32_t const y = std::max(0, (DisplayHeight(m_display, screen) - m_height) / 3);
    m_window = XCreateSimpleWindow(m_display, root, x, y, unsigned(m_width), unsigned(m_height), 0, m_border,
                                   m_background);
    if (m_window == 0)
    {
        SetLastError("the alert could not create its window");
        return 1;
    }
    // Before the name: whoever finds the window by its name may send it keys.
    XSelectInput(m_display, m_window,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask);

    XSizeHints* size = XAllocSizeHints();
    XWMHints* wm = XAllocWMHints();
    XClassHint* cls = XAllocClassHint();
    // After this failure the window made above is left for the destructor to destroy.
    if (size == nullptr || wm == nullptr || cls == nullptr)
    {
        XFree(size);
        XFree(wm);
        XFree(cls);
        SetLastError("out of memory for the alert's window hints");
        return 1;
    }
    size->flags = PPosition | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    // Equal minimum and maximum ask the window manager for a fixed size; the layout is computed
    // once and does not follow a resize.
    size->min_width = size->max_width = m_width;
    size->min_height = size->max_height = m_height;
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    // The hint's fields are non-const char pointers, so the names live in local arrays, which last
    // until the call below has used them.
    char name[] = "tbalert";
    char className[] = "TBAlert";
    cls->res_name = name;
    cls->res_class = className;
    Xutf8SetWMProperties(m_display, m_window, m_spec.title.c_str(), m_spec.title.c_str(), nullptr, 0, size,
                         wm, cls);
    XFree(size);
    XFree(wm);
    XFree(cls);

    Atom const utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    // Xlib takes the length as an int, hence the clamp.
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<unsigned char const*>(m_spec.title.data()),
                    int(std::min<size_t>(m_spec.title.size(), INT_MAX)));
    Atom const dialog = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char const*>(&dialog), 1);
    // Window ids are valid across the whole X server, so this connection can name a window that
    // another one created.
    if (m_spec.parent != 0)
        XSetTransientForHint(m_display, m_window, Window(m_spec.parent));
    // Announcing this protocol turns the close box into a ClientMessage; without it a window
    // manager may cut the connection instead. The atom is kept to recognise that message.
    m_deleteAtom = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(m_display, m_window, &m_deleteAtom, 1);

    m_gc = XCreateGC(m_display, m_window, 0, nullptr);
    m_text.Prepare(m_gc);
    // Mapped last, so that the window manager finds the hints, type and protocols in place.
    // Nothing is painted here; the first Expose does that.
    XMapRaised(m_display, m_window);
    return 0;
}

void TBPlatAlertX11::_Draw()
{
    XClearWindow(m_display, m_window);
    XSetForeground(m_display, m_gc, m_foreground);
    // Text is positioned by its baseline, so the ascent is added to the top margin once.
    int32_t y = kMargin + m_text.Ascent();
    for (std::string const& line : m_titleLines)
    {
        _DrawText(kMargin, y, line);
        // A second pass one pixel over stands in for a bold face.
        _DrawText(kMargin + 1, y, line);
        y += m_text.LineHeight();
    }
    y += kGap;
    for (std::string const& line : m_textLines)
    {
        _DrawText(kMargin, y, line);
        y += m_text.LineHeight();
    }

    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        Button const& b = m_buttons[i];
        bool const isDefault = int32_t(i) == m_spec.defaultIndex;
        XSetForeground(m_display, m_gc, int32_t(i) == m_armed ? m_faceArmed : m_face);
        XFillRectangle(m_display, m_window, m_gc, b.x, b.y, unsigned(b.w), unsigned(b.h));
        XSetLineAttributes(m_display, m_gc, isDefault ? 2 : 1, LineSolid, CapButt, JoinMiter);
        XSetForeground(m_display, m_gc, isDefault ? m_accent : m_border);
        // XDrawRectangle covers one pixel more than the size it is given, hence the - 1. The focus
        // ring follows the same rule: on a button 88 wide it spans pixels 3 to 84, leaving 3 free
        // on either side.
        XDrawRectangle(m_display, m_window, m_gc, b.x, b.y, unsigned(b.w - 1), unsigned(b.h - 1));
        if (int32_t(i) == m_focus)
        {
            XSetLineAttributes(m_display, m_gc, 1, LineOnOffDash, CapButt, JoinMiter);
            XSetForeground(m_display, m_gc, m_foreground);
            XDrawRectangle(m_display, m_window, m_gc, b.x + 3, b.y + 3, unsigned(b.w - 7), unsigned(b.h - 7));
            XSetLineAttributes(m_display, m_gc, 1, LineSolid, CapButt, JoinMiter);
        }
        std::string const& title = m_spec.buttons[i];
        XSetForeground(m_display, m_gc, m_foreground);
        // A title of 40 pixels on a button of 88 starts 24 pixels in; one too long to centre
        // starts at the padding instead of left of the button.
        _DrawText(b.x + std::max(kButtonPadding, (b.w - _TextWidth(title)) / 2),
                  b.y + (b.h - m_text.LineHeight()) / 2 + m_text.Ascent(), title);
    }
    XFlush(m_display);
}

// The right and bottom edges are exclusive; -1 means no button is there.
int32_t TBPlatAlertX11::_ButtonAt(int32_t x, int32_t y) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        Button const& b = m_buttons[i];
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
            return int32_t(i);
    }
    return -1;
}

// Wraps at both ends and needs at least one button, as count is the divisor. With three buttons
// and the focus on 0, a step of 1 gives (-1 % 3 + 3) % 3 = 2, the leftmost one.
void TBPlatAlertX11::_MoveFocus(int32_t step)
{
    int32_t const count = int32_t(m_buttons.size());
    // A step to the right on screen is a step towards index 0.
    m_focus = ((m_focus - step) % count + count) % count;
    _Draw();
}

void TBPlatAlertX11::_HandleEvent(XEvent& event)
{
    switch (event.type)
    {
    case Expose:
        // count tells how many Expose events still follow, so a series of them causes one full
        // redraw.
        if (event.xexpose.count == 0)
            _Draw();
        break;
    // X refuses the focus to a window that is not viewable, so this cannot be done right after
    // XMapRaised.
    case MapNotify:
        // Without a window manager nothing else gives the alert the keyboard.
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        break;
    // Xlib caches the keyboard map; without the refresh, later keys would be translated by the old
    // layout.
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    // Focus keys act on the press, so holding one keeps moving the focus. Keys that answer are
    // just armed here and take effect on release.
    case KeyPress:
    {
        KeySym const key = TBPlatX11PopupKeys::Symbol(event.xkey);
        if (key == XK_Tab || key == XK_Right)
            _MoveFocus(1);
        else if (key == XK_ISO_Left_Tab || key == XK_Left)
            _MoveFocus(-1);
        else
            m_keys.Arm(key);
        break;
    }
    case KeyRelease:
    {
        KeySym const key = m_keys.Released(event.xkey);
        // Return ignores the focus while Space follows it: with default 0 and the focus on 1,
        // Return answers 0 and Space 1. Escape does nothing without a cancel button.
        if (key == XK_Return || key == XK_KP_Enter)
            m_answer = m_spec.defaultIndex;
        else if (key == XK_Escape && m_spec.cancelIndex >= 0)
            m_answer = m_spec.cancelIndex;
        else if (key == XK_space || key == XK_KP_Space)
            m_answer = m_focus;
        break;
    }
    case ButtonPress:
        if (event.xbutton.button == Button1)
        {
            m_armed = _ButtonAt(event.xbutton.x, event.xbutton.y);
            _Draw();
        }
        break;
    // X keeps sending pointer events to this window while the button is held, so a release outside
    // it arrives too. Releasing anywhere but on the armed button takes the press back.
    case ButtonRelease:
        if (event.xbutton.button == Button1 && m_armed >= 0)
        {
            if (_ButtonAt(event.xbutton.x, event.xbutton.y) == m_armed)
                m_answer = m_armed;
            m_armed = -1;
            _Draw();
        }
        break;
    case ClientMessage:
        // The close box counts as the cancel button; without one it does nothing,
        // except on an alert with a single button, which it answers.
        if (Atom(event.xclient.data.l[0]) == m_deleteAtom)
        {
            if (m_spec.cancelIndex >= 0)
                m_answer = m_spec.cancelIndex;
            else if (m_buttons.size() == 1)
                m_answer = 0;
        }
        break;
    default:
        break;
    }
}

} // namespace TBPlat
