// The skinned push button: the button's title, default flag, highlight and font size drawn on fixed
// pictures, gray ones or white ones tinted with the application's main colour, stretched over the
// whole button with borders of 8 pixels.
#pragma once

#include "TBUIPButton.h"

class TBUIPBMButton : public TBUIPButton
{
    TB_CLASS(TBUIPBMButton, TBUIPButton)
public:
    static constexpr char16_t kNormalImage[] = u"#Icons/BMButton.png";
    static constexpr char16_t kHoverImage[] = u"#Icons/BMButton_hover.png";
    static constexpr char16_t kDisabledImage[] = u"#Icons/BMButton_Disabled.png";
    static constexpr char16_t kColorImage[] = u"#Icons/BMButton_color.png#Multiply";
    static constexpr char16_t kColorHoverImage[] = u"#Icons/BMButton_hover_color.png#Multiply";
    static constexpr float kBorder = 8.0f;
    static constexpr u32 kGrayTitle = 0xFF53585Fu;
    static constexpr u32 kHoverTitle = 0xFFFFFFFFu;
    static constexpr u32 kDisabledTitle = 0xFFAAAAAAu;

    // Label level "31"; the coloured title takes the main colour of "Config" / "Style".
    TBUIPBMButton(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMButton() override;

    // The title in the label font plus 60 x 12 ("31") or 30 x 12 ("21").
    TBVector2 GetMinSize() override;
    using TBUIPButton::GetMinSize;
    // The button's attributes, then "Mode" ("small": level "21") and "Gray" (a decimal flag).
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;

    // "label-level" + the level, at the button's font size when it has one.
    TBUIFont GetLabelFont();
    // The picture and title colour of the current state.
    TBString GetStateImageName();
    TBUIColor GetStateTitleColor();
    TBString const& GetLabelLevel() const { return m_labelLevel; }
    bool IsGray() const { return m_gray != 0; }
    TBUIColor const& GetMainColor() const { return m_colorTitle; }

private:
    // Gray pictures only for a gray button that is not the default one.
    bool _UsesGray() const;

    TBString m_normalImage;
    TBString m_hoverImage;
    TBString m_disabledImage;
    TBString m_colorImage;
    TBString m_colorHoverImage;
    TBString m_labelLevel;
    TBUIColor m_grayTitle;
    TBUIColor m_grayHoverTitle;
    TBUIColor m_disabledTitle;
    TBUIColor m_colorTitle;
    TBUIColor m_colorHoverTitle;
    i32 m_gray;
};
