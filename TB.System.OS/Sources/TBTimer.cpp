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
    : mStart(GetClock()), mDuration(durationMilliseconds), mPaused(false), mPausedElapsed(0), mLoop(loop),
      mEasing(easing ? easing : &TBTimer::EaseLinear)
{
}

void TBTimer::Reset()
{
    mStart = GetClock();
    mPaused = false;
    mPausedElapsed = 0;
}

void TBTimer::Pause()
{
    if (!mPaused)
    {
        mPausedElapsed = _GetElapsed();
        mPaused = true;
    }
}

void TBTimer::Resume()
{
    if (mPaused)
    {
        // Unsigned arithmetic: the clock may wrap between start and now.
        mStart = GetClock() - mPausedElapsed;
        mPaused = false;
        mPausedElapsed = 0;
    }
}

u32 TBTimer::_GetElapsed() const
{
    return mPaused ? mPausedElapsed : GetClock() - mStart;
}

bool TBTimer::IsElapsed() const
{
    if (mDuration == 0)
    {
        return true;
    }
    return !mLoop && _GetElapsed() >= mDuration;
}

float TBTimer::GetProgress() const
{
    if (mDuration == 0)
    {
        return 0.0f;
    }
    u32 elapsed = _GetElapsed();
    float t;
    if (mLoop)
    {
        t = (float)(elapsed % mDuration) / (float)mDuration;
    }
    else
    {
        t = elapsed >= mDuration ? 1.0f : (float)elapsed / (float)mDuration;
    }
    return mEasing(t);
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
