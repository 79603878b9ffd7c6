// The X11 alert on a private Xvfb, answered with keys that xdotool sends.
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBPlatX11Fixture.h"
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <thread>

#include <unistd.h>

using namespace TBPlat;

namespace
{

class TBPlatAlertX11 : public TBPlatX11Fixture
{
protected:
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

TEST_F(TBPlatAlertX11, AnAlertStaysAboveTheLayersWindowItNames)
{
    uint64_t const owner = WinCreate(WindowStyle::Framed, IRect{10, 10, 200, 100});
    ASSERT_NE(0u, owner) << LastError();
    ASSERT_EQ(0u, WinSetTitle(owner, "owner"));
    ASSERT_EQ(0u, WinShow(owner, false));
    AlertSpec spec = YesNoCancel("Owned");
    spec.parent = owner;

    TBTestXWatchdog watchdog(m_server, kAnswerSeconds);
    Display* peer = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(nullptr, peer);
    int32_t pressed = -1;
    uint32_t result = 1;
    std::thread shower(
        [&]
        {
            result = Alert(spec, pressed);
            Wake();
        });
    // The server's top-level windows by their old-style name.
    auto named = [peer](char const* title)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        XQueryTree(peer, DefaultRootWindow(peer), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            char* name = nullptr;
            if (XFetchName(peer, children[i], &name) != 0 && name != nullptr)
            {
                if (std::string(name) == title)
                    found = children[i];
                XFree(name);
            }
        }
        if (children != nullptr)
            XFree(children);
        return found;
    };
    ASSERT_EQ(0u, TBPlat::Test::Sync());
    Window const ownerX = named("owner");
    Window alertX = 0;
    // Named first, its hints set before it shows: wait until the server shows it.
    for (int i = 0; i < 3000 && !watchdog.Fired(); ++i)
    {
        alertX = named("Owned");
        XWindowAttributes attributes{};
        if (alertX != 0 && XGetWindowAttributes(peer, alertX, &attributes) != 0 &&
            attributes.map_state == IsViewable)
            break;
        usleep(10000);
    }
    Window transientFor = 0;
    EXPECT_NE(0, XGetTransientForHint(peer, alertX, &transientFor));
    EXPECT_NE(0u, ownerX);
    EXPECT_EQ(ownerX, transientFor);
    XCloseDisplay(peer);

    pid_t const tool = m_server.Spawn(TBTestXServer::KeysTo(spec.title, {"Return"}));
    Event e;
    while (Wait(e, -1) == kWaitEvent)
    {
    }
    shower.join();
    EXPECT_EQ(0, TBTestXServer::Wait(tool));
    EXPECT_EQ(0u, result) << LastError();
    EXPECT_EQ(0, pressed);
}

TEST_F(TBPlatAlertX11, WithoutTheServerTheAlertFails)
{
    m_server.Stop();
    int32_t pressed = -1;
    EXPECT_EQ(1u, Alert(YesNoCancel("gone"), pressed));
    EXPECT_EQ(-1, pressed);
    EXPECT_NE(std::string::npos, LastError().find("display")) << LastError();
}
