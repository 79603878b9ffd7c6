/*
 * Runs the layer's event loop and passes public calls on to one shared State: the chosen backend,
 * the event queue, handlers, timers and windows. Init opens the wake channel and then a backend;
 * many calls do this on demand through EnsureInit, and the thread whose Init succeeds becomes the
 * main thread that windows belong to. Wait runs due timers, pumps the backend into the queue and
 * either delivers an event or blocks in ppoll on the wake descriptor and the backend's. Wake ends
 * that block from another thread or a signal handler. Error texts are kept per thread, so
 * LastError must be read on the thread that failed.
 */
#include "TBPlatform.h"
#include "TBPlatBackend.h"
#include "TBPlatHandlerChain.h"
#include "TBPlatTimerList.h"
#include "TBPlatWindowList.h"
#include "TBPlatformTest.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace TBPlat
{

namespace
{

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSecond = 1000000000;
// Half of what int64_t holds in nanoseconds, so that adding the present time to the longest
// time-out cannot overflow.
constexpr int64_t kMaxTimeoutMs = INT64_MAX / kNsPerMs / 2;

// What the public calls share. The mutex serialises opening and closing the backend and is not
// recursive, so code that runs under it must not call Init, Shutdown, Current or
// ShowCursorOnWindows. The window list is bound to the queue, so what it posts lands where Wait
// takes events from.
struct State
{
    std::mutex initMutex;
    std::atomic<bool> initialised{false};
    Backend current = Backend::Auto;
    std::unique_ptr<TBPlatBackend> backend;
    std::deque<Event> queue; // the waiting thread's
    TBPlatHandlerChain handlers;
    TBPlatTimerList timers;
    TBPlatWindowList windows{queue};
    std::thread::id mainThread;
    WaitHook suspend = nullptr;
    WaitHook resume = nullptr;
    void* hookContext = nullptr;
};

// Never destroyed: workers and signal handlers may still call in during exit.
State& GetState()
{
    static State& state = *new State;
    return state;
}

// Plain global so that Wake stays async-signal-safe. Created once, never closed:
// a signal handler may write to it at any time.
std::atomic<int> g_wakeFd{-1};
thread_local std::string t_lastError;
// The timers' clock while a test drives it; negative: the monotonic clock.
std::atomic<int64_t> g_testClockNs{-1};
constexpr int kMaxClockRounds = 1000000;
// Set on the thread that waits; others must wake it when they add a timer.
thread_local bool t_waits = false;
// A wake-up that came during one of the layer's own blocking waits, to be given back after it.
thread_local bool t_wakeKept = false;

std::string ErrnoText(char const* what, int error)
{
    char buffer[256];
    char const* text = strerror_r(error, buffer, sizeof buffer);
    // The GNU strerror_r may return a fixed string and leave the buffer untouched, so the returned
    // pointer is used and not the buffer.
    return std::string(what) + ": " + text;
}

// A read takes the whole eventfd count and resets it to zero; the next one fails because the
// descriptor does not block, which ends the loop. Any number of wake-ups thus collapses into one.
void DrainWake()
{
    int fd = g_wakeFd.load();
    uint64_t count;
    while (fd >= 0 && read(fd, &count, sizeof count) == ssize_t(sizeof count))
    {
    }
}

// An unset or unknown value means Auto, so a misspelt name does not stop the start.
Backend FromEnvironment()
{
    char const* value = getenv("TB_PLATFORM");
    if (value == nullptr)
        return Backend::Auto;
    if (strcmp(value, "headless") == 0)
        return Backend::Headless;
    if (strcmp(value, "x11") == 0)
        return Backend::X11;
    return Backend::Auto;
}

// Picks the backend: an explicit argument beats the environment, which counts only for Auto. State
// is changed only after a backend has opened, so a failure leaves it as it was.
uint32_t Open(State& s, Backend wanted)
{
    if (wanted == Backend::Auto)
        wanted = FromEnvironment();
    if (wanted == Backend::X11 || wanted == Backend::Auto)
    {
        std::unique_ptr<TBPlatBackend> x11 = MakeX11Backend();
        if (x11->Open() == 0)
        {
            s.backend = std::move(x11);
            s.current = Backend::X11;
            return 0;
        }
        // X11 asked for by name, by the caller or the environment, must not turn into headless
        // silently; only Auto falls through.
        if (wanted == Backend::X11)
            return 1;
        // Told once per process, even when the layer is shut down and started again without a
        // display.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            fprintf(stderr, "No X display (%s): running headless, without windows.\n", LastError().c_str());
    }
    std::unique_ptr<TBPlatBackend> headless = MakeHeadlessBackend();
    if (headless->Open() != 0)
        return 1;
    s.backend = std::move(headless);
    s.current = Backend::Headless;
    return 0;
}

uint32_t EnsureInit()
{
    // Pairs with the release store in Init: a thread that sees true also sees the backend and the
    // main thread's id. Others go on to Init, where the mutex lets one of them do the work.
    if (GetState().initialised.load(std::memory_order_acquire))
        return 0;
    return Init(Backend::Auto);
}

} // namespace

void SetLastError(std::string text)
{
    t_lastError = std::move(text);
}

bool OnWaitingThread()
{
    return t_waits;
}

bool OnMainThread()
{
    return GetState().mainThread == std::this_thread::get_id();
}

TBPlatWindowList& GetWindowList()
{
    return GetState().windows;
}

void ShowCursorOnWindows(Cursor cursor)
{
    State& s = GetState();
    // Keeps the backend from being closed or replaced during the call. Before Init there is none,
    // and the cursor is dropped without an error.
    std::lock_guard<std::mutex> guard(s.initMutex);
    if (s.backend)
        s.backend->ShowCursor(cursor);
}

std::string LastError()
{
    return t_lastError;
}

int64_t NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

namespace
{
// The clock the timers run on: the test's while it drives one.
int64_t TimerNowNs()
{
    int64_t const test = g_testClockNs.load();
    return test >= 0 ? test : NowNs();
}
} // namespace

namespace
{
// Callers serialise it (the init mutex, or main before any other thread).
uint32_t OpenWakeChannel()
{
    if (g_wakeFd.load() >= 0)
        return 0;
    // Non-blocking on both sides: DrainWake can read until nothing is left, and a write from a
    // signal handler cannot hang on a full counter.
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
    {
        SetLastError(ErrnoText("eventfd", errno));
        return 1;
    }
    g_wakeFd.store(fd);
    return 0;
}
} // namespace

uint32_t Prepare()
{
    // Makes Wake work before a backend is open; without a descriptor it would do nothing and the
    // wake-up would be lost. The mutex also covers a race with Init over creating the descriptor.
    PrepareXlib();
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.initMutex);
    return OpenWakeChannel();
}

