// The X11 backend against a private Xvfb: start, work area, wake-ups, an idle
// wait and a lost display.
#include "TBPlatform.h"
#include "TBTestCpu.h"
#include "TBTestXServer.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Status ...) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <thread>

using namespace TBPlat;

namespace
{

class TBPlatBackendX11 : public testing::Test
{
protected:
    void SetUp() override
    {
        Shutdown();
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
        setenv("DISPLAY", m_server.GetDisplay().c_str(), 1);
        unsetenv("TB_PLATFORM");
        ASSERT_EQ(0u, Init(Backend::Auto)) << LastError();
        ASSERT_EQ(Backend::X11, Current());
    }
    void TearDown() override
    {
        Shutdown();
        m_server.Stop();
    }

    TBTestXServer m_server;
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
    int64_t const idleMs = 1000;
    int64_t const cpuBefore = TBTestProcessCpuMs();
    bool fired = false;
    TimerStart(
        uint64_t(idleMs), 0, [](uint32_t, void* u) { *static_cast<bool*>(u) = true; }, &fired);
    Event e;
    while (!fired)
        ASSERT_EQ(kWaitNone, Wait(e, -1)) << LastError();
    int64_t const used = TBTestProcessCpuMs() - cpuBefore;
    EXPECT_LT(used, idleMs * kTBTestIdleCpuPercent / 100);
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
