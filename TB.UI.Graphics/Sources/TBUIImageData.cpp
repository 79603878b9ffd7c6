#include "TBUIImageData.h"

#include "TBError.h"
#include "TBFloatToInt.h"
#include "TBMPJobManager.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamBufferRsc.h"
#include "TBStreamFile.h"
#include "TBUIImage.h"
#include "TBUIPixelMath.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// Pixels are moved and cleared as plain words.
static_assert(sizeof(TBUIColor) == 4 && std::is_trivially_copyable<TBUIColor>::value,
              "TBUIColor is one word");

namespace
{
// Pixel indices stay in int range everywhere below.
constexpr u64 kMaxPixels = 0x7FFFFFFFu;

// Below this squared size difference a transfer is a 1:1 copy.
constexpr float kUnscaledTolerance = 0.1f;

// The first bytes that name a format.
constexpr u32 kSignatureSize = 4;
constexpr u8 kPngSignature[] = {0x89, 'P', 'N', 'G'};
constexpr u8 kJpegSignature[] = {0xFF, 0xD8};

// JPEG qualities of the save formats.
constexpr float kJpegQualityDefault = 0.8f;
constexpr float kJpegQualityHigh = 0.95f;
constexpr float kJpegQualityLow = 0.5f;

inline i64 Min64(i64 a, i64 b)
{
    return a < b ? a : b;
}

inline i64 Max64(i64 a, i64 b)
{
    return a > b ? a : b;
}

// Off only in tests, which compare the row-wise transfer with the pixel-by-pixel one.
bool sRowPaths = true;

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TB_SCALE_ROW_WIDE 1
// 256-bit vectors where the processor has them; tests turn them off to compare.
// The detection is set up first: this runs among the static constructors.
bool sWideVectors = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
bool sWideVectors = false;
#endif

#ifdef TB_SCALE_ROW_WIDE
// Each channel of eight pixels blended over opaque ones, as in TBUIBlendRow.
__attribute__((target("avx2"))) inline __m256i BlendOverOpaque(__m256i s, __m256i d)
{
    __m256i const a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    __m256i const x = _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a)),
                                       _mm256_mullo_epi16(s, a));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

// TBUIBlendRow eight pixels at a time, for a destination that does not overlap its source.
__attribute__((target("avx2"))) void BlendRowWide(TBUIColor* out, TBUIColor const* in, i64 n,
                                                  TBUIColor const& tint)
{
    bool const tinted = tint.GetValue() != TBUIImageData::kNoTint;
    __m256i const zero = _mm256_setzero_si256();
    __m256i const alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    __m256i const tint16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(tint.GetValue())), zero);
    i64 i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(in + i));
        __m256i const sa = _mm256_and_si256(s, alphaMask);
        // Sources of alpha 0 leave the destination as it is (tinted or not); opaque untinted
        // ones replace it.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero)) == -1)
            continue;
        if (!tinted && _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alphaMask)) == -1)
        {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), s);
            continue;
        }
        __m256i const d = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(out + i));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(d, alphaMask), alphaMask)) != -1)
        {
            TBUIBlendRow(out + i, in + i, 8, tint);
            continue;
        }
        __m256i sl = _mm256_unpacklo_epi8(s, zero);
        __m256i sh = _mm256_unpackhi_epi8(s, zero);
        if (tinted)
        {
            sl = _mm256_srli_epi16(_mm256_mullo_epi16(sl, tint16), 8);
            sh = _mm256_srli_epi16(_mm256_mullo_epi16(sh, tint16), 8);
        }
        __m256i const lo = BlendOverOpaque(sl, _mm256_unpacklo_epi8(d, zero));
        __m256i const hi = BlendOverOpaque(sh, _mm256_unpackhi_epi8(d, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(_mm256_packus_epi16(lo, hi), alphaMask));
    }
    TBUIBlendRow(out + i, in + i, n - i, tint);
}
#endif

