#include "TBPlatTimerList.h"

#include <algorithm>
#include <climits>

namespace TBPlat
{

namespace
{
constexpr int64_t kNsPerMs = 1000000;
// Keeps now + delay far from overflow for absurd delays (about 292 years).
constexpr uint64_t kMaxDelayMs = uint64_t(INT64_MAX / kNsPerMs / 2);

int64_t MsToNs(uint64_t ms)
{
    return int64_t(std::min(ms, kMaxDelayMs)) * kNsPerMs;
}
} // namespace

uint32_t TBPlatTimerList::Start(int64_t nowNs, uint64_t firstMs, uint64_t intervalMs, TimerProc proc,
                                void* user)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    uint32_t id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    m_timers.push_back(Timer{id, nowNs + MsToNs(firstMs), MsToNs(intervalMs), proc, user});
    return id;
}

void TBPlatTimerList::Stop(uint32_t id)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_timers.erase(
        std::remove_if(m_timers.begin(), m_timers.end(), [id](Timer const& t) { return t.id == id; }),
        m_timers.end());
}

void TBPlatTimerList::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_timers.clear();
}

uint32_t TBPlatTimerList::RunDue(int64_t nowNs)
{
    // Timers started by a proc during this round wait for the next one, so a proc
    // that restarts itself with a zero delay cannot keep the round going.
    std::vector<std::pair<int64_t, uint32_t>> due;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (Timer const& t : m_timers)
            if (t.dueNs <= nowNs)
                due.emplace_back(t.dueNs, t.id);
    }
    std::sort(due.begin(), due.end());

    uint32_t ran = 0;
    for (auto const& d : due)
    {
        TimerProc proc = nullptr;
        void* user = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                   [&](Timer const& t) { return t.id == d.second; });
            // An earlier proc of this round may have stopped or restarted it.
            if (it == m_timers.end() || it->dueNs > nowNs)
                continue;
            proc = it->proc;
            user = it->user;
            if (it->intervalNs > 0)
            {
                // Missed periods are dropped rather than run in a burst.
                it->dueNs += it->intervalNs;
                if (it->dueNs <= nowNs)
                    it->dueNs = nowNs + it->intervalNs;
            }
            else
            {
                m_timers.erase(it);
            }
        }
        // Rescheduled before the call, so the proc may stop its own timer.
        proc(d.second, user);
        ++ran;
    }
    return ran;
}

bool TBPlatTimerList::AnyDue(int64_t nowNs)
{
    return NextDeadline() <= nowNs;
}

int64_t TBPlatTimerList::NextDeadline()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    int64_t next = INT64_MAX;
    for (Timer const& t : m_timers)
        next = std::min(next, t.dueNs);
    return next;
}

} // namespace TBPlat
