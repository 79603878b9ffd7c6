// Coverage masks blended in a colour: the glyphs of the text engine, without an image per glyph.
#include "TBUIPainterGDI_TB.h"

#include "TBFloatToInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
// Corners beyond this are off any target.
constexpr float kFar = 1e9f;
} // namespace

bool TBUIPainterGDI_TB::DrawMask(u8 const* mask, int pitch, int w, int h, TBPoint2 const& at,
                                 TBUIColor const& color)
{
    TBTransform2 const& t = GetTransform();
    if (m_rotated || t.m0 != 1.0f || t.m4 != 1.0f)
        return false;
    TBUIImageData* const target = _Target();
    TBPoint2 const a = t * at;
    if (!target || !mask || w <= 0 || h <= 0 || !(std::fabs(a.x) < kFar) || !(std::fabs(a.y) < kFar))
        return true;
    // As DrawImage (IsRectVisible): a mask whose rectangle misses the clip draws nothing, even
    // where the clip's pixels round outwards; touching it is meeting it.
    TBPoint2 const b = t * TBPoint2(at.x + float(w), at.y + float(h));
    TBRect const& clip = GetClip();
    if (std::max(a.x, clip.left) > std::min(b.x, clip.right) ||
        std::max(a.y, clip.top) > std::min(b.y, clip.bottom))
        return true;
    // Placed and trimmed as the block transfer places an image: the transformed corner
    // truncated, the clip's whole pixels inside the target.
    int const dx = TBTruncToInt(a.x);
    int const dy = TBTruncToInt(a.y);
    int const clipLeft = std::max(0, TBFloorToInt(clip.left));
    int const clipTop = std::max(0, TBFloorToInt(clip.top));
    int const clipRight = std::min(target->GetWidth(), TBCeilToInt(clip.right));
    int const clipBottom = std::min(target->GetHeight(), TBCeilToInt(clip.bottom));
    // 64 bits: positions come from the caller and their sums must not wrap.
    i64 const x0 = std::max(i64(dx), i64(clipLeft));
    i64 const y0 = std::max(i64(dy), i64(clipTop));
    i64 const x1 = std::min(i64(dx) + w, i64(clipRight));
    i64 const y1 = std::min(i64(dy) + h, i64(clipBottom));
    if (x1 <= x0 || y1 <= y0)
        return true;
    // Each coverage byte is opaque white at that alpha, tinted by the colour (unless it is opaque
    // white) and blended: TBUIColor::Multiply and Blend exactly, with the tinted colour's red,
    // green and blue the same for every pixel, and the uncovered pixels skipped.
    u32 const c = color.GetValue();
    bool const tinted = c != 0xFFFFFFFFu;
    u32 const rgb = tinted ? ((((0xFFu * ((c >> 16) & 0xFFu)) >> 8) << 16) |
                              (((0xFFu * ((c >> 8) & 0xFFu)) >> 8) << 8) | ((0xFFu * (c & 0xFFu)) >> 8))
                           : 0x00FFFFFFu;
    u32 const colorAlpha = tinted ? c >> 24 : 256u;
    u32 const rb = rgb & 0x00FF00FFu;
    u32 const g = rgb & 0x0000FF00u;
    auto blendOne = [&](u8 coverage, TBUIColor& pixel)
    {
        u32 const sa = (u32(coverage) * colorAlpha) >> 8;
        if (sa == 0)
            return;
        u32 const d = pixel.GetValue();
        if (d >> 24 == 255 && sa != 255)
        {
            // Red and blue side by side: each lane stays below 2^16, and x / 255 is
            // (x + 1 + (x >> 8)) >> 8 for every x up to 255 x 255.
            u32 const w = 255 - sa;
            u32 xrb = (d & 0x00FF00FFu) * w + rb * sa;
            xrb = ((xrb + 0x00010001u + ((xrb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
            u32 xg = ((d >> 8) & 0xFFu) * w + (g >> 8) * sa;
            xg = (xg + 1 + (xg >> 8)) >> 8;
            pixel = TBUIColor(0xFF000000u | xrb | (xg << 8));
            return;
        }
        pixel.Blend(TBUIColor((sa << 24) | rgb));
    };
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    __m128i const alphaMask = _mm_set1_epi32(int(0xFF000000u));
    __m128i const full = _mm_set1_epi16(255);
    __m128i const one16 = _mm_set1_epi16(1);
    __m128i const alpha16 = _mm_set1_epi16(short(colorAlpha));
    __m128i const rgb16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(rgb)), zero);
#endif
    i64 const width = target->GetWidth();
    for (i64 y = y0; y < y1; y++)
    {
        u8 const* in = mask + (y - dy) * pitch + (x0 - dx);
        TBUIColor* out = target->GetPixels() + y * width + x0;
        i64 const n = x1 - x0;
        i64 i = 0;
#ifdef __SSE2__
        // Four at a time over opaque destinations, as TBUIBlendRow blends them: an uncovered
        // pixel (alpha 0) comes out as it was, a fully covered one as the tinted colour.
        // Four pixels from index at, their coverage bytes in one word.
        auto quad = [&](i64 at, u32 covered)
        {
            if (covered == 0)
                return;
            __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const*>(out + at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alphaMask), alphaMask)) != 0xFFFF)
            {
                for (int k = 0; k < 4; k++)
                    blendOne(u8(covered >> (8 * k)), out[at + k]);
                return;
            }
            __m128i const a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(covered)), zero);
            __m128i const sa16 = _mm_srli_epi16(_mm_mullo_epi16(a16, alpha16), 8);
            __m128i const pairs = _mm_unpacklo_epi16(sa16, sa16);
            auto blend = [&](__m128i dd, __m128i sa)
            {
                __m128i x =
                    _mm_add_epi16(_mm_mullo_epi16(dd, _mm_sub_epi16(full, sa)), _mm_mullo_epi16(rgb16, sa));
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one16), _mm_srli_epi16(x, 8)), 8);
            };
            __m128i const lo = blend(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(pairs, pairs));
            __m128i const hi = blend(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(pairs, pairs));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                             _mm_or_si128(_mm_packus_epi16(lo, hi), alphaMask));
        };
        for (; i + 4 <= n; i += 4)
        {
            u32 covered;
            memcpy(&covered, in + i, sizeof(covered));
            quad(i, covered);
        }
        // The last one to three pixels: the four that end the row, those done already taken
        // as uncovered, which leaves them as they are.
        if (i < n && n >= 4)
        {
            u32 covered;
            memcpy(&covered, in + n - 4, sizeof(covered));
            covered &= ~0u << (8 * (i - (n - 4)));
            quad(n - 4, covered);
            i = n;
        }
#endif
        for (; i < n; i++)
            blendOne(in[i], out[i]);
    }
    return true;
}
