#include "TBTimerEvent.h"
#include "TBEventRegister.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBTDictionary.h"

#include <cmath>

namespace
{
constexpr char16_t kEventTimeout[] = u"TBTimerEvent::Timeout";
const TBEventRegister kRegisterTimeout(u"TBTimerEvent", u"Timeout", TBEvent(kEventTimeout));

const double kMillisecondsPerSecond = 1000.0;
// About 31 years: far beyond any use, and far from the limits of the layer's clock.
const double kMaxMilliseconds = 1e12;

// The running timers by the layer's id, under the global lock. A tick looks its timer up here
// instead of trusting its user pointer: the object may have been stopped or deleted between the
// moment the layer picked the tick and the moment the tick got the lock. Never destroyed.
TBTDictionary<TBInteger, TBPointer>& RunningTimers()
{
    static TBTDictionary<TBInteger, TBPointer>& timers = *new TBTDictionary<TBInteger, TBPointer>;
    return timers;
}

uint64_t ToMilliseconds(float seconds)
{
    double ms = std::round(double(seconds) * kMillisecondsPerSecond);
    // NaN fails the first test as well.
    if (!(ms > 0.0))
    {
        return 0;
    }
    return ms > kMaxMilliseconds ? uint64_t(kMaxMilliseconds) : uint64_t(ms);
}
} // namespace

TBTimerEvent::TBTimerEvent() : m_timer(0), m_once(false), m_milliseconds(0)
{
}

TBTimerEvent::~TBTimerEvent()
{
    (void)Stop(); // always 0
}

u32 TBTimerEvent::Start(float seconds)
{
    (void)Stop(); // always 0
    uint64_t period = ToMilliseconds(seconds);
    m_once = period == 0;
    m_milliseconds = period;
    m_timer = TBPlat::TimerStart(period, period, &TBTimerEvent::_OnTick, nullptr);
    RunningTimers().Set((TBInteger)m_timer, this);
    return 0;
}

u32 TBTimerEvent::Stop()
{
    if (m_timer != 0)
    {
        TBPlat::TimerStop(m_timer);
        RunningTimers().Remove((TBInteger)m_timer);
        m_timer = 0;
    }
    return 0;
}

TBEvent TBTimerEvent::EventTimeout()
{
    return TBEvent(kEventTimeout);
}

void TBTimerEvent::_OnTick(uint32_t timer, void*)
{
    // The main loop keeps the lock while it runs timers; a plain layer wait may not.
    TBGlobalLock lock;
    int found = 0;
    TBPointer object = RunningTimers().Get((TBInteger)timer, found);
    if (!found)
    {
        return;
    }
    TBTimerEvent* self = static_cast<TBTimerEvent*>(object);
    if (self->m_once)
    {
        // The layer has already dropped a timer that fires once.
        RunningTimers().Remove((TBInteger)timer);
        self->m_timer = 0;
    }
    self->Fire(EventTimeout(), R<TBObject>());
}
