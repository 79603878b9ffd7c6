// Tints with the style's main colour: every pixel multiplied by the "MainColor" of the
// settings "Config"/"Style" (default "ffcccccc").
#pragma once

#include "TBUIImageFilter.h"

class TBUIImageFilterMultiply : public TBUIImageFilter
{
    TB_CLASS(TBUIImageFilterMultiply, TBUIImageFilter)
public:
    u32 Apply(TBUIImageData& image) override;
};
