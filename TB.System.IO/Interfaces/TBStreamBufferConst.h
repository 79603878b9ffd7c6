// Streams over one block of memory: caller-owned bytes (TBStreamBufferConst), a
// growable heap block (TBStreamBufferMemory), a mapped file
// (TBStreamBufferMapping) and the application's "#" resources (TBStreamBufferRsc).
#pragma once

#include "TBStreamBuffer.h"

// The caller's bytes, which must outlive the stream. Writing fails.
class TBStreamBufferConst : public TBStreamBuffer
{
    TB_CLASS(TBStreamBufferConst, TBStreamBuffer)
public:
    using TBStream::Read;
    using TBStream::Write;

    TBStreamBufferConst(void const* data, unsigned int size);
    ~TBStreamBufferConst() override;

    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    [[nodiscard]] u32 Resize64(u64 size) override;
    u64 GetSize64() override { return m_size; }
    // Writable in type only: the stream itself never writes through it.
    u8* GetData() override { return const_cast<u8*>(m_data); }

private:
    u8 const* m_data;
    u32 m_size;
};

#include "TBStreamBufferMemory.h"
#include "TBStreamBufferMapping.h"
#include "TBStreamBufferRsc.h"