// TBUIBlendRow, with 256-bit vectors where they are in use and the rows are apart.
void BlendRowAny(TBUIColor* out, TBUIColor const* in, i64 n, TBUIColor const& tint)
{
#ifdef TB_SCALE_ROW_WIDE
    std::uintptr_t const o = reinterpret_cast<std::uintptr_t>(out), s = reinterpret_cast<std::uintptr_t>(in);
    std::uintptr_t const bytes = std::uintptr_t(n) * sizeof(TBUIColor);
    if (sWideVectors && (o + bytes <= s || s + bytes <= o))
    {
        BlendRowWide(out, in, n, tint);
        return;
    }
#endif
    TBUIBlendRow(out, in, n, tint);
}
} // namespace

TBUIImageData::TBUIImageData() : m_width(0), m_height(0), m_pixels(nullptr)
{
}

TBUIImageData::~TBUIImageData()
{
    Free();
}

void TBUIImageData::Free()
{
    free(m_pixels);
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
}

u32 TBUIImageData::Create(int width, int height)
{
    Free();
    if (width <= 0 || height <= 0)
        return 0;
    u64 const count = u64(width) * u64(height);
    void* block = count <= kMaxPixels ? malloc(size_t(count) * sizeof(TBUIColor)) : nullptr;
    if (!block)
    {
        TBError::Set(__FILE__, __LINE__, "TBUIImageData.Create.Failed");
        return 1;
    }
    m_pixels = static_cast<TBUIColor*>(block);
    m_width = width;
    m_height = height;
    return 0;
}

u32 TBUIImageData::CopyFrom(TBUIImageData const& source)
{
    if (&source == this)
        return 0;
    Free();
    if (source.m_width <= 0 || source.m_height <= 0 || !source.m_pixels)
        return 0;
    if (Create(source.m_width, source.m_height))
        return 1;
    memcpy(static_cast<void*>(m_pixels), source.m_pixels,
           size_t(m_width) * size_t(m_height) * sizeof(TBUIColor));
    return 0;
}

u32 TBUIImageData::Load(TBStream& stream)
{
    // The readers get a seekable copy whatever the source; its first bytes pick the reader.
    TBStreamBufferMemory memory;
    if (TBStream::Copy(stream, memory) || memory.SetPos64(0))
        return 1;
    Free();
    u8 signature[kSignatureSize];
    if (memory.ReadSafe(signature, kSignatureSize) || memory.SetPos64(0))
        return 1;
    if (memcmp(signature, kPngSignature, sizeof kPngSignature) == 0)
        return LoadPNG(memory);
    if (memcmp(signature, kJpegSignature, sizeof kJpegSignature) == 0)
        return LoadJPEG(memory);
    TBError::Set(__FILE__, __LINE__, "Load.UnknownFormat");
    return 1;
}

u32 TBUIImageData::LoadResource(TBString const& name)
{
    TBStreamBufferRsc stream;
    if (stream.Open(name))
        return 1;
    return Load(stream);
}

u32 TBUIImageData::LoadFile(TBString const& path)
{
    TBStreamFile stream;
    if (stream.OpenRead(path))
        return 1;
    return Load(stream);
}

u32 TBUIImageData::Save(TBStream& stream, int format) const
{
    switch (format)
    {
    case kFormatPNG:
        return SavePNG(stream);
    case kFormatJPEGHigh:
        return SaveJPEG(stream, kJpegQualityHigh);
    case kFormatJPEGLow:
        return SaveJPEG(stream, kJpegQualityLow);
    case kFormatJPEG:
    default:
        return SaveJPEG(stream, kJpegQualityDefault);
    }
}

u32 TBUIImageData::CopyTo(TBUIImage& image) const
{
    return image.SetData(*this);
}

u32 TBUIImageData::CopyFrom(TBUIImage const& image)
{
    return image.CopyTo(*this);
}

TBVector2 TBUIImageData::GetSize() const
{
    return TBVector2(float(m_width), float(m_height));
}

u32 TBUIImageData::Clear()
{
    if (m_pixels)
        memset(static_cast<void*>(m_pixels), 0, size_t(m_width) * size_t(m_height) * sizeof(TBUIColor));
    return 0;
}

