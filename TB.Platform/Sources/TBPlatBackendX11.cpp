// The X11 backend over Xlib. Xlib runs with XInitThreads; the main connection is
// read only by the waiting thread, or by a thread that then wakes it. Alerts open
// their own connection (TBPlatAlertX11); pop-up menus share the main one (TBPlatMenuX11).
#include "TBPlatAlertX11.h"
#include "TBPlatBackend.h"
#include "TBPlatMenuX11.h"
#include "TBPlatWindowList.h"
#include "TBPlatX11Capture.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

namespace TBPlat
{

namespace
{

constexpr int kDepth = 24;
constexpr unsigned long kRedMask = 0xff0000;
constexpr unsigned long kGreenMask = 0xff00;
constexpr unsigned long kBlueMask = 0xff;
// How our 32-bit words lie in memory.
constexpr int kHostOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

// Xlib keeps going after a protocol error; the request that caused it is lost.
int OnXError(Display* display, XErrorEvent* error)
{
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    fprintf(stderr, "X error: %s (request %u.%u, resource 0x%lx)\n", text, unsigned(error->request_code),
            unsigned(error->minor_code), error->resourceid);
    return 0;
}

// Followed by the connection's exit handler, which decides what happens next.
int OnXIOError(Display* display)
{
    fprintf(stderr, "X connection to %s lost\n", DisplayString(display));
    return 0;
}

void InitXlibOnce()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    XInitThreads();
    // Only the character type comes from the environment: text input and the
    // alert's fonts need it, numbers must keep the "C" rules.
    if (setlocale(LC_CTYPE, "") == nullptr || strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    {
        if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
            setlocale(LC_CTYPE, "C");
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
}

} // namespace

void PrepareXlib()
{
    InitXlibOnce();
}

bool X11HungUp(int fd)
{
    pollfd p = {fd, POLLRDHUP, 0};
    int ready = poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR)
        ready = poll(&p, 1, 0);
    return ready > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

namespace
{

class TBPlatBackendX11 final : public TBPlatBackend
{
public:
    Backend Kind() const override { return Backend::X11; }

    uint32_t Open() override
    {
        InitXlibOnce();
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr)
        {
            char const* name = XDisplayName(nullptr);
            SetLastError(std::string("cannot open the X display \"") + (name ? name : "") + "\"");
            return 1;
        }
        m_displayName = DisplayString(m_display);
        // Without this Xlib would exit the process; a lost display becomes a
        // failed wait, and the program ends through its own path.
        XSetIOErrorExitHandler(m_display, OnLost, this);
        int fd = ConnectionNumber(m_display);
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
        // Held keys then repeat as presses without releases between them.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(m_display, True, &detectable);
        m_atomProtocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_atomDelete = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        m_atomName = XInternAtom(m_display, "_NET_WM_NAME", False);
        m_atomUtf8 = XInternAtom(m_display, "UTF8_STRING", False);
        m_atomState = XInternAtom(m_display, "_NET_WM_STATE", False);
        m_atomModal = XInternAtom(m_display, "_NET_WM_STATE_MODAL", False);
        m_atomMotif = XInternAtom(m_display, "_MOTIF_WM_HINTS", False);
        m_atomExtents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
        _OpenInputMethod();
        return 0;
    }

    void Close() override
    {
        std::lock_guard<std::mutex> guard(m_cursorMutex);
        // A lost connection is left alone: closing it would write to a dead socket.
        if (m_display != nullptr && !_IsLost())
        {
            for (auto const& entry : m_contexts)
                XDestroyIC(entry.second);
            if (m_im != nullptr)
                XCloseIM(m_im);
            if (m_gc != nullptr)
                XFreeGC(m_display, m_gc);
            if (m_colormap != 0)
                XFreeColormap(m_display, m_colormap);
            XCloseDisplay(m_display);
        }
        m_display = nullptr;
        m_gc = nullptr;
        m_colormap = 0;
        m_natives.clear();
        m_contexts.clear();
        m_im = nullptr;
    }

    int Descriptor() const override { return m_display != nullptr ? ConnectionNumber(m_display) : -1; }

