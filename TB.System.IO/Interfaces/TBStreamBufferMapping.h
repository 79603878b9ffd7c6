// A memory-mapped file as a stream.
#pragma once

#include "TBStreamBuffer.h"

// The file is mapped shared, so writes reach the file. Growing remaps the file
// writable with a doubled capacity (4096 bytes at first); closing truncates
// the file to the size. A mapping never reaches past the end of its file.
class TBStreamBufferMapping : public TBStreamBuffer
{
    TB_CLASS(TBStreamBufferMapping, TBStreamBuffer)
public:
    using TBStream::Read;
    using TBStream::Write;

    static constexpr u32 kPageSize = 4096;

    TBStreamBufferMapping() = default;
    TBStreamBufferMapping(TBStreamBufferMapping const&) = delete;
    TBStreamBufferMapping& operator=(TBStreamBufferMapping const&) = delete;
    ~TBStreamBufferMapping() override;

    // mode non-zero: writable (the file is created when missing). size 0 maps
    // the whole file; a writable mapping sets the file to the size given, a
    // read-only one is clamped to the file's length. Closes what was open.
    [[nodiscard]] u32 Open(TBString const& path, int mode, unsigned int size);
    // Unmaps, truncates the file to the size when the mapping is longer, and
    // rewinds. 1 when either step failed; the stream is closed either way.
    [[nodiscard]] u32 Close();

    // Writing inside a read-only mapping fails with "Write.ReadOnlyStream";
    // writing past its capacity remaps it writable.
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    [[nodiscard]] u32 Resize64(u64 size) override;
    u64 GetSize64() override { return m_size; }
    u8* GetData() override { return m_data; }

    u32 GetCapacity() const { return m_capacity; }

private:
    [[nodiscard]] u32 _Map(u32& size, bool writable);

    TBString m_path;
    u8* m_data = nullptr;
    int m_mode = 0;
    u32 m_capacity = 0;
    u32 m_size = 0;
    // What munmap needs: an empty file is mapped with one page but capacity 0.
    u64 m_mappedLength = 0;
    bool m_writable = false;
};