TBUIImageData::Bounds TBUIImageData::_ClipBounds(TBRect const* clip) const
{
    Bounds b = {0, 0, m_width, m_height};
    if (clip)
    {
        int const left = TBFloorToInt(clip->left);
        int const top = TBFloorToInt(clip->top);
        int const right = TBCeilToInt(clip->right);
        int const bottom = TBCeilToInt(clip->bottom);
        if (left > b.left)
            b.left = left;
        if (top > b.top)
            b.top = top;
        if (right < b.right)
            b.right = right;
        if (bottom < b.bottom)
            b.bottom = bottom;
    }
    return b;
}

u32 TBUIImageData::BitBltUnscaled(TBUIImageData const& source, int dx, int dy, int sx, int sy, int w, int h,
                                  int mode, TBUIColor const& color, TBRect const* clip)
{
    if (!m_pixels || !source.m_pixels)
        return 0;
    Bounds const c = _ClipBounds(clip);
    // 64 bits: positions and sizes come from the caller and their sums must not wrap.
    i64 x = dx, y = dy, u = sx, v = sy, width = w, height = h;
    // A trim on one side moves the other side's position by the same amount.
    i64 d = Max64(c.left - x, -u);
    if (d > 0)
    {
        x += d;
        u += d;
        width -= d;
    }
    d = Max64(c.top - y, -v);
    if (d > 0)
    {
        y += d;
        v += d;
        height -= d;
    }
    width = Min64(width, Min64(c.right - x, source.m_width - u));
    height = Min64(height, Min64(c.bottom - y, source.m_height - v));
    if (width < 1 || height < 1)
        return 0;

    bool const tint = color.GetValue() != kNoTint;
    for (i64 row = 0; row < height; row++)
    {
        TBUIColor* out = m_pixels + (y + row) * m_width + x;
        TBUIColor const* in = source.m_pixels + (v + row) * source.m_width + u;
        if (mode != kModeCopy)
        {
            // A buffer blended onto itself at the same place reads each pixel before writing it.
            BlendRowAny(out, in, width, color);
            continue;
        }
        if (!tint)
        {
            // memmove: a buffer may copy onto itself.
            memmove(static_cast<void*>(out), in, size_t(width) * sizeof(TBUIColor));
            continue;
        }
        for (i64 i = 0; i < width; i++)
        {
            TBUIColor t = in[i];
            t.Multiply(color);
            out[i] = t;
        }
    }
    return 0;
}

void TBUIImageData::MapSubRect(TBRect const& a, TBRect const& p, TBRect& b)
{
    if (p == a)
        return;
    TBRect const old = b;
    float const sx = old.GetWidth() / a.GetWidth();
    float const sy = old.GetHeight() / a.GetHeight();
    b.left = old.left + sx * (p.left - a.left);
    b.right = old.right + sx * (p.right - a.right);
    b.top = old.top + sy * (p.top - a.top);
    b.bottom = old.bottom + sy * (p.bottom - a.bottom);
}

