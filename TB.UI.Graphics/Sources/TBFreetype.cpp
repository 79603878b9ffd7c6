#include "TBFreetype.h"

#include "TBError.h"
#include "TBFloatToInt.h"
#include "TBStreamAccess.h"
#include "TBStreamBufferMemory.h"
#include "TBUIImageData.h"
#include "TBUIPainter.h"
#include "TBUIPainterGDI_TB.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr char16_t kDefaultFamily[] = u"Arial MT Std";
constexpr char16_t const* kDefaultFonts[] = {
    u"#Fonts/ArialMTStd-Bold.otf",
    u"#Fonts/ArialMTStd.otf",
    u"#Fonts/ArialMTStd-BoldItalic.otf",
    u"#Fonts/ArialMTStd-Italic.otf",
};
constexpr int kStyleMask = TBUIFont::Bold | TBUIFont::Italic;

// The free fonts of the system that stand in for the families the resources name.
struct StandIn
{
    char const* family;
    char16_t const* as;
};
constexpr StandIn kStandIns[] = {
    {"Liberation Sans", kDefaultFamily},
};

// Entry i: trunc((i / 255)^1.2 x 255). Constant after the first call.
int const* GammaTable()
{
    static int const* const table = []
    {
        int* t = new int[256];
        for (int i = 0; i < 256; i++)
            t[i] = int(powf(float(i) / 255.0f, 1.2f) * 255.0f);
        return t;
    }();
    return table;
}

inline bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800u && unit < 0xDC00u;
}

inline bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00u && unit < 0xE000u;
}

// The code points whose glyph indices each face keeps at hand, and the glyph indices whose
// pairs' kerning each font keeps (the Latin letters and digits of common faces).
constexpr int kFirstCodePoints = 256;
constexpr u32 kUnknown = 0xFFFFFFFFu;
constexpr int kKerningSide = 128;
constexpr i32 kUnknownKerning = INT32_MIN;
constexpr i32 kUncachedKerning = INT32_MIN + 1;

// 26.6 pixel units as floats.
inline float Pixels(long v64)
{
    return float(v64) / 64.0f;
}

// Calls put(row, x, pixel) for every bitmap pixel that lands inside the image at (dx, dy).
template <class Put>
void ForEachBitmapPixel(FT_Bitmap const& bitmap, int dx, int dy, TBUIImageData& image, Put put)
{
    int const w = image.GetWidth();
    int const h = image.GetHeight();
    TBUIColor* pixels = image.GetPixels();
    for (int y = 0; y < int(bitmap.rows); y++)
    {
        int const ty = dy + y;
        if (ty < 0 || ty >= h)
            continue;
        unsigned char const* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        for (int x = 0; x < int(bitmap.width); x++)
        {
            int const tx = dx + x;
            if (tx >= 0 && tx < w)
                put(row, x, pixels[ptrdiff_t(ty) * w + tx]);
        }
    }
}

} // namespace

TBFreetype& TBFreetype::GetInstance()
{
    static TBFreetype& engine = *new TBFreetype();
    return engine;
}

TBString const& TBFreetype::GetDefaultFamily()
{
    static TBString const& family = *new TBString(kDefaultFamily);
    return family;
}

TBFreetype::TBFreetype() : m_fontPathCount(0), m_ft(new Library()), m_fallback(nullptr)
{
    for (LayoutGlyph& g : m_glyphs)
        g = LayoutGlyph{0.0f, 0.0f, TBRect::Empty(), 0, 0, 0, kNoFace};
    FT_Init_FreeType(&m_ft->library);
    // The engine works without a cache file: its failure stays here.
    TBError::ReentryProtection quiet;
    LoadFontCache();
}

// Never runs: the engine lives until the process ends. fontconfig's sets stay with the library.
TBFreetype::~TBFreetype()
{
    delete m_ft;
}

TBUIFont TBFreetype::_Key(TBUIFont const& font)
{
    return TBUIFont(font.GetFamily(), kKeySize, font.GetFlags() & kStyleMask);
}

TBString TBFreetype::_FamilyName(FT_Face face)
{
    char const* family = face->family_name ? face->family_name : "";
    for (StandIn const& s : kStandIns)
        if (strcmp(family, s.family) == 0)
            return TBString(s.as);
    return TBString::FromBytes(family, TBString::kEncodingUTF8);
}

