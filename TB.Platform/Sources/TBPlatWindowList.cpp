/*
 * Keeps the windows and their views in two maps by id, with one counter giving ids to both, and 0
 * standing for none. Each window has a pixel store of exactly its content size, into which
 * _Compose paints the pictures handed over by Present before the backend shows them. Size changes
 * asked for by the program go through _Request and are announced at once, while those reported by
 * the display arrive in OnBounds and are queued. Deliver has the last word on a queued event: it
 * drops stale ones and fills in the draw area or the view under the mouse.
 */
#include "TBPlatWindowList.h"
#include "TBPlatBackend.h"

#include <algorithm>

namespace TBPlat
{

namespace
{

// X11 keeps sizes in 16 bits and positions in signed 16 bits; both backends keep
// the same limits so that tests see what a display would do.
constexpr int32_t kMaxSize = 16384;
constexpr int32_t kMinPos = -32768;
constexpr int32_t kMaxPos = 32767;
// The colour under the views.
constexpr uint32_t kBackground = 0xffffffffu;
// An outside change we never asked for clears the list; a display that drops
// answers must not grow it without end.
constexpr size_t kMaxRequested = 16;

// Edges are computed in 64 bits, because x + w may not fit in 32. Rectangles that merely touch
// give an empty one.
IRect Intersect(IRect const& a, IRect const& b)
{
    int64_t const x0 = std::max<int64_t>(a.x, b.x);
    int64_t const y0 = std::max<int64_t>(a.y, b.y);
    int64_t const x1 = std::min<int64_t>(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
    int64_t const y1 = std::min<int64_t>(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
    if (x1 <= x0 || y1 <= y0)
        return IRect{};
    return IRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

// An empty rectangle adds nothing, not even its position; otherwise a view without size would
// stretch the area to be repainted.
IRect Bounding(IRect const& a, IRect const& b)
{
    if (a.w <= 0 || a.h <= 0)
        return b;
    if (b.w <= 0 || b.h <= 0)
        return a;
    int64_t const x0 = std::min(a.x, b.x);
    int64_t const y0 = std::min(a.y, b.y);
    int64_t const x1 = std::max<int64_t>(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
    int64_t const y1 = std::max<int64_t>(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
    return IRect{int32_t(x0), int32_t(y0), int32_t(std::min<int64_t>(x1 - x0, INT32_MAX)),
                 int32_t(std::min<int64_t>(y1 - y0, INT32_MAX))};
}

// The right and bottom edges are outside: x 10 with w 5 covers 10 to 14, so neighbouring views
// never both claim a point.
bool Contains(IRect const& r, int32_t x, int32_t y)
{
    return x >= r.x && y >= r.y && int64_t(x) < int64_t(r.x) + r.w && int64_t(y) < int64_t(r.y) + r.h;
}

// A content is at least 1 x 1, so a store is never empty, and at most 16384 x 16384, which is 1
// GiB of pixels.
IRect ClampContent(IRect const& r)
{
    return IRect{std::clamp(r.x, kMinPos, kMaxPos), std::clamp(r.y, kMinPos, kMaxPos),
                 std::clamp(r.w, 1, kMaxSize), std::clamp(r.h, 1, kMaxSize)};
}

// The content no smaller than the window's minimum.
IRect AtLeastMinimum(IRect const& r, TBPlatWindow const& w)
{
    return IRect{r.x, r.y, std::max(r.w, w.minWidth), std::max(r.h, w.minHeight)};
}

bool IsMouse(EventKind kind)
{
    return kind == EventKind::MouseDown || kind == EventKind::MouseUp || kind == EventKind::MouseMove ||
           kind == EventKind::MouseDrag || kind == EventKind::MouseWheel;
}

// Kinds that only exist for a window of ours.
bool BelongsToWindow(EventKind kind)
{
    return IsMouse(kind) || kind == EventKind::WindowClose || kind == EventKind::WindowBounds ||
           kind == EventKind::WindowActivate || kind == EventKind::WindowDeactivate ||
           kind == EventKind::ViewDraw || kind == EventKind::KeyDown || kind == EventKind::KeyRepeat ||
           kind == EventKind::KeyUp;
}

Event WindowEvent(EventKind kind, TBPlatWindow const& w)
{
    Event e;
    e.kind = kind;
    e.window = w.id;
    e.timeMs = uint64_t(NowNs() / 1000000);
    return e;
}

// The record of an id; null when there is none, with LastError naming it when a kind is given.
template <class Record> Record* FindIn(std::map<uint64_t, Record>& records, uint64_t id, char const* kind)
{
    auto it = records.find(id);
    // Records of a std::map stay where they are while others come and go, so the pointer is good
    // until this very record is erased.
    if (it != records.end())
        return &it->second;
    if (kind != nullptr)
        SetLastError(std::string("no ") + kind + " " + std::to_string(id));
    return nullptr;
}

} // namespace

// Forgets the records without telling a backend. m_nextId goes on counting, so an old id never
// names a new window, and Deliver drops window events still queued for the old ones.
void TBPlatWindowList::Clear()
{
    m_windows.clear();
    m_views.clear();
    m_grabView = 0;
    m_grabWindow = 0;
    m_buttonsHeld = 0;
}

TBPlatWindow* TBPlatWindowList::Find(uint64_t id)
{
    return FindIn(m_windows, id, "window");
}

TBPlatWindow* TBPlatWindowList::FindNative(uint64_t native)
{
    for (auto& entry : m_windows)
        if (entry.second.native == native)
            return &entry.second;
    return nullptr;
}

TBPlatView* TBPlatWindowList::FindView(uint64_t id)
{
    return FindIn(m_views, id, "view");
}

// A copy in ascending order, so the caller may destroy windows while walking through it.
std::vector<uint64_t> TBPlatWindowList::Ids() const
{
    std::vector<uint64_t> ids;
    for (auto const& entry : m_windows)
        ids.push_back(entry.first);
    return ids;
}

uint32_t TBPlatWindowList::State(uint64_t id, Test::WindowState& out)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    out.id = w->id;
    out.style = w->style;
    out.frame = w->Frame();
    out.content = w->content;
    out.title = w->title;
    out.owner = w->owner;
    out.modal = w->modal;
    out.visible = w->visible;
    out.active = w->active;
    out.views = w->views;
    out.minWidth = w->minWidth;
    out.minHeight = w->minHeight;
    return 0;
}

// drawQueued tells that a ViewDraw is still in the queue, which may be so even after Render has
// done the drawing.
uint32_t TBPlatWindowList::ViewState(uint64_t id, Test::ViewState& out)
{
    TBPlatView* v = FindView(id);
    if (v == nullptr)
        return 1;
    out.id = v->id;
    out.window = v->window;
    out.frame = v->frame;
    out.visible = v->visible;
    out.presented = v->presented;
    out.drawQueued = v->queued;
    return 0;
}

uint64_t TBPlatWindowList::Create(TBPlatBackend& backend, WindowStyle style, IRect const& content)
{
    if (style != WindowStyle::Framed && style != WindowStyle::Bare)
    {
        SetLastError("unknown window style");
        return 0;
    }
    TBPlatWindow w;
    w.id = m_nextId;
    w.style = style;
    w.content = ClampContent(content);
    w.store.assign(size_t(w.content.w) * size_t(w.content.h), kBackground);
    // The record is still a local and moves into the map afterwards, so its address here does not
    // last. A failed creation uses up no id.
    if (backend.WinCreate(w) != 0)
        return 0;
    ++m_nextId;
    uint64_t const id = w.id;
    m_windows.emplace(id, std::move(w));
    return id;
}

void TBPlatWindowList::Destroy(TBPlatBackend& backend, uint64_t id)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return;
    // The views go with their window; _Compose and _ViewAt rely on each listed id being in
    // m_views, and a view relies on its window being in m_windows.
    for (uint64_t view : w->views)
        m_views.erase(view);
    if (m_grabWindow == id)
    {
        m_grabWindow = 0;
        m_grabView = 0;
        m_buttonsHeld = 0;
    }
    backend.WinDestroy(*w);
    m_windows.erase(id);
    // Owned windows outlive their owner: they are merely released, and are no longer modal.
    for (auto& entry : m_windows)
        if (entry.second.owner == id)
        {
            entry.second.owner = 0;
            entry.second.modal = false;
        }
}

// Takes over a new content and announces it with a WindowBounds event. With dispatch the handlers
// run before this returns and may destroy w, so a caller must not use w afterwards.
void TBPlatWindowList::_SetContent(TBPlatBackend& backend, TBPlatWindow& w, IRect const& content,
                                   bool dispatch)
{
    bool const resized = content.w != w.content.w || content.h != w.content.h;
    w.content = content;
    if (resized)
    {
        // The store has to get its new size before _Compose, which takes the row length from
        // content. A mere move keeps the pixels.
        w.store.assign(size_t(content.w) * size_t(content.h), kBackground);
        // The display exposes a resized window as a whole; nothing to show now.
        _Compose(backend, w, IRect{0, 0, content.w, content.h}, false);
    }
    Event e = WindowEvent(EventKind::WindowBounds, w);
    e.rect = w.Frame();
    if (dispatch)
        (void)TBPlat::Dispatch(e); // whether a handler took it changes nothing here
    else
        m_queue.push_back(e);
}

// The frame includes the decorations, which are taken off first. With extents of 4 left, right and
// bottom and 24 on top, the frame 100, 100, 408 x 328 gives the content 104, 124, 400 x 300.
uint32_t TBPlatWindowList::SetFrame(TBPlatBackend& backend, uint64_t id, IRect const& frame)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    TBPlatExtents const& x = w->extents;
    IRect const content =
        AtLeastMinimum(ClampContent(IRect{frame.x + x.left, frame.y + x.top, frame.w - x.left - x.right,
                                          frame.h - x.top - x.bottom}),
                       *w);
    // After clamping nothing may be left to change; then neither a request nor an event goes out.
    if (content == w->content)
        return 0;
    // The request comes first: it leaves the old content in the record, which _SetContent needs to
    // see whether the size changed.
    _Request(backend, *w, content);
    // Handlers of the bounds change may destroy the window: nothing touches it after.
    _SetContent(backend, *w, content, true);
    return 0;
}

uint32_t TBPlatWindowList::SetContentSize(TBPlatBackend& backend, uint64_t id, int32_t width, int32_t height)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    // Adds the extents that SetFrame takes off again, so the same limits apply and the frame keeps
    // its position.
    IRect frame = w->Frame();
    frame.w = width + w->extents.left + w->extents.right;
    frame.h = height + w->extents.top + w->extents.bottom;
    return SetFrame(backend, id, frame);
}

uint32_t TBPlatWindowList::Center(TBPlatBackend& backend, uint64_t id)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    IRect area;
    if (backend.WorkArea(area) != 0)
        return 1;
    IRect frame = w->Frame();
    // A frame 800 wide in an area of 1920 starts at 560. One larger than the area sticks out on
    // both sides: 2000 wide starts at -40.
    frame.x = int32_t(int64_t(area.x) + (int64_t(area.w) - frame.w) / 2);
    frame.y = int32_t(int64_t(area.y) + (int64_t(area.h) - frame.h) / 2);
    return SetFrame(backend, id, frame);
}

uint32_t TBPlatWindowList::SetMinSize(TBPlatBackend& backend, uint64_t id, int32_t width, int32_t height)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    // The minimum is at least 1 and no more than the largest size, so raising a content to it
    // never breaks the limits of ClampContent.
    w->minWidth = std::clamp(width, 1, kMaxSize);
    w->minHeight = std::clamp(height, 1, kMaxSize);
    backend.WinSizeHints(*w);
    // A window that is now too small grows from its top left corner; a larger one stays as it is.
    IRect const content = AtLeastMinimum(w->content, *w);
    if (content == w->content)
        return 0;
    _Request(backend, *w, content);
    _SetContent(backend, *w, content, true);
    return 0;
}

