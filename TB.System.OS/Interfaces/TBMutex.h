// A lock handed directly from the releasing thread to one waiting thread. Any thread may
// release it, so it also serves as a wake-up signal and a completion latch. Waiting releases
// the global lock.
#pragma once

#include "TBTypes.h"

#include <pthread.h>

class TBMutex
{
public:
    explicit TBMutex(bool locked);
    ~TBMutex();

    TBMutex(TBMutex const&) = delete;
    TBMutex& operator=(TBMutex const&) = delete;

    // Returns holding the lock; the global lock is released only while it waits.
    void Lock();
    // Waits at most the given time. A caller that timed out is counted as holding the lock all
    // the same and must Unlock it like one that got it.
    void Lock(u32 milliseconds);
    // Hands the lock to one blocked waiter, or frees it; a free lock stays free.
    void Unlock();

    // For tests: the count (0 free, 1 held, n > 1 with waiters) and the threads blocked in Lock.
    i32 GetCountForTesting();
    i32 GetBlockedForTesting();
    // For tests: wakes every blocked thread without a hand-over, as a condition variable may do
    // by itself at any time.
    void SpuriousWakeUpForTesting();

private:
    // Counts the caller in; true when it has to wait for a hand-over.
    bool _Enter();
    void _Wait(timespec const* deadline);
    void _Release();

    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
    // 0 free, 1 held, n > 1 held with n - 1 waiters (timed-out waiters included).
    i32 m_count;
    // Threads inside the condition wait, and hand-overs granted to them but not yet taken.
    // A waiter leaves only by taking a hand-over, so a spurious wake-up cannot let two
    // threads hold the lock.
    i32 m_blocked;
    i32 m_handOvers;
    // The destructor waits on this until no thread is left inside the wait.
    pthread_cond_t m_drained;
    i32 m_destroying;
};
