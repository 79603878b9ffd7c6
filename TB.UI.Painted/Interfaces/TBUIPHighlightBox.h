// A transparent frame: filled in the palette's blue when highlighted, outlined in it while
// hovered, nothing otherwise.
#pragma once

#include "TBUIPControl.h"

class TBUIPHighlightBox : public TBUIPControl
{
    TB_CLASS(TBUIPHighlightBox, TBUIPControl)
public:
    TBUIPHighlightBox(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPHighlightBox() override;

    // (0, 0).
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;

    // Redraws on a change.
    void SetHighlighted(bool highlighted);
    bool IsHighlighted() const { return m_highlighted != 0; }

private:
    u32 m_highlighted;
};
