// Runs one operation once per point where it releases the global lock, making a change at that
// point as another thread could make it (deleting an object, switching a connection), so that a
// test sees every interleaving of the operation with that change. The operation must be
// repeatable; it runs once more first, unchanged, to count its release points.
#pragma once

#include "TBGlobalUnlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <pthread.h>

class TBTestReleasePoints
{
public:
    // Which release points count: those of the calling thread, or those of every other thread
    // (an operation that runs on a thread of its own).
    enum class Threads
    {
        Calling,
        Others
    };

    explicit TBTestReleasePoints(Threads threads = Threads::Calling)
        : m_caller(pthread_self()), m_others(threads == Threads::Others)
    {
    }
    TBTestReleasePoints(TBTestReleasePoints const&) = delete;
    TBTestReleasePoints& operator=(TBTestReleasePoints const&) = delete;
    ~TBTestReleasePoints() { TBGlobalUnlock::SetReleaseHookForTesting(nullptr, nullptr); }

    // The release points of one run of the operation, unchanged.
    int Count(std::function<void()> const& operation)
    {
        m_target = 0;
        m_changed = false;
        Run(operation);
        return m_count;
    }

    // Runs the operation once per release point of the counting run, with the change made at
    // that point; returns in how many runs the change was made (a run may release the lock
    // fewer times than the counting one when the points follow timing, as network reads do;
    // 0 means that the premise of the test does not hold).
    int AtEvery(std::function<void()> const& operation, std::function<void()> const& change)
    {
        int points = Count(operation);
        int changed = 0;
        m_change = &change;
        for (int k = 1; k <= points; k++)
        {
            SCOPED_TRACE("change at release point " + std::to_string(k) + " of " + std::to_string(points));
            m_target = k;
            m_changed = false;
            Run(operation);
            changed += m_changed ? 1 : 0;
        }
        m_change = nullptr;
        return changed;
    }

    // Inside the operation: whether the change has been made in this run.
    bool Changed() const { return m_changed; }

private:
    void Run(std::function<void()> const& operation)
    {
        m_count = 0;
        TBGlobalUnlock::SetReleaseHookForTesting(&TBTestReleasePoints::OnRelease, this);
        operation();
        TBGlobalUnlock::SetReleaseHookForTesting(nullptr, nullptr);
    }

    static void OnRelease(void* context)
    {
        TBTestReleasePoints& self = *static_cast<TBTestReleasePoints*>(context);
        bool caller = pthread_equal(pthread_self(), self.m_caller) != 0;
        if (caller == self.m_others)
            return;
        if (++self.m_count == self.m_target && self.m_change)
        {
            (*self.m_change)();
            self.m_changed = true;
        }
    }

    pthread_t m_caller;
    bool m_others;
    int m_count = 0;
    int m_target = 0;
    bool m_changed = false;
    std::function<void()> const* m_change = nullptr;
};
