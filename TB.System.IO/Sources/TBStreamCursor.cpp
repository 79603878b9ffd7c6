#include "TBStreamCursor.h"

#include "TBError.h"
#include "TBStreamCompressor.h"

namespace
{
constexpr u64 kU32Limit = 0xFFFFFFFFull;
}

u32 TBStreamCursor::GetPos(unsigned int& position)
{
    u64 position64 = 0;
    if (GetPos64(position64))
        return 1;
    if (position64 > kU32Limit)
    {
        TBError::Set(__FILE__, __LINE__, "GetPos.TooLarge");
        return 1;
    }
    position = static_cast<unsigned int>(position64);
    return 0;
}

u32 TBStreamCursor::Compress(TBStreamCursor& source, TBStream& target, int mode)
{
    u64 size = source.GetSize64();
    u64 position = 0;
    if (source.GetPos64(position))
        return 1;
    // The size field tells what the blob inflates to: the bytes from here on.
    u64 remaining = position < size ? size - position : 0;
    if (remaining > kU32Limit)
    {
        TBError::Set(__FILE__, __LINE__, "Compress.TooLarge");
        return 1;
    }
    if (target.Write(static_cast<unsigned int>(remaining)))
        return 1;
    TBStreamCompressor compressor;
    if (compressor.OpenWrite(R<TBStream>(&target), mode))
        return 1;
    if (Copy(source, compressor))
    {
        // The copy's error is the one to report; the half stream is dropped.
        TBError::ReentryProtection quiet;
        (void)compressor.Close();
        return 1;
    }
    return compressor.Close();
}

u32 TBStreamCursor::Uncompress(TBStreamCursor& source, TBStream& target)
{
    // The size field is not trusted: the zlib stream alone decides the length.
    unsigned int size = 0;
    if (source.Read(size))
        return 1;
    TBStreamCompressor compressor;
    if (compressor.OpenRead(R<TBStream>(&source)))
        return 1;
    if (Copy(compressor, target))
        return 1;
    return compressor.Close();
}
