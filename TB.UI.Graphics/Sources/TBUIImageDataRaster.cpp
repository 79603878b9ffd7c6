// The polygon and line rasterisers of TBUIImageData.
#include "TBUIImageData.h"

#include "TBFloatToInt.h"
#include "TBUIPixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Points farther out than this (or not finite) make a shape draw nothing: the crossing
// and gradient arithmetic stays finite below it.
constexpr float kCoordinateLimit = 1e18f;
// Working storage on the stack up to these sizes.
constexpr int kStackCrossings = 32;
constexpr int kStackCoverage = 4095;
// Anti-aliasing: eight sample lines a row, eight steps a pixel, 64 for a full pixel.
constexpr int kSubLines = 8;
constexpr float kSubLineStart = 0.0625f;
constexpr float kSubLineStep = 0.125f;
constexpr int kFullCoverageShift = 6;
// Crossings this close are one touching point.
constexpr float kTouching = 1e-12f;

bool Usable(TBPoint2 const& p)
{
    return std::fabs(p.x) <= kCoordinateLimit && std::fabs(p.y) <= kCoordinateLimit;
}

bool AllUsable(TBPoint2 const* points, int count)
{
    for (int i = 0; i < count; i++)
        if (!Usable(points[i]))
            return false;
    return true;
}

inline int PositiveMod(int v, int m)
{
    int r = v % m;
    return r < 0 ? r + m : r;
}

// The first cell from `from` on (at most end + 1) where a step changes the coverage.
int FullRunEnd(i16 const* steps, int from, int end)
{
    int r = from;
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    for (; r + 15 <= end; r += 16)
    {
        __m128i const s0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(steps + r));
        __m128i const s1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(steps + r + 8));
        // Saturating packs keep a non-zero step non-zero.
        int const zeroes = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packs_epi16(s0, s1), zero));
        if (zeroes != 0xFFFF)
            return r + __builtin_ctz(unsigned(~zeroes));
    }
#endif
    while (r <= end && steps[r] == 0)
        r++;
    return r;
}

// One sample line's span from a to b (cells from L, 0 <= a < b <= span) as coverage steps:
// the prefix sums of the steps give each cell its eighths. A span within one cell adds its
// truncated length there; otherwise its first cell takes the eighths right of a, its last
// those left of b, and the cells between a full 8.
inline void AddSpan(i16* steps, float a, float b)
{
    int const ia = int(a);
    int const ib = int(b);
    if (ia == ib)
    {
        int const in = int((b - a) * 8.0f);
        steps[ia] = i16(steps[ia] + in);
        steps[ia + 1] = i16(steps[ia + 1] - in);
        return;
    }
    int const head = int((1.0f - (a - float(ia))) * 8.0f);
    int const tail = int((b - float(ib)) * 8.0f);
    steps[ia] = i16(steps[ia] + head);
    steps[ia + 1] = i16(steps[ia + 1] + 8 - head);
    steps[ib] = i16(steps[ib] + tail - 8);
    steps[ib + 1] = i16(steps[ib + 1] - tail);
}

#ifdef __SSE2__
// One end of a span on four sample lines at once, as AddSpan adds it when the span covers more
// than one cell: the cells (x clamped to 0 .. span) and the steps at each cell and the next.
inline void EndSteps(__m128 x, bool opening, int* cell, int* at, int* next)
{
    __m128i const cells = _mm_cvttps_epi32(x);
    __m128 const f = _mm_sub_ps(x, _mm_cvtepi32_ps(cells));
    __m128i const full = _mm_set1_epi32(8);
    __m128 const eight = _mm_set1_ps(8.0f);
    _mm_store_si128(reinterpret_cast<__m128i*>(cell), cells);
    if (opening)
    {
        __m128i const head = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), eight));
        _mm_store_si128(reinterpret_cast<__m128i*>(at), head);
        _mm_store_si128(reinterpret_cast<__m128i*>(next), _mm_sub_epi32(full, head));
    }
    else
    {
        __m128i const tail = _mm_cvttps_epi32(_mm_mul_ps(f, eight));
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_sub_epi32(tail, full));
        _mm_store_si128(reinterpret_cast<__m128i*>(next), _mm_sub_epi32(_mm_setzero_si128(), tail));
    }
}

