// A painted container that lays its content out at the content's minimum ("design") size and
// scales the result, aspect kept, to fit its own rectangle, placed by its alignment and clipped
// to it. With "Fixscale" the content is shrunk to fit but never enlarged.
#pragma once

#include "TBTransform2.h"
#include "TBUIPContainer.h"

class TBUIPContainerScalable : public TBUIPContainer
{
    TB_CLASS(TBUIPContainerScalable, TBUIPContainer)
public:
    TBUIPContainerScalable(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPContainerScalable() override;

    // (0, 0): it never makes its parent bigger.
    TBVector2 GetMinSize() override;
    using TBUIPContainer::GetMinSize;
    // "Fixscale" and "Align", then the widget's attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void ToParent(TBRect& rect) override;
    // The design size.
    TBVector2 GetContainerSize() override;
    void OnLayout() override;
    void Paint(TBUIPainter& painter) override;
    R<TBUIPWidget> PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask) override;

    // Content to own coordinates: the identity while the design size is empty.
    TBTransform2 GetTransform();
    TBVector2 GetDesignSize() const { return m_designSize; }
    int GetAlign() const { return m_align; }
    void SetAlign(int align);
    void SetFixScale(bool fixScale);

private:
    int m_align;
    u32 m_fixScale;
    TBVector2 m_designSize;
};
