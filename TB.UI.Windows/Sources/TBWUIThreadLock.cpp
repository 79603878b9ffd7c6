#include "TBWUIThreadLock.h"
#include "TBCriticalSection.h"
#include "TBGlobalUnlock.h"

namespace
{
// Never destroyed: a worker may still take the lock while the process ends.
TBCriticalSection& ToolkitMutex()
{
    static TBCriticalSection& mutex = *new TBCriticalSection;
    return mutex;
}
} // namespace

TBWUIThreadLock::TBWUIThreadLock()
{
    TBCriticalSection& mutex = ToolkitMutex();
    // A nested guard, or a free mutex, keeps the global lock: giving it up would let other
    // threads change the widget tree under a caller that does not expect it.
    if (mutex.TryLock())
        return;
    // Waiting for the toolkit mutex with the global lock held would deadlock against a thread
    // that holds the toolkit mutex and wants the global lock.
    TBGlobalUnlock unlock;
    mutex.Lock();
}

TBWUIThreadLock::~TBWUIThreadLock()
{
    ToolkitMutex().Unlock();
}
