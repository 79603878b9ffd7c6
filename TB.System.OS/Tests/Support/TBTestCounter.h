// A counter that tests wait on: threads add to it, the test waits (with the global lock
// released) until it reaches a value, within a generous limit instead of a fixed sleep.
#pragma once

#include "TBGlobalUnlock.h"

#include <pthread.h>
#include <time.h>

class TBTestCounter
{
public:
    // Long enough for a loaded sanitizer run; only a hang ever reaches it.
    static constexpr int kLimitSeconds = 120;

    TBTestCounter()
    {
        pthread_mutex_init(&m_mutex, nullptr);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&m_condition, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~TBTestCounter()
    {
        pthread_cond_destroy(&m_condition);
        pthread_mutex_destroy(&m_mutex);
    }
    TBTestCounter(TBTestCounter const&) = delete;
    TBTestCounter& operator=(TBTestCounter const&) = delete;

    void Add(int n = 1)
    {
        pthread_mutex_lock(&m_mutex);
        m_value += n;
        pthread_cond_broadcast(&m_condition);
        pthread_mutex_unlock(&m_mutex);
    }

    int Get()
    {
        pthread_mutex_lock(&m_mutex);
        int value = m_value;
        pthread_mutex_unlock(&m_mutex);
        return value;
    }

    // True once the value is at least n; false when the limit passed first.
    bool WaitFor(int n)
    {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += kLimitSeconds;
        TBGlobalUnlock unlock;
        pthread_mutex_lock(&m_mutex);
        int result = 0;
        while (m_value < n && result == 0)
        {
            result = pthread_cond_timedwait(&m_condition, &m_mutex, &deadline);
        }
        bool reached = m_value >= n;
        pthread_mutex_unlock(&m_mutex);
        return reached;
    }

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
    int m_value = 0;
};
