// The skinned slider: the slider's value, range, orientation and input drawn as a bar picture
// stretched over the length and a ball that travels over the length less the widget's thickness.
#pragma once

#include "TBUIPSlider.h"

class TBUIPBMSlider : public TBUIPSlider
{
    TB_CLASS(TBUIPBMSlider, TBUIPSlider)
public:
    static constexpr char16_t kBarImageH[] = u"#Icons/BMSliderBarH0.png";
    static constexpr char16_t kBarImageV[] = u"#Icons/BMSliderBarV0.png";
    static constexpr char16_t kBallImage[] = u"#Icons/BMSliderBall0.png";

    TBUIPBMSlider(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMSlider() override;

    // Horizontal: the bar's width and the taller of bar and ball; vertical the other way round.
    TBVector2 GetMinSize() override;
    using TBUIPSlider::GetMinSize;
    // The control's attributes, then "Range.Min", "Range.Max", "MinSize" and "Orientation" when
    // not empty, then the attribute setters of the class (their result).
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;

    // Where Paint puts the ball's top-left corner. An empty range or a widget shorter than it is
    // thick puts it at the start.
    TBPoint2 GetBallPosition();

private:
    TBString m_barImageH;
    TBString m_barImageV;
    TBString m_ballImage;
};
