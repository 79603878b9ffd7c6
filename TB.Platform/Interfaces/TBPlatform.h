// The own platform layer: one event queue with a blocking wait, wake-ups from any
// thread, timers run on the waiting (main) thread, handler chains per target, the
// screen work area and modal alerts. Two backends: X11 and an in-memory one for
// tests and machines without a display.
//
// Text is UTF-8 at this edge. The layer knows nothing of the framework above it:
// fallible calls return 0 (ok) or 1 (failed, reason in LastError()), and the
// runtime hands it hooks that release its global lock around every blocking wait.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

namespace TBPlat
{

enum class Backend : uint32_t
{
    Auto = 0, // "TB_PLATFORM" = "headless" or "x11" forces one; else X11 when a display opens
    X11 = 1,
    Headless = 2,
};

struct IRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

inline bool operator==(IRect const& a, IRect const& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// A handler chain belongs to a view, a window or the application; an event walks
// its view's chain, then its window's, then the application's.
enum class Target : uint32_t
{
    Application = 0,
    Window = 1,
    View = 2,
};

enum class EventKind : uint32_t
{
    Empty = 0,        // (not "None": Xlib defines that name as a macro)
    WindowClose,      // the user asked to close the window
    WindowBounds,     // rect: the window's new frame in screen pixels
    WindowActivate,   // the window got the keyboard focus
    WindowDeactivate, // the window lost the keyboard focus
    ViewDraw,         // rect: the part of the view to present again
    KeyDown,
    KeyRepeat,
    KeyUp,
    MouseDown,
    MouseUp,
    MouseMove,
    MouseDrag, // a move with a button held
    MouseWheel,
    Test, // carries only code; made by tests through Test::Inject
    Count
};

constexpr uint32_t KindMask(EventKind kind)
{
    return 1u << static_cast<uint32_t>(kind);
}
constexpr uint32_t kAllKinds = 0xffffffffu;

enum Modifier : uint32_t
{
    kModShift = 1,
    kModCommand = 2, // the Control key: it stands for the command key of shortcuts
    kModOption = 4,  // Alt
    kModCapsLock = 8,
};

struct Event
{
    EventKind kind = EventKind::Empty;
    uint64_t window = 0; // window id, 0 when the event has no window
    uint64_t view = 0;   // view id, 0 when the event has no view
    int32_t x = 0;       // pointer position in the window's content
    int32_t y = 0;
    uint32_t button = 0; // 1 primary, 2 secondary, 3 middle
    int32_t wheel = 0;   // steps, positive away from the user (or to the left)
    uint32_t axis = 0;   // wheel axis: 0 vertical, 1 horizontal
    uint32_t modifiers = 0;
    uint32_t keysym = 0; // X keysym numbers, also in the headless backend
    char text[8] = {};   // UTF-8 of the typed character, NUL-terminated
    IRect rect;
    uint32_t code = 0;
    uint64_t timeMs = 0; // monotonic milliseconds
};

// ---- Start and end

// Call first in main, before any other thread starts: makes Xlib safe for use from several
// threads, and opens the wake-up channel so that a Wake() from a signal handler that comes
// before the first Wait is not lost.
[[nodiscard]] uint32_t Prepare();

[[nodiscard]] uint32_t Init(Backend backend);
// Ends the backend and forgets handlers, timers and queued events; Init may follow.
// No other thread may use the layer meanwhile.
void Shutdown();
// The backend in use; Auto before Init.
Backend Current();
// Why the calling thread's last failed call failed (UTF-8).
std::string LastError();

// The runtime releases its global lock in suspend and takes it back in resume;
// they run around each blocking poll of the layer (Wait's, a pop-up menu's, the
// wait for an opener) on the thread that blocks, and nowhere else.
typedef void (*WaitHook)(void* context);
void SetWaitHooks(WaitHook suspend, WaitHook resume, void* context);

// ---- Event queue (main thread; Wake from anywhere)

enum WaitResult : uint32_t
{
    kWaitEvent = 0,  // out holds an event
    kWaitNone = 1,   // woken, timers ran or the timeout passed
    kWaitFailed = 2, // the display is lost or the wait broke (LastError)
};

// Runs the due timers, then returns the next event or blocks until one comes, a
// Wake() or the nearest timer. timeoutMs < 0 waits without limit. Initialises
// the layer (Backend::Auto) when nothing did.
uint32_t Wait(Event& out, int64_t timeoutMs);
// True when an event is queued or a timer is due (the caller then should Wait).
bool HasPending();
// Makes the current or next Wait return. Any thread; async-signal-safe.
void Wake();

// ---- Handler chains (main thread)

// Returns true when it handled the event: the chain stops there.
typedef bool (*Handler)(Event const& event, void* user);
// Newest handler first. kindMask: KindMask() bits. Returns the handler id (not 0).
uint32_t AddHandler(Target target, uint64_t targetId, uint32_t kindMask, Handler handler, void* user);
// Also from inside a handler; a removed handler is not called again.
void RemoveHandler(uint32_t handlerId);
// View chain, window chain, application chain. Returns true when handled.
bool Dispatch(Event const& event);

// ---- Timers: they run on the thread in Wait

typedef void (*TimerProc)(uint32_t timerId, void* user);
// First run after firstMs, then every intervalMs (0: once). Any thread. Returns
// the timer id (not 0).
uint32_t TimerStart(uint64_t firstMs, uint64_t intervalMs, TimerProc proc, void* user);
// Any thread, also from the timer's own proc. Unknown ids do nothing.
void TimerStop(uint32_t timerId);

// ---- Screen

// The area for windows on the current desktop (_NET_WORKAREA), else the screen.
[[nodiscard]] uint32_t WorkArea(IRect& out);

// ---- Windows and views (main thread: the thread that ran Init)
//
// Ids are never reused; 0 is none. Calls on an unknown id, or off the main thread,
// fail (1, or 0 for the id makers, or false) with LastError. A window is made
// hidden. Its content shows the views composed in order (later ones on top) over
// white; each view keeps the pixels it was last given, and the window keeps the
// composition, so that an uncovered window repaints without asking anyone.

enum class WindowStyle : uint32_t
{
    Framed = 0, // a top-level window with the window manager's frame and close box
    Bare = 1,   // no decorations (popups without title bar)
};

// content: the content rectangle in screen pixels (sizes at least 1).
uint64_t WinCreate(WindowStyle style, IRect const& content);
// Destroys the window and its views; their queued events are dropped.
void WinDestroy(uint64_t window);
// The frame (content plus the window manager's frame) in screen pixels. Both
// setters dispatch WindowBounds before they return when the bounds change.
[[nodiscard]] uint32_t WinSetFrame(uint64_t window, IRect const& frame);
[[nodiscard]] uint32_t WinSetContentSize(uint64_t window, int32_t width, int32_t height);
[[nodiscard]] uint32_t WinFrame(uint64_t window, IRect& out);
[[nodiscard]] uint32_t WinContent(uint64_t window, IRect& out);
// Centres the frame on the work area.
[[nodiscard]] uint32_t WinCenter(uint64_t window);
// The smallest content the window may have (at least 1 x 1): the display's size hints carry it,
// and a smaller size, asked by the program or by the user, becomes this one.
[[nodiscard]] uint32_t WinSetMinSize(uint64_t window, int32_t width, int32_t height);
[[nodiscard]] uint32_t WinSetTitle(uint64_t window, std::string const& utf8);
// Stays above the owner (0: none); modal asks the window manager to treat it so.
[[nodiscard]] uint32_t WinSetOwner(uint64_t window, uint64_t owner, bool modal);
[[nodiscard]] uint32_t WinShow(uint64_t window, bool activate);
[[nodiscard]] uint32_t WinHide(uint64_t window);
bool WinIsVisible(uint64_t window);
// True while the window has the keyboard focus.
bool WinIsActive(uint64_t window);
// The content as shown: read back from the display (X11) or the composition
// (headless); 0xffRRGGBB words, width x height.
[[nodiscard]] uint32_t WinCapture(uint64_t window, std::vector<uint32_t>& argb, int32_t& width,
                                  int32_t& height);

// A new view lies on top of the window's others, visible, with an empty frame;
// it gets one ViewDraw.
uint64_t ViewCreate(uint64_t window);
void ViewDestroy(uint64_t view);
// frame: in the window's content. A change of size queues one ViewDraw.
[[nodiscard]] uint32_t ViewSetFrame(uint64_t view, IRect const& frame);
[[nodiscard]] uint32_t ViewSetVisible(uint64_t view, bool visible);
// Marks the view for drawing and queues one ViewDraw (never two at once).
[[nodiscard]] uint32_t ViewInvalidate(uint64_t view);
// Dispatches ViewDraw at once when the view is marked; a queued one is dropped.
[[nodiscard]] uint32_t ViewRender(uint64_t view);
// Shows width x height pixels (0xAARRGGBB words, rows stridePx words apart) at the
// view's origin, cut to its frame. Alpha is not blended: the words are copied.
[[nodiscard]] uint32_t ViewPresent(uint64_t view, uint32_t const* argb, int32_t width, int32_t height,
                                   int32_t stridePx);

// ---- Alerts: modal, any thread; the caller releases its global lock first

enum class AlertLevel : uint32_t
{
    Note = 0,
    Caution = 1,
    Stop = 2,
};

struct AlertSpec
{
    AlertLevel level = AlertLevel::Note;
    std::string title;
    std::string text;
    std::vector<std::string> buttons; // at least one
    int32_t defaultIndex = 0;         // Return
    int32_t cancelIndex = -1;         // Escape and the close box; -1: none
    uint64_t parent = 0;              // the layer's window to stay above, 0: none
};

// Blocks until the user presses a button; pressed is its index.
[[nodiscard]] uint32_t Alert(AlertSpec const& spec, int32_t& pressed);

// ---- Pop-up menus (main thread)

struct MenuRow
{
    std::string text;
    bool enabled = true; // a disabled row shows greyed and cannot be chosen
};

// Shows the rows in the layer's own menu, its top-left corner at (x, y) in screen pixels, moved
// so that the menu stays on the screen, and tracks the pointer and the keyboard until it closes.
// chosen: the 1-based row, or 0 when the menu was dismissed (Escape, a click outside it). Meanwhile
// the other windows' input and the timers wait, and the wait hooks run around every blocking
// poll. No rows: nothing shows, chosen is 0.
[[nodiscard]] uint32_t MenuPopup(std::vector<MenuRow> const& rows, int32_t x, int32_t y, int32_t& chosen);

// ---- Opening locations with the desktop's programs (any thread)
//
// Each program is started with posix_spawnp, the text as its one argument, never through a
// shell, in a session of its own with its standard streams on the null device and every signal
// at its default. The wait for its exit is bounded (kOpenWaitMs) and runs the wait hooks; a
// program that still runs then counts as started and is reaped when it ends.

constexpr int64_t kOpenWaitMs = 10000;

// False for a text that the openers refuse without a start: empty, starting with "-" (which the
// program would read as an option), or holding a NUL byte (which would cut the argument).
bool CanOpen(std::string const& text);
// "xdg-open". 0 when it exited with 0 or still runs (status 0). 1 with LastError when it exited
// otherwise (status: its exit status, 128 + the signal that ended it), could not be started
// (status: the errno), or the text was refused without a start (CanOpen; status: EINVAL).
[[nodiscard]] uint32_t OpenWithSystem(std::string const& text, int32_t& status);
// The same with each program of $BROWSER (colon-separated) in turn, then "x-www-browser",
// until one opens the text; status: that of the last one tried.
[[nodiscard]] uint32_t OpenWithBrowser(std::string const& text, int32_t& status);
// Starts the program at path (it must hold a "/": no search) without arguments, started as
// above but not waited for. 1 with LastError (status: the errno; EINVAL for a path without "/"
// or with a NUL byte) when it cannot start.
[[nodiscard]] uint32_t StartDetached(std::string const& path, int32_t& status);

} // namespace TBPlat