namespace
{
// Destination rows up to this width are scaled into a buffer on the stack.
constexpr int kStackRow = 1024;
// Up to this width the separable pass keeps its columns and sums on the stack.
constexpr int kStackPairs = 256;

// One destination column of a scaled transfer: the source column on its left, the one on its
// right (the same column where the right one has no weight, so that it is never read), and
// the weights of the two as 16-bit halves, left in the low half.
struct ScaleColumn
{
    int left;
    int right;
    u32 weights;
};

// Each channel of one destination pixel, weights 12-bit:
// ((p11 wx + p01 ix) wy + (p10 wx + p00 ix) iy) >> 24, which fits 32 bits (at most 255 x 2^24).
inline u32 ScalePixel(u32 p00, u32 p10, u32 p01, u32 p11, u32 wx, u32 wy)
{
    u32 const ix = 4096 - wx;
    u32 const iy = 4096 - wy;
    u32 value = 0;
    for (int s = 0; s < 32; s += 8)
    {
        u32 const c = ((TBUIChannel(p11, s) * wx + TBUIChannel(p01, s) * ix) * wy +
                       (TBUIChannel(p10, s) * wx + TBUIChannel(p00, s) * ix) * iy) >>
                      24;
        value |= c << s;
    }
    return value;
}

// ScalePixel along a row. With SSE2 the channels go through 16-bit multiply-adds: the sums
// across the row, h = p1 wx + p0 ix, reach 20 bits, so they are split as h = 4096 hi + lo and
// the result is (hi0 iy + hi1 wy + ((lo0 iy + lo1 wy) >> 12)) >> 12, which equals the 32-bit
// formula's >> 24 for every input (the dropped fraction never carries past the shift).
void ScaleRow(TBUIColor* out, TBUIColor const* row0, TBUIColor const* row1, u32 wy,
              ScaleColumn const* columns, int n)
{
    u32 const* const top = reinterpret_cast<u32 const*>(row0);
    u32 const* const bottom = reinterpret_cast<u32 const*>(row1);
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    __m128i const vertical = _mm_set1_epi32(int((4096 - wy) | wy << 16));
    __m128i const low12 = _mm_set1_epi32(0xFFF);
    for (int i = 0; i < n; i++)
    {
        ScaleColumn const& c = columns[i];
        __m128i const horizontal = _mm_set1_epi32(int(c.weights));
        __m128i const t =
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(top[c.left])), _mm_cvtsi32_si128(int(top[c.right])));
        __m128i const b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bottom[c.left])),
                                            _mm_cvtsi32_si128(int(bottom[c.right])));
        __m128i const h0 = _mm_madd_epi16(_mm_unpacklo_epi8(t, zero), horizontal);
        __m128i const h1 = _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), horizontal);
        __m128i const hi = _mm_or_si128(_mm_srli_epi32(h0, 12), _mm_slli_epi32(_mm_srli_epi32(h1, 12), 16));
        __m128i const lo =
            _mm_or_si128(_mm_and_si128(h0, low12), _mm_slli_epi32(_mm_and_si128(h1, low12), 16));
        __m128i const sum =
            _mm_add_epi32(_mm_madd_epi16(hi, vertical), _mm_srli_epi32(_mm_madd_epi16(lo, vertical), 12));
        __m128i v = _mm_srli_epi32(sum, 12);
        v = _mm_packs_epi32(v, v);
        v = _mm_packus_epi16(v, v);
        out[i] = TBUIColor(u32(_mm_cvtsi128_si32(v)));
    }
#else
    for (int i = 0; i < n; i++)
    {
        ScaleColumn const& c = columns[i];
        out[i] = TBUIColor(
            ScalePixel(top[c.left], top[c.right], bottom[c.left], bottom[c.right], c.weights >> 16, wy));
    }
#endif
}

#ifdef TB_SCALE_ROW_WIDE
// The separable form of ScalePixel with 256-bit vectors. A source row is first interpolated
// across, each channel to h = p1 wx + p0 ix (20 bits) for every destination column; a
// destination row then takes (h0 iy + h1 wy) >> 24 of its two source rows' sums, which is
// ScalePixel's value (the sum stays below 2^32). Scaling up, consecutive destination rows
// share their source rows, so each is interpolated across once.

// One destination column of the separable pass: the first of the two adjacent source pixels
// it reads and their weights (ix, wx) as 16-bit halves. A column on the source's last pixel
// reads that pixel and the one before it, at weights (0, 4096): the same sum.
struct ScalePair
{
    int left;
    u32 weights;
};

// Interpolates one source row across into sums, four 32-bit channels a column.
__attribute__((target("avx2"))) void ScaleAcross(u32* sums, TBUIColor const* row, ScalePair const* pairs,
                                                 int n)
{
    // Bytes (l0 r0 l1 r1 l2 r2 l3 r3) of one pair: each channel's left and right pixel side by side.
    __m128i const interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        ScalePair const& a = pairs[i];
        ScalePair const& b = pairs[i + 1];
        __m128i const two =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(row + a.left)),
                               _mm_loadl_epi64(reinterpret_cast<__m128i const*>(row + b.left)));
        __m256i const channels = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(two, interleave));
        __m256i const weights =
            _mm256_inserti128_si256(_mm256_set1_epi32(int(a.weights)), _mm_set1_epi32(int(b.weights)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * i), _mm256_madd_epi16(channels, weights));
    }
    if (i < n)
    {
        ScalePair const& a = pairs[i];
        __m128i const one = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(row + a.left));
        __m128i const channels = _mm_cvtepu8_epi16(_mm_shuffle_epi8(one, interleave));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i),
                         _mm_madd_epi16(channels, _mm_set1_epi32(int(a.weights))));
    }
}

