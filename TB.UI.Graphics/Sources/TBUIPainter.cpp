/*
 * Keeps the state for drawing (colour, font, pattern and a stack of transforms and clips) and
 * builds compound drawing, such as stretched images, outlined text and glossy fills, out of a few
 * primitives. A push alters a copy of the top stack entry, and ApplyState makes the top entry
 * current and tells the derived class through OnTransformChanged and OnClipChanged. Each push
 * therefore needs its own Pop. Text goes to TBFreetype, which is handed the painter to draw with.
 */
#include "TBUIPainter.h"

#include "TBError.h"
#include "TBFreetype.h"
#include "TBUIImage.h"
#include "TBUIImageCache.h"
#include "TBUIStyle.h"

#include <cmath>

namespace
{
// Palette entries of the selection: background and text.
constexpr int kSelectionBackground = 5;
constexpr int kSelectionText = 7;

bool Finite(TBRect const& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

TBRect Offset(TBRect const& r, float dx, float dy)
{
    return TBRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

// The segments with every fixed size below 0 (or NaN) taken as 0: a picture smaller than its
// fixed parts would otherwise be cut backwards.
void ClampSegments(TBUIPainter::Stretch const* segments, int count, TBTList<TBUIPainter::Stretch>& out)
{
    for (int i = 0; i < count; i++)
        out.Add(
            TBUIPainter::Stretch{segments[i].fixed > 0.0f ? segments[i].fixed : 0.0f, segments[i].weight});
}

// Sizes of the segments along one side: the fixed sizes plus their share of the extra room, at
// least 0 (a rectangle smaller than the fixed parts leaves no room for the others).
void SegmentSizes(TBUIPainter::Stretch const* segments, int count, float length, bool snap, float* sizes)
{
    // For length 100, fixed sizes 10, 20, 10 and weights 0, 1, 0, the extra 60 goes to the middle:
    // 10, 80, 10.
    float fixed = 0.0f, weights = 0.0f;
    for (int i = 0; i < count; i++)
    {
        fixed += segments[i].fixed;
        weights += segments[i].weight;
    }
    float const extra = length - fixed;
    for (int i = 0; i < count; i++)
    {
        // Without weights nothing takes the extra room: weight x extra / 0 would be NaN.
        float size = segments[i].fixed + (weights != 0.0f ? segments[i].weight * extra / weights : 0.0f);
        // Each size is rounded down by itself, so the total can fall short: three equal shares of
        // 100 become 33 each, 99 together.
        if (snap)
            size = std::floor(size);
        sizes[i] = size > 0.0f ? size : 0.0f;
    }
}
} // namespace

// The clip stays empty until ApplyState runs. A derived constructor calls it once its target is
// set, because a base constructor cannot reach the derived GetBounds.
TBUIPainter::TBUIPainter() : m_background(1), m_pixelSize(1.0f, 1.0f), m_clip(TBRect::Empty())
{
}

TBUIPainter::~TBUIPainter() = default;

u32 TBUIPainter::MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size)
{
    return TBFreetype::GetInstance().MeasureText(font, text, size);
}

u32 TBUIPainter::MeasureText(TBString const& text, TBVector2& size)
{
    return MeasureText(m_font, text, size);
}

void TBUIPainter::SetColor(TBUIColor const& color)
{
    // The same colour must still go through while a pattern is set, because setting a colour is
    // also what removes the pattern.
    if (color.GetValue() == m_color.GetValue() && !HasPattern())
        return;
    m_patternImage = nullptr;
    m_patternURL = TBString();
    m_color = color;
    OnColorChanged();
}

void TBUIPainter::SetFont(TBUIFont const& font)
{
    if (!(font != m_font))
        return;
    m_font = font;
    OnFontChanged();
}

bool TBUIPainter::IsRectVisible(TBRect const& rect) const
{
    // The rectangle comes in the caller's coordinates, whereas the clip is in device pixels.
    TBRect r = m_transform.GetBoundingRect(rect);
    r.Relimit(m_clip);
    // Comparisons with NaN are false: such a rectangle would pass the emptiness test.
    return !!r && Finite(r);
}

void TBUIPainter::_SaveState()
{
    if (m_stack.GetCount() > 0)
    {
        // A copy, not a reference: Add may move the list's storage while it still reads its
        // argument.
        StackItem const top = m_stack[m_stack.GetCount() - 1];
        m_stack.Add(top);
        return;
    }
    // The first push starts from the default transform and the whole target.
    StackItem& item = m_stack.Add(StackItem());
    item.clip = GetBounds();
}

u32 TBUIPainter::PushTransform(TBTransform2 const& transform)
{
    _SaveState();
    StackItem& top = m_stack[m_stack.GetCount() - 1];
    // The new transform acts first and the ones below it afterwards: a translation by 10 pushed
    // inside a scale of 2 moves by 20 device pixels.
    TBTransform2 t = transform;
    t *= top.transform;
    top.transform = t;
    return ApplyState();
}

u32 TBUIPainter::PushTranslation(TBVector2 const& offset)
{
    TBTransform2 t;
    TBTransform2::MakeTranslation(offset, t);
    return PushTransform(t);
}

u32 TBUIPainter::PushClip(TBRect const& rect)
{
    _SaveState();
    StackItem& top = m_stack[m_stack.GetCount() - 1];
    // Clips can only shrink. Under a rotation the clip is the bounding box of the turned
    // rectangle, not its exact shape.
    top.clip.Relimit(top.transform.GetBoundingRect(rect));
    return ApplyState();
}

u32 TBUIPainter::Pop()
{
    // A Pop without a push does nothing and does not notify the derived class.
    if (m_stack.GetCount() == 0)
        return 0;
    m_stack.RemoveLast();
    return ApplyState();
}

u32 TBUIPainter::ApplyState()
{
    if (m_stack.GetCount() > 0)
    {
        StackItem const& top = m_stack[m_stack.GetCount() - 1];
        // A scale of 2 gives a pixel size of 0.5: the extent of one device pixel in the caller's
        // units.
        TBVector2 const v = top.transform * TBVector2(1.0f, 1.0f);
        m_pixelSize = TBVector2(1.0f / v.x, 1.0f / v.y);
        m_transform = top.transform;
        m_clip = top.clip;
    }
    else
    {
        m_transform = TBTransform2();
        m_clip = GetBounds();
        m_pixelSize = TBVector2(1.0f, 1.0f);
    }
    // The transform is announced before the clip; if the first call fails, the second is not made.
    if (OnTransformChanged() != 0)
        return 1;
    return OnClipChanged() != 0 ? 1 : 0;
}

// The image and the URL exclude each other: each setter clears the other one, and SetColor clears
// both.
void TBUIPainter::SetPattern(R<TBUIImage> const& image, TBTransform2 const& transform)
{
    m_patternImage = image;
    m_patternURL = TBString();
    m_patternTransform = transform;
}

void TBUIPainter::SetPatternURL(TBString const& url, TBTransform2 const& transform)
{
    m_patternImage = nullptr;
    m_patternURL = url;
    m_patternTransform = transform;
}

bool TBUIPainter::HasPattern() const
{
    return !m_patternURL.IsEmpty() || !!m_patternImage;
}

// Null means no pattern or a URL whose image is not to be had; a fill then uses the plain colour.
// The data still belongs to the image.
TBUIImageData const* TBUIPainter::GetPatternData()
{
    if (!m_patternURL.IsEmpty())
    {
        R<TBUIImage> image;
        if (TBUIImageCache::GetInstance().GetImage(m_patternURL, image, false, false) != 0 || !image)
            return nullptr;
        return &image->GetData();
    }
    if (!m_patternImage)
        return nullptr;
    return &m_patternImage->GetData();
}

u32 TBUIPainter::DrawText(TBString const& text, TBRect const& rect, int alignment, int flags)
{
    if (text.IsEmpty() || !IsRectVisible(rect))
        return 0;
    // The vertical scale of the transform, also under a rotation.
    float const s = std::sqrt(m_transform.m3 * m_transform.m3 + m_transform.m4 * m_transform.m4);
    // A transform that flattens the text (or is not finite) leaves no size to draw at.
    if (!(s > 0.0f) || !std::isfinite(s))
        return 0;
    bool const scaled = std::fabs(s - 1.0f) > 0.001f;
    TBUIFont font = m_font;
    TBRect r = rect;
    TBTransform2 const saved = m_transform;
    if (scaled)
    {
        // The scale moves from the transform into the font, so glyphs are made at their final
        // size. At scale 2 a font of 12 becomes 24, the matrix is divided by 2 and the rectangle
        // doubled, so the text lands in the same place; the translation needs no change.
        font.SetSize(font.GetSize() * s);
        m_transform.m0 /= s;
        m_transform.m1 /= s;
        m_transform.m3 /= s;
        m_transform.m4 /= s;
        r = TBRect(r.left * s, r.top * s, r.right * s, r.bottom * s);
        // The matrix was changed without ApplyState, so the derived class has to be told here, or
        // its cached flags would belong to the old one.
        OnTransformChanged();
        OnClipChanged();
    }
    u32 const result =
        TBFreetype::GetInstance().DrawText(*this, m_color, font, text, r, alignment, flags != 0);
    if (scaled)
    {
        // Restored whatever the result, since later drawing relies on the pushed transform.
        m_transform = saved;
        OnTransformChanged();
        OnClipChanged();
    }
    return result;
}

u32 TBUIPainter::DrawImage(R<TBUIImage> const& image, TBPoint2 const& at)
{
    if (!image)
        return 0;
    TBVector2 const size = image->GetSize();
    return DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y),
                     TBRect(at.x, at.y, at.x + size.x, at.y + size.y), 0, TBUIColor(0xFFFFFFFFu));
}

