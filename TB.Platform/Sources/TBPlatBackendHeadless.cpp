// The in-memory backend: events come from tests, alerts and pop-up menus are answered
// by tests (or by the alert's default button, and dismissed) and logged.
#include "TBPlatBackend.h"
#include "TBPlatWindowList.h"
#include "TBPlatformTest.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace TBPlat
{

namespace
{

// The size of a common small screen, until a test sets another.
constexpr IRect kDefaultWorkArea{0, 0, 1024, 768};

class TBPlatBackendHeadless;
// Guards g_active alone. WithActive holds it while a backend method takes m_mutex, so the order is
// g_activeMutex first, then m_mutex; taking them the other way round could deadlock.
std::mutex g_activeMutex;
TBPlatBackendHeadless* g_active = nullptr;

// Two sides meet here: the layer calls the overrides, tests reach the same object through
// WithActive. They exchange events, answers and logs through the members under m_mutex, so a test
// may prepare answers on one thread while another shows an alert.
class TBPlatBackendHeadless final : public TBPlatBackend
{
public:
    Backend Kind() const override { return Backend::Headless; }

    uint32_t Open() override
    {
        std::lock_guard<std::mutex> guard(g_activeMutex);
        g_active = this;
        return 0;
    }

    void Close() override
    {
        std::lock_guard<std::mutex> guard(g_activeMutex);
        // A backend opened later may have taken the place already; closing this one must not
        // unhook it.
        if (g_active == this)
            g_active = nullptr;
    }

    // With nothing to poll, an injected event cannot end a wait by itself, which is why the Test
    // functions call Wake() after Inject.
    int Descriptor() const override { return -1; }

    uint32_t Pump(std::deque<Event>& queue) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        while (!m_inbox.empty())
        {
            queue.push_back(m_inbox.front());
            m_inbox.pop_front();
        }
        return 0;
    }

    void Flush() override {}

    uint32_t WorkArea(IRect& out) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        out = m_workArea;
        return 0;
    }

    uint32_t Alert(AlertSpec const& spec, int32_t& pressed) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A queued answer wins over the default and serves one alert. With defaultIndex 0 and a
        // queue of {1}, the first alert returns 1 and the next one returns 0.
        int32_t answer = spec.defaultIndex;
        if (!m_answers.empty())
        {
            answer = m_answers.front();
            m_answers.pop_front();
        }
        // The default is checked too, so an alert without buttons fails. A bad queued answer is
        // already used up by now; nothing is logged and pressed keeps its value.
        if (answer < 0 || size_t(answer) >= spec.buttons.size())
        {
            SetLastError("the answer given for the alert names no button of it");
            return 1;
        }
        // Nobody sees a headless alert: the console keeps what it said.
        fprintf(stderr, "[alert] %s: %s -> %s\n", spec.title.c_str(), spec.text.c_str(),
                spec.buttons[size_t(answer)].c_str());
        m_log.push_back(Test::AlertRecord{spec, answer});
        pressed = answer;
        return 0;
    }

    uint32_t MenuPopup(std::vector<MenuRow> const& rows, int32_t x, int32_t y, int32_t& chosen,
                       std::deque<Event>&) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Rows count from 1 here, and 0 means dismissed without a choice.
        int32_t answer = 0;
        if (!m_menuAnswers.empty())
        {
            answer = m_menuAnswers.front();
            m_menuAnswers.pop_front();
        }
        // The row count itself is a valid answer, hence > and not >=: with three rows, 3 picks
        // rows[2] and 4 fails.
        if (answer < 0 || size_t(answer) > rows.size())
        {
            SetLastError("the answer given for the pop-up menu names no row of it");
            return 1;
        }
        // A disabled row cannot be chosen, so picking one counts as a dismissal; the log then
        // shows 0 and not the row the test asked for.
        if (answer > 0 && !rows[size_t(answer) - 1].enabled)
            answer = 0;
        m_menuLog.push_back(Test::MenuRecord{rows, x, y, answer});
        chosen = answer;
        return 0;
    }

    uint32_t WinCreate(TBPlatWindow& w) override
    {
        // No display hands out a handle, so the layer's id doubles as the native one.
        w.native = w.id;
        return 0;
    }

    void WinDestroy(TBPlatWindow&) override {}
    void WinMoveResize(TBPlatWindow&) override {}
    void WinSizeHints(TBPlatWindow&) override {}
    void WinTitle(TBPlatWindow&) override {}
    void WinOwner(TBPlatWindow&, TBPlatWindow const*) override {}

    void WinShow(TBPlatWindow& w, bool activate) override
    {
        if (activate)
            Activate(w.id);
    }

    // No server reports the loss of focus for a hidden window, so it is told to the list here. No
    // other window gets the focus in its place.
    void WinHide(TBPlatWindow& w) override { GetWindowList().OnFocus(w, false); }
    // The composition is what a display would show.
    void WinPut(TBPlatWindow&, IRect const&) override {}

    uint32_t WinCapture(TBPlatWindow& w, std::vector<uint32_t>& argb, int32_t& width,
                        int32_t& height) override
    {
        argb.resize(w.store.size());
        for (size_t i = 0; i < argb.size(); ++i)
            argb[i] = w.store[i] | 0xff000000u; // a display keeps no alpha
        width = w.content.w;
        height = w.content.h;
        return 0;
    }

    // There are no requests in flight to wait for; delivering the inbox is the whole job.
    uint32_t Sync(std::deque<Event>& queue) override { return Pump(queue); }
    void ShowCursor(Cursor) override {}

    // The focus goes to one window of ours, or to none (0).
    static void Activate(uint64_t id)
    {
        TBPlatWindowList& list = GetWindowList();
        // The others lose the focus before the new window gains it, so the list does not see two
        // focused windows at once. With id 0 the loop covers every listed window and none gains
        // the focus.
        for (uint64_t other : list.Ids())
            if (other != id)
                list.OnFocus(*list.Find(other), false);
        if (TBPlatWindow* w = id != 0 ? list.Find(id) : nullptr)
            list.OnFocus(*w, true);
    }

    void Inject(Event const& event)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_inbox.push_back(event);
    }

    void SetWorkArea(IRect const& area)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_workArea = area;
    }

    void PushAnswer(int32_t index)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_answers.push_back(index);
    }

    std::vector<Test::AlertRecord> Log()
    {
        // The copy is made under the lock, so the caller can read it while further alerts are
        // logged.
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_log;
    }

    void ClearLog()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_log.clear();
    }

    void PushMenuAnswer(int32_t row)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_menuAnswers.push_back(row);
    }

    std::vector<Test::MenuRecord> MenuLog()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_menuLog;
    }

    void ClearMenuLog()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_menuLog.clear();
    }

