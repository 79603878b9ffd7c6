#include "TBWUIThreadLock.h"
#include "TBGlobalLock.h"
#include "TBTestReleasePoints.h"
#include "TBTestWaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <thread>

TEST(TBWUIThreadLock, NestsOnOneThreadWithoutBlocking)
{
    TBWUIThreadLock outer;
    {
        TBWUIThreadLock inner;
        TBWUIThreadLock innermost;
        EXPECT_TRUE(TBGlobalLock::IsHeld());
    }
    EXPECT_TRUE(TBGlobalLock::IsHeld());
}

// Giving up the global lock lets other threads change anything: only a guard that has to wait
// for another thread does it, never a nested or an uncontended one.
TEST(TBWUIThreadLock, KeepsTheGlobalLockUnlessItHasToWait)
{
    TBTestReleasePoints points;
    EXPECT_EQ(points.Count(
                  []
                  {
                      TBWUIThreadLock outer;
                      TBWUIThreadLock inner;
                      {
                          TBWUIThreadLock innermost;
                      }
                  }),
              0);

    // The worker keeps the toolkit lock until it gets the global lock, which this thread gives up
    // only while its guard waits.
    std::atomic<bool> holdsToolkit{false};
    std::atomic<bool> mainWaits{false};
    std::thread worker(
        [&]
        {
            {
                TBWUIThreadLock toolkit;
                holdsToolkit = true;
                while (!mainWaits)
                    sched_yield();
                TBGlobalLock global;
            }
            TBGlobalLock::FreeThreadStack();
        });
    ASSERT_TRUE(TBTestWaitUntil([&] { return holdsToolkit.load(); }));
    mainWaits = true;
    EXPECT_EQ(points.Count([] { TBWUIThreadLock toolkit; }), 1);
    TBGlobalUnlock unlock;
    worker.join();
}

// A worker holds the toolkit lock and wants the global lock, which this thread holds: taking the
// toolkit lock here must let the global lock go while it waits, or neither thread moves on.
TEST(TBWUIThreadLock, WaitsWithTheGlobalLockReleased)
{
    std::atomic<bool> holdsToolkit{false};
    std::atomic<bool> mainWaits{false};
    std::atomic<bool> gotGlobal{false};
    std::thread worker(
        [&]
        {
            {
                TBWUIThreadLock toolkit;
                holdsToolkit = true;
                // From here the main thread keeps the global lock until its guard lets it go.
                while (!mainWaits)
                    sched_yield();
                TBGlobalLock global;
                gotGlobal = true;
            }
            TBGlobalLock::FreeThreadStack();
        });
    ASSERT_TRUE(TBTestWaitUntil([&] { return holdsToolkit.load(); }));
    mainWaits = true;
    {
        TBWUIThreadLock toolkit;
        EXPECT_TRUE(gotGlobal.load());
        EXPECT_TRUE(TBGlobalLock::IsHeld());
    }
    TBGlobalUnlock unlock;
    worker.join();
}
