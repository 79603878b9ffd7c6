// The painted two-state switch: a knob slides over a coloured track between the left (off) and
// the right (on) end, a title on each side sliding with it. A click, or a drag whose last move
// went the other way, switches it; the knob glides for 300 ms, and StateChanged follows once
// the glide has ended.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBTimer.h"
#include "TBUIPControl.h"
#include "TBVector2.h"

class TBTimerEvent;

class TBUIPToggle : public TBUIPControl
{
    TB_CLASS(TBUIPToggle, TBUIPControl)
public:
    static constexpr u32 kGlideMilliseconds = 300;
    static constexpr float kTickSeconds = 0.03f;
    static constexpr float kNotifySeconds = 0.01f;

    // Off and at rest; the titles are the localised "Title1" and "Title2".
    TBUIPToggle(TBString const& name, R<TBWUIContainer> const& parent);
    // Stops both timers.
    ~TBUIPToggle() override;

    // Twice the wider title plus room for the knob, at least the border picture's height.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // Only the published setters of the attributes (Title1, Title2, Level); the control's
    // attributes are not read.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnEnter() override;
    void OnLeave() override;
    // Enabled: switches and starts the glide.
    void OnClick(TBPoint2 const& point) override;
    // A new drag measures its moves from its own start.
    void OnDragStart(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    // Enabled: switches when the drag's last move went towards the other end.
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;

    static TBEvent EventStateChanged();

    // 0 off (left), 1 on (right).
    i32 GetState() const { return m_state; }
    // Without a glide nor an event: the knob goes straight to its end.
    void SetState(i32 state);
    // The glide's progress, 0..1; 1 at rest.
    float GetProgress() const { return m_progress; }
    bool IsGliding() const;
    // StateChanged is due.
    bool IsNotifying() const;

    TBString const& GetTitle1() const { return m_title1; }
    TBString const& GetTitle2() const { return m_title2; }
    void SetTitle1(TBString const& title);
    void SetTitle2(TBString const& title);
    // The text style is "label-level" + level.
    TBString const& GetLevel() const { return m_level; }
    void SetLevel(TBString const& level);
    void SetTitleColors(TBUIColor const& title1, TBUIColor const& title2);

    // The timers' handlers: a step of the glide, and StateChanged after it.
    void OnTick(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void OnNotify(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    // The fixed pictures.
    static char16_t const* const BorderURL;
    static char16_t const* const KnobURL;
    static char16_t const* const ColorTrackURL;
    static char16_t const* const NoColorTrackURL;

private:
    void _Switch();

    i32 m_state;
    TBObjectDeleteHandler<TBTimerEvent> m_tickTimer;
    TBObjectDeleteHandler<TBTimerEvent> m_notifyTimer;
    TBTimer m_glideTimer;
    float m_progress;
    TBString m_title1;
    TBString m_title2;
    TBVector2 m_dragDelta;
    TBVector2 m_lastDragOffset;
    TBString m_level;
    TBUIColor m_title1Color;
    TBUIColor m_title2Color;
};