TBString TBFreetype::_StyleName(FT_Face face)
{
    return TBString::FromBytes(face->style_name ? face->style_name : "", TBString::kEncodingUTF8);
}

int TBFreetype::StyleFlags(TBString const& style, bool memoryFont)
{
    if (style == u"Regular" || (memoryFont && style == u"Medium"))
        return 0;
    if (style == u"Bold")
        return TBUIFont::Bold;
    if (style == u"Italic")
        return TBUIFont::Italic;
    if (style == u"Bold Italic")
        return TBUIFont::Bold | TBUIFont::Italic;
    return -1;
}

FT_Int32 TBFreetype::GetLoadFlags(float size)
{
    if (size <= 8.0f)
        return FT_LOAD_TARGET_MONO | FT_LOAD_RENDER;
    if (size <= 14.0f)
        return FT_LOAD_FORCE_AUTOHINT | FT_LOAD_RENDER;
    return FT_LOAD_NO_HINTING | FT_LOAD_RENDER;
}

// ---- Memory fonts ----

void TBFreetype::_DropMemoryFonts()
{
    for (i32 i = 0; i < m_memoryFonts.GetCount(); i++)
    {
        TBUIFont const& font = m_memoryFonts.GetKey(i);
        m_metrics.Remove(font);
        int found;
        FT_Face face = m_ft->faces.Get(font, found);
        if (found)
        {
            FT_Done_Face(face);
            m_ft->faces.Remove(font);
        }
        m_masks.Remove(font);
        m_maskBytes.Remove(font);
        TBTDictionary<TBUInteger, R<TBUIImage>>& images = m_images.Get(font, found);
        if (found)
        {
            for (i32 j = 0; j < images.GetCount(); j++)
                images.GetValue(j).Delete();
            m_images.Remove(font);
        }
    }
    m_memoryFonts.RemoveAll();
    m_charGlyphs.RemoveAll();
    m_kerningPairs.RemoveAll();
    for (i32 i = 0; i < m_memoryBuffers.GetCount(); i++)
        m_memoryBuffers.GetValue(i).Delete();
    m_memoryBuffers.RemoveAll();
}

u32 TBFreetype::LoadMemoryFonts()
{
    u32 const changes = TBUIFont::GetFontPathChangeCount();
    if (changes == m_fontPathCount)
        return 0;
    m_fontPathCount = changes;

    TBTList<TBString> urls;
    for (char16_t const* url : kDefaultFonts)
        urls.Add(TBString(url));
    TBUIFont::GetFontPaths(urls);

    _DropMemoryFonts();

    TBTHashtable<TBString> handled;
    for (i32 u = 0; u < urls.GetCount(); u++)
    {
        TBString const& url = urls[u];
        if (handled.Contains(url))
            continue;
        handled.Insert(url);
        TBObjectDeleteHandler<TBStream> stream;
        if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()) != 0)
            continue;
        TBStreamBufferMemory* buffer = new TBStreamBufferMemory();
        if (TBStream::Copy(*stream, *buffer) != 0)
        {
            delete buffer;
            continue;
        }
        m_memoryBuffers.Set(url, R<TBStreamBuffer>(buffer));
        FT_Byte const* bytes = buffer->GetData();
        FT_Long const size = FT_Long(buffer->GetSize64());
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(m_ft->library, bytes, size, -1, &face) != 0)
            continue;
        FT_Long const faceCount = face->num_faces;
        FT_Done_Face(face);
        for (FT_Long index = 0; index < faceCount; index++)
        {
            if (FT_New_Memory_Face(m_ft->library, bytes, size, index, &face) != 0)
                continue;
            int const flags = StyleFlags(_StyleName(face), true);
            if (flags < 0)
            {
                FT_Done_Face(face);
                continue;
            }
            TBUIFont const key(_FamilyName(face), kKeySize, flags);
            m_memoryFonts.Insert(key);
            int found;
            m_ft->faces.Get(key, found);
            if (found)
                FT_Done_Face(face);
            else
                m_ft->faces.Set(key, face);
        }
    }
    return 0;
}

// ---- Faces and glyphs ----

