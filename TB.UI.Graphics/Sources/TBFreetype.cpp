/*
 * Finds font faces, opens them through FreeType and turns their glyphs into metrics, images or
 * coverage masks. A glyph request looks in its own cache first; on a miss _LoadGlyph calls
 * GetFont, which refreshes the memory fonts if the font paths changed, finds or opens the face and
 * sets its size, and FreeType then renders into the face's slot. One face serves all sizes of a
 * family and style, so its size and slot hold what the latest call left there and must be read
 * before the next. GetFont can also drop cached entries, so references into the caches must be
 * looked up again after it.
 */
#include "TBFreetype.h"

#include "TBError.h"
#include "TBFloatToInt.h"
#include "TBStreamAccess.h"
#include "TBStreamBufferMemory.h"
#include "TBUIImageData.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

namespace
{
constexpr char16_t kDefaultFamily[] = u"Arial MT Std";
// These go into the URL list ahead of the paths TBUIFont reports, and load through the same loop
// in LoadMemoryFonts.
constexpr char16_t const* kDefaultFonts[] = {
    u"#Fonts/ArialMTStd-Bold.otf",
    u"#Fonts/ArialMTStd.otf",
    u"#Fonts/ArialMTStd-BoldItalic.otf",
    u"#Fonts/ArialMTStd-Italic.otf",
};

// The free fonts of the system that stand in for the families the resources name.
struct StandIn
{
    // Compared byte for byte with the family name inside the face; on a match the face is
    // registered under the other name, so requests for that family reach it.
    char const* family;
    char16_t const* as;
};
constexpr StandIn kStandIns[] = {
    {"Liberation Sans", kDefaultFamily},
};

// Entry i: trunc((i / 255)^1.2 x 255). Constant after the first call.
int const* GammaTable()
{
    // The static initialiser runs once, and the table is never freed, so the returned pointer
    // stays good until the process ends. Faint coverage is thinned: entry 128 is 111, while 0 and
    // 255 map to themselves.
    static int const* const table = []
    {
        int* t = new int[256];
        for (int i = 0; i < 256; i++)
            t[i] = int(powf(float(i) / 255.0f, 1.2f) * 255.0f);
        return t;
    }();
    return table;
}

// Calls put(row, x, pixel) for every bitmap pixel that lands inside the image at (dx, dy).
template <class Put>
void ForEachBitmapPixel(FT_Bitmap const& bitmap, int dx, int dy, TBUIImageData& image, Put put)
{
    int const w = image.GetWidth();
    int const h = image.GetHeight();
    TBUIColor* pixels = image.GetPixels();
    // Clipping is done per pixel, so any offset is allowed: with dx = -2 the first two bitmap
    // columns are skipped and column 2 lands in image column 0.
    for (int y = 0; y < int(bitmap.rows); y++)
    {
        int const ty = dy + y;
        if (ty < 0 || ty >= h)
            continue;
        // Rows are stepped by the pitch, not the width, because FreeType may pad them and a
        // one-bit row packs eight pixels into a byte.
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
    // Allocated and never deleted, so code that runs during process exit can still use the engine.
    static TBFreetype& engine = *new TBFreetype();
    return engine;
}

TBString const& TBFreetype::GetDefaultFamily()
{
    static TBString const& family = *new TBString(kDefaultFamily);
    return family;
}

TBFreetype::TBFreetype()
    : m_fontPathCount(0), m_ft(new Library()), m_fallback(nullptr), m_shapers(nullptr), m_endsShaped(false)
{
    // DrawText skips records whose face is kNoFace, so a record not yet laid out draws nothing.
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
    _DropShapers();
    delete m_ft;
}

TBUIFont TBFreetype::_Key(TBUIFont const& font)
{
    // The size is replaced by a constant and flags outside kStyleMask are removed, so requests
    // differing only in those share one face. GetFont therefore has to set the real size on every
    // call.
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
    // Exact names only; -1 means the name settles nothing. "Medium" counts as regular just for
    // memory fonts.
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

int TBFreetype::FaceStyleFlags(FT_Face face, bool memoryFont, bool& named)
{
    // The style name decides first, and named tells the caller so: LoadMemoryFonts lets a face
    // known by name replace one accepted by its weight.
    int const flags = StyleFlags(_StyleName(face), memoryFont);
    named = flags >= 0;
    if (named)
        return flags;
    // The OpenType weight and width classes of a normal and a bold face of normal width; a
    // face without them is known by its name only.
    constexpr FT_UShort kNormalWeight = 400;
    constexpr FT_UShort kBoldWeight = 700;
    constexpr FT_UShort kNormalWidth = 5;
    auto const* os2 = static_cast<TT_OS2 const*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType reports version 0xFFFF when the face has no usable OS/2 table. A face whose style
    // name is "Book" passes with weight 400 and width 5, while weight 600 or a condensed width
    // gives -1 and the face is left out.
    if (os2 == nullptr || os2->version == 0xFFFFu || os2->usWidthClass != kNormalWidth)
        return -1;
    int const slant = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? TBUIFont::Italic : 0;
    if (os2->usWeightClass == kNormalWeight)
        return slant;
    if (os2->usWeightClass == kBoldWeight)
        return TBUIFont::Bold | slant;
    return -1;
}

FT_Int32 TBFreetype::GetLoadFlags(float size)
{
    // The limits are inclusive: size 8 renders one-bit pixels, 8.5 to 14 auto-hinted grey and
    // anything larger unhinted grey. Readers of the bitmap go by its pixel_mode, not by the size.
    if (size <= 8.0f)
        return FT_LOAD_TARGET_MONO | FT_LOAD_RENDER;
    if (size <= 14.0f)
        return FT_LOAD_FORCE_AUTOHINT | FT_LOAD_RENDER;
    return FT_LOAD_NO_HINTING | FT_LOAD_RENDER;
}

// ---- Memory fonts ----

void TBFreetype::_DropMemoryFonts()
{
    // HarfBuzz reads the faces' tables, which close with their buffers.
    _DropShapers();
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
            // The cache owns these images, so they are deleted here and not merely forgotten with
            // the dictionary.
            for (i32 j = 0; j < images.GetCount(); j++)
                images.GetValue(j).Delete();
            m_images.Remove(font);
        }
    }
    m_memoryFonts.RemoveAll();
    m_charGlyphs.RemoveAll();
    m_kerningPairs.RemoveAll();
    // FreeType reads a memory face straight from the caller's bytes without copying them, so the
    // buffers may go only after the FT_Done_Face calls above.
    for (i32 i = 0; i < m_memoryBuffers.GetCount(); i++)
        m_memoryBuffers.GetValue(i).Delete();
    m_memoryBuffers.RemoveAll();
}

u32 TBFreetype::LoadMemoryFonts()
{
    u32 const changes = TBUIFont::GetFontPathChangeCount();
    if (changes == m_fontPathCount)
        return 0;
    // Recorded before loading, so a URL that fails to open or copy is not tried again until the
    // count next changes.
    m_fontPathCount = changes;

    TBTList<TBString> urls;
    for (char16_t const* url : kDefaultFonts)
        urls.Add(TBString(url));
    TBUIFont::GetFontPaths(urls);

    // The old faces must go before the loop, which otherwise would find them under the same keys
    // and keep them in place of the new ones.
    _DropMemoryFonts();

    TBTHashtable<TBString> handled;
    // The faces taken by their weight, which a face of the same style by name replaces.
    TBTHashtable<TBUIFont> byWeight;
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
        // The buffer must outlive every face opened on it. It stays here even if FreeType rejects
        // the bytes, and is deleted at the next drop.
        m_memoryBuffers.Set(url, R<TBStreamBuffer>(buffer));
        FT_Byte const* bytes = buffer->GetData();
        FT_Long const size = FT_Long(buffer->GetSize64());
        FT_Face face = nullptr;
        // Index -1 opens no particular face but reports how many the file holds; the handle must
        // still be released before the real faces are opened.
        if (FT_New_Memory_Face(m_ft->library, bytes, size, -1, &face) != 0)
            continue;
        FT_Long const faceCount = face->num_faces;
        FT_Done_Face(face);
        for (FT_Long index = 0; index < faceCount; index++)
        {
            if (FT_New_Memory_Face(m_ft->library, bytes, size, index, &face) != 0)
                continue;
            bool named = false;
            int const flags = FaceStyleFlags(face, true, named);
            if (flags < 0)
            {
                FT_Done_Face(face);
                continue;
            }
            TBUIFont const key(_FamilyName(face), kKeySize, flags);
            m_memoryFonts.Insert(key);
            int found;
            FT_Face const earlier = m_ft->faces.Get(key, found);
            // The first face of a family and style wins, with one exception: after a face taken as
            // bold by weight 700, one whose style name is "Bold" replaces it. The loser is closed
            // at once, so the table holds one open face per key.
            if (found && named && byWeight.Contains(key))
            {
                FT_Done_Face(earlier);
                found = 0;
            }
            if (found)
                FT_Done_Face(face);
            else
            {
                m_ft->faces.Set(key, face);
                if (named)
                    byWeight.Remove(key);
                else
                    byWeight.Insert(key);
            }
        }
    }
    return 0;
}

