// The blinking caret of the painted edits: shown, then hidden and shown again every half second,
// each flip a redraw of the widget that holds it.
#pragma once

#include "TBEvent.h"
#include "TBObject.h"
#include "TBObjectDeleteHandler.h"

class TBTimerEvent;
class TBUIPWidget;

class TBUIPCaretBlink : public TBObject
{
    TB_CLASS(TBUIPCaretBlink, TBObject)
public:
    static constexpr float kBlinkSeconds = 0.5f;

    // The owner holds the blink, so it outlives it. Shown; the timer waits for Show.
    explicit TBUIPCaretBlink(TBUIPWidget& owner);
    // Stops the timer.
    ~TBUIPCaretBlink() override;

    bool IsShown() const { return m_shown; }
    // Shown, the next flip half a second from now.
    void Show();
    // No more flips; the phase stays.
    void Stop();
    TBTimerEvent* GetTimer() const;

private:
    void _OnTimeout(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    TBUIPWidget& m_owner;
    bool m_shown;
    TBObjectDeleteHandler<TBTimerEvent> m_timer;
};
