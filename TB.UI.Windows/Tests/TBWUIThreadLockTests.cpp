#include "TBWUIThreadLock.h"
#include "TBGlobalLock.h"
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
