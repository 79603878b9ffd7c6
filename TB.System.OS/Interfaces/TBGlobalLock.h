// The one process-wide recursive lock under which all framework code runs.
#pragma once

#include "TBTypes.h"

class TBCriticalSection;

// One per thread: the levels of the guards alive on it, 1 where the scope holds the
// global lock and 0 where it has released it. The top is levels[depth - 1].
struct ThreadStatusStack
{
    static constexpr u32 kInlineLevels = 64;

    ThreadStatusStack();
    ~ThreadStatusStack();
    ThreadStatusStack(ThreadStatusStack const&) = delete;
    ThreadStatusStack& operator=(ThreadStatusStack const&) = delete;

    // Nesting past kInlineLevels moves the levels to a larger heap array.
    void Push(u32 level);
    void Pop();

    u32* levels;
    u32 capacity;
    u32 depth;
    u32 inlineLevels[kInlineLevels];
};

// Scope guard: takes one level of the global lock for the calling thread. Nested guards
// cost no mutex operation.
class TBGlobalLock
{
public:
    TBGlobalLock() { Enter(); }
    ~TBGlobalLock() { Leave(); }
    TBGlobalLock(TBGlobalLock const&) = delete;
    TBGlobalLock& operator=(TBGlobalLock const&) = delete;

    static void Enter();
    static void Leave();

    // True when the calling thread's innermost guard holds the lock.
    static bool IsHeld();
    // Frees the calling thread's status stack. The thread entry calls it as its last
    // step, after it has left the lock.
    static void FreeThreadStack();

    static ThreadStatusStack& _GetStack();
    static TBCriticalSection& _GetMutex();
};
