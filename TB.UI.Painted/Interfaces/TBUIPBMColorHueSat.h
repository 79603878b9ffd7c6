// The skinned hue and saturation picker: the picker's hue, saturation and field images, the field
// computed in blocks of 10 x 10 pixels (and a disabled copy of it), a ball picture on the chosen
// point, and drags that pick the block under the pointer.
#pragma once

#include "TBUIPColorHueSat.h"

class TBUIPBMColorHueSat : public TBUIPColorHueSat
{
    TB_CLASS(TBUIPBMColorHueSat, TBUIPColorHueSat)
public:
    static constexpr char16_t kBallImage[] = u"#Icons/BMSliderBall0Large.png";
    static constexpr int kBlock = 10;

    using TBUIPColorHueSat::TBUIPColorHueSat;

    // (250, 250).
    TBVector2 GetMinSize() override;
    using TBUIPColorHueSat::GetMinSize;
    // Picks the hue and saturation of the 10 x 10 block at start + delta, posts Drag, redraws.
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;

    // The ball's centre in the widget for the current hue and saturation (the ball is drawn
    // moved inward where it would leave the widget).
    TBPoint2 GetBallCentre();
    // Builds both field images for a size, unless they have it already; nothing below one pixel.
    void BuildDisk(int width, int height);
};
