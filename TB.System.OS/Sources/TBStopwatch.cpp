/*
 * Measures seconds between a stored start tick and the current one, read from times() or from a
 * replacement source that all stopwatches share.
 */
#include "TBStopwatch.h"

#include <sys/times.h>
#include <unistd.h>

namespace
{

TBStopwatch::TickSource g_tickSource = nullptr;

u32 Ticks()
{
    if (g_tickSource)
        return g_tickSource();
    // The low 32 bits of the count: differences are taken modulo 2^32.
    return u32(times(nullptr));
}

float SecondsPerTick()
{
    static float const seconds = 1.0f / float(sysconf(_SC_CLK_TCK));
    return seconds;
}

float Elapsed(u32 start, u32 now)
{
    // Unsigned subtraction survives one wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    return float(u32(now - start)) * SecondsPerTick();
}

} // namespace

void TBStopwatch::Reset()
{
    m_start = Ticks();
}

float TBStopwatch::GetElapsed() const
{
    return Elapsed(m_start, Ticks());
}

void TBStopwatch::SetTickSourceForTesting(TickSource source)
{
    g_tickSource = source;
}

float TBStopwatch::ElapsedForTesting(u32 start, u32 now)
{
    return Elapsed(start, now);
}
