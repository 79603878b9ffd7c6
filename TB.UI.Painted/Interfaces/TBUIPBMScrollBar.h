// The skinned scroll bar: the scroll bar's position, range, wheel and thumb drag with only the thumb
// painted, a rounded bar picture stretched over it; the track stays empty and has no arrows or
// pages to click. The thumb it paints is the one the bar presses and drags.
#pragma once

#include "TBUIPScrollBar.h"

class TBUIPBMScrollBar : public TBUIPScrollBar
{
    TB_CLASS(TBUIPBMScrollBar, TBUIPScrollBar)
public:
    static constexpr char16_t kVerticalImage[] = u"#Icons/BMScrollbarV.png";
    static constexpr char16_t kHorizontalImage[] = u"#Icons/BMScrollbarH.png";

    using TBUIPScrollBar::TBUIPScrollBar;

    // (0, 0) while the content fits; else a square of the picture's thickness.
    TBVector2 GetMinSize() override;
    using TBUIPScrollBar::GetMinSize;
    void Paint(TBUIPainter& painter) override;

    // The thumb for the current size, range and position (whole pixels), empty when the content
    // fits or is empty.
    TBRect GetThumbRect();
};
