// Reading another program's window by its title, against a private Xvfb: the window the layer
// shows is found by its exact UTF-8 title and read back pixel for pixel; other titles, hidden
// windows and a missing display fail with a reason.
#include "TBPlatScreenshot.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBPlatX11Fixture.h"
#include "TBTestXServer.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros would break its headers.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace TBPlat;

namespace
{

constexpr int32_t kWidth = 90;
constexpr int32_t kHeight = 60;

class TBPlatScreenshot : public TBPlatX11Fixture
{
protected:
    void SetUp() override
    {
        Shutdown();
        ASSERT_NO_FATAL_FAILURE(StartServerAndLayer(Backend::Auto));
    }

    // Left half red, right half one column narrower than the left in blue, a green top row:
    // a flipped, shifted or cut read shows.
    static std::vector<uint32_t> Picture()
    {
        std::vector<uint32_t> pixels(size_t(kWidth) * size_t(kHeight));
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                pixels[size_t(y) * size_t(kWidth) + size_t(x)] = y == 0            ? 0xff00ff00u
                                                                 : x <= kWidth / 2 ? 0xffff0000u
                                                                                   : 0xff0000ffu;
        return pixels;
    }

    uint64_t Show(char const* title)
    {
        uint64_t const window = WinCreate(WindowStyle::Framed, IRect{40, 30, kWidth, kHeight});
        EXPECT_NE(0u, window) << LastError();
        EXPECT_EQ(0u, WinSetTitle(window, title));
        uint64_t const view = ViewCreate(window);
        EXPECT_EQ(0u, ViewSetFrame(view, IRect{0, 0, kWidth, kHeight}));
        std::vector<uint32_t> const pixels = Picture();
        EXPECT_EQ(0u, ViewPresent(view, pixels.data(), kWidth, kHeight, kWidth));
        EXPECT_EQ(0u, WinShow(window, true));
        EXPECT_EQ(0u, TBPlat::Test::Sync());
        Event e;
        while (Wait(e, 50) == kWaitEvent)
            (void)Dispatch(e);
        return window;
    }
};

} // namespace

TEST_F(TBPlatScreenshot, AWindowIsFoundByItsExactTitleAndReadAsShown)
{
    uint64_t const window = Show("Démo Installer é");
    std::vector<uint32_t> shown;
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(0u, CaptureWindowByTitle("Démo Installer é", 5000, shown, w, h)) << LastError();
    ASSERT_EQ(kWidth, w);
    ASSERT_EQ(kHeight, h);
    EXPECT_TRUE(shown == Picture());

    // A part of the title, or more than it, names no window; nor does a hidden one.
    for (char const* other : {"Démo Installer", "Démo Installer é!"})
    {
        SCOPED_TRACE(other);
        EXPECT_EQ(1u, CaptureWindowByTitle(other, 0, shown, w, h));
        EXPECT_NE(std::string::npos, LastError().find("no window titled"));
    }
    // Untitled windows (the root among them) are never what an empty title means.
    EXPECT_EQ(1u, CaptureWindowByTitle("", 0, shown, w, h));
    ASSERT_EQ(0u, WinHide(window));
    ASSERT_EQ(0u, TBPlat::Test::Sync());
    EXPECT_EQ(1u, CaptureWindowByTitle("Démo Installer é", 0, shown, w, h));
}

TEST_F(TBPlatScreenshot, AWindowShownLaterIsWaitedFor)
{
    // Another program maps its window (plain "WM_NAME") while the capture waits.
    std::thread other(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Display* d = XOpenDisplay(nullptr);
            if (d == nullptr)
                return;
            Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 70, 40, 0, 0, 0x00ff00);
            XStoreName(d, w, "later");
            XMapWindow(d, w);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            XCloseDisplay(d);
        });
    std::vector<uint32_t> shown;
    int32_t w = 0;
    int32_t h = 0;
    uint32_t const result = CaptureWindowByTitle("later", 2500, shown, w, h);
    std::string const reason = LastError();
    other.join();
    ASSERT_EQ(0u, result) << reason;
    EXPECT_EQ(70, w);
    EXPECT_EQ(40, h);
    EXPECT_EQ(0xff00ff00u, shown[size_t(20) * size_t(w) + 35]);
}

TEST_F(TBPlatScreenshot, ACloseRequestArrivesAsTheUsersClose)
{
    uint64_t const window = Show("Close me");
    ASSERT_EQ(0u, CloseWindowByTitle("Close me", 5000)) << LastError();
    ASSERT_EQ(0u, TBPlat::Test::Sync());
    int closes = 0;
    Event e;
    while (Wait(e, 200) == kWaitEvent)
        if (e.kind == EventKind::WindowClose && e.window == window)
            closes++;
    EXPECT_EQ(closes, 1);
    // The request leaves the window to its program: it is still there.
    std::vector<uint32_t> shown;
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(0u, CaptureWindowByTitle("Close me", 0, shown, w, h)) << LastError();

    // Another title, and a window of a program that takes no close request.
    EXPECT_EQ(1u, CloseWindowByTitle("Close me!", 0));
    EXPECT_NE(std::string::npos, LastError().find("no window titled"));
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window plain = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 30, 30, 0, 0, 0);
    XStoreName(d, plain, "plain");
    XMapWindow(d, plain);
    XSync(d, False);
    EXPECT_EQ(1u, CloseWindowByTitle("plain", 5000));
    EXPECT_NE(std::string::npos, LastError().find("takes no close request"));
    XCloseDisplay(d);
}

TEST_F(TBPlatScreenshot, WithoutADisplayItSaysSo)
{
    Shutdown();
    m_server.Stop();
    // The stopped server's number may already serve another test's server.
    unsetenv("DISPLAY");
    std::vector<uint32_t> shown;
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(1u, CaptureWindowByTitle("any", 0, shown, w, h));
    EXPECT_NE(std::string::npos, LastError().find("cannot open the X display"));
}
