// A one-dimensional bar code: stripes of the given widths in modules, spread over the widget's
// width, alternating between the style's foreground (first) and background colours.
#pragma once

#include "TBTList.h"
#include "TBUIPStyleKey.h"
#include "TBUIPWidget.h"

class TBUIPBarCode : public TBUIPWidget
{
    TB_CLASS(TBUIPBarCode, TBUIPWidget)
public:
    // The class the stripes' colours are read under.
    struct StyleKeys
    {
        static constexpr char16_t kBarCodeClass[] = u"barcode";
        static constexpr char16_t kForegroundColor[] = u"foreground-color";
        static constexpr char16_t kBackgroundColor[] = u"background-color";
        static constexpr TBUIPStyleKey kTable[] = {
            {kBarCodeClass, kForegroundColor, TBUIPStyleKey::Kind::Color, true},
            {kBarCodeClass, kBackgroundColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPBarCode(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBarCode() override;

    // 32 x 16.
    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // Reads nothing, not even the widget's attributes; the bars come from code. Returns 0.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // Bars whose widths add up to 0 or less draw nothing.
    void Paint(TBUIPainter& painter) override;

    // The stripes' widths in modules, first a foreground stripe; redraws.
    void SetBars(TBTList<i32> const& bars);
    // The text the bars stand for: kept for whoever reads it, not drawn.
    void SetText(TBString const& text) { m_text = text; }
    TBString const& GetText() const { return m_text; }

private:
    TBString m_text;
    TBTList<i32> m_bars;
};