// Asks the display for a content and remembers it, so that OnBounds can tell the answer from a
// change made outside. The record itself is left unchanged.
void TBPlatWindowList::_Request(TBPlatBackend& backend, TBPlatWindow& w, IRect const& content)
{
    if (w.requested.size() >= kMaxRequested)
        w.requested.pop_front();
    w.requested.push_back(content);
    IRect const old = w.content;
    // The new content is lent to the record for the two backend calls only, since they are given
    // nothing but the window.
    w.content = content;
    backend.WinMoveResize(w);
    backend.WinSizeHints(w);
    w.content = old;
}

uint32_t TBPlatWindowList::SetTitle(TBPlatBackend& backend, uint64_t id, std::string const& title)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    w->title = title;
    backend.WinTitle(*w);
    return 0;
}

uint32_t TBPlatWindowList::SetOwner(TBPlatBackend& backend, uint64_t id, uint64_t owner, bool modal)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    TBPlatWindow const* o = nullptr;
    // An owner of 0 releases the window. The checks come before any write, so a refused owner
    // leaves the old one in place.
    if (owner != 0)
    {
        o = Find(owner);
        if (o == nullptr)
            return 1;
        if (owner == id)
        {
            SetLastError("a window cannot own itself");
            return 1;
        }
    }
    w->owner = owner;
    w->modal = modal;
    backend.WinOwner(*w, o);
    return 0;
}

