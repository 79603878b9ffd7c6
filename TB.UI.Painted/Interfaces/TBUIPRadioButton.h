// The painted radio button: the check box's look under the style class "radiobutton", whose
// click only checks it. Unchecking the others of a group is left to the Click handler.
#pragma once

#include "TBUIPCheckBox.h"

class TBUIPRadioButton : public TBUIPCheckBox
{
    TB_CLASS(TBUIPRadioButton, TBUIPCheckBox)
public:
    TBUIPRadioButton(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPRadioButton() override;

    TBString GetStyleName() override;
    // Enabled and not checked: checks, then redraws and fires Click inside a busy section;
    // otherwise nothing.
    void OnClick(TBPoint2 const& point) override;
};
