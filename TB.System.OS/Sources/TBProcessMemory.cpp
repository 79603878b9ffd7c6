// The memory reserve that an allocation failure gives back, and the low-memory events.
#include "TBProcess.h"

#include "TBEventSource.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
enum MemoryState
{
    MemoryNormal = 0,
    MemoryCriticalReported = 1,
    MemoryReserveUsed = 2
};

// Changed by the allocation-failure handler, which may run on any thread without the lock.
std::atomic<int> sMemoryState(MemoryNormal);
std::atomic<bool> sLowMemory(false);
std::atomic<void*> sMemoryReserve(nullptr);
// Under the global lock.
bool sReserveMade = false;

void NewHandler()
{
    // The allocation is retried after the reserve went; the next failure ends the process.
    std::set_new_handler(nullptr);
    TBProcess::ReleaseMemoryReserve();
}
} // namespace

u32 TBProcess::CheckMemory()
{
    if (!sReserveMade)
    {
        sReserveMade = true;
        sMemoryReserve = malloc(kMemoryReserveSize);
        std::set_new_handler(NewHandler);
    }
    if (sMemoryState == MemoryCriticalReported)
        return 0;
    if (sMemoryState == MemoryReserveUsed)
    {
        sMemoryState = MemoryCriticalReported;
        GetEventSource().Fire(EventLowMemory(), R<TBObject>());
        GetEventSource().Fire(EventCriticalMemory(), R<TBObject>());
        return 0;
    }
    TBProcessStats stats;
    if (GetStats(stats))
        return 1;
    // The resident size: on 64 bits the address space says little (every thread's malloc
    // arena reserves 64 MB).
    if (stats.residentSize > kCriticalResidentSize)
    {
        sMemoryState = MemoryCriticalReported;
        GetEventSource().Fire(EventCriticalMemory(), R<TBObject>());
    }
    return 0;
}

void TBProcess::ReleaseMemoryReserve()
{
    free(sMemoryReserve.exchange(nullptr));
    sLowMemory = true;
    int normal = MemoryNormal;
    sMemoryState.compare_exchange_strong(normal, MemoryReserveUsed);
}

bool TBProcess::IsLowMemory()
{
    return sLowMemory;
}
