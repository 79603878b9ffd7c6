#include "TBGlobalLock.h"

#include "TBCriticalSection.h"
#include "TBGlobalUnlock.h"
#include "TBEventSource.h"
#include "TBMutex.h"
#include "TBThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <atomic>
#include <string>
#include <thread>

// These tests nest and pair the guards in every order on purpose, beyond what the compile-time
// lock analysis follows (it takes a nested unlock for a second acquisition).
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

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

TEST(TBCriticalSection, TryLockFailsOnlyWhileAnotherThreadHoldsIt)
{
    TBCriticalSection cs;
    EXPECT_TRUE(cs.TryLock());
    // Recursive: the holder may take it again.
    EXPECT_TRUE(cs.TryLock());
    bool otherGotIt = true;
    std::thread t([&] { otherGotIt = cs.TryLock(); });
    t.join();
    EXPECT_FALSE(otherGotIt);
    cs.Unlock();
    cs.Unlock();
    std::thread u(
        [&]
        {
            otherGotIt = cs.TryLock();
            if (otherGotIt)
                cs.Unlock();
        });
    u.join();
    EXPECT_TRUE(otherGotIt);
}

namespace
{
// True when some thread holds the global lock: a try from a fresh thread fails then.
bool LockedByAnyone()
{
    bool locked = false;
    std::thread probe(
        [&]
        {
            TBCriticalSection& mutex = TBGlobalLock::_GetMutex();
            locked = !mutex.TryLock();
            if (!locked)
            {
                mutex.Unlock();
            }
        });
    probe.join();
    return locked;
}

// The calling thread's levels, bottom first, as digits.
std::string Levels()
{
    ThreadStatusStack& s = TBGlobalLock::_GetStack();
    std::string text;
    for (u32 i = 0; i < s.depth; i++)
    {
        text += char('0' + s.levels[i]);
    }
    return text;
}
} // namespace

TEST(TBGlobalLock, LockLockUnlockGuardLeave)
{
    ASSERT_EQ(Levels(), "1");
    {
        TBGlobalLock outer;
        EXPECT_EQ(Levels(), "11");
        EXPECT_TRUE(LockedByAnyone());
        {
            // One unlock releases the whole run of held levels.
            TBGlobalUnlock unlock;
            EXPECT_EQ(Levels(), "110");
            EXPECT_FALSE(TBGlobalLock::IsHeld());
            EXPECT_FALSE(LockedByAnyone());
            {
                // Framework code inside a blocking call takes it again and gives it back.
                TBGlobalLock inner;
                EXPECT_EQ(Levels(), "1101");
                EXPECT_TRUE(LockedByAnyone());
                {
                    TBGlobalLock nested;
                    EXPECT_EQ(Levels(), "11011");
                }
                EXPECT_TRUE(LockedByAnyone());
            }
            EXPECT_EQ(Levels(), "110");
            EXPECT_FALSE(LockedByAnyone());
            {
                TBGlobalUnlock again;
                EXPECT_EQ(Levels(), "1100");
                EXPECT_FALSE(LockedByAnyone());
            }
            EXPECT_FALSE(LockedByAnyone());
        }
        EXPECT_EQ(Levels(), "11");
        EXPECT_TRUE(TBGlobalLock::IsHeld());
        EXPECT_TRUE(LockedByAnyone());
    }
    EXPECT_EQ(Levels(), "1");
    EXPECT_TRUE(LockedByAnyone());
}

TEST(TBGlobalLock, LastLeaveUnlocksOnce)
{
    std::string levels;
    bool heldInside = false, heldAfter = true;
    std::thread t(
        [&]
        {
            TBGlobalLock::Enter();
            TBGlobalLock::Enter();
            levels = Levels();
            heldInside = LockedByAnyone();
            TBGlobalLock::Leave();
            TBGlobalLock::Leave();
            heldAfter = LockedByAnyone();
            TBGlobalLock::FreeThreadStack();
        });
    {
        TBGlobalUnlock unlock;
        t.join();
    }
    EXPECT_EQ(levels, "11");
    EXPECT_TRUE(heldInside);
    EXPECT_FALSE(heldAfter);
}

namespace
{
constexpr char16_t kEventTick[] = u"TBGlobalLockTestStress::Tick";

// Many framework threads: they take and suspend the global lock, post events and wait on a
// shared TBMutex. A broken lock shows up as a lost update of the plain counter, two owners of
// the mutex, or (under a thread sanitizer) as a data race.
class Stress : public TBEventSource
{
    TB_CLASS(Stress, TBEventSource)

public:
    static const int kRounds = 300;
    TBMutex mutex{false};
    std::atomic<int> owners{0};
    std::atomic<int> violations{0};
    // Guarded by the global lock only.
    long long counter = 0;
    int posted = 0;
    int delivered = 0;

    void Body(R<TBObject> const&)
    {
        for (int i = 0; i < kRounds; i++)
        {
            counter++;
            if (i % 4 == 0)
            {
                Post(TBEvent(kEventTick), R<TBObject>(), false);
                posted++;
            }
            {
                TBGlobalUnlock unlock;
                TBGlobalLock again;
                counter++;
            }
            mutex.Lock();
            if (owners.fetch_add(1) != 0)
            {
                violations++;
            }
            counter++;
            owners.fetch_sub(1);
            mutex.Unlock();
        }
    }
    void OnTick(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { delivered++; }
};
} // namespace

TEST(TBGlobalLock, StressManyThreadsLockSuspendPostAndWait)
{
    const int kThreads = 8;
    Stress stress;
    stress.Connect(R<TBObject>(&stress), TBEvent(kEventTick), &Stress::OnTick, R<TBObject>());
    TBEventSource::ProcessPosted();
    R<TBThread> threads[kThreads];
    for (int t = 0; t < kThreads; t++)
    {
        ASSERT_EQ(TBThread::Create(threads[t], u"Stress" + TBString::FromInt(t), R<TBObject>(&stress),
                                   &Stress::Body, R<TBObject>(), true, false, false),
                  0u);
    }
    for (int t = 0; t < kThreads; t++)
    {
        // Deliver what has come so far between the waits, as the main loop would.
        TBEventSource::ProcessPosted();
        EXPECT_EQ(threads[t]->Wait(), 0u);
    }
    TBEventSource::ProcessPosted();
    for (int t = 0; t < kThreads; t++)
    {
        threads[t].Delete();
    }
    EXPECT_EQ(stress.violations.load(), 0);
    EXPECT_EQ(stress.counter, 3LL * kThreads * Stress::kRounds);
    EXPECT_EQ(stress.delivered, stress.posted);
    EXPECT_EQ(stress.posted, kThreads * Stress::kRounds / 4);
}