u32 TBFreetype::GetFont(TBUIFont const& font, FT_Face& face)
{
    LoadMemoryFonts();
    TBUIFont const key = _Key(font);
    int found;
    face = m_ft->faces.Get(key, found);
    if (!found)
    {
        TBFilePath const& path = m_fontFiles.Get(key, found);
        if (!found)
        {
            if (font.GetFamily() != GetDefaultFamily())
                return GetFont(TBUIFont(GetDefaultFamily(), font.GetSize(), font.GetFlags()), face);
            TBError::Set(__FILE__, __LINE__, "GetFont.NotFound") << font.GetFamily();
            return 1;
        }
        std::string const bytes = path.ToUTF8();
        FT_Error const error = FT_New_Face(m_ft->library, bytes.c_str(), m_faceIndices.Get(key), &face);
        if (error != 0)
        {
            TBError::Set(__FILE__, __LINE__, "GetFont.FT_New_Face") << font.GetFamily() << int(error);
            return 1;
        }
        m_ft->faces.Set(key, face);
    }
    // 26.6 units at 64 dpi: one point of size gives 76/72 pixel. Clamped so that no size
    // converts out of range.
    float const scaled = font.GetSize() * 76.0f;
    FT_F26Dot6 const size = FT_F26Dot6(TBTruncToInt(scaled));
    FT_Error const error = FT_Set_Char_Size(face, size, size, 64, 64);
    if (error != 0)
    {
        TBError::Set(__FILE__, __LINE__, "GetFont.FT_Set_Char_Size") << font.GetFamily() << int(error);
        return 1;
    }
    return 0;
}

u32 TBFreetype::_LoadGlyph(TBUIFont const& font, unsigned int glyphIndex, FT_Face& face)
{
    if (GetFont(font, face) != 0)
        return 1;
    FT_Error const error = FT_Load_Glyph(face, glyphIndex, GetLoadFlags(font.GetSize()));
    if (error != 0)
    {
        TBError::Set(__FILE__, __LINE__, "GetFont.FT_Load_Char")
            << font.GetFamily() << glyphIndex << int(error);
        return 1;
    }
    return 0;
}

u32 TBFreetype::GetCharMetrics(TBUIFont const& font, unsigned int glyphIndex, CharMetrics& out)
{
    int found;
    TBTDictionary<TBUInteger, CharMetrics>& cache = m_metrics.GetCreate(font, found);
    CharMetrics const& cached = cache.Get(glyphIndex, found);
    if (found)
    {
        out = cached;
        return 0;
    }
    FT_Face face;
    if (_LoadGlyph(font, glyphIndex, face) != 0)
        return 1;
    FT_GlyphSlot const slot = face->glyph;
    CharMetrics const m = {slot->bitmap_left,      slot->bitmap_top,     i32(slot->bitmap.width),
                           i32(slot->bitmap.rows), i32(slot->advance.x), i32(slot->advance.y)};
    // GetFont may have reloaded the memory fonts and dropped this font's entry.
    m_metrics.GetCreate(font, found).Set(glyphIndex, m);
    out = m;
    return 0;
}

u32 TBFreetype::GetGlyphImage(TBUIFont const& font, unsigned int glyphIndex, R<TBUIImage>& out)
{
    int found;
    {
        TBTDictionary<TBUInteger, R<TBUIImage>>& cache = m_images.GetCreate(font, found);
        R<TBUIImage> const& cached = cache.Get(glyphIndex, found);
        if (found && cached)
        {
            out = cached;
            return 0;
        }
    }
    FT_Face face;
    if (_LoadGlyph(font, glyphIndex, face) != 0)
        return 1;
    FT_Bitmap const& bitmap = face->glyph->bitmap;
    TBUIImageData data;
    if (data.Create(int(bitmap.width), int(bitmap.rows)) != 0)
        return 1;
    data.Clear();
    TBUIColor const white(0xFFFFFFFFu);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        CopyMonoBitmap(bitmap, 0, 0, data, white);
    else
        CopyGrayBitmap(bitmap, 0, 0, data, white);
    TBUIImage* image = new TBUIImage();
    if (image->SetData(data) != 0)
    {
        delete image;
        return 1;
    }
    R<TBUIImage>& slot = m_images.GetCreate(font, found).GetCreate(glyphIndex, found);
    // A dead observer left behind by a deleted image is replaced.
    slot = image;
    out = image;
    return 0;
}

