// A layout-debugging overlay over its parent: the parent's whole area filled with the style
// colour "background-color", and, when the parent lays out by a grid, every other child's cell
// outlined in the line colour with its "column/row" label where the label fits.
#pragma once

#include "TBUIPWidget.h"

class TBUIPGridBackground : public TBUIPWidget
{
    TB_CLASS(TBUIPGridBackground, TBUIPWidget)
public:
    TBUIPGridBackground(TBString const& name, R<TBWUIContainer> const& parent);

    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // "Color" only (AARRGGBB): a text that is no colour fails with "ParseHex.BadFormat".
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;

    void SetLineColor(TBUIColor const& color);
    TBUIColor const& GetLineColor() const { return m_lineColor; }

private:
    TBUIColor m_lineColor;
};
