/*
 * A menu item that leaves all construction to its base class and supplies a click event of its
 * own, registered during static initialisation.
 */
#include "TBWUIMenuItemCheckButton.h"
#include "TBEventRegister.h"

namespace
{
constexpr char16_t kEventClick[] = u"TBWUIMenuItemCheckButton::Click";
const TBEventRegister kRegisterClick(u"TBWUIMenuItemCheckButton", u"Click", TBEvent(kEventClick));
} // namespace

TBWUIMenuItemCheckButton::TBWUIMenuItemCheckButton(R<TBWUIMenu> const& menu, TBString const& text)
    : TBWUIMenuItem(menu, text)
{
}

TBEvent TBWUIMenuItemCheckButton::GetClickEvent()
{
    return TBEvent(kEventClick);
}
