// The painted progress bar: a fraction between 0 and 1 shown as a straight glossy bar drawn from
// style colours or, when the layout gives it a picture, as that picture turned between a start
// and an end angle. Value changes are coalesced: the bar repaints at most about twice a second.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBTimer.h"
#include "TBUIPControl.h"

class TBTimerEvent;

class TBUIPProgressBar : public TBUIPControl
{
    TB_CLASS(TBUIPProgressBar, TBUIPControl)
public:
    // What the bar reads under its style class.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kBackground2Color[] = u"background2-color";
        static constexpr char16_t kText2Color[] = u"text2-color";
        static constexpr char16_t kBorderColor[] = u"border-color";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kBackground2Color, TBUIPStyleKey::Kind::Color, true},
            {u"", kText2Color, TBUIPStyleKey::Kind::Color, true},
            {u"", kBorderColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPProgressBar(TBString const& name, R<TBWUIContainer> const& parent);
    // Stops the redraw timer.
    ~TBUIPProgressBar() override;

    // (minimum width, 16) for a straight bar; the picture's size for an arc bar.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "MinSize", "Image", "start-angle" and "end-angle" (degrees) after the control's
    // attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    TBString GetStyleName() override;
    void Paint(TBUIPainter& painter) override;
    TBString GetDumpText() override;

    // Stored unclamped. A change redraws at once when the last paint is 500 ms old, else one
    // deferred redraw comes 0.5 s later. Returns 0.
    u32 SetValue(float value);
    float GetValue() const { return m_value; }
    TBString const& GetImageURL() const { return m_imageURL; }
    // Radians.
    float GetStartAngle() const { return m_startAngle; }
    float GetEndAngle() const { return m_endAngle; }
    bool IsRedrawPending() const;

private:
    void _OnRedrawTimer(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    float m_minSize;
    float m_value;
    TBString m_imageURL;
    float m_startAngle;
    float m_endAngle;
    TBObjectDeleteHandler<TBTimerEvent> m_redrawTimer;
    TBTimer m_paintTimer;
};
