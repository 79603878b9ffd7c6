/*
 * Finds a viewable X11 window by its exact title, then either reads its pixels or asks it to
 * close. Both ways in by title go through OpenAndFind, which opens a connection of its own and
 * searches the window tree again and again until the title turns up or the time is over. When it
 * succeeds, the caller owns the open display and has to close it; when it fails, nothing is left
 * open. Functions with a uint32_t result return 0 for success, and 1 after leaving a reason with
 * SetLastError.
 */
#include "TBPlatScreenshot.h"
#include "TBPlatBackend.h"
#include "TBPlatX11Capture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <deque>

#include <time.h>

namespace TBPlat
{

namespace
{

// 50 ms between two searches. The value goes into tv_nsec as it is, so it has to stay below one
// second.
constexpr int64_t kPollNs = 50 * 1000 * 1000;

// Prefers the UTF-8 title under netName and falls back to the older WM_NAME through XFetchName.
// The result is empty when the window has neither.
std::string WindowTitle(Display* display, Window window, Atom netName, Atom utf8)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Success alone proves little: a missing property or one of another type also returns it,
    // hence the checks of type and format. The length 4096 counts units of 32 bits, so at most
    // 16384 bytes of a title are read.
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && type == utf8 && format == 8)
        title.assign(reinterpret_cast<char const*>(data), count);
    // Xlib may have allocated data even when the type did not match, so it is freed whatever the
    // checks said.
    if (data != nullptr)
        XFree(data);
    if (!title.empty())
        return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr)
    {
        title = name;
        XFree(name);
    }
    return title;
}

// Breadth first over the whole tree, with a queue rather than recursion: a window manager may
// nest its frames as deep as it likes.
Window FindShown(Display* display, std::string const& title)
{
    Atom const netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::deque<Window> pending;
    for (int s = 0; s < ScreenCount(display); ++s)
        pending.push_back(RootWindow(display, s));
    while (!pending.empty())
    {
        Window const window = pending.front();
        pending.pop_front();
        XWindowAttributes attributes{};
        // A window that is not viewable is skipped with its whole subtree, since nothing below it
        // can be on the screen either.
        if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        // The root itself is never a match, but its children are still queued below. Going level
        // by level, the match nearest to a root wins.
        if (attributes.root != window && WindowTitle(display, window, netName, utf8) == title)
            return window;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            pending.insert(pending.end(), children, children + count);
            XFree(children);
        }
    }
    return 0;
}

} // namespace

// Reads the whole window, without its frame, into argb row by row from the top. The outputs are
// written only once the image has been fetched, so a failure leaves them as they were.
uint32_t CaptureX11Window(Display* display, Window window, std::vector<uint32_t>& argb, int32_t& width,
                          int32_t& height)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
    {
        SetLastError("the window is not shown");
        return 1;
    }
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child);
    // XGetImage raises a BadMatch error for a window that is partly off the screen, so this is
    // ruled out first. A window 200 wide at x 1800 ends at 2000 and is refused on a screen 1920
    // wide.
    if (rootX < 0 || rootY < 0 || rootX + attributes.width > WidthOfScreen(attributes.screen) ||
        rootY + attributes.height > HeightOfScreen(attributes.screen))
    {
        SetLastError("part of the window lies off the screen");
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        SetLastError("XGetImage failed");
        return 1;
    }
    width = attributes.width;
    height = attributes.height;
    argb.resize(size_t(width) * size_t(height));
    // The low 24 bits are kept as they stand and the top byte is set to opaque: 0x00123456 becomes
    // 0xff123456.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            argb[size_t(row) * size_t(width) + size_t(column)] =
                0xff000000u | uint32_t(XGetPixel(image, column, row) & 0xffffffu);
    XDestroyImage(image);
    return 0;
}

namespace
{

// Opens the display and waits for the shown window; display stays open on success.
uint32_t OpenAndFind(std::string const& title, int32_t timeoutMs, Display*& display, Window& window)
{
    // Untitled windows abound (the root among them): an empty title names none.
    if (title.empty())
    {
        SetLastError("no window titled \"\" is looked for");
        return 1;
    }
    PrepareXlib();
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        // With a null argument this yields the name XOpenDisplay has just tried, taken from
        // DISPLAY.
        char const* name = XDisplayName(nullptr);
        SetLastError(std::string("cannot open the X display \"") + (name ? name : "") + "\"");
        return 1;
    }
    // A negative timeout counts as 0. The product needs 64 bits: 5000 ms are already 5000000000
    // ns.
    int64_t const end = NowNs() + int64_t(timeoutMs < 0 ? 0 : timeoutMs) * 1000000;
    window = 0;
    for (;;)
    {
        XSync(display, False);
        window = FindShown(display, title);
        // The clock is looked at only after a search, so even a timeout of 0 searches once.
        if (window != 0 || NowNs() >= end)
            break;
        timespec pause = {0, kPollNs};
        nanosleep(&pause, nullptr);
    }
    if (window != 0)
        return 0;
    SetLastError("no window titled \"" + title + "\" is shown");
    XCloseDisplay(display);
    display = nullptr;
    return 1;
}

// True when the window lists deleteWindow among its WM_PROTOCOLS; a window without that property
// counts as taking no requests.
bool TakesCloseRequests(Display* display, Window window, Atom deleteWindow)
{
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(display, window, &protocols, &count) != 0 && protocols != nullptr)
    {
        for (int i = 0; i < count && !found; ++i)
            found = protocols[i] == deleteWindow;
        XFree(protocols);
    }
    return found;
}

} // namespace

uint32_t CaptureWindowByTitle(std::string const& title, int32_t timeoutMs, std::vector<uint32_t>& argb,
                              int32_t& width, int32_t& height)
{
    Display* display = nullptr;
    Window window = 0;
    if (OpenAndFind(title, timeoutMs, display, window) != 0)
        return 1;
    // The result is held back so that the display is closed after a failed capture too.
    uint32_t const result = CaptureX11Window(display, window, argb, width, height);
    XCloseDisplay(display);
    return result;
}

// Success means that the request was sent. The window may still stay open, for instance to ask
// about unsaved work.
uint32_t CloseWindowByTitle(std::string const& title, int32_t timeoutMs)
{
    Display* display = nullptr;
    Window window = 0;
    if (OpenAndFind(title, timeoutMs, display, window) != 0)
        return 1;
    Atom const deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    uint32_t result = 1;
    if (!TakesCloseRequests(display, window, deleteWindow))
    {
        SetLastError("the window titled \"" + title + "\" takes no close request");
    }
    else
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 makes the receiver read the data as the longs in data.l.
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server sends the event to the client that created the
        // window.
        if (XSendEvent(display, window, False, NoEventMask, &event) == 0)
            SetLastError("the close request could not be sent");
        else
            result = 0;
        // Waits until the server has handled the event before the connection goes away.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return result;
}

} // namespace TBPlat
