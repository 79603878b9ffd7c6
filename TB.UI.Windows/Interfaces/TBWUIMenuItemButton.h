// A clickable entry of a pop-up menu: it shows as a row and fires "TBWUIMenuItemButton::Click"
// (the menu as argument) when the user chooses it.
#pragma once

#include "TBWUIMenuItem.h"

class TBWUIMenuItemButton : public TBWUIMenuItem
{
    TB_CLASS(TBWUIMenuItemButton, TBWUIMenuItem)
public:
    // Appends the item's row to the menu.
    TBWUIMenuItemButton(R<TBWUIMenu> const& menu, TBString const& text);

    static TBEvent GetClickEvent();
};
