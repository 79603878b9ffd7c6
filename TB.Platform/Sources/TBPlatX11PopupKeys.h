// The keys of the layer's own X11 pop-ups (menus, alerts): a key that chooses acts when it comes
// up, so that its release does not reach whatever window lies below once the pop-up is gone; a
// release whose press went elsewhere chooses nothing.
#pragma once

#include <X11/Xlib.h>

namespace TBPlat
{

class TBPlatX11PopupKeys
{
public:
    // The symbol of a key press or release.
    static KeySym Symbol(XKeyEvent& event);
    // The pressed key that its release may act on.
    void Arm(KeySym key) { m_armed = key; }
    // The released key when its press was armed (then no key is), else NoSymbol.
    KeySym Released(XKeyEvent& event);

private:
    KeySym m_armed = NoSymbol;
};

} // namespace TBPlat
