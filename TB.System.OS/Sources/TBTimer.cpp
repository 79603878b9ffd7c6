#include "TBTimer.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace
{
// Written by the main thread and read by animations under the global lock; atomic only so
// that a stamp from another thread is never torn.
std::atomic<u32> sLoopClock(0);
} // namespace

TBTimer::TBTimer(u32 durationMilliseconds, Easing easing, bool loop)
    : m_start(GetClock()), m_duration(durationMilliseconds), m_paused(false), m_pausedElapsed(0),
      m_loop(loop), m_easing(easing ? easing : &TBTimer::EaseLinear)
{
}

void TBTimer::Reset()
{
    m_start = GetClock();
    m_paused = false;
    m_pausedElapsed = 0;
}

void TBTimer::Pause()
{
    if (!m_paused)
    {
        m_pausedElapsed = _GetElapsed();
        m_paused = true;
    }
}

void TBTimer::Resume()
{
    if (m_paused)
    {
        // Unsigned arithmetic: the clock may wrap between start and now.
        m_start = GetClock() - m_pausedElapsed;
        m_paused = false;
        m_pausedElapsed = 0;
    }
}

u32 TBTimer::_GetElapsed() const
{
    return m_paused ? m_pausedElapsed : GetClock() - m_start;
}

bool TBTimer::IsElapsed() const
{
    if (m_duration == 0)
    {
        return true;
    }
    return !m_loop && _GetElapsed() >= m_duration;
}

float TBTimer::GetProgress() const
{
    if (m_duration == 0)
    {
        return 0.0f;
    }
    u32 elapsed = _GetElapsed();
    float t;
    if (m_loop)
    {
        t = (float)(elapsed % m_duration) / (float)m_duration;
    }
    else
    {
        t = elapsed >= m_duration ? 1.0f : (float)elapsed / (float)m_duration;
    }
    return m_easing(t);
}

u64 TBTimer::GetMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (u64)now.tv_sec * 1000u + (u64)now.tv_nsec / 1000000u;
}

u32 TBTimer::GetClock()
{
    return sLoopClock.load(std::memory_order_relaxed);
}

void TBTimer::SetClock(u32 milliseconds)
{
    sLoopClock.store(milliseconds, std::memory_order_relaxed);
}

void TBTimer::StampClock()
{
    SetClock((u32)GetMilliseconds());
}

float TBTimer::EaseLinear(float t)
{
    return t;
}

float TBTimer::EaseInOutCircular(float t)
{
    // Outside 0..1 the curve has no value (the roots go negative).
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    if (t < 0.5f)
    {
        float x = 2.0f * t;
        return (1.0f - std::sqrt(1.0f - x * x)) / 2.0f;
    }
    float x = 2.0f * t - 2.0f;
    return (std::sqrt(1.0f - x * x) + 1.0f) / 2.0f;
}
