// A rectangle filled with a flat colour or a two-colour gradient, with an optional border,
// that reports presses, releases, double clicks and drags (also while disabled). A "color" in
// its style overrides the layout's colours and shading.
#pragma once

#include "TBUIPControl.h"

class TBUIPColorBox : public TBUIPControl
{
    TB_CLASS(TBUIPColorBox, TBUIPControl)
public:
    enum : i32
    {
        ShadingFlat = 0,
        ShadingHorizontal = 1,
        ShadingVertical = 2,
    };

    // What the box reads under its style class; the default sheet leaves them to the layout.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kBorderColor[] = u"border-color";
        static constexpr char16_t kBorder[] = u"border";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kColor, TBUIPStyleKey::Kind::Color, false},
            {u"", kBorderColor, TBUIPStyleKey::Kind::Color, false},
            {u"", kBorder, TBUIPStyleKey::Kind::Number, false},
        };
    };

    // White, flat, no border, not pickable, clickable.
    TBUIPColorBox(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPColorBox() override;

    // "Color", "shading" (with "color-start" and "color-end"), "Height", "Width", "Border",
    // "Border-Color", "Clickable", "Pickable"; the control's attributes are not read. A colour
    // that does not parse ends it with 1 and its record.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // ("Width", "Height").
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    void Paint(TBUIPainter& painter) override;
    // Never hit unless pickable.
    bool HitTest(TBPoint2 const& point) override;
    void OnEnter() override;
    void OnLeave() override;
    void OnPressed(TBPoint2 const& point) override;
    void OnReleased(TBPoint2 const& point) override;
    void OnDoubleClick(TBPoint2 const& point) override;
    void OnDragStart(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;

    // A different colour redraws.
    void SetColorStart(TBUIColor const& color);
    void SetColorEnd(TBUIColor const& color);
    TBUIColor const& GetColorStart() const { return m_colorStart; }
    TBUIColor const& GetColorEnd() const { return m_colorEnd; }
    i32 GetShading() const { return m_shading; }
    bool IsPickable() const { return m_pickable != 0; }
    bool IsClickable() const { return m_clickable != 0; }
    i32 GetBorderWidth() const { return m_borderWidth; }

private:
    TBUIColor m_colorStart;
    TBUIColor m_colorEnd;
    TBUIColor m_borderColor;
    i32 m_shading;
    u32 m_pickable;
    i32 m_borderWidth;
    u32 m_clickable;
    float m_width;
    float m_height;
};
