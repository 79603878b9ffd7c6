// The skinned check box: the check box's state and clicks with one of six picture sets, written
// into its own style under the state keys so that a style sheet may still override a state; the
// box sits on the first line of the title, in the "label" font and colour.
#pragma once

#include "TBUIPCheckBox.h"

class TBUIPBMCheckBox : public TBUIPCheckBox
{
    TB_CLASS(TBUIPBMCheckBox, TBUIPCheckBox)
public:
    // The skins by number and the name SetSkin takes for each (any other name is skin 0).
    enum : i32
    {
        SkinDefault = 0,
        SkinGrayInside = 1,
        SkinBlackOutside = 2,
        SkinBlackInsideLarge = 3,
        SkinGrayInsideLarge = 4,
        SkinBlackOutsideLarge = 5,
    };
    static constexpr float kGap = 8.0f;

    // The skin's pictures, written under the style class (a state's selector without the leading
    // "-", then "-image").
    struct StyleKeys : TBUIPCheckBox::StyleKeys
    {
        static constexpr char16_t kCheckedImage[] = u"checked-image";
        static constexpr char16_t kUncheckedImage[] = u"unchecked-image";
        static constexpr char16_t kDisabledCheckedImage[] = u"disabled-checked-image";
        static constexpr char16_t kDisabledUncheckedImage[] = u"disabled-unchecked-image";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kCheckedImage, TBUIPStyleKey::Kind::Image, false},
            {u"", kUncheckedImage, TBUIPStyleKey::Kind::Image, false},
            {u"", kDisabledCheckedImage, TBUIPStyleKey::Kind::Image, false},
            {u"", kDisabledUncheckedImage, TBUIPStyleKey::Kind::Image, false},
        };
    };

    // Skin 0; the font and colour of the style class "label".
    TBUIPBMCheckBox(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMCheckBox() override;

    // The checked picture, the gap of 8 and the title in the control's font.
    TBVector2 GetMinSize() override;
    TBVector2 GetMinSize(float width) override;
    // Only the attribute setters of the class.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    TBString GetStyleName() override;
    // Enabled: the pointing hand.
    void OnEnter() override;
    void OnLeave() override;
    void Paint(TBUIPainter& painter) override;

    // A name of the table; the same skin again changes nothing, another one rewrites the pictures,
    // relayouts and redraws.
    virtual void SetSkin(TBString const& name);
    // Writes the four picture names of the skin into the style class's "checked-image",
    // "unchecked-image", "disabled-checked-image" and "disabled-unchecked-image".
    virtual void ApplySkin();

    i32 GetSkin() const { return m_skin; }
    // The picture the current state shows, by the style lookup of its selector.
    TBString GetStateImageName();
    // Where Paint puts the picture: its top-left corner in the widget.
    TBPoint2 GetImagePosition();

protected:
    // The four names from a prefix: prefix + "-checked.png" and so on.
    void _WriteSkin(TBString const& prefix);
    // The font and colour of "label" as the control's own, under its style class.
    void _TakeLabelLook();

    i32 m_skin;
};
