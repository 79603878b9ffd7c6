/*
 * Gives a document's key as text and streams the document as a fixed record: a 32-bit
 * little-endian directory flag, then the 16 key bytes.
 */
#include "TBCMDocument.h"

#include <cstring>

#include "TBLittleEndian.h"
#include "TBStream.h"
#include "TBString.h"

TBString TBCMDocument::ToString() const
{
    TBString text;
    m_key.ToString(text);
    return text;
}

u32 TBCMDocument::Stream(TBStream& stream) const
{
    u8 bytes[kStreamBytes];
    TBLittleEndian::Put32(bytes, m_directory == 1 ? 1u : 0u);
    memcpy(bytes + 4, m_key.GetBytes(), 16);
    return stream.Write(bytes, kStreamBytes);
}

u32 TBCMDocument::Unstream(TBStream& stream)
{
    u8 bytes[kStreamBytes];
    if (stream.ReadSafe(bytes, kStreamBytes))
        return 1;
    // Any nonzero flag reads as a directory.
    m_directory = TBLittleEndian::Get32(bytes) != 0 ? 1 : 0;
    m_key.SetBytes(bytes + 4);
    return 0;
}
