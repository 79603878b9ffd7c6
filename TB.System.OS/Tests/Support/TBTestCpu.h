// Processor time of the whole test process, for tests that prove a wait is idle.
#pragma once

#include <cstdint>
#include <ctime>

// A wait that spins burns about as much processor time as it waits; an idle one
// stays well under this share of it.
constexpr int64_t kTBTestIdleCpuPercent = 10;

inline int64_t TBTestProcessCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