uint32_t TBPlatWindowList::Show(TBPlatBackend& backend, uint64_t id, bool activate)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    // There is no early return for a window already visible, because the call may still be meant
    // to activate it.
    w->visible = true;
    backend.WinShow(*w, activate);
    return 0;
}

uint32_t TBPlatWindowList::Hide(TBPlatBackend& backend, uint64_t id)
{
    TBPlatWindow* w = Find(id);
    if (w == nullptr)
        return 1;
    if (!w->visible)
        return 0;
    w->visible = false;
    backend.WinHide(*w);
    return 0;
}

// Marks the view as needing a draw and keeps at most one ViewDraw for it in the queue. The event
// carries no area; Deliver fills in the size the view has by then.
void TBPlatWindowList::_QueueDraw(TBPlatView& v)
{
    v.invalid = true;
    if (v.queued)
        return;
    v.queued = true;
    Event e;
    e.kind = EventKind::ViewDraw;
    e.window = v.window;
    e.view = v.id;
    e.timeMs = uint64_t(NowNs() / 1000000);
    m_queue.push_back(e);
}

uint64_t TBPlatWindowList::CreateView(uint64_t window)
{
    TBPlatWindow* w = Find(window);
    if (w == nullptr)
        return 0;
    TBPlatView v;
    v.id = m_nextId++;
    v.window = window;
    // Views are painted in this order, so a new one lies on top of the others.
    w->views.push_back(v.id);
    // The local has been moved from, so the work goes on with the record in the map.
    TBPlatView& stored = m_views.emplace(v.id, std::move(v)).first->second;
    _QueueDraw(stored);
    return stored.id;
}

