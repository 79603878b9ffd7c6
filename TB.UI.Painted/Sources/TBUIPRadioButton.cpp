/*
 * Acts as a check box that a click can only switch on: an enabled, unchecked button passes 1 to
 * _Changed, and other clicks are ignored.
 */
#include "TBUIPRadioButton.h"

namespace
{
constexpr char16_t kStyleName[] = u"radiobutton";
} // namespace

TBUIPRadioButton::TBUIPRadioButton(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPCheckBox(name, parent)
{
}

TBUIPRadioButton::~TBUIPRadioButton()
{
}

TBString TBUIPRadioButton::GetStyleName()
{
    return kStyleName;
}

void TBUIPRadioButton::OnClick(TBPoint2 const&)
{
    if (!IsEnabled() || IsChecked())
        return;
    _Changed(1);
}
