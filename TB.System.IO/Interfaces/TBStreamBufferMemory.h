// The growable memory stream used wherever bytes are gathered.
#pragma once

#include "TBStreamBuffer.h"

// A heap block owned by the stream: 512 bytes at first, doubling as it grows;
// the capacity never shrinks. Bytes gained by growing read as 0.
class TBStreamBufferMemory : public TBStreamBuffer
{
    TB_CLASS(TBStreamBufferMemory, TBStreamBuffer)
public:
    using TBStream::Read;
    using TBStream::Write;

    static constexpr u32 kFirstCapacity = 512;

    TBStreamBufferMemory() = default;
    TBStreamBufferMemory(TBStreamBufferMemory const&) = delete;
    TBStreamBufferMemory& operator=(TBStreamBufferMemory const&) = delete;
    ~TBStreamBufferMemory() override;

    // Sizes of 4 GiB or more, and failed allocations, fail with
    // "Resize.MemoryAllocation" and change nothing.
    [[nodiscard]] u32 Resize64(u64 size) override;
    u64 GetSize64() override { return m_size; }
    // Null while nothing was ever allocated.
    u8* GetData() override { return m_data; }

    u32 GetCapacity() const { return m_capacity; }
    // Size and position 0; the block is kept.
    void Clear();

private:
    u8* m_data = nullptr;
    u32 m_capacity = 0;
    u32 m_size = 0;
};
