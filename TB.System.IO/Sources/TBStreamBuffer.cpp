/*
 * Implements a stream position over a block of memory, for subclasses that supply the data, the
 * size and the resizing. Reads are cut at the end, while writes and seeks beyond it grow the
 * stream through Resize64.
 */
#include "TBStreamBuffer.h"

#include <cstring>

#include "TBError.h"

u32 TBStreamBuffer::Read(void* buffer, u32 count, u32* got)
{
    *got = 0;
    if (count == 0)
        return 0;
    if (!buffer)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NoTargetBuffer");
        return 1;
    }
    // At or past the end a read succeeds with 0 bytes.
    u64 size = GetSize64();
    if (m_position >= size)
        return 0;
    u64 n = size - m_position;
    if (n > count)
        n = count;
    memcpy(buffer, GetData() + m_position, n);
    m_position += n;
    *got = static_cast<u32>(n);
    return 0;
}

u32 TBStreamBuffer::Write(void const* buffer, u32 count)
{
    if (count == 0)
        return 0;
    if (!buffer)
    {
        TBError::Set(__FILE__, __LINE__, "Write.NoData");
        return 1;
    }
    // A position past MaxSize (left by a failed seek) must not wrap the end
    // around: resizing to it fails with the stream's own error.
    u64 end = m_position > kMaxSize ? m_position : m_position + count;
    // Resizing may move the block, so GetData is called only afterwards.
    if (end > GetSize64() && Resize64(end))
        return 1;
    memcpy(GetData() + m_position, buffer, count);
    m_position = end;
    return 0;
}

// The position is kept even when the resize fails.
u32 TBStreamBuffer::SetPos64(u64 position)
{
    m_position = position;
    if (position > GetSize64())
        return Resize64(position);
    return 0;
}

u32 TBStreamBuffer::GetPos64(u64& position)
{
    position = m_position;
    return 0;
}

// Doubles until size fits: from 16, a size of 50 gives 32, then 64. The u64 keeps the doubling
// from wrapping before the cap.
u32 TBStreamBuffer::_GrowCapacity(u32 capacity, u32 first, u64 size)
{
    u64 grown = capacity ? capacity : first;
    while (grown < size)
        grown *= 2;
    return static_cast<u32>(grown < kMaxSize ? grown : kMaxSize);
}
