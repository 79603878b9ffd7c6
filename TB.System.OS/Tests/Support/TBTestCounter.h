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
        pthread_mutex_init(&_mutex, nullptr);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&_condition, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~TBTestCounter()
    {
        pthread_cond_destroy(&_condition);
        pthread_mutex_destroy(&_mutex);
    }
    TBTestCounter(TBTestCounter const&) = delete;
    TBTestCounter& operator=(TBTestCounter const&) = delete;

    void Add(int n = 1)
    {
        pthread_mutex_lock(&_mutex);
        _value += n;
        pthread_cond_broadcast(&_condition);
        pthread_mutex_unlock(&_mutex);
    }

    int Get()
    {
        pthread_mutex_lock(&_mutex);
        int value = _value;
        pthread_mutex_unlock(&_mutex);
        return value;
    }

    // True once the value is at least n; false when the limit passed first.
    bool WaitFor(int n)
    {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += kLimitSeconds;
        TBGlobalUnlock unlock;
        pthread_mutex_lock(&_mutex);
        int result = 0;
        while (_value < n && result == 0)
        {
            result = pthread_cond_timedwait(&_condition, &_mutex, &deadline);
        }
        bool reached = _value >= n;
        pthread_mutex_unlock(&_mutex);
        return reached;
    }

private:
    pthread_mutex_t _mutex;
    pthread_cond_t _condition;
    int _value = 0;
};
