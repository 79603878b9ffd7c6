// A window of type 3: no title bar and no shadow; it does not restore saved bounds when made and
// takes no focus move when shown.
#pragma once

#include "TBWUIWindow.h"

class TBWUIFloatingWindow : public TBWUIWindow
{
    TB_CLASS(TBWUIFloatingWindow, TBWUIWindow)
public:
    TBWUIFloatingWindow(TBString const& name, R<TBWUIContainer> const& parent);
};
