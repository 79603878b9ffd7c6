// The single-line edit of the skinned controls: the edit's editing, numbers, focus and events with
// a fixed look written into its own style before each paint (a field image, or a rounded one, the
// application's main colour for the focus frame, fixed margins and font level), a preferred width
// that grows with the text, and a background mode.
#pragma once

#include "TBUIPEdit.h"

class TBUIPBMEdit : public TBUIPEdit
{
    TB_CLASS(TBUIPBMEdit, TBUIPEdit)
public:
    enum : i32
    {
        BackgroundField = 0,   // the field image when idle, white when hovered or focused
        BackgroundOnHover = 1, // the field image only while hovered or focused; width follows the text
        BackgroundRounded = 2, // the rounded image
    };

    // Font "label-level30", margins "8;8;7;7"; the main colour from the "Config"/"Style" settings.
    TBUIPBMEdit(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMEdit() override;

    // "0" times the visible characters, or the text when it is wider, plus the margins; in mode 1
    // a text longer than the visible characters gives its own size.
    TBVector2 GetMinSize() override;
    using TBUIPEdit::GetMinSize;
    // Only the attribute setters of the class: the edit's attributes and "class" are not read.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;
    // The edit's, then a new layout: the width follows the text.
    u32 SetText(TBString const& text) override;
    void SetFocus(bool focused) override;
    using TBUIPEdit::SetFocus;
    u32 ChangeText(TBString const& text) override;

    void SetBackgroundMode(i32 mode);
    TBString const& GetMainColor() const { return m_mainColor; }

    static constexpr char16_t kFieldImage[] = u"#Icons/BMEdit_Background.png";
    static constexpr char16_t kRoundedImage[] = u"#Icons/BMEdit_RoundedBackground.png";

private:
    TBString m_mainColor;
    TBString m_textColor;
    TBString m_margins;
    TBString m_labelLevel;
    i32 m_backgroundMode;
};
