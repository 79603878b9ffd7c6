// Turns strings and integers into bytes on a stream.
#pragma once

#include "TBString.h"

class TBStream;

// A plain value: the stream is not owned and must outlive the writer.
class TBStreamWriter
{
public:
    // encoding: a code of TBString::ToBytes (0 UTF-8, 1 UTF-16 units, 2-4 code pages).
    TBStreamWriter(TBStream* stream, int encoding) : m_stream(stream), m_encoding(encoding) {}

    // UTF-8 bytes as they are in encoding 0; decoded and re-encoded otherwise.
    [[nodiscard]] u32 Write(char const* text);
    [[nodiscard]] u32 Write(TBString const& text);
    // Decimal text.
    [[nodiscard]] u32 Write(int value);

    // The string in UTF-8; always 0.
    static u32 Write(TBString const& text, TBStream& stream);

private:
    TBStream* m_stream;
    int m_encoding;
};
