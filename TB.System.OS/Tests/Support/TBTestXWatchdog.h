// Ends a test's X server when the test's window work has not finished in time, so that keys
// lost under load fail the test at once instead of leaving it blocked until the test timeout.
#pragma once

#include "TBTestXServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TBTestXWatchdog
{
public:
    TBTestXWatchdog(TBTestXServer const& server, int seconds)
        : m_thread(
              [this, &server, seconds]
              {
                  std::unique_lock<std::mutex> lock(m_mutex);
                  if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_cancelled; }))
                  {
                      m_fired = true;
                      server.Kill();
                  }
              })
    {
    }
    ~TBTestXWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    TBTestXWatchdog(TBTestXWatchdog const&) = delete;
    TBTestXWatchdog& operator=(TBTestXWatchdog const&) = delete;

    bool Fired()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_cancelled = false;
    bool m_fired = false;
    std::thread m_thread;
};
