// The X11 backend against a private Xvfb: start, work area, wake-ups, an idle
// wait, a lost display; windows and views: what the server holds of a window, the
// pixels it shows (also after being covered and resized), input from xdotool, an
// idle shown window; pop-up menus driven by xdotool.
#include "TBPlatCursor.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBTestCpu.h"
#include "TBPlatX11Fixture.h"
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Status ...) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

using namespace TBPlat;

namespace
{

class TBPlatBackendX11 : public TBPlatX11Fixture
{
protected:
    void SetUp() override
    {
        Shutdown();
        ASSERT_NO_FATAL_FAILURE(StartServerAndLayer(Backend::Auto));
    }
};

// Sets CARDINAL properties on the root window through a connection of the test's own.
void SetRootCardinals(char const* name, std::vector<long> const& values)
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(values.data()), int(values.size()));
    XSync(d, False);
    XCloseDisplay(d);
}

// Waits one second for a timer; the process must stay idle meanwhile.
void ExpectIdleSecond()
{
    int64_t const idleMs = 1000;
    int64_t const cpuBefore = TBTestProcessCpuMs();
    bool fired = false;
    TimerStart(
        uint64_t(idleMs), 0, [](uint32_t, void* u) { *static_cast<bool*>(u) = true; }, &fired);
    Event e;
    while (!fired)
        ASSERT_NE(kWaitFailed, Wait(e, -1)) << LastError();
    int64_t const used = TBTestProcessCpuMs() - cpuBefore;
    EXPECT_LT(used, idleMs * kTBTestIdleCpuPercent / 100);
}

} // namespace

TEST_F(TBPlatBackendX11, WorkAreaFollowsTheCurrentDesktopElseTheScreen)
{
    IRect area;
    ASSERT_EQ(0u, WorkArea(area));
    EXPECT_EQ((IRect{0, 0, 1024, 768}), area);

    SetRootCardinals("_NET_WORKAREA", {0, 24, 1024, 744, 100, 0, 924, 700});
    ASSERT_EQ(0u, WorkArea(area));
    EXPECT_EQ((IRect{0, 24, 1024, 744}), area);
    SetRootCardinals("_NET_CURRENT_DESKTOP", {1});
    ASSERT_EQ(0u, WorkArea(area));
    EXPECT_EQ((IRect{100, 0, 924, 700}), area);

    // A desktop without an entry, or an empty area, falls back to the screen.
    SetRootCardinals("_NET_CURRENT_DESKTOP", {2});
    ASSERT_EQ(0u, WorkArea(area));
    EXPECT_EQ((IRect{0, 0, 1024, 768}), area);
    SetRootCardinals("_NET_CURRENT_DESKTOP", {0});
    SetRootCardinals("_NET_WORKAREA", {0, 0, 0, 0});
    ASSERT_EQ(0u, WorkArea(area));
    EXPECT_EQ((IRect{0, 0, 1024, 768}), area);
}

TEST_F(TBPlatBackendX11, WakeFromAWorkerEndsAnEndlessWait)
{
    for (int round = 0; round < 10; ++round)
    {
        std::thread worker([] { Wake(); });
        Event e;
        EXPECT_EQ(kWaitNone, Wait(e, -1));
        worker.join();
    }
}

TEST_F(TBPlatBackendX11, AnIdleWaitUsesNoProcessorTime)
{
    ExpectIdleSecond();
}

TEST_F(TBPlatBackendX11, ALostDisplayFailsTheWaitInsteadOfEndingTheProcess)
{
    std::thread killer([this] { m_server.Stop(); });
    Event e;
    uint32_t result = kWaitNone;
    while (result == kWaitNone)
        result = Wait(e, -1);
    killer.join();
    EXPECT_EQ(kWaitFailed, result);
    EXPECT_NE(std::string::npos, LastError().find("lost")) << LastError();
    // It stays failed.
    EXPECT_EQ(kWaitFailed, Wait(e, 0));
    IRect area;
    EXPECT_EQ(1u, WorkArea(area));
}

TEST_F(TBPlatBackendX11, TheEnvironmentCanChooseHeadlessDespiteADisplay)
{
    Shutdown();
    setenv("TB_PLATFORM", "headless", 1);
    EXPECT_EQ(0u, Init(Backend::Auto));
    EXPECT_EQ(Backend::Headless, Current());
    unsetenv("TB_PLATFORM");
}

