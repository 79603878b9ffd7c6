// The X11 backend when its server goes away: the loss is seen on the socket before any call
// reaches Xlib on the dead display (Xlib's own discovery of it unlocks its display lock twice, which
// ThreadSanitizer reports, and prints its I/O error line), the loss is reported, no entry talks to
// Xlib after it, and Shutdown ends the backend without touching the dead display.
#include "TBPlatCursor.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBPlatX11Fixture.h"
#include "TBTestXServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace TBPlat;

namespace
{

class TBPlatBackendX11Lost : public TBPlatX11Fixture
{
protected:
    // A shown window with a view that has shown pixels, all of it on the server.
    void OpenWindow()
    {
        m_window = WinCreate(WindowStyle::Framed, IRect{20, 20, 120, 80});
        ASSERT_NE(0u, m_window) << LastError();
        ASSERT_EQ(0u, WinSetTitle(m_window, "lost")) << LastError();
        ASSERT_EQ(0u, WinShow(m_window, true)) << LastError();
        m_view = ViewCreate(m_window);
        ASSERT_NE(0u, m_view) << LastError();
        ASSERT_EQ(0u, ViewSetFrame(m_view, IRect{0, 0, 120, 80})) << LastError();
        ASSERT_EQ(0u, ViewSetVisible(m_view, true)) << LastError();
        std::vector<uint32_t> const pixels(120 * 80, 0xff336699u);
        ASSERT_EQ(0u, ViewPresent(m_view, pixels.data(), 120, 80, 120)) << LastError();
        ASSERT_EQ(0u, TBPlat::Test::Sync()) << LastError();
        Event e;
        while (Wait(e, 0) == kWaitEvent)
            (void)Dispatch(e);
    }

    // Every entry after the loss: the ones that report fail with it, the others do nothing.
    void UseTheLostLayer()
    {
        Event e;
        EXPECT_EQ(kWaitFailed, Wait(e, 0));
        EXPECT_EQ(kWaitFailed, Wait(e, 100));
        EXPECT_NE(std::string::npos, LastError().find("lost")) << LastError();
        EXPECT_TRUE(HasPending()) << "the next wait reports the loss";
        IRect area;
        EXPECT_EQ(1u, WorkArea(area));
        EXPECT_EQ(1u, TBPlat::Test::Sync());
        std::vector<uint32_t> argb;
        int32_t w = 0;
        int32_t h = 0;
        EXPECT_EQ(1u, WinCapture(m_window, argb, w, h));
        // These keep the layer's own state and leave the server alone.
        (void)WinSetTitle(m_window, "still lost");
        (void)WinSetFrame(m_window, IRect{30, 30, 140, 100});
        (void)WinHide(m_window);
        (void)WinShow(m_window, true);
        std::vector<uint32_t> const pixels(120 * 80, 0xffcc0000u);
        (void)ViewPresent(m_view, pixels.data(), 120, 80, 120);
        SetCursor(TBPlat::Cursor::Watch);
        uint64_t const another = WinCreate(WindowStyle::Bare, IRect{0, 0, 10, 10});
        if (another != 0)
            WinDestroy(another);
        EXPECT_EQ(kWaitFailed, Wait(e, 0));
    }

    // What Xlib's I/O error handler prints when a call of Xlib found the connection dead.
    static void ExpectXlibNeverFoundTheLoss(std::string const& errors)
    {
        EXPECT_EQ(std::string::npos, errors.find("X connection to")) << errors;
    }

    // A wait hook: the server ends at the first blocking poll after m_stopInWait is set.
    static void StopTheServerOnce(void* context)
    {
        auto* self = static_cast<TBPlatBackendX11Lost*>(context);
        if (self->m_stopInWait)
            self->m_server.Stop();
        self->m_stopInWait = false;
    }

    uint64_t m_window = 0;
    uint64_t m_view = 0;
    bool m_stopInWait = false;
};

} // namespace

// The server ends while the layer waits, or while nothing waits: the first wait after reports
// the loss, every later call keeps away from the display, and Shutdown completes; the layer then
// opens a new server as usual.
TEST_F(TBPlatBackendX11Lost, AfterTheLossNoCallReachesTheDisplayAndShutdownCompletes)
{
    for (bool const waiting : {true, false})
    {
        SCOPED_TRACE(waiting ? "lost during a wait" : "lost while idle");
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        Event e;
        testing::internal::CaptureStderr();
        if (waiting)
        {
            // The server ends once the wait is about to block: a server killed at any moment
            // could also end while the layer reads, which Xlib alone sees first.
            m_stopInWait = true;
            SetWaitHooks(
                StopTheServerOnce, [](void*) {}, this);
            uint32_t result = kWaitNone;
            while (result != kWaitFailed)
            {
                result = Wait(e, -1);
                if (result == kWaitEvent)
                    (void)Dispatch(e);
            }
            SetWaitHooks(nullptr, nullptr, nullptr);
            EXPECT_NE(std::string::npos, LastError().find("lost")) << LastError();
        }
        else
        {
            m_server.Stop();
            uint32_t result = kWaitNone;
            for (int round = 0; round < 1000 && result != kWaitFailed; round++)
                result = Wait(e, 50);
            EXPECT_EQ(kWaitFailed, result);
        }
        UseTheLostLayer();
        Shutdown();
        ExpectXlibNeverFoundTheLoss(testing::internal::GetCapturedStderr());
        EXPECT_EQ(Backend::Auto, Current());

        ASSERT_NO_FATAL_FAILURE(StartServerAndLayer());
    }
}

// The server ends and the program shuts the layer down before any wait saw it.
TEST_F(TBPlatBackendX11Lost, ShutdownAfterAnUnnoticedLossCompletes)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    testing::internal::CaptureStderr();
    m_server.Stop();
    Shutdown();
    ExpectXlibNeverFoundTheLoss(testing::internal::GetCapturedStderr());
    EXPECT_EQ(Backend::Auto, Current());
    ASSERT_NO_FATAL_FAILURE(StartServerAndLayer());
    EXPECT_NE(0u, WinCreate(WindowStyle::Framed, IRect{0, 0, 50, 50})) << LastError();
}
