// The layer's windows and views, shared by both backends: their records, the
// per-window composition of the views' last pixels, hit-testing of mouse events,
// coalesced ViewDraw events and bounds bookkeeping. Private to the layer; main
// thread only.
#pragma once

#include "TBPlatform.h"
#include "TBPlatformTest.h"

#include <deque>
#include <map>
#include <vector>

namespace TBPlat
{

class TBPlatBackend;

// What the window manager adds around the content.
struct TBPlatExtents
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

inline bool operator==(TBPlatExtents const& a, TBPlatExtents const& b)
{
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

struct TBPlatView
{
    uint64_t id = 0;
    uint64_t window = 0;
    IRect frame;
    bool visible = true;
    std::vector<uint32_t> pixels; // the last presented, width x height
    int32_t width = 0;
    int32_t height = 0;
    bool presented = false;
    bool invalid = false; // wants a ViewDraw
    bool queued = false;  // a ViewDraw for it sits in the queue
};

struct TBPlatWindow
{
    uint64_t id = 0;
    WindowStyle style = WindowStyle::Framed;
    IRect content; // screen pixels
    TBPlatExtents extents;
    std::string title;
    uint64_t owner = 0;
    bool modal = false;
    bool visible = false;
    bool active = false;
    std::vector<uint64_t> views; // bottom first
    std::vector<uint32_t> store; // the composition, content.w x content.h
    uint64_t native = 0;         // the backend's handle
    bool focusOnMap = false;     // X11: focus once the server has mapped it
    std::deque<IRect> requested; // content rectangles asked of the display, not yet seen back
    int32_t minWidth = 1;        // the smallest content
    int32_t minHeight = 1;

    IRect Frame() const
    {
        return IRect{content.x - extents.left, content.y - extents.top,
                     content.w + extents.left + extents.right, content.h + extents.top + extents.bottom};
    }
};

class TBPlatWindowList
{
public:
    explicit TBPlatWindowList(std::deque<Event>& queue) : m_queue(queue) {}

    // Forgets every window without asking the backend (it is gone).
    void Clear();

    uint64_t Create(TBPlatBackend& backend, WindowStyle style, IRect const& content);
    void Destroy(TBPlatBackend& backend, uint64_t id);
    uint32_t SetFrame(TBPlatBackend& backend, uint64_t id, IRect const& frame);
    uint32_t SetContentSize(TBPlatBackend& backend, uint64_t id, int32_t width, int32_t height);
    uint32_t Center(TBPlatBackend& backend, uint64_t id);
    uint32_t SetMinSize(TBPlatBackend& backend, uint64_t id, int32_t width, int32_t height);
    uint32_t SetTitle(TBPlatBackend& backend, uint64_t id, std::string const& title);
    uint32_t SetOwner(TBPlatBackend& backend, uint64_t id, uint64_t owner, bool modal);
    uint32_t Show(TBPlatBackend& backend, uint64_t id, bool activate);
    uint32_t Hide(TBPlatBackend& backend, uint64_t id);

    uint64_t CreateView(uint64_t window);
    void DestroyView(TBPlatBackend& backend, uint64_t id);
    uint32_t SetViewFrame(TBPlatBackend& backend, uint64_t id, IRect const& frame);
    uint32_t SetViewVisible(TBPlatBackend& backend, uint64_t id, bool visible);
    uint32_t Invalidate(uint64_t id);
    uint32_t Render(uint64_t id);
    uint32_t Present(TBPlatBackend& backend, uint64_t id, uint32_t const* argb, int32_t width, int32_t height,
                     int32_t stridePx);

    // Lookups; null (with LastError) for unknown ids.
    TBPlatWindow* Find(uint64_t id);
    TBPlatWindow* FindNative(uint64_t native);
    TBPlatView* FindView(uint64_t id);
    std::vector<uint64_t> Ids() const;
    uint32_t State(uint64_t id, Test::WindowState& out);
    uint32_t ViewState(uint64_t id, Test::ViewState& out);

    // What the display or the user did. Bounds from outside: a rectangle the layer
    // asked for and has already reported is dropped, another change is queued.
    void OnBounds(TBPlatBackend& backend, TBPlatWindow& w, IRect const& content,
                  TBPlatExtents const& extents);
    void OnFocus(TBPlatWindow& w, bool in);
    void Post(Event const& event) { m_queue.push_back(event); }

    // Called for each event taken from the queue: fills in the view of mouse
    // events, drops events of destroyed windows and views and superseded
    // ViewDraw events. False: drop it.
    bool Deliver(Event& event);

private:
    // Composes part r of the window (content coordinates), and shows it when asked.
    void _Compose(TBPlatBackend& backend, TBPlatWindow& w, IRect r, bool show);
    void _SetContent(TBPlatBackend& backend, TBPlatWindow& w, IRect const& content, bool dispatch);
    void _QueueDraw(TBPlatView& v);
    // Asks the display for a new content rectangle, remembered so that its report is known.
    void _Request(TBPlatBackend& backend, TBPlatWindow& w, IRect const& content);
    // The topmost visible view of the window at (x, y) in its content; 0 when none.
    uint64_t _ViewAt(TBPlatWindow const& w, int32_t x, int32_t y) const;

    std::deque<Event>& m_queue;
    std::map<uint64_t, TBPlatWindow> m_windows;
    std::map<uint64_t, TBPlatView> m_views;
    uint64_t m_nextId = 1; // windows and views share the numbers
    // The view that took the press while buttons are held (the implicit grab).
    uint64_t m_grabView = 0;
    uint64_t m_grabWindow = 0;
    uint32_t m_buttonsHeld = 0;
};

} // namespace TBPlat
