/*
 * Turns an image into pale grey in place, keeping each pixel's alpha.
 */
#include "TBUIImageFilterGray.h"

#include "TBUIImageData.h"

namespace
{
constexpr u32 kChannelsTimesTwo = 6;
constexpr u32 kLightBase = 127;
} // namespace

u32 TBUIImageFilterGray::Apply(TBUIImageData& image)
{
    if (image.GetWidth() < 1 || image.GetHeight() < 1)
        return 0;
    TBUIColor* pixels = image.GetPixels();
    size_t const count = size_t(image.GetWidth()) * size_t(image.GetHeight());
    for (size_t i = 0; i < count; i++)
    {
        TBUIColor const p = pixels[i];
        // Half the channel average plus 127: black gives 127, white 765 / 6 + 127 = 254, so g fits
        // in one byte.
        u32 const g = (p.GetRed() + p.GetGreen() + p.GetBlue()) / kChannelsTimesTwo + kLightBase;
        pixels[i] = TBUIColor((p.GetAlpha() << 24) | (g << 16) | (g << 8) | g);
    }
    return 0;
}