u32 TBFreetype::GetGlyphMask(TBUIFont const& font, unsigned int glyphIndex, GlyphMask& out)
{
    int found;
    {
        MaskEntry const& entry = m_masks.GetCreate(font, found).Get(glyphIndex, found);
        if (found)
        {
            out = GlyphMask{entry.width, entry.height,
                            entry.width > 0 && entry.height > 0 ? &m_maskBytes.Get(font)[entry.offset]
                                                                : nullptr};
            return 0;
        }
    }
    FT_Face face;
    if (_LoadGlyph(font, glyphIndex, face) != 0)
        return 1;
    FT_Bitmap const& bitmap = face->glyph->bitmap;
    int const w = int(bitmap.width);
    int const h = int(bitmap.rows);
    // GetFont may have reloaded the memory fonts and dropped this font's entries.
    TBTList<u8>& bytes = m_maskBytes.GetCreate(font, found);
    i64 const offset = bytes.GetCount();
    if (offset + i64(w) * h > i64(0x7FFFFFFF))
    {
        TBError::Set(__FILE__, __LINE__, "GetGlyphMask.TooLarge") << font.GetFamily() << glyphIndex;
        return 1;
    }
    u8* coverage = nullptr;
    if (w > 0 && h > 0)
    {
        coverage = &bytes.AddSet(w * h);
        int const* gamma = GammaTable();
        bool const mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        for (int y = 0; y < h; y++)
        {
            unsigned char const* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
            u8* to = coverage + ptrdiff_t(y) * w;
            for (int x = 0; x < w; x++)
                to[x] = mono ? ((row[x / 8] & (0x80 >> (x % 8))) ? 0xFF : 0) : u8(gamma[row[x]]);
        }
    }
    m_masks.GetCreate(font, found).Set(glyphIndex, MaskEntry{w, h, i32(offset)});
    out = GlyphMask{w, h, coverage};
    return 0;
}

void TBFreetype::CopyGrayBitmap(FT_Bitmap const& bitmap, int dx, int dy, TBUIImageData& image,
                                TBUIColor const& color)
{
    int const* gamma = GammaTable();
    u32 const c = color.GetValue();
    u32 const alpha = (c >> 24) + 1;
    u32 const rgb = c & 0x00FFFFFFu;
    ForEachBitmapPixel(bitmap, dx, dy, image,
                       [&](unsigned char const* row, int x, TBUIColor& pixel)
                       {
                           u32 const a = (u32(gamma[row[x]]) * alpha) >> 8;
                           pixel = TBUIColor((a << 24) | rgb);
                       });
}

void TBFreetype::CopyMonoBitmap(FT_Bitmap const& bitmap, int dx, int dy, TBUIImageData& image,
                                TBUIColor const& color)
{
    ForEachBitmapPixel(bitmap, dx, dy, image,
                       [&](unsigned char const* row, int x, TBUIColor& pixel)
                       {
                           if (row[x / 8] & (0x80 >> (x % 8)))
                               pixel = color;
                       });
}

// ---- Layout ----

TBFreetype::LayoutGlyph* TBFreetype::_Buffer(int length, TBTList<LayoutGlyph>& temporary)
{
    if (length <= kGlyphBufferSize)
        return m_glyphs;
    for (int i = 0; i < length; i++)
        temporary.Add(LayoutGlyph{0.0f, 0.0f, TBRect::Empty(), 0, 0, 0, kNoFace});
    return &temporary[0];
}

