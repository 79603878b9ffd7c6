// The skinned progress bar: the progress bar's value drawn as a background picture and a bar
// picture that grows over it, both stretched, in one of four looks chosen by "Mode": "1" and "2"
// (normal and large) tint the bar with the main colour, "3" and "4" keep it plain.
#pragma once

#include "TBTList.h"
#include "TBUIPProgressBar.h"
#include "TBUIPainter.h"

class TBUIPBMProgressBar : public TBUIPProgressBar
{
    TB_CLASS(TBUIPBMProgressBar, TBUIPProgressBar)
public:
    static constexpr float kMinBarWidth = 12.0f;

    // No look: paints nothing and asks for no room until "Mode" sets one.
    TBUIPBMProgressBar(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMProgressBar() override;

    // The background picture's size; (0, 0) without one.
    TBVector2 GetMinSize() override;
    using TBUIPProgressBar::GetMinSize;
    // The progress bar's attributes, then "Mode" "1" to "4" chooses the look.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;

    TBString const& GetBackgroundImage() const { return m_backgroundImage; }
    TBString const& GetBarImage() const { return m_barImage; }
    TBTList<TBUIPainter::Stretch> const& GetBarWidthSegments() const { return m_barWidth; }
    // The bar's width for a widget width: value x (width - 1), at least 12.
    float GetBarWidth(float width) const;

private:
    // The two names of a mode's look and, when the background loads, the four lists.
    void _SetMode(TBString const& mode);

    TBTList<TBUIPainter::Stretch> m_backgroundWidth;
    TBTList<TBUIPainter::Stretch> m_backgroundHeight;
    TBTList<TBUIPainter::Stretch> m_barWidth;
    TBTList<TBUIPainter::Stretch> m_barHeight;
    TBString m_backgroundImage;
    TBString m_barImage;
};
