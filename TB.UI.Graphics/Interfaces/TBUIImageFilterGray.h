// Light grey from the colour channels: (red + green + blue) / 6 + 127, between 127 and 254;
// alpha kept. Used for disabled looks.
#pragma once

#include "TBUIImageFilter.h"

class TBUIImageFilterGray : public TBUIImageFilter
{
    TB_CLASS(TBUIImageFilterGray, TBUIImageFilter)
public:
    u32 Apply(TBUIImageData& image) override;
};