// Where a line's span opens and closes in one cell, AddSpan adds its truncated length there
// instead of the two ends' steps: the difference, for the lines of four where that happens.
inline void FixShortSpans(i16* steps, __m128 a, __m128 b)
{
    __m128i const ca = _mm_cvttps_epi32(a);
    __m128i const cb = _mm_cvttps_epi32(b);
    int const same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ca, cb)));
    if (same == 0)
        return;
    __m128 const eight = _mm_set1_ps(8.0f);
    __m128i const in = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(b, a), eight));
    __m128i const head = _mm_cvttps_epi32(
        _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_sub_ps(a, _mm_cvtepi32_ps(ca))), eight));
    __m128i const tail = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(b, _mm_cvtepi32_ps(cb)), eight));
    // in - (head + tail - 8)
    __m128i const delta = _mm_sub_epi32(_mm_add_epi32(in, _mm_set1_epi32(8)), _mm_add_epi32(head, tail));
    alignas(16) int cells[4], deltas[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cells), ca);
    _mm_store_si128(reinterpret_cast<__m128i*>(deltas), delta);
    for (int k = 0; k < 4; k++)
        if (same >> k & 1)
        {
            steps[cells[k]] = i16(steps[cells[k]] + deltas[k]);
            steps[cells[k] + 1] = i16(steps[cells[k] + 1] - deltas[k]);
        }
}
#endif

inline TBUIColor WithAlpha(u32 color, u32 alpha)
{
    return TBUIColor((alpha << 24) | (color & 0x00FFFFFFu));
}

// The fill colour's alpha at a coverage: a share of 64 anti-aliased, else all or nothing.
inline u32 CoverAlpha(u32 cover, u32 fillAlpha, bool antialias)
{
    if (cover == 0)
        return 0;
    return antialias ? (cover * fillAlpha) >> kFullCoverageShift : fillAlpha;
}

