/*
 * Checks a mutex that is handed over: Unlock may come from any thread and lets exactly one blocked
 * waiter through. The tests follow two numbers, the count of holders plus waiters and the number
 * of threads blocked in Lock. They wait until the expected threads are really blocked before they
 * unlock, as the numbers would otherwise depend on scheduling. TBTestCounter then tells how many
 * threads have come out of Lock.
 */
#include "TBMutex.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBTestCounter.h"
#include "TBTestWaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Threads here are plain ones: they never take the global lock, so the test thread may keep it.
struct Waiters
{
    std::vector<std::thread> threads;
    // Joins the threads at the end of the test. Declare it after the mutex and the counter: it is
    // then destroyed first, while the objects its threads use still exist. A thread still blocked
    // in Lock would hold up the join.
    ~Waiters()
    {
        TBGlobalUnlock unlock;
        for (std::thread& t : threads)
        {
            t.join();
        }
    }
};
} // namespace

TEST(TBMutexTest, CreatedLockedAndUnlockedElsewhereLetsTheNextLockThrough)
{
    // True creates the mutex already held, with a count of 1, and no thread is tied to it as
    // owner.
    TBMutex mutex(true);
    EXPECT_EQ(mutex.GetCountForTesting(), 1);
    std::thread other([&] { mutex.Unlock(); });
    {
        TBGlobalUnlock unlock;
        other.join();
    }
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
    mutex.Lock();
    EXPECT_EQ(mutex.GetCountForTesting(), 1);
    mutex.Unlock();
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
}

TEST(TBMutexTest, EachUnlockHandsOverToExactlyOneWaiter)
{
    TBMutex mutex(true);
    TBTestCounter passed;
    Waiters waiters;
    for (int i = 0; i < 2; i++)
    {
        waiters.threads.emplace_back(
            [&]
            {
                mutex.Lock();
                passed.Add();
            });
    }
    // Without this wait the Unlock below could run before both threads are in Lock.
    ASSERT_TRUE(TBTestWaitUntil([&] { return mutex.GetBlockedForTesting() == 2; }));
    // One holder plus two waiters. Each Unlock takes one off: 3, 2, 1, 0.
    EXPECT_EQ(mutex.GetCountForTesting(), 3);

    mutex.Unlock();
    ASSERT_TRUE(passed.WaitFor(1));
    // The second waiter stays blocked: it has no hand-over of its own.
    EXPECT_EQ(mutex.GetBlockedForTesting(), 1);
    EXPECT_EQ(mutex.GetCountForTesting(), 2);
    EXPECT_EQ(passed.Get(), 1);

    mutex.Unlock();
    ASSERT_TRUE(passed.WaitFor(2));
    EXPECT_EQ(mutex.GetCountForTesting(), 1);
    mutex.Unlock();
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
}

TEST(TBMutexTest, UnlocksOfAFreeMutexDoNotAccumulate)
{
    TBMutex mutex(false);
    // Unlocking a free mutex leaves the count at 0 and stores nothing. A stored unlock would let
    // the waiter below pass although the mutex is held.
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
    mutex.Lock();
    TBTestCounter passed;
    Waiters waiters;
    waiters.threads.emplace_back(
        [&]
        {
            mutex.Lock();
            passed.Add();
        });
    // Only the hand-over below lets the second Lock through.
    ASSERT_TRUE(TBTestWaitUntil([&] { return mutex.GetBlockedForTesting() == 1; }));
    EXPECT_EQ(passed.Get(), 0);
    mutex.Unlock();
    ASSERT_TRUE(passed.WaitFor(1));
    mutex.Unlock();
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
}

TEST(TBMutexTest, SpuriousWakeUpsLetNoWaiterThrough)
{
    TBMutex mutex(true);
    TBTestCounter passed;
    Waiters waiters;
    for (int i = 0; i < 3; i++)
    {
        waiters.threads.emplace_back(
            [&]
            {
                mutex.Lock();
                passed.Add();
            });
    }
    ASSERT_TRUE(TBTestWaitUntil([&] { return mutex.GetBlockedForTesting() == 3; }));
    for (int i = 0; i < 100; i++)
    {
        // Wakes waiters without a hand-over, which Lock must notice and go on waiting.
        mutex.SpuriousWakeUpForTesting();
    }
    // Every woken waiter goes back to waiting; the count of blocked threads comes back to 3
    // and nobody passed.
    ASSERT_TRUE(TBTestWaitUntil([&] { return mutex.GetBlockedForTesting() == 3; }));
    EXPECT_EQ(passed.Get(), 0);
    mutex.Unlock();
    ASSERT_TRUE(passed.WaitFor(1));
    EXPECT_EQ(mutex.GetBlockedForTesting(), 2);
    // Two unlocks with no wait between them: neither hand-over may get lost while the waiters are
    // still waking up.
    mutex.Unlock();
    mutex.Unlock();
    ASSERT_TRUE(passed.WaitFor(3));
    mutex.Unlock();
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
}

