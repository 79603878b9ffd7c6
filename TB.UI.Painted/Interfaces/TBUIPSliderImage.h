// A picture strip with a position marker: dragging sideways moves the marker over the picture
// or, when cycling, scrolls the picture endlessly under a fixed marker in the middle. The
// position is a fraction of the width, 0 to 1.
#pragma once

#include "TBUIImage.h"
#include "TBUIPControl.h"

class TBUIPSliderImage : public TBUIPControl
{
    TB_CLASS(TBUIPSliderImage, TBUIPControl)
public:
    TBUIPSliderImage(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPSliderImage() override;

    // The picture's size.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // Only "cycling" ("true" cycles) and "image" (a location loaded into the picture; one that
    // fails leaves the picture as it was); the control's attributes are not read. Returns 0.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    void OnDragStart(TBPoint2 const& point) override;
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;
    // The start position moved by the horizontal delta over the width, clamped or wrapped;
    // Drag posted.
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;

    float GetPosition() const { return m_position; }
    // Stored as given; redraws.
    void SetPosition(float position);
    bool IsCycling() const { return m_clamped == 0; }
    void SetCycling(bool cycling);
    TBUIImage& GetImage() { return m_image; }

private:
    u32 m_clamped;
    TBUIImage m_image;
    float m_position;
    float m_dragStart;
};
