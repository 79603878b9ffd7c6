// A rotary knob: a ring and an arrow that the user turns by dragging around the centre. Each
// change of the angle posts AngleChanging.
#pragma once

#include "TBUIPWidget.h"

class TBUIPCircleInteractor : public TBUIPWidget
{
    TB_CLASS(TBUIPCircleInteractor, TBUIPWidget)
public:
    // Angle 0: the arrow points left; a growing angle turns it clockwise on the screen.
    TBUIPCircleInteractor(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPCircleInteractor() override;

    // (150, 150).
    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    void Paint(TBUIPainter& painter) override;
    void OnEnter() override;
    void OnLeave() override;
    void OnDragStart(TBPoint2 const& point) override;
    // Turns by the angle the pointer went around the centre since the drag's start.
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;

    static TBEvent EventAngleChanging();

    // Radians, 0..2 pi.
    float GetAngle() const { return m_angle; }
    // Taken into 0..2 pi; redraws on a change, without an event.
    void SetAngle(float angle);
    bool IsDragging() const { return m_dragging != 0; }

private:
    float m_angle;
    float m_dragStartAngle;
    u32 m_dragging;
};
