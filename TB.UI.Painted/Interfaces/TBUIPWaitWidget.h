// The painted busy indicator: a ring of 16 bars whose colours run from the bar colour to the
// background colour and turn once every five seconds. A one-second tick redraws it while it and
// every container above it are visible; during an automation replay it never ticks. Clicks pass
// through unless it is made pickable.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBTimer.h"
#include "TBUIPStyleKey.h"
#include "TBUIPWidget.h"

class TBTimerEvent;

class TBUIPWaitWidget : public TBUIPWidget
{
    TB_CLASS(TBUIPWaitWidget, TBUIPWidget)
public:
    static constexpr int kBars = 16;
    static constexpr u32 kTurnMilliseconds = 5000;

    // What the widget reads under its style class.
    struct StyleKeys
    {
        static constexpr char16_t kColor[] = u"color";
        static constexpr char16_t kBackground[] = u"background";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kBackground, TBUIPStyleKey::Kind::Color, true},
        };
    };

    // The phase starts at the loop clock; the tick starts unless a replay runs.
    TBUIPWaitWidget(TBString const& name, R<TBWUIContainer> const& parent);
    // Stops the tick.
    ~TBUIPWaitWidget() override;

    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // "Color" (AARRGGBB; one that is no colour fails with "ParseHex.BadFormat"), "Pickable"
    // ("true") and "Size" (both sides). The widget's own attributes are not read.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // "waitwidget".
    TBString GetStyleName() override;
    void Paint(TBUIPainter& painter) override;
    bool HitTest(TBPoint2 const& point) override;

    // The widget's own "color" under its style class, which Paint reads.
    void SetBarColor(TBUIColor const& color);
    // The tick: a redraw when the widget and every container above it are visible.
    void OnTimeout(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    bool IsTicking() const;
    bool IsPickable() const { return m_pickable != 0; }
    // 0 to 16 over a turn.
    float GetPhase() const;

private:
    TBObjectDeleteHandler<TBTimerEvent> m_tick;
    TBTimer m_phase;
    u32 m_pickable;
    TBVector2 m_size;
};