// Two destination pixels' channels from their source rows' sums (a lower row of null: wy = 0).
__attribute__((target("avx2"))) inline __m256i ScaleBetweenRows2(u32 const* sums0, u32 const* sums1,
                                                                 __m256i upper, __m256i lower)
{
    __m256i const h0 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(sums0));
    if (!sums1)
        return _mm256_srli_epi32(h0, 12);
    __m256i const h1 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(sums1));
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(h0, upper), _mm256_mullo_epi32(h1, lower)),
                             24);
}

// One destination row from its source rows' sums; without a lower row (wy = 0) the value is
// h0 4096 >> 24, that is h0 >> 12.
__attribute__((target("avx2"))) void ScaleBetweenRows(TBUIColor* out, u32 const* sums0, u32 const* sums1,
                                                      u32 wy, int n)
{
    __m256i const upper = _mm256_set1_epi32(int(4096 - wy));
    __m256i const lower = _mm256_set1_epi32(int(wy));
    // Pixels a, c from the first vector's halves and b, d from the second's, back in order.
    __m256i const order = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m256i const v = _mm256_packus_epi32(
            ScaleBetweenRows2(sums0 + 4 * i, sums1 ? sums1 + 4 * i : nullptr, upper, lower),
            ScaleBetweenRows2(sums0 + 4 * i + 8, sums1 ? sums1 + 4 * i + 8 : nullptr, upper, lower));
        __m256i const bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(v, v), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
    }
    for (; i < n; i++)
    {
        u32 value = 0;
        for (int c = 0; c < 4; c++)
        {
            u32 const h0 = sums0[4 * i + c];
            u32 const v = sums1 ? (h0 * (4096 - wy) + sums1[4 * i + c] * wy) >> 24 : h0 >> 12;
            value |= v << (8 * c);
        }
        out[i] = TBUIColor(value);
    }
}
#endif

// The scaled transfer of one call, one destination row per Execute. Positions are 16.16
// fixed point, weights 12-bit; a neighbour is read only when its weight is not 0, and the
// steps map the last destination pixel onto the last source pixel, so no read leaves the
// source bounds. Each row writes only its own destination row.
class BitBltJob : public TBMPJob
{
public:
    int mode;
    int destLeft, destTop, destRight, destBottom;
    int destSpanX, destSpanY;
    int sourceLeft, sourceTop, sourceRight, sourceBottom;
    int sourceSpanX, sourceSpanY;
    int sourceWidthMinus1;
    // 64 bits where the 32-bit fields of a 16.16 position would wrap (sources wider than
    // 65,535 pixels); the values are the same below that.
    u64 stepX, stepY;
    TBUIImageData const* source;
    TBUIImageData* dest;
    // The destination columns from destLeft, or null: then each pixel is worked out on its own.
    ScaleColumn const* columns = nullptr;
    // A row's scaled pixels before they are blended; one for all rows, which the job manager
    // runs one after another on the calling thread.
    TBUIColor* scaled = nullptr;
#ifdef TB_SCALE_ROW_WIDE
    // The separable pass instead of the columns, or null: the sums of two source rows across,
    // kept from row to row (the job manager runs the rows in order).
    ScalePair const* pairs = nullptr;
    u32* sums[2] = {nullptr, nullptr};
    int sumsRow[2] = {-1, -1};

    // Source row sy's sums, in the slot that does not hold the row `keep`.
    u32 const* SumsOf(int sy, int keep)
    {
        for (int s = 0; s < 2; s++)
            if (sumsRow[s] == sy)
                return sums[s];
        int const s = sumsRow[0] == keep ? 1 : 0;
        ScaleAcross(sums[s], source->GetPixels() + i64(sy) * source->GetWidth(), pairs, destRight - destLeft);
        sumsRow[s] = sy;
        return sums[s];
    }
#endif

