// The X11 alert on a private Xvfb, answered with keys that xdotool sends.
#include "TBPlatform.h"
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace TBPlat;

namespace
{

class TBPlatAlertX11 : public testing::Test
{
protected:
    void SetUp() override
    {
        Shutdown();
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
        setenv("DISPLAY", m_server.GetDisplay().c_str(), 1);
        ASSERT_EQ(0u, Init(Backend::X11)) << LastError();
    }
    void TearDown() override
    {
        Shutdown();
        m_server.Stop();
    }

    // Shows the alert on a worker while this thread waits in the event queue,
    // as the main loop would; xdotool types the keys into the alert's window.
    int32_t Answer(AlertSpec const& spec, std::vector<std::string> const& keys)
    {
        TBTestXWatchdog watchdog(m_server, kAnswerSeconds);
        int32_t pressed = -1;
        uint32_t result = 1;
        std::thread shower(
            [&]
            {
                result = Alert(spec, pressed);
                Wake();
            });
        pid_t const tool = m_server.Spawn(TBTestXServer::KeysTo(spec.title, keys));
        Event e;
        EXPECT_EQ(kWaitNone, Wait(e, -1));
        shower.join();
        EXPECT_EQ(0, TBTestXServer::Wait(tool));
        EXPECT_EQ(0u, result) << LastError();
        EXPECT_FALSE(watchdog.Fired()) << spec.title << " got no answer in time";
        return pressed;
    }

    static constexpr int kAnswerSeconds = 60;
    TBTestXServer m_server;
};

AlertSpec YesNoCancel(std::string const& title)
{
    AlertSpec spec;
    spec.title = title;
    // Wraps, and holds text outside Latin-1.
    spec.text = "Sauvegarder les modifications du document « Übersicht » avant de fermer ? "
                "Sinon elles seront perdues. \xe2\x82\xac \xe6\x96\x87\nSecond paragraph.";
    spec.buttons = {"Yes", "No", "Cancel"};
    spec.defaultIndex = 0;
    spec.cancelIndex = 2;
    return spec;
}

} // namespace

TEST_F(TBPlatAlertX11, KeysChooseTheButton)
{
    struct Case
    {
        std::vector<std::string> keys;
        int32_t expected;
    };
    // The first button is on the right; Left moves the focus to the next index.
    Case const cases[] = {
        {{"Return"}, 0},
        {{"Escape"}, 2},
        {{"space"}, 0},
        {{"Left", "space"}, 1},
        {{"Left", "Left", "space"}, 2},
        {{"Left", "Left", "Left", "space"}, 0},
        {{"Right", "space"}, 2},
        {{"Left", "Return"}, 0}, // Return is the default button wherever the focus is
    };
    int n = 0;
    for (Case const& c : cases)
    {
        std::string const title = "Alert " + std::to_string(n++);
        EXPECT_EQ(c.expected, Answer(YesNoCancel(title), c.keys)) << title;
    }
}

TEST_F(TBPlatAlertX11, EscapeDoesNothingWithoutACancelButton)
{
    AlertSpec spec;
    spec.title = "Only Ok";
    spec.text = "Done.";
    spec.buttons = {"Ok"};
    EXPECT_EQ(0, Answer(spec, {"Escape", "Return"}));
}

TEST_F(TBPlatAlertX11, WithoutTheServerTheAlertFails)
{
    m_server.Stop();
    int32_t pressed = -1;
    EXPECT_EQ(1u, Alert(YesNoCancel("gone"), pressed));
    EXPECT_EQ(-1, pressed);
    EXPECT_NE(std::string::npos, LastError().find("display")) << LastError();
}
