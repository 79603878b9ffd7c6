// Fallback faces: a character the requested font's face lacks is drawn from a face of the system
// that has it, found through fontconfig. Each style asks fontconfig once for its sorted list of
// faces; each character and style is looked up in that list once and kept.
#include "TBFreetype.h"

#include "TBError.h"

#include <fontconfig/fontconfig.h>

namespace
{
// Fallback families begin with a unit no font name or resource text holds, so that no request
// for a real family ever reaches a fallback face, nor a fallback a face of the font folders.
constexpr char16_t kFallbackMark[] = u"\u0001";
constexpr int kStyles = 4;

} // namespace

struct TBFreetype::FallbackSets
{
    bool initialised = false;
    bool available = false;
    // Per style, the faces of the system in fontconfig's order of preference; null until asked.
    FcFontSet* sorted[kStyles] = {};

    FcFontSet* Sorted(int style)
    {
        if (!initialised)
        {
            initialised = true;
            available = FcInit() == FcTrue;
        }
        if (!available || sorted[style])
            return sorted[style];
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return nullptr;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>("sans-serif"));
        FcPatternAddInteger(pattern, FC_WEIGHT,
                            (style & TBUIFont::Bold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, (style & TBUIFont::Italic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Trimmed: a face that adds no character to those before it is never the first to have one.
        sorted[style] = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
        return sorted[style];
    }
};

bool TBFreetype::IsInvisible(u32 codePoint)
{
    // Control characters, default-ignorable format characters and variation selectors: they
    // take no room and draw nothing when the face has no glyph for them.
    return codePoint < 0x20u || (codePoint >= 0x7Fu && codePoint < 0xA0u) || codePoint == 0xADu ||
           (codePoint >= 0x200Bu && codePoint <= 0x200Fu) || (codePoint >= 0x2028u && codePoint <= 0x202Eu) ||
           (codePoint >= 0x2060u && codePoint <= 0x206Fu) || (codePoint >= 0xFE00u && codePoint <= 0xFE0Fu) ||
           codePoint == 0xFEFFu || (codePoint >= 0xE0000u && codePoint <= 0xE0FFFu);
}

TBUIFont TBFreetype::_FallbackFont(TBUIFont const& font, int face) const
{
    return TBUIFont(m_fallbackFamilies[face - 1], font.GetSize(), font.GetFlags());
}

TBFreetype::FallbackGlyph TBFreetype::_FindFallback(u32 codePoint, int style)
{
    FallbackGlyph none = {0, 0};
    if (!m_fallback)
        m_fallback = new FallbackSets();
    FcFontSet* faces = m_fallback->Sorted(style);
    if (!faces)
        return none;
    for (int i = 0; i < faces->nfont; i++)
    {
        FcPattern* candidate = faces->fonts[i];
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, codePoint))
            continue;
        // The engine draws coverage from outlines: bitmap-only and colour faces have no size
        // of their own to set.
        FcBool flag = FcFalse;
        if (FcPatternGetBool(candidate, FC_SCALABLE, 0, &flag) == FcResultMatch && !flag)
            continue;
        if (FcPatternGetBool(candidate, FC_COLOR, 0, &flag) == FcResultMatch && flag)
            continue;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        if (FcPatternGetInteger(candidate, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        TBString const path =
            TBString::FromBytes(reinterpret_cast<char const*>(file), TBString::kEncodingUTF8);
        TBString family = TBString(kFallbackMark) + path + u"#" + TBString::FromInt(index);
        int face = 0;
        for (i32 f = 0; f < m_fallbackFamilies.GetCount() && face == 0; f++)
            if (m_fallbackFamilies[f] == family)
                face = int(f) + 1;
        if (face == 0)
        {
            m_fallbackFamilies.Add(family);
            face = m_fallbackFamilies.GetCount();
        }
        TBUIFont const key(family, kKeySize, style);
        int found;
        m_fontFiles.Get(key, found);
        if (!found)
        {
            m_fontFiles.Set(key, TBFilePath(path));
            m_faceIndices.Set(key, index);
        }
        // fontconfig's character set can promise what the face's character map does not hold.
        FT_Face opened = nullptr;
        TBError::ReentryProtection quiet;
        if (GetFont(key, opened) != 0)
            continue;
        FT_UInt const glyph = FT_Get_Char_Index(opened, codePoint);
        if (glyph != 0)
            return FallbackGlyph{face, u32(glyph)};
    }
    return none;
}

TBFreetype::FallbackGlyph TBFreetype::_Fallback(u32 codePoint, int style)
{
    TBUInteger const key = TBUInteger(codePoint) * kStyles + TBUInteger(style);
    int found;
    FallbackGlyph const& cached = m_fallbackGlyphs.Get(key, found);
    if (found)
        return cached;
    FallbackGlyph const glyph = _FindFallback(codePoint, style);
    m_fallbackGlyphs.Set(key, glyph);
    return glyph;
}
