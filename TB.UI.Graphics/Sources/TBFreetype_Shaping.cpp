// Characters of several code points drawn as their font shapes them: each extended grapheme
// cluster of more than one code point (a letter and its marks, a consonant and its vowel signs,
// the jamo of a Hangul syllable, a letter and its points, joined emoji) is shaped whole with
// HarfBuzz, with its script and direction, over the face that draws its first code point. Its
// glyphs go to the records of the characters HarfBuzz maps them to; a spacing glyph advances as
// it does in text without such clusters, so that such text is laid out as it always was.
#include "TBFreetype.h"

#include "TBTextCluster.h"

#include <algorithm>
#include <cstdint>
#include <hb-ft.h>
#include <hb.h>

namespace
{
// Below the first combining mark no character joins its neighbours.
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

// The code point's units at to; their number.
int Encode(u32 codePoint, char16_t* to)
{
    if (codePoint < 0x10000u)
    {
        to[0] = char16_t(codePoint);
        return 1;
    }
    to[0] = char16_t(0xD800u + ((codePoint - 0x10000u) >> 10));
    to[1] = char16_t(0xDC00u + ((codePoint - 0x10000u) & 0x3FFu));
    return 2;
}

// 26.6 pixel units as floats.
inline float Pixels(long v64)
{
    return float(v64) / 64.0f;
}

u64 s_shapings = 0;

// A cluster shaped over a face: its glyphs, their places and each glyph's own advance, or not
// shaped.
struct ShapedCluster
{
    TBTList<hb_glyph_info_t> infos;
    TBTList<hb_glyph_position_t> positions;
    TBTList<hb_position_t> advances;
    bool shaped = false;
};
} // namespace

TB_RELOCATABLE(ShapedCluster);

// The HarfBuzz font of each face shaped so far (a face's font follows the size last set on it),
// and the buffer of the cluster shaped last, which stays until the next is shaped.
struct TBFreetype::Shapers
{
    struct Entry
    {
        FT_Face face;
        hb_font_t* font;
    };
    TBTList<Entry> fonts;
    hb_buffer_t* buffer = hb_buffer_create();
    // The record face that draws the cluster shaped last.
    int face = kNoFace;
    // Per glyph of the cluster placed, its metrics; per character, the glyph its record takes.
    TBTList<CharMetrics> metrics;
    TBTList<int> owners;

    // What clusters shaped into over a face at a size: a text repeats its characters (a run
    // of flags, the words of one script), and shaping one costs many times the layout of a letter.
    static constexpr i32 kResults = 4096;
    TBTDictionary<TBString, ShapedCluster> results;
    // The cluster shaped last, which _PlaceCluster places.
    ShapedCluster current;

    ~Shapers()
    {
        Clear();
        hb_buffer_destroy(buffer);
    }

