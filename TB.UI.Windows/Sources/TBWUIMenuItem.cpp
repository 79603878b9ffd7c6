/*
 * Gives every menu item a number and keeps a table from that number to the item, so that a command
 * id can be turned back into its object. Construction enters the table first and joins the menu
 * second; destruction takes the item out of both, again by number. Changes are stored here and
 * then passed on to the menu row with the same id.
 */
#include "TBWUIMenuItem.h"
#include "TBTDictionary.h"
#include "TBWUIMenu.h"

namespace
{
// Main thread, as every menu call.
u32 gNextCommandID = TBWUIMenuItem::kFirstCommandID;

// Never destroyed: items of menus that live until exit leave it late.
TBTDictionary<TBInteger, R<TBWUIMenuItem>>& Items()
{
    static TBTDictionary<TBInteger, R<TBWUIMenuItem>>& items =
        *new TBTDictionary<TBInteger, R<TBWUIMenuItem>>;
    return items;
}
} // namespace

TBWUIMenuItem::TBWUIMenuItem(R<TBWUIMenu> const& menu, TBString const& text)
    : m_menu(menu), m_enabled(true), m_commandID(gNextCommandID++), m_text(text), m_nativeText(text)
{
    Items().Set(TBInteger(m_commandID), R<TBWUIMenuItem>(this));
    if (!!m_menu)
        m_menu->_AddItem(this);
}

TBWUIMenuItem::~TBWUIMenuItem()
{
    Items().Remove(TBInteger(m_commandID));
    if (!!m_menu)
        m_menu->_RemoveRows(m_commandID);
}

R<TBWUIMenuItem> TBWUIMenuItem::Find(u32 commandID)
{
    int found = 0;
    R<TBWUIMenuItem> const& item = Items().Get(TBInteger(commandID), found);
    // The flag decides, not the reference: an id without an item gives a null handle.
    return found ? item : R<TBWUIMenuItem>();
}

void TBWUIMenuItem::SetText(TBString const& text)
{
    if (text == m_nativeText)
        return;
    m_nativeText = text;
    if (!!m_menu)
        m_menu->_SetRowText(m_commandID, text);
}

void TBWUIMenuItem::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!!m_menu)
        m_menu->_SetRowEnabled(m_commandID, enabled);
}
