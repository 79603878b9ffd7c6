// Measures elapsed time in the process's clock ticks (times(), usually 10 ms).
#pragma once

#include "TBTypes.h"

class TBStopwatch
{
public:
    TBStopwatch() { Reset(); }

    void Reset();
    // Seconds since construction or the last Reset.
    float GetElapsed() const;

    // Seconds between two tick counts; right across a wrap of the 32-bit counter.
    static float ElapsedForTesting(u32 start, u32 now);

    // Replaces the process clock's tick count; nullptr restores it.
    typedef u32 (*TickSource)();
    static void SetTickSourceForTesting(TickSource source);

private:
    u32 m_start;
};
