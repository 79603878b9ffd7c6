// The abstract text measurer: the painter derives from it, and widgets hand it out to measure
// their texts.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTypes.h"
#include "TBUIFont.h"
#include "TBVector2.h"

class TBUIFontMeasurer : public TBObject
{
    TB_CLASS(TBUIFontMeasurer, TBObject)
public:
    // The size of the text set in the font; 1 with an error record when the font fails.
    [[nodiscard]] virtual u32 MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size) = 0;
};
