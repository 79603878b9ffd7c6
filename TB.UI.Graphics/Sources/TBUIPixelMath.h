// Fixed-point pixel arithmetic shared by the transfers, the sampling and the rasterisers
// of TBUIImageData.
#pragma once

#include "TBFloatToInt.h"
#include "TBTypes.h"
#include "TBUIColor.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

inline u32 TBUIChannel(u32 color, int shift)
{
    return (color >> shift) & 0xFFu;
}

inline int TBUIClamp(i64 v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : int(v));
}

// trunc(fraction x 256), kept in 0..256 whatever the input (NaN included).
inline u32 TBUIWeight256(float fraction)
{
    return u32(TBUIClamp(TBTruncToInt(fraction * 256.0f), 0, 256));
}

// Each channel ((p11 wx + p01 (256 - wx)) wy + (p10 wx + p00 (256 - wx)) (256 - wy)) >> 16,
// weights 0..256: p10 lies right of p00, p01 below it.
inline u32 TBUIBilinear256(u32 p00, u32 p10, u32 p01, u32 p11, u32 wx, u32 wy)
{
    u32 value = 0;
    for (int s = 0; s < 32; s += 8)
    {
        u32 const c = ((TBUIChannel(p11, s) * wx + TBUIChannel(p01, s) * (256 - wx)) * wy +
                       (TBUIChannel(p10, s) * wx + TBUIChannel(p00, s) * (256 - wx)) * (256 - wy)) >>
                      16;
        value |= c << s;
    }
    return value;
}

// Sets n pixels: wmemset stores 32-bit words with the widest stores the processor has.
inline void TBUISetRun(TBUIColor* p, i64 n, TBUIColor const& color)
{
    static_assert(sizeof(wchar_t) == sizeof(TBUIColor), "32-bit wchar_t");
    if (n > 0)
        wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(color.GetValue()), size_t(n));
}

// Blends one colour into n pixels, each exactly as TBUIColor::Blend. Over opaque pixels the
// weight 255 - sa and the product s sa are the same for every pixel, so four pixels take a
// multiply and an add per channel; x / 255 for x up to 65,535 is (x x 0x8081) >> 23.
inline void TBUIBlendSolid(TBUIColor* p, i64 n, TBUIColor const& color)
{
    u32 const sa = color.GetAlpha();
    if (sa == 0 || n <= 0)
        return;
    if (sa == 255)
    {
        TBUISetRun(p, n, color);
        return;
    }
    i64 i = 0;
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    __m128i const alphaMask = _mm_set1_epi32(int(0xFF000000u));
    __m128i const weight = _mm_set1_epi16(short(255 - sa));
    __m128i const source = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(int(color.GetValue())), zero),
                                           _mm_set1_epi16(short(sa)));
    __m128i const reciprocal = _mm_set1_epi16(short(0x8081));
    auto blend = [&](__m128i d)
    {
        __m128i const x = _mm_add_epi16(_mm_mullo_epi16(d, weight), source);
        return _mm_srli_epi16(_mm_mulhi_epu16(x, reciprocal), 7);
    };
    for (; i + 4 <= n; i += 4)
    {
        __m128i* const at = reinterpret_cast<__m128i*>(p + i);
        __m128i const d = _mm_loadu_si128(at);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alphaMask), alphaMask)) != 0xFFFF)
        {
            for (i64 k = i; k < i + 4; k++)
                p[k].Blend(color);
            continue;
        }
        __m128i const lo = blend(_mm_unpacklo_epi8(d, zero));
        __m128i const hi = blend(_mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(at, _mm_or_si128(_mm_packus_epi16(lo, hi), alphaMask));
    }
#endif
    for (; i < n; i++)
        p[i].Blend(color);
}