    uint32_t Pump(std::deque<Event>& queue) override
    {
        if (_IsLost())
            return _Lost();
        // QueuedAfterReading also counts events Xlib has already read into its
        // own queue, which poll on the socket would never report.
        while (!_IsLost() && XEventsQueued(m_display, QueuedAfterReading) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            // The input method sees every event first; what it keeps is its own.
            if (m_im != nullptr && XFilterEvent(&event, None))
                continue;
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
            else
                _Translate(event, queue);
        }
        if (_IsLost())
            return _Lost();
        return 0;
    }

    void Flush() override
    {
        if (!_IsLost())
            XFlush(m_display);
    }

    uint32_t WorkArea(IRect& out) override
    {
        if (_IsLost())
            return _Lost();
        int const screen = DefaultScreen(m_display);
        Window const root = RootWindow(m_display, screen);
        out = IRect{0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};

        long desktop = 0;
        std::vector<long> values;
        if (_ReadCardinals(root, "_NET_CURRENT_DESKTOP", values) && !values.empty())
            desktop = values[0];
        if (_ReadCardinals(root, "_NET_WORKAREA", values) && desktop >= 0)
        {
            size_t const at = size_t(desktop) * 4;
            if (at + 4 <= values.size() && values[at + 2] > 0 && values[at + 3] > 0 &&
                values[at + 2] <= INT32_MAX && values[at + 3] <= INT32_MAX)
                out = IRect{int32_t(values[at]), int32_t(values[at + 1]), int32_t(values[at + 2]),
                            int32_t(values[at + 3])};
        }
        if (!OnWaitingThread())
            Wake();
        return 0;
    }

    uint32_t Alert(AlertSpec const& spec, int32_t& pressed) override
    {
        // The alert's own connection knows the server's window, not the layer's id.
        AlertSpec own = spec;
        {
            std::lock_guard<std::mutex> guard(m_cursorMutex);
            auto const it = m_natives.find(spec.parent);
            own.parent = it != m_natives.end() ? uint64_t(it->second) : 0;
        }
        return TBPlatAlertX11(own).Run(m_displayName, pressed);
    }
    uint32_t MenuPopup(std::vector<MenuRow> const& rows, int32_t x, int32_t y, int32_t& chosen,
                       std::deque<Event>& queue) override
    {
        if (_IsLost())
            return _Lost();
        // The menu reads the main connection: the other windows' events go on as in Pump.
        class Host final : public TBPlatMenuX11::Host
        {
        public:
            Host(TBPlatBackendX11& backend, std::deque<Event>& queue) : m_backend(backend), m_queue(queue) {}
            void Other(XEvent& event) override
            {
                if (event.type == MappingNotify)
                    XRefreshKeyboardMapping(&event.xmapping);
                else
                    m_backend._Translate(event, m_queue);
            }
            bool IsLost() const override { return m_backend._IsLost(); }

        private:
            TBPlatBackendX11& m_backend;
            std::deque<Event>& m_queue;
        };
        Host host(*this, queue);
        uint32_t const result = TBPlatMenuX11(m_display, rows, host).Run(x, y, chosen);
        // The releases of keys held meanwhile went to the menu.
        m_keysDown.clear();
        if (_IsLost())
            return _Lost();
        return result;
    }

    uint32_t WinCreate(TBPlatWindow& w) override
    {
        if (_IsLost())
            return _Lost();
        if (_PrepareVisual() != 0)
            return 1;
        int const screen = DefaultScreen(m_display);
        XSetWindowAttributes a{};
        // No background: the server leaves exposed parts alone, and we fill them from the store.
        a.background_pixmap = None;
        a.border_pixel = 0;
        a.colormap = m_colormap;
        a.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask |
                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask | PropertyChangeMask;
        Window const x = XCreateWindow(m_display, RootWindow(m_display, screen), w.content.x, w.content.y,
                                       unsigned(w.content.w), unsigned(w.content.h), 0, kDepth, InputOutput,
                                       m_visual, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &a);
        if (x == 0)
        {
            SetLastError("XCreateWindow failed");
            return 1;
        }
        if (m_gc == nullptr)
            m_gc = XCreateGC(m_display, x, 0, nullptr);
        Atom protocols[] = {m_atomDelete};
        XSetWMProtocols(m_display, x, protocols, 1);
        // Place it where asked, and let the window manager give it the keyboard.
        _SizeHints(x, w);
        _ClassHint(x);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(m_display, x, &hints);
        if (w.style == WindowStyle::Bare)
        {
            // flags: decorations; decorations: none.
            long const motif[5] = {2, 0, 0, 0, 0};
            XChangeProperty(m_display, x, m_atomMotif, m_atomMotif, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(motif), 5);
        }
        w.native = x;
        TBPlat::Cursor const shown = GetCursor();
        std::lock_guard<std::mutex> guard(m_cursorMutex);
        if (!m_cursorKnown)
        {
            m_cursor = shown;
            m_cursorKnown = true;
        }
        m_natives[w.id] = x;
        XDefineCursor(m_display, x, _XCursor(m_cursor));
        _CreateInputContext(x, a.event_mask);
        return 0;
    }