u32 TBFreetype::LayoutGlyphs(TBUIFont const& font, TBString const& text, LayoutGlyph* buffer, int& count)
{
    FT_Face face;
    if (GetFont(font, face) != 0)
        return 1;
    int const length = text.GetLength();
    if (count < length)
    {
        TBError::Set(__FILE__, __LINE__, "LayoutGlyphs.BufferOverflow") << text << count;
        return 1;
    }
    count = 0;
    char16_t const* units = text.GetChars();
    if (length == 0 || units[0] == 0)
        return 0;
    int const style = font.GetFlags() & kStyleMask;
    float const scaled = font.GetSize() * 1.08f * 76.0f;
    // A face without a height (a damaged file) puts the baseline at 0.
    float const height = float(face->height);
    long x64 = 0;
    long y64 =
        face->height != 0 ? long(TBTruncToInt(float(face->height + face->descender) * scaled / height)) : 0;

    struct Glyph
    {
        int face;
        u32 index;
        int units;
    };
    // Kept between calls: the faces behind the font stay until a reload, which clears them.
    int found;
    TBTList<u32>& firstGlyphs = m_charGlyphs.GetCreate(_Key(font), found);
    if (firstGlyphs.GetCount() == 0)
    {
        u32* const glyphs = &firstGlyphs.AddSet(kFirstCodePoints);
        std::fill(glyphs, glyphs + kFirstCodePoints, kUnknown);
    }
    TBTList<i32>& kerningPairs = m_kerningPairs.GetCreate(font, found);
    if (kerningPairs.GetCount() == 0)
    {
        i32* const pairs = &kerningPairs.AddSet(kKerningSide * kKerningSide);
        std::fill(pairs, pairs + kKerningSide * kKerningSide, kUnknownKerning);
    }

    // The character at unit i (a surrogate pair is one) and the face that draws it: the font's
    // own, a fallback of the system, or the own face's missing-glyph box when none has it.
    auto resolve = [&](int i) -> Glyph
    {
        u32 codePoint = units[i];
        int taken = 1;
        if (IsHighSurrogate(units[i]) && i + 1 < length && IsLowSurrogate(units[i + 1]))
        {
            codePoint = 0x10000u + ((codePoint - 0xD800u) << 10) + (u32(units[i + 1]) - 0xDC00u);
            taken = 2;
        }
        FT_UInt own;
        if (codePoint < u32(kFirstCodePoints))
        {
            u32& cached = firstGlyphs[codePoint];
            if (cached == kUnknown)
                cached = u32(FT_Get_Char_Index(face, codePoint));
            own = FT_UInt(cached);
        }
        else
            own = FT_Get_Char_Index(face, codePoint);
        if (own != 0)
            return Glyph{kOwnFace, u32(own), taken};
        if (IsInvisible(codePoint))
            return Glyph{kNoFace, 0, taken};
        FallbackGlyph const fallback = _Fallback(codePoint, style);
        if (fallback.face != 0)
            return Glyph{fallback.face, fallback.glyphIndex, taken};
        return Glyph{kOwnFace, 0, taken};
    };

    // The own font's metrics, found once: only a glyph met for the first time (which may add
    // tables and move this one) looks it up again.
    TBTDictionary<TBUInteger, CharMetrics>* ownMetrics = &m_metrics.GetCreate(font, found);
    auto metricsOf = [&](LayoutGlyph const& g, CharMetrics& m) -> u32
    {
        if (g.face == kOwnFace)
        {
            CharMetrics const& cached = ownMetrics->Get(g.glyphIndex, found);
            if (found)
            {
                m = cached;
                return 0;
            }
        }
        u32 const result = GetCharMetrics(FontOf(font, g), g.glyphIndex, m);
        ownMetrics = &m_metrics.GetCreate(font, found);
        return result;
    };

    Glyph glyph = resolve(0);
    for (int i = 0;;)
    {
        LayoutGlyph& g = buffer[count];
        g.glyphIndex = glyph.index;
        g.face = glyph.face;
        g.ch = u16(units[i]);
        g.x = Pixels(x64);
        g.y = Pixels(y64);
        g.line = 0;
        if (glyph.face != kNoFace)
        {
            CharMetrics m;
            if (metricsOf(g, m) != 0)
                return 1;
            g.box = TBRect(g.x + float(m.left), g.y - float(m.top), g.x + float(m.left + m.width),
                           g.y - float(m.top) + float(m.height));
            x64 += m.advanceX;
            y64 += m.advanceY;
        }
        else
            g.box = TBRect(g.x, g.y, g.x, g.y);
        count++;
        if (glyph.units == 2)
        {
            // The second unit of a pair sits where its character ends.
            float const x = Pixels(x64);
            float const y = Pixels(y64);
            buffer[count] = LayoutGlyph{x, y, TBRect(x, y, x, y), u16(units[i + 1]), 0, 0, kNoFace};
            count++;
        }
        i += glyph.units;
        if (i >= length || units[i] == 0)
            return 0;
        Glyph const next = resolve(i);
        if (glyph.face == kOwnFace && next.face == kOwnFace)
        {
            bool const small = glyph.index < u32(kKerningSide) && next.index < u32(kKerningSide);
            i32* pair = small ? &kerningPairs[i32(glyph.index) * kKerningSide + i32(next.index)] : nullptr;
            if (pair && *pair != kUnknownKerning && *pair != kUncachedKerning)
                x64 += *pair;
            else
            {
                FT_Vector kerning = {0, 0};
                if (FT_Get_Kerning(face, glyph.index, next.index, FT_KERNING_DEFAULT, &kerning) == 0)
                {
                    x64 += kerning.x;
                    y64 += kerning.y;
                }
                // Only plain horizontal kerning is kept.
                if (pair)
                    *pair = kerning.y == 0 && kerning.x > kUncachedKerning && kerning.x < 0x40000000
                                ? i32(kerning.x)
                                : kUncachedKerning;
            }
        }
        long const rest = x64 % 64;
        x64 = (x64 / 64) * 64 + (rest >= 32 ? 64 : 0);
        glyph = next;
    }
}

