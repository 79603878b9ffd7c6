#include "TBGlobalLock.h"

#include "TBCriticalSection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// A pointer, so that nothing runs at thread exit: the stack is still needed while an
// ending thread works under the lock, and its entry frees it afterwards.
thread_local ThreadStatusStack* tStack = nullptr;

[[noreturn]] void Fatal(char const* what)
{
    fprintf(stderr, "TBGlobalLock: %s\n", what);
    abort();
}
} // namespace

ThreadStatusStack::ThreadStatusStack() : levels(inlineLevels), capacity(kInlineLevels), depth(0)
{
}

ThreadStatusStack::~ThreadStatusStack()
{
    if (levels != inlineLevels)
        free(levels);
}

void ThreadStatusStack::Push(u32 level)
{
    if (depth == capacity)
    {
        if (capacity > UINT32_MAX / 2)
            Fatal("guards nested too deeply");
        u32 grown = capacity * 2;
        u32* p = static_cast<u32*>(malloc(size_t(grown) * sizeof(u32)));
        if (!p)
            Fatal("out of memory");
        memcpy(p, levels, size_t(depth) * sizeof(u32));
        if (levels != inlineLevels)
            free(levels);
        levels = p;
        capacity = grown;
    }
    levels[depth++] = level;
}

void ThreadStatusStack::Pop()
{
    // A guard left more often than entered is a broken scope: going on would corrupt
    // the lock for every thread.
    if (depth == 0)
        Fatal("guard left more often than entered");
    depth--;
}

ThreadStatusStack& TBGlobalLock::_GetStack()
{
    if (!tStack)
        tStack = new ThreadStatusStack;
    return *tStack;
}

TBCriticalSection& TBGlobalLock::_GetMutex()
{
    // Never destroyed: threads may still take it while the process exits.
    static TBCriticalSection& mutex = *new TBCriticalSection;
    return mutex;
}

void TBGlobalLock::Enter()
{
    ThreadStatusStack& s = _GetStack();
    if (!(s.depth > 0 && s.levels[s.depth - 1] == 1))
        _GetMutex().Lock();
    s.Push(1);
}

void TBGlobalLock::Leave()
{
    ThreadStatusStack& s = _GetStack();
    if (s.depth == 1 || (s.depth >= 2 && s.levels[s.depth - 2] == 0))
        _GetMutex().Unlock();
    s.Pop();
}

bool TBGlobalLock::IsHeld()
{
    ThreadStatusStack* s = tStack;
    return s && s->depth > 0 && s->levels[s->depth - 1] == 1;
}

void TBGlobalLock::FreeThreadStack()
{
    delete tStack;
    tStack = nullptr;
}
