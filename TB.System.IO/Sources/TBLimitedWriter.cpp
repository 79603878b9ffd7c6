/*
 * Passes writes on to an inner stream until a byte limit would be exceeded; reads give no bytes.
 */
#include "TBLimitedWriter.h"

#include "TBError.h"

#include <string>

u32 TBLimitedWriter::Read(void*, u32, u32* got)
{
    *got = 0;
    return 0;
}

u32 TBLimitedWriter::Write(void const* buffer, u32 count)
{
    // A limit lowered below what was written lets nothing more through.
    u64 const left = m_limit > m_written ? m_limit - m_written : 0;
    // A write is refused whole, never cut: with limit 100 and 90 written, 11 bytes fail and 10
    // pass.
    if (u64(count) > left)
    {
        m_reached = true;
        TBError::Set(__FILE__, __LINE__, "Write.LimitReached")
            << TBString::FromBytes(std::to_string(m_limit).c_str(), TBString::kEncodingUTF8);
        return 1;
    }
    m_written += count;
    return m_inner.Write(buffer, count);
}