// Reads pairs of fixed size and weight: "10/0,20/1,10/0" gives three segments of which the middle
// one stretches. Segments are appended; after a bad piece the ones before it remain in the list
// and 1 is returned.
u32 TBUIPainter::Stretch::FromString(TBString const& text, TBTList<Stretch>& list)
{
    TBTList<TBString> pieces;
    text.Split(pieces, u',');
    for (i32 i = 0; i < pieces.GetCount(); i++)
    {
        TBTList<TBString> parts;
        pieces[i].Split(parts, u'/');
        if (parts.GetCount() != 2)
        {
            TBError::Set(__FILE__, __LINE__, "Stretch.FromString.BadFormat") << pieces[i];
            return 1;
        }
        Stretch& s = list.Add();
        s.fixed = parts[0].ToFloat();
        s.weight = parts[1].ToFloat();
    }
    return 0;
}

u32 TBUIPainter::DrawImageStretched(R<TBUIImage> const& image, TBRect const& rect, Stretch const* horizontal,
                                    int horizontalCount, Stretch const* vertical, int verticalCount)
{
    if (!image || !IsRectVisible(rect) || !horizontal || !vertical || horizontalCount <= 0 ||
        verticalCount <= 0)
        return 0;
    TBTList<Stretch> columns, rows;
    ClampSegments(horizontal, horizontalCount, columns);
    ClampSegments(vertical, verticalCount, rows);
    // From here on the clamped copies are used. The counts were checked to be above 0, so entry 0
    // exists.
    horizontal = &columns[0];
    vertical = &rows[0];
    TBTList<float> widths, heights;
    widths.AddSet(horizontalCount);
    heights.AddSet(verticalCount);
    SegmentSizes(horizontal, horizontalCount, rect.GetWidth(), IsPixelSnapping() != 0, &widths[0]);
    SegmentSizes(vertical, verticalCount, rect.GetHeight(), IsPixelSnapping() != 0, &heights[0]);
    float sourceY = 0.0f, destY = rect.top;
    for (int j = 0; j < verticalCount; j++)
    {
        // The source advances by the fixed sizes and the destination by the computed ones. With
        // fixed sizes 10, 20, 10 on a width of 100, the picture's part from 10 to 30 fills 10 to
        // 90.
        float sourceX = 0.0f, destX = rect.left;
        for (int i = 0; i < horizontalCount; i++)
        {
            DrawImage(image,
                      TBRect(sourceX, sourceY, sourceX + horizontal[i].fixed, sourceY + vertical[j].fixed),
                      TBRect(destX, destY, destX + widths[i], destY + heights[j]), 0, TBUIColor(0xFFFFFFFFu));
            sourceX += horizontal[i].fixed;
            destX += widths[i];
        }
        sourceY += vertical[j].fixed;
        destY += heights[j];
    }
    return 0;
}

