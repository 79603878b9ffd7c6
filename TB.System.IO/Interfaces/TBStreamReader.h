// A buffered reader on another stream, with a text line reader.
#pragma once

#include "TBStream.h"

class TBStreamReader : public TBStream
{
    TB_CLASS(TBStreamReader, TBStream)
public:
    using TBStream::Read;
    using TBStream::Write;

    static constexpr u32 kBufferSize = 4096;
    // A longer line comes back in pieces of this many bytes.
    static constexpr u32 kMaxLineBytes = kBufferSize - 1;

    // encoding: the code of TBString::FromBytes that lines are decoded with.
    explicit TBStreamReader(int encoding);
    // Wipes its buffer: what was read may be a secret.
    ~TBStreamReader() override;

    void SetStream(R<TBStream> const& stream);

    // Bytes left in the buffer first; then one read of up to 4096 bytes refills it.
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;
    // Passes to the stream; "Write.NoStream" without one.
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;

    // One line without its end: CR, LF, and the pairs CR LF, LF CR, LF LF,
    // CR CR each end one line. A line stops after 4095 bytes; the rest comes
    // with the next call. A 0 byte, the end of the stream or a failing
    // read ends the text. 1 when no line is left (or when the read failed
    // before a byte of the line arrived: HasFailed tells the two apart, and
    // the read's error record stays on the list).
    u32 ReadLine(TBString& line);
    // Whether a read of the stream failed during ReadLine.
    bool HasFailed() const { return m_failed; }

private:
    // Fills the buffer when it is used up; false at the end or on failure.
    bool _Fill();
    // Consumes a second line-end byte after the first.
    void _EndLine();

    int m_encoding;
    R<TBStream> m_stream;
    u32 m_consumed = 0;
    u32 m_filled = 0;
    bool m_failed = false;
    u8 m_buffer[kBufferSize];
};
