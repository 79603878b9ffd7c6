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
    int32_t x = 0;       // pointer position in the view (else the window)
    int32_t y = 0;
    uint32_t button = 0; // 1 primary, 2 secondary, 3 middle
    int32_t wheel = 0;   // steps, positive away from the user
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
// they run on the waiting thread around each blocking poll and nowhere else.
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
    uint64_t parent = 0;              // window to stay above, 0: none
};

// Blocks until the user presses a button; pressed is its index.
[[nodiscard]] uint32_t Alert(AlertSpec const& spec, int32_t& pressed);

} // namespace TBPlat