// TBUIColor::Blend of the colour at the alpha. Over an opaque pixel the weight is 255 - alpha
// for every channel, and red and blue (eight bits apart, each product below 2^16) go through
// one multiply; x / 255 is (x + 1 + (x >> 8)) >> 8 there as in Blend.
inline void BlendCell(TBUIColor& p, u32 color, u32 alpha)
{
    if (alpha == 0)
        return;
    u32 const d = p.GetValue();
    if (d >> 24 != 255)
    {
        p.Blend(WithAlpha(color, alpha));
        return;
    }
    u32 const w = 255 - alpha;
    u32 rb = (d & 0xFF00FFu) * w + (color & 0xFF00FFu) * alpha;
    rb = ((rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    u32 g = (d >> 8 & 0xFFu) * w + (color >> 8 & 0xFFu) * alpha;
    g = (g + 1 + (g >> 8)) >> 8;
    p = TBUIColor(0xFF000000u | rb | g << 8);
}

// n pixels of one colour blended in; one pixel on its own.
inline void BlendSpan(TBUIColor* p, int n, TBUIColor const& color)
{
    if (n == 1)
        p->Blend(color);
    else
        TBUIBlendSolid(p, n, color);
}
} // namespace

TBUIColor TBUIImageData::GetPatternPixel(float u, float v) const
{
    int const w = m_width;
    int const h = m_height;
    if (!m_pixels || w <= 0 || h <= 0)
        return TBUIColor(0);
    if (w == 1 && h == 1)
        return m_pixels[0];
    if (w > 1 && h > 1)
    {
        float const fx = float(w) * (u - std::floor(u));
        float const fy = float(h) * (v - std::floor(v));
        int const tx = TBTruncToInt(fx);
        int const ty = TBTruncToInt(fy);
        // u - floor(u) may round up to 1: the modulo wraps that onto the first column.
        int const ix = PositiveMod(tx, w);
        int const ix1 = (ix + 1) % w;
        int const iy = PositiveMod(ty, h);
        int const iy1 = (iy + 1) % h;
        u32 const wx = TBUIWeight256(fx - float(tx));
        u32 const wy = TBUIWeight256(fy - float(ty));
        u32 const p00 = m_pixels[i64(iy) * w + ix].GetValue();
        u32 const p10 = m_pixels[i64(iy) * w + ix1].GetValue();
        u32 const p01 = m_pixels[i64(iy1) * w + ix].GetValue();
        u32 const p11 = m_pixels[i64(iy1) * w + ix1].GetValue();
        u32 const value = TBUIBilinear256(p00, p10, p01, p11, wx, wy);
        return TBUIColor(value);
    }
    // A strip: stretched once across each repetition, without wrapping.
    int const n = w > 1 ? w : h;
    float const t = w > 1 ? u : v;
    float const f = float(n - 1) * (t - std::floor(t));
    int const i = TBUIClamp(TBTruncToInt(f), 0, n - 1);
    // The last pixel has no right neighbour: it reads itself (at weight 0 when in range).
    int const i1 = i + 1 < n ? i + 1 : i;
    u32 const wf = TBUIWeight256(f - float(i));
    u32 const p0 = m_pixels[i].GetValue();
    u32 const p1 = m_pixels[i1].GetValue();
    u32 value = 0;
    for (int s = 0; s < 32; s += 8)
        value |= ((TBUIChannel(p1, s) * wf + TBUIChannel(p0, s) * (256 - wf)) >> 8) << s;
    return TBUIColor(value);
}

u32 TBUIImageData::FillPolygon(TBUIColor const& color, TBPoint2 const* points, int count, TBRect const* clip,
                               bool antialias)
{
    if (color.GetAlpha() == 0)
        return 0;
    return _FillPolygon(color, nullptr, nullptr, points, count, clip, antialias);
}

u32 TBUIImageData::FillPolygonPattern(TBUIImageData const& pattern, TBTransform2 const& texture,
                                      TBPoint2 const* points, int count, TBRect const* clip, bool antialias)
{
    return _FillPolygon(TBUIColor(0xFF000000u), &pattern, &texture, points, count, clip, antialias);
}

u32 TBUIImageData::_FillPolygon(TBUIColor const& color, TBUIImageData const* pattern,
                                TBTransform2 const* texture, TBPoint2 const* points, int count,
                                TBRect const* clip, bool antialias)
{
    if (!points || count < 3 || !m_pixels || !AllUsable(points, count))
        return 0;

    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; i++)
    {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    Bounds const c = _ClipBounds(clip);
    int const L = std::max(TBFloorToInt(minX), c.left);
    int const R = std::min(TBCeilToInt(maxX), c.right);
    int const top = std::max(TBFloorToInt(minY), c.top);
    // The box's bottom row lies below every sample line; the clip's bottom is exclusive.
    int const bottom = std::min(TBCeilToInt(maxY), c.bottom - 1);
    if (L >= R || top > bottom)
        return 0;
    int const span = R - L;
    float const spanF = float(span);

    // Per row: the edges that reach it, their crossings with its sample lines, and the
    // coverage as steps whose running sum gives each cell's eighths (AddSpan), so that the
    // full pixels between a span's ends are not touched one by one per line.
    if (count > (1 << 24))
        return 0;
    int const lines = antialias ? kSubLines : 1;
    TBUIWorkBuffer<int, kStackCrossings> edgeBuffer(count);
    TBUIWorkBuffer<int, kStackCrossings> orderBuffer(count);
    TBUIWorkBuffer<int, kStackCrossings> slotBuffer(count);
    TBUIWorkBuffer<int, kStackCrossings> maskBuffer(count);
    TBUIWorkBuffer<float, kStackCrossings> keyBuffer(count);
    TBUIWorkBuffer<float, kStackCrossings * kSubLines> crossingBuffer(count * lines);
    TBUIWorkBuffer<float, kStackCrossings * kSubLines> edgeXBuffer(count * lines);
    TBUIWorkBuffer<i16, kStackCoverage> stepBuffer(span + 2);
    int* const edges = edgeBuffer.Get();
    int* const order = orderBuffer.Get();
    int* const slots = slotBuffer.Get();
    int* const masks = maskBuffer.Get();
    float* const keys = keyBuffer.Get();
    float* const crossings = crossingBuffer.Get();
    float* const edgeX = edgeXBuffer.Get();
    i16* const steps = stepBuffer.Get();
    if (!edges || !order || !slots || !masks || !keys || !crossings || !edgeX || !steps)
        return 0;
    memset(steps, 0, (size_t(span) + 2) * sizeof(i16));

    u32 const fill = color.GetValue();
    u32 const fillAlpha = fill >> 24;
    int const allLines = (1 << lines) - 1;
    // Edge i runs from point i - 1 (the last point for edge 0) to point i. Only the edges whose
    // vertical extent meets a row can cross one of its sample lines: they join the active list
    // in the order of their upper ends and leave it below their lower ends. Each row sorts the
    // list by where the edges cross it, so that the next row's crossings come nearly in order.
    auto upper = [points, count](int i)
    { return std::min(points[i == 0 ? count - 1 : i - 1].y, points[i].y); };
    auto lower = [points, count](int i)
    { return std::max(points[i == 0 ? count - 1 : i - 1].y, points[i].y); };
    for (int i = 0; i < count; i++)
        order[i] = i;
    std::sort(order, order + count, [&](int a, int b) { return upper(a) < upper(b); });
    int joined = 0;
    int active = 0;
    for (int y = top; y <= bottom; y++)
    {
        int kept = 0;
        for (int e = 0; e < active; e++)
            if (lower(edges[e]) >= float(y))
                edges[kept++] = edges[e];
        active = kept;
        for (; joined < count && upper(order[joined]) < float(y + 1); joined++)
            if (lower(order[joined]) >= float(y))
                edges[active++] = order[joined];
        if (active < 2)
            continue;
        int first = span + 1, last = -1; // the cells whose steps this row set
        float ys[kSubLines];
        for (int k = 0; k < lines; k++)
            ys[k] = antialias ? float(y) + kSubLineStart + float(k) * kSubLineStep : float(y) + 0.5f;
        // Each edge's crossings of every sample line (row e of edgeX; bit k of its mask set where
        // it crosses line k). Four lines at a time take one vector division, which rounds as the
        // single one does.
        bool allCross = true;
        for (int e = 0; e < active; e++)
        {
            int const i = edges[e];
            TBPoint2 const& p0 = points[i == 0 ? count - 1 : i - 1];
            TBPoint2 const& p1 = points[i];
            float* const xs = edgeX + e * lines;
            int mask = 0;
#ifdef __SSE2__
            if (antialias)
            {
                __m128 const x0 = _mm_set1_ps(p0.x), y0 = _mm_set1_ps(p0.y);
                __m128 const y1 = _mm_set1_ps(p1.y);
                __m128 const dx = _mm_set1_ps(p1.x - p0.x), dy = _mm_set1_ps(p1.y - p0.y);
                for (int k = 0; k < kSubLines; k += 4)
                {
                    __m128 const v = _mm_loadu_ps(ys + k);
                    _mm_storeu_ps(xs + k, _mm_add_ps(x0, _mm_div_ps(_mm_mul_ps(dx, _mm_sub_ps(v, y0)), dy)));
                    // (y0 < v && v <= y1) || (y1 < v && v <= y0)
                    __m128 const crosses = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(y0, v), _mm_cmple_ps(v, y1)),
                                                     _mm_and_ps(_mm_cmplt_ps(y1, v), _mm_cmple_ps(v, y0)));
                    mask |= _mm_movemask_ps(crosses) << k;
                }
                keys[e] = xs[kSubLines / 2];
            }
            else
#endif
            {
                keys[e] = (p0.x + p1.x) * 0.5f;
                for (int k = 0; k < lines; k++)
                {
                    float const v = ys[k];
                    if ((p0.y < v && v <= p1.y) || (p1.y < v && v <= p0.y))
                    {
                        xs[k] = keys[e] = p0.x + (p1.x - p0.x) * (v - p0.y) / (p1.y - p0.y);
                        mask |= 1 << k;
                    }
                }
            }
            masks[e] = mask;
            slots[e] = e;
            allCross = allCross && mask == allLines;
        }
        for (int e = 1; e < active; e++)
        {
            float const key = keys[e];
            int const edge = edges[e];
            int const slot = slots[e];
            int j = e;
            for (; j > 0 && keys[j - 1] > key; j--)
            {
                keys[j] = keys[j - 1];
                edges[j] = edges[j - 1];
                slots[j] = slots[j - 1];
            }
            keys[j] = key;
            edges[j] = edge;
            slots[j] = slot;
        }
        float const left = float(L);
#ifdef __SSE2__
        // Most rows: every edge crosses all eight lines, in the same order on each and none
        // touching the next. Then each line's spans run between the same edges, and the ends
        // of an edge's eight spans are added at once.
        bool regular = antialias && allCross && active % 2 == 0;
        __m128 const leftV = _mm_set1_ps(left), spanV = _mm_set1_ps(spanF), touching = _mm_set1_ps(kTouching);
        auto cellsOf = [&](int e, int k)
        {
            __m128 const x = _mm_sub_ps(_mm_loadu_ps(edgeX + slots[e] * kSubLines + k), leftV);
            return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), spanV);
        };
        for (int e = 0; regular && e + 1 < active; e++)
            for (int k = 0; k < kSubLines; k += 4)
            {
                __m128 const x0 = _mm_loadu_ps(edgeX + slots[e] * kSubLines + k);
                __m128 const x1 = _mm_loadu_ps(edgeX + slots[e + 1] * kSubLines + k);
                if (_mm_movemask_ps(_mm_cmpgt_ps(_mm_sub_ps(x1, x0), touching)) != 0xF)
                    regular = false;
            }
        if (regular)
        {
            // An edge's crossings move one way from line to line (each step of their arithmetic
            // keeps the order), so its first and last line give its cells' range.
            int openingHigh = 0;
            for (int e = 0; e < active; e++)
            {
                alignas(16) int cell[kSubLines], at[kSubLines], next[kSubLines];
                bool const opening = e % 2 == 0;
                for (int k = 0; k < kSubLines; k += 4)
                    EndSteps(cellsOf(e, k), opening, cell + k, at + k, next + k);
                int const lo = std::min(cell[0], cell[kSubLines - 1]);
                int const hi = std::max(cell[0], cell[kSubLines - 1]);
                if (lo == hi)
                {
                    // All in one cell: each line's two steps add up to 8 (closing: -8).
                    __m128i sum = _mm_add_epi32(_mm_load_si128(reinterpret_cast<__m128i const*>(at)),
                                                _mm_load_si128(reinterpret_cast<__m128i const*>(at + 4)));
                    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
                    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
                    int const sumAt = _mm_cvtsi128_si32(sum);
                    steps[lo] = i16(steps[lo] + sumAt);
                    steps[lo + 1] = i16(steps[lo + 1] + (opening ? 8 : -8) * kSubLines - sumAt);
                }
                else
                {
                    // The lines of one cell come one after another: summed, then added once.
                    int c = cell[0], sumAt = at[0], sumNext = next[0];
                    for (int k = 1; k < kSubLines; k++)
                    {
                        if (cell[k] != c)
                        {
                            steps[c] = i16(steps[c] + sumAt);
                            steps[c + 1] = i16(steps[c + 1] + sumNext);
                            c = cell[k];
                            sumAt = sumNext = 0;
                        }
                        sumAt += at[k];
                        sumNext += next[k];
                    }
                    steps[c] = i16(steps[c] + sumAt);
                    steps[c + 1] = i16(steps[c + 1] + sumNext);
                }
                first = std::min(first, lo);
                last = std::max(last, hi);
                if (opening)
                    openingHigh = hi;
                else if (lo <= openingHigh)
                    for (int k = 0; k < kSubLines; k += 4)
                        FixShortSpans(steps, cellsOf(e - 1, k), cellsOf(e, k));
            }
        }
        else
