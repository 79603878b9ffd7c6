// The one glyph engine of the process: font descriptions become FreeType faces at the right
// size, with the metrics and rendered image of every glyph ever asked for kept per font; on
// top of it glyph layout, line breaking, measuring, drawing and the caret.
#pragma once

#include "TBFilePath.h"
#include "TBObject.h"
#include "TBObjectRefBase.h"
#include "TBPoint2.h"
#include "TBRect.h"
#include "TBStreamBuffer.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBUIColor.h"
#include "TBUIFont.h"
#include "TBUIImage.h"
#include "TBVector2.h"

#include <ft2build.h>
#include FT_FREETYPE_H

class TBUIImageData;
class TBUIPainter;

class TBFreetype : public TBObject
{
    TB_CLASS(TBFreetype, TBObject)
public:
    // Pixels, except the advance in 1/64 pixel.
    struct CharMetrics
    {
        i32 left;
        i32 top;
        i32 width;
        i32 height;
        i32 advanceX;
        i32 advanceY;
    };

    // One per UTF-16 unit of a laid-out text.
    struct LayoutGlyph
    {
        float x;
        float y; // baseline
        TBRect box;
        u16 ch;
        u32 glyphIndex; // in the record's face; 0 in the font's own face is its missing-glyph box
        int line;
        int face; // kNoFace, kOwnFace or a fallback face
    };

    // A record without a glyph: a control or format character, or the second unit of a pair.
    // It takes no room and draws nothing.
    static constexpr int kNoFace = -1;
    // The requested font's own face; a fallback face of the system is numbered from 1.
    static constexpr int kOwnFace = 0;

    // A glyph's coverage, one byte a pixel (the gamma table applied), rows width bytes apart.
    struct GlyphMask
    {
        i32 width;
        i32 height;
        u8 const* coverage; // valid until the next call of the engine
    };

    static constexpr int kGlyphBufferSize = 1024;

    // Created on first call, never destroyed.
    static TBFreetype& GetInstance();
    // The family that serves every font without a face of its own.
    static TBString const& GetDefaultFamily();

    // The face of the font at the font's size.
    [[nodiscard]] u32 GetFont(TBUIFont const& font, FT_Face& face);
    [[nodiscard]] u32 GetCharMetrics(TBUIFont const& font, unsigned int glyphIndex, CharMetrics& out);
    // The reference observes the cached image, which the engine owns.
    [[nodiscard]] u32 GetGlyphImage(TBUIFont const& font, unsigned int glyphIndex, R<TBUIImage>& out);

    // Rebuilds "fontcache.xml" in the application-data folder from the font folders; 1 when
    // the cache cannot be written.
    u32 LoadFontCache();
    // Loads the default resource fonts and the registered font URLs when the set of URLs
    // changed since the last load.
    u32 LoadMemoryFonts();
    // The folders of the font cache pass (nothing adds to them but tests).
    TBTList<TBFilePath>& GetFontFolders() { return m_fontFolders; }

    // Places the glyphs of the text on one line from x = 0; count is the buffer's capacity
    // on entry and the number of records on return.
    [[nodiscard]] u32 LayoutGlyphs(TBUIFont const& font, TBString const& text, LayoutGlyph* buffer,
                                   int& count);
    // Breaks the records into lines inside the rect and aligns them; one start and one end
    // point per line are appended.
    u32 LayoutLines(TBUIFont const& font, LayoutGlyph* glyphs, int count, TBRect const& rect, int flags,
                    bool wrap, int& lines, TBTList<TBPoint2>& starts, TBTList<TBPoint2>& ends);
    // The size is the wrap width and an upper bound of the result; (0, 0) measures one line.
    [[nodiscard]] u32 MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size);
    [[nodiscard]] u32 DrawText(TBUIPainter& painter, TBUIColor const& color, TBUIFont const& font,
                               TBString const& text, TBRect const& rect, int flags, bool wrap);
    [[nodiscard]] u32 GetCaretPosition(TBString const& text, TBUIFont const& font, TBRect const& rect,
                                       int flags, bool wrap, int index, TBPoint2& position, TBVector2& size);
    // GetCaretPosition's points of every index 0..length from one layout (length + 1 points).
    [[nodiscard]] u32 GetCaretPositions(TBString const& text, TBUIFont const& font, TBRect const& rect,
                                        int flags, bool wrap, TBTList<TBPoint2>& positions);

    // The glyph's coverage mask, kept per font and glyph index as the images are.
    [[nodiscard]] u32 GetGlyphMask(TBUIFont const& font, unsigned int glyphIndex, GlyphMask& out);

    // Bitmap copies into an image: 8-bit coverage through the gamma table, or one bit per
    // pixel; pixels outside the image are skipped.
    static void CopyGrayBitmap(FT_Bitmap const& bitmap, int dx, int dy, TBUIImageData& image,
                               TBUIColor const& color);
    static void CopyMonoBitmap(FT_Bitmap const& bitmap, int dx, int dy, TBUIImageData& image,
                               TBUIColor const& color);
    // Characters that take no room and draw nothing when the face has no glyph for them.
    static bool IsInvisible(u32 codePoint);
    // Whether the code point may be drawn with its neighbours as one character of several code
    // points, which layout shapes whole: a mark, a joiner, a vowel sign, a prepended sign, a jamo,
    // a regional indicator.
    static bool JoinsNeighbours(u32 codePoint);
    // The clusters HarfBuzz shaped since the process began: a cluster shaped before over the same
    // face at the same size is taken as it came out, so that a test can see what a layout costs.
    static u64 ShapingsForTesting();
    // The font that draws a record: the requested one, or a fallback face at its size.
    TBUIFont FontOf(TBUIFont const& font, LayoutGlyph const& glyph) const
    {
        return glyph.face > kOwnFace ? _FallbackFont(font, glyph.face) : font;
    }
    // FreeType load flags for a font size.
    static FT_Int32 GetLoadFlags(float size);
    // A face's style name as style flags; -1 for a style that is not registered.
    static int StyleFlags(TBString const& style, bool memoryFont);
    // A face's style flags: from its style name, else from its weight, width and slant, so that
    // a family's regular face is found whatever it is called ("Book", "Roman" ...). named tells
    // which: a face registered by its name wins over one registered by its weight.
    static int FaceStyleFlags(FT_Face face, bool memoryFont, bool& named);

