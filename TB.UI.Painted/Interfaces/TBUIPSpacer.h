// An invisible widget that only holds a minimum size in a layout; no point hits it.
#pragma once

#include "TBUIPWidget.h"

class TBUIPSpacer : public TBUIPWidget
{
    TB_CLASS(TBUIPSpacer, TBUIPWidget)
public:
    TBUIPSpacer(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPSpacer() override;

    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // Only "Width" and "Height", each when present; a changed size relayouts. Returns 0.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;
    bool HitTest(TBPoint2 const& point) override;

    void SetMinSize(TBVector2 const& size);

private:
    TBVector2 m_minSize;
};