    void Execute(int y) override
    {
        u64 const fy = u64(y - destTop) * stepY;
        int const sy = int(fy >> 16) + sourceTop;
        u32 const wy = u32(fy >> 4) & 0xFFFu;
        int const sw = source->GetWidth();
        TBUIColor const* row0 = source->GetPixels() + i64(sy) * sw;
        TBUIColor const* row1 = wy ? row0 + sw : row0;
        TBUIColor* out = dest->GetPixels() + i64(y) * dest->GetWidth();
#ifdef TB_SCALE_ROW_WIDE
        if (pairs)
        {
            int const n = destRight - destLeft;
            u32 const* const upper = SumsOf(sy, wy ? sy + 1 : -1);
            u32 const* const lower = wy ? SumsOf(sy + 1, sy) : nullptr;
            if (mode == TBUIImageData::kModeCopy)
                ScaleBetweenRows(out + destLeft, upper, lower, wy, n);
            else
            {
                ScaleBetweenRows(scaled, upper, lower, wy, n);
                BlendRowAny(out + destLeft, scaled, n, TBUIColor(TBUIImageData::kNoTint));
            }
            return;
        }
#endif
        if (columns)
        {
            // The whole row is scaled before any of it is written: the source is another buffer.
            int const n = destRight - destLeft;
            if (mode == TBUIImageData::kModeCopy)
                ScaleRow(out + destLeft, row0, row1, wy, columns, n);
            else
            {
                ScaleRow(scaled, row0, row1, wy, columns, n);
                BlendRowAny(out + destLeft, scaled, n, TBUIColor(TBUIImageData::kNoTint));
            }
            return;
        }
        u32 const iy = 4096 - wy;
        u64 fx = 0;
        for (int x = destLeft; x < destRight; x++, fx += stepX)
        {
            int const sx = int(fx >> 16) + sourceLeft;
            u32 const wx = u32(fx >> 4) & 0xFFFu;
            u32 const ix = 4096 - wx;
            u32 const p00 = row0[sx].GetValue();
            u32 value;
            if (wx == 0 && wy == 0)
                value = p00;
            else if (wx == 0)
            {
                u32 const p01 = row1[sx].GetValue();
                value = 0;
                for (int s = 0; s < 32; s += 8)
                    value |= ((TBUIChannel(p01, s) * wy + TBUIChannel(p00, s) * iy) >> 12) << s;
            }
            else if (wy == 0)
            {
                u32 const p10 = row0[sx + 1].GetValue();
                value = 0;
                for (int s = 0; s < 32; s += 8)
                    value |= ((TBUIChannel(p10, s) * wx + TBUIChannel(p00, s) * ix) >> 12) << s;
            }
            else
                value = ScalePixel(p00, row0[sx + 1].GetValue(), row1[sx].GetValue(), row1[sx + 1].GetValue(),
                                   wx, wy);
            if (mode == TBUIImageData::kModeCopy)
                out[x] = TBUIColor(value);
            else
                out[x].Blend(TBUIColor(value));
        }
    }
};

void WidenToOnePixel(int& first, int& end, int size)
{
    if (end > first)
        return;
    if (first >= size)
        first = size - 1;
    end = first + 1;
}
} // namespace

void TBUIImageData::UseRowPathsForTesting(bool on)
{
    sRowPaths = on;
}

bool TBUIImageData::UseWideVectorsForTesting(bool on)
{
#ifdef TB_SCALE_ROW_WIDE
    sWideVectors = on && __builtin_cpu_supports("avx2");
#else
    (void)on;
#endif
    return sWideVectors;
}