    void WinDestroy(TBPlatWindow& w) override
    {
        {
            std::lock_guard<std::mutex> guard(m_cursorMutex);
            m_natives.erase(w.id);
        }
        m_mapped.erase(Window(w.native));
        auto const context = m_contexts.find(Window(w.native));
        if (context != m_contexts.end())
        {
            if (!_IsLost())
                XDestroyIC(context->second);
            m_contexts.erase(context);
        }
        if (!_IsLost())
            XDestroyWindow(m_display, Window(w.native));
    }

    void WinMoveResize(TBPlatWindow& w) override
    {
        if (!_IsLost())
            XMoveResizeWindow(m_display, Window(w.native), w.content.x, w.content.y, unsigned(w.content.w),
                              unsigned(w.content.h));
    }

    void WinSizeHints(TBPlatWindow& w) override
    {
        if (!_IsLost())
            _SizeHints(Window(w.native), w);
    }

    void WinTitle(TBPlatWindow& w) override
    {
        if (_IsLost())
            return;
        Window const x = Window(w.native);
        int const length = int(std::min<size_t>(w.title.size(), INT_MAX / 2));
        XChangeProperty(m_display, x, m_atomName, m_atomUtf8, 8, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(w.title.data()), length);
        // The old name too, for tools that read only it.
        char* list[] = {const_cast<char*>(w.title.c_str())};
        XTextProperty text{};
        if (Xutf8TextListToTextProperty(m_display, list, 1, XStdICCTextStyle, &text) >= Success)
        {
            XSetWMName(m_display, x, &text);
            XFree(text.value);
        }
    }

