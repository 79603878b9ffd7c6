/*
 * Draws into the pixels of an image in memory, using the transform and clip kept by the base
 * class. The usual path is to return 0 when there is no target or nothing visible, map the shape
 * to device pixels and limit it to the clip, then write the pixels directly, through jobs, or
 * through the drawing routines of TBUIImageData. OnTransformChanged keeps flags that choose
 * between the quick upright path and the general one by polygons. Pixel ranges exclude their right
 * and bottom ends, except in the sampling loop of DrawImage.
 */
#include "TBUIPainterGDI_TB.h"

#include "TBError.h"
#include "TBFloatToInt.h"
#include "TBMPJobManager.h"
#include "TBUIImage.h"
#include "TBUIPixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
constexpr int kScratchSide = 100;
// Point arrays on the stack up to these counts.
constexpr int kStackPolygon = 1024;
constexpr int kStackPolyline = 256;
// A mapped pen width whose square is below this is a hairline.
constexpr float kThinSquared = 1.1f;
// Segments shorter than this take no part in a joint.
constexpr float kShortSegment = 0.00001f;
// Far smaller than the limit for joints: it mainly keeps Offset from dividing by a length of 0.
constexpr float kShortFirstSegment = 1e-12f;
// First and last point nearer than this, squared, make a line closed.
constexpr float kClosedSquared = 0.00001f;
// A cross product of two directions below this counts as parallel; dividing by it would throw the
// meeting point far away.
constexpr float kParallel = 0.00001f;
// Offsets meeting at a dot product below this are bevelled.
constexpr float kBevelDot = -0.01f;

// Whole pixels [left, right) x [top, bottom), empty when left >= right or top >= bottom.
struct Span
{
    int left, top, right, bottom;
    bool IsEmpty() const { return left >= right || top >= bottom; }
};

bool Finite(TBRect const& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// The device rectangle truncated to whole pixels and limited to the target.
Span Truncated(TBRect const& r, TBUIImageData const& target)
{
    // Limits to the target as well as truncating, so code that writes a non-empty Span needs no
    // further bounds check. 2.7 to 5.9 becomes 2 to 5, which is pixels 2, 3 and 4.
    Span s;
    s.left = std::max(TBTruncToInt(r.left), 0);
    s.top = std::max(TBTruncToInt(r.top), 0);
    s.right = std::min(TBTruncToInt(r.right), target.GetWidth());
    s.bottom = std::min(TBTruncToInt(r.bottom), target.GetHeight());
    return s;
}

void FillRows(TBUIImageData& target, Span const& s, TBUIColor const& color)
{
    int const w = target.GetWidth();
    TBUIColor* const pixels = target.GetPixels();
    // Rows follow each other without gaps, so rows of full width can be set as one long run.
    if (s.left == 0 && s.right == w)
    {
        TBUISetRun(pixels + i64(s.top) * w, i64(s.bottom - s.top) * w, color);
        return;
    }
    for (int y = s.top; y < s.bottom; y++)
        TBUISetRun(pixels + i64(y) * w + s.left, s.right - s.left, color);
}

// Blends the colour into n pixels; a pixel equal to its left neighbour before blending takes
// that neighbour's result. Runs of equal pixels go four at a time.
void BlendRun(TBUIColor* p, int n, TBUIColor const& color)
{
    if (n <= 0)
        return;
    // Treats the colours as plain 32-bit values, which requires TBUIColor to be exactly one u32.
    u32* const w = reinterpret_cast<u32*>(p);
    TBUIColor result(w[0]);
    result.Blend(color);
    // The value before blending has to be remembered, since the pixel itself is overwritten. In a
    // run A A B A the second pixel reuses the first result, while the last is blended again,
    // because only the latest value is kept.
    u32 before = w[0];
    u32 after = result.GetValue();
    w[0] = after;
    int x = 1;
    while (x < n)
    {
#ifdef __SSE2__
        // Loaded anew on each turn, because the single step below may have changed both values.
        __m128i const b = _mm_set1_epi32(int(before));
        __m128i const a = _mm_set1_epi32(int(after));
        while (x + 4 <= n)
        {
            __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(w + x));
            // The mask has one bit per byte, so 0xFFFF means that all four pixels match. One that
            // differs sends the group to the single step, which moves on by one pixel.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, b)) != 0xFFFF)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + x), a);
            x += 4;
        }
        // The groups of four may have used up the run; without this the read below would go past
        // its end.
        if (x >= n)
            break;
#endif
        u32 const v = w[x];
        if (v != before)
        {
            before = v;
            result = TBUIColor(v);
            result.Blend(color);
            after = result.GetValue();
        }
        w[x++] = after;
    }
}

