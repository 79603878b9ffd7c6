// A zlib stream on another stream: inflates while reading, deflates while writing.
#pragma once

#include <zlib.h>

#include "TBStream.h"

// zlib runs with the global lock released; errors are raised once it is back.
class TBStreamCompressor : public TBStream
{
    TB_CLASS(TBStreamCompressor, TBStream)
public:
    using TBStream::Read;
    using TBStream::Write;

    static constexpr u32 kBufferSize = 4096;

    TBStreamCompressor();
    TBStreamCompressor(TBStreamCompressor const&) = delete;
    TBStreamCompressor& operator=(TBStreamCompressor const&) = delete;
    // Closes; a failure to finish is lost here, so writers call Close.
    ~TBStreamCompressor() override;

    // Inflates what the source delivers.
    [[nodiscard]] u32 OpenRead(R<TBStream> const& source);
    // Deflates into the target; mode as TBStreamCursor::Compress.
    [[nodiscard]] u32 OpenWrite(R<TBStream> const& target, int mode);
    // Ends the zlib stream; when writing, flushes the rest of it to the target.
    [[nodiscard]] u32 Close();

    // A source that ends before the zlib stream does fails with "Read.ZError".
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;

    // zlib level of a compression mode.
    static int GetLevel(int mode);

private:
    enum Mode : u32
    {
        Closed = 0,
        Inflating = 1,
        Deflating = 2,
    };

    u32 m_mode = Closed;
    R<TBStream> m_inner;
    z_stream m_zstream;
    bool m_ended = false;
    u8 m_buffer[kBufferSize];
};
