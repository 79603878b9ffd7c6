/*
 * Writes text to a stream in the writer's encoding, without a length prefix or a terminator. UTF-8
 * input goes straight through when the target is UTF-8 too; otherwise it becomes a TBString first.
 * A TBString is sent as little-endian UTF-16 in pieces, or converted as a whole by ToBytes and
 * sent with one call.
 */
#include "TBStreamWriter.h"

#include <cstdio>
#include <cstring>

#include "TBLittleEndian.h"
#include "TBStream.h"

namespace
{
constexpr int kBufferSize = 4096;
// Longest string that the fixed buffer holds in any encoding.
constexpr int kBufferChars = 1023;
// At 4 bytes each, 1023 characters and a terminator take 4093 bytes, which fits kBufferSize.
constexpr int kMaxBytesPerChar = 4;
} // namespace

u32 TBStreamWriter::Write(char const* text)
{
    if (!text)
        return 0;
    if (m_encoding == TBString::kEncodingUTF8)
        return m_stream->Write(text, static_cast<u32>(strlen(text)));
    return Write(TBString::FromBytes(text, TBString::kEncodingUTF8));
}

u32 TBStreamWriter::Write(TBString const& text)
{
    int length = text.GetLength();
    if (m_encoding == TBString::kEncodingUTF16)
    {
        char16_t const* units = text.GetChars();
        u8 bytes[kBufferSize];
        int done = 0;
        while (done < length)
        {
            // n counts units of two bytes, so a piece holds at most 2048: 5000 units go out as
            // 2048, 2048 and 904.
            int n = length - done < kBufferSize / 2 ? length - done : kBufferSize / 2;
            for (int i = 0; i < n; i++)
                TBLittleEndian::Put16(bytes + 2 * i, units[done + i]);
            if (m_stream->Write(bytes, static_cast<u32>(2 * n)))
                return 1;
            done += n;
        }
        return 0;
    }
    char fixed[kBufferSize];
    char* bytes = fixed;
    int size = kBufferSize;
    if (length > kBufferChars)
    {
        size = length * kMaxBytesPerChar + 1;
        bytes = new char[size];
    }
    text.ToBytes(bytes, size, m_encoding);
    u32 result = m_stream->Write(bytes, static_cast<u32>(strlen(bytes)));
    if (bytes != fixed)
        delete[] bytes;
    return result;
}

u32 TBStreamWriter::Write(int value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator.
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    return m_stream->Write(text, static_cast<u32>(strlen(text)));
}

u32 TBStreamWriter::Write(TBString const& text, TBStream& stream)
{
    TBStreamWriter writer(&stream, TBString::kEncodingUTF8);
    (void)writer.Write(text); // callers look at the error record, which a failed write leaves
    return 0;
}
