// A layout-debugging overlay over its parent: the parent's whole area filled with the style
// colour "background-color", and, when the parent lays out by a grid, every other child's cell
// outlined in the line colour with its "column/row" label where the label fits.
#pragma once

#include "TBUIPStyleKey.h"
#include "TBUIPWidget.h"

class TBUIPGridBackground : public TBUIPWidget
{
    TB_CLASS(TBUIPGridBackground, TBUIPWidget)
public:
    // The class the fill colour is read under.
    struct StyleKeys
    {
        static constexpr char16_t kBackgroundClass[] = u"background";
        static constexpr char16_t kColor[] = u"color";
        static constexpr TBUIPStyleKey kTable[] = {
            {kBackgroundClass, kColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPGridBackground(TBString const& name, R<TBWUIContainer> const& parent);

    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // "Color" only (AARRGGBB): a text that is no colour fails with "ParseHex.BadFormat".
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;
    // The parent's whole area, which the overlay covers.
    TBRect GetPaintBounds() override;

    void SetLineColor(TBUIColor const& color);
    TBUIColor const& GetLineColor() const { return m_lineColor; }

private:
    TBUIColor m_lineColor;
};
