// The desktop bounds and the message box on the headless layer and on Xvfb.
#include "TBDesktop.h"

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBTestErrors.h"
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{

class TBDesktopHeadless : public testing::Test
{
protected:
    void SetUp() override
    {
        // An earlier test may have left the platform layer running, so it is shut down before the
        // headless one starts.
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
    }
    void TearDown() override { TBPlat::Shutdown(); }
};

} // namespace

TEST_F(TBDesktopHeadless, AvailableBoundsAreTheWorkAreaAsLeftTopRightBottom)
{
    // The work area is given as position and size, the bounds as edges: 10 + 1200 is the right
    // edge 1210, and 30 + 800 the bottom edge 830.
    ASSERT_EQ(0u, TBPlat::Test::SetWorkArea(TBPlat::IRect{10, 30, 1200, 800}));
    float bounds[4] = {};
    ASSERT_EQ(0u, TBDesktop::GetAvailableBounds(bounds));
    EXPECT_EQ(10.0f, bounds[0]);
    EXPECT_EQ(30.0f, bounds[1]);
    EXPECT_EQ(1210.0f, bounds[2]);
    EXPECT_EQ(830.0f, bounds[3]);
}

// Queues the index of the button to press before each box opens, then checks the returned code and
// what the layer was asked to show. In style 0, index 1 is "Retry" and gives code 4.
TEST_F(TBDesktopHeadless, EachStyleShowsItsButtonsAndReturnsTheirCodes)
{
    struct Case
    {
        i32 style;
        std::vector<std::string> buttons;
        std::vector<i32> codes; // per button pressed
    };
    Case const cases[] = {
        {0, {"Abort", "Retry", "Ignore"}, {0, 4, 3}},
        {1, {"Ok"}, {0}},
        {2, {"Ok", "Cancel"}, {0, 2}},
        {3, {"Retry", "Cancel"}, {4, 2}},
        {4, {"Yes", "No"}, {5, 6}},
        {5, {"Yes", "No", "Cancel"}, {5, 6, 2}},
        {6, {"Ok"}, {0}}, // unknown styles show style 1's set
        {-1, {"Ok"}, {0}},
    };
    for (Case const& c : cases)
    {
        for (size_t pressed = 0; pressed < c.codes.size(); ++pressed)
        {
            // Cleared for each press, so that the log holds exactly the one box checked below.
            TBPlat::Test::ClearAlertLog();
            ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(i32(pressed)));
            EXPECT_EQ(c.codes[pressed],
                      TBDesktop::MessageBox(nullptr, u"Title", u"Message \u00e9\u20ac", c.style))
                << "style " << c.style << " button " << pressed;
            std::vector<TBPlat::Test::AlertRecord> log = TBPlat::Test::AlertLog();
            ASSERT_EQ(1u, log.size());
            EXPECT_EQ(c.buttons, log[0].spec.buttons) << "style " << c.style;
            EXPECT_EQ("Title", log[0].spec.title);
            // The UTF-16 text reaches the layer as UTF-8: U+00E9 becomes two bytes and U+20AC
            // three.
            EXPECT_EQ("Message \xc3\xa9\xe2\x82\xac", log[0].spec.text);
            EXPECT_EQ(0, log[0].spec.defaultIndex);
        }
    }
}

TEST_F(TBDesktopHeadless, CancelButtonsAnswerEscape)
{
    // The index of the Cancel button within each style: second in styles 2 and 3, third in style
    // 5. Styles without one expect -1, even style 1 with its single "Ok".
    i32 const expected[TBDesktop::kStyleCount] = {-1, -1, 1, 1, -1, 2};
    for (i32 style = 0; style < TBDesktop::kStyleCount; ++style)
    {
        TBPlat::Test::ClearAlertLog();
        TBDesktop::MessageBox(nullptr, u"t", u"m", style);
        ASSERT_EQ(1u, TBPlat::Test::AlertLog().size());
        EXPECT_EQ(expected[style], TBPlat::Test::AlertLog()[0].spec.cancelIndex) << style;
    }
}

