// Text drawing: the laid-out glyphs as coverage masks on the software painter or as images on
// any other, then the underline and strikethrough of each line.
#include "TBFreetype.h"

#include "TBUIPainter.h"
#include "TBUIPainterGDI_TB.h"

#include <algorithm>
#include <cmath>

u32 TBFreetype::DrawText(TBUIPainter& painter, TBUIColor const& color, TBUIFont const& font,
                         TBString const& text, TBRect const& rect, int flags, bool wrap)
{
    if (!painter.IsRectVisible(rect))
        return 0;
    FT_Face face;
    if (GetFont(font, face) != 0)
        return 1;
    TBTList<LayoutGlyph> temporary;
    int count = text.GetLength();
    LayoutGlyph* glyphs = _Buffer(count, temporary);
    if (LayoutGlyphs(font, text, glyphs, count) != 0)
        return 1;
    int lines = 0;
    TBTList<TBPoint2> starts, ends;
    LayoutLines(font, glyphs, count, rect, flags, wrap, lines, starts, ends);

    // The software painter blends the glyphs' coverage masks; other painters draw images.
    TBUIPainterGDI_TB* const masks = painter.GetType()->IsKindOf(TBUIPainterGDI_TB::GetClassType())
                                         ? static_cast<TBUIPainterGDI_TB*>(&painter)
                                         : nullptr;
    // The own font's masks, found once: only a glyph drawn for the first time (which may add
    // tables and move these) looks them up again.
    int found;
    TBTDictionary<TBUInteger, MaskEntry>* ownMasks = masks ? &m_masks.GetCreate(font, found) : nullptr;
    TBTList<u8>* ownBytes = masks ? &m_maskBytes.GetCreate(font, found) : nullptr;
    // A glyph of a record's face with its box's top left corner at (left, top): 1 on a failure.
    auto draw = [&](int face, u32 glyphIndex, float left, float top, float width, float height) -> u32
    {
        TBRect target(left, top, left + width, top + height);
        TBRect inside = target;
        inside.Relimit(rect);
        if (!inside)
            return 0;
        LayoutGlyph const g = {left, top, target, 0, glyphIndex, 0, face};
        if (masks)
        {
            GlyphMask mask;
            MaskEntry const* entry = nullptr;
            if (g.face == kOwnFace)
            {
                entry = &ownMasks->Get(g.glyphIndex, found);
                if (!found)
                    entry = nullptr;
            }
            if (entry)
                mask =
                    GlyphMask{entry->width, entry->height,
                              entry->width > 0 && entry->height > 0 ? &(*ownBytes)[entry->offset] : nullptr};
            else
            {
                if (GetGlyphMask(FontOf(font, g), g.glyphIndex, mask) != 0)
                    return 1;
                ownMasks = &m_masks.GetCreate(font, found);
                ownBytes = &m_maskBytes.GetCreate(font, found);
            }
            if (mask.width < 1 || mask.height < 1)
                return 0;
            if (masks->DrawMask(mask.coverage, mask.width, mask.width, mask.height, TBPoint2(left, top),
                                color))
                return 0;
        }
        R<TBUIImage> image;
        if (GetGlyphImage(FontOf(font, g), g.glyphIndex, image) != 0)
            return 1;
        TBVector2 const size = image->GetSize();
        if (size.x < 0.5f || size.y < 0.5f)
            return 0;
        painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), target, 0, color);
        return 0;
    };
    for (int i = 0; i < count; i++)
    {
        LayoutGlyph const& g = glyphs[i];
        if (g.face != kNoFace && draw(g.face, g.glyphIndex, std::floor(g.box.left), std::floor(g.box.top),
                                      g.box.GetWidth(), g.box.GetHeight()) != 0)
            return 1;
    }
    // Drawing adds no layout: the extra glyphs are this text's.
    for (i32 e = 0; e < m_extraGlyphs.GetCount(); e++)
    {
        ExtraGlyph const extra = m_extraGlyphs[e];
        LayoutGlyph const& host = glyphs[extra.record];
        if (draw(extra.face, extra.glyphIndex, std::floor(host.x + extra.left),
                 std::floor(host.y + extra.top), extra.width, extra.height) != 0)
            return 1;
    }
    if (!(rect.GetWidth() > 0.0f) || !(rect.GetHeight() > 0.0f))
        return 0;

    // GetGlyphImage may have reloaded the face.
    if (GetFont(font, face) != 0)
        return 1;
    float const s = font.GetSize() * 1.08f * 76.0f;
    float const h = float(face->height);
    if (h == 0.0f)
        return 0;
    float const thickness = float(face->underline_thickness) * s / h * 0.015625f;
    auto drawLines = [&](float offset)
    {
        painter.SetColor(color);
        for (i32 l = 0; l < starts.GetCount() && l < ends.GetCount(); l++)
        {
            TBPoint2 p = starts[l];
            TBPoint2 q = ends[l];
            p.y = std::ceil(p.y + offset);
            p.x = std::max(rect.left, p.x);
            q.y = std::ceil(q.y + offset);
            // Half a pixel short of the end: a thin line's end pixel is the one its end point
            // lies in, and a line to the end would ink the column right of the text.
            q.x = std::max(p.x, std::min(rect.right, q.x) - 0.5f);
            painter.DrawLine(p, q, thickness);
        }
    };
    if (font.GetFlags() & TBUIFont::Underlined)
        drawLines(float(face->height - face->underline_position + face->descender) * s / h * 0.015625f);
    if (font.GetFlags() & TBUIFont::Strikethrough)
        drawLines(float((face->ascender - face->descender) / 2) * s / h * 0.015625f);
    return 0;
}
