/*
 * A menu item that appends its own row to the menu, once the base constructor has drawn the
 * command id which that row carries.
 */
#include "TBWUIMenuItemButton.h"
#include "TBEventRegister.h"
#include "TBWUIMenu.h"

namespace
{
constexpr char16_t kEventClick[] = u"TBWUIMenuItemButton::Click";
const TBEventRegister kRegisterClick(u"TBWUIMenuItemButton", u"Click", TBEvent(kEventClick));
} // namespace

TBWUIMenuItemButton::TBWUIMenuItemButton(R<TBWUIMenu> const& menu, TBString const& text)
    : TBWUIMenuItem(menu, text)
{
    if (!!GetMenu())
        GetMenu()->_AppendRow(text, GetCommandID());
}

TBEvent TBWUIMenuItemButton::GetClickEvent()
{
    return TBEvent(kEventClick);
}