uint32_t Init(Backend backend)
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.initMutex);
    if (s.initialised.load())
    {
        // Auto accepts whatever runs, so repeated calls are harmless; naming the other backend
        // fails, for a switch needs Shutdown first.
        if (backend == Backend::Auto || backend == s.current)
            return 0;
        SetLastError("the platform layer already runs another backend");
        return 1;
    }
    if (OpenWakeChannel() != 0)
        return 1;
    if (Open(s, backend) != 0)
        return 1;
    // Stored before the flag, since a thread that sees the flag goes on to compare itself with
    // this id.
    s.mainThread = std::this_thread::get_id();
    s.initialised.store(true, std::memory_order_release);
    return 0;
}

// Returns the layer to its state before Init, so that a later call can start it again, perhaps
// with another backend or main thread. The wake descriptor stays open and is only emptied.
void Shutdown()
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.initMutex);
    if (s.backend)
    {
        // The windows go while the backend is still open, because Destroy needs it. Ids returns a
        // copy, so records may leave the list during the walk.
        for (uint64_t id : s.windows.Ids())
            s.windows.Destroy(*s.backend, id);
        s.backend->Close();
    }
    s.backend.reset();
    s.windows.Clear();
    // The empty id matches no running thread, so OnMainThread is false everywhere until the next
    // Init.
    s.mainThread = std::thread::id();
    s.current = Backend::Auto;
    s.queue.clear();
    s.handlers.Clear();
    s.timers.Clear();
    g_testClockNs.store(-1);
    s.suspend = nullptr;
    s.resume = nullptr;
    s.hookContext = nullptr;
    DrainWake();
    s.initialised.store(false);
}

