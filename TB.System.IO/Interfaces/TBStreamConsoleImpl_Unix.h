// Standard output as a write-only stream.
#pragma once

#include "TBStream.h"

class TBStreamConsoleImpl_Unix : public TBStream
{
    TB_CLASS(TBStreamConsoleImpl_Unix, TBStream)
public:
    using TBStream::Read;
    using TBStream::Write;

    // Writes every byte, then flushes.
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    // "Read.WriteOnlyStream".
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;
};
