// Test hooks: read the layer's windows and views (both backends); on the headless
// backend also inject events, set the work area, act as the user or the window
// manager, answer alerts and read them back. The headless-only ones return 1 (with
// LastError) when the headless backend is not the one in use.
#pragma once

#include "TBPlatform.h"

namespace TBPlat
{
namespace Test
{

// Queues an event as if the platform had delivered it. Any thread.
[[nodiscard]] uint32_t Inject(Event const& event);
// Types UTF-8 text into the window as the X11 backend delivers a commit of the input
// method: a key down and a key up for each character. 1 when the text is not UTF-8.
[[nodiscard]] uint32_t InjectText(uint64_t window, std::string const& utf8);
[[nodiscard]] uint32_t SetWorkArea(IRect const& area);
// The next alert is answered with this button index (first pushed, first used).
// Without a pushed answer an alert is answered with its default button.
[[nodiscard]] uint32_t PushAlertAnswer(int32_t index);

struct AlertRecord
{
    AlertSpec spec;
    int32_t answer = -1;
};
// Every alert shown so far, oldest first.
std::vector<AlertRecord> AlertLog();
void ClearAlertLog();

// The next pop-up menu is answered with this row (1-based, first pushed first used; 0
// dismisses it). Without a pushed answer a menu is dismissed; an answer that names a disabled
// row dismisses it too, as a click on that row would.
[[nodiscard]] uint32_t PushMenuAnswer(int32_t row);

struct MenuRecord
{
    std::vector<MenuRow> rows;
    int32_t x = 0;
    int32_t y = 0;
    int32_t chosen = 0;
};
// Every pop-up menu shown so far, oldest first.
std::vector<MenuRecord> MenuLog();
void ClearMenuLog();

// Both backends, main thread: the timers' clock stops at its current time and moves only with
// AdvanceClock (on) or follows the monotonic clock again (off). Shutdown turns it off. Waits of
// the event loop no longer run timers by real time while it is on.
void UseTestClock(bool on);
// Moves the test clock forward, stopping at each timer deadline on the way to run the timers
// due then, in time order. 1 when the test clock is off.
[[nodiscard]] uint32_t AdvanceClock(int64_t ms);

// How long the openers wait for their program's exit (kOpenWaitMs until set). Both backends.
void SetOpenWait(int64_t ms);

struct WindowState
{
    uint64_t id = 0;
    WindowStyle style = WindowStyle::Framed;
    IRect frame;
    IRect content;
    std::string title;
    uint64_t owner = 0;
    bool modal = false;
    bool visible = false;
    bool active = false;
    std::vector<uint64_t> views; // bottom first
    int32_t minWidth = 1;        // the smallest content (WinSetMinSize)
    int32_t minHeight = 1;
};

struct ViewState
{
    uint64_t id = 0;
    uint64_t window = 0;
    IRect frame;
    bool visible = false;
    bool presented = false;  // it has shown pixels
    bool drawQueued = false; // a ViewDraw waits in the queue
};

// Main thread, both backends.
std::vector<uint64_t> Windows();
[[nodiscard]] uint32_t GetWindow(uint64_t window, WindowState& out);
[[nodiscard]] uint32_t GetView(uint64_t view, ViewState& out);
// X11: waits until the server has handled every request and queues what it sent
// back; headless: nothing to wait for.
[[nodiscard]] uint32_t Sync();

// Headless only, main thread: what the user or the window manager does. The
// results arrive as events, as they would from a display.
[[nodiscard]] uint32_t UserSetFrame(uint64_t window, IRect const& frame);
[[nodiscard]] uint32_t UserClose(uint64_t window);
// Gives the window the keyboard focus (0: to none of ours).
[[nodiscard]] uint32_t UserActivate(uint64_t window);

} // namespace Test
} // namespace TBPlat
