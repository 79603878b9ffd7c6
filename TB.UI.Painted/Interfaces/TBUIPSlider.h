// The painted slider: a value in a range chosen by clicking or dragging a knob along a
// horizontal or vertical track. The track is drawn from the style's start and end pictures with
// their stretch lists or, without them (and always when vertical), from lines with tick marks.
#pragma once

#include "TBUIPControl.h"

class TBUIPSlider : public TBUIPControl
{
    TB_CLASS(TBUIPSlider, TBUIPControl)
public:
    // The selectors after the style class (orientation, [track end,] state) and what the slider
    // reads under them.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kHorizontalClass[] = u"-horizontal";
        static constexpr char16_t kVerticalClass[] = u"-vertical";
        static constexpr char16_t kStartClass[] = u"-start";
        static constexpr char16_t kEndClass[] = u"-end";
        static constexpr char16_t kNormalClass[] = u"-normal";
        static constexpr char16_t kOverClass[] = u"-over";
        static constexpr char16_t kDisabledClass[] = u"-disabled";
        static constexpr char16_t kImage[] = u"image";
        static constexpr char16_t kStretchCols[] = u"stretch-cols";
        static constexpr char16_t kStretchRows[] = u"stretch-rows";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"-horizontal-normal", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-over", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-disabled", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-vertical-normal", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-vertical-over", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-vertical-disabled", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-start-normal", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-start-over", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-start-disabled", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-start", kStretchCols, TBUIPStyleKey::Kind::Stretch, true},
            {u"-horizontal-start", kStretchRows, TBUIPStyleKey::Kind::Stretch, true},
            {u"-horizontal-end-normal", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-end-over", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-end-disabled", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-horizontal-end", kStretchCols, TBUIPStyleKey::Kind::Stretch, true},
            {u"-horizontal-end", kStretchRows, TBUIPStyleKey::Kind::Stretch, true},
        };
    };

    TBUIPSlider(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPSlider() override;

    // Along the axis the minimum length; across it the height (width when vertical) of the
    // normal knob, 16 without one.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "Range.Min", "Range.Max" and "MinSize" when not empty, "Orientation" "Vertical" after the
    // control's attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    TBString GetStyleName() override;
    // The pointing hand while over the slider.
    void OnEnter() override;
    void OnLeave() override;
    // Sets the value from the point; Click posted.
    void OnClick(TBPoint2 const& point) override;
    // The value at the start point (with its posted Drag), then DragStart fired.
    void OnDragStart(TBPoint2 const& point) override;
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;
    // The value at the start point moved by the delta; Drag posted.
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;

    // The stored value clamped into the range.
    float GetValue() const;
    // Stored as given (GetValue clamps); redraws, fires nothing.
    void SetValue(float value);
    // The value a widget-local point stands for, clamped into the range.
    float ValueAt(TBPoint2 const& point);
    float GetRangeMin() const { return m_rangeMin; }
    float GetRangeMax() const { return m_rangeMax; }
    void SetRange(float min, float max);
    // The length asked for along the axis.
    float GetMinLength() const { return m_minLength; }
    void SetMinLength(float length) { m_minLength = length; }
    bool IsVertical() const { return m_vertical != 0; }
    void SetVertical(bool vertical);
    // "-normal", "-over" or "-disabled".
    TBString GetStateSuffix() const;

private:
    // The start or end part of the horizontal track, stretched by its style's lists.
    void _DrawTrackPart(TBUIPainter& painter, R<TBUIImage> const& image, TBString const& selector,
                        TBRect const& rect);

    float m_minLength;
    float m_value;
    float m_rangeMin;
    float m_rangeMax;
    u32 m_vertical;
};