namespace
{

constexpr IRect kContent{100, 100, 200, 150};
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kBlue = 0xff0000ffu;
constexpr uint32_t kWhite = 0xffffffffu;

class TBPlatWindowsX11 : public TBPlatBackendX11
{
protected:
    void SetUp() override
    {
        TBPlatBackendX11::SetUp();
        m_peer = XOpenDisplay(m_server.GetDisplay().c_str());
        ASSERT_NE(nullptr, m_peer);
    }
    void TearDown() override
    {
        if (m_peer != nullptr)
            XCloseDisplay(m_peer);
        TBPlatBackendX11::TearDown();
    }

    // One exchange with the server: what it has sent so far joins the events seen.
    // False when nothing came.
    bool Round(int waitMs)
    {
        EXPECT_EQ(0u, TBPlat::Test::Sync()) << LastError();
        size_t const before = m_events.size();
        Event e;
        while (Wait(e, 0) == kWaitEvent)
            m_events.push_back(e);
        if (m_events.size() == before && waitMs > 0 && Wait(e, waitMs) == kWaitEvent)
            m_events.push_back(e);
        return m_events.size() != before;
    }

    // Trades events with the server until done() holds, within about five seconds.
    bool PumpUntil(std::function<bool()> const& done)
    {
        for (int round = 0; round < 250 && !done(); ++round)
            Round(20);
        return done();
    }

    // Trades events until three rounds in a row bring nothing.
    void Settle()
    {
        for (int quiet = 0, round = 0; quiet < 3 && round < 250; ++round)
            quiet = Round(20) ? 0 : quiet + 1;
    }

    std::vector<Event> Seen(EventKind kind) const
    {
        std::vector<Event> out;
        for (Event const& e : m_events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    // A window with a red view below a blue one, shown and focused.
    void ShowTwoViews(char const* title)
    {
        m_window = WinCreate(WindowStyle::Framed, kContent);
        ASSERT_NE(0u, m_window) << LastError();
        ASSERT_EQ(0u, WinSetTitle(m_window, title));
        m_below = ViewCreate(m_window);
        m_above = ViewCreate(m_window);
        ASSERT_EQ(0u, ViewSetFrame(m_below, IRect{0, 0, 120, 150}));
        ASSERT_EQ(0u, ViewSetFrame(m_above, IRect{80, 40, 120, 80}));
        std::vector<uint32_t> red(120 * 150, kRed);
        std::vector<uint32_t> blue(120 * 80, kBlue);
        // Presented before the window is mapped: the first expose shows them.
        ASSERT_EQ(0u, ViewPresent(m_below, red.data(), 120, 150, 120));
        ASSERT_EQ(0u, ViewPresent(m_above, blue.data(), 120, 80, 120));
        ASSERT_EQ(0u, WinShow(m_window, true));
        ASSERT_TRUE(PumpUntil([this] { return WinIsActive(m_window); })) << "the window never got the focus";
    }

    // What the two views compose to in a window of this size.
    static std::vector<uint32_t> Expected(int32_t w, int32_t h)
    {
        std::vector<uint32_t> out(size_t(w) * size_t(h), kWhite);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                if (x < 120 && y < 150)
                    out[size_t(y) * size_t(w) + size_t(x)] = kRed;
                if (x >= 80 && x < 200 && y >= 40 && y < 120)
                    out[size_t(y) * size_t(w) + size_t(x)] = kBlue;
            }
        return out;
    }

    void ExpectShown(int32_t w, int32_t h, char const* when)
    {
        std::vector<uint32_t> shown;
        int32_t sw = 0;
        int32_t sh = 0;
        ASSERT_EQ(0u, WinCapture(m_window, shown, sw, sh)) << LastError();
        ASSERT_EQ(w, sw) << when;
        ASSERT_EQ(h, sh) << when;
        std::vector<uint32_t> const expected = Expected(w, h);
        size_t wrong = 0;
        size_t first = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != expected[i] && wrong++ == 0)
                first = i;
        EXPECT_EQ(0u, wrong) << when << ": first at " << first % size_t(w) << "," << first / size_t(w)
                             << " is " << std::hex << shown[first] << " not " << expected[first];
    }

    // The server's first top-level window that match accepts, 0 when none.
    Window FindTop(std::function<bool(Window)> const& match)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(m_peer, DefaultRootWindow(m_peer), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
            if (match(children[i]))
                found = children[i];
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // The server's top-level window of this title, 0 when none.
    Window Named(std::string const& title)
    {
        return FindTop(
            [&](Window w)
            {
                std::string name;
                return ReadProperty(w, "_NET_WM_NAME", name) && name == title;
            });
    }

    // Another program's window covers this part of the screen for a moment.
    void CoverAndUncover(int x, int y, unsigned int width, unsigned int height)
    {
        Window cover =
            XCreateSimpleWindow(m_peer, DefaultRootWindow(m_peer), x, y, width, height, 0, 0, 0x00ff00);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(m_peer, cover, CWOverrideRedirect, &a);
        XMapRaised(m_peer, cover);
        XSync(m_peer, False);
        XDestroyWindow(m_peer, cover);
        XSync(m_peer, False);
    }

    Window Native(uint64_t window)
    {
        TBPlat::Test::WindowState state;
        EXPECT_EQ(0u, TBPlat::Test::GetWindow(window, state));
        return Named(state.title);
    }

    bool ReadProperty(Window w, char const* name, std::string& out)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_peer, w, XInternAtom(m_peer, name, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) != Success ||
            data == nullptr)
            return false;
        size_t const unit = format == 32 ? sizeof(long) : size_t(format / 8);
        out.assign(reinterpret_cast<char const*>(data), count * unit);
        XFree(data);
        return type != 0;
    }