u32 TBUIImageData::BitBlt(TBUIImageData const& source, TBRect const& sourceRect, TBRect const& destRect,
                          int mode, TBUIColor const& color, TBRect const* clip)
{
    if (m_width <= 0 || m_height <= 0 || !m_pixels || source.m_width <= 0 || source.m_height <= 0 ||
        !source.m_pixels)
        return 0;

    float const sw = sourceRect.GetWidth();
    float const sh = sourceRect.GetHeight();
    float const qw = destRect.GetWidth();
    float const qh = destRect.GetHeight();
    if ((sw - qw) * (sw - qw) + (sh - qh) * (sh - qh) < kUnscaledTolerance)
        return BitBltUnscaled(source, TBTruncToInt(destRect.left), TBTruncToInt(destRect.top),
                              TBTruncToInt(sourceRect.left), TBTruncToInt(sourceRect.top), TBTruncToInt(sw),
                              TBTruncToInt(sh), mode, color, clip);

    // Scaled: the colour is not used.
    TBRect r1 = sourceRect;
    r1.Relimit(TBRect(0.0f, 0.0f, float(source.m_width), float(source.m_height)));
    if (!r1)
        return 0;
    TBRect q1 = destRect;
    MapSubRect(sourceRect, r1, q1);
    if (!q1)
        return 0;
    // The destination is always limited to this buffer (and to the clip): a transfer never
    // writes outside it. The source is then cut by the part of the source-limited
    // destination that survives, so each limit applies once.
    TBRect q2 = q1;
    if (clip)
        q2.Relimit(*clip);
    q2.Relimit(TBRect(0.0f, 0.0f, float(m_width), float(m_height)));
    if (!q2)
        return 0;
    TBRect r2 = r1;
    MapSubRect(q1, q2, r2);
    if (!r2)
        return 0;
    if (!(q2.left < q2.right && q2.top < q2.bottom && r2.left < r2.right && r2.top < r2.bottom))
        return 0;

    // Whole pixels inside the clip bounds whatever the rounding above (or a NaN clip side).
    Bounds const c = _ClipBounds(clip);
    BitBltJob job;
    job.mode = mode;
    job.destLeft = TBUIClamp(TBTruncToInt(q2.left), c.left, c.right);
    job.destTop = TBUIClamp(TBTruncToInt(q2.top), c.top, c.bottom);
    job.destRight = TBUIClamp(TBTruncToInt(q2.right), c.left, c.right);
    job.destBottom = TBUIClamp(TBTruncToInt(q2.bottom), c.top, c.bottom);
    job.sourceLeft = TBUIClamp(TBTruncToInt(r2.left), 0, source.m_width);
    job.sourceTop = TBUIClamp(TBTruncToInt(r2.top), 0, source.m_height);
    job.sourceRight = TBUIClamp(TBTruncToInt(r2.right), 0, source.m_width);
    job.sourceBottom = TBUIClamp(TBTruncToInt(r2.bottom), 0, source.m_height);
    // A clip can leave less than one source pixel between truncated edges; the part is
    // still to be drawn, from the one pixel it lies in.
    WidenToOnePixel(job.sourceLeft, job.sourceRight, source.m_width);
    WidenToOnePixel(job.sourceTop, job.sourceBottom, source.m_height);
    if (job.sourceRight <= job.sourceLeft || job.sourceBottom <= job.sourceTop)
        return 0;
    // A source one pixel wide is stretched like any other: its step is 0 and its right
    // neighbour never has weight, so it is never read.
    job.sourceWidthMinus1 = source.m_width - 1;
    job.destSpanX = job.destRight - 1 - job.destLeft;
    job.destSpanY = job.destBottom - 1 - job.destTop;
    job.sourceSpanX = job.sourceRight - 1 - job.sourceLeft;
    job.sourceSpanY = job.sourceBottom - 1 - job.sourceTop;
    job.stepX = job.destSpanX > 0 ? (u64(job.sourceSpanX) << 16) / u64(job.destSpanX) : 0;
    job.stepY = job.destSpanY > 0 ? (u64(job.sourceSpanY) << 16) / u64(job.destSpanY) : 0;
    job.source = &source;
    job.dest = this;
    // The columns' positions and weights are the same on every row. A buffer drawn onto itself
    // keeps the pixel-by-pixel order, in which a row may read what it has just written.
    bool const rows = sRowPaths && &source != this;
    int const columnCount = rows ? job.destRight - job.destLeft : 0;
    TBUIWorkBuffer<ScaleColumn, kStackRow> columns(columnCount);
    TBUIWorkBuffer<TBUIColor, kStackRow> scaled(mode == kModeCopy ? 0 : columnCount);
    if (rows && columns.Get() && scaled.Get())
    {
        u64 fx = 0;
        for (int i = 0; i < columnCount; i++, fx += job.stepX)
        {
            ScaleColumn& c = columns.Get()[i];
            u32 const wx = u32(fx >> 4) & 0xFFFu;
            c.left = int(fx >> 16) + job.sourceLeft;
            c.right = wx ? c.left + 1 : c.left;
            c.weights = (4096 - wx) | wx << 16;
        }
        job.columns = columns.Get();
        job.scaled = scaled.Get();
    }
#ifdef TB_SCALE_ROW_WIDE
    // The separable pass reads two adjacent source pixels a column: a source of one column
    // keeps the columns.
    bool const separable = sWideVectors && job.columns && source.m_width > 1;
    TBUIWorkBuffer<ScalePair, kStackPairs> pairs(separable ? columnCount : 0);
    TBUIWorkBuffer<u32, 4 * kStackPairs> sums0(separable ? 4 * columnCount : 0);
    TBUIWorkBuffer<u32, 4 * kStackPairs> sums1(separable ? 4 * columnCount : 0);
    if (separable && pairs.Get() && sums0.Get() && sums1.Get())
    {
        for (int i = 0; i < columnCount; i++)
        {
            ScaleColumn const& c = job.columns[i];
            ScalePair& p = pairs.Get()[i];
            if (c.left + 1 < source.m_width)
            {
                p.left = c.left;
                p.weights = c.weights;
            }
            else
            {
                p.left = c.left - 1;
                p.weights = 4096u << 16;
            }
        }
        job.pairs = pairs.Get();
        job.sums[0] = sums0.Get();
        job.sums[1] = sums1.Get();
    }
#endif
    TBMPJobManager::GetInstance().Run(job, job.destTop, job.destBottom);
    return 0;
}

