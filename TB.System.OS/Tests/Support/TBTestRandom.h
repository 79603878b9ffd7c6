// The small generator that pixel and byte tests fill their inputs with: the same seed gives
// the same sequence on every machine, so a failing case can be found again.
#pragma once

#include "TBTypes.h"

class TBTestRandom
{
public:
    explicit TBTestRandom(u32 seed) : m_state(seed) {}

    // The next 24 bits.
    u32 operator()()
    {
        m_state = m_state * 1103515245u + 12345u;
        return m_state >> 8;
    }

private:
    u32 m_state;
};
