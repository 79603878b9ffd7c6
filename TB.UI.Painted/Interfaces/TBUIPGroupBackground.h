// The background of a group box: the picture and stretch segments that the style sheet gives the
// selector "groupbox" ("image" and "stretch"). Everything else is the image's.
#pragma once

#include "TBUIPImage.h"

class TBUIPGroupBackground : public TBUIPImage
{
    TB_CLASS(TBUIPGroupBackground, TBUIPImage)
public:
    // The class the picture and its slices are read under.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kGroupClass[] = u"groupbox";
        static constexpr char16_t kImage[] = u"image";
        static constexpr char16_t kStretch[] = u"stretch";
        static constexpr TBUIPStyleKey kTable[] = {
            {kGroupClass, kImage, TBUIPStyleKey::Kind::Image, true},
            {kGroupClass, kStretch, TBUIPStyleKey::Kind::Slices, true},
        };
    };

    // A style without an image shows nothing; a stretch text that is not one leaves the image's
    // full stretch.
    TBUIPGroupBackground(TBString const& name, R<TBWUIContainer> const& parent);
};
