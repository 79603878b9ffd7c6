// What the painted widgets' X11 tests share: a private X server per test under a watchdog, with
// the display and the platform layer's choice pointed at it and no settings read from the user's
// files meanwhile; events delivered until a condition holds; a window's content captured as
// 0x00RRGGBB words; captures kept as PNG files in the build folder for a person to look at.
#pragma once

#include "TBEventSource.h"
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"
#include "TBUIPRowTestSupport.h"
#include "TBWUIWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Delivers the layer's events and the posted ones, in step with the server, until the condition
// holds (20 s at most); its last answer.
template <class Done> bool TBUIPPumpX11Until(Done done)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
    {
        TBPlat::Event e;
        if (TBPlat::Wait(e, 20) == TBPlat::kWaitEvent)
            (void)TBPlat::Dispatch(e);
        TBEventSource::ProcessPosted();
        (void)TBPlat::Test::Sync();
    }
    return done();
}

// A window's content as 0x00RRGGBB words, its size in width and height; empty when unreadable.
inline std::vector<uint32_t> TBUIPCaptureRgb(TBWUIWindow* window, int32_t& width, int32_t& height)
{
    std::vector<uint32_t> argb;
    if (TBPlat::WinCapture(window->GetWindowRef(), argb, width, height) != 0 ||
        argb.size() != size_t(width) * size_t(height))
        return {};
    for (uint32_t& p : argb)
        p &= 0x00FFFFFFu;
    return argb;
}

// The same for a window whose content must be width x height: empty otherwise.
inline std::vector<uint32_t> TBUIPCaptureRgbSized(TBWUIWindow* window, int width, int height)
{
    int32_t w = 0;
    int32_t h = 0;
    std::vector<uint32_t> rgb = TBUIPCaptureRgb(window, w, h);
    if (w != width || h != height)
        return {};
    return rgb;
}

class TBUIPX11Test : public ::testing::Test
{
protected:
    void SetUp() override { TBSettings::SetReading(false); }
    void TearDown() override
    {
        StopServer();
        TBSettings::SetReading(true);
    }

    // A private server of this test's own, the display pointed at it.
    void StartServer()
    {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        watchdog = std::make_unique<TBTestXWatchdog>(server, 120);
        setenv("DISPLAY", server.GetDisplay().c_str(), 1);
        unsetenv("TB_PLATFORM");
    }
    // The server, and the platform layer on it.
    void StartX11()
    {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::X11)) << TBPlat::LastError();
    }
    // The platform layer ends before its server; again is harmless.
    void StopServer()
    {
        TBPlat::Shutdown();
        server.Stop();
        unsetenv("DISPLAY");
    }

    TBTestXServer server;
    std::unique_ptr<TBTestXWatchdog> watchdog;
};

// Delivers events until the content of the window, width x height, passes the check (20 s at
// most); the last capture.
template <class Check>
std::vector<uint32_t> TBUIPPumpX11UntilShown(TBWUIWindow* window, int width, int height, Check check)
{
    std::vector<uint32_t> shown;
    (void)TBUIPPumpX11Until(
        [&]
        {
            shown = TBUIPCaptureRgbSized(window, width, height);
            return !shown.empty() && check(shown);
        });
    return shown;
}
