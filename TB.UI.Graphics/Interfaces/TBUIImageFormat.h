// An image file format created by class name. The application registers none, so the
// formats beyond PNG (JPEG) report that they are not supported.
#pragma once

#include "TBObject.h"
#include "TBString.h"

class TBStream;
class TBUIImageData;

class TBUIImageFormat : public TBObject
{
    TB_CLASS(TBUIImageFormat, TBObject)
public:
    TBUIImageFormat() = default;
    ~TBUIImageFormat() override;

    [[nodiscard]] virtual u32 Save(TBUIImageData const& image, TBStream& stream, float quality) = 0;
    [[nodiscard]] virtual u32 Load(TBStream& stream, TBUIImageData& image) = 0;

    // A new format of the registered class, owned by the caller; null for an unknown name.
    static TBUIImageFormat* Create(TBString const& className);
    // The process's JPEG format ("TBUIImageFormatJPEG"), made on first use and kept until
    // exit; null when no such class is registered.
    static TBUIImageFormat* GetJPEG();
};
