// A named change of an image's pixels, created by class name; the image cache applies the
// filter named after "#" in an image URL.
#pragma once

#include "TBObject.h"
#include "TBString.h"

class TBUIImageData;

class TBUIImageFilter : public TBObject
{
    TB_CLASS(TBUIImageFilter, TBObject)
public:
    TBUIImageFilter() = default;
    ~TBUIImageFilter() override;

    // Changes the pixels in place.
    virtual u32 Apply(TBUIImageData& image) = 0;

    // A new filter of the registered class, owned by the caller; null for an unknown name.
    static TBUIImageFilter* Create(TBString const& className);
};
