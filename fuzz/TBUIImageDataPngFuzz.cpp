// The PNG reader over arbitrary bytes: a failed read leaves an error record, an empty buffer
// and the global lock held; a successful one gives pixels that survive a save and a reload.
#include "TBError.h"
#include "TBUIGraphicsClasses.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBUIImageData.h"

#include <cstdlib>
#include <cstring>

// Pictures in memory: no stream factory, and no image format is registered.
TBClassModule const* const TBClassModules[] = {&TBUIGraphicsClasses, nullptr};

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 0xFFFFFFFFu)
        return 0;
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamBufferConst input(data, unsigned(size));
    TBUIImageData image;
    u32 const failed = image.LoadPNG(input);
    Check(TBGlobalLock::IsHeld());
    if (failed)
    {
        Check(image.GetWidth() == 0 && image.GetHeight() == 0 && !image.GetPixels());
        Check(TBError::GetCurrent().GetErrors().GetCount() > 0);
        return 0;
    }
    Check(image.GetWidth() > 0 && image.GetHeight() > 0 && image.GetPixels());

    TBStreamBufferMemory saved;
    Check(image.SavePNG(saved) == 0);
    Check(saved.SetPos64(0) == 0);
    TBUIImageData again;
    Check(again.LoadPNG(saved) == 0);
    Check(again.GetWidth() == image.GetWidth() && again.GetHeight() == image.GetHeight());
    Check(memcmp(again.GetPixels(), image.GetPixels(),
                 size_t(image.GetWidth()) * size_t(image.GetHeight()) * sizeof(TBUIColor)) == 0);
    return 0;
}