TBUIColor TBUIImageData::GetPixelBilinear(float x, float y) const
{
    // Written so that NaN falls outside too.
    if (!m_pixels || !(x > -1.0f && y > -1.0f && x < float(m_width) && y < float(m_height)))
        return TBUIColor(kOutside);
    float const X = x + 1.0f;
    float const Y = y + 1.0f;
    int const i = TBTruncToInt(X);
    int const j = TBTruncToInt(Y);
    auto at = [this](int px, int py) -> u32
    {
        if (px < 0 || py < 0 || px >= m_width || py >= m_height)
            return kOutside;
        return m_pixels[i64(py) * m_width + px].GetValue();
    };
    u32 const tl = at(i - 1, j - 1);
    u32 const tr = at(i, j - 1);
    u32 const bl = at(i - 1, j);
    u32 const br = at(i, j);
    u32 const fx = TBUIWeight256(X - float(i));
    u32 const fy = TBUIWeight256(Y - float(j));
    u32 const value = TBUIBilinear256(tl, tr, bl, br, fx, fy);
    return TBUIColor(value);
}

u32 TBUIImageData::GetRowSplits(TBUIColor const& color, TBTList<TBRect>& pieces) const
{
    int const w = m_width;
    int const h = m_height;
    if (h < 2)
    {
        pieces.Add(TBRect(0.0f, 0.0f, float(w), 1.0f));
        return 0;
    }
    int start = 0;
    for (int r = 1; r < h; r++)
    {
        bool separator = true;
        if (w > 0)
        {
            TBUIColor const* row = m_pixels + i64(r) * w;
            for (int x = 0; x < w && separator; x++)
                separator = row[x] == color;
        }
        if (!separator)
            continue;
        pieces.Add(TBRect(0.0f, float(start), float(w), float(r)));
        start = r + 1;
    }
    if (h > start)
        pieces.Add(TBRect(0.0f, float(start), float(w), float(h)));
    return 0;
}

u32 TBUIImageData::GetColumnSplits(TBUIColor const& color, TBTList<TBRect>& pieces) const
{
    int const w = m_width;
    int const h = m_height;
    if (w < 2)
    {
        pieces.Add(TBRect(0.0f, 0.0f, 1.0f, float(h)));
        return 0;
    }
    int start = 0;
    for (int c = 1; c < w; c++)
    {
        bool separator = true;
        if (h > 0)
        {
            for (int y = 0; y < h && separator; y++)
                separator = m_pixels[i64(y) * w + c] == color;
        }
        if (!separator)
            continue;
        pieces.Add(TBRect(float(start), 0.0f, float(c), float(h)));
        start = c + 1;
    }
    if (w > start)
        pieces.Add(TBRect(float(start), 0.0f, float(w), float(h)));
    return 0;
}