void TBPlatWindowList::DestroyView(TBPlatBackend& backend, uint64_t id)
{
    TBPlatView* v = FindView(id);
    if (v == nullptr)
        return;
    TBPlatWindow& w = m_windows.at(v->window);
    // Noted before the record goes away: this is the area that has to be repainted without the
    // view. A hidden view uncovers nothing.
    IRect const shown = v->visible ? v->frame : IRect{};
    w.views.erase(std::remove(w.views.begin(), w.views.end(), id), w.views.end());
    m_views.erase(id);
    // m_buttonsHeld stays, so the rest of a drag goes to no view rather than to whichever lies
    // below the pointer.
    if (m_grabView == id)
        m_grabView = 0;
    _Compose(backend, w, shown, true);
}

uint32_t TBPlatWindowList::SetViewFrame(TBPlatBackend& backend, uint64_t id, IRect const& frame)
{
    TBPlatView* v = FindView(id);
    if (v == nullptr)
        return 1;
    // Unlike a window, a view may have a width or height of 0.
    IRect const clamped{std::clamp(frame.x, kMinPos, kMaxPos), std::clamp(frame.y, kMinPos, kMaxPos),
                        std::clamp(frame.w, 0, kMaxSize), std::clamp(frame.h, 0, kMaxSize)};
    if (clamped == v->frame)
        return 0;
    bool const resized = clamped.w != v->frame.w || clamped.h != v->frame.h;
    IRect const old = v->frame;
    v->frame = clamped;
    // A move reuses the picture already presented; only a new size calls for a new one.
    if (resized)
        _QueueDraw(*v);
    // One pass covers both the place left and the place taken: 100 x 50 moved from x 0 to x 40
    // repaints 140 x 50.
    if (v->visible)
        _Compose(backend, m_windows.at(v->window), Bounding(old, clamped), true);
    return 0;
}

uint32_t TBPlatWindowList::SetViewVisible(TBPlatBackend& backend, uint64_t id, bool visible)
{
    TBPlatView* v = FindView(id);
    if (v == nullptr)
        return 1;
    if (v->visible == visible)
        return 0;
    v->visible = visible;
    // Serves both ways: _Compose paints the view when it is now visible, and otherwise what lies
    // below it.
    _Compose(backend, m_windows.at(v->window), v->frame, true);
    return 0;
}

uint32_t TBPlatWindowList::Invalidate(uint64_t id)
{
    TBPlatView* v = FindView(id);
    if (v == nullptr)
        return 1;
    _QueueDraw(*v);
    return 0;
}

