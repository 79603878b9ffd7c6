// A seekable stream whose bytes lie in one block of memory that can be reached
// directly.
#pragma once

#include "TBStreamCursor.h"

// Read, Write and the position on top of GetData, GetSize64 and Resize64.
// Sizes are 32-bit; a position or size that does not fit fails instead of
// being cut.
class TBStreamBuffer : public TBStreamCursor
{
    TB_CLASS(TBStreamBuffer, TBStreamCursor)
public:
    using TBStream::Read;
    using TBStream::Write;

    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;
    // A position beyond the size resizes to it.
    [[nodiscard]] u32 SetPos64(u64 position) override;
    [[nodiscard]] u32 GetPos64(u64& position) override;

    virtual u8* GetData() = 0;

protected:
    // Largest size a buffer holds: sizes are 32-bit.
    static constexpr u64 kMaxSize = 0xFFFFFFFFull;

    // The capacity that holds size (at most kMaxSize): first when there was
    // none, then doubling. Computed in 64 bits, where a u32 would wrap to 0
    // and never reach the size.
    static u32 _GrowCapacity(u32 capacity, u32 first, u64 size);

    u64 m_position = 0;
};
