// A plain recursive mutex, for locks of their own beside the global lock.
#pragma once

#include <pthread.h>

class TBCriticalSection
{
public:
    TBCriticalSection();
    ~TBCriticalSection();
    TBCriticalSection(TBCriticalSection const&) = delete;
    TBCriticalSection& operator=(TBCriticalSection const&) = delete;

    void Lock();
    // Takes the mutex when no other thread holds it; never blocks.
    bool TryLock();
    void Unlock();

private:
    pthread_mutex_t m_mutex;
};
