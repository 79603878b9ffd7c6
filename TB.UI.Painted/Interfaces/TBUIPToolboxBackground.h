// The background of a tool box: the picture and stretch that the style sheet gives the selector
// "toolbox" ("image" and "stretch"). Everything else is the image's.
#pragma once

#include "TBUIPImage.h"

class TBUIPToolboxBackground : public TBUIPImage
{
    TB_CLASS(TBUIPToolboxBackground, TBUIPImage)
public:
    // A style without an image shows nothing; a stretch text that is not one leaves the image's
    // full stretch.
    TBUIPToolboxBackground(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPToolboxBackground() override;
};