    std::vector<long> ReadLongs(Window w, char const* name)
    {
        std::string raw;
        std::vector<long> out;
        if (ReadProperty(w, name, raw))
            out.assign(reinterpret_cast<long const*>(raw.data()),
                       reinterpret_cast<long const*>(raw.data() + raw.size()));
        return out;
    }

    Display* m_peer = nullptr; // the test's own connection: the user, the window manager, another program
    std::vector<Event> m_events;
    uint64_t m_window = 0;
    uint64_t m_below = 0;
    uint64_t m_above = 0;
};

} // namespace

TEST_F(TBPlatWindowsX11, TheServerHoldsTitleOwnerAndDecorationHints)
{
    uint64_t const main = WinCreate(WindowStyle::Framed, IRect{10, 10, 100, 100});
    uint64_t const popup = WinCreate(WindowStyle::Bare, IRect{20, 20, 50, 50});
    ASSERT_NE(0u, main) << LastError();
    ASSERT_NE(0u, popup) << LastError();
    std::string const title = "Fen\xc3\xaatre \xe2\x9c\x93";
    ASSERT_EQ(0u, WinSetTitle(main, title));
    ASSERT_EQ(0u, WinSetTitle(popup, "popup"));
    ASSERT_EQ(0u, WinSetOwner(popup, main, true));
    ASSERT_EQ(0u, TBPlat::Test::Sync());

    Window const mainX = Native(main);
    Window const popupX = Native(popup);
    ASSERT_NE(0u, mainX);
    ASSERT_NE(0u, popupX);
    std::string text;
    ASSERT_TRUE(ReadProperty(mainX, "_NET_WM_NAME", text));
    EXPECT_EQ(title, text);
    char* oldName = nullptr;
    ASSERT_NE(0, XFetchName(m_peer, popupX, &oldName));
    EXPECT_STREQ("popup", oldName);
    XFree(oldName);

    Window owner = 0;
    ASSERT_NE(0, XGetTransientForHint(m_peer, popupX, &owner));
    EXPECT_EQ(mainX, owner);
    EXPECT_EQ((std::vector<long>{long(XInternAtom(m_peer, "_NET_WM_STATE_MODAL", False))}),
              ReadLongs(popupX, "_NET_WM_STATE"));
    EXPECT_EQ(0, XGetTransientForHint(m_peer, mainX, &owner));

    // Both ask for the close message; only the bare one goes without decorations.
    for (Window w : {mainX, popupX})
    {
        Atom* protocols = nullptr;
        int count = 0;
        ASSERT_NE(0, XGetWMProtocols(m_peer, w, &protocols, &count));
        ASSERT_EQ(1, count);
        EXPECT_EQ(XInternAtom(m_peer, "WM_DELETE_WINDOW", False), protocols[0]);
        XFree(protocols);
    }
    EXPECT_EQ((std::vector<long>{2, 0, 0, 0, 0}), ReadLongs(popupX, "_MOTIF_WM_HINTS"));
    EXPECT_TRUE(ReadLongs(mainX, "_MOTIF_WM_HINTS").empty());

    // Without an owner the hints go.
    ASSERT_EQ(0u, WinSetOwner(popup, 0, false));
    ASSERT_EQ(0u, TBPlat::Test::Sync());
    EXPECT_EQ(0, XGetTransientForHint(m_peer, popupX, &owner));
    EXPECT_TRUE(ReadLongs(popupX, "_NET_WM_STATE").empty());
    SetCursor(TBPlat::Cursor::Watch); // every window takes it at once; the server must accept it
    SetCursor(TBPlat::Cursor::Arrow);
    WinDestroy(popup);
    ASSERT_EQ(0u, TBPlat::Test::Sync());
    EXPECT_EQ(0u, Named("popup"));
    EXPECT_EQ(mainX, Named(title));
}