private:
    TBFreetype();
    ~TBFreetype() override;

    // Where a glyph's mask lies among its font's coverage bytes.
    struct MaskEntry
    {
        i32 width;
        i32 height;
        i32 offset;
    };

    struct FallbackGlyph
    {
        int face; // 0: no face of the system has the character
        u32 glyphIndex;
    };
    // fontconfig's state, kept out of this header.
    struct FallbackSets;
    // HarfBuzz's fonts over the faces, kept out of this header.
    struct Shapers;
    // A glyph of a shaped character beyond the one its record takes (Thai SARA AM's two parts
    // are glyphs of one unit), drawn with that record: its box from the record's point.
    struct ExtraGlyph
    {
        int record;
        u32 glyphIndex;
        int face;
        float left;
        float top;
        float width;
        float height;
    };

    struct Library
    {
        FT_Library library = nullptr;
        TBTDictionary<TBUIFont, FT_Face> faces;
    };

    // The size of the font-source keys.
    static constexpr float kKeySize = 12.0f;
    // The flags that choose a face.
    static constexpr int kStyleMask = TBUIFont::Bold | TBUIFont::Italic;

    // Family, size 12 and only the bold and italic flags.
    static TBUIFont _Key(TBUIFont const& font);
    // A face's family as the resources name it (stand-ins under the family they stand for) and
    // its style name.
    static TBString _FamilyName(FT_Face face);
    static TBString _StyleName(FT_Face face);
    void _DropMemoryFonts();
    // The records for a text: the engine's buffer, or a temporary array for long texts.
    LayoutGlyph* _Buffer(int length, TBTList<LayoutGlyph>& temporary);
    // The glyph loaded into the font's face slot, with the load flags of its size.
    [[nodiscard]] u32 _LoadGlyph(TBUIFont const& font, unsigned int glyphIndex, FT_Face& face);
    // The glyph of a character the font's own face lacks, looked up once per character and style.
    FallbackGlyph _Fallback(u32 codePoint, int style);
    FallbackGlyph _FindFallback(u32 codePoint, int style);
    TBUIFont _FallbackFont(TBUIFont const& font, int face) const;
    // When the character from unit at to unit end (which the caller found) has several code
    // points (the first drawn by the record face face), it is shaped whole over that face: end
    // stays where it ends (becomes at when it is not shaped: one code point, or the face lacks
    // one of them) and first is the glyph it begins with,
    // kerned with what comes before it; lacking is where the first code point the face lacks
    // begins (-1 when it lacks none). The result stays until the next call.
    [[nodiscard]] u32 _ShapeCluster(TBUIFont const& font, char16_t const* units, int at, int length, int face,
                                    int& end, u32& first, int& lacking);
    // The records of units at .. end - 1 from the character shaped last, placed from the pen
    // (1/64 pixel), which moves past it; last is the glyph kerned with what follows.
    [[nodiscard]] u32 _PlaceCluster(TBUIFont const& font, char16_t const* units, int at, int end, long& x64,
                                    long y64, LayoutGlyph* glyphs, u32& last);
    // Before faces close.
    void _DropShapers();

    u32 m_fontPathCount;
    TBTHashtable<TBUIFont> m_memoryFonts;
    TBTDictionary<TBString, R<TBStreamBuffer>> m_memoryBuffers;
    TBTDictionary<TBUIFont, TBFilePath> m_fontFiles;
    TBTDictionary<TBUIFont, int> m_faceIndices;
    TBTList<TBFilePath> m_fontFolders;
    Library* m_ft;
    TBTDictionary<TBUIFont, TBTDictionary<TBUInteger, CharMetrics>> m_metrics;
    TBTDictionary<TBUIFont, TBTDictionary<TBUInteger, R<TBUIImage>>> m_images;
    TBTDictionary<TBUIFont, TBTDictionary<TBUInteger, MaskEntry>> m_masks;
    // Per font, its masks' coverage bytes one after the other.
    TBTDictionary<TBUIFont, TBTList<u8>> m_maskBytes;
    // Per font key, the glyph indices of the first code points, and per font, the kerning of
    // pairs of small glyph indices: asked of FreeType once, forgotten when faces change.
    TBTDictionary<TBUIFont, TBTList<u32>> m_charGlyphs;
    TBTDictionary<TBUIFont, TBTList<i32>> m_kerningPairs;
    LayoutGlyph m_glyphs[kGlyphBufferSize];
    FallbackSets* m_fallback;
    Shapers* m_shapers;
    // Of the last LayoutGlyphs: the glyphs drawn with records beyond their own, and whether the
    // text ends inside a shaped character (its records after the first stand at its end).
    TBTList<ExtraGlyph> m_extraGlyphs;
    bool m_endsShaped;
    // The family key of fallback face n at n - 1.
    TBTList<TBString> m_fallbackFamilies;
    // Code point x 4 + style -> its fallback glyph.
    TBTDictionary<TBUInteger, FallbackGlyph> m_fallbackGlyphs;
};
