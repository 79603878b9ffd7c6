/*
 * Swaps sibling widgets as the pointer enters and leaves, while drawing nothing and asking for no
 * room itself. _Show makes one of the parent's first three children visible and hides the other
 * two: index 0 when idle, 1 on hover. This needs a parent with exactly four children; otherwise
 * _Show does nothing and Init fails.
 */
#include "TBUIPButtonGhost.h"
#include "TBError.h"
#include "TBWUIContainer.h"
#include "TBXmlDom.h"

namespace
{
// The three driven siblings and the ghost itself.
constexpr int kChildren = 4;
constexpr int kDriven = 3;
constexpr int kIdle = 0;
constexpr int kHover = 1;
} // namespace

TBUIPButtonGhost::TBUIPButtonGhost(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_locked(0), m_pickable(0)
{
    // May come too early, before the parent has its four children; Init repeats it once the count
    // is checked.
    _Show(kIdle);
}

TBUIPButtonGhost::~TBUIPButtonGhost()
{
}

void TBUIPButtonGhost::_Show(int index)
{
    R<TBWUIContainer> const& parent = GetParent();
    if (!parent || parent->GetChildren().GetCount() != kChildren)
        return;
    // A copy: a sibling's SetVisible may run code that changes the children.
    TBTList<R<TBWUIWidget>> const children(parent->GetChildren());
    for (int i = 0; i < kDriven; i++)
        if (!!children[i])
            children[i]->SetVisible(i == index);
}

TBVector2 TBUIPButtonGhost::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

u32 TBUIPButtonGhost::Init(TBXmlDom const& element)
{
    int found = 0;
    TBString const& pickable = element.attributes.Get(u"Pickable", found);
    if (found)
        m_pickable = pickable == u"true" ? 1 : 0;
    R<TBWUIContainer> const& parent = GetParent();
    if (!parent || parent->GetChildren().GetCount() != kChildren)
    {
        TBError::Set(__FILE__, __LINE__, "TBUIPButtonGhost.Init.NoParentOrWrongNbOfBrothers")
            << (!parent ? 0 : parent->GetChildren().GetCount());
        return 1;
    }
    _Show(kIdle);
    return 0;
}

void TBUIPButtonGhost::OnEnter()
{
    if (m_pickable)
        SetCursor(CursorPointingHand);
    // Showing a sibling may run code that deletes this control. The reference is then empty and
    // the base class is not called.
    R<TBUIPButtonGhost> self(this);
    // A locked ghost leaves the siblings as they are, though the cursor above still changes.
    if (!m_locked)
        _Show(kHover);
    if (!!self)
        TBUIPControl::OnEnter();
}

void TBUIPButtonGhost::OnLeave()
{
    if (m_pickable)
        SetCursor(CursorArrow);
    R<TBUIPButtonGhost> self(this);
    if (!m_locked)
        _Show(kIdle);
    if (!!self)
        TBUIPControl::OnLeave();
}

void TBUIPButtonGhost::Paint(TBUIPainter&)
{
}
