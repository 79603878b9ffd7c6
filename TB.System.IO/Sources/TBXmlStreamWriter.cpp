#include "TBXmlStreamWriter.h"

#include "TBStream.h"
#include "TBSystemDataInternal.h"

#include <cstring>

TBXmlStreamWriter::TBXmlStreamWriter(TBStream& stream) : m_stream(stream), m_failed(0), m_pending(0)
{
}

TBXmlStreamWriter::~TBXmlStreamWriter()
{
    // The result is lost here by design: Flush is how callers learn it.
    (void)Flush();
}

void TBXmlStreamWriter::_Drain()
{
    if (m_pending > 0 && m_failed == 0 && m_stream.Write(m_buffer, m_pending) != 0)
        m_failed = 1;
    m_pending = 0;
}

u32 TBXmlStreamWriter::Flush()
{
    _Drain();
    return m_failed;
}

void TBXmlStreamWriter::WriteBytes(char const* bytes, size_t count)
{
    while (count > 0)
    {
        if (m_pending == kBufferSize)
            _Drain();
        size_t n = kBufferSize - m_pending;
        if (n > count)
            n = count;
        memcpy(m_buffer + m_pending, bytes, n);
        m_pending += u32(n);
        bytes += n;
        count -= n;
    }
}

TBXmlStreamWriter& TBXmlStreamWriter::operator<<(char const* bytes)
{
    if (bytes != nullptr)
        WriteBytes(bytes, strlen(bytes));
    return *this;
}

TBXmlStreamWriter& TBXmlStreamWriter::operator<<(TBString const& text)
{
    _WriteText(text, false, 0);
    return *this;
}

TBXmlStreamWriter& TBXmlStreamWriter::Encode(TBString const& text, int dropControl)
{
    _WriteText(text, true, dropControl);
    return *this;
}

void TBXmlStreamWriter::_WriteText(TBString const& text, bool escape, int dropControl)
{
    char16_t const* units = text.GetChars();
    int length = text.GetLength();
    // Three bytes per unit at most (a surrogate pair takes four for two units), plus the terminator.
    char utf8[kChunkUnits * 3 + 1];
    for (int start = 0; start < length;)
    {
        int n = length - start;
        if (n > kChunkUnits)
        {
            n = kChunkUnits;
            // Keep a surrogate pair in one chunk so that it becomes one four-byte sequence.
            if (TBIsHighSurrogate(units[start + n - 1]))
                n--;
        }
        int bytes = TBStringUTF16_UTF8(units + start, n, utf8, int(sizeof(utf8)));
        start += n;
        if (!escape)
        {
            WriteBytes(utf8, size_t(bytes));
            continue;
        }
        for (int i = 0; i < bytes; i++)
        {
            char c = utf8[i];
            switch (c)
            {
            case '<':
                WriteBytes("&lt;", 4);
                break;
            case '>':
                WriteBytes("&gt;", 4);
                break;
            case '&':
                WriteBytes("&amp;", 5);
                break;
            case '"':
                WriteBytes("&quot;", 6);
                break;
            case '\'':
                WriteBytes("&apos;", 6);
                break;
            default:
            {
                unsigned char const u = static_cast<unsigned char>(c);
                if (u < 32 && dropControl != 0)
                    break;
                if (u >= 32 || u == '\t' || u == '\n' || u == '\r')
                    _Put(c);
                else
                {
                    // XML cannot hold other control characters, not even as references: write
                    // them in the two-digit form with the ampersand as a character reference,
                    // which the parser's second decoding step turns back into the character
                    // (in attribute values too, where the parser keeps "&amp;" as "&#38;").
                    char const escaped[] = {
                        '&', '#', '3', '8', ';', '#', char('0' + u / 10), char('0' + u % 10), ';'};
                    WriteBytes(escaped, sizeof(escaped));
                }
            }
            }
        }
    }
}
