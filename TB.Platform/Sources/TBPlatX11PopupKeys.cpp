/*
 * Turns X key events into key symbols and checks a release against the armed key, which one
 * matching release uses up.
 */
#include "TBPlatX11PopupKeys.h"

#include <X11/Xutil.h>

namespace TBPlat
{

KeySym TBPlatX11PopupKeys::Symbol(XKeyEvent& event)
{
    KeySym key = NoSymbol;
    char text[8];
    XLookupString(&event, text, sizeof text, &key, nullptr);
    return key;
}

KeySym TBPlatX11PopupKeys::Released(XKeyEvent& event)
{
    KeySym const key = Symbol(event);
    if (key == NoSymbol || key != m_armed)
        return NoSymbol;
    m_armed = NoSymbol;
    return key;
}

} // namespace TBPlat
