// The skinned switch: the toggle's state drawn as a knob of fixed pictures sliding over a track
// picture, the right ("on") knob tinted with the main colour. A click, or a drag whose last move
// went the other way, switches it; the knob glides for 200 ms and StateChanged follows once it has
// arrived.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBTimer.h"
#include "TBUIPToggle.h"
#include "TBVector2.h"

class TBTimerEvent;

class TBUIPBMToggle : public TBUIPToggle
{
    TB_CLASS(TBUIPBMToggle, TBUIPToggle)
public:
    static constexpr u32 kSwitchMilliseconds = 200;
    static constexpr char16_t kBackgroundImage[] = u"#Icons/BMToggleBackground.png";
    static constexpr char16_t kLeftSelectorImage[] = u"#Icons/BMToggleSelectorLeft.png";
    static constexpr char16_t kLeftIconImage[] = u"#Icons/BMToggleIconLeft.png";
    static constexpr char16_t kRightSelectorImage[] = u"#Icons/BMToggleSelectorRight.png#Multiply";
    static constexpr char16_t kRightIconImage[] = u"#Icons/BMToggleIconRight.png";
    static constexpr char16_t kBorderImage[] = u"#Icons/BMToggleSelectorBorder.png";
    static constexpr u32 kDisabledVeil = 0x99FBFBFBu;

    // At rest, off.
    TBUIPBMToggle(TBString const& name, R<TBWUIContainer> const& parent);
    // Stops both timers.
    ~TBUIPBMToggle() override;

    // The track picture's size.
    TBVector2 GetMinSize() override;
    using TBUIPToggle::GetMinSize;
    // Only the attribute setters of the class.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    TBString GetStyleName() override;
    // Enabled: switches and starts the glide from the new start.
    void OnClick(TBPoint2 const& point) override;
    // Every drag measures its moves from its own start.
    void OnDragStart(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    // Enabled: switches unless the last move pointed to the side already shown.
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;

    // The glide's eased progress, 0 at a switch, 1 at rest.
    float GetFraction() const { return m_fraction; }
    bool IsAnimating() const;
    bool IsNotifying() const;
    // The knob's rectangle in the widget for the current state and fraction.
    TBRect GetKnobRect();
    // Whether the knob shows its right ("on") face now.
    bool ShowsRightFace() const;

    // The timers' handlers: a step of the glide, and StateChanged after it.
    void OnAnimationTick(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void OnNotifyTick(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

private:
    void _Flip();

    TBObjectDeleteHandler<TBTimerEvent> m_animationTimer;
    TBObjectDeleteHandler<TBTimerEvent> m_notifyTimer;
    TBTimer m_switchTimer;
    float m_fraction;
    float m_dragX;
    float m_dragY;
    TBVector2 m_lastDragOffset;
    TBString m_backgroundImage;
    TBString m_leftSelectorImage;
    TBString m_leftIconImage;
    TBString m_rightSelectorImage;
    TBString m_rightIconImage;
    TBString m_borderImage;
};
