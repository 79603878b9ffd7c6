#include "TBUIImageFormat.h"

#include "TBClassRegistries.h"

TBUIImageFormat::~TBUIImageFormat() = default;

TBUIImageFormat* TBUIImageFormat::Create(TBString const& className)
{
    return TBUIImageFormatRegistry::Create(TBClassModules, &TBClassModule::imageFormats, className);
}

TBUIImageFormat* TBUIImageFormat::GetJPEG()
{
    // Never destroyed: a worker may still load images while the process ends.
    static TBUIImageFormat* const jpeg = Create(u"TBUIImageFormatJPEG");
    return jpeg;
}
