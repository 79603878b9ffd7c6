// A repeating timer of the main event loop that fires "TBTimerEvent::Timeout" on the main thread,
// under the global lock, while the loop waits.
#pragma once

#include "TBEventSource.h"
#include "TBTypes.h"

#include <cstdint>

class TBTimerEvent : public TBEventSource
{
    TB_CLASS(TBTimerEvent, TBEventSource)

public:
    TBTimerEvent();
    // Stops the timer.
    ~TBTimerEvent() override;

    // Fires every given number of seconds, the first time one period from now; a running timer
    // is replaced, so the period starts again. 0 seconds (also a negative or NaN period) fires
    // once, as soon as the loop waits. Any thread under the global lock. Returns 0.
    u32 Start(float seconds);
    // Also from a Timeout handler of this timer. Returns 0.
    u32 Stop();
    bool IsRunning() const { return m_timer != 0; }
    // The period of the last Start in milliseconds (0 for one that fires once).
    u64 GetMilliseconds() const { return m_milliseconds; }

    static TBEvent EventTimeout();

private:
    static void _OnTick(uint32_t timer, void* user);

    // The layer's timer id; 0 when none is installed.
    uint32_t m_timer;
    // Set for a period of 0, which the layer runs once.
    bool m_once;
    u64 m_milliseconds;
};
