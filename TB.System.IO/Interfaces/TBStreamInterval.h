// A read-only window on a seekable stream.
#pragma once

#include "TBStreamCursor.h"

// The bytes [start, start + length) of the inner stream; positions are
// relative to start.
class TBStreamInterval : public TBStreamCursor
{
    TB_CLASS(TBStreamInterval, TBStreamCursor)
public:
    using TBStream::Read;
    using TBStream::Write;

    TBStreamInterval(R<TBStreamCursor> const& inner, unsigned long long start, unsigned long long length);

    // Moves the inner stream to start + position, then reads at most what is
    // left of the window. "Read.NoStream" without an inner stream.
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;
    // "Write.ReadOnly".
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    [[nodiscard]] u32 Resize64(u64 size) override;
    u64 GetSize64() override { return m_length; }
    // Clamped to the length.
    [[nodiscard]] u32 SetPos64(u64 position) override;
    [[nodiscard]] u32 GetPos64(u64& position) override;

private:
    R<TBStreamCursor> m_inner;
    u64 m_start;
    u64 m_length;
    u64 m_position = 0;
};
