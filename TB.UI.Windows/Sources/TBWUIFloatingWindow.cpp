/*
 * Builds a window whose type is fixed to TypeFloating.
 */
#include "TBWUIFloatingWindow.h"

TBWUIFloatingWindow::TBWUIFloatingWindow(TBString const& name, R<TBWUIContainer> const& parent)
    : TBWUIWindow(name, TypeFloating, parent)
{
}
