// JPEG goes through the JPEG format object, which no program registers.
#include "TBUIImageData.h"

#include "TBError.h"
#include "TBUIImageFormat.h"

u32 TBUIImageData::LoadJPEG(TBStream& stream)
{
    TBUIImageFormat* format = TBUIImageFormat::GetJPEG();
    // Without a registered format the call records an error and returns 1, leaving the stream and
    // this image untouched.
    if (!format)
    {
        TBError::Set(__FILE__, __LINE__, "LoadJPEG.NotSupported");
        return 1;
    }
    return format->Load(stream, *this);
}

u32 TBUIImageData::SaveJPEG(TBStream& stream, float quality) const
{
    TBUIImageFormat* format = TBUIImageFormat::GetJPEG();
    if (!format)
    {
        TBError::Set(__FILE__, __LINE__, "SaveJPEG.NotSupported");
        return 1;
    }
    // The quality value is passed on unchecked, and the format's own result is returned.
    return format->Save(*this, stream, quality);
}
