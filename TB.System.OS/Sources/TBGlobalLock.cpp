#include "TBGlobalLock.h"

#include "TBCriticalSection.h"
#include "TBTThreadValue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Not freed at "TBThread::End": the ending thread still fires it under the lock. The thread
// entry frees its stack itself once it has left the lock. Never destroyed.
TBTThreadValue<ThreadStatusStack>& StatusStacks()
{
    static TBTThreadValue<ThreadStatusStack>& stacks = *new TBTThreadValue<ThreadStatusStack>(false);
    return stacks;
}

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
    return StatusStacks().Value();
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
    ThreadStatusStack* s = StatusStacks().Find();
    return s && s->depth > 0 && s->levels[s->depth - 1] == 1;
}

void TBGlobalLock::FreeThreadStack()
{
    StatusStacks().Cleanup();
}
