#include "TBGlobalLock.h"

#include "TBCriticalSection.h"
#include "TBGlobalUnlock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

// Generous: only a broken lock makes a probe wait this long.
constexpr auto kProbeTimeout = std::chrono::seconds(20);

// Another thread that takes the global lock once. Entered() tells whether it got it
// while the caller waited; the destructor always joins it (the caller's scopes have ended
// by then, so a probe stuck on a wrongly held lock gets it in the end).
class Probe
{
public:
    Probe()
        : _entered(false), _thread(
                               [this]
                               {
                                   TBGlobalLock lock;
                                   std::lock_guard<std::mutex> g(_m);
                                   _entered = true;
                                   _cv.notify_all();
                               })
    {
    }
    ~Probe() { _thread.join(); }

    bool Entered()
    {
        std::unique_lock<std::mutex> g(_m);
        return _cv.wait_for(g, kProbeTimeout, [this] { return _entered; });
    }

private:
    std::mutex _m;
    std::condition_variable _cv;
    bool _entered;
    std::thread _thread;
};

} // namespace

TEST(TBGlobalLock, TestProgramHoldsTheLock)
{
    EXPECT_TRUE(TBGlobalLock::IsHeld());
    EXPECT_EQ(1u, TBGlobalLock::_GetStack().depth);
}

TEST(TBGlobalLock, UnlockInsideNestedLocksReleasesCompletely)
{
    ThreadStatusStack& s = TBGlobalLock::_GetStack();
    u32 base = s.depth;
    {
        TBGlobalLock a;
        TBGlobalLock b;
        EXPECT_EQ(base + 2, s.depth);
        {
            TBGlobalUnlock u;
            EXPECT_FALSE(TBGlobalLock::IsHeld());
            EXPECT_EQ(0u, s.levels[s.depth - 1]);
            // Three levels of 1 below, but one unlock freed the mutex for others.
            Probe probe;
            EXPECT_TRUE(probe.Entered());
        }
        EXPECT_TRUE(TBGlobalLock::IsHeld());
    }
    EXPECT_EQ(base, s.depth);
    EXPECT_TRUE(TBGlobalLock::IsHeld());
}

TEST(TBGlobalLock, LockInsideUnlockTakesItAgain)
{
    TBGlobalUnlock u;
    {
        TBGlobalLock again;
        EXPECT_TRUE(TBGlobalLock::IsHeld());
        {
            TBGlobalUnlock inner;
            Probe probe;
            EXPECT_TRUE(probe.Entered());
        }
    }
    EXPECT_FALSE(TBGlobalLock::IsHeld());
    Probe probe;
    EXPECT_TRUE(probe.Entered());
}

TEST(TBGlobalLock, UnlockOnAThreadWithoutTheLockTouchesNothing)
{
    // The main thread keeps the lock; a thread that never took it suspends and resumes.
    // A wrong lock in Resume would hang that thread, so it reports through a flag.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    u32 depthInside = 99, depthAfter = 99;
    std::thread t(
        [&]
        {
            {
                TBGlobalUnlock u;
                depthInside = TBGlobalLock::_GetStack().depth;
                {
                    TBGlobalUnlock nested;
                }
            }
            depthAfter = TBGlobalLock::_GetStack().depth;
            TBGlobalLock::FreeThreadStack();
            std::lock_guard<std::mutex> g(m);
            done = true;
            cv.notify_all();
        });
    bool finished;
    {
        std::unique_lock<std::mutex> g(m);
        finished = cv.wait_for(g, kProbeTimeout, [&] { return done; });
    }
    EXPECT_TRUE(finished);
    if (!finished)
    {
        // Let the stuck thread have the lock so that it can end.
        TBGlobalUnlock u;
        t.join();
    }
    else
        t.join();
    EXPECT_EQ(1u, depthInside);
    EXPECT_EQ(0u, depthAfter);
    EXPECT_TRUE(TBGlobalLock::IsHeld());
}

TEST(TBGlobalLock, NestingPastSixtyFourLevelsGrowsTheStack)
{
    constexpr int kDeep = 1000;
    ThreadStatusStack& s = TBGlobalLock::_GetStack();
    u32 base = s.depth;
    for (int i = 0; i < kDeep; i++)
    {
        if (i % 2)
            TBGlobalUnlock::Suspend();
        else
            TBGlobalLock::Enter();
    }
    EXPECT_EQ(base + kDeep, s.depth);
    EXPECT_GE(s.capacity, s.depth);
    // The innermost scope (an unlock) lets others in.
    {
        Probe probe;
        EXPECT_TRUE(probe.Entered());
    }
    for (int i = kDeep - 1; i >= 0; i--)
    {
        if (i % 2)
            TBGlobalUnlock::Resume();
        else
            TBGlobalLock::Leave();
    }
    EXPECT_EQ(base, s.depth);
    EXPECT_TRUE(TBGlobalLock::IsHeld());
}

TEST(TBGlobalLock, ThreadsTakeTurns)
{
    // Plain counter: only the lock keeps the increments apart.
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    long counter = 0;
    {
        TBGlobalUnlock u;
        std::thread threads[kThreads];
        for (auto& t : threads)
            t = std::thread(
                [&]
                {
                    for (int i = 0; i < kRounds; i++)
                    {
                        TBGlobalLock lock;
                        TBGlobalLock nested;
                        long v = counter;
                        {
                            TBGlobalUnlock brief;
                        }
                        // Someone may have run in the unlocked scope; re-read under the lock.
                        v = counter;
                        counter = v + 1;
                    }
                    TBGlobalLock::FreeThreadStack();
                });
        for (auto& t : threads)
            t.join();
    }
    EXPECT_EQ(long(kThreads) * kRounds, counter);
}

TEST(TBCriticalSection, IsRecursive)
{
    TBCriticalSection cs;
    cs.Lock();
    cs.Lock();
    cs.Unlock();
    cs.Unlock();
    // Free again: another thread can take it.
    bool taken = false;
    std::thread t(
        [&]
        {
            cs.Lock();
            taken = true;
            cs.Unlock();
        });
    t.join();
    EXPECT_TRUE(taken);
}
