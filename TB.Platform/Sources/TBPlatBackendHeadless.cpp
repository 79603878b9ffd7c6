// The in-memory backend: events come from tests, alerts are answered by tests
// (or by their default button) and logged.
#include "TBPlatBackend.h"
#include "TBPlatformTest.h"

#include <cstdio>
#include <mutex>

namespace TBPlat
{

namespace
{

// The size of a common small screen, until a test sets another.
constexpr IRect kDefaultWorkArea{0, 0, 1024, 768};

class TBPlatBackendHeadless;
std::mutex g_activeMutex;
TBPlatBackendHeadless* g_active = nullptr;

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
        if (g_active == this)
            g_active = nullptr;
    }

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
        int32_t answer = spec.defaultIndex;
        if (!m_answers.empty())
        {
            answer = m_answers.front();
            m_answers.pop_front();
        }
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
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_log;
    }

    void ClearLog()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_log.clear();
    }

private:
    std::mutex m_mutex;
    std::deque<Event> m_inbox; // filled from any thread
    IRect m_workArea = kDefaultWorkArea;
    std::deque<int32_t> m_answers;
    std::vector<Test::AlertRecord> m_log;
};

// Runs f on the active headless backend under g_activeMutex, so that Shutdown
// cannot free it meanwhile.
template <typename F> uint32_t WithActive(F f)
{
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

uint32_t SetWorkArea(IRect const& area)
{
    return WithActive([&](TBPlatBackendHeadless& b) { b.SetWorkArea(area); });
}

uint32_t PushAlertAnswer(int32_t index)
{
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

} // namespace Test
} // namespace TBPlat
