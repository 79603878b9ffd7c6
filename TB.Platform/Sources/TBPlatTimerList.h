// Timers of the platform layer: kept under a mutex so that any thread may start
// and stop them, run only by the thread in Wait.
#pragma once

#include "TBPlatform.h"

#include <mutex>
#include <vector>

namespace TBPlat
{

class TBPlatTimerList
{
public:
    uint32_t Start(int64_t nowNs, uint64_t firstMs, uint64_t intervalMs, TimerProc proc, void* user);
    void Stop(uint32_t id);
    void Clear();
    // Runs every timer due at nowNs once, earliest first; returns how many ran.
    uint32_t RunDue(int64_t nowNs);
    bool AnyDue(int64_t nowNs);
    // The earliest deadline, or INT64_MAX without timers.
    int64_t NextDeadline();

private:
    struct Timer
    {
        uint32_t id;
        int64_t dueNs;
        int64_t intervalNs;
        TimerProc proc;
        void* user;
    };

    std::mutex m_mutex;
    std::vector<Timer> m_timers;
    uint32_t m_nextId = 1;
};

} // namespace TBPlat