private:
    // Guards all the members below.
    std::mutex m_mutex;
    std::deque<Event> m_inbox; // filled from any thread
    IRect m_workArea = kDefaultWorkArea;
    // Button indices counted from 0, used in the order they were pushed.
    std::deque<int32_t> m_answers;
    std::vector<Test::AlertRecord> m_log;
    // Row numbers counted from 1, with 0 for a dismissal.
    std::deque<int32_t> m_menuAnswers;
    std::vector<Test::MenuRecord> m_menuLog;
};

// Runs f on the active headless backend under g_activeMutex, so that Shutdown
// cannot free it meanwhile.
template <typename F> uint32_t WithActive(F f)
{
    // Held for the whole of f. The mutex is not recursive, so f must not come back to WithActive,
    // Open or Close on this thread.
    std::lock_guard<std::mutex> guard(g_activeMutex);
    if (g_active == nullptr)
    {
        SetLastError("the headless backend is not in use");
        return 1;
    }
    f(*g_active);
    return 0;
}

} // namespace

std::unique_ptr<TBPlatBackend> MakeHeadlessBackend()
{
    return std::make_unique<TBPlatBackendHeadless>();
}

namespace Test
{

uint32_t Inject(Event const& event)
{
    if (WithActive([&](TBPlatBackendHeadless& b) { b.Inject(event); }) != 0)
        return 1;
    Wake();
    return 0;
}

uint32_t InjectText(uint64_t window, std::string const& utf8)
{
    Event base;
    base.kind = EventKind::KeyDown;
    base.window = window;
    base.timeMs = uint64_t(NowNs() / 1000000);
    std::deque<Event> downs;
    // The whole text is converted before anything is injected, so malformed UTF-8 leaves the inbox
    // as it was.
    if (QueueTextEvents(base, utf8.data(), utf8.size(), downs) != 0)
        return 1;
    uint32_t const failed = WithActive(
        [&](TBPlatBackendHeadless& b)
        {
            for (Event const& down : downs)
            {
                b.Inject(down);
                // The release repeats the press's keysym and text. "ab" arrives as a down, a up, b
                // down, b up.
                Event up = down;
                up.kind = EventKind::KeyUp;
                b.Inject(up);
            }
        });
    if (failed != 0)
        return 1;
    // One wake-up after the whole text is enough, as Pump empties the inbox in one go.
    Wake();
    return 0;
}

uint32_t SetWorkArea(IRect const& area)
{
    return WithActive([&](TBPlatBackendHeadless& b) { b.SetWorkArea(area); });
}

uint32_t PushAlertAnswer(int32_t index)
{
    // The index is not checked here, since the alert it will meet is not known yet; a bad one
    // makes that later Alert call fail.
    return WithActive([&](TBPlatBackendHeadless& b) { b.PushAnswer(index); });
}

std::vector<AlertRecord> AlertLog()
{
    std::vector<AlertRecord> log;
    // Without the headless backend there is no log: an empty one says that.
    (void)WithActive([&](TBPlatBackendHeadless& b) { log = b.Log(); });
    return log;
}

void ClearAlertLog()
{
    (void)WithActive([](TBPlatBackendHeadless& b) { b.ClearLog(); });
}

uint32_t PushMenuAnswer(int32_t row)
{
    return WithActive([&](TBPlatBackendHeadless& b) { b.PushMenuAnswer(row); });
}

std::vector<MenuRecord> MenuLog()
{
    // Stays empty when no menu was logged and also when the headless backend is not in use;
    // LastError is set in the second case.
    std::vector<MenuRecord> log;
    (void)WithActive([&](TBPlatBackendHeadless& b) { log = b.MenuLog(); });
    return log;
}

void ClearMenuLog()
{
    (void)WithActive([](TBPlatBackendHeadless& b) { b.ClearMenuLog(); });
}

namespace
{
// The window, on the headless backend and the main thread; null with LastError.
TBPlatWindow* UserWindow(uint64_t window)
{
    // The empty function makes this a plain test for an active headless backend, with LastError
    // set if there is none.
    if (WithActive([](TBPlatBackendHeadless&) {}) != 0)
        return nullptr;
    if (!OnMainThread())
    {
        SetLastError("windows and views belong to the main thread");
        return nullptr;
    }
    return GetWindowList().Find(window);
}
} // namespace

uint32_t UserSetFrame(uint64_t window, IRect const& frame)
{
    TBPlatWindow* w = UserWindow(window);
    if (w == nullptr)
        return 1;
    // The frame includes the borders, the list wants the content. A frame of 400 x 300 at (100,
    // 100) with extents left 4, right 4, top 24 and bottom 4 gives content of 392 x 272 at (104,
    // 124).
    IRect const content{frame.x + w->extents.left, frame.y + w->extents.top,
                        frame.w - w->extents.left - w->extents.right,
                        frame.h - w->extents.top - w->extents.bottom};
    // A frame no larger than its borders would give a zero or negative content size.
    if (content.w < 1 || content.h < 1)
    {
        SetLastError("a window manager keeps windows at least 1 x 1");
        return 1;
    }
    // Stays 1 if the backend went away since UserWindow looked.
    uint32_t result = 1;
    (void)WithActive(
        [&](TBPlatBackendHeadless& b)
        {
            // Runs under g_activeMutex, so nothing OnBounds leads to may call WithActive on this
            // thread.
            GetWindowList().OnBounds(b, *w, content, w->extents);
            result = 0;
        });
    return result;
}

uint32_t UserClose(uint64_t window)
{
    TBPlatWindow* w = UserWindow(window);
    if (w == nullptr)
        return 1;
    Event e;
    e.kind = EventKind::WindowClose;
    e.window = window;
    e.timeMs = uint64_t(NowNs() / 1000000);
    // Posts the request alone; the window is not destroyed or hidden here.
    GetWindowList().Post(e);
    return 0;
}

uint32_t UserActivate(uint64_t window)
{
    // 0 names no window and means that none shall have the focus, so it skips the lookup and gets
    // its own check for the backend below.
    if (window != 0 && UserWindow(window) == nullptr)
        return 1;
    if (window == 0 && WithActive([](TBPlatBackendHeadless&) {}) != 0)
        return 1;
    // Activate works on the window list and needs no backend object, so it runs without
    // g_activeMutex.
    TBPlatBackendHeadless::Activate(window);
    return 0;
}

} // namespace Test
} // namespace TBPlat