    void WinOwner(TBPlatWindow& w, TBPlatWindow const* owner) override
    {
        if (_IsLost())
            return;
        Window const x = Window(w.native);
        if (owner != nullptr)
            XSetTransientForHint(m_display, x, Window(owner->native));
        else
            XDeleteProperty(m_display, x, XA_WM_TRANSIENT_FOR);
        bool const modal = owner != nullptr && w.modal;
        if (modal)
            XChangeProperty(m_display, x, m_atomState, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(&m_atomModal), 1);
        else
            XDeleteProperty(m_display, x, m_atomState);
        if (m_mapped.count(x) != 0)
        {
            // A window manager owns the state of a mapped window: ask it.
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = x;
            e.xclient.message_type = m_atomState;
            e.xclient.format = 32;
            e.xclient.data.l[0] = modal ? 1 : 0; // add : remove
            e.xclient.data.l[1] = long(m_atomModal);
            e.xclient.data.l[3] = 1; // from an application
            XSendEvent(m_display, DefaultRootWindow(m_display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &e);
        }
    }

    void WinShow(TBPlatWindow& w, bool activate) override
    {
        if (_IsLost())
            return;
        Window const x = Window(w.native);
        XMapRaised(m_display, x);
        if (!activate)
            return;
        // Focusing a window the server has not mapped yet fails (BadMatch).
        if (m_mapped.count(x) != 0)
            XSetInputFocus(m_display, x, RevertToParent, CurrentTime);
        else
            w.focusOnMap = true;
    }

    void WinHide(TBPlatWindow& w) override
    {
        w.focusOnMap = false;
        if (!_IsLost())
            XWithdrawWindow(m_display, Window(w.native), DefaultScreen(m_display));
    }

    void WinPut(TBPlatWindow& w, IRect const& r) override
    {
        if (_IsLost() || r.w <= 0 || r.h <= 0)
            return;
        // The store's words are the pixels of a depth-24 TrueColor visual as they are.
        XImage image{};
        image.width = w.content.w;
        image.height = w.content.h;
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(w.store.data());
        image.byte_order = kHostOrder;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = kHostOrder;
        image.bitmap_pad = 32;
        image.depth = kDepth;
        image.bytes_per_line = w.content.w * 4;
        image.bits_per_pixel = 32;
        image.red_mask = kRedMask;
        image.green_mask = kGreenMask;
        image.blue_mask = kBlueMask;
        if (XInitImage(&image) == 0)
            return;
        XPutImage(m_display, Window(w.native), m_gc, &image, r.x, r.y, r.x, r.y, unsigned(r.w),
                  unsigned(r.h));
    }

    uint32_t WinCapture(TBPlatWindow& w, std::vector<uint32_t>& argb, int32_t& width,
                        int32_t& height) override
    {
        if (_IsLost())
            return _Lost();
        XSync(m_display, False);
        return CaptureX11Window(m_display, Window(w.native), argb, width, height);
    }

    uint32_t Sync(std::deque<Event>& queue) override
    {
        if (_IsLost())
            return _Lost();
        XSync(m_display, False);
        return Pump(queue);
    }

    void ShowCursor(TBPlat::Cursor cursor) override
    {
        std::lock_guard<std::mutex> guard(m_cursorMutex);
        m_cursor = cursor;
        m_cursorKnown = true;
        if (m_display == nullptr || _IsLost() || m_natives.empty())
            return;
        ::Cursor const shape = _XCursor(cursor);
        for (auto const& entry : m_natives)
            XDefineCursor(m_display, entry.second, shape);
        // At once: a command that blocks the loop shows the watch meanwhile.
        XFlush(m_display);
    }

private:
    uint32_t _PrepareVisual()
    {
        if (m_visual != nullptr)
            return 0;
        XVisualInfo info{};
        if (XMatchVisualInfo(m_display, DefaultScreen(m_display), kDepth, TrueColor, &info) == 0 ||
            info.red_mask != kRedMask || info.green_mask != kGreenMask || info.blue_mask != kBlueMask)
        {
            SetLastError("the X display has no 24-bit TrueColor visual with 8-bit channels");
            return 1;
        }
        m_visual = info.visual;
        m_colormap = XCreateColormap(m_display, DefaultRootWindow(m_display), m_visual, AllocNone);
        return 0;
    }

    // Under m_cursorMutex.
    ::Cursor _XCursor(TBPlat::Cursor cursor)
    {
        static unsigned int const shapes[] = {
            XC_left_ptr,          // Arrow
            XC_hand2,             // PointingHand
            XC_crosshair,         // Cross
            XC_xterm,             // IBeam
            XC_circle,            // NotAllowed
            XC_sb_h_double_arrow, // ResizeLeftRight
            XC_sb_v_double_arrow, // ResizeUpDown
            XC_watch,             // Watch
        };
        size_t index = size_t(cursor);
        if (index >= sizeof shapes / sizeof shapes[0])
            index = 0;
        if (m_cursors[index] == 0)
            m_cursors[index] = XCreateFontCursor(m_display, shapes[index]);
        return m_cursors[index];
    }

    // The content's place on the screen and the window manager's frame around it.
    // Where the window is and how small it may get; a window manager reads them when it maps
    // the window and when the user resizes it.
    void _SizeHints(Window x, TBPlatWindow const& w)
    {
        XSizeHints size{};
        size.flags = USPosition | USSize | PMinSize;
        size.x = w.content.x;
        size.y = w.content.y;
        size.width = w.content.w;
        size.height = w.content.h;
        size.min_width = w.minWidth;
        size.min_height = w.minHeight;
        XSetWMNormalHints(m_display, x, &size);
    }

    // The program's name as both parts of WM_CLASS ("RESOURCE_NAME" first, as Xlib programs
    // do), so that desktops group and match its windows.
    void _ClassHint(Window x)
    {
        std::string name;
        if (char const* resource = getenv("RESOURCE_NAME"))
            name = resource;
        if (name.empty())
        {
            char path[4096];
            ssize_t const length = readlink("/proc/self/exe", path, sizeof path - 1);
            if (length > 0)
            {
                path[length] = 0;
                char const* slash = strrchr(path, '/');
                name = slash ? slash + 1 : path;
            }
        }
        if (name.empty())
            return;
        std::string className = name;
        className[0] = char(toupper(static_cast<unsigned char>(className[0])));
        XClassHint hint{};
        hint.res_name = &name[0];
        hint.res_class = &className[0];
        XSetClassHint(m_display, x, &hint);
    }

    void _ReadBounds(TBPlatWindow& w, int32_t width, int32_t height)
    {
        Window const x = Window(w.native);
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, x, DefaultRootWindow(m_display), 0, 0, &rootX, &rootY, &child);
        TBPlatExtents extents;
        std::vector<long> values;
        if (_ReadCardinals(x, "_NET_FRAME_EXTENTS", values) && values.size() >= 4)
        {
            auto fit = [](long v) { return int32_t(std::clamp<long>(v, 0, 4096)); };
            extents.left = fit(values[0]);
            extents.right = fit(values[1]);
            extents.top = fit(values[2]);
            extents.bottom = fit(values[3]);
        }
        GetWindowList().OnBounds(*this, w, IRect{rootX, rootY, width, height}, extents);
    }

