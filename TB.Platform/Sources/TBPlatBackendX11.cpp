// The X11 backend over Xlib. Xlib runs with XInitThreads; the main connection is
// read only by the waiting thread, or by a thread that then wakes it. Alerts open
// their own connection (TBPlatAlertX11).
#include "TBPlatAlertX11.h"
#include "TBPlatBackend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <langinfo.h>

namespace TBPlat
{

namespace
{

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
        return 0;
    }

    void Close() override
    {
        // A lost connection is left alone: closing it would write to a dead socket.
        if (m_display != nullptr && !m_lost.load())
            XCloseDisplay(m_display);
        m_display = nullptr;
    }

    int Descriptor() const override { return m_display != nullptr ? ConnectionNumber(m_display) : -1; }

    uint32_t Pump(std::deque<Event>& queue) override
    {
        (void)queue; // windows of the layer will feed it
        if (m_lost.load())
            return _Lost();
        // QueuedAfterReading also counts events Xlib has already read into its
        // own queue, which poll on the socket would never report.
        while (!m_lost.load() && XEventsQueued(m_display, QueuedAfterReading) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
            // Every other event belongs to a window; none exists yet.
        }
        if (m_lost.load())
            return _Lost();
        return 0;
    }

    void Flush() override
    {
        if (!m_lost.load())
            XFlush(m_display);
    }

    uint32_t WorkArea(IRect& out) override
    {
        if (m_lost.load())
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
        return TBPlatAlertX11(spec).Run(m_displayName, pressed);
    }

private:
    static void OnLost(Display*, void* user)
    {
        static_cast<TBPlatBackendX11*>(user)->m_lost.store(true);
        Wake();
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
};

} // namespace

std::unique_ptr<TBPlatBackend> MakeX11Backend()
{
    return std::make_unique<TBPlatBackendX11>();
}

} // namespace TBPlat
