// A label that is pickable from the start and opens its location with the desktop when clicked.
#pragma once

#include "TBUIPLabel.h"

class TBUIPHyperlink : public TBUIPLabel
{
    TB_CLASS(TBUIPHyperlink, TBUIPLabel)
public:
    TBUIPHyperlink(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPHyperlink() override;

    // "href" after the label's attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;

    TBString const& GetHref() const { return m_href; }
    void SetHref(TBString const& href) { m_href = href; }

private:
    // Opens the location; nothing when it is empty.
    void _OnClicked(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    TBString m_href;
};
