// Polls a condition that no signal announces (a thread blocking somewhere), yielding with the
// global lock released between checks, within a generous limit instead of a fixed sleep.
#pragma once

#include "TBGlobalUnlock.h"

#include <sched.h>
#include <time.h>

template <class Predicate> bool TBTestWaitUntil(Predicate predicate)
{
    const int kLimitSeconds = 120;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!predicate())
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > kLimitSeconds)
        {
            return false;
        }
        TBGlobalUnlock unlock;
        sched_yield();
    }
    return true;
}