// The size hints say where the window is now and how small it may get, and WM_CLASS names the
// program; a resize below the minimum from outside (the user, with a window manager that ignores
// the hints) is put back to the minimum.
TEST_F(TBPlatWindowsX11, SizeHintsFollowTheWindowAndASmallerSizeIsRefused)
{
    uint64_t const window = WinCreate(WindowStyle::Framed, IRect{10, 10, 100, 100});
    ASSERT_NE(0u, window) << LastError();
    ASSERT_EQ(0u, WinSetTitle(window, "hints"));
    ASSERT_EQ(0u, WinSetMinSize(window, 120, 80));
    ASSERT_EQ(0u, WinSetFrame(window, IRect{30, 40, 200, 150}));
    ASSERT_EQ(0u, TBPlat::Test::Sync());
    Window const x = Named("hints");
    ASSERT_NE(0u, x);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(0, XGetWMNormalHints(m_peer, x, &hints, &supplied));
    EXPECT_EQ(long(PMinSize | USPosition | USSize), hints.flags & (PMinSize | USPosition | USSize));
    EXPECT_EQ(120, hints.min_width);
    EXPECT_EQ(80, hints.min_height);
    EXPECT_EQ((std::vector<int>{30, 40, 200, 150}),
              (std::vector<int>{hints.x, hints.y, hints.width, hints.height}))
        << "the hints still carry an earlier place or size";

    XClassHint names{};
    ASSERT_NE(0, XGetClassHint(m_peer, x, &names));
    EXPECT_STREQ("TBPlatformTests", names.res_name);
    EXPECT_STREQ("TBPlatformTests", names.res_class);
    XFree(names.res_name);
    XFree(names.res_class);

    // Smaller than the minimum from outside: the window goes back to it.
    XResizeWindow(m_peer, x, 50, 50);
    XSync(m_peer, False);
    TBPlat::Test::WindowState state;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            Window root = 0;
            int gx = 0;
            int gy = 0;
            unsigned int w = 0;
            unsigned int h = 0;
            unsigned int border = 0;
            unsigned int depth = 0;
            XGetGeometry(m_peer, x, &root, &gx, &gy, &w, &h, &border, &depth);
            return TBPlat::Test::GetWindow(window, state) == 0 && w == 120 && h == 80 &&
                   state.content.w == 120 && state.content.h == 80;
        }))
        << state.content.w << " x " << state.content.h;
    for (Event const& e : Seen(EventKind::WindowBounds))
        EXPECT_TRUE(e.rect.w >= 120 && e.rect.h >= 80) << e.rect.w << " x " << e.rect.h;
    WinDestroy(window);
}

TEST_F(TBPlatWindowsX11, TheScreenShowsTheComposedViewsAlsoAfterCoverAndResize)
{
    ShowTwoViews("pixels");
    ExpectShown(200, 150, "shown");

    // Another program's window covers ours and goes: the store repaints, nobody draws.
    m_events.clear();
    CoverAndUncover(50, 50, 300, 300);
    Settle();
    ExpectShown(200, 150, "uncovered");
    EXPECT_TRUE(Seen(EventKind::ViewDraw).empty());

    // Our own resize: the handlers hear it before the call returns, and the server's
    // answer is not reported again.
    std::vector<IRect> heard;
    AddHandler(
        Target::Window, m_window, KindMask(EventKind::WindowBounds),
        [](Event const& e, void* user)
        {
            static_cast<std::vector<IRect>*>(user)->push_back(e.rect);
            return true;
        },
        &heard);
    ASSERT_EQ(0u, WinSetFrame(m_window, IRect{120, 110, 260, 200}));
    EXPECT_EQ((std::vector<IRect>{{120, 110, 260, 200}}), heard);
    m_events.clear();
    Settle();
    EXPECT_TRUE(Seen(EventKind::WindowBounds).empty());
    ExpectShown(260, 200, "after our resize");

    // A resize from outside arrives once, as an event.
    XMoveResizeWindow(m_peer, Native(m_window), 130, 90, 220, 170);
    XSync(m_peer, False);
    m_events.clear();
    ASSERT_TRUE(PumpUntil([this] { return !Seen(EventKind::WindowBounds).empty(); }));
    Settle();
    std::vector<Event> bounds = Seen(EventKind::WindowBounds);
    ASSERT_EQ(1u, bounds.size());
    EXPECT_EQ((IRect{130, 90, 220, 170}), bounds[0].rect);
    IRect content;
    ASSERT_EQ(0u, WinContent(m_window, content));
    EXPECT_EQ(bounds[0].rect, content);
    ExpectShown(220, 170, "after an outside resize");

    // Hiding one view shows the other below at once.
    ASSERT_EQ(0u, ViewSetVisible(m_above, false));
    std::vector<uint32_t> shown;
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(0u, WinCapture(m_window, shown, w, h));
    EXPECT_EQ(kRed, shown[size_t(60) * size_t(w) + 100]);
    EXPECT_EQ(kWhite, shown[size_t(60) * size_t(w) + 150]);
}

