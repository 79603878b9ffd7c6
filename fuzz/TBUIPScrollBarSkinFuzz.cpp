// The scroll bar's skin cutter on small pictures from arbitrary bytes: a picture of up to
// 16 x 16 pixels drawn from a palette that holds the split colour, cut along its width or its
// height. Every piece must lie inside the picture, span it across the cut, hold exactly the
// pixels of its place, and the lines between pieces must be separators.
#include "TBUIGraphicsClasses.h"
#include "TBGlobalLock.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"

#include <cstdlib>
#include <vector>

// Pictures in memory: no stream factory, and no image format is registered.
TBClassModule const* const TBClassModules[] = {&TBUIGraphicsClasses, nullptr};

namespace
{
constexpr int kMaxSide = 16;

void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 3)
        return 0;
    int const width = data[0] % (kMaxSide + 1);
    int const height = data[1] % (kMaxSide + 1);
    bool const rows = (data[2] & 1) != 0;
    // The split colour and three others; the bytes pick among them.
    u32 const palette[4] = {0xFFFF00FFu, 0xFFE01010u, 0x802030D0u, u32(data[2]) << 24 | 0x00FF00FFu};
    TBUIImageData pixels;
    if (pixels.Create(width, height) != 0)
        return 0;
    size_t at = 3;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels.GetPixels()[y * pixels.GetWidth() + x] =
                TBUIColor(palette[(at < size ? data[at++] : 0) % 4]);
    TBUIImage image;
    if (image.SetData(pixels) != 0)
        return 0;
    TBTList<R<TBUIImage>> pieces;
    u32 const result = rows ? image.SplitVertically(TBUIColor(palette[0]), pieces)
                            : image.SplitHorizontally(TBUIColor(palette[0]), pieces);
    Check(result == 0);
    int const length = rows ? height : width;
    int const across = rows ? width : height;
    auto source = [&](int along, int other)
    {
        return rows ? pixels.GetPixels()[along * pixels.GetWidth() + other].GetValue()
                    : pixels.GetPixels()[other * pixels.GetWidth() + along].GetValue();
    };
    auto separator = [&](int along)
    {
        for (int other = 0; other < across; other++)
            if (source(along, other) != palette[0])
                return false;
        return true;
    };
    int start = 0;
    for (i32 i = 0; i < pieces.GetCount(); i++)
    {
        Check(!!pieces[i]);
        TBUIImageData const& piece = pieces[i]->GetData();
        int const pieceLength = rows ? piece.GetHeight() : piece.GetWidth();
        int const pieceAcross = rows ? piece.GetWidth() : piece.GetHeight();
        Check(pieceLength >= 0 && start + pieceLength <= std::max(length, 1));
        // A piece of length 0 may have no pixels at all.
        Check(pieceLength == 0 || pieceAcross == across);
        for (int along = 0; along < pieceLength && start + along < length; along++)
        {
            // No separator inside a piece, except in the first line, which never splits.
            Check(start + along == 0 || !separator(start + along));
            for (int other = 0; other < pieceAcross; other++)
            {
                u32 const value = rows ? piece.GetPixels()[along * piece.GetWidth() + other].GetValue()
                                       : piece.GetPixels()[other * piece.GetWidth() + along].GetValue();
                Check(value == source(start + along, other));
            }
        }
        start += pieceLength;
        // Between two pieces lies one separator line.
        if (i + 1 < pieces.GetCount())
        {
            Check(start < length && start > 0 && separator(start));
            start++;
        }
    }
    // Only separators may follow the last piece (a picture ending in one).
    for (int along = start; along < length; along++)
        Check(separator(along));
    // The pieces belong to the caller.
    for (i32 i = 0; i < pieces.GetCount(); i++)
        delete pieces[i].Get();
    return 0;
}
