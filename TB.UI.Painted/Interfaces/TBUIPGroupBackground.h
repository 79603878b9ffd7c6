// The background of a group box: the picture and stretch segments that the style sheet gives the
// selector "groupbox" ("image" and "stretch"). Everything else is the image's.
#pragma once

#include "TBUIPImage.h"

class TBUIPGroupBackground : public TBUIPImage
{
    TB_CLASS(TBUIPGroupBackground, TBUIPImage)
public:
    // A style without an image shows nothing; a stretch text that is not one leaves the image's
    // full stretch.
    TBUIPGroupBackground(TBString const& name, R<TBWUIContainer> const& parent);
};
