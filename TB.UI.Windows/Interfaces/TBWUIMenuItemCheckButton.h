// A checkable entry of a pop-up menu: its class and its "TBWUIMenuItemCheckButton::Click" event
// exist, but it adds no row, so the user can never choose it.
#pragma once

#include "TBWUIMenuItem.h"

class TBWUIMenuItemCheckButton : public TBWUIMenuItem
{
    TB_CLASS(TBWUIMenuItemCheckButton, TBWUIMenuItem)
public:
    TBWUIMenuItemCheckButton(R<TBWUIMenu> const& menu, TBString const& text);

    static TBEvent GetClickEvent();
};