#endif
        {
            // The crossings of each sample line, sorted; list k holds line k's.
            int found[kSubLines];
            for (int k = 0; k < lines; k++)
                found[k] = 0;
            for (int e = 0; e < active; e++)
            {
                float const* const xs = edgeX + slots[e] * lines;
                for (int mask = masks[slots[e]]; mask != 0; mask &= mask - 1)
                {
                    int const k = __builtin_ctz(unsigned(mask));
                    crossings[k * count + found[k]++] = xs[k];
                }
            }
            for (int k = 0; k < lines; k++)
            {
                float* const list = crossings + k * count;
                int n = found[k];
                if (n < 2)
                    continue;
                if (n <= 16)
                {
                    for (int i = 1; i < n; i++)
                    {
                        float const v = list[i];
                        int j = i;
                        for (; j > 0 && list[j - 1] > v; j--)
                            list[j] = list[j - 1];
                        list[j] = v;
                    }
                }
                else
                    std::sort(list, list + n);
                // Touching spans merge: drop a closing crossing equal to the next opening one.
                for (int i = 1; i < n - 2;)
                {
                    if (std::fabs(list[i + 1] - list[i]) <= kTouching)
                    {
                        memmove(list + i, list + i + 2, size_t(n - i - 2) * sizeof(float));
                        n -= 2;
                    }
                    else
                        i += 2;
                }
                for (int i = 0; i + 1 < n; i += 2)
                {
                    float const a = std::max(list[i] - left, 0.0f);
                    float const b = std::min(list[i + 1] - left, spanF);
                    if (!(a < b))
                        continue;
                    // 0 <= a < b <= span: the conversions stay in range.
                    if (antialias)
                        AddSpan(steps, a, b);
                    else
                    {
                        steps[int(a)] = i16(steps[int(a)] + 1);
                        steps[int(b)] = i16(steps[int(b)] - 1);
                    }
                    first = std::min(first, int(a));
                    last = std::max(last, int(b));
                }
            }
        }
        if (last < first)
            continue;

        TBUIColor* row = m_pixels + i64(y) * m_width + L;
        // The pattern is sampled at the row's sample line (AA: one pixel lower, as drawn).
        float const sampleY = antialias ? float(y) + 1.0625f : float(y) + 0.5f;
        int running = 0;
        int const end = std::min(last, span - 1);
        // Each cell's step is read once and cleared for the next row; the cells between are 0.
        for (int x = first; x <= end; x++)
        {
            running += steps[x];
            steps[x] = 0;
            u32 const cover = u32(running);
            if (!pattern)
            {
                // The cells after x without a step all have the same coverage: one span of one
                // colour, blended (or filled, or skipped) at once.
                u32 const alpha = CoverAlpha(cover, fillAlpha, antialias);
                if (x < end && steps[x + 1] == 0)
                {
                    int const run = FullRunEnd(steps, x + 2, end);
                    BlendSpan(row + x, run - x, WithAlpha(fill, alpha));
                    x = run - 1;
                }
                else
                    BlendCell(row[x], fill, alpha);
                continue;
            }
            if (cover == 0)
                continue;
            TBPoint2 const at = *texture * TBPoint2(float(L + x), sampleY);
            u32 const source = pattern->GetPatternPixel(at.x, at.y).GetValue();
            if (antialias)
                row[x].Blend(WithAlpha(source, (cover * (source >> 24)) >> kFullCoverageShift));
            else
                row[x].Blend(TBUIColor(source));
        }
        // The steps past the last cell drawn (the one after the last cell included).
        for (int x = std::max(first, end + 1); x <= last + 1; x++)
            steps[x] = 0;
    }
    return 0;
}

