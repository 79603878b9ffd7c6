#include "TBUIPBMImage.h"
#include "TBSettings.h"

// Chooses the placeholder picture once, at construction, from the configured product name; an
// unlisted or missing name leaves the base class's choice.
TBUIPBMImage::TBUIPBMImage(TBString const& name, R<TBWUIContainer> const& parent) : TBUIPImage(name, parent)
{
    int found = 0;
    TBString const& product = TBSettings::Get(u"Config", u"App")->strings.Get(u"Product", found);
    if (product == u"VDT")
        SetPlaceholderURL(kPlaceholderVDT);
    else if (product == u"VESKODUNE")
        SetPlaceholderURL(kPlaceholderVeskoDune);
}