TEST(TBMutexTest, TimedLockOnAFreeMutexTakesIt)
{
    TBMutex mutex(false);
    // Nobody holds the mutex, so the limit plays no part and the count goes straight to 1.
    mutex.Lock(60000);
    EXPECT_EQ(mutex.GetCountForTesting(), 1);
    mutex.Unlock();
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
}

TEST(TBMutexTest, TimedLockEndsEarlyOnAHandOver)
{
    TBMutex mutex(true);
    TBTestCounter passed;
    Waiters waiters;
    waiters.threads.emplace_back(
        [&]
        {
            // The limit is long, so that passing shows the hand-over and not a time-out.
            mutex.Lock(120000);
            passed.Add();
        });
    ASSERT_TRUE(TBTestWaitUntil([&] { return mutex.GetBlockedForTesting() == 1; }));
    mutex.Unlock();
    ASSERT_TRUE(passed.WaitFor(1));
    EXPECT_EQ(mutex.GetCountForTesting(), 1);
    mutex.Unlock();
}

TEST(TBMutexTest, TimedOutWaiterCountsAsHolderAndLeavesNoHandOverBehind)
{
    TBMutex mutex(true);
    // Times out at once: the caller is now counted as a holder beside the first one.
    mutex.Lock(1);
    EXPECT_EQ(mutex.GetCountForTesting(), 2);
    EXPECT_EQ(mutex.GetBlockedForTesting(), 0);
    // Takes off one of the two holders. Nobody is blocked at this point, so no hand-over may be
    // kept for the waiter that comes later.
    mutex.Unlock();
    EXPECT_EQ(mutex.GetCountForTesting(), 1);
    // A later waiter must still wait for a real Unlock.
    TBTestCounter passed;
    Waiters waiters;
    waiters.threads.emplace_back(
        [&]
        {
            mutex.Lock();
            passed.Add();
        });
    ASSERT_TRUE(TBTestWaitUntil([&] { return mutex.GetBlockedForTesting() == 1; }));
    EXPECT_EQ(passed.Get(), 0);
    mutex.Unlock();
    ASSERT_TRUE(passed.WaitFor(1));
    mutex.Unlock();
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
}

TEST(TBMutexTest, DestructionHandsOverToEveryWaiter)
{
    // On the heap, because it has to be destroyed while the threads are still blocked in it.
    TBMutex* mutex = new TBMutex(true);
    TBTestCounter passed;
    Waiters waiters;
    for (int i = 0; i < 4; i++)
    {
        waiters.threads.emplace_back(
            [&]
            {
                // Returns because of the delete; after that the thread must not touch the mutex
                // again, so it only counts.
                mutex->Lock();
                passed.Add();
            });
    }
    ASSERT_TRUE(TBTestWaitUntil([&] { return mutex->GetBlockedForTesting() == 4; }));
    delete mutex;
    EXPECT_TRUE(passed.WaitFor(4));
}

TEST(TBMutexTest, ManyThreadsHoldItOneAtATime)
{
    const int kThreads = 8;
    const int kRounds = 2000;
    TBMutex mutex(false);
    std::atomic<int> owners(0);
    std::atomic<int> violations(0);
    std::atomic<bool> stop(false);
    long long total = 0;
    Waiters waiters;
    for (int t = 0; t < kThreads; t++)
    {
        waiters.threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kRounds; i++)
                {
                    // Makes one lock in seven a timed one, shifted by thread: thread 0 at rounds
                    // 0, 7, 14, thread 1 at 1, 8, 15.
                    if (i % 7 == t % 7)
                    {
                        // Release from a timed wait as well: it must never let two through.
                        mutex.Lock(60000);
                    }
                    else
                    {
                        mutex.Lock();
                    }
                    // fetch_add returns the old value, so anything but 0 means another thread is
                    // still inside.
                    if (owners.fetch_add(1) != 0)
                    {
                        violations++;
                    }
                    // Plain data guarded by nothing but the mutex under test.
                    total++;
                    owners.fetch_sub(1);
                    mutex.Unlock();
                }
            });
    }
    // Spurious wake-ups all along: a waiter may only leave with a hand-over.
    std::thread noise(
        [&]
        {
            while (!stop)
            {
                mutex.SpuriousWakeUpForTesting();
                std::this_thread::yield();
            }
        });
    {
        TBGlobalUnlock unlock;
        for (std::thread& t : waiters.threads)
        {
            t.join();
        }
        // Joining a thread twice throws, so the joined ones must be gone before the destructor of
        // Waiters runs.
        waiters.threads.clear();
        // Set only after the workers are done, so the wake-ups last for the whole run.
        stop = true;
        noise.join();
    }
    EXPECT_EQ(violations.load(), 0);
    // 8 threads with 2000 rounds make 16000; a lost update would leave less.
    EXPECT_EQ(total, (long long)kThreads * kRounds);
    EXPECT_EQ(mutex.GetCountForTesting(), 0);
}
