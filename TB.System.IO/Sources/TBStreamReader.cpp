#include "TBStreamReader.h"

#include <cstring>

#include "TBError.h"

namespace
{
constexpr u8 kLineFeed = 10;
constexpr u8 kCarriageReturn = 13;

bool IsLineEnd(u8 c)
{
    return c == kLineFeed || c == kCarriageReturn;
}
} // namespace

TBStreamReader::TBStreamReader(int encoding) : m_encoding(encoding)
{
}

TBStreamReader::~TBStreamReader()
{
    // What was read may be a secret: it does not outlive the reader.
    explicit_bzero(m_buffer, sizeof m_buffer);
}

void TBStreamReader::SetStream(R<TBStream> const& stream)
{
    m_stream = stream;
}

u32 TBStreamReader::Read(void* buffer, u32 count, u32* got)
{
    *got = 0;
    TBStream* stream = m_stream.Get();
    if (!stream)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NoStream");
        return 1;
    }
    if (count == 0)
        return 0;
    if (m_consumed == m_filled)
    {
        u32 read = 0;
        if (stream->Read(m_buffer, kBufferSize, &read))
            return 1;
        m_consumed = 0;
        m_filled = read;
        if (read == 0)
            return 0;
    }
    u32 n = m_filled - m_consumed;
    if (n > count)
        n = count;
    memcpy(buffer, m_buffer + m_consumed, n);
    m_consumed += n;
    *got = n;
    return 0;
}

u32 TBStreamReader::Write(void const* buffer, u32 count)
{
    TBStream* stream = m_stream.Get();
    if (!stream)
    {
        TBError::Set(__FILE__, __LINE__, "Write.NoStream");
        return 1;
    }
    return stream->Write(buffer, count);
}

bool TBStreamReader::_Fill()
{
    if (m_consumed < m_filled)
        return true;
    // A failed read ended the text: the lines after it are not to be trusted.
    if (m_failed)
        return false;
    TBStream* stream = m_stream.Get();
    if (!stream)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NoStream");
        m_failed = true;
        return false;
    }
    u32 got = 0;
    if (stream->Read(m_buffer, kBufferSize, &got))
    {
        m_failed = true;
        return false;
    }
    m_consumed = 0;
    m_filled = got;
    return got > 0;
}

void TBStreamReader::_EndLine()
{
    // The byte after a line end belongs to it when it is a line end too; it
    // is only peeked at otherwise.
    if (_Fill() && IsLineEnd(m_buffer[m_consumed]))
        m_consumed++;
}

u32 TBStreamReader::ReadLine(TBString& line)
{
    char bytes[kBufferSize];
    u32 n = 0;
    bool ended = false;
    for (;;)
    {
        if (!_Fill())
        {
            ended = true;
            break;
        }
        u8 c = m_buffer[m_consumed];
        if (n == kMaxLineBytes)
        {
            // A full line keeps a line end that follows right after it;
            // otherwise the next call would read it as an empty line.
            if (IsLineEnd(c))
            {
                m_consumed++;
                _EndLine();
            }
            break;
        }
        m_consumed++;
        if (c == 0)
        {
            ended = true;
            break;
        }
        if (IsLineEnd(c))
        {
            _EndLine();
            break;
        }
        bytes[n++] = static_cast<char>(c);
    }
    if (ended && n == 0)
        return 1;
    bytes[n] = 0;
    line = TBString::FromBytes(bytes, m_encoding);
    // Lines may be secrets (keys, cookies): no copy stays behind on the stack.
    explicit_bzero(bytes, n);
    return 0;
}
