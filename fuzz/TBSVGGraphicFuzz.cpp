// SVG drawings from arbitrary bytes: parse, bound and paint into a 64 x 64 image. Nothing may
// crash or overflow (huge numbers and nested scales included); a failed parse leaves a record,
// and painting always returns with the painter's state stack as it found it.
#include "TBError.h"
#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBSVGGraphic.h"
#include "TBStreamBufferConst.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    // Larger inputs only repeat what the point budget already bounds.
    constexpr size_t kMaxInput = 64 * 1024;
    constexpr float kSide = 64.0f;
    if (size > kMaxInput)
        return 0;
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamBufferConst input(data, unsigned(size));
    TBSVGGraphic graphic;
    if (graphic.Parse(input) != 0 && TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort();
    TBRect bounds;
    if (graphic.GetBounds(bounds) != 0)
        abort();

    static TBUIImage& image = *new TBUIImage();
    if (image.GetData().GetWidth() == 0 && image.Create(TBVector2(kSide, kSide)) != 0)
        abort();
    if (image.Fill(TBUIColor(0xffffffffu)) != 0)
        abort();
    TBUIPainterGDI_TB painter(&image);
    if (graphic.Paint(painter) != 0 || painter.GetStackDepth() != 0)
        abort();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
