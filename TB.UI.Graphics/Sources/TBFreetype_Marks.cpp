// Combining marks on their letters: a letter followed by non-spacing or enclosing marks is shaped
// with HarfBuzz over the face that draws the letter, so that each mark sits where the font's
// anchors put it (or, in a face without them, where HarfBuzz places it from the glyphs' outlines).
// The letter keeps its advance and the marks take no room: text without marks is laid out as it
// always was.
#include "TBFreetype.h"

#include <hb-ft.h>
#include <hb.h>

namespace
{
// Below the first combining mark no character is one.
constexpr u32 kFirstMark = 0x300;

inline bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800u && unit < 0xDC00u;
}

inline bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00u && unit < 0xE000u;
}

u32 CodePointAt(char16_t const* units, int i, int length)
{
    if (IsHighSurrogate(units[i]) && i + 1 < length && IsLowSurrogate(units[i + 1]))
        return 0x10000u + ((u32(units[i]) - 0xD800u) << 10) + (u32(units[i + 1]) - 0xDC00u);
    return units[i];
}

int UnitsOf(u32 codePoint)
{
    return codePoint >= 0x10000u ? 2 : 1;
}

// 26.6 pixel units as floats.
inline float Pixels(hb_position_t v64)
{
    return float(v64) / 64.0f;
}
} // namespace

// The HarfBuzz font of each face shaped so far; a face's font follows the size last set on it.
struct TBFreetype::Shapers
{
    struct Entry
    {
        FT_Face face;
        hb_font_t* font;
    };
    TBTList<Entry> fonts;

    ~Shapers() { Clear(); }

    void Clear()
    {
        for (i32 i = 0; i < fonts.GetCount(); i++)
            hb_font_destroy(fonts[i].font);
        fonts.RemoveAll();
    }

    // The face's size is set (GetFont) before each use.
    hb_font_t* Get(FT_Face face)
    {
        for (i32 i = 0; i < fonts.GetCount(); i++)
            if (fonts[i].face == face)
            {
                hb_ft_font_changed(fonts[i].font);
                return fonts[i].font;
            }
        hb_font_t* const font = hb_ft_font_create_referenced(face);
        if (!font)
            return nullptr;
        fonts.Add(Entry{face, font});
        return font;
    }
};

bool TBFreetype::IsCombiningMark(u32 codePoint)
{
    if (codePoint < kFirstMark || IsInvisible(codePoint))
        return false;
    hb_unicode_general_category_t const category =
        hb_unicode_general_category(hb_unicode_funcs_get_default(), hb_codepoint_t(codePoint));
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

int TBFreetype::_MarksEnd(char16_t const* units, int at, int length)
{
    while (at < length && units[at] >= kFirstMark)
    {
        u32 const codePoint = CodePointAt(units, at, length);
        if (!IsCombiningMark(codePoint))
            break;
        at += UnitsOf(codePoint);
    }
    return at;
}

void TBFreetype::_DropShapers()
{
    if (m_shapers)
        m_shapers->Clear();
}

u32 TBFreetype::_PlaceMarks(TBUIFont const& font, char16_t const* units, int letter, int end,
                            i32 letterAdvance, long& x64, LayoutGlyph* glyphs, bool& placed)
{
    placed = false;
    LayoutGlyph const base = glyphs[letter];
    if (base.face == kNoFace || base.glyphIndex == 0)
        return 0;
    TBUIFont const drawn = FontOf(font, base);
    FT_Face face;
    if (GetFont(drawn, face) != 0)
        return 1;
    // A face without one of the marks leaves them where they stand, each from the face that has it.
    int const first = letter + UnitsOf(CodePointAt(units, letter, end));
    int slots = 1;
    for (int at = first; at < end; slots++)
    {
        u32 const codePoint = CodePointAt(units, at, end);
        if (FT_Get_Char_Index(face, codePoint) == 0)
            return 0;
        at += UnitsOf(codePoint);
    }
    if (!m_shapers)
        m_shapers = new Shapers();
    hb_font_t* const shaper = m_shapers->Get(face);
    if (!shaper)
        return 0;
    hb_buffer_t* const buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<uint16_t const*>(units + letter), end - letter, 0,
                        end - letter);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(shaper, buffer, nullptr, 0);
    unsigned int count = 0;
    hb_glyph_info_t const* const infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t const* const positions = hb_buffer_get_glyph_positions(buffer, &count);
    // One glyph a character at most, in the text's order: the letter's first (composed with marks
    // the face has a form for, or a form of its own under a mark, a dotless i), then the marks'.
    bool const fits =
        hb_buffer_get_direction(buffer) == HB_DIRECTION_LTR && count >= 1 && int(count) <= slots;
    if (!fits)
    {
        hb_buffer_destroy(buffer);
        return 0;
    }
    // The letter's glyph advances as it does in text without marks: a composed form as the
    // precomposed character does.
    CharMetrics letterMetrics;
    if (GetCharMetrics(drawn, infos[0].codepoint, letterMetrics) != 0)
    {
        hb_buffer_destroy(buffer);
        return 1;
    }
    long end64 = x64 - letterAdvance + letterMetrics.advanceX;
    for (unsigned int k = 1; k < count; k++)
        end64 += positions[k].x_advance;
    float const penX = float(end64) / 64.0f;
    hb_position_t pen = 0;
    unsigned int k = 0;
    for (int at = letter; at < end;)
    {
        u32 const codePoint = CodePointAt(units, at, end);
        LayoutGlyph& g = glyphs[at];
        // The caret's points: the letter's where it stands, its marks' after its advance.
        if (at != letter)
            g = LayoutGlyph{penX, base.y, TBRect(penX, base.y, penX, base.y), u16(units[at]), 0, 0, kNoFace};
        if (k < count)
        {
            float const x = base.x + Pixels(pen + positions[k].x_offset);
            float const y = base.y - Pixels(positions[k].y_offset);
            CharMetrics m;
            if (GetCharMetrics(drawn, infos[k].codepoint, m) != 0)
            {
                hb_buffer_destroy(buffer);
                return 1;
            }
            g.glyphIndex = infos[k].codepoint;
            g.face = base.face;
            g.box = TBRect(x + float(m.left), y - float(m.top), x + float(m.left + m.width),
                           y - float(m.top) + float(m.height));
            pen += positions[k].x_advance;
            k++;
        }
        if (UnitsOf(codePoint) == 2)
            glyphs[at + 1] = LayoutGlyph{
                penX, base.y, TBRect(penX, base.y, penX, base.y), u16(units[at + 1]), 0, 0, kNoFace};
        at += UnitsOf(codePoint);
    }
    hb_buffer_destroy(buffer);
    x64 = end64;
    placed = true;
    return 0;
}