u32 TBUIImageData::DrawLines(TBUIColor const& color, TBPoint2 const* points, int count, TBRect const* clip)
{
    if (!points || count < 2 || !m_pixels)
        return 0;
    Bounds const c = _ClipBounds(clip);
    if (c.left >= c.right || c.top >= c.bottom)
        return 0;
    bool const opaque = color.GetAlpha() == 255;
    auto plot = [&](i64 x, i64 y)
    {
        if (x < c.left || x >= c.right || y < c.top || y >= c.bottom)
            return;
        TBUIColor& p = m_pixels[y * m_width + x];
        if (opaque)
            p = color;
        else
            p.Blend(color);
    };
    for (int seg = 1; seg < count; seg++)
    {
        TBPoint2 const& from = points[seg - 1];
        TBPoint2 const& to = points[seg];
        if (!Usable(from) || !Usable(to))
            continue;
        i64 const x0 = TBTruncToInt(from.x), y0 = TBTruncToInt(from.y);
        i64 const x1 = TBTruncToInt(to.x), y1 = TBTruncToInt(to.y);
        i64 const dx = x1 - x0, dy = y1 - y0;
        i64 const sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        i64 const adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        bool const xMajor = ady < adx;
        // Major axis: steps k = 0 .. steps - 1; the minor axis steps when the error term
        // exceeds the major extent.
        i64 const steps = xMajor ? adx : ady;
        i64 const major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
        i64 const majorStep = xMajor ? sx : sy, minorStep = xMajor ? sy : sx;
        i64 const grow = xMajor ? ady : adx;
        // Only the steps whose major coordinate lies in the clip can draw: start there, so a
        // huge segment costs no more than the clip's extent.
        i64 const lo = xMajor ? c.left : c.top, hi = xMajor ? c.right : c.bottom;
        i64 kFirst, kEnd;
        if (majorStep > 0)
        {
            kFirst = lo - major0;
            kEnd = hi - major0;
        }
        else
        {
            kFirst = major0 - (hi - 1);
            kEnd = major0 - lo + 1;
        }
        kFirst = std::max<i64>(kFirst, 0);
        kEnd = std::min<i64>(kEnd, steps);
        if (kFirst >= kEnd)
            continue;
        // The state after kFirst steps, in closed form: the minor coordinate has stepped
        // m times, m the least with k x grow - m x steps <= steps.
        i64 m = 0;
        if (kFirst > 0 && grow > 0)
            m = std::max<i64>(0, (kFirst * grow + steps - 1) / steps - 1);
        i64 error = kFirst * grow - m * steps;
        for (i64 k = kFirst; k < kEnd; k++)
        {
            i64 const major = major0 + majorStep * k;
            i64 const minor = minor0 + minorStep * m;
            if (xMajor)
                plot(major, minor);
            else
                plot(minor, major);
            error += grow;
            if (error > steps)
            {
                m++;
                error -= steps;
            }
        }
    }
    return 0;
}

