// The skinned image: a picture whose placeholder depends on the product the application is
// configured for (the string "Product" of the settings "Config" / "App").
#pragma once

#include "TBUIPImage.h"

class TBUIPBMImage : public TBUIPImage
{
    TB_CLASS(TBUIPBMImage, TBUIPImage)
public:
    static constexpr char16_t kPlaceholderVDT[] =
        u"tbcm://app/Tuvo/Resources/Images/General/PlaceHolderVDT.png";
    static constexpr char16_t kPlaceholderVeskoDune[] =
        u"tbcm://app/Tuvo/Resources/Images/General/PlaceHolderVeskoKalvoroBroken.png";

    // "VDT" and "VESKODUNE" choose their placeholders; any other product keeps the image's.
    TBUIPBMImage(TBString const& name, R<TBWUIContainer> const& parent);
};
