// A seekable stream with a 64-bit size and position.
#pragma once

#include "TBStream.h"

class TBStreamCursor : public TBStream
{
    TB_CLASS(TBStreamCursor, TBStream)
public:
    using TBStream::Read;
    using TBStream::Write;

    virtual u64 GetSize64() = 0;
    // Grows or shrinks.
    [[nodiscard]] virtual u32 Resize64(u64 size) = 0;
    [[nodiscard]] virtual u32 SetPos64(u64 position) = 0;
    [[nodiscard]] virtual u32 GetPos64(u64& position) = 0;

    // Fails when the position does not fit 32 bits.
    [[nodiscard]] u32 GetPos(unsigned int& position);

    // Compression modes of Compress.
    static constexpr int kCompressDefault = 0;
    static constexpr int kCompressBest = 1;
    static constexpr int kCompressFast = 2;

    // Writes a compressed blob of what remains in source: u32 size, then one
    // zlib stream. A source of 4 GiB or more fails.
    [[nodiscard]] static u32 Compress(TBStreamCursor& source, TBStream& target, int mode);
    // Inflates a compressed blob from source into target. A truncated or
    // corrupt blob fails with "Read.ZError".
    [[nodiscard]] static u32 Uncompress(TBStreamCursor& source, TBStream& target);
};