TEST_F(TBPlatWindowsX11, KeysClicksWheelAndCloseArriveAsTheLayersEvents)
{
    TBTestXWatchdog watchdog(m_server, 60);
    uint64_t const other = WinCreate(WindowStyle::Framed, IRect{600, 100, 100, 100});
    ASSERT_EQ(0u, WinSetTitle(other, "other"));
    ASSERT_EQ(0u, WinShow(other, false));
    ShowTwoViews("input");

    ASSERT_EQ(0, m_server.Run(TBTestXServer::KeysTo("input", {"ctrl+s", "Return"})));
    ASSERT_TRUE(PumpUntil([this] { return Seen(EventKind::KeyUp).size() >= 3; }));
    std::vector<Event> downs = Seen(EventKind::KeyDown);
    ASSERT_EQ(3u, downs.size()); // Control, s, Return
    EXPECT_EQ(uint32_t(XK_s), downs[1].keysym);
    EXPECT_STREQ("s", downs[1].text);
    EXPECT_EQ(uint32_t(kModCommand), downs[1].modifiers & kModCommand);
    EXPECT_EQ(uint32_t(XK_Return), downs[2].keysym);
    EXPECT_EQ(0u, downs[2].modifiers & kModCommand);
    for (Event const& e : downs)
        EXPECT_EQ(m_window, e.window);

    // The right button, then one wheel step, over the upper view at (150, 60) of the content.
    m_events.clear();
    ASSERT_EQ(0, m_server.Run({"xdotool", "mousemove", "--sync", std::to_string(kContent.x + 150),
                               std::to_string(kContent.y + 60), "click", "3", "click", "4"}));
    ASSERT_TRUE(PumpUntil([this] { return !Seen(EventKind::MouseWheel).empty(); }));
    Settle();
    std::vector<Event> pressed = Seen(EventKind::MouseDown);
    std::vector<Event> released = Seen(EventKind::MouseUp);
    std::vector<Event> wheel = Seen(EventKind::MouseWheel);
    ASSERT_EQ(1u, pressed.size());
    ASSERT_EQ(1u, released.size());
    ASSERT_EQ(1u, wheel.size());
    EXPECT_EQ(2u, pressed[0].button);
    EXPECT_EQ(m_above, pressed[0].view);
    EXPECT_EQ(150, pressed[0].x);
    EXPECT_EQ(60, pressed[0].y);
    EXPECT_EQ(m_above, released[0].view);
    EXPECT_EQ(1, wheel[0].wheel);
    EXPECT_EQ(0u, wheel[0].axis);
    EXPECT_EQ(m_above, wheel[0].view);

    // A click in our other window gives it the keyboard, as no window manager would.
    m_events.clear();
    ASSERT_EQ(0, m_server.Run({"xdotool", "mousemove", "--sync", "650", "150", "click", "1"}));
    ASSERT_TRUE(PumpUntil([other] { return WinIsActive(other); }));
    EXPECT_FALSE(WinIsActive(m_window));
    EXPECT_EQ(1u, Seen(EventKind::WindowDeactivate).size());
    EXPECT_EQ(0u, Seen(EventKind::MouseDown)[0].view); // no view there

    // The window manager's close message, sent once, is one WindowClose; the window stays.
    m_events.clear();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = Native(m_window);
    close.xclient.message_type = XInternAtom(m_peer, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(m_peer, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_peer, close.xclient.window, False, NoEventMask, &close);
    XSync(m_peer, False);
    ASSERT_TRUE(PumpUntil([this] { return !Seen(EventKind::WindowClose).empty(); }));
    Settle();
    ASSERT_EQ(1u, Seen(EventKind::WindowClose).size());
    EXPECT_EQ(m_window, Seen(EventKind::WindowClose)[0].window);
    EXPECT_TRUE(WinIsVisible(m_window));
    EXPECT_FALSE(watchdog.Fired());
}

// Typed characters arrive as one key down each with their UTF-8, through the input method and,
// without one, by keysym (Unicode keysyms and older ones such as EuroSign alike); keys bound
// after the first stroke count (MappingNotify).
TEST_F(TBPlatWindowsX11, TypedTextArrivesAsOneKeyDownPerCharacter)
{
    TBTestXWatchdog watchdog(m_server, 90);
    std::string const typed = "a\xc3\xa9\xe2\x82\xac\xe4\xb8\xad\xf0\x9d\x84\x9e b";
    for (char const* method : {"", "none"})
    {
        SCOPED_TRACE(std::string("input method: ") + method);
        Shutdown();
        setenv("TB_X11_INPUT_METHOD", method, 1);
        ASSERT_EQ(0u, Init(Backend::X11)) << LastError();
        unsetenv("TB_X11_INPUT_METHOD");
        m_events.clear();
        std::string const title = std::string("typing") + method;
        ShowTwoViews(title.c_str());
        auto text = [this]
        {
            std::string out;
            for (Event const& e : Seen(EventKind::KeyDown))
                out += e.text;
            return out;
        };
        ASSERT_EQ(0, m_server.Run(TBTestXServer::KeysTo(title, {"a"})));
        ASSERT_TRUE(PumpUntil([&] { return text() == "a"; })) << text();
        std::string error;
        if (*method == 0)
        {
            ASSERT_TRUE(m_server.BindSpareKeys({XK_eacute, XK_EuroSign, 0x1004e2d, 0x101d11e}, error))
                << error;
        }
        ASSERT_EQ(0, m_server.Run(TBTestXServer::KeysTo(
                         title, {"eacute", "EuroSign", "U4E2D", "U1D11E", "space", "b"})));
        EXPECT_TRUE(PumpUntil([&] { return text().size() >= typed.size(); }));
        EXPECT_EQ(typed, text());
        std::vector<Event> downs;
        for (Event const& e : Seen(EventKind::KeyDown))
            if (e.text[0] != 0)
                downs.push_back(e);
        ASSERT_EQ(7u, downs.size());
        EXPECT_EQ(uint32_t(XK_EuroSign), downs[2].keysym); // the key's own keysym stays
        EXPECT_EQ(0x20u, downs[5].keysym);
        for (Event const& e : downs)
            EXPECT_EQ(m_window, e.window);
        WinDestroy(m_window);
    }
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(TBPlatWindowsX11, AnIdleShownWindowUsesNoProcessorTime)
{
    ShowTwoViews("idle");
    Settle();
    ExpectIdleSecond();
}

namespace
{

// Pop-up menus: a worker drives the menu from outside (xdotool, the test's own connection)
// while the main thread is inside MenuPopup, as an application would be.
class TBPlatMenusX11 : public TBPlatWindowsX11
{
protected:
    struct Shown
    {
        Window window = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0; // inside the border
        int32_t height = 0;
        int32_t border = 0;
    };

    // The menu once it shows and holds the keyboard (so that no key goes elsewhere); a
    // zero window when it did not come in time.
    Shown WaitForMenu(TBTestXWatchdog& watchdog)
    {
        Shown menu;
        for (int round = 0; round < 3000 && !watchdog.Fired(); ++round)
        {
            menu.window = FindMenu();
            if (menu.window != 0)
            {
                // Our own try to take the keyboard fails while the menu holds it; a try that
                // succeeds gives it straight back, and the menu tries again.
                int const grab = XGrabKeyboard(m_peer, DefaultRootWindow(m_peer), False, GrabModeAsync,
                                               GrabModeAsync, CurrentTime);
                if (grab == GrabSuccess)
                    XUngrabKeyboard(m_peer, CurrentTime);
                XSync(m_peer, False);
                if (grab == AlreadyGrabbed)
                    break;
            }
            usleep(10000);
        }
        XWindowAttributes a{};
        if (menu.window == 0 || XGetWindowAttributes(m_peer, menu.window, &a) == 0)
            return Shown{};
        menu.x = a.x;
        menu.y = a.y;
        menu.width = a.width;
        menu.height = a.height;
        menu.border = a.border_width;
        return menu;
    }

    // The shown window of the menu's class, 0 when none.
    Window FindMenu()
    {
        return FindTop(
            [&](Window w)
            {
                XClassHint hint{};
                XWindowAttributes a{};
                if (XGetClassHint(m_peer, w, &hint) == 0)
                    return false;
                bool const menu = std::string(hint.res_class) == "TBMenu" &&
                                  XGetWindowAttributes(m_peer, w, &a) != 0 && a.map_state == IsViewable;
                XFree(hint.res_name);
                XFree(hint.res_class);
                return menu;
            });
    }

    // Pixels of a window of the server as 0xRRGGBB words, row by row.
    std::vector<uint32_t> Pixels(Window window, int32_t width, int32_t height)
    {
        std::vector<uint32_t> out;
        XImage* image =
            XGetImage(m_peer, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return out;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                out.push_back(uint32_t(XGetPixel(image, x, y)) & 0xffffffu);
        XDestroyImage(image);
        return out;
    }

    // Shows the menu while drive(menu) acts on it from a worker; chosen, or -1 when it failed.
    int32_t Popup(std::vector<MenuRow> const& rows, int32_t x, int32_t y,
                  std::function<void(Shown const&)> const& drive)
    {
        TBTestXWatchdog watchdog(m_server, kMenuSeconds);
        std::thread driver(
            [&]
            {
                Shown const menu = WaitForMenu(watchdog);
                if (menu.window != 0)
                    drive(menu);
            });
        int32_t chosen = -1;
        uint32_t const result = MenuPopup(rows, x, y, chosen);
        driver.join();
        EXPECT_EQ(0u, result) << LastError();
        EXPECT_FALSE(watchdog.Fired()) << "the menu was not answered in time";
        return result == 0 ? chosen : -1;
    }

    int Run(std::vector<std::string> const& args) { return m_server.Run(args); }

    // The middle of a row on the screen: the menu keeps a few pixels above its first row and
    // below its last, and its rows are of one height.
    static std::vector<std::string> ClickRow(Shown const& menu, size_t row, size_t rows)
    {
        int32_t const padding = kMenuPadding;
        int32_t const height = (menu.height - 2 * padding) / int32_t(rows);
        int32_t const x = menu.x + menu.border + menu.width / 2;
        int32_t const y = menu.y + menu.border + padding + int32_t(row) * height + height / 2;
        return {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"};
    }

    static constexpr int kMenuSeconds = 60;
    static constexpr int32_t kMenuPadding = 4;
};

std::vector<MenuRow> FourRows()
{
    return {{"Cut", true}, {"Copy", false}, {"Paste \xc3\xa9t\xc3\xa9", true}, {"Select All", true}};
}

// The runs of lines that hold other colours than the background, top to bottom, with those colours.
struct Band
{
    int32_t top;
    int32_t bottom;
    std::set<uint32_t> ink;
};

constexpr uint32_t kMenuWhite = 0xffffffu;

std::vector<Band> Bands(std::vector<uint32_t> const& pixels, int32_t width)
{
    std::vector<Band> bands;
    int32_t const height = width > 0 ? int32_t(pixels.size() / size_t(width)) : 0;
    for (int32_t y = 0; y < height; ++y)
    {
        std::set<uint32_t> ink;
        for (int32_t x = 0; x < width; ++x)
            if (pixels[size_t(y) * size_t(width) + size_t(x)] != kMenuWhite)
                ink.insert(pixels[size_t(y) * size_t(width) + size_t(x)]);
        if (ink.empty())
            continue;
        if (bands.empty() || bands.back().bottom != y)
            bands.push_back(Band{y, y + 1, {}});
        bands.back().bottom = y + 1;
        bands.back().ink.insert(ink.begin(), ink.end());
    }
    return bands;
}

constexpr uint32_t kMenuBlack = 0x000000u;
constexpr uint32_t kMenuGrey = 0x999999u;

} // namespace

TEST_F(TBPlatMenusX11, TheMenuShowsItsRowsAtThePointTheDisabledOneGreyed)
{
    std::vector<Band> bands;
    Shown seen;
    int32_t const chosen = Popup(FourRows(), 150, 120,
                                 [&](Shown const& menu)
                                 {
                                     seen = menu;
                                     // It may still be drawing its first picture.
                                     for (int round = 0; round < 500 && bands.size() != 4; ++round)
                                     {
                                         bands =
                                             Bands(Pixels(menu.window, menu.width, menu.height), menu.width);
                                         if (bands.size() != 4)
                                             usleep(10000);
                                     }
                                     EXPECT_EQ(0, Run({"xdotool", "key", "Escape"}));
                                 });
    EXPECT_EQ(0, chosen);
    EXPECT_EQ(150, seen.x);
    EXPECT_EQ(120, seen.y);
    // One band of text per row, each of one colour.
    ASSERT_EQ(4u, bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
        EXPECT_EQ((std::set<uint32_t>{i == 1 ? kMenuGrey : kMenuBlack}), bands[i].ink) << "row " << i + 1;

    // Near the screen's far corner the menu moves back onto it.
    Shown corner;
    EXPECT_EQ(0, Popup(FourRows(), 1020, 760,
                       [&](Shown const& menu)
                       {
                           corner = menu;
                           EXPECT_EQ(0, Run({"xdotool", "key", "Escape"}));
                       }));
    EXPECT_EQ(1024, corner.x + corner.width + 2 * corner.border);
    EXPECT_EQ(768, corner.y + corner.height + 2 * corner.border);
    EXPECT_EQ(seen.width, corner.width);
}

TEST_F(TBPlatMenusX11, KeysAndClicksChooseEnabledRowsOnly)
{
    struct Case
    {
        char const* what;
        std::vector<std::vector<std::string>> (*steps)(Shown const&);
        int32_t chosen;
    };
    using Steps = std::vector<std::vector<std::string>>;
    Case const cases[] = {
        {"Down Return",
         [](Shown const&) {
             return Steps{{"xdotool", "key", "Down", "Return"}};
         },
         1},
        {"Down Down Return skips the disabled row",
         [](Shown const&) {
             return Steps{{"xdotool", "key", "Down", "Down", "Return"}};
         },
         3},
        {"Up wraps round to the last row",
         [](Shown const&) {
             return Steps{{"xdotool", "key", "Up", "Return"}};
         },
         4},
        {"Return without a highlighted row, then Escape",
         [](Shown const&) {
             return Steps{{"xdotool", "key", "Return", "Escape"}};
         },
         0},
        {"a click on the third row", [](Shown const& m) { return Steps{ClickRow(m, 2, 4)}; }, 3},
        {"a click on the disabled row, then Escape",
         [](Shown const& m) {
             return Steps{ClickRow(m, 1, 4), {"xdotool", "key", "Escape"}};
         },
         0},
        {"a click outside",
         [](Shown const& m)
         {
             return Steps{{"xdotool", "mousemove", "--sync", std::to_string(m.x + m.width + 40),
                           std::to_string(m.y + 10), "click", "1"}};
         },
         0},
    };
    for (Case const& c : cases)
    {
        int32_t const chosen = Popup(FourRows(), 300, 200,
                                     [&](Shown const& menu)
                                     {
                                         for (std::vector<std::string> const& step : c.steps(menu))
                                             EXPECT_EQ(0, Run(step)) << c.what;
                                     });
        EXPECT_EQ(c.chosen, chosen) << c.what;
        // Gone from the screen before the call returned.
        XSync(m_peer, False);
        EXPECT_EQ(0u, FindMenu()) << c.what;
    }
}

TEST_F(TBPlatMenusX11, WhileAMenuIsOpenOthersWaitOrAreServed)
{
    ShowTwoViews("owner");
    Settle();
    m_events.clear();
    // The runtime's lock, as the wait hooks hand it over.
    std::mutex lock;
    lock.lock();
    SetWaitHooks([](void* m) { static_cast<std::mutex*>(m)->unlock(); },
                 [](void* m) { static_cast<std::mutex*>(m)->lock(); }, &lock);
    bool timerRan = false;
    bool posted = false;
    Window const ownerX = Native(m_window);
    int32_t const chosen =
        Popup(FourRows(), 500, 400,
              [&](Shown const&)
              {
                  // A worker takes the lock, posts and starts a timer.
                  {
                      std::lock_guard<std::mutex> held(lock);
                      posted = true;
                      Wake();
                      TimerStart(
                          0, 0, [](uint32_t, void* ran) { *static_cast<bool*>(ran) = true; }, &timerRan);
                  }
                  // Another program covers the owner window and goes: it is repainted meanwhile.
                  CoverAndUncover(50, 50, 300, 300);
                  bool repainted = false;
                  for (int round = 0; round < 500 && !repainted; ++round)
                  {
                      std::vector<uint32_t> const shown = Pixels(ownerX, 200, 150);
                      repainted = shown.size() == 200u * 150u && shown[10 * 200 + 10] == (kRed & 0xffffffu) &&
                                  shown[60 * 200 + 150] == (kBlue & 0xffffffu);
                      if (!repainted)
                          usleep(10000);
                  }
                  EXPECT_TRUE(repainted) << "the owner window was not repainted while the menu was open";
                  EXPECT_EQ(0, Run({"xdotool", "key", "Escape"}));
              });
    EXPECT_EQ(0, chosen);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(timerRan) << "a timer ran inside the menu";

    // The timer runs at the next wait, and the worker's wake-up is still there after it.
    TBTestXWatchdog watchdog(m_server, kMenuSeconds);
    Event e;
    uint32_t result;
    while ((result = Wait(e, -1)) == kWaitEvent)
        m_events.push_back(e);
    EXPECT_EQ(kWaitNone, result);
    EXPECT_TRUE(timerRan);
    while ((result = Wait(e, -1)) == kWaitEvent)
        m_events.push_back(e);
    EXPECT_EQ(kWaitNone, result) << LastError();
    EXPECT_FALSE(watchdog.Fired()) << "the wake-up given while the menu was open was lost";

    // The grab moved the keyboard away and back: the owner never stopped being active.
    Settle();
    EXPECT_TRUE(WinIsActive(m_window));
    EXPECT_TRUE(Seen(EventKind::WindowDeactivate).empty());
    EXPECT_TRUE(Seen(EventKind::WindowActivate).empty());
    SetWaitHooks(nullptr, nullptr, nullptr);
    lock.unlock();
}