// Blends one row per call. Calls share the fields but only read them, and each writes its own row,
// so the order of the rows does not matter.
class RectFillJob : public TBMPJob
{
public:
    TBUIImageData* target;
    int left, right;
    TBUIColor color;

    void Execute(int row) override
    {
        BlendRun(target->GetPixels() + i64(row) * target->GetWidth() + left, right - left, color);
    }
};

class VerticalGradientJob : public TBMPJob
{
public:
    // The whole rectangle before clipping, so that a clip does not shift the colours: for 0 to 100
    // clipped to 50 to 100, row 50 still gets the halfway colour.
    TBRect device;
    int left, right;
    int rowBytes;
    TBUIColor top, bottom;
    // Set when both ends are opaque; the row can then be overwritten without reading the old
    // pixels.
    bool opaque;
    TBUIImageData* target;

    void Execute(int row) override
    {
        // The divisor is not 0: _GradientTarget refuses a rectangle that covers no whole pixel
        // row.
        TBUIColor const c = top.Interpolate(bottom, (float(row) - device.top) / (device.bottom - device.top));
        TBUIColor* p = target->GetPixels() + i64(row) * target->GetWidth();
        if (opaque)
            TBUISetRun(p + left, right - left, c);
        else
            BlendRun(p + left, right - left, c);
    }
};

// Works by columns, since the colour is constant along one, and each call steps through the image
// by its width. Two calls never touch the same pixel.
class HorizontalGradientJob : public TBMPJob
{
public:
    TBRect device;
    int top, bottom;
    TBUIColor left, right;
    TBUIImageData* target;

    void Execute(int column) override
    {
        TBUIColor const c =
            left.Interpolate(right, (float(column) - device.left) / (device.right - device.left));
        int const w = target->GetWidth();
        TBUIColor* p = target->GetPixels() + column;
        for (int y = top; y < bottom; y++)
            p[i64(y) * w].Blend(c);
    }
};

TBUIImageData& Scratch()
{
    // Never destroyed: painters on other objects may outlive static destruction.
    static TBUIImageData* const scratch = new TBUIImageData();
    // Tried again on each call while there are no pixels, so one failed allocation is not final.
    if (!scratch->GetPixels() && scratch->Create(kScratchSide, kScratchSide) == 0)
        scratch->Clear();
    return *scratch;
}

TBRect PointsBounds(TBPoint2 const* points, int count)
{
    TBRect b = TBRect::Empty();
    for (int i = 0; i < count; i++)
        b += points[i];
    return b;
}

float Dot(TBVector2 const& a, TBVector2 const& b)
{
    return a.x * b.x + a.y * b.y;
}

// The vector of length h at right angles to the segment from a to b, whose length d the caller
// supplies and which must not be 0. For (0,0) to (10,0) with h 2 it is (0,2).
TBVector2 Offset(TBPoint2 const& a, TBPoint2 const& b, float h, float d)
{
    return TBVector2(-(b.y - a.y) * h / d, (b.x - a.x) * h / d);
}

