// Shapes described by a small XML drawing language, drawn scaled to the widget: the children of
// one element in document order set the colour ("Color", AARRGGBB digits) and draw circles,
// discs, polylines and polygons in a coordinate space of "ScaleX" by "ScaleY". The widget never
// takes the mouse.
#pragma once

#include "TBUIPWidget.h"
#include "TBXmlDom.h"

class TBUIPVectorGraphics : public TBUIPWidget
{
    TB_CLASS(TBUIPVectorGraphics, TBUIPWidget)
public:
    // Points per circle; the outline closes with one more.
    static constexpr int kCirclePoints = 64;

    TBUIPVectorGraphics(TBString const& name, R<TBWUIContainer> const& parent);

    // (0, 0): the layout decides the size.
    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // "ScaleX" and "ScaleY" when present, then the element itself is the drawing. The widget's
    // own attributes ("class", "style") are not read. Always 0.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // A scale that is not above 0 or not finite draws nothing.
    void Paint(TBUIPainter& painter) override;
    bool HitTest(TBPoint2 const& point) override;

    // A copy of the element becomes the drawing.
    void SetXml(TBXmlDom const& element);
    TBXmlDom const& GetXml() const { return m_drawing; }
    void SetScale(float x, float y);
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }

private:
    TBXmlDom m_drawing;
    float m_scaleX;
    float m_scaleY;
};
