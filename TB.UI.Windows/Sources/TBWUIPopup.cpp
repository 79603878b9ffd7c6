#include "TBWUIPopup.h"
#include "TBPlatform.h"

namespace
{
TBWUIWindow* AsWindow(TBWUIWidget* widget)
{
    if (!widget || !widget->GetType()->IsKindOf(TBWUIWindow::GetClassType()))
        return nullptr;
    return static_cast<TBWUIWindow*>(widget);
}
} // namespace

TBWUIPopup::TBWUIPopup(TBString const& name, R<TBWUIContainer> const& parent, bool const& modal)
    : TBWUIWindow(name, TypePopup, parent)
{
    if (!modal)
        return;
    // The walk follows the parent links, which the tree's depth limit bounds.
    for (TBWUIWidget* w = parent.Get(); w; w = w->GetParent().Get())
        if (TBWUIWindow* window = AsWindow(w))
        {
            m_owner = R<TBWUIWindow>(window);
            break;
        }
    // The platform's modality hook: the window manager keeps the popup above its owner.
    if (m_owner && GetWindowRef() != 0 && m_owner->GetWindowRef() != 0)
        (void)TBPlat::WinSetOwner(GetWindowRef(), m_owner->GetWindowRef(), true);
}

TBWUIPopup::~TBWUIPopup()
{
    if (m_owner && GetWindowRef() != 0)
        (void)TBPlat::WinSetOwner(GetWindowRef(), 0, false);
    m_owner = R<TBWUIWindow>();
}