    void Clear()
    {
        for (i32 i = 0; i < fonts.GetCount(); i++)
            hb_font_destroy(fonts[i].font);
        fonts.RemoveAll();
        hb_buffer_clear_contents(buffer);
        results.RemoveAll();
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

bool TBFreetype::JoinsNeighbours(u32 codePoint)
{
    if (codePoint < kFirstMark)
        return false;
    // After a letter (a mark, a joiner, a spacing vowel sign), before one (a prepended sign), or
    // after its own kind (jamo, regional indicators).
    char16_t units[4];
    auto joins = [&units](u32 before, u32 after)
    {
        int const first = Encode(before, units);
        int const count = first + Encode(after, units + first);
        return !TBTextCluster::StartsAt(static_cast<char16_t const*>(units), first, count);
    };
    return joins(u'a', codePoint) || joins(codePoint, u'a') || joins(codePoint, codePoint);
}

u64 TBFreetype::ShapingsForTesting()
{
    return s_shapings;
}

void TBFreetype::_DropShapers()
{
    if (m_shapers)
        m_shapers->Clear();
}

u32 TBFreetype::_ShapeCluster(TBUIFont const& font, char16_t const* units, int at, int length, int face,
                              int& end, u32& first, int& lacking)
{
    int const clusterEnd = std::min(end, length);
    end = at;
    lacking = -1;
    if (clusterEnd <= at + UnitsOf(CodePointAt(units, at, length)))
        return 0;
    FT_Face ftFace;
    if (GetFont(face > kOwnFace ? _FallbackFont(font, face) : font, ftFace) != 0)
        return 1;
    // A face without one of the code points leaves them where they stand, each from the face that
    // has it; HarfBuzz hides the invisible ones.
    for (int i = at + UnitsOf(CodePointAt(units, at, length)); i < clusterEnd;)
    {
        u32 const codePoint = CodePointAt(units, i, clusterEnd);
        if (!IsInvisible(codePoint) && FT_Get_Char_Index(ftFace, codePoint) == 0)
        {
            lacking = i;
            return 0;
        }
        i += UnitsOf(codePoint);
    }
    if (!m_shapers)
        m_shapers = new Shapers();
    Shapers& shapers = *m_shapers;
    // The key: the face, its size, then the cluster's units; every piece a unit that is not 0.
    TBString key;
    {
        char16_t pieces[40];
        int n = 0;
        auto add = [&pieces, &n](u64 value, int bytes)
        {
            for (int b = 0; b < bytes; b++)
                pieces[n++] = char16_t(0x100u | ((value >> (8 * b)) & 0xFFu));
        };
        add(u64(reinterpret_cast<uintptr_t>(ftFace)), int(sizeof(uintptr_t)));
        FT_Size_Metrics const& size = ftFace->size->metrics;
        add(u64(size.x_scale), 8);
        add(u64(size.y_scale), 8);
        add(u64(size.x_ppem) | (u64(size.y_ppem) << 16), 4);
        key = TBString(pieces, n) + TBString(units + at, clusterEnd - at);
    }
    int found;
    ShapedCluster const& known = shapers.results.Get(key, found);
    if (found)
        shapers.current = known;
    else
    {
        hb_font_t* const shaper = shapers.Get(ftFace);
        if (!shaper)
            return 0;
        hb_buffer_t* const buffer = shapers.buffer;
        hb_buffer_clear_contents(buffer);
        // Each character keeps its own cluster number, which its glyphs carry wherever they go.
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
        hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
        // No text around it: the cluster is drawn on its own, as the characters around it are.
        hb_buffer_add_utf16(buffer, reinterpret_cast<uint16_t const*>(units + at), clusterEnd - at, 0,
                            clusterEnd - at);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(shaper, buffer, nullptr, 0);
        s_shapings++;
        unsigned int count = 0;
        hb_glyph_info_t const* const infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t const* const positions = hb_buffer_get_glyph_positions(buffer, &count);
        ShapedCluster& result = shapers.current;
        result.infos.RemoveAll();
        result.positions.RemoveAll();
        result.advances.RemoveAll();
        // The character's first code point takes a glyph, and no glyph is the face's missing one.
        bool firstDrawn = false;
        bool valid = count > 0;
        for (unsigned int k = 0; k < count; k++)
        {
            if (infos[k].codepoint == 0 || infos[k].cluster >= unsigned(clusterEnd - at))
                valid = false;
            firstDrawn = firstDrawn || infos[k].cluster == 0;
            result.infos.Add(infos[k]);
            result.positions.Add(positions[k]);
            result.advances.Add(hb_font_get_glyph_h_advance(shaper, infos[k].codepoint));
        }
        result.shaped = valid && firstDrawn;
        if (shapers.results.GetCount() >= Shapers::kResults)
            shapers.results.RemoveAll();
        shapers.results.GetCreate(key, found) = result;
    }
    if (!shapers.current.shaped)
        return 0;
    shapers.face = face;
    end = clusterEnd;
    first = shapers.current.infos[0].codepoint;
    return 0;
}

u32 TBFreetype::_PlaceCluster(TBUIFont const& font, char16_t const* units, int at, int end, long& x64,
                              long y64, LayoutGlyph* glyphs, u32& last)
{
    Shapers& shapers = *m_shapers;
    int const face = shapers.face;
    TBUIFont const drawn = face > kOwnFace ? _FallbackFont(font, face) : font;
    unsigned int const count = unsigned(shapers.current.infos.GetCount());
    hb_glyph_info_t const* const infos = &shapers.current.infos[0];
    hb_glyph_position_t const* const positions = &shapers.current.positions[0];
    hb_position_t const* const advances = &shapers.current.advances[0];
    // A spacing glyph advances as it does alone, plus what the font's positioning adds to it
    // (kerning inside the cluster); a mark takes no room.
    shapers.metrics.RemoveAll();
    long advance = 0;
    last = infos[0].codepoint;
    for (unsigned int k = 0; k < count; k++)
    {
        CharMetrics m;
        if (GetCharMetrics(drawn, infos[k].codepoint, m) != 0)
            return 1;
        shapers.metrics.Add(m);
        if (positions[k].x_advance == 0)
            continue;
        advance += m.advanceX + (positions[k].x_advance - advances[k]);
        last = infos[k].codepoint;
    }
    // The caret's points: the character's start, and its end for the units inside it.
    float const startX = Pixels(x64);
    float const y = Pixels(y64);
    float const endX = Pixels(x64 + advance);
    for (int u = at; u < end; u++)
    {
        float const x = u == at ? startX : endX;
        glyphs[u] = LayoutGlyph{x, y, TBRect(x, y, x, y), u16(units[u]), 0, 0, kNoFace};
    }
    // A character's record takes the last of its glyphs (the rightmost, as the text runs);
    // the others are drawn with it.
    shapers.owners.RemoveAll();
    int* const owners = &shapers.owners.AddSet(end - at);
    for (unsigned int k = 0; k < count; k++)
        owners[infos[k].cluster] = int(k);
    hb_position_t pen = 0;
    for (unsigned int k = 0; k < count; k++)
    {
        CharMetrics const& m = shapers.metrics[i32(k)];
        float const gx = startX + Pixels(pen + positions[k].x_offset);
        float const gy = y - Pixels(positions[k].y_offset);
        TBRect const box(gx + float(m.left), gy - float(m.top), gx + float(m.left + m.width),
                         gy - float(m.top) + float(m.height));
        LayoutGlyph& g = glyphs[at + int(infos[k].cluster)];
        if (owners[infos[k].cluster] == int(k))
        {
            g.glyphIndex = infos[k].codepoint;
            g.face = face;
            g.box = box;
        }
        else
            m_extraGlyphs.Add(ExtraGlyph{at + int(infos[k].cluster), infos[k].codepoint, face, box.left - g.x,
                                         box.top - g.y, box.GetWidth(), box.GetHeight()});
        pen += positions[k].x_advance;
    }
    x64 += advance;
    return 0;
}
