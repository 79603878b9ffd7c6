// A painted container that shows its content shifted by a whole own width or height, or back by
// the content's size, by its anchor: with the anchor it is built with (bottom) the content is
// drawn one own height below its place. The content is laid out at its minimum size.
#pragma once

#include "TBTransform2.h"
#include "TBUIPContainer.h"

class TBUIPContainerTranslate : public TBUIPContainer
{
    TB_CLASS(TBUIPContainerTranslate, TBUIPContainer)
public:
    // The anchor (alignment bits) and the content-size mode: constants of the class.
    static constexpr int kAnchor = 8;
    static constexpr int kFillMode = 0;

    TBUIPContainerTranslate(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPContainerTranslate() override;

    // (0, 0) both.
    TBVector2 GetMinSize() override;
    TBVector2 GetMinSize(float width) override;
    void ToParent(TBRect& rect) override;
    TBVector2 GetContainerSize() override;
    void OnLayout() override;
    void Paint(TBUIPainter& painter) override;
    R<TBUIPWidget> PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask) override;

    TBTransform2 GetTransform();

private:
    TBVector2 m_lastMinSize;
};