// Blends n source pixels into the destination, each first multiplied by the tint unless the
// tint is opaque white (TBUIColor::Blend and Multiply exactly). Where four destination pixels
// are all opaque the blend needs no division by a varying alpha: with da = 255 the weight is
// 255 - sa and the new alpha 255, so each channel is (d (255 - sa) + s sa) / 255, done four
// pixels at a time; x / 255 = (x x 0x8081) >> 23 holds for every x up to 65,535.
inline void TBUIBlendRow(TBUIColor* out, TBUIColor const* in, i64 n, TBUIColor const& tint)
{
    bool const tinted = tint.GetValue() != 0xFFFFFFFFu;
    auto one = [&](i64 i)
    {
        TBUIColor t = in[i];
        if (tinted)
            t.Multiply(tint);
        out[i].Blend(t);
    };
    i64 i = 0;
#ifdef __SSE2__
    // Four at a time reads ahead of the writes: a destination just after its own source (the
    // same buffer moved right by 1 to 3 pixels) goes one by one, as in order.
    std::uintptr_t const ahead = reinterpret_cast<std::uintptr_t>(out) - reinterpret_cast<std::uintptr_t>(in);
    bool const inOrder = ahead > 0 && ahead < 4 * sizeof(TBUIColor);
    // Sixteen at a time reads further ahead: a destination up to 15 pixels after its source
    // goes four at a time.
    bool const wide = !tinted && !(ahead > 0 && ahead < 16 * sizeof(TBUIColor));
    __m128i const zero = _mm_setzero_si128();
    __m128i const tint16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(tint.GetValue())), zero);
    __m128i const alphaMask = _mm_set1_epi32(int(0xFF000000u));
    __m128i const full = _mm_set1_epi16(255);
    __m128i const reciprocal = _mm_set1_epi16(short(0x8081));
    auto blend = [&](__m128i s, __m128i d)
    {
        if (tinted)
            s = _mm_srli_epi16(_mm_mullo_epi16(s, tint16), 8);
        __m128i const a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, a)), _mm_mullo_epi16(s, a));
        return _mm_srli_epi16(_mm_mulhi_epu16(x, reciprocal), 7);
    };
    for (; !inOrder && i + 4 <= n; i += 4)
    {
        __m128i const s = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + i));
        // Sources of alpha 0 leave the destination as it is (tinted or not).
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), zero)) == 0xFFFF)
            continue;
        // Opaque untinted sources replace the destination, whatever its alpha; sixteen at a
        // time while they last, as a picture without transparency is copied whole.
        if (!tinted && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), alphaMask)) == 0xFFFF)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s);
            for (; wide && i + 20 <= n; i += 16)
            {
                __m128i const* from = reinterpret_cast<__m128i const*>(in + i + 4);
                __m128i const s0 = _mm_loadu_si128(from);
                __m128i const s1 = _mm_loadu_si128(from + 1);
                __m128i const s2 = _mm_loadu_si128(from + 2);
                __m128i const s3 = _mm_loadu_si128(from + 3);
                __m128i const all = _mm_and_si128(_mm_and_si128(s0, s1), _mm_and_si128(s2, s3));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alphaMask), alphaMask)) != 0xFFFF)
                    break;
                __m128i* to = reinterpret_cast<__m128i*>(out + i + 4);
                _mm_storeu_si128(to, s0);
                _mm_storeu_si128(to + 1, s1);
                _mm_storeu_si128(to + 2, s2);
                _mm_storeu_si128(to + 3, s3);
            }
            continue;
        }
        __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const*>(out + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alphaMask), alphaMask)) != 0xFFFF)
        {
            for (i64 k = i; k < i + 4; k++)
                one(k);
            continue;
        }
        __m128i const lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        __m128i const hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), alphaMask));
    }
#endif
    for (; i < n; i++)
        one(i);
}

// A buffer on the stack up to N elements, else on the heap (null when that fails).
template <class T, int N> class TBUIWorkBuffer
{
public:
    explicit TBUIWorkBuffer(int count)
        : m_data(count <= N ? m_stack : static_cast<T*>(malloc(size_t(count) * sizeof(T))))
    {
    }
    ~TBUIWorkBuffer()
    {
        if (m_data != m_stack)
            free(m_data);
    }
    TBUIWorkBuffer(TBUIWorkBuffer const&) = delete;
    TBUIWorkBuffer& operator=(TBUIWorkBuffer const&) = delete;
    T* Get() { return m_data; }

private:
    T m_stack[N];
    T* m_data;
};