u32 TBFreetype::LayoutLines(TBUIFont const& font, LayoutGlyph* glyphs, int count, TBRect const& rect,
                            int flags, bool wrap, int& lines, TBTList<TBPoint2>& starts,
                            TBTList<TBPoint2>& ends)
{
    lines = 0;
    if (count <= 0)
        return 0;
    float const width = rect.right - rect.left;
    int line = 0;
    int start = 0;
    int lastSpace = -1;
    int restore = 0;
    bool newLine = false;
    auto shift = [](LayoutGlyph& g, float dx)
    {
        g.x += dx;
        g.box.left += dx;
        g.box.right += dx;
    };
    for (int i = 0; i < count;)
    {
        LayoutGlyph& g = glyphs[i];
        g.line = line;
        if (g.ch == 10)
        {
            shift(g, -float(start));
            newLine = true;
            i++;
            continue;
        }
        if (g.face == kNoFace)
        {
            // Moves with its line, so that the caret before it sits on the line too.
            shift(g, -float(start));
            i++;
            continue;
        }
        if (newLine)
        {
            line++;
            g.line = line;
            start = TBTruncToInt(g.x);
            lastSpace = -1;
        }
        bool stays = true;
        if (g.ch == 32)
        {
            restore = start;
            lastSpace = i;
        }
        else
            stays = g.box.right - float(start) <= width || lastSpace < 0 || !wrap;
        if (stays)
        {
            shift(g, -float(start));
            newLine = false;
            i++;
            continue;
        }
        // Back to the word after the last space, which starts the next line.
        newLine = true;
        for (int j = lastSpace + 1; j < i; j++)
            shift(glyphs[j], float(restore));
        i = lastSpace + 1;
    }
    lines = line + 1;

    float const lineHeight = float(TBTruncToInt(font.GetSize() * 1.08f * 76.0f * 0.015625f));
    float const free = (rect.bottom - rect.top) - float(lines) * lineHeight;
    for (int first = 0; first < count;)
    {
        int const l = glyphs[first].line;
        int last = first;
        while (last + 1 < count && glyphs[last + 1].line == l)
            last++;
        float const w = glyphs[last].box.right;
        float dx = rect.left;
        if ((flags & 3) == 2)
            dx += width - w;
        else if ((flags & 3) == 0)
            dx += (width - w) * 0.5f;
        float dy = rect.top + float(l) * lineHeight;
        if ((flags & 12) == 8)
            dy += free;
        else if ((flags & 12) == 0)
            dy += free * 0.5f;
        starts.Add(TBPoint2(dx, dy));
        ends.Add(TBPoint2(dx + w, dy));
        for (int j = first; j <= last; j++)
        {
            LayoutGlyph& g = glyphs[j];
            g.x += dx;
            g.box.left += dx;
            g.box.right += dx;
            g.y += dy;
            g.box.top += dy;
            g.box.bottom += dy;
        }
        first = last + 1;
    }
    return 0;
}

