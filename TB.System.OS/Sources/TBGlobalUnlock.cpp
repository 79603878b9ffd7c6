/*
 * Gives up the global lock for a while and takes it back, by pushing a 0 on the calling thread's
 * status stack and popping it later. Suspend and Resume must pair on one thread. The mutex changes
 * hands only when the level below that 0 is 1.
 */
#include "TBGlobalUnlock.h"

#include "TBCriticalSection.h"
#include "TBGlobalLock.h"

TBGlobalLockReleasedState TBGlobalLockReleased;

namespace
{
// Read and written only under the global lock.
TBGlobalUnlock::ReleaseHook sReleaseHook = nullptr;
void* sReleaseHookContext = nullptr;
thread_local bool tInReleaseHook = false;

void RunReleaseHook()
{
    if (!sReleaseHook || tInReleaseHook)
        return;
    // A hook that itself suspends and resumes would otherwise run itself again without end.
    tInReleaseHook = true;
    sReleaseHook(sReleaseHookContext);
    tInReleaseHook = false;
}
} // namespace

void TBGlobalUnlock::Suspend() TB_NO_THREAD_SAFETY_ANALYSIS
{
    ThreadStatusStack& s = TBGlobalLock::_GetStack();
    if (s.depth > 0 && s.levels[s.depth - 1] == 1)
        TBGlobalLock::_GetMutex().Unlock();
    s.Push(0);
}

void TBGlobalUnlock::Resume() TB_NO_THREAD_SAFETY_ANALYSIS
{
    ThreadStatusStack& s = TBGlobalLock::_GetStack();
    // The top is the 0 of the matching Suspend: levels 1, 0 lock again, while 0, 0 or a lone 0 do
    // not.
    bool relock = s.depth >= 2 && s.levels[s.depth - 2] == 1;
    if (relock)
        TBGlobalLock::_GetMutex().Lock();
    s.Pop();
    if (relock)
        RunReleaseHook();
}

void TBGlobalUnlock::SetReleaseHookForTesting(ReleaseHook hook, void* context)
{
    sReleaseHook = hook;
    sReleaseHookContext = context;
}