    static uint32_t Modifiers(unsigned int state)
    {
        uint32_t out = 0;
        if ((state & ShiftMask) != 0)
            out |= kModShift;
        if ((state & ControlMask) != 0)
            out |= kModCommand;
        if ((state & Mod1Mask) != 0)
            out |= kModOption;
        if ((state & LockMask) != 0)
            out |= kModCapsLock;
        return out;
    }

    void _Translate(XEvent& e, std::deque<Event>& queue)
    {
        TBPlatWindowList& list = GetWindowList();
        TBPlatWindow* w = list.FindNative(e.xany.window);
        if (w == nullptr)
            return;
        Event out;
        out.window = w->id;
        out.timeMs = uint64_t(NowNs() / 1000000);
        switch (e.type)
        {
        case Expose:
            WinPut(*w, Clip(IRect{e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height}, *w));
            return;
        case ConfigureNotify:
            _ReadBounds(*w, e.xconfigure.width, e.xconfigure.height);
            return;
        case PropertyNotify:
            if (e.xproperty.atom == m_atomExtents)
                _ReadBounds(*w, w->content.w, w->content.h);
            return;
        case MapNotify:
            m_mapped.insert(Window(w->native));
            if (w->focusOnMap)
            {
                w->focusOnMap = false;
                XSetInputFocus(m_display, Window(w->native), RevertToParent, CurrentTime);
            }
            return;
        case UnmapNotify:
            m_mapped.erase(Window(w->native));
            return;
        case FocusIn:
        case FocusOut:
            // Grabs, and the focus moving inside or under the pointer, change nothing for us.
            if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab ||
                e.xfocus.detail == NotifyInferior || e.xfocus.detail == NotifyPointer)
                return;
            if (e.type == FocusOut)
                m_keysDown.clear(); // their releases go elsewhere
            if (XIC const ic = _Context(Window(w->native)))
            {
                if (e.type == FocusIn)
                    XSetICFocus(ic);
                else
                    XUnsetICFocus(ic);
            }
            list.OnFocus(*w, e.type == FocusIn);
            return;
        case ClientMessage:
            if (e.xclient.message_type == m_atomProtocols && e.xclient.format == 32 &&
                Atom(e.xclient.data.l[0]) == m_atomDelete)
            {
                out.kind = EventKind::WindowClose;
                queue.push_back(out);
            }
            return;
        case ButtonPress:
        case ButtonRelease:
        {
            unsigned int const b = e.xbutton.button;
            out.x = e.xbutton.x;
            out.y = e.xbutton.y;
            out.modifiers = Modifiers(e.xbutton.state);
            if (b >= 4 && b <= 7)
            {
                // One press per step; the releases say nothing.
                if (e.type == ButtonRelease)
                    return;
                out.kind = EventKind::MouseWheel;
                out.wheel = (b == 4 || b == 6) ? 1 : -1;
                out.axis = b >= 6 ? 1 : 0;
                queue.push_back(out);
                return;
            }
            static uint32_t const mapped[] = {0, 1, 3, 2}; // X's middle is our third button
            if (b < 1 || b > 3)
                return;
            out.button = mapped[b];
            out.kind = e.type == ButtonPress ? EventKind::MouseDown : EventKind::MouseUp;
            // Without a window manager nobody else gives a clicked window the keyboard.
            if (e.type == ButtonPress && !w->active)
                XSetInputFocus(m_display, Window(w->native), RevertToParent, e.xbutton.time);
            queue.push_back(out);
            return;
        }
        case MotionNotify:
        {
            // Only the newest of consecutive moves matters.
            XEvent next;
            while (XEventsQueued(m_display, QueuedAlready) > 0 && XPeekEvent(m_display, &next) == 0 &&
                   next.type == MotionNotify && next.xmotion.window == e.xmotion.window &&
                   next.xmotion.state == e.xmotion.state)
                XNextEvent(m_display, &e);
            unsigned int const state = e.xmotion.state;
            out.x = e.xmotion.x;
            out.y = e.xmotion.y;
            out.modifiers = Modifiers(state);
            out.button = (state & Button1Mask) != 0   ? 1
                         : (state & Button3Mask) != 0 ? 2
                         : (state & Button2Mask) != 0 ? 3
                                                      : 0;
            out.kind = out.button != 0 ? EventKind::MouseDrag : EventKind::MouseMove;
            queue.push_back(out);
            return;
        }
        case KeyPress:
        case KeyRelease:
        {
            XKeyEvent key = e.xkey;
            out.modifiers = Modifiers(key.state);
            // Ctrl stands for the command key: Ctrl+s must name "s", not a control code.
            key.state &= ~ControlMask;
            if (e.type == KeyPress)
                out.kind = key.keycode == 0 || m_keysDown.insert(key.keycode).second ? EventKind::KeyDown
                                                                                     : EventKind::KeyRepeat;
            else
            {
                m_keysDown.erase(key.keycode);
                out.kind = EventKind::KeyUp;
            }
            XIC const ic = _Context(Window(w->native));
            if (e.type == KeyPress && ic != nullptr)
            {
                _LookupCommitted(ic, key, out, queue);
                return;
            }
            char bytes[16] = {};
            KeySym sym = NoSymbol;
            int const count = XLookupString(&key, bytes, sizeof bytes - 1, &sym, nullptr);
            out.keysym = uint32_t(sym);
            // XLookupString's bytes are Latin-1 whatever the locale.
            uint32_t cp = KeysymToUnicode(uint32_t(sym));
            if (cp == 0 && count == 1)
                cp = static_cast<unsigned char>(bytes[0]);
            PutUtf8(cp, out.text);
            queue.push_back(out);
            return;
        }
        default:
            return;
        }
    }

