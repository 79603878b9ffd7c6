// The part of the platform layer that differs between X11 and the in-memory
// backend. Private to the layer.
#pragma once

#include "TBPlatCursor.h"
#include "TBPlatform.h"

#include <deque>
#include <memory>

namespace TBPlat
{

struct TBPlatWindow;
class TBPlatWindowList;

class TBPlatBackend
{
public:
    virtual ~TBPlatBackend() = default;

    virtual Backend Kind() const = 0;
    [[nodiscard]] virtual uint32_t Open() = 0;
    virtual void Close() = 0;
    // The descriptor Wait polls besides its wake-up; -1 for none.
    virtual int Descriptor() const = 0;
    // Moves what the platform has delivered into the queue without blocking.
    // 1 when the display is lost.
    [[nodiscard]] virtual uint32_t Pump(std::deque<Event>& queue) = 0;
    // Sends buffered requests before the waiting thread blocks.
    virtual void Flush() = 0;
    [[nodiscard]] virtual uint32_t WorkArea(IRect& out) = 0;
    [[nodiscard]] virtual uint32_t Alert(AlertSpec const& spec, int32_t& pressed) = 0;
    // Main thread, at least one row. What the other windows send meanwhile goes into queue.
    [[nodiscard]] virtual uint32_t MenuPopup(std::vector<MenuRow> const& rows, int32_t x, int32_t y,
                                             int32_t& chosen, std::deque<Event>& queue) = 0;

    // Windows (main thread). The window list keeps the records and the composition;
    // the backend shows them.
    [[nodiscard]] virtual uint32_t WinCreate(TBPlatWindow& w) = 0; // sets w.native
    virtual void WinDestroy(TBPlatWindow& w) = 0;
    virtual void WinMoveResize(TBPlatWindow& w) = 0; // to w.content
    // Tells the display the place, size and smallest size the window has now.
    virtual void WinSizeHints(TBPlatWindow& w) = 0;
    virtual void WinTitle(TBPlatWindow& w) = 0;
    virtual void WinOwner(TBPlatWindow& w, TBPlatWindow const* owner) = 0;
    virtual void WinShow(TBPlatWindow& w, bool activate) = 0;
    virtual void WinHide(TBPlatWindow& w) = 0;
    // Shows part r (content coordinates, inside it) of the composition.
    virtual void WinPut(TBPlatWindow& w, IRect const& r) = 0;
    [[nodiscard]] virtual uint32_t WinCapture(TBPlatWindow& w, std::vector<uint32_t>& argb, int32_t& width,
                                              int32_t& height) = 0;
    // Waits until the display has handled every request, and queues its answers.
    [[nodiscard]] virtual uint32_t Sync(std::deque<Event>& queue) = 0;
    // Any thread: every window shows the cursor from now on.
    virtual void ShowCursor(Cursor cursor) = 0;
};

std::unique_ptr<TBPlatBackend> MakeHeadlessBackend();
std::unique_ptr<TBPlatBackend> MakeX11Backend();
// XInitThreads and the process-wide Xlib settings, once.
void PrepareXlib();
// Whether the X server closed a connection's socket (or it failed), read from the socket alone:
// Xlib is not asked, as it would learn the loss only by failing inside a call.
bool X11HungUp(int fd);

// Failure reasons travel per thread, as the framework's error records do.
void SetLastError(std::string text);
// Monotonic clock in nanoseconds.
int64_t NowNs();
// True on the thread that runs Wait. Another thread that makes the backend read
// from the display connection must Wake() it: what it read sits in the backend's
// queue, where the waiting thread's poll cannot see it.
bool OnWaitingThread();
// The layer's windows; the backend reads them while it turns display events into
// the layer's.
TBPlatWindowList& GetWindowList();
// True on the thread that ran Init: windows and views live there.
bool OnMainThread();
// Blocks until fd (-1: none) is readable or timeoutMs (< 0: no limit) has passed, with the wait
// hooks around the poll. On the main thread a Wake() ends it too; the layer's call that waits
// gives it back when it returns, for the next Wait. 1 with LastError when the poll fails.
[[nodiscard]] uint32_t WaitReadable(int fd, int64_t timeoutMs);
// Wakes the next Wait when a WaitReadable of this thread took a wake-up.
void GiveBackWake();

// Gives back, as the layer's call that waits returns, the wake-ups taken meanwhile.
class TBPlatKeptWake
{
public:
    TBPlatKeptWake() = default;
    ~TBPlatKeptWake() { GiveBackWake(); }
    TBPlatKeptWake(TBPlatKeptWake const&) = delete;
    TBPlatKeptWake& operator=(TBPlatKeptWake const&) = delete;
};
// Any thread: hands the process-wide cursor to the backend in use.
void ShowCursorOnWindows(Cursor cursor);

// Typed text. The character of a keysym: 0x01000000 + U is U, Latin-1 keysyms are
// themselves, the older ones come from a table; 0 when it names no character.
uint32_t KeysymToUnicode(uint32_t keysym);
// The keysym that names one character (the Latin-1 one below 0x100).
uint32_t UnicodeKeysym(uint32_t cp);
// The character's UTF-8 in a key event's text; empty for 0, surrogates and beyond U+10FFFF.
void PutUtf8(uint32_t cp, char (&text)[8]);
// A text committed at once (an input method, a test) as one key event per character:
// base's fields, its kind for the first, KeyDown for the rest, each named by its own
// character's keysym. 1 when the text is not UTF-8 (nothing queued).
[[nodiscard]] uint32_t QueueTextEvents(Event const& base, char const* utf8, size_t length,
                                       std::deque<Event>& queue);

} // namespace TBPlat