// Draws a view at once instead of waiting for its queued event, and does nothing when it needs no
// drawing.
uint32_t TBPlatWindowList::Render(uint64_t id)
{
    TBPlatView* v = FindView(id);
    if (v == nullptr)
        return 1;
    if (!v->invalid)
        return 0;
    // Cleared before the handlers run, so an Invalidate from one of them is not lost.
    v->invalid = false; // the queued ViewDraw, if any, is dropped when it comes up
    Event e;
    e.kind = EventKind::ViewDraw;
    e.window = v->window;
    e.view = v->id;
    e.rect = IRect{0, 0, v->frame.w, v->frame.h};
    e.timeMs = uint64_t(NowNs() / 1000000);
    (void)TBPlat::Dispatch(e); // a view nobody draws keeps its pixels
    return 0;
}

// Takes a copy of the picture, so the caller's buffer is free again on return. The stride counts
// pixels, not bytes, and a null argb is accepted only for a picture without area.
uint32_t TBPlatWindowList::Present(TBPlatBackend& backend, uint64_t id, uint32_t const* argb, int32_t width,
                                   int32_t height, int32_t stridePx)
{
    TBPlatView* v = FindView(id);
    if (v == nullptr)
        return 1;
    if (width < 0 || height < 0 || width > kMaxSize || height > kMaxSize || stridePx < width ||
        (argb == nullptr && width > 0 && height > 0))
    {
        SetLastError("ViewPresent: bad size " + std::to_string(width) + " x " + std::to_string(height) +
                     ", stride " + std::to_string(stridePx));
        return 1;
    }
    // A smaller picture than the last uncovers what lies below the rest.
    IRect const before{v->frame.x, v->frame.y, std::min(v->width, v->frame.w),
                       std::min(v->height, v->frame.h)};
    // Rows are stored without the caller's padding: the row length in pixels is width, whatever
    // stridePx was.
    v->pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(argb + size_t(y) * size_t(stridePx), size_t(width),
                    v->pixels.data() + size_t(y) * size_t(width));
    // The picture may differ in size from the frame; _Compose then cuts it off or leaves
    // background, but never scales.
    v->width = width;
    v->height = height;
    v->presented = true;
    if (v->visible)
        _Compose(backend, m_windows.at(v->window),
                 Bounding(before, IRect{v->frame.x, v->frame.y, std::min(width, v->frame.w),
                                        std::min(height, v->frame.h)}),
                 true);
    return 0;
}

// Repaints the part r of the store, in content coordinates, from the background up through the
// views. The store has to match the content size already.
void TBPlatWindowList::_Compose(TBPlatBackend& backend, TBPlatWindow& w, IRect r, bool show)
{
    r = Intersect(r, IRect{0, 0, w.content.w, w.content.h});
    if (r.w <= 0 || r.h <= 0)
        return;
    size_t const stride = size_t(w.content.w);
    // Views need not cover the area, and pixels of a view that moved away have to vanish, so the
    // background goes first.
    for (int32_t y = r.y; y < r.y + r.h; ++y)
        std::fill_n(w.store.data() + size_t(y) * stride + size_t(r.x), size_t(r.w), kBackground);
    for (uint64_t id : w.views)
    {
        TBPlatView const& v = m_views.at(id);
        if (!v.visible || !v.presented)
            continue;
        // Limited by both the frame and the picture: a picture of 200 x 100 in a frame of 150 x
        // 120 shows 150 x 100. Pixels are copied, not blended, so a later view hides an earlier
        // one.
        IRect const shown = Intersect(
            r, IRect{v.frame.x, v.frame.y, std::min(v.width, v.frame.w), std::min(v.height, v.frame.h)});
        if (shown.w <= 0 || shown.h <= 0)
            continue;
        for (int32_t y = shown.y; y < shown.y + shown.h; ++y)
        {
            // A view at x -20 is first visible at x 0, so its rows are read from column 20.
            uint32_t const* from =
                v.pixels.data() + size_t(y - v.frame.y) * size_t(v.width) + size_t(shown.x - v.frame.x);
            std::copy_n(from, size_t(shown.w), w.store.data() + size_t(y) * stride + size_t(shown.x));
        }
    }
    // A hidden window still has its store kept up to date; only the display is left alone.
    if (show && w.visible)
        backend.WinPut(w, r);
}