u32 TBUIPainter::DrawTextShadowed(TBString const& text, TBRect const& rect, TBUIColor const& color,
                                  TBUIColor const& shadow, int alignment)
{
    // The shadow goes first so that the text covers it. Afterwards the painter keeps the text
    // colour, and a pattern set before is gone.
    SetColor(shadow);
    u32 result = DrawText(text, Offset(rect, 1.0f, 1.0f), alignment, 0);
    SetColor(color);
    result |= DrawText(text, rect, alignment, 0);
    return result;
}

// Draws four copies, one device pixel to each side, in the current colour; the text itself is not
// drawn on top.
u32 TBUIPainter::DrawTextOutline(TBString const& text, TBRect const& rect, int alignment)
{
    TBVector2 const p = GetPixelSize();
    u32 result = DrawText(text, Offset(rect, p.x, 0.0f), alignment, 0);
    result |= DrawText(text, Offset(rect, -p.x, 0.0f), alignment, 0);
    result |= DrawText(text, Offset(rect, 0.0f, p.y), alignment, 0);
    result |= DrawText(text, Offset(rect, 0.0f, -p.y), alignment, 0);
    return result;
}

u32 TBUIPainter::FillGlossy(TBRect const& rect, TBUIColor const* a, TBUIColor const& b)
{
    if (!a)
        return 0;
    // For a rectangle from 0 to 20, the edge line takes 0 to 1, the gradient 1 to 11 and the plain
    // lower half 10 to 20. The last fill covers the overlap, so the order matters.
    float const mid = (rect.top + rect.bottom) * 0.5f;
    SetColor(*a);
    FillRect(TBRect(rect.left, rect.top, rect.right, rect.top + 1.0f));
    FillGradientVertical(TBRect(rect.left, rect.top + 1.0f, rect.right, rect.top + 1.0f + (mid - rect.top)),
                         a->Interpolate(b, 0.75f), a->Interpolate(b, 0.25f));
    SetColor(*a);
    FillRect(TBRect(rect.left, mid, rect.right, rect.bottom));
    return 0;
}

u32 TBUIPainter::FillGlossy(TBRect const& rect, TBUIColor const& base)
{
    float alpha, red, green, blue;
    base.GetRGBA(alpha, red, green, blue);
    TBUIColor const k = base.GetContrastColor();
    TBUIColor const a = base.Interpolate(k, 0.15f);
    // A light base, with channels adding up to more than 1.5, serves as the gloss itself; a darker
    // one is first mixed halfway with its contrast colour.
    TBUIColor const b = red + green + blue > 1.5f ? base : base.Interpolate(k, 0.5f);
    return FillGlossy(rect, &a, b);
}

// Selection wins over hover, and with neither nothing is drawn.
u32 TBUIPainter::DrawHighlight(TBUIColor const& base, TBRect const& rect, bool selected, bool hover)
{
    if (selected)
    {
        TBUIColor const a = TBUIStyle::GetDefaultColor(kSelectionBackground);
        return FillGlossy(rect, &a, TBUIStyle::GetDefaultColor(kSelectionText));
    }
    if (hover)
        return FillGlossy(rect, base);
    return 0;
}
