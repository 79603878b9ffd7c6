// The lock of the reference-block pool.
#pragma once

#include <pthread.h>

// A plain mutex guarding the pool and its free list only; the counts in the blocks
// are guarded by the global lock. Made on first use and never destroyed.
class TBObjectWeakRefCS
{
public:
    TBObjectWeakRefCS();
    TBObjectWeakRefCS(TBObjectWeakRefCS const&) = delete;
    TBObjectWeakRefCS& operator=(TBObjectWeakRefCS const&) = delete;

    void Enter();
    void Leave();

private:
    pthread_mutex_t m_mutex;
};
