#include "TBWUIThreadLock.h"
#include "TBGlobalLock.h"
#include "TBTestReleasePoints.h"
#include "TBTestWaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <thread>

namespace
{
// A worker that holds the toolkit lock until it gets the global lock, which the main thread keeps
// from the moment it calls MainWaits until a guard of its own lets it go while waiting.
class ToolkitHolder
{
public:
    ToolkitHolder()
        : m_thread(
              [this]
              {
                  {
                      TBWUIThreadLock toolkit;
                      m_holds = true;
                      while (!m_mainWaits)
                          sched_yield();
                      TBGlobalLock global;
                      m_gotGlobal = true;
                  }
                  TBGlobalLock::FreeThreadStack();
              })
    {
    }
    ~ToolkitHolder()
    {
        // Also after a failed check: the worker must not wait for ever.
        m_mainWaits = true;
        TBGlobalUnlock unlock;
        m_thread.join();
    }

    bool WaitUntilItHolds()
    {
        return TBTestWaitUntil([this] { return m_holds.load(); });
    }
    void MainWaits() { m_mainWaits = true; }
    bool GotGlobal() const { return m_gotGlobal; }

private:
    std::atomic<bool> m_holds{false};
    std::atomic<bool> m_mainWaits{false};
    std::atomic<bool> m_gotGlobal{false};
    std::thread m_thread;
};
} // namespace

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

    ToolkitHolder worker;
    ASSERT_TRUE(worker.WaitUntilItHolds());
    worker.MainWaits();
    EXPECT_EQ(points.Count([] { TBWUIThreadLock toolkit; }), 1);
}

// A worker holds the toolkit lock and wants the global lock, which this thread holds: taking the
// toolkit lock here must let the global lock go while it waits, or neither thread moves on.
TEST(TBWUIThreadLock, WaitsWithTheGlobalLockReleased)
{
    ToolkitHolder worker;
    ASSERT_TRUE(worker.WaitUntilItHolds());
    worker.MainWaits();
    TBWUIThreadLock toolkit;
    EXPECT_TRUE(worker.GotGlobal());
    EXPECT_TRUE(TBGlobalLock::IsHeld());
}