u32 TBUIImageData::DrawLinesAA(TBUIColor const& color, TBPoint2 const* points, int count, TBRect const* clip)
{
    if (!points || count < 2 || !m_pixels)
        return 0;
    Bounds const c = _ClipBounds(clip);
    if (c.left >= c.right || c.top >= c.bottom)
        return 0;
    float const alpha = float(color.GetAlpha()) / 255.0f;
    float const red = float(color.GetRed()) / 255.0f;
    float const green = float(color.GetGreen()) / 255.0f;
    float const blue = float(color.GetBlue()) / 255.0f;
    bool steep = false;
    auto plot = [&](int major, int minor, float intensity)
    {
        int const x = steep ? minor : major;
        int const y = steep ? major : minor;
        if (x < c.left || x >= c.right || y < c.top || y >= c.bottom)
            return;
        m_pixels[i64(y) * m_width + x].Blend(TBUIColor::FromRGB(alpha * intensity, red, green, blue));
    };
    auto fpart = [](float v) { return v - std::floor(v); };

    for (int seg = 1; seg < count; seg++)
    {
        if (!Usable(points[seg - 1]) || !Usable(points[seg]))
            continue;
        float x0 = points[seg - 1].x, y0 = points[seg - 1].y;
        float x1 = points[seg].x, y1 = points[seg].y;
        steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
        if (steep)
        {
            std::swap(x0, y0);
            std::swap(x1, y1);
        }
        if (x0 > x1)
        {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        float const dx = x1 - x0;
        float const gradient = dx == 0.0f ? 1.0f : (y1 - y0) / dx;

        // First end: rounded along the major axis, weighted by its gap.
        int const xStart = TBTruncToInt(x0 + 0.5f);
        float yEnd = y0 + gradient * (float(xStart) - x0);
        float gap = 1.0f - fpart(x0 + 0.5f);
        int yPixel = TBFloorToInt(yEnd);
        plot(xStart, yPixel, (1.0f - fpart(yEnd)) * gap);
        plot(xStart, yPixel + 1, fpart(yEnd) * gap);
        float intery = yEnd + gradient;

        // Second end.
        int const xStop = TBTruncToInt(x1 + 0.5f);
        yEnd = y1 + gradient * (float(xStop) - x1);
        gap = fpart(x1 + 0.5f);
        yPixel = TBFloorToInt(yEnd);
        plot(xStop, yPixel, (1.0f - fpart(yEnd)) * gap);
        plot(xStop, yPixel + 1, fpart(yEnd) * gap);

        // The pixel pairs between, only over the clip's extent along the major axis.
        int const lo = steep ? c.top : c.left;
        int const hi = steep ? c.bottom : c.right;
        i64 first = i64(xStart) + 1;
        i64 const end = std::min<i64>(i64(xStop), hi);
        if (first < lo)
        {
            intery += gradient * float(lo - first);
            first = lo;
        }
        for (i64 x = first; x < end; x++)
        {
            int const yi = TBFloorToInt(intery);
            plot(int(x), yi, 1.0f - fpart(intery));
            plot(int(x), yi + 1, fpart(intery));
            intery += gradient;
        }
    }
    return 0;
}