    // Text input through the input method of the locale: XMODIFIERS, else Xlib's own
    // (compose sequences). Without one, keys are read by keysym.
    void _OpenInputMethod()
    {
        char const* off = getenv("TB_X11_INPUT_METHOD");
        if (off != nullptr && strcmp(off, "none") == 0)
            return;
        if (!XSupportsLocale())
            return;
        XSetLocaleModifiers("");
        m_im = XOpenIM(m_display, nullptr, nullptr, nullptr);
        if (m_im == nullptr)
        {
            XSetLocaleModifiers("@im=none");
            m_im = XOpenIM(m_display, nullptr, nullptr, nullptr);
        }
        if (m_im == nullptr)
            return;
        // We draw no preedit or status: the method must manage without.
        XIMStyles* styles = nullptr;
        bool usable = false;
        if (XGetIMValues(m_im, XNQueryInputStyle, &styles, nullptr) == nullptr && styles != nullptr)
        {
            for (unsigned short i = 0; i < styles->count_styles; ++i)
                usable = usable || styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing);
            XFree(styles);
        }
        if (!usable)
        {
            XCloseIM(m_im);
            m_im = nullptr;
        }
    }

    void _CreateInputContext(Window x, long eventMask)
    {
        if (m_im == nullptr)
            return;
        XIC const ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, x,
                                 XNFocusWindow, x, nullptr);
        if (ic == nullptr)
            return;
        // The method may want events of its own on the window.
        long filter = 0;
        if (XGetICValues(ic, XNFilterEvents, &filter, nullptr) == nullptr && (filter & ~eventMask) != 0)
            XSelectInput(m_display, x, eventMask | filter);
        m_contexts[x] = ic;
    }

    XIC _Context(Window x) const
    {
        auto const it = m_contexts.find(x);
        return it != m_contexts.end() ? it->second : nullptr;
    }

    // A key press through the input context: nothing, a key without text, or text of one
    // or more characters, each then a key event of its own.
    void _LookupCommitted(XIC ic, XKeyEvent& key, Event& out, std::deque<Event>& queue)
    {
        std::vector<char> bytes(64);
        KeySym sym = NoSymbol;
        Status status = 0;
        int count = Xutf8LookupString(ic, &key, bytes.data(), int(bytes.size()) - 1, &sym, &status);
        if (status == XBufferOverflow)
        {
            bytes.resize(size_t(count) + 1);
            count = Xutf8LookupString(ic, &key, bytes.data(), int(bytes.size()) - 1, &sym, &status);
        }
        bool const hasSym = status == XLookupKeySym || status == XLookupBoth;
        bool const hasText = (status == XLookupChars || status == XLookupBoth) && count > 0;
        if (!hasSym && !hasText)
            return;
        out.keysym = hasSym ? uint32_t(sym) : 0;
        if (hasText)
        {
            size_t const length = size_t(count);
            Event one = out;
            std::deque<Event> split;
            if (QueueTextEvents(one, bytes.data(), length, split) != 0 || split.empty())
                return;
            // One character keeps the key's own keysym (Return, BackSpace, an old keysym).
            if (split.size() == 1 && hasSym)
                split.front().keysym = uint32_t(sym);
            queue.insert(queue.end(), split.begin(), split.end());
            return;
        }
        PutUtf8(KeysymToUnicode(out.keysym), out.text);
        queue.push_back(out);
    }

    static IRect Clip(IRect const& r, TBPlatWindow const& w)
    {
        int32_t const x0 = std::max(r.x, 0);
        int32_t const y0 = std::max(r.y, 0);
        int32_t const x1 = std::min(r.x + r.w, w.content.w);
        int32_t const y1 = std::min(r.y + r.h, w.content.h);
        return x1 > x0 && y1 > y0 ? IRect{x0, y0, x1 - x0, y1 - y0} : IRect{};
    }

    static void OnLost(Display*, void* user)
    {
        static_cast<TBPlatBackendX11*>(user)->m_lost.store(true);
        Wake();
    }

    // Whether the connection is gone; then no call may reach Xlib any more. Xlib learns of the
    // loss only inside a call, and that call then unlocks the display's lock twice (the error
    // path releases it, the call's end once more): a server that went away is seen here first,
    // on its socket, so that no call goes to Xlib on a dead display.
    bool _IsLost()
    {
        if (m_lost.load())
            return true;
        if (m_display != nullptr && X11HungUp(ConnectionNumber(m_display)))
            m_lost.store(true);
        return m_lost.load();
    }

    uint32_t _Lost()
    {
        SetLastError("the X display connection \"" + m_displayName + "\" was lost");
        return 1;
    }

    // A CARDINAL property of any length. Format-32 items arrive as longs.
    bool _ReadCardinals(Window window, char const* name, std::vector<long>& out)
    {
        out.clear();
        Atom const atom = XInternAtom(m_display, name, True);
        if (atom == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, atom, 0, LONG_MAX / 4, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) != Success)
            return false;
        if (data != nullptr && type == XA_CARDINAL && format == 32)
        {
            long const* items = reinterpret_cast<long const*>(data);
            out.assign(items, items + count);
        }
        if (data != nullptr)
            XFree(data);
        return !out.empty();
    }

    Display* m_display = nullptr;
    std::string m_displayName;
    std::atomic<bool> m_lost{false};
    Atom m_atomProtocols = None;
    Atom m_atomDelete = None;
    Atom m_atomName = None;
    Atom m_atomUtf8 = None;
    Atom m_atomState = None;
    Atom m_atomModal = None;
    Atom m_atomMotif = None;
    Atom m_atomExtents = None;
    Visual* m_visual = nullptr;
    Colormap m_colormap = 0;
    GC m_gc = nullptr;
    std::set<Window> m_mapped;
    std::set<unsigned int> m_keysDown; // key codes
    XIM m_im = nullptr;                // none: keys are read by keysym
    std::map<Window, XIC> m_contexts;  // one per window
    // The cursor may change and alerts may come from any thread; the rest is the main thread's.
    std::mutex m_cursorMutex;
    std::map<uint64_t, Window> m_natives; // by the layer's id; alerts look their parent up here
    TBPlat::Cursor m_cursor = TBPlat::Cursor::Arrow;
    bool m_cursorKnown = false;
    ::Cursor m_cursors[8] = {};
};

} // namespace

std::unique_ptr<TBPlatBackend> MakeX11Backend()
{
    return std::make_unique<TBPlatBackendX11>();
}

} // namespace TBPlat