u32 TBFreetype::MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size)
{
    if (size.x == 0.0f && size.y == 0.0f)
        size.x = 1000000.0f;
    TBTList<LayoutGlyph> temporary;
    int count = text.GetLength();
    LayoutGlyph* glyphs = _Buffer(count, temporary);
    if (LayoutGlyphs(font, text, glyphs, count) != 0)
        return 1;
    int lines = 0;
    TBTList<TBPoint2> starts, ends;
    LayoutLines(font, glyphs, count, TBRect(0.0f, 0.0f, size.x, size.y), TBAlignLeft | TBAlignTop, true,
                lines, starts, ends);
    float width = 0.0f;
    for (int i = 0; i < count; i++)
    {
        LayoutGlyph const& g = glyphs[i];
        if (g.face == kNoFace)
            continue;
        CharMetrics m;
        float advance = 0.0f;
        {
            TBError::ReentryProtection quiet;
            if (GetCharMetrics(FontOf(font, g), g.glyphIndex, m) == 0)
                advance = Pixels(m.advanceX);
        }
        width = std::max(width, std::max(g.box.right, g.box.left + advance));
    }
    float const height = font.GetSize() * 0.08f * 76.0f * 0.015625f +
                         float(lines) * float(TBTruncToInt(font.GetSize() * 1.08f * 76.0f * 0.015625f));
    size.x = std::min(size.x, std::ceil(width));
    size.y = std::min(size.y, std::ceil(height));
    return 0;
}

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
    for (int i = 0; i < count; i++)
    {
        LayoutGlyph const& g = glyphs[i];
        if (g.face == kNoFace)
            continue;
        float const left = std::floor(g.box.left);
        float const top = std::floor(g.box.top);
        TBRect target(left, top, left + g.box.GetWidth(), top + g.box.GetHeight());
        TBRect inside = target;
        inside.Relimit(rect);
        if (!inside)
            continue;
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
                continue;
            if (masks->DrawMask(mask.coverage, mask.width, mask.width, mask.height, TBPoint2(left, top),
                                color))
                continue;
        }
        R<TBUIImage> image;
        if (GetGlyphImage(FontOf(font, g), g.glyphIndex, image) != 0)
            return 1;
        TBVector2 const size = image->GetSize();
        if (size.x < 0.5f || size.y < 0.5f)
            continue;
        painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), target, 0, color);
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
            q.x = std::min(rect.right, q.x);
            painter.DrawLine(p, q, thickness);
        }
    };
    if (font.GetFlags() & TBUIFont::Underlined)
        drawLines(float(face->height - face->underline_position + face->descender) * s / h * 0.015625f);
    if (font.GetFlags() & TBUIFont::Strikethrough)
        drawLines(float((face->ascender - face->descender) / 2) * s / h * 0.015625f);
    return 0;
}

u32 TBFreetype::GetCaretPositions(TBString const& text, TBUIFont const& font, TBRect const& rect, int flags,
                                  bool wrap, TBTList<TBPoint2>& positions)
{
    positions.RemoveAll();
    int const length = text.GetLength();
    TBRect const placed = rect.Align(TBVector2(0.0f, 0.0f), flags);
    TBPoint2 const empty(placed.left, placed.top);
    if (length == 0)
    {
        positions.Add(empty);
        return 0;
    }
    FT_Face face;
    if (GetFont(font, face) != 0)
        return 1;
    TBTList<LayoutGlyph> temporary;
    int count = length;
    LayoutGlyph* glyphs = _Buffer(count, temporary);
    if (LayoutGlyphs(font, text, glyphs, count) != 0)
        return 1;
    int lines = 0;
    TBTList<TBPoint2> starts, ends;
    LayoutLines(font, glyphs, count, rect, flags, wrap, lines, starts, ends);
    TBPoint2 end = empty;
    if (count > 0)
    {
        LayoutGlyph const& g = glyphs[count - 1];
        CharMetrics m = {0, 0, 0, 0, 0, 0};
        if (g.face != kNoFace && GetCharMetrics(FontOf(font, g), g.glyphIndex, m) != 0)
            return 1;
        end = TBPoint2(std::floor(g.x + Pixels(m.advanceX) + 0.5f), g.y);
    }
    for (int i = 0; i <= length; i++)
    {
        if (i < count)
            positions.Add(TBPoint2(std::floor(glyphs[i].x + 0.5f), glyphs[i].y));
        else
            positions.Add(end);
    }
    return 0;
}

u32 TBFreetype::GetCaretPosition(TBString const& text, TBUIFont const& font, TBRect const& rect, int flags,
                                 bool wrap, int index, TBPoint2& position, TBVector2& size)
{
    size = TBVector2(0.0f, font.GetSize() * 78.0f * 0.015625f);
    TBTList<TBPoint2> positions;
    if (GetCaretPositions(text, font, rect, flags, wrap, positions) != 0)
        return 1;
    position = positions[std::max(0, std::min(index, positions.GetCount() - 1))];
    return 0;
}
