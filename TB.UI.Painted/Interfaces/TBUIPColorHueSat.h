// A round hue and saturation field: the angle around the centre is the hue, the distance from
// the centre the saturation. Dragging in it moves a small marker. The field is computed once
// per size, as drawn when enabled and with half its opacity when disabled.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIImage.h"
#include "TBUIPControl.h"

class TBUIPColorHueSat : public TBUIPControl
{
    TB_CLASS(TBUIPColorHueSat, TBUIPControl)
public:
    // Hue 0, saturation 0: the marker at the centre.
    TBUIPColorHueSat(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPColorHueSat() override;

    // (120, 120).
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    void Paint(TBUIPainter& painter) override;
    // Every point of the widget's rectangle.
    bool HitTest(TBPoint2 const& point) override;
    // Post DragStart, Drag and DragEnd; each move sets hue and saturation from the pointer.
    void OnDragStart(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;

    // Degrees, -180..180 after a drag.
    float GetHue() const { return m_hue; }
    // 0..1.
    float GetSaturation() const { return m_saturation; }
    // Redraws on a change; no event.
    void SetHueSaturation(float hue, float saturation);
    // The field as drawn now; (0, 0) before the first paint and below one pixel.
    R<TBUIImage> GetWheelImage() { return R<TBUIImage>(m_wheelImage.Get()); }
    R<TBUIImage> GetDisabledWheelImage() { return R<TBUIImage>(m_disabledWheelImage.Get()); }
    // How many times the field was computed.
    u32 GetBuildCount() const { return m_builds; }

private:
    // Computes both images when their size is not the widget's whole-pixel size.
    void _BuildImages(int width, int height);

    float m_hue;
    float m_saturation;
    TBObjectDeleteHandler<TBUIImage> m_wheelImage;
    TBObjectDeleteHandler<TBUIImage> m_disabledWheelImage;
    u32 m_builds;
};