TEST_F(TBDesktopHeadless, TheBoxStaysAboveTheMainWindow)
{
    u64 const window = TBPlat::WinCreate(TBPlat::WindowStyle::Framed, TBPlat::IRect{0, 0, 10, 10});
    ASSERT_NE(0u, window) << TBPlat::LastError();
    // The second pass checks a box without a parent and also resets the main window, so that no
    // later test inherits this handle.
    for (u64 mainWindow : {window, u64(0)})
    {
        TBDesktop::SetMainWindow(mainWindow);
        TBPlat::Test::ClearAlertLog();
        TBDesktop::MessageBox(nullptr, u"t", u"m", 1);
        ASSERT_EQ(1u, TBPlat::Test::AlertLog().size());
        EXPECT_EQ(mainWindow, TBPlat::Test::AlertLog()[0].spec.parent);
    }
    EXPECT_EQ(0u, TBDesktop::GetMainWindow());
}

TEST_F(TBDesktopHeadless, AFailedBoxReturnsNoButtonAndRaises)
{
    // An answer naming no button makes the layer fail the alert.
    ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(3));
    EXPECT_EQ(TBDesktop::kFailed, TBDesktop::MessageBox(nullptr, u"t", u"m", 4));
    EXPECT_EQ("MessageBox.Alert", TBTestLastErrorId());
    // Also when the caller released the lock first.
    ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(3));
    {
        TBGlobalUnlock unlock;
        EXPECT_EQ(TBDesktop::kFailed, TBDesktop::MessageBox(nullptr, u"t", u"m", 4));
    }
    EXPECT_EQ("MessageBox.Alert", TBTestLastErrorId());
}

// For each case a helper thread sends real keys through xdotool while this thread is blocked in
// the box. The returned code shows which button the keys reached.
TEST(TBDesktopX11, AMessageBoxAnsweredWithKeysWhileItsCallerHeldTheLock)
{
    TBPlat::Shutdown();
    TBTestXServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // Set before Init, so that the X11 backend finds this server and not the display of whoever
    // runs the tests.
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::X11)) << TBPlat::LastError();

    struct Case
    {
        i32 style;
        std::vector<std::string> keys;
        i32 expected;
    };
    // Return presses the default button, index 0. Each Left moves to the next higher index: one
    // step in style 5 goes from "Yes" to "No", two in style 0 from "Abort" to "Ignore".
    Case const cases[] = {
        {1, {"Return"}, TBDesktop::kOk},        {5, {"Escape"}, TBDesktop::kCancel},
        {5, {"Left", "space"}, TBDesktop::kNo}, {0, {"Left", "Left", "space"}, TBDesktop::kIgnore},
        {3, {"Return"}, TBDesktop::kRetry},
    };
    int n = 0;
    for (Case const& c : cases)
    {
        // Each box has its own title, so the search by title cannot pick the window of an earlier
        // case.
        std::string const title = "Box " + std::to_string(n++);
        // The test main holds the global lock, as the program's main does.
        // The helper needs the global lock before it answers: it gets it only
        // because the box releases it while it is up.
        std::thread answerer(
            [&]
            {
                TBGlobalLock workerLock;
                // Having proved that the lock can be had, the helper gives it up again, so that it
                // does not hold it while xdotool runs.
                TBGlobalUnlock unlock;
                EXPECT_EQ(0, server.Run(TBTestXServer::KeysTo(title, c.keys)));
            });
        // A box that never gets its keys would block this thread for good.
        TBTestXWatchdog watchdog(server, 60);
        i32 const code =
            TBDesktop::MessageBox(nullptr, TBString::FromBytes(title.c_str(), TBString::kEncodingUTF8),
                                  u"Choose a button.", c.style);
        {
            // The helper takes the lock back when its own unlock ends. Joining it with the lock
            // held would deadlock.
            TBGlobalUnlock unlock;
            answerer.join();
        }
        EXPECT_EQ(c.expected, code) << title;
        // Once the watchdog has fired the server is gone, so the remaining cases could not run and
        // the test stops here.
        ASSERT_FALSE(watchdog.Fired()) << title << " got no answer in time";
    }
    // The platform layer goes first, while the server it is connected to still runs.
    TBPlat::Shutdown();
    server.Stop();
}
