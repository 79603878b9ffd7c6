// The background of a tool box: the picture and stretch that the style sheet gives the selector
// "toolbox" ("image" and "stretch"). Everything else is the image's.
#pragma once

#include "TBUIPImage.h"

class TBUIPToolboxBackground : public TBUIPImage
{
    TB_CLASS(TBUIPToolboxBackground, TBUIPImage)
public:
    // The class the picture and its slices are read under.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kToolboxClass[] = u"toolbox";
        static constexpr char16_t kImage[] = u"image";
        static constexpr char16_t kStretch[] = u"stretch";
        static constexpr TBUIPStyleKey kTable[] = {
            {kToolboxClass, kImage, TBUIPStyleKey::Kind::Image, true},
            {kToolboxClass, kStretch, TBUIPStyleKey::Kind::Slices, true},
        };
    };

    // A style without an image shows nothing; a stretch text that is not one leaves the image's
    // full stretch.
    TBUIPToolboxBackground(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPToolboxBackground() override;
};
