// A stream that passes writes on to another while they stay within a number of bytes: what
// comes from an untrusted source cannot grow past what its reader allows. The limit may change
// between writes (a transfer learns from its answer how long it may be).
#pragma once

#include "TBStream.h"

class TBLimitedWriter : public TBStream
{
    TB_CLASS(TBLimitedWriter, TBStream)

public:
    using TBStream::Read;
    using TBStream::Write;

    TBLimitedWriter(TBStream& inner, u64 limit) : m_inner(inner), m_limit(limit) {}

    // Reads nothing: the stream only writes.
    u32 Read(void* buffer, u32 count, u32* got) override;
    // The write that would pass the limit writes nothing and fails with "Write.LimitReached"
    // (the limit); HasReachedLimit tells it from the inner stream's own failures.
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;

    // Governs the writes from now on; what was written stays.
    void SetLimit(u64 limit) { m_limit = limit; }
    u64 GetLimit() const { return m_limit; }
    u64 GetWritten() const { return m_written; }
    bool HasReachedLimit() const { return m_reached; }

private:
    TBStream& m_inner;
    u64 m_limit;
    u64 m_written = 0;
    bool m_reached = false;
};
