// The combo box in the look of the skinned controls: the combo's text, entries, value mode, events
// and click rules with one of four built-in looks chosen by "Mode" (colours, text margins, the
// font of a label level, a field picture cut into nine pieces and an arrow), typing in a skinned
// edit laid over the combo in its grid cell, and a popup of a skinned item browser and scroll bar
// sized and coloured from the look.
#pragma once

#include "TBTList.h"
#include "TBUIPCombo.h"
#include "TBUIPainter.h"

class TBUIPEdit;

class TBUIPBMCombo : public TBUIPCombo
{
    TB_CLASS(TBUIPBMCombo, TBUIPCombo)
public:
    // What a "Mode" sets; colours 0xAARRGGBB.
    struct Preset
    {
        char16_t const* mode;
        u32 textColor;
        u32 borderColor;
        u32 backgroundColor;
        float marginLeft, marginTop, marginRight, marginBottom;
        float arrowWidth;
        char16_t const* labelLevel;
        // Empty: a flat background.
        char16_t const* shape;
        char16_t const* arrow;
        char16_t const* arrowHighlighted;
        // The text takes the whole width and no background is painted.
        bool noHorizontalMargins;
    };
    // The look of a combo without "Mode", then the looks "1" to "4".
    static Preset const Presets[5];
    // The fixed sides of a field picture; its right side is as wide as the arrow area.
    static constexpr float kShapeBorder = 4.0f;
    // Over the arrow of a disabled combo, except in the look "3".
    static constexpr u32 kVeilColor = 0x99FFFFFFu;

    // The width follows the text; the default look.
    TBUIPBMCombo(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMCombo() override;

    // In the label level's font; with visible characters, the arrow picture's width (0 when it
    // is missing) instead of the arrow area.
    TBVector2 GetMinSize() override;
    using TBUIPCombo::GetMinSize;
    // The combo's attributes, then "Mode".
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;
    // Also for the in-place edit: its text (or value) is committed and TextChanged fired.
    void OnChanged(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument) override;
    // Also for the in-place edit: commits, deletes it and fires TextKillFocus.
    void OnLosedFocus(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument) override;

    // Stores the mode; "1" to "4" set the whole look (the cut of a field picture computed anew),
    // any other value changes nothing else.
    void SetMode(TBString const& mode);
    TBString const& GetMode() const { return m_mode; }
    TBString const& GetLabelLevel() const { return m_labelLevel; }
    float GetArrowWidth() const { return m_arrowWidth; }
    TBRect const& GetTextMargins() const { return m_textMargins; }
    TBTList<TBUIPainter::Stretch> const& GetHorizontalSegments() const { return m_horizontal; }
    TBTList<TBUIPainter::Stretch> const& GetVerticalSegments() const { return m_vertical; }
    TBUIFont GetLabelFont();

protected:
    // A skinned edit named "Editor" in the combo's grid cell; the floating editor when the parent
    // has no grid layout or the combo no cell in it.
    void OpenEditor() override;
    // The popup of a skinned browser and scroll bar, rows and colours from the look.
    void OpenPopup() override;

    // The look, for subclasses.
    TBUIColor m_mainColor;
    TBUIColor m_textColor;
    TBUIColor m_borderColor;
    TBUIColor m_backgroundColor;
    TBRect m_textMargins;
    TBString m_labelLevel;
    TBString m_shapeURL;
    TBString m_arrowURL;
    TBString m_arrowHighlightURL;
    TBString m_mode;
    float m_rowSpacing;
    float m_arrowWidth;
    u32 m_noHorizontalMargins;
    TBTList<TBUIPainter::Stretch> m_horizontal;
    TBTList<TBUIPainter::Stretch> m_vertical;

private:
    void _Apply(Preset const& preset);
    void _Commit(TBUIPEdit* edit);
};
