// A framed window of type 2. A modal popup stays above the first window among its parent and
// the parent's ancestors.
#pragma once

#include "TBWUIWindow.h"

class TBWUIPopup : public TBWUIWindow
{
    TB_CLASS(TBWUIPopup, TBWUIWindow)
public:
    TBWUIPopup(TBString const& name, R<TBWUIContainer> const& parent, bool const& modal);
    ~TBWUIPopup() override;

    // Null unless the popup is modal and a window was found above it.
    R<TBWUIWindow> const& GetOwner() const { return m_owner; }

private:
    R<TBWUIWindow> m_owner;
};
