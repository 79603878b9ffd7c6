/*
 * Tints an image in place: each pixel is multiplied by the colour stored as MainColor in the Style
 * section of the Config settings, or by a built-in default.
 */
#include "TBUIImageFilterMultiply.h"

#include "TBError.h"
#include "TBSettings.h"
#include "TBUIImageData.h"

namespace
{
// The text and the number below spell the same colour, so change them together.
constexpr char16_t kDefaultMainColor[] = u"ffcccccc";
constexpr u32 kDefaultMainColorValue = 0xffccccccu;
} // namespace

u32 TBUIImageFilterMultiply::Apply(TBUIImageData& image)
{
    if (image.GetWidth() < 1 || image.GetHeight() < 1)
        return 0;
    TBString text = TBSettings::Get(u"Config", u"Style")->strings.Get(u"MainColor");
    if (text.IsEmpty())
        text = kDefaultMainColor;
    unsigned int value = 0;
    {
        // A setting that is no colour tints with the default; the caller's errors stay.
        TBError::ReentryProtection keep;
        if (text.ParseHex(value))
            value = kDefaultMainColorValue;
    }
    TBUIColor const color(value);
    TBUIColor* pixels = image.GetPixels();
    // Both sides are widened before the product, which could overflow int.
    size_t const count = size_t(image.GetWidth()) * size_t(image.GetHeight());
    for (size_t i = 0; i < count; i++)
        pixels[i].Multiply(color);
    return 0;
}
