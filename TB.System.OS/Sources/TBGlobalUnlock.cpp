#include "TBGlobalUnlock.h"

#include "TBCriticalSection.h"
#include "TBGlobalLock.h"

void TBGlobalUnlock::Suspend()
{
    ThreadStatusStack& s = TBGlobalLock::_GetStack();
    if (s.depth > 0 && s.levels[s.depth - 1] == 1)
        TBGlobalLock::_GetMutex().Unlock();
    s.Push(0);
}

void TBGlobalUnlock::Resume()
{
    ThreadStatusStack& s = TBGlobalLock::_GetStack();
    if (s.depth >= 2 && s.levels[s.depth - 2] == 1)
        TBGlobalLock::_GetMutex().Lock();
    s.Pop();
}
