// Writes XML text to one stream: raw bytes, strings as UTF-8, and escaped text. Output is
// gathered in a buffer; the first failing write of the stream is remembered and ends output.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBStream;

class TBXmlStreamWriter
{
public:
    explicit TBXmlStreamWriter(TBStream& stream);
    // Flushes what is pending; a failure here is lost, so callers flush themselves.
    ~TBXmlStreamWriter();

    // The bytes of a 0-terminated text, unchanged.
    TBXmlStreamWriter& operator<<(char const* bytes);
    // The string as UTF-8, unescaped.
    TBXmlStreamWriter& operator<<(TBString const& text);
    // The text as UTF-8 with < > & " ' escaped; with dropControl non-zero, bytes below 32 are
    // left out.
    TBXmlStreamWriter& Encode(TBString const& text, int dropControl);

    void WriteBytes(char const* bytes, size_t count);

    // Hands the pending bytes to the stream. 1 when this or an earlier write failed (the
    // stream's error record stays on the list).
    [[nodiscard]] u32 Flush();
    bool HasFailed() const { return m_failed != 0; }

private:
    static constexpr u32 kBufferSize = 8192;
    // Texts are converted to UTF-8 this many units at a time.
    static constexpr int kChunkUnits = 4096;

    // Writes the text's UTF-8 bytes, escaped or not.
    void _WriteText(TBString const& text, bool escape, int dropControl);
    void _Put(char c)
    {
        if (m_pending == kBufferSize)
            _Drain();
        m_buffer[m_pending++] = c;
    }
    void _Drain();

    TBStream& m_stream;
    u32 m_failed;
    u32 m_pending;
    char m_buffer[kBufferSize];
};