uint64_t TBPlatWindowList::_ViewAt(TBPlatWindow const& w, int32_t x, int32_t y) const
{
    // Walks against the painting order, so the topmost view wins. The whole frame counts, even
    // where no picture has been presented; 0 means the bare window.
    for (auto it = w.views.rbegin(); it != w.views.rend(); ++it)
    {
        TBPlatView const& v = m_views.at(*it);
        if (v.visible && Contains(v.frame, x, y))
            return v.id;
    }
    return 0;
}

// Takes the display's word on where a window is, and sorts answers to our own requests from
// changes made outside.
void TBPlatWindowList::OnBounds(TBPlatBackend& backend, TBPlatWindow& w, IRect const& content,
                                TBPlatExtents const& extents)
{
    bool const extentsChanged = !(extents == w.extents);
    w.extents = extents;
    auto const asked = std::find(w.requested.begin(), w.requested.end(), content);
    // With A, B and C requested, a report of B settles A and B and leaves C waiting. The record
    // already holds C, so B is ignored rather than undoing the newer request.
    if (asked != w.requested.end())
    {
        // Our own request coming back, or an older one the newest already replaced.
        w.requested.erase(w.requested.begin(), asked + 1);
        if (!(content == w.content))
            return;
    }
    else
        w.requested.clear();
    // Smaller than the window may be: the display is asked back to the minimum, and the
    // window never has the smaller size.
    IRect const allowed = AtLeastMinimum(content, w);
    if (!(allowed == content))
        _Request(backend, w, allowed);
    if (allowed == w.content && !extentsChanged)
        return;
    // Queued, not dispatched: no handler can destroy the window while the display's report is
    // still being worked on.
    _SetContent(backend, w, allowed, false);
}

void TBPlatWindowList::OnFocus(TBPlatWindow& w, bool in)
{
    // A repeated report of the same focus makes no second event.
    if (w.active == in)
        return;
    w.active = in;
    m_queue.push_back(WindowEvent(in ? EventKind::WindowActivate : EventKind::WindowDeactivate, w));
}

// Completes a queued event just before it is handed out; false means that it is to be dropped.
bool TBPlatWindowList::Deliver(Event& event)
{
    if (event.kind == EventKind::ViewDraw)
    {
        TBPlatView* found = FindIn(m_views, event.view, nullptr);
        if (found == nullptr)
            return false;
        TBPlatView& v = *found;
        // The event has left the queue either way, so the next _QueueDraw has to add a new one.
        v.queued = false;
        // Render has drawn the view in the meantime.
        if (!v.invalid)
            return false;
        v.invalid = false;
        event.rect = IRect{0, 0, v.frame.w, v.frame.h};
        return true;
    }
    // Events without a window, and kinds not tied to one, pass as they are.
    if (event.window == 0 || !BelongsToWindow(event.kind))
        return true;
    TBPlatWindow const* found = FindIn(m_windows, event.window, nullptr);
    if (found == nullptr)
        return false; // destroyed since the display sent it
    if (!IsMouse(event.kind) || event.view != 0)
        return true;

    TBPlatWindow const& w = *found;
    // Button 1 is bit value 2, button 3 is 8. Numbers outside 1 to 31 count as no bit, which also
    // keeps the shift in range.
    uint32_t const bit = event.button >= 1 && event.button <= 31 ? 1u << event.button : 0;
    bool const grabbed = m_buttonsHeld != 0 && m_grabWindow == w.id;
    switch (event.kind)
    {
    case EventKind::MouseDown:
        // The first button pressed picks the view for all that follow until the last one is up.
        // Press 1, press 3, release 1: held goes 2, 10, 8, and the grab stays until 3 is released.
        if (!grabbed)
        {
            m_grabWindow = w.id;
            m_grabView = _ViewAt(w, event.x, event.y);
            m_buttonsHeld = 0;
        }
        m_buttonsHeld |= bit;
        event.view = m_grabView;
        break;
    case EventKind::MouseUp:
        // The view that got the press gets the release too, even when the pointer has left it.
        event.view = grabbed ? m_grabView : _ViewAt(w, event.x, event.y);
        if (grabbed)
        {
            m_buttonsHeld &= ~bit;
            if (m_buttonsHeld == 0)
                m_grabView = 0;
        }
        break;
    default:
        // Moves, drags and the wheel follow the grab as well; without one they go to the view
        // under the pointer.
        event.view = grabbed ? m_grabView : _ViewAt(w, event.x, event.y);
        break;
    }
    return true;
}

} // namespace TBPlat
