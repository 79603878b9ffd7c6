// The skinned radio button: the skinned check box with radio pictures (normal or large) and the
// radio rule: a click only checks it. Unchecking the others of a group is left to Click handlers.
#pragma once

#include "TBUIPBMCheckBox.h"

class TBUIPBMRadioButton : public TBUIPBMCheckBox
{
    TB_CLASS(TBUIPBMRadioButton, TBUIPBMCheckBox)
public:
    // The "label" look under its own style class, a disabled text colour of alpha 0x66, skin 0.
    TBUIPBMRadioButton(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMRadioButton() override;

    TBString GetStyleName() override;
    // Enabled and not checked: checks, then redraws and fires Click inside a busy section.
    void OnClick(TBPoint2 const& point) override;
    // "DefaultLarge" is the large set; any other name the normal one.
    void SetSkin(TBString const& name) override;
    void ApplySkin() override;

    bool IsLarge() const { return m_large != 0; }

private:
    i32 m_large;
};
