// Runs a function on a thread with a small stack: a walk whose recursion follows the input
// overflows it long before the input is large, so tests of deep input stay small and fast.
#pragma once

#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"

#include <functional>
#include <pthread.h>

inline bool TBTestRunOnSmallStack(std::function<void()> const& body, size_t stackBytes = 256 * 1024)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, stackBytes) != 0)
        return false;
    auto run = [](void* arg) -> void*
    {
        {
            TBGlobalLock lock;
            (*static_cast<std::function<void()> const*>(arg))();
        }
        TBGlobalLock::FreeThreadStack();
        return nullptr;
    };
    pthread_t thread;
    bool done;
    {
        // The body runs under the lock that the caller holds.
        TBGlobalUnlock unlock;
        done = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)) == 0 &&
               pthread_join(thread, nullptr) == 0;
    }
    pthread_attr_destroy(&attr);
    return done;
}
