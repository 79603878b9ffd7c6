#include "TBUIPHyperlink.h"
#include "TBWUIShell.h"
#include "TBXmlDom.h"

TBUIPHyperlink::TBUIPHyperlink(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPLabel(name, parent)
{
    SetPickable(true);
    Connect(R<TBObject>(this), EventClick(), &TBUIPHyperlink::_OnClicked, R<TBObject>());
}

TBUIPHyperlink::~TBUIPHyperlink()
{
}

u32 TBUIPHyperlink::Init(TBXmlDom const& element)
{
    if (TBUIPLabel::Init(element))
        return 1;
    int found = 0;
    TBString const& href = element.attributes.Get(u"href", found);
    if (found)
        m_href = href;
    return 0;
}

void TBUIPHyperlink::_OnClicked(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (m_href.IsEmpty())
        return;
    // The shell has shown its alert and left its record; the click has nothing to add.
    (void)TBWUIShell::OpenFile(m_href);
}
