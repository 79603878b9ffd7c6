/*
 * Keeps the on and off phase of a blinking caret. Show turns it on and starts the timer, each
 * timeout flips it and redraws the owner, and Stop leaves the phase as it is. The owner is held by
 * reference and must outlive this object.
 */
#include "TBUIPCaretBlink.h"
#include "TBTimerEvent.h"
#include "TBUIPWidget.h"

TBUIPCaretBlink::TBUIPCaretBlink(TBUIPWidget& owner)
    : m_owner(owner), m_shown(true), m_timer(new TBTimerEvent)
{
    m_timer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPCaretBlink::_OnTimeout,
                     R<TBObject>());
}

TBUIPCaretBlink::~TBUIPCaretBlink()
{
    (void)m_timer->Stop();
}

void TBUIPCaretBlink::Show()
{
    m_shown = true;
    (void)m_timer->Start(kBlinkSeconds);
}

void TBUIPCaretBlink::Stop()
{
    (void)m_timer->Stop();
}

TBTimerEvent* TBUIPCaretBlink::GetTimer() const
{
    return m_timer.Get();
}

void TBUIPCaretBlink::_OnTimeout(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    m_shown = !m_shown;
    m_owner.RequestRedraw();
}
