/*
 * The class reuses the check box and changes its pictures, its disabled label colour and its click
 * rule. The constructor derives the disabled colour and writes the first skin. Later SetSkin picks
 * between two picture sets and ApplySkin writes the pick through the base.
 */
#include "TBUIPBMRadioButton.h"
#include "TBUIPLabel.h"

namespace
{
constexpr char16_t kStyleName[] = u"bmradiobutton";
constexpr char16_t kNormal[] = u"#Icons/BMRadio";
constexpr char16_t kLarge[] = u"#Icons/BMRadioLarge";
constexpr u32 kDisabledAlpha = 0x66000000u;
} // namespace

TBUIPBMRadioButton::TBUIPBMRadioButton(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPBMCheckBox(name, parent), m_large(0)
{
    _TakeLabelLook();
    // Keeps the low 24 bits of the label colour and puts 0x66 in the top byte: 0xff333333 becomes
    // 0x66333333.
    u32 const label = GetStyleColor(TBUIPLabel::StyleKeys::kLabelClass, StyleKeys::kColor).GetValue();
    (void)SetStyleValue(GetStyleClass() + StyleKeys::kDisabledClass, StyleKeys::kColor,
                        TBUIColor((label & 0x00FFFFFFu) | kDisabledAlpha).ToString());
    TBUIPBMRadioButton::ApplySkin();
}

TBUIPBMRadioButton::~TBUIPBMRadioButton()
{
}

TBString TBUIPBMRadioButton::GetStyleName()
{
    return kStyleName;
}

void TBUIPBMRadioButton::OnClick(TBPoint2 const&)
{
    // A click on a checked button does nothing, so a click cannot uncheck it.
    if (!IsEnabled() || IsChecked())
        return;
    _Changed(1);
}

void TBUIPBMRadioButton::SetSkin(TBString const& name)
{
    i32 const large = name == u"DefaultLarge" ? 1 : 0;
    if (large == m_large)
        return;
    m_large = large;
    ApplySkin();
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPBMRadioButton::ApplySkin()
{
    _WriteSkin(m_large ? kLarge : kNormal);
}
