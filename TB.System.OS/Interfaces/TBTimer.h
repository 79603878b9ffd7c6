// An animation timer over the main loop's millisecond clock, and the clock itself.
#pragma once

#include "TBTypes.h"

class TBTimer
{
public:
    typedef float (*Easing)(float t);

    // Starts now on the loop clock.
    explicit TBTimer(u32 durationMilliseconds = 0, Easing easing = &TBTimer::EaseLinear, bool loop = false);

    // Restarts at the current loop clock (and leaves a pause).
    void Reset();
    // Freezes the progress until Resume.
    void Pause();
    void Resume();

    // True when the duration is 0 or has passed (never for a looping timer with a duration).
    bool IsElapsed() const;
    // The elapsed fraction of the duration, clamped to 0..1 (wrapping when looping; 0 for a
    // duration of 0), through the easing function.
    float GetProgress() const;

    void SetDuration(u32 milliseconds) { m_duration = milliseconds; }

    // The monotonic clock in milliseconds.
    static u64 GetMilliseconds();
    // The loop clock: low 32 bits of GetMilliseconds, stamped by the main loop at the start of
    // every pass and every delivery of posted events, so that one event sees one time.
    static u32 GetClock();
    static void SetClock(u32 milliseconds);
    static void StampClock();

    static float EaseLinear(float t);
    static float EaseInOutCircular(float t);

private:
    // Milliseconds elapsed since the start, frozen while paused.
    u32 _GetElapsed() const;

    u32 m_start;
    u32 m_duration;
    bool m_paused;
    // While paused: the time that had elapsed when the pause began.
    u32 m_pausedElapsed;
    bool m_loop;
    Easing m_easing;
};
