// Transfers, sampling and rasterisers with arbitrary coordinates, clips and transforms
// (NaN, infinities and huge values included): nothing may crash, read or write outside a
// buffer, or change a pixel outside the clip.
#include "TBUIGraphicsClasses.h"
#include "TBGlobalLock.h"
#include "TBUIImageData.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Pictures in memory: no stream factory, and no image format is registered.
TBClassModule const* const TBClassModules[] = {&TBUIGraphicsClasses, nullptr};

namespace
{
constexpr int kWidth = 13;
constexpr int kHeight = 9;

void Check(bool condition)
{
    if (!condition)
        abort();
}

// Reads values from the input, zeros once it runs out.
class Reader
{
public:
    Reader(u8 const* data, size_t size) : m_data(data), m_size(size), m_pos(0) {}
    // The position stops at the size, so reads past the end give 0 and AtEnd stays true. An
    // operation that starts on the last byte therefore still runs, with zeros for its missing
    // arguments.
    u8 Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    float Float()
    {
        // The bits are put together low byte first and copied, so every pattern can occur, NaN and
        // infinities included. The bytes 00 00 80 3F give 1.0.
        u32 bits = 0;
        for (int i = 0; i < 4; i++)
            bits |= u32(Byte()) << (8 * i);
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    int Int() { return int(u32(Byte()) | u32(Byte()) << 8 | u32(Byte()) << 16 | u32(Byte()) << 24); }
    bool AtEnd() const { return m_pos >= m_size; }

private:
    u8 const* m_data;
    size_t m_size;
    size_t m_pos;
};

void MakeImage(TBUIImageData& image, int w, int h, u32 seed)
{
    Check(image.Create(w, h) == 0);
    // The unsigned product wraps, so a seed gives the same pixels on every run. With an odd seed
    // and an odd constant no two pixels of an image are equal, which makes a misplaced write show
    // up.
    for (int i = 0; i < w * h; i++)
        image.GetPixels()[i] = TBUIColor(seed * u32(i + 1) * 2654435761u);
}

// The clip as the transfers read it, limited to the buffer.
void ClipBounds(TBRect const& clip, int& l, int& t, int& r, int& b)
{
    // NaN counts as 0: as a left or top edge it does not limit, as a right or bottom edge it
    // leaves no pixel inside. The limit of 1e9 keeps the later conversion to int defined for
    // infinities and huge values.
    auto lim = [](float v, bool up)
    {
        if (!(v == v))
            return 0.0;
        double d = up ? std::ceil(double(v)) : std::floor(double(v));
        return d < -1e9 ? -1e9 : (d > 1e9 ? 1e9 : d);
    };
    // Left and top round down, right and bottom round up, so a partly covered pixel counts as
    // inside: 2.3 to 4.1 gives 2 to 5, that is pixels 2, 3 and 4. A left edge beyond the width or
    // a negative right edge is kept, and then every pixel counts as outside.
    l = int(std::max(0.0, lim(clip.left, false)));
    t = int(std::max(0.0, lim(clip.top, false)));
    r = int(std::min(double(kWidth), lim(clip.right, true)));
    b = int(std::min(double(kHeight), lim(clip.bottom, true)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Allocated once and never deleted, so the lock stays held across all runs.
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 4096)
        return 0;
    Reader in(data, size);
    TBUIImageData image, source, pattern;
    MakeImage(image, kWidth, kHeight, 3);
    int const pw = 1 + in.Byte() % 4, ph = 1 + in.Byte() % 4;
    MakeImage(source, 1 + in.Byte() % 6, 1 + in.Byte() % 6, 5);
    MakeImage(pattern, pw, ph, 7);

    // Each pass takes at least the operation byte, so the loop ends. The image is not reset
    // between passes, and later operations draw over earlier results.
    while (!in.AtEnd())
    {
        u8 const op = in.Byte() % 8;
        bool const useClip = in.Byte() & 1;
        TBRect const clip(in.Float(), in.Float(), in.Float(), in.Float());
        TBUIColor const color(u32(in.Int()));
        // Without a clip the bounds are the whole image, so the comparison at the end of the pass
        // has no pixel to test.
        int cl = 0, ct = 0, cr = kWidth, cb = kHeight;
        if (useClip)
            ClipBounds(clip, cl, ct, cr, cb);
        std::vector<u32> before(size_t(kWidth * kHeight));
        memcpy(before.data(), static_cast<void const*>(image.GetPixels()), before.size() * 4);

        // Zero to eight points, so empty and degenerate shapes occur too, and the calls must still
        // return 0 for them.
        std::vector<TBPoint2> points(in.Byte() % 9);
        for (TBPoint2& p : points)
            p = TBPoint2(in.Float(), in.Float());
        int const n = int(points.size());
        TBRect const* c = useClip ? &clip : nullptr;
        switch (op)
        {
        case 0:
            Check(image.FillPolygon(color, points.data(), n, c, in.Byte() & 1) == 0);
            break;
        case 1:
        {
            TBTransform2 t;
            t.m0 = in.Float();
            t.m1 = in.Float();
            t.m3 = in.Float();
            t.m4 = in.Float();
            t.m6 = in.Float();
            t.m7 = in.Float();
            Check(image.FillPolygonPattern(pattern, t, points.data(), n, c, in.Byte() & 1) == 0);
            break;
        }
        case 2:
            Check(image.DrawLines(color, points.data(), n, c) == 0);
            break;
        case 3:
            Check(image.DrawLinesAA(color, points.data(), n, c) == 0);
            break;
        case 4:
        {
            // A braced list is evaluated from left to right, so the six values take the input in a
            // fixed order.
            int const a[6] = {in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Int()};
            Check(image.BitBltUnscaled(source, a[0], a[1], a[2], a[3], a[4], a[5], in.Byte() & 1, color, c) ==
                  0);
            break;
        }
        case 5:
        {
            TBRect const s(in.Float(), in.Float(), in.Float(), in.Float());
            TBRect const q(in.Float(), in.Float(), in.Float(), in.Float());
            Check(image.BitBlt(source, s, q, in.Byte() & 1, color, c) == 0);
            break;
        }
        case 6:
            (void)image.GetPixelBilinear(in.Float(), in.Float());
            (void)pattern.GetPatternPixel(in.Float(), in.Float());
            break;
        default:
        {
            TBTList<TBRect> pieces;
            Check(image.GetRowSplits(color, pieces) == 0 && image.GetColumnSplits(color, pieces) == 0);
            break;
        }
        }
        // This runs for every operation, so the sampling and split calls must leave the pixels
        // outside the clip alone as well.
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                if (x < cl || x >= cr || y < ct || y >= cb)
                    Check(image.GetPixels()[y * kWidth + x].GetValue() == before[size_t(y * kWidth + x)]);
    }
    return 0;
}
