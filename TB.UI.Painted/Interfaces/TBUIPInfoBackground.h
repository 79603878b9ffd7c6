// The background of an information panel: the picture "Icons/InfoProduit.png" stretched over the
// widget, its left 180 and bottom 90 pixels kept at their size. It takes every click in its
// rectangle, so nothing below it is reached.
#pragma once

#include "TBUIImage.h"
#include "TBUIPWidget.h"

class TBUIPInfoBackground : public TBUIPWidget
{
    TB_CLASS(TBUIPInfoBackground, TBUIPWidget)
public:
    static constexpr char16_t kPictureName[] = u"Icons/InfoProduit.png";
    static constexpr float kFixedLeft = 180.0f;
    static constexpr float kFixedBottom = 90.0f;

    // Loads the picture; without it the widget draws nothing.
    TBUIPInfoBackground(TBString const& name, R<TBWUIContainer> const& parent);

    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    void Paint(TBUIPainter& painter) override;
    bool HitTest(TBPoint2 const& point) override;
    // True: every point hits.
    bool MayHitOutside() override;

    TBUIImage& GetPicture() { return m_picture; }

private:
    TBUIImage m_picture;
};