Backend Current()
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.initMutex);
    return s.current;
}

void SetWaitHooks(WaitHook suspend, WaitHook resume, void* context)
{
    State& s = GetState();
    s.suspend = suspend;
    s.resume = resume;
    s.hookContext = context;
}

void Wake()
{
    int saved = errno; // may run in a signal handler
    int fd = g_wakeFd.load();
    if (fd >= 0)
    {
        uint64_t one = 1;
        // A full counter already means "wake up"; nothing else can fail here.
        ssize_t written = write(fd, &one, sizeof one);
        (void)written;
    }
    errno = saved;
}

// Pumps the backend but takes nothing out of the queue. True is only a hint: Deliver may still
// drop the queued event, and Wait then goes on waiting.
bool HasPending()
{
    if (EnsureInit() != 0)
        return false;
    State& s = GetState();
    // A lost display shows in the next Wait, which reports it.
    if (s.backend->Pump(s.queue) != 0)
        return true;
    return !s.queue.empty() || s.timers.AnyDue(TimerNowNs());
}

// Gives back one event, or kWaitNone after timers ran, a wake-up or the time-out; out means
// something only with kWaitEvent, since a dropped event may have been copied into it. Each round
// looks at timers, then events, then the deadline, so a time-out of 0 still handles what is ready.
uint32_t Wait(Event& out, int64_t timeoutMs)
{
    if (EnsureInit() != 0)
        return kWaitFailed;
    State& s = GetState();
    // Stays set for the thread's life, so timers it starts between two waits do not cause a
    // needless wake-up.
    t_waits = true;
    // A fixed point in time, so that rounds ended by dropped events or signals do not lengthen the
    // wait.
    int64_t const deadline =
        timeoutMs < 0 ? INT64_MAX : NowNs() + std::min(timeoutMs, kMaxTimeoutMs) * kNsPerMs;

    for (;;)
    {
        // Timer procs may quit the loop or post work: let the caller look first.
        if (s.timers.RunDue(TimerNowNs()) > 0)
            return kWaitNone;
        if (s.backend->Pump(s.queue) != 0)
            return kWaitFailed;
        if (s.queue.empty())
        {
            // Flushing may read events into the backend's own queue: look again,
            // for poll only sees what is still unread on the connection.
            s.backend->Flush();
            if (s.backend->Pump(s.queue) != 0)
                return kWaitFailed;
        }
        if (!s.queue.empty())
        {
            out = s.queue.front();
            s.queue.pop_front();
            if (!s.windows.Deliver(out))
                continue;
            return kWaitEvent;
        }

        int64_t const now = NowNs();
        if (deadline <= now)
            return kWaitNone;
        // Under a test clock the timers wait for the test, not for real time.
        int64_t const until =
            g_testClockNs.load() >= 0 ? deadline : std::min(deadline, s.timers.NextDeadline());
        // A timer came due since RunDue looked. Going round runs it; blocking here would pass
        // ppoll a zero or negative limit.
        if (until <= now)
            continue;

        pollfd fds[2] = {{g_wakeFd.load(), POLLIN, 0}, {s.backend->Descriptor(), POLLIN, 0}};
        // A backend without a connection gives a negative descriptor; then only the wake
        // descriptor is watched.
        nfds_t const count = fds[1].fd >= 0 ? 2 : 1;
        timespec limit;
        timespec* limitPtr = nullptr;
        if (until != INT64_MAX)
        {
            // With 1500000000 ns left this gives 1 s and 500000000 ns. Without any deadline the
            // pointer stays null and ppoll blocks until something happens.
            limit.tv_sec = time_t((until - now) / kNsPerSecond);
            limit.tv_nsec = long((until - now) % kNsPerSecond);
            limitPtr = &limit;
        }

        // The hooks enclose just the blocking call, so pumping, timers and delivery run with the
        // wait resumed.
        if (s.suspend != nullptr)
            s.suspend(s.hookContext);
        int ready = ppoll(fds, count, limitPtr, nullptr);
        // Read before the resume hook, which may change errno.
        int error = errno;
        if (s.resume != nullptr)
            s.resume(s.hookContext);

        if (ready < 0)
        {
            if (error == EINTR)
                continue;
            SetLastError(ErrnoText("poll", error));
            return kWaitFailed;
        }
        // The caller gets control back to look at whatever it was woken for. If the connection is
        // readable too, its data stays there for the Pump of the next Wait.
        if ((fds[0].revents & POLLIN) != 0)
        {
            DrainWake();
            return kWaitNone;
        }
        // The connection is readable or a timer is due: the next round takes it.
    }
}

