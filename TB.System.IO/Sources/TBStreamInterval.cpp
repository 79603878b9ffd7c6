/*
 * Presents a read-only window of another stream as a stream of its own, with positions counted
 * from the window's start. Read clips the request, places the inner stream and advances by what
 * arrived, while Write and Resize64 set an error and fail.
 */
#include "TBStreamInterval.h"

#include "TBError.h"

TBStreamInterval::TBStreamInterval(R<TBStreamCursor> const& inner, unsigned long long start,
                                   unsigned long long length)
    : m_inner(inner), m_start(start), m_length(length)
{
}

u32 TBStreamInterval::Read(void* buffer, u32 count, u32* got)
{
    *got = 0;
    TBStreamCursor* inner = m_inner.Get();
    if (!inner)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NoStream");
        return 1;
    }
    u64 left = m_position < m_length ? m_length - m_position : 0;
    if (count > left)
        count = static_cast<u32>(left);
    if (count == 0)
        return 0;
    // A window reaching past the inner stream's end delivers what is there;
    // seeking there would grow a writable inner stream.
    u64 innerSize = inner->GetSize64();
    // Testing m_start first keeps the subtraction from wrapping, and passing both tests means that
    // m_start + m_position cannot overflow.
    if (m_start >= innerSize || m_position >= innerSize - m_start)
        return 0;
    if (inner->SetPos64(m_start + m_position))
        return 1;
    if (inner->Read(buffer, count, got))
        return 1;
    m_position += *got;
    return 0;
}

u32 TBStreamInterval::Write(void const*, u32)
{
    TBError::Set(__FILE__, __LINE__, "Write.ReadOnly");
    return 1;
}

u32 TBStreamInterval::Resize64(u64)
{
    TBError::Set(__FILE__, __LINE__, "Write.ReadOnly");
    return 1;
}

u32 TBStreamInterval::SetPos64(u64 position)
{
    // A position past the end is clamped without an error, so the next Read yields 0 bytes.
    m_position = position < m_length ? position : m_length;
    return 0;
}

u32 TBStreamInterval::GetPos64(u64& position)
{
    position = m_position;
    return 0;
}