float Length(TBPoint2 const& a, TBPoint2 const& b)
{
    float const dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

// Painters made without an image all draw into the same scratch image. ApplyState comes after the
// target is set, because it takes the clip from GetBounds.
TBUIPainterGDI_TB::TBUIPainterGDI_TB() : m_mode(0), m_rotated(0), m_mirrored(0), m_uniformScale(0)
{
    m_target = &Scratch();
    ApplyState();
}

// A null image leaves no target: the bounds are empty and the drawing calls return 0 without doing
// anything.
TBUIPainterGDI_TB::TBUIPainterGDI_TB(R<TBUIImage> const& image)
    : m_mode(0), m_rotated(0), m_mirrored(0), m_uniformScale(0)
{
    if (image)
        m_target = &image->GetData();
    ApplyState();
}

TBUIPainterGDI_TB::~TBUIPainterGDI_TB() = default;

// Null covers both a missing target and one without pixels, so a single test lets callers use
// GetPixels.
TBUIImageData* TBUIPainterGDI_TB::_Target() const
{
    TBUIImageData* t = m_target.Get();
    return t && t->GetPixels() ? t : nullptr;
}

TBRect TBUIPainterGDI_TB::GetBounds()
{
    TBUIImageData const* t = m_target.Get();
    if (!t)
        return TBRect::Empty();
    return TBRect(0.0f, 0.0f, float(t->GetWidth()), float(t->GetHeight()));
}

int TBUIPainterGDI_TB::OnTransformChanged()
{
    TBTransform2 const& t = GetTransform();
    // A NaN counts as not 0.
    m_rotated = !(t.m1 == 0.0f) || !(t.m3 == 0.0f);
    // True when exactly one scale is negative. Two negative scales multiply to a positive value,
    // which is why DrawImage looks at the signs itself.
    m_mirrored = !m_rotated && t.m0 * t.m4 < 0.0f;
    // Scales 2 and 2.001 have a ratio of 1.0005 and count as uniform. A horizontal scale of 1 does
    // not, since no width needs to change then. The test for 0 protects the division.
    m_uniformScale = !m_rotated && t.m0 != 1.0f && t.m0 != 0.0f && std::fabs(t.m4 / t.m0 - 1.0f) < 0.001f;
    return 0;
}

u32 TBUIPainterGDI_TB::SetMode(int mode)
{
    m_mode = mode;
    return 0;
}

// Overwrites the pixels inside the clip without blending; the transform plays no part beyond that.
u32 TBUIPainterGDI_TB::Clear(TBUIColor const& color)
{
    TBUIImageData* const target = _Target();
    if (!target)
        return 0;
    TBRect r = GetBounds();
    r.Relimit(GetClip());
    if (!r || !Finite(r))
        return 0;
    Span const s = Truncated(r, *target);
    if (!s.IsEmpty())
        FillRows(*target, s, color);
    return 0;
}

u32 TBUIPainterGDI_TB::FillRect(TBRect const& rect)
{
    TBUIImageData* const target = _Target();
    if (!target || !rect || !IsRectVisible(rect))
        return 0;
    // A turned rectangle is no longer upright, and patterns are handled only in the polygon path,
    // so both go there.
    if (m_rotated || HasPattern())
    {
        TBPoint2 const corners[4] = {TBPoint2(rect.left, rect.top), TBPoint2(rect.right, rect.top),
                                     TBPoint2(rect.right, rect.bottom), TBPoint2(rect.left, rect.bottom)};
        return FillPolygon(corners, 4);
    }
    // Grown from the empty value, so a mirror still gives a proper rectangle.
    TBTransform2 const& t = GetTransform();
    TBRect d = TBRect::Empty();
    d += t * TBPoint2(rect.left, rect.top);
    d += t * TBPoint2(rect.right, rect.bottom);
    d.Relimit(GetClip());
    if (!d || !Finite(d) || d.left == d.right || d.top == d.bottom)
        return 0;
    Span const s = Truncated(d, *target);
    TBUIColor const color = GetColor();
    // A fully transparent colour would change nothing.
    if (s.IsEmpty() || color.GetAlpha() == 0)
        return 0;
    // An opaque colour needs no old pixels and can be written directly; others are blended row by
    // row.
    if (color.GetAlpha() == 255)
    {
        FillRows(*target, s, color);
        return 0;
    }
    RectFillJob job;
    job.target = target;
    job.left = s.left;
    job.right = s.right;
    job.color = color;
    TBMPJobManager::GetInstance().Run(job, s.top, s.bottom);
    return 0;
}

u32 TBUIPainterGDI_TB::DrawRect(TBRect const& rect)
{
    TBUIImageData* const target = _Target();
    if (!target || !IsRectVisible(rect))
        return 0;
    TBPoint2 points[5] = {TBPoint2(rect.left, rect.top), TBPoint2(rect.right, rect.top),
                          TBPoint2(rect.right, rect.bottom), TBPoint2(rect.left, rect.bottom),
                          TBPoint2(rect.left, rect.top)};
    // Here the frame's width has to follow the transform. DrawPolyline maps the points itself, so
    // this must come before the mapping below, or they would be mapped twice.
    if (m_rotated || m_uniformScale)
        return DrawPolyline(points, 5, 1.0f);
    TBTransform2 const& t = GetTransform();
    for (TBPoint2& p : points)
        p = t * p;
    TBRect const clip = GetClip();
    target->DrawLines(GetColor(), points, 5, &clip);
    return 0;
}

u32 TBUIPainterGDI_TB::DrawImage(R<TBUIImage> const& image, TBRect const& source, TBRect const& dest, int,
                                 TBUIColor const& color)
{
    TBUIImageData* const target = _Target();
    if (!target || !image || !IsRectVisible(dest))
        return 0;
    TBUIImageData const& data = image->GetData();
    TBTransform2 const& t = GetTransform();
    TBRect const clip = GetClip();
    // A block transfer cannot turn: a half turn (both scales negative) is no mirror, yet it
    // must be sampled too.
    if (!m_rotated && t.m0 > 0.0f && t.m4 > 0.0f)
    {
        // An upright, unmirrored image keeps its corner order, so mapping two corners describes
        // the whole destination.
        TBPoint2 const a = t * TBPoint2(dest.left, dest.top);
        TBPoint2 const b = t * TBPoint2(dest.right, dest.bottom);
        target->BitBlt(data, source, TBRect(a.x, a.y, b.x, b.y), TBUIImageData::kModeBlend, color, &clip);
        return 0;
    }
    if (!data.GetPixels())
        return 0;
    TBRect b = t.GetBoundingRect(dest);
    b.Relimit(clip);
    // The steps below divide by the destination's size.
    if (!b || !Finite(b) || dest.GetWidth() == 0.0f || dest.GetHeight() == 0.0f)
        return 0;
    // Device pixels back to the source: the inverse transform, the destination onto the unit
    // square, the unit square onto the source rectangle. Without an inverse nothing can be
    // sampled.
    TBTransform2 m;
    {
        // A transform without an inverse is no failure for the caller: the image is left out, 0 is
        // returned and no error is added.
        TBError::ReentryProtection quiet;
        if (t.GetInverse2(m) != 0)
            return 0;
    }
    TBTransform2 step;
    TBTransform2::MakeScale(TBVector2(1.0f / dest.GetWidth(), 1.0f / dest.GetHeight()), step);
    // Each product adds a step that acts after the earlier ones. For a destination from 100 to 200
    // and a source from 0 to 50, x 150 becomes 1.5, then 0.5, then 25.
    m *= step;
    TBTransform2::MakeTranslation(TBVector2(-dest.left / dest.GetWidth(), -dest.top / dest.GetHeight()),
                                  step);
    m *= step;
    TBTransform2::MakeScale(TBVector2(source.GetWidth(), source.GetHeight()), step);
    m *= step;
    TBTransform2::MakeTranslation(TBVector2(source.left, source.top), step);
    m *= step;

    // Inclusive bounds of the bounding box, kept inside the clip's whole pixels as well as
    // the target.
    int const x0 = std::max({TBFloorToInt(b.left), TBFloorToInt(clip.left), 0});
    int const y0 = std::max({TBFloorToInt(b.top), TBFloorToInt(clip.top), 0});
    int const x1 = std::min({TBCeilToInt(b.right), TBCeilToInt(clip.right) - 1, target->GetWidth() - 1});
    int const y1 = std::min({TBCeilToInt(b.bottom), TBCeilToInt(clip.bottom) - 1, target->GetHeight() - 1});
    int const w = target->GetWidth();
    TBUIColor* const pixels = target->GetPixels();
    // Opaque white means no tint, as in the block transfer: multiplying by it would take one
    // off every channel.
    bool const tint = color.GetValue() != TBUIImageData::kNoTint;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
        {
            // The box of a turned image also holds pixels outside the image; what these receive is
            // up to GetPixelBilinear.
            TBPoint2 const s = m * TBPoint2(float(x), float(y));
            TBUIColor c = data.GetPixelBilinear(s.x, s.y);
            if (tint)
                c.Multiply(color);
            pixels[i64(y) * w + x].Blend(c);
        }
    return 0;
}

u32 TBUIPainterGDI_TB::DrawLine(TBPoint2 const& from, TBPoint2 const& to, float width)
{
    TBPoint2 const points[2] = {from, to};
    return DrawPolyline(points, 2, width);
}

// Draws thin lines directly and turns wider ones into one outline polygon, which is filled once,
// so that a translucent colour is not blended twice at the joints.
u32 TBUIPainterGDI_TB::DrawPolyline(TBPoint2 const* points, int count, float width)
{
    TBUIImageData* const target = _Target();
    if (!target || !points || count < 2 || !IsRectVisible(PointsBounds(points, count)))
        return 0;
    TBTransform2 const& t = GetTransform();
    TBRect const clip = GetClip();
    // The pen width is mapped like a distance. Width 1 at scale 1 gives 1 and is a hairline; at
    // scale 2 it gives 4 and gets an outline.
    TBVector2 const w = t * TBVector2(0.0f, width);
    if (w.x * w.x + w.y * w.y < kThinSquared)
    {
        TBUIWorkBuffer<TBPoint2, kStackPolyline> mapped(count);
        TBPoint2* const p = mapped.Get();
        if (!p)
            return 0;
        for (int i = 0; i < count; i++)
            p[i] = t * points[i];
        target->DrawLinesAA(GetColor(), p, count, &clip);
        return 0;
    }

    // The outline: a left chain from the front of the buffer and a right chain from its back,
    // which runs backwards along the line. Each point is mapped to device pixels when made.
    if (count > (1 << 28))
        return 0;
    // A joint adds at most three points, two on one chain and one on the other, so the chains
    // cannot meet inside the buffer.
    int const capacity = 4 * count;
    TBUIWorkBuffer<TBPoint2, 4 * kStackPolyline> buffer(capacity);
    TBPoint2* const outline = buffer.Get();
    if (!outline)
        return 0;
    int left = 0, right = capacity;
    float const h = width * 0.5f;
    // The chains are built in the caller's coordinates, so the transform also applies to the pen's
    // width.
    auto addLeft = [&](TBPoint2 const& p, TBVector2 const& v)
    { outline[left++] = t * TBPoint2(p.x + v.x, p.y + v.y); };
    auto addRight = [&](TBPoint2 const& p, TBVector2 const& v)
    { outline[--right] = t * TBPoint2(p.x - v.x, p.y - v.y); };

    TBPoint2 const& first = points[0];
    TBPoint2 const& last = points[count - 1];
    float const cx = last.x - first.x, cy = last.y - first.y;
    // When the ends meet, both are treated as joints below, which avoids a notch at the shared
    // corner.
    bool const closed = cx * cx + cy * cy < kClosedSquared;
    for (int i = 0; i < count; i++)
    {
        TBPoint2 const& p = points[i];
        // An open end puts one point on each side at right angles to its segment, so the line
        // stops flat at the point itself.
        if (!closed && i == 0)
        {
            float const d = Length(p, points[1]);
            if (d >= kShortFirstSegment)
            {
                TBVector2 const n = Offset(p, points[1], h, d);
                addLeft(p, n);
                addRight(p, n);
            }
            continue;
        }
        if (!closed && i == count - 1)
        {
            float const d = Length(points[i - 1], p);
            if (d >= kShortSegment)
            {
                TBVector2 const n = Offset(points[i - 1], p, h, d);
                addLeft(p, n);
                addRight(p, n);
            }
            continue;
        }
        // A joint; on a closed line the ends join across the shared point.
        TBPoint2 const& prev = i == 0 ? points[count - 2] : points[i - 1];
        TBPoint2 const& next = i == count - 1 ? points[1] : points[i + 1];
        float const din = Length(prev, p);
        float const dout = Length(p, next);
        bool const hasIn = din >= kShortSegment;
        bool const hasOut = dout >= kShortSegment;
        // A point that coincides with both neighbours has no direction and adds nothing.
        if (!hasIn && !hasOut)
            continue;
        // If only one side has a usable length, its offset serves for both and the joint becomes
        // straight.
        TBVector2 const s = hasIn ? Offset(prev, p, h, din) : Offset(p, next, h, dout);
        TBVector2 const o = hasOut ? Offset(p, next, h, dout) : s;
        TBVector2 const u(p.x - prev.x, p.y - prev.y);
        TBVector2 const v(next.x - p.x, next.y - p.y);
        // The sign tells which way the line turns, the size whether the directions are near
        // parallel.
        float const c = u.x * v.y - u.y * v.x;
        // Where the two offset lines meet: s + a u = o + b v.
        TBVector2 m = s;
        if (std::fabs(c) >= kParallel)
        {
            // Going by (10,0) and then (0,10) with h 1, s is (0,1), o is (-1,0) and c is 100. So a
            // is -0.1 and m is (-1,1), the inner corner; the opposite side uses (1,-1).
            float const a = ((o.x - s.x) * v.y - (o.y - s.y) * v.x) / c;
            m = TBVector2(s.x + a * u.x, s.y + a * u.y);
        }
        // Up to about a right angle both sides use the meeting point. In a sharper turn it would
        // form a long spike on the outer side, so that side gets the two separate points s and o
        // instead, and the sign of c tells which side is the outer one.
        if (Dot(s, o) >= kBevelDot)
        {
            addLeft(p, m);
            addRight(p, m);
        }
        else if (c >= 0.0f)
        {
            addLeft(p, m);
            addRight(p, s);
            addRight(p, o);
        }
        else
        {
            addLeft(p, s);
            addLeft(p, o);
            addRight(p, m);
        }
    }
    // Close the gap between the chains and move every point onto the pixel grid's centres.
    int const rightCount = capacity - right;
    // The right chain already reads from the line's end to its start, so appending it closes the
    // outline. Copying upwards is correct for overlapping parts because the target index is never
    // above the source index.
    for (int i = 0; i < rightCount; i++)
        outline[left + i] = outline[right + i];
    int const total = left + rightCount;
    for (int i = 0; i < total; i++)
    {
        outline[i].x += 0.5f;
        outline[i].y += 0.5f;
    }
    // Fewer than three points enclose no area; this happens when the segments were too short to
    // add any.
    if (total > 2)
        target->FillPolygon(GetColor(), outline, total, &clip, true);
    return 0;
}

u32 TBUIPainterGDI_TB::FillPolygon(TBPoint2 const* points, int count)
{
    return _FillPoints(points, count, nullptr, 0, true);
}

u32 TBUIPainterGDI_TB::FillTriangles(TBPoint2 const* points, int count, int const* indices, int indexCount)
{
    // The triangles are filled without antialiasing: smoothed edges shared by two of them would be
    // blended twice and show as seams.
    if (!indices || indexCount < 3)
        return 0;
    return _FillPoints(points, count, indices, indexCount, false);
}

// Common to polygons and triangle lists: null indices mean that the points form a single polygon.
u32 TBUIPainterGDI_TB::_FillPoints(TBPoint2 const* points, int count, int const* indices, int indexCount,
                                   bool antialias)
{
    TBUIImageData* const target = _Target();
    if (!target || !points || count <= 0 || !IsRectVisible(PointsBounds(points, count)))
        return 0;
    // Points are mapped once, so triangles that share a point also share its device position.
    TBUIWorkBuffer<TBPoint2, kStackPolygon> mapped(count);
    TBPoint2* const p = mapped.Get();
    if (!p)
        return 0;
    TBTransform2 const& t = GetTransform();
    for (int i = 0; i < count; i++)
        p[i] = t * points[i];
    TBRect const clip = GetClip();

    TBUIImageData const* pattern = GetPatternData();
    TBTransform2 texture;
    if (pattern)
    {
        // An empty pattern draws nothing, and the scale below would divide by 0.
        if (pattern->GetWidth() <= 0 || pattern->GetHeight() <= 0)
            return 0;
        texture = GetPatternTransform();
        TBTransform2 units;
        TBTransform2::MakeScale(
            TBVector2(1.0f / float(pattern->GetWidth()), 1.0f / float(pattern->GetHeight())), units);
        // Turns pattern pixels into fractions of the pattern: with a width of 64, position 32
        // becomes 0.5.
        texture *= units;
    }
    auto fill = [&](TBPoint2 const* shape, int n)
    {
        if (pattern)
            target->FillPolygonPattern(*pattern, texture, shape, n, &clip, antialias);
        else
            target->FillPolygon(GetColor(), shape, n, &clip, antialias);
    };
    if (!indices)
    {
        fill(p, count);
        return 0;
    }
    // One or two left-over indices at the end are ignored.
    for (int i = 0; i + 2 < indexCount; i += 3)
    {
        int const a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle with an index outside the points is skipped and the others are still drawn.
        if (a < 0 || a >= count || b < 0 || b >= count || c < 0 || c >= count)
            continue;
        TBPoint2 const triangle[3] = {p[a], p[b], p[c]};
        fill(triangle, 3);
    }
    return 0;
}

// Shared start of both gradients. It hands out the mapped rectangle before and after clipping, and
// returns null when no whole pixel is left to draw.
TBUIImageData* TBUIPainterGDI_TB::_GradientTarget(TBRect const& rect, TBRect& whole, TBRect& clipped) const
{
    TBUIImageData* const target = _Target();
    if (!target || !IsRectVisible(rect))
        return nullptr;
    TBTransform2 const& t = GetTransform();
    whole = TBRect::Empty();
    whole += t * TBPoint2(rect.left, rect.top);
    whole += t * TBPoint2(rect.right, rect.bottom);
    clipped = whole;
    clipped.Relimit(GetClip());
    if (!clipped || !Finite(whole) || !Finite(clipped) || Truncated(clipped, *target).IsEmpty())
        return nullptr;
    return target;
}

u32 TBUIPainterGDI_TB::FillGradientVertical(TBRect const& rect, TBUIColor const& top, TBUIColor const& bottom)
{
    TBRect whole, d;
    TBUIImageData* const target = _GradientTarget(rect, whole, d);
    if (!target)
        return 0;
    Span const s = Truncated(d, *target);
    VerticalGradientJob job;
    // The colours follow the unclipped rectangle, the pixels the clipped one.
    job.device = whole;
    job.left = s.left;
    job.right = s.right;
    job.rowBytes = (s.right - s.left) * int(sizeof(TBUIColor));
    job.top = top;
    job.bottom = bottom;
    // Both ends have to be opaque, since colours between them mix their alpha as well.
    job.opaque = top.GetAlpha() == 255 && bottom.GetAlpha() == 255;
    job.target = target;
    TBMPJobManager::GetInstance().Run(job, s.top, s.bottom);
    return 0;
}

u32 TBUIPainterGDI_TB::FillGradientHorizontal(TBRect const& rect, TBUIColor const& left,
                                              TBUIColor const& right)
{
    TBRect whole, d;
    TBUIImageData* const target = _GradientTarget(rect, whole, d);
    if (!target)
        return 0;
    Span const s = Truncated(d, *target);
    HorizontalGradientJob job;
    job.device = whole;
    job.top = s.top;
    job.bottom = s.bottom;
    job.left = left;
    job.right = right;
    job.target = target;
    // The job's index is a column here, not a row, so the range runs from left to right.
    TBMPJobManager::GetInstance().Run(job, s.left, s.right);
    return 0;
}