uint32_t AddHandler(Target target, uint64_t targetId, uint32_t kindMask, Handler handler, void* user)
{
    return GetState().handlers.Add(target, targetId, kindMask, handler, user);
}

void RemoveHandler(uint32_t handlerId)
{
    GetState().handlers.Remove(handlerId);
}

bool Dispatch(Event const& event)
{
    return GetState().handlers.Dispatch(event);
}

uint32_t TimerStart(uint64_t firstMs, uint64_t intervalMs, TimerProc proc, void* user)
{
    uint32_t id = GetState().timers.Start(TimerNowNs(), firstMs, intervalMs, proc, user);
    // The waiting thread computes its poll limit before blocking; a timer added
    // elsewhere must make it compute again.
    if (!OnWaitingThread())
        Wake();
    return id;
}

void TimerStop(uint32_t timerId)
{
    GetState().timers.Stop(timerId);
}

uint32_t WorkArea(IRect& out)
{
    if (EnsureInit() != 0)
        return 1;
    return GetState().backend->WorkArea(out);
}

// The indices are checked before a backend is opened. With two buttons the default may be 0 or 1
// and the cancel index -1, 0 or 1; -1 names no button.
uint32_t Alert(AlertSpec const& spec, int32_t& pressed)
{
    int32_t const count = int32_t(std::min<size_t>(spec.buttons.size(), INT32_MAX));
    if (count == 0 || spec.defaultIndex < 0 || spec.defaultIndex >= count || spec.cancelIndex < -1 ||
        spec.cancelIndex >= count)
    {
        SetLastError("an alert needs at least one button and button indices in range");
        return 1;
    }
    if (EnsureInit() != 0)
        return 1;
    return GetState().backend->Alert(spec, pressed);
}

// Returns 0 when fd is readable, when time runs out and when a wake-up came, so the caller must
// look at fd and its own clock to tell them apart; 1 means that polling failed. Neither events nor
// timers are handled meanwhile.
uint32_t WaitReadable(int fd, int64_t timeoutMs)
{
    State& s = GetState();
    int64_t const deadline =
        timeoutMs < 0 ? INT64_MAX : NowNs() + std::min(timeoutMs, kMaxTimeoutMs) * kNsPerMs;
    // Only the main thread answers wake-ups; another thread must not take them from it.
    int const wakeFd = OnMainThread() ? g_wakeFd.load() : -1;
    for (;;)
    {
        int64_t const now = NowNs();
        if (deadline <= now)
            return 0;
        timespec limit;
        timespec* limitPtr = nullptr;
        if (deadline != INT64_MAX)
        {
            limit.tv_sec = time_t((deadline - now) / kNsPerSecond);
            limit.tv_nsec = long((deadline - now) % kNsPerSecond);
            limitPtr = &limit;
        }
        // ppoll skips an entry with a negative descriptor and leaves its revents at 0, so both
        // entries can be passed on any thread.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (s.suspend != nullptr)
            s.suspend(s.hookContext);
        int const ready = ppoll(fds, 2, limitPtr, nullptr);
        int const error = errno;
        if (s.resume != nullptr)
            s.resume(s.hookContext);
        // An interrupted call is no failure: the loop works out the time left and polls again. A
        // plain time-out also goes round and ends at the deadline check.
        if (ready < 0 && error != EINTR)
        {
            SetLastError(ErrnoText("poll", error));
            return 1;
        }
        if (ready > 0 && (fds[1].revents & POLLIN) != 0)
        {
            // Kept for the Wait after this one: what woke it is not for the caller.
            DrainWake();
            t_wakeKept = true;
            return 0;
        }
        if (ready > 0)
            return 0;
    }
}