// ---- Faces and glyphs ----

u32 TBFreetype::GetFont(TBUIFont const& font, FT_Face& face)
{
    // Done before the lookup, since a reload closes faces that the table would otherwise still
    // return.
    LoadMemoryFonts();
    TBUIFont const key = _Key(font);
    int found;
    face = m_ft->faces.Get(key, found);
    if (!found)
    {
        TBFilePath const& path = m_fontFiles.Get(key, found);
        if (!found)
        {
            // An unknown family is retried once with the default family, keeping size and flags.
            // The comparison ends the recursion: when the default family itself is missing, the
            // call fails.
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
    // Size 12 becomes 912 units, which is 14.25 points and at 64 dpi about 12.67 pixels.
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
    // The flags include rendering, so on success the bitmap is ready in face->glyph. That slot is
    // overwritten by the next glyph loaded from the face, so callers copy what they need straight
    // away.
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
    // The bitmap fields are whole pixels, but the advances are FreeType's 26.6 units: 640 means 10
    // pixels.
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
        // The references are confined to this block because _LoadGlyph below may change m_images.
        TBTDictionary<TBUInteger, R<TBUIImage>>& cache = m_images.GetCreate(font, found);
        R<TBUIImage> const& cached = cache.Get(glyphIndex, found);
        // A stored handle can read null once its image has been deleted; the glyph is then
        // rendered again.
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
    // Needed for one-bit glyphs, where CopyMonoBitmap writes the set pixels and leaves the others
    // as they are.
    data.Clear();
    // Glyphs are stored in opaque white, with coverage in the alpha, so one image serves all text
    // colours; DrawText passes the colour to DrawImage.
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
        // The masks of one font lie end to end in a single byte list, and an entry keeps an offset
        // rather than a pointer because the list may move as it grows. For the same reason the
        // coverage pointer handed out holds only until another glyph of the font is added.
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
    // Offsets are stored as i32, so the list must not outgrow that range; the product is taken in
    // 64 bits so the test itself cannot overflow. A 12 by 16 mask at offset 300 takes 192 bytes,
    // and the next starts at 492.
    if (offset + i64(w) * h > i64(0x7FFFFFFF))
    {
        TBError::Set(__FILE__, __LINE__, "GetGlyphMask.TooLarge") << font.GetFamily() << glyphIndex;
        return 1;
    }
    // A glyph without pixels, such as a space, keeps a null pointer and adds no bytes, yet is
    // still cached below so that it is not loaded again.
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
            // Both kinds end up as one byte per pixel with unpadded rows: one-bit pixels become 0
            // or 255, grey ones go through the gamma table.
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
    // Adding 1 makes the shift by 8 exact at full strength: with alpha 255, coverage 255 gives 255
    // * 256 >> 8 = 255, and with alpha 128 it gives 255 * 129 >> 8 = 128.
    u32 const alpha = (c >> 24) + 1;
    u32 const rgb = c & 0x00FFFFFFu;
    ForEachBitmapPixel(bitmap, dx, dy, image,
                       [&](unsigned char const* row, int x, TBUIColor& pixel)
                       {
                           u32 const a = (u32(gamma[row[x]]) * alpha) >> 8;
                           // The pixel is replaced, not blended, even where coverage is 0, so
                           // whatever the image held under the glyph's box is lost.
                           pixel = TBUIColor((a << 24) | rgb);
                       });
}

void TBFreetype::CopyMonoBitmap(FT_Bitmap const& bitmap, int dx, int dy, TBUIImageData& image,
                                TBUIColor const& color)
{
    ForEachBitmapPixel(bitmap, dx, dy, image,
                       [&](unsigned char const* row, int x, TBUIColor& pixel)
                       {
                           // The leftmost pixel is the highest bit: x = 10 tests bit 0x20 of byte
                           // 1. Clear bits leave the image pixel untouched, unlike the grey copy.
                           if (row[x / 8] & (0x80 >> (x % 8)))
                               pixel = color;
                       });
}
