// An invisible button laid over three sibling widgets: it shows the first of them while the
// pointer is away and the second while it is over it, which turns any three widgets into a
// hover-sensitive button. It must be the fourth child of its parent, the top-most, to get the
// pointer; the third sibling is only ever hidden.
#pragma once

#include "TBUIPControl.h"

class TBUIPButtonGhost : public TBUIPControl
{
    TB_CLASS(TBUIPButtonGhost, TBUIPControl)
public:
    // Shows the first sibling and hides the others when the parent holds four children now.
    TBUIPButtonGhost(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPButtonGhost() override;

    // (0, 0).
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "Pickable" only. A parent that does not hold exactly four children fails with
    // "TBUIPButtonGhost.Init.NoParentOrWrongNbOfBrothers", its children unchanged.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnEnter() override;
    void OnLeave() override;
    // Draws nothing.
    void Paint(TBUIPainter& painter) override;

    bool IsPickable() const { return m_pickable != 0; }
    // While locked, the pointer changes no sibling.
    void SetLocked(bool locked) { m_locked = locked ? 1 : 0; }

private:
    // Shows the sibling of the index among the first three and hides the others; nothing
    // unless the parent holds four children.
    void _Show(int index);

    u32 m_locked;
    u32 m_pickable;
};