// Must run on the thread that did the waiting, as the mark is per thread. Writing to the
// descriptor again makes the next Wait return at once; several kept wake-ups come back as one.
void GiveBackWake()
{
    if (t_wakeKept)
    {
        t_wakeKept = false;
        Wake();
    }
}

namespace
{
// Windows and views: initialised, and on the thread that ran Init.
TBPlatBackend* WindowBackend()
{
    if (EnsureInit() != 0)
        return nullptr;
    // Checked after EnsureInit, since a first call may itself start the layer and make this the
    // main thread. The window records have no lock of their own here and rely on this check.
    if (!OnMainThread())
    {
        SetLastError("windows and views belong to the main thread");
        return nullptr;
    }
    return GetState().backend.get();
}
} // namespace

uint64_t WinCreate(WindowStyle style, IRect const& content)
{
    TBPlatBackend* b = WindowBackend();
    // 0 stands for failure and cannot be mistaken for a window, as the list numbers from 1.
    return b != nullptr ? GetState().windows.Create(*b, style, content) : 0;
}

void WinDestroy(uint64_t window)
{
    if (TBPlatBackend* b = WindowBackend())
        GetState().windows.Destroy(*b, window);
}

uint32_t WinSetFrame(uint64_t window, IRect const& frame)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.SetFrame(*b, window, frame) : 1;
}

uint32_t WinSetContentSize(uint64_t window, int32_t width, int32_t height)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.SetContentSize(*b, window, width, height) : 1;
}

uint32_t WinFrame(uint64_t window, IRect& out)
{
    TBPlatWindow* w = WindowBackend() != nullptr ? GetState().windows.Find(window) : nullptr;
    if (w == nullptr)
        return 1;
    // Content at (100, 120) of 400 x 300 with extents 1 left, 1 right, 20 top and 1 bottom gives a
    // frame at (99, 100) of 402 x 321.
    out = w->Frame();
    return 0;
}

uint32_t WinContent(uint64_t window, IRect& out)
{
    TBPlatWindow* w = WindowBackend() != nullptr ? GetState().windows.Find(window) : nullptr;
    if (w == nullptr)
        return 1;
    out = w->content;
    return 0;
}

uint32_t WinCenter(uint64_t window)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.Center(*b, window) : 1;
}

uint32_t WinSetMinSize(uint64_t window, int32_t width, int32_t height)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.SetMinSize(*b, window, width, height) : 1;
}

uint32_t WinSetTitle(uint64_t window, std::string const& utf8)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.SetTitle(*b, window, utf8) : 1;
}

uint32_t WinSetOwner(uint64_t window, uint64_t owner, bool modal)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.SetOwner(*b, window, owner, modal) : 1;
}

uint32_t WinShow(uint64_t window, bool activate)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.Show(*b, window, activate) : 1;
}

uint32_t WinHide(uint64_t window)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.Hide(*b, window) : 1;
}

bool WinIsVisible(uint64_t window)
{
    TBPlatWindow* w = WindowBackend() != nullptr ? GetState().windows.Find(window) : nullptr;
    // An unknown window, a failed start and a wrong thread also read as not visible; LastError
    // holds the reason.
    return w != nullptr && w->visible;
}

bool WinIsActive(uint64_t window)
{
    TBPlatWindow* w = WindowBackend() != nullptr ? GetState().windows.Find(window) : nullptr;
    return w != nullptr && w->active;
}

uint32_t WinCapture(uint64_t window, std::vector<uint32_t>& argb, int32_t& width, int32_t& height)
{
    TBPlatBackend* b = WindowBackend();
    // The window is looked up only once there is a backend, so a window found below also means
    // that b is set.
    TBPlatWindow* w = b != nullptr ? GetState().windows.Find(window) : nullptr;
    return w != nullptr ? b->WinCapture(*w, argb, width, height) : 1;
}

