// A painted container that turns its content about its centre by an angle (clockwise on
// screen for a positive one). With "RotateBB" the content is laid out at the largest size of the
// container's own aspect ratio whose turned box is as tall as the container, and the minimum
// size is the turned box of the content's.
#pragma once

#include "TBTransform2.h"
#include "TBUIPContainer.h"

class TBUIPContainerRotate : public TBUIPContainer
{
    TB_CLASS(TBUIPContainerRotate, TBUIPContainer)
public:
    TBUIPContainerRotate(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPContainerRotate() override;

    TBVector2 GetMinSize() override;
    TBVector2 GetMinSize(float width) override;
    // "Rotate" ("clockwise", "anticlockwise", "custom" with "Angle" in degrees) and "RotateBB"
    // only: the widget's own attributes do not apply. Always 0.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // Through the transform made for the rectangle's own size.
    void ToParent(TBRect& rect) override;
    TBVector2 GetContainerSize() override;
    void OnLayout() override;
    void Paint(TBUIPainter& painter) override;
    R<TBUIPWidget> PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask) override;

    // Content to own coordinates for a content of that size: turned, its centre on the own
    // centre in whole pixels.
    TBTransform2 GetTransform(TBVector2 const& contentSize);
    float GetAngle() const { return m_angle; }
    bool IsRotatingBoundingBox() const { return m_rotateBoundingBox != 0; }

private:
    TBVector2 _Turned(TBVector2 const& size);

    float m_angle;
    u32 m_rotateBoundingBox;
    TBVector2 m_lastMinSize;
};