uint64_t ViewCreate(uint64_t window)
{
    return WindowBackend() != nullptr ? GetState().windows.CreateView(window) : 0;
}

void ViewDestroy(uint64_t view)
{
    if (TBPlatBackend* b = WindowBackend())
        GetState().windows.DestroyView(*b, view);
}

uint32_t ViewSetFrame(uint64_t view, IRect const& frame)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.SetViewFrame(*b, view, frame) : 1;
}

uint32_t ViewSetVisible(uint64_t view, bool visible)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.SetViewVisible(*b, view, visible) : 1;
}

uint32_t ViewInvalidate(uint64_t view)
{
    return WindowBackend() != nullptr ? GetState().windows.Invalidate(view) : 1;
}

uint32_t ViewRender(uint64_t view)
{
    return WindowBackend() != nullptr ? GetState().windows.Render(view) : 1;
}

uint32_t MenuPopup(std::vector<MenuRow> const& rows, int32_t x, int32_t y, int32_t& chosen)
{
    TBPlatBackend* b = WindowBackend();
    if (b == nullptr)
        return 1;
    // Set before the early return, so that an empty menu succeeds with nothing chosen. When there
    // is no backend, chosen is left as it was.
    chosen = 0;
    if (rows.empty())
        return 0;
    // A named object, not a temporary, so that it lives until the backend's pop-up has returned.
    TBPlatKeptWake const kept;
    // The backend gets the queue as well, so events that are not the menu's can be kept for the
    // next Wait.
    return b->MenuPopup(rows, x, y, chosen, GetState().queue);
}

uint32_t ViewPresent(uint64_t view, uint32_t const* argb, int32_t width, int32_t height, int32_t stridePx)
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? GetState().windows.Present(*b, view, argb, width, height, stridePx) : 1;
}

namespace Test
{

std::vector<uint64_t> Windows()
{
    if (WindowBackend() == nullptr)
        return {};
    return GetState().windows.Ids();
}

uint32_t GetWindow(uint64_t window, WindowState& out)
{
    return WindowBackend() != nullptr ? GetState().windows.State(window, out) : 1;
}

uint32_t GetView(uint64_t view, ViewState& out)
{
    return WindowBackend() != nullptr ? GetState().windows.ViewState(view, out) : 1;
}

uint32_t Sync()
{
    TBPlatBackend* b = WindowBackend();
    return b != nullptr ? b->Sync(GetState().queue) : 1;
}

void UseTestClock(bool on)
{
    // Starts from the real time, so that deadlines of timers already running keep their distance.
    // Turning it off goes back to the monotonic clock.
    g_testClockNs.store(on ? NowNs() : -1);
}

// Moves the test clock on and runs the timers that come due, on the calling thread and without
// sleeping. With one-shot timers due in 10 and 30 ms, an advance of 50 runs them at clock times 10
// and 30 and leaves the clock at 50.
uint32_t AdvanceClock(int64_t ms)
{
    int64_t const now = g_testClockNs.load();
    if (now < 0)
    {
        SetLastError("no test clock");
        return 1;
    }
    // A negative step counts as 0: the clock does not go back, but timers already due still run.
    int64_t const target = now + std::max<int64_t>(0, std::min(ms, kMaxTimeoutMs)) * kNsPerMs;
    State& s = GetState();
    // Each deadline on the way in time order; a timer that restarts itself without delay ends
    // the walk after many rounds instead of holding the test forever.
    for (int round = 0; round < kMaxClockRounds; round++)
    {
        // Asked anew each round, because a timer proc may have started or stopped others.
        int64_t const next = s.timers.NextDeadline();
        if (next > target)
            break;
        // An overdue timer has a deadline before the present clock; the larger value keeps the
        // clock from running backwards.
        g_testClockNs.store(std::max(next, g_testClockNs.load()));
        (void)s.timers.RunDue(g_testClockNs.load());
    }
    // The last deadline usually lies before the target, so the rest of the way is made up here.
    g_testClockNs.store(target);
    return 0;
}

} // namespace Test

} // namespace TBPlat
