#include "TBFreetype.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"

#include "TBError.h"
#include "TBStreamFile.h"
#include "TBTextCluster.h"
#include "TBTime.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIPainter.h"
#include "TBUIPainterGDI_TB.h"
#include "Support/TBTestClusterWords.h"
#include "Support/TBTestFreetype.h"
#include "Support/TBTestPainter.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/time.h>
#include <vector>

namespace
{
std::string const kLiberation = "/usr/share/fonts/truetype/liberation2/";
std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::string const& DataHome()
{
    return TBTestDataHome();
}

TBFreetype& Engine()
{
    return TBTestEngine();
}

std::string CachePath()
{
    return TBTestUTF8(TBFilePath::GetApplicationDataDirectory(u"Tallowbrook") + u"fontcache.xml");
}

// The same file opened by FreeType directly, at the size the engine sets.
class DirectFace
{
public:
    DirectFace(std::string const& path, float size)
    {
        EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
        EXPECT_EQ(FT_New_Face(m_library, path.c_str(), 0, &face), 0) << path;
        if (face)
        {
            EXPECT_EQ(FT_Set_Char_Size(face, FT_F26Dot6(size * 76.0f), FT_F26Dot6(size * 76.0f), 64, 64), 0);
        }
    }
    ~DirectFace()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(m_library);
    }
    FT_Face face = nullptr;

private:
    FT_Library m_library = nullptr;
};

// Pen positions of the text, in whole pixels after kerning, as the layout rule places them.
std::vector<float> DirectPenPositions(DirectFace& d, std::u16string const& text, float size)
{
    std::vector<float> xs;
    long x64 = 0;
    for (size_t i = 0; i < text.size(); i++)
    {
        FT_UInt const g = FT_Get_Char_Index(d.face, text[i]);
        xs.push_back(float(x64) / 64.0f);
        if (g != 0)
        {
            EXPECT_EQ(FT_Load_Glyph(d.face, g, TBFreetype::GetLoadFlags(size)), 0);
            x64 += d.face->glyph->advance.x;
        }
        if (i + 1 == text.size())
            break;
        FT_Vector k = {0, 0};
        FT_Get_Kerning(d.face, g, FT_Get_Char_Index(d.face, text[i + 1]), FT_KERNING_DEFAULT, &k);
        x64 += k.x;
        long const rest = x64 % 64;
        x64 = x64 / 64 * 64 + (rest >= 32 ? 64 : 0);
    }
    return xs;
}

struct Laid
{
    std::vector<TBFreetype::LayoutGlyph> glyphs;
    int lines = 0;
    TBTList<TBPoint2> starts;
    TBTList<TBPoint2> ends;
};

Laid Layout(TBUIFont const& font, std::u16string const& text, TBRect const& rect, int flags, bool wrap)
{
    Laid laid;
    laid.glyphs.resize(text.size() + 1);
    int count = int(text.size());
    EXPECT_EQ(Engine().LayoutGlyphs(font, TBTestText(text), laid.glyphs.data(), count), 0u);
    laid.glyphs.resize(size_t(count));
    Engine().LayoutLines(font, laid.glyphs.data(), count, rect, flags, wrap, laid.lines, laid.starts,
                         laid.ends);
    return laid;
}

float LineWidth(TBUIFont const& font, std::u16string const& text)
{
    TBVector2 size(0.0f, 0.0f);
    EXPECT_EQ(Engine().MeasureText(font, TBTestText(text), size), 0u);
    return size.x;
}

TBUIFont Arial(float size = 12.0f, int flags = 0)
{
    return TBUIFont(u"Arial MT Std", size, flags);
}

// Draws glyph images into a pixel buffer and records what it was asked to draw.
class GlyphRecordingPainter : public TBTestPainter
{
public:
    explicit GlyphRecordingPainter(int w, int h)
    {
        EXPECT_EQ(pixels.Create(w, h), 0u);
        pixels.Clear();
        EXPECT_EQ(ApplyState(), 0u);
    }
    u32 DrawImage(R<TBUIImage> const& image, TBRect const& source, TBRect const& dest, int mode,
                  TBUIColor const& color) override
    {
        images.push_back(dest);
        imageColors.push_back(color.GetValue());
        pixels.BitBlt(image->GetData(), source, dest, mode == 0 ? TBUIImageData::kModeBlend : mode, color,
                      nullptr);
        return 0;
    }
    u32 DrawLine(TBPoint2 const& from, TBPoint2 const& to, float width) override
    {
        lines.push_back({from, to, width, GetColor().GetValue()});
        return 0;
    }
    TBRect GetBounds() override { return TBRect(0.0f, 0.0f, pixels.GetSize().x, pixels.GetSize().y); }

    struct Line
    {
        TBPoint2 from, to;
        float width;
        u32 color;
    };
    TBUIImageData pixels;
    std::vector<TBRect> images;
    std::vector<u32> imageColors;
    std::vector<Line> lines;
};

void SetModificationTime(std::string const& path, time_t seconds)
{
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}
} // namespace

// ---- Faces ----

TEST(TBFreetypeTest, DefaultFamilyComesFromTheResourceFontsInEachStyle)
{
    struct Case
    {
        int flags;
        char const* style;
    } const cases[] = {{0, "Regular"},
                       {TBUIFont::Bold, "Bold"},
                       {TBUIFont::Italic, "Italic"},
                       {TBUIFont::Bold | TBUIFont::Italic, "Bold Italic"}};
    for (Case const& c : cases)
    {
        FT_Face face = nullptr;
        ASSERT_EQ(Engine().GetFont(Arial(12.0f, c.flags), face), 0u) << TBTestErrorId();
        ASSERT_NE(face, nullptr);
        EXPECT_STREQ(face->family_name, "Liberation Sans");
        EXPECT_STREQ(face->style_name, c.style);
    }
}

TEST(TBFreetypeTest, UnknownFamilyIsServedByTheDefaultInSizeAndStyle)
{
    FT_Face fallback = nullptr, direct = nullptr;
    ASSERT_EQ(Engine().GetFont(TBUIFont(u"Tahoma", 20.0f, TBUIFont::Bold), fallback), 0u);
    EXPECT_STREQ(fallback->style_name, "Bold");
    ASSERT_EQ(Engine().GetFont(Arial(20.0f, TBUIFont::Bold), direct), 0u);
    EXPECT_EQ(fallback, direct);
    // Size 20 at 76/72 pixel per point.
    EXPECT_EQ(direct->size->metrics.x_ppem, 21);
}

TEST(TBFreetypeTest, DecorationAndSizeShareOneFaceButNotTheCaches)
{
    FT_Face plain = nullptr, decorated = nullptr, large = nullptr;
    ASSERT_EQ(Engine().GetFont(Arial(12.0f), plain), 0u);
    ASSERT_EQ(Engine().GetFont(Arial(12.0f, TBUIFont::Underlined | TBUIFont::Strikethrough), decorated), 0u);
    ASSERT_EQ(Engine().GetFont(Arial(24.0f), large), 0u);
    EXPECT_EQ(plain, decorated);
    EXPECT_EQ(plain, large);

    FT_UInt const glyph = FT_Get_Char_Index(plain, u'W');
    TBFreetype::CharMetrics small, big;
    ASSERT_EQ(Engine().GetCharMetrics(Arial(12.0f), glyph, small), 0u);
    ASSERT_EQ(Engine().GetCharMetrics(Arial(24.0f), glyph, big), 0u);
    EXPECT_GT(big.advanceX, small.advanceX + 64 * 5);
    R<TBUIImage> a, b, c;
    ASSERT_EQ(Engine().GetGlyphImage(Arial(12.0f), glyph, a), 0u);
    ASSERT_EQ(Engine().GetGlyphImage(Arial(24.0f), glyph, b), 0u);
    ASSERT_EQ(Engine().GetGlyphImage(Arial(12.0f), glyph, c), 0u);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a.Get(), c.Get());
    EXPECT_GT(b->GetSize().y, a->GetSize().y);
}

TEST(TBFreetypeTest, MetricsAndImagesMatchFreetypeCalledDirectly)
{
    for (float size : {8.0f, 12.0f, 14.0f, 14.5f, 30.0f})
    {
        DirectFace d(kLiberation + "LiberationSans-Regular.ttf", size);
        for (char16_t ch : std::u16string(u"AgW%j"))
        {
            FT_UInt const glyph = FT_Get_Char_Index(d.face, ch);
            ASSERT_EQ(FT_Load_Glyph(d.face, glyph, TBFreetype::GetLoadFlags(size)), 0);
            FT_GlyphSlot slot = d.face->glyph;
            TBFreetype::CharMetrics m;
            ASSERT_EQ(Engine().GetCharMetrics(Arial(size), glyph, m), 0u);
            EXPECT_EQ(m.left, slot->bitmap_left);
            EXPECT_EQ(m.top, slot->bitmap_top);
            EXPECT_EQ(m.width, int(slot->bitmap.width));
            EXPECT_EQ(m.height, int(slot->bitmap.rows));
            EXPECT_EQ(m.advanceX, slot->advance.x) << size << " " << char(ch);
            EXPECT_EQ(m.advanceY, slot->advance.y);

            R<TBUIImage> image;
            ASSERT_EQ(Engine().GetGlyphImage(Arial(size), glyph, image), 0u);
            TBUIImageData const& data = image->GetData();
            ASSERT_EQ(data.GetWidth(), int(slot->bitmap.width));
            ASSERT_EQ(data.GetHeight(), int(slot->bitmap.rows));
            bool const mono = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
            EXPECT_EQ(mono, size <= 8.0f);
            int inked = 0;
            for (int y = 0; y < data.GetHeight(); y++)
                for (int x = 0; x < data.GetWidth(); x++)
                {
                    unsigned char const* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
                    u32 expected;
                    if (mono)
                        expected = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0u;
                    else
                    {
                        int const g = int(powf(float(row[x]) / 255.0f, 1.2f) * 255.0f);
                        expected = row[x] ? (u32((g * 256) >> 8) << 24) | 0x00FFFFFFu : 0x00FFFFFFu;
                    }
                    u32 const got = data.GetPixels()[y * data.GetWidth() + x].GetValue();
                    if (!mono && row[x] == 0)
                        EXPECT_EQ(got >> 24, 0u);
                    else
                        ASSERT_EQ(got, expected) << size << " " << char(ch) << " " << x << "," << y;
                    inked += (got >> 24) != 0;
                }
            EXPECT_GT(inked, 0);
        }
    }
}

TEST(TBFreetypeTest, LoadFlagsFollowTheSize)
{
    EXPECT_EQ(TBFreetype::GetLoadFlags(8.0f), FT_LOAD_TARGET_MONO | FT_LOAD_RENDER);
    EXPECT_EQ(TBFreetype::GetLoadFlags(8.01f), FT_LOAD_FORCE_AUTOHINT | FT_LOAD_RENDER);
    EXPECT_EQ(TBFreetype::GetLoadFlags(14.0f), FT_LOAD_FORCE_AUTOHINT | FT_LOAD_RENDER);
    EXPECT_EQ(TBFreetype::GetLoadFlags(14.5f), FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
    // Monochrome glyphs have only two alpha values; hinted and unhinted ones have shades.
    FT_Face face = nullptr;
    ASSERT_EQ(Engine().GetFont(Arial(8.0f), face), 0u);
    FT_UInt const glyph = FT_Get_Char_Index(face, u'@');
    for (float size : {8.0f, 14.0f, 14.5f})
    {
        R<TBUIImage> image;
        ASSERT_EQ(Engine().GetGlyphImage(Arial(size), glyph, image), 0u);
        bool shaded = false;
        TBUIImageData const& data = image->GetData();
        for (int i = 0; i < data.GetWidth() * data.GetHeight(); i++)
        {
            u32 const a = data.GetPixels()[i].GetValue() >> 24;
            shaded = shaded || (a != 0 && a != 0xFF);
        }
        EXPECT_EQ(shaded, size > 8.0f) << size;
    }
}

TEST(TBFreetypeTest, StyleNames)
{
    EXPECT_EQ(TBFreetype::StyleFlags(u"Regular", false), 0);
    EXPECT_EQ(TBFreetype::StyleFlags(u"Bold", false), TBUIFont::Bold);
    EXPECT_EQ(TBFreetype::StyleFlags(u"Italic", true), TBUIFont::Italic);
    EXPECT_EQ(TBFreetype::StyleFlags(u"Bold Italic", false), TBUIFont::Bold | TBUIFont::Italic);
    EXPECT_EQ(TBFreetype::StyleFlags(u"Medium", true), 0);
    EXPECT_EQ(TBFreetype::StyleFlags(u"Medium", false), -1);
    EXPECT_EQ(TBFreetype::StyleFlags(u"Book", true), -1);
    EXPECT_EQ(TBFreetype::StyleFlags(u"Bold Oblique", true), -1);
}

// ---- Memory fonts from registered URLs ----

TEST(TBFreetypeTest, RegisteredFontFilesLoadAtTheNextRequestAndOnlyWhenNew)
{
    FT_Face face = nullptr;
    ASSERT_EQ(Engine().GetFont(Arial(12.0f), face), 0u);
    FT_UInt const glyph = FT_Get_Char_Index(face, u'Q');
    R<TBUIImage> before;
    ASSERT_EQ(Engine().GetGlyphImage(Arial(12.0f), glyph, before), 0u);

    // A URL already in the set changes nothing: the cached image stays alive.
    TBUIFont::AddFontPath(TBTestString(kLiberation + "LiberationSans-Regular.ttf"));
    TBUIFont::AddFontPath(TBTestString(kLiberation + "LiberationSans-Regular.ttf"));
    ASSERT_EQ(Engine().GetFont(Arial(12.0f), face), 0u);
    R<TBUIImage> again;
    ASSERT_EQ(Engine().GetGlyphImage(Arial(12.0f), glyph, again), 0u);
    u32 const count = TBUIFont::GetFontPathChangeCount();
    TBUIFont::AddFontPath(TBTestString(kLiberation + "LiberationSans-Regular.ttf"));
    EXPECT_EQ(TBUIFont::GetFontPathChangeCount(), count);
    ASSERT_EQ(Engine().GetFont(Arial(12.0f), face), 0u);
    EXPECT_TRUE(again);

    // "DejaVu Sans Bold" is registered, and plain DejaVu Sans, whose regular face is named "Book",
    // by its weight.
    TBUIFont const dejavu(u"DejaVu Sans", 12.0f, TBUIFont::Bold);
    TBUIFont::AddFontPath(TBTestString(kDejaVu + "DejaVuSans-Bold.ttf"));
    TBUIFont::AddFontPath(TBTestString(kDejaVu + "DejaVuSans.ttf"));
    EXPECT_TRUE(again); // nothing reloads before the next request
    ASSERT_EQ(Engine().GetFont(dejavu, face), 0u);
    EXPECT_FALSE(again); // the memory fonts' images went with the reload
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    EXPECT_STREQ(face->style_name, "Bold");
    ASSERT_EQ(Engine().GetFont(TBUIFont(u"DejaVu Sans", 12.0f, 0), face), 0u);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    EXPECT_STREQ(face->style_name, "Book");
    // The same family and style from a second file keeps the resource's face.
    ASSERT_EQ(Engine().GetFont(Arial(12.0f), face), 0u);
    EXPECT_STREQ(face->family_name, "Liberation Sans");
    EXPECT_EQ(face->num_faces, 1);
}

TEST(TBFreetypeTest, DamagedAndMissingFontURLsAreSkipped)
{
    TBTestTempDir dir;
    std::string const font = TBTestReadFile(kDejaVu + "DejaVuSerif-Italic.ttf");
    ASSERT_GT(font.size(), 4096u);
    TBTestWriteFile(dir.File("Truncated.ttf"), font.substr(0, 12));
    TBTestWriteFile(dir.File("Garbage.ttf"), std::string(4096, 'x'));
    TBUIFont::AddFontPath(TBTestString(dir.File("Truncated.ttf")));
    TBUIFont::AddFontPath(TBTestString(dir.File("Garbage.ttf")));
    TBUIFont::AddFontPath(TBTestString(dir.File("Missing.ttf")));
    TBUIFont::AddFontPath(TBTestString(kDejaVu + "DejaVuSans-Bold.ttf"));
    FT_Face face = nullptr;
    // None of them registers a face, and the other fonts still load.
    ASSERT_EQ(Engine().GetFont(TBUIFont(u"DejaVu Serif", 12.0f, TBUIFont::Italic), face), 0u);
    EXPECT_STREQ(face->family_name, "Liberation Sans");
    ASSERT_EQ(Engine().GetFont(TBUIFont(u"DejaVu Sans", 12.0f, TBUIFont::Bold), face), 0u);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
}

// ---- Font cache ----

class TBFreetypeCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Engine();
        TBTestTempDir::Run("mkdir -p '" +
                           TBTestUTF8(TBFilePath::GetApplicationDataDirectory(u"Tallowbrook")) + "'");
    }
    void TearDown() override { Engine().GetFontFolders().RemoveAll(); }

    u32 Pass(std::string const& folder)
    {
        Engine().GetFontFolders().RemoveAll();
        Engine().GetFontFolders().Add(TBTestString(folder));
        return Engine().LoadFontCache();
    }

    static TBXmlDom ReadCache()
    {
        TBXmlDom dom;
        TBStreamFile file;
        EXPECT_EQ(file.OpenRead(TBTestString(CachePath())), 0u);
        EXPECT_EQ(TBXmlParser::Parse(file, dom), 0u);
        EXPECT_EQ(file.Close(), 0u);
        return dom;
    }
};

TEST_F(TBFreetypeCacheTest, WrittenThenReadBackAndRescannedWhenAFileChanges)
{
    TBTestTempDir dir;
    ASSERT_EQ(TBTestTempDir::Run("cp " + kDejaVu + "DejaVuSerif-Bold.ttf " + kDejaVu + "DejaVuSans.ttf '" +
                                 dir.Path() + "'"),
              0);
    TBTestWriteFile(dir.File("notes.txt"), "not a font");
    std::string const serif = dir.File("DejaVuSerif-Bold.ttf");
    SetModificationTime(serif, 1500000000);

    ASSERT_EQ(Pass(dir.Path()), 0u);
    TBXmlDom dom = ReadCache();
    EXPECT_EQ(TBTestUTF8(dom.name), "fontfiles");
    // Both fonts are seen; the text file is not a font; "Book" is the regular face by its weight.
    ASSERT_EQ(dom.children.GetCount(), 2);
    TBXmlDom const* serifEntry = nullptr;
    for (i32 i = 0; i < dom.children.GetCount(); i++)
    {
        EXPECT_EQ(TBTestUTF8(dom.children[i].name), "fontfile");
        if (TBTestUTF8(dom.children[i].attributes.Get(u"path")) == serif)
            serifEntry = &dom.children[i];
        else
        {
            ASSERT_EQ(dom.children[i].children.GetCount(), 1);
            EXPECT_EQ(TBTestUTF8(dom.children[i].children[0].text), "DejaVu Sans,12.000000");
            EXPECT_EQ(TBTestUTF8(dom.children[i].children[0].attributes.Get(u"byweight")), "1");
        }
    }
    ASSERT_NE(serifEntry, nullptr);
    TBTime stored;
    ASSERT_EQ(stored.FromString(serifEntry->attributes.Get(u"lmt")), 0u);
    EXPECT_TRUE(stored == TBFilePath(TBTestString(serif)).GetLastModificationTime());
    ASSERT_EQ(serifEntry->children.GetCount(), 1);
    EXPECT_EQ(TBTestUTF8(serifEntry->children[0].name), "font");
    EXPECT_EQ(TBTestUTF8(serifEntry->children[0].text), "DejaVu Serif,12.000000,bold");
    EXPECT_EQ(TBTestUTF8(serifEntry->children[0].attributes.Get(u"indice")), "0");

    FT_Face face = nullptr;
    ASSERT_EQ(Engine().GetFont(TBUIFont(u"DejaVu Serif", 15.0f, TBUIFont::Bold | TBUIFont::Underlined), face),
              0u);
    EXPECT_STREQ(face->family_name, "DejaVu Serif");

    // An unchanged file is taken from the cache as it stands, not reopened.
    std::string text = TBTestReadFile(CachePath());
    size_t at = text.find("DejaVu Serif,12.000000,bold");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, strlen("DejaVu Serif"), "Cached Serif");
    TBTestWriteFile(CachePath(), text);
    ASSERT_EQ(Pass(dir.Path()), 0u);
    EXPECT_NE(TBTestReadFile(CachePath()).find("Cached Serif,12.000000,bold"), std::string::npos);
    ASSERT_EQ(Engine().GetFont(TBUIFont(u"Cached Serif", 12.0f, TBUIFont::Bold), face), 0u);
    EXPECT_STREQ(face->family_name, "DejaVu Serif");

    // A changed modification time rescans the file.
    SetModificationTime(serif, 1600000000);
    ASSERT_EQ(Pass(dir.Path()), 0u);
    std::string const rescanned = TBTestReadFile(CachePath());
    EXPECT_EQ(rescanned.find("Cached Serif"), std::string::npos);
    EXPECT_NE(rescanned.find("DejaVu Serif,12.000000,bold"), std::string::npos);
}

// A family's regular face is found whatever its style is called ("Book" here), beside its
// condensed and light faces; the bold and slanted faces keep theirs, and a family whose regular
// face is called "Regular" is served as before.
TEST_F(TBFreetypeCacheTest, EachStyleFindsItsFaceWhateverTheRegularIsCalled)
{
    TBTestTempDir dir;
    ASSERT_EQ(TBTestTempDir::Run("cp " + kDejaVu + "DejaVuSans*.ttf " + kLiberation +
                                 "LiberationSerif-*.ttf '" + dir.Path() + "'"),
              0);
    // Written by the rules before: DejaVuSans.ttf was scanned and registered nothing.
    TBTestWriteFile(
        CachePath(),
        "<fontfiles><fontfile path=\"" + dir.File("DejaVuSans.ttf") + "\" lmt=\"" +
            TBTestUTF8(
                TBFilePath(TBTestString(dir.File("DejaVuSans.ttf"))).GetLastModificationTime().ToString()) +
            "\"/></fontfiles>");
    ASSERT_EQ(Pass(dir.Path()), 0u);
    struct Request
    {
        char16_t const* family;
        int flags;
        char const* style;
    };
    Request const requests[] = {
        {u"DejaVu Sans", 0, "Book"},
        {u"DejaVu Sans", TBUIFont::Bold, "Bold"},
        {u"DejaVu Sans", TBUIFont::Italic, "Oblique"},
        {u"DejaVu Sans", TBUIFont::Bold | TBUIFont::Italic, "Bold Oblique"},
        {u"Liberation Serif", 0, "Regular"},
        {u"Liberation Serif", TBUIFont::Bold, "Bold"},
        {u"Liberation Serif", TBUIFont::Italic, "Italic"},
        {u"Liberation Serif", TBUIFont::Bold | TBUIFont::Italic, "Bold Italic"},
    };
    for (Request const& r : requests)
    {
        TBUIFont const font(r.family, 14.0f, r.flags | TBUIFont::Underlined);
        SCOPED_TRACE(TBTestUTF8(font.ToString()));
        FT_Face face = nullptr;
        ASSERT_EQ(Engine().GetFont(font, face), 0u);
        EXPECT_EQ(TBTestString(face->family_name), TBString(r.family));
        EXPECT_STREQ(face->style_name, r.style);
        EXPECT_EQ(face->style_flags & FT_STYLE_FLAG_ITALIC,
                  (r.flags & TBUIFont::Italic) ? FT_STYLE_FLAG_ITALIC : 0);
    }
    // The regular face is the normal one, not the condensed or the light one, whatever the order
    // of the folder.
    DirectFace book(kDejaVu + "DejaVuSans.ttf", 14.0f);
    FT_Face face = nullptr;
    ASSERT_EQ(Engine().GetFont(TBUIFont(u"DejaVu Sans", 14.0f, 0), face), 0u);
    ASSERT_NE(book.face, nullptr);
    EXPECT_EQ(face->num_glyphs, book.face->num_glyphs);
    EXPECT_EQ(face->max_advance_width, book.face->max_advance_width);
}

TEST_F(TBFreetypeCacheTest, EntriesOutsideTheFoldersAreDroppedAndDamagedCachesIgnored)
{
    TBTestTempDir dir;
    ASSERT_EQ(TBTestTempDir::Run("cp " + kDejaVu + "DejaVuSansMono-Bold.ttf '" + dir.Path() + "'"), 0);
    std::string const outside =
        "<?xml version=\"1.0\"?><fontfiles><fontfile path=\"/nowhere/Gone.ttf\" "
        "lmt=\"x\"><font indice=\"3\">Gone,12.000000</font></fontfile><other/></fontfiles>";
    std::string const damaged[] = {
        outside,
        "<fontfiles><fontfile path=",
        std::string("\0\xff\xfe garbage", 12),
        "<fontfiles><fontfile><font indice=\"zz\">,,,,</font></fontfile></fontfiles>",
        "",
    };
    for (std::string const& cache : damaged)
    {
        TBTestWriteFile(CachePath(), cache);
        ASSERT_EQ(Pass(dir.Path()), 0u);
        std::string const written = TBTestReadFile(CachePath());
        EXPECT_EQ(written.find("Gone"), std::string::npos);
        EXPECT_NE(written.find("DejaVu Sans Mono,12.000000,bold"), std::string::npos);
        TBXmlDom dom = ReadCache();
        EXPECT_EQ(dom.children.GetCount(), 1);
    }
    // With no folder the cache holds only its root.
    Engine().GetFontFolders().RemoveAll();
    ASSERT_EQ(Engine().LoadFontCache(), 0u);
    TBXmlDom dom = ReadCache();
    EXPECT_EQ(TBTestUTF8(dom.name), "fontfiles");
    EXPECT_EQ(dom.children.GetCount(), 0);
}

TEST_F(TBFreetypeCacheTest, UnwritableCacheFailsTheRun)
{
    std::string const saved = DataHome();
    TBTestTempDir dir;
    TBTestWriteFile(dir.File("file"), "x");
    // The data home lies below a file: the cache folder cannot exist.
    setenv("XDG_DATA_HOME", dir.File("file").c_str(), 1);
    Engine().GetFontFolders().RemoveAll();
    EXPECT_EQ(Engine().LoadFontCache(), 1u);
    EXPECT_NE(TBTestErrorId(), "(no error)");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
    TBTestClearErrors();
}

TEST_F(TBFreetypeCacheTest, FontFileThatNoLongerOpensFailsWithARecord)
{
    TBTestTempDir dir;
    std::string const path = dir.File("DejaVuSansMono-BoldOblique.ttf");
    ASSERT_EQ(TBTestTempDir::Run("cp " + kDejaVu + "DejaVuSerif-BoldItalic.ttf '" + path + "'"), 0);
    ASSERT_EQ(Pass(dir.Path()), 0u);
    // Damaged after the scan, before the first request opens it.
    TBTestWriteFile(path, std::string(64, '\0'));
    FT_Face face = nullptr;
    TBTestClearErrors();
    EXPECT_EQ(Engine().GetFont(TBUIFont(u"DejaVu Serif", 12.0f, TBUIFont::Bold | TBUIFont::Italic), face),
              1u);
    EXPECT_EQ(TBTestErrorId(), "GetFont.FT_New_Face");
    EXPECT_EQ(TBTestErrorArg(0), "DejaVu Serif");
    EXPECT_NE(TBTestErrorArg(1), "0");
    TBTestClearErrors();
}

// ---- Layout ----

TEST(TBFreetypeLayoutTest, PenPositionsAndKerningMatchFreetype)
{
    // DejaVu Sans Bold has a kerning table; the resource font is checked as well.
    TBUIFont::AddFontPath(TBTestString(kDejaVu + "DejaVuSans-Bold.ttf"));
    struct Case
    {
        TBUIFont font;
        std::string file;
    } const cases[] = {
        {TBUIFont(u"DejaVu Sans", 13.0f, TBUIFont::Bold), kDejaVu + "DejaVuSans-Bold.ttf"},
        {TBUIFont(u"DejaVu Sans", 22.0f, TBUIFont::Bold), kDejaVu + "DejaVuSans-Bold.ttf"},
        {Arial(12.0f), kLiberation + "LiberationSans-Regular.ttf"},
        {Arial(7.0f, TBUIFont::Italic), kLiberation + "LiberationSans-Italic.ttf"},
    };
    std::u16string const text = u"AVAWAY To. Yo Wa LT";
    for (Case const& c : cases)
    {
        DirectFace d(c.file, c.font.GetSize());
        std::vector<float> const expected = DirectPenPositions(d, text, c.font.GetSize());
        Laid laid = Layout(c.font, text, TBRect(0, 0, 100000, 100000), TBAlignLeft | TBAlignTop, false);
        ASSERT_EQ(laid.glyphs.size(), text.size());
        for (size_t i = 0; i < text.size(); i++)
        {
            EXPECT_EQ(laid.glyphs[i].x, expected[i]) << i;
            EXPECT_EQ(laid.glyphs[i].ch, text[i]);
            EXPECT_EQ(laid.glyphs[i].glyphIndex, FT_Get_Char_Index(d.face, text[i]));
        }
    }
    // The pair really kerns in that face.
    DirectFace d(kDejaVu + "DejaVuSans-Bold.ttf", 22.0f);
    ASSERT_TRUE(FT_HAS_KERNING(d.face));
    FT_Vector k = {0, 0};
    FT_Get_Kerning(d.face, FT_Get_Char_Index(d.face, u'A'), FT_Get_Char_Index(d.face, u'V'),
                   FT_KERNING_DEFAULT, &k);
    EXPECT_LT(k.x, 0);
}

TEST(TBFreetypeLayoutTest, BaselineAndBoxes)
{
    TBUIFont const font = Arial(16.0f);
    FT_Face face = nullptr;
    ASSERT_EQ(Engine().GetFont(font, face), 0u);
    Laid laid = Layout(font, u"Hg", TBRect(0, 0, 1000, 1000), TBAlignLeft | TBAlignTop, false);
    ASSERT_EQ(laid.glyphs.size(), 2u);
    float const s = 16.0f * 1.08f * 76.0f;
    float const baseline =
        float(int(float(face->height + face->descender) * s / float(face->height))) / 64.0f;
    TBFreetype::CharMetrics m;
    ASSERT_EQ(Engine().GetCharMetrics(font, laid.glyphs[1].glyphIndex, m), 0u);
    TBFreetype::LayoutGlyph const& g = laid.glyphs[1];
    EXPECT_EQ(g.y, baseline);
    EXPECT_EQ(g.box, TBRect(g.x + float(m.left), g.y - float(m.top), g.x + float(m.left + m.width),
                            g.y - float(m.top) + float(m.height)));
    EXPECT_EQ(laid.lines, 1);
}

// A control character that no face draws: characters missing from every face are the fallback
// tests' concern.
TEST(TBFreetypeLayoutTest, CodeUnitWithoutGlyphTakesNoRoomAndIsNotDrawn)
{
    TBUIFont const font = Arial(12.0f);
    Laid with = Layout(font, u"ab\u0001cd", TBRect(0, 0, 1000, 100), TBAlignLeft | TBAlignTop, false);
    Laid without = Layout(font, u"abcd", TBRect(0, 0, 1000, 100), TBAlignLeft | TBAlignTop, false);
    ASSERT_EQ(with.glyphs.size(), 5u);
    EXPECT_EQ(with.glyphs[2].glyphIndex, 0u);
    EXPECT_EQ(with.glyphs[2].face, TBFreetype::kNoFace);
    EXPECT_EQ(with.glyphs[2].box.GetWidth(), 0.0f);
    EXPECT_EQ(with.glyphs[2].x, without.glyphs[2].x);
    EXPECT_EQ(with.glyphs[4].x, without.glyphs[3].x);
    EXPECT_EQ(LineWidth(font, u"ab\u0001cd"), LineWidth(font, u"abcd"));

    GlyphRecordingPainter painter(200, 40);
    ASSERT_EQ(Engine().DrawText(painter, TBUIColor(0xFF000000u), font, u"ab\u0001cd", TBRect(0, 0, 200, 40),
                                TBAlignLeft | TBAlignTop, false),
              0u);
    EXPECT_EQ(painter.images.size(), 4u);
}

TEST(TBFreetypeLayoutTest, LineBreaking)
{
    TBUIFont const font = Arial(12.0f);
    float const oneTwo = LineWidth(font, u"one two");
    float const one = LineWidth(font, u"one ");
    float const partial = LineWidth(font, u"bbbb cc");
    struct Case
    {
        char const* name;
        std::u16string text;
        float width;
        bool wrap;
        int lines;
        std::vector<int> lineOf; // per record
    } const cases[] = {
        {"fits", u"one two", oneTwo + 5, true, 1, {0, 0, 0, 0, 0, 0, 0}},
        {"wraps at the space", u"one two", oneTwo - 3, true, 2, {0, 0, 0, 0, 1, 1, 1}},
        {"no wrap", u"one two", oneTwo - 3, false, 1, {0, 0, 0, 0, 0, 0, 0}},
        {"two newlines give one break", u"one\n\ntwo", 1000, true, 2, {0, 0, 0, 0, 0, 1, 1, 1}},
        {"newline", u"a\nb", 1000, false, 2, {0, 0, 1}},
        {"three lines", u"one two one", one + 2, true, 3, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2}},
        // The first letters of the last word fit the second line, then it moves on (to a line it
        // fits: a word wider than the line breaks inside, below).
        {"word moves back", u"aaaa bbbb cccc", partial, true, 3, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Laid laid =
            Layout(font, c.text, TBRect(10, 20, 10 + c.width, 1000), TBAlignLeft | TBAlignTop, c.wrap);
        EXPECT_EQ(laid.lines, c.lines);
        ASSERT_EQ(laid.glyphs.size(), c.lineOf.size());
        for (size_t i = 0; i < c.lineOf.size(); i++)
            EXPECT_EQ(laid.glyphs[i].line, c.lineOf[i]) << i;
        ASSERT_EQ(laid.starts.GetCount(), c.lines);
        // Every line starts at the left edge, one line height below the one before.
        float const lineHeight = float(int(12.0f * 1.08f * 76.0f * 0.015625f));
        for (int l = 0; l < c.lines; l++)
        {
            EXPECT_EQ(laid.starts[l].x, 10.0f);
            EXPECT_EQ(laid.starts[l].y, 20.0f + float(l) * lineHeight);
        }
        // Within a line the glyphs keep their single-line distances.
        Laid single = Layout(font, c.text, TBRect(0, 0, 100000, 1000), TBAlignLeft | TBAlignTop, false);
        for (size_t i = 0; i < laid.glyphs.size(); i++)
        {
            size_t first = i;
            while (first > 0 && laid.glyphs[first - 1].line == laid.glyphs[i].line)
                first--;
            if (laid.glyphs[i].glyphIndex == 0 || laid.glyphs[first].glyphIndex == 0)
                continue;
            EXPECT_EQ(laid.glyphs[i].x - laid.glyphs[first].x, single.glyphs[i].x - single.glyphs[first].x)
                << i;
        }
        for (TBFreetype::LayoutGlyph const& g : laid.glyphs)
        {
            if (g.glyphIndex == 0 || g.ch == 32)
                continue;
            bool first = true;
            for (TBFreetype::LayoutGlyph const& h : laid.glyphs)
                if (&h < &g && h.line == g.line && h.glyphIndex != 0)
                    first = false;
            if (first)
            {
                EXPECT_EQ(g.x, 10.0f) << char(g.ch);
            }
        }
    }
    // The space that ends a wrapped line stays on it and counts in its width.
    Laid laid = Layout(font, u"one two", TBRect(0, 0, oneTwo - 3, 1000), TBAlignLeft | TBAlignTop, true);
    EXPECT_EQ(laid.glyphs[3].line, 0);
    EXPECT_EQ(laid.ends[0].x, laid.glyphs[3].box.right);
    EXPECT_LE(laid.ends[1].x, oneTwo - 3);
}

// A word wider than the line (a long URL) breaks inside it, before the first glyph that would end
// past the width, so that all of it can be read: each of its lines is as full as it can be, no
// glyph ends past the width but one that stands alone on its line, a word after a space or a
// line break starts a line of its own, and measuring and the caret agree with the lines.
TEST(TBFreetypeLayoutTest, AWordWiderThanTheLineBreaksInside)
{
    TBUIFont const font = Arial(12.0f);
    std::u16string const url = u"https://tb-install.s3.eu-west-1.amazonaws.com/release/1.0/data.bin";
    float const lineHeight = float(int(12.0f * 1.08f * 76.0f * 0.015625f));
    struct Case
    {
        char const* name;
        std::u16string text;
        float width;
        size_t word; // where the wide word starts
    } const cases[] = {
        {"alone", url, 60, 0},
        {"after a word and a space", u"Failed: " + url, LineWidth(font, u"Failed: ") + 40, 8},
        {"after a line break", u"a\nonetwothreefourfive", 30, 2},
        {"no glyph fits", u"WWW", 3, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBRect const rect(10, 20, 10 + c.width, 1000);
        Laid laid = Layout(font, c.text, rect, TBAlignLeft | TBAlignTop, true);
        Laid single = Layout(font, c.text, TBRect(0, 0, 100000, 1000), TBAlignLeft | TBAlignTop, false);
        ASSERT_EQ(laid.glyphs.size(), c.text.size());
        int const first = laid.glyphs[c.word].line;
        if (c.word > 0)
        {
            EXPECT_EQ(first, laid.glyphs[c.word - 1].line + 1);
        }
        EXPECT_GE(laid.glyphs.back().line, first + 2) << "not broken inside the word";
        EXPECT_EQ(laid.lines, laid.glyphs.back().line + 1);
        size_t lineStart = c.word;
        for (size_t i = c.word; i < laid.glyphs.size(); i++)
        {
            TBFreetype::LayoutGlyph const& g = laid.glyphs[i];
            if (i > c.word && g.line != laid.glyphs[i - 1].line)
            {
                EXPECT_EQ(g.line, laid.glyphs[i - 1].line + 1) << i;
                // The line before was full: this glyph would have ended past the width there.
                EXPECT_GT(single.glyphs[i].box.right - std::trunc(single.glyphs[lineStart].x), c.width) << i;
                lineStart = i;
            }
            if (i == lineStart)
            {
                EXPECT_EQ(g.x, rect.left) << i;
            }
            else
            {
                EXPECT_LE(g.box.right, rect.right) << i;
            }
        }

        // Measured in the width: as many lines, none wider.
        TBVector2 size(c.width, 1000000.0f);
        ASSERT_EQ(Engine().MeasureText(font, TBTestText(c.text), size), 0u);
        EXPECT_EQ(size.y, std::ceil(12.0f * 0.08f * 76.0f * 0.015625f + float(laid.lines) * lineHeight));
        // The caret's points lie on the same lines.
        TBTList<TBPoint2> carets;
        ASSERT_EQ(Engine().GetCaretPositions(TBTestText(c.text), font, rect, TBAlignLeft | TBAlignTop, true,
                                             carets),
                  0u);
        ASSERT_EQ(carets.GetCount(), int(c.text.size()) + 1);
        for (size_t i = 0; i < laid.glyphs.size(); i++)
        {
            if (laid.glyphs[i].glyphIndex != 0)
            {
                EXPECT_EQ(carets[int(i)].y, laid.glyphs[i].y) << i;
            }
        }
    }
    // Without wrapping the word stays on its line.
    Laid laid = Layout(font, url, TBRect(0, 0, 60, 1000), TBAlignLeft | TBAlignTop, false);
    EXPECT_EQ(laid.lines, 1);
}

// A word broken inside breaks between characters, never inside one: not before a combining mark
// or a variation selector, not before or after a zero-width joiner. Over every width from 1 to 160
// pixels, each line but the last is as full as it can be (the character that starts the next line
// would end past the width on it), and only a line's first character ends past the width.
TEST(TBFreetypeLayoutTest, AWordBrokenInsideKeepsEachCharacterWhole)
{
    TBUIFont const font = Arial(12.0f);
    for (TBTestClusterWord const& c : TBTestClusterWords())
    {
        SCOPED_TRACE(c.name);
        std::u16string text;
        std::vector<size_t> characterOf; // per unit
        for (size_t k = 0; k < c.characters.size(); k++)
        {
            text += c.characters[k];
            characterOf.resize(text.size(), k);
        }
        Laid single = Layout(font, text, TBRect(0, 0, 100000, 1000), TBAlignLeft | TBAlignTop, false);
        ASSERT_EQ(single.glyphs.size(), text.size());
        for (int width = 1; width <= 160; width++)
        {
            SCOPED_TRACE(width);
            TBRect const rect(10, 20, 10 + float(width), 100000);
            Laid laid = Layout(font, text, rect, TBAlignLeft | TBAlignTop, true);
            std::vector<TBFreetype::LayoutGlyph> const& g = laid.glyphs;
            // The first drawn record of each line.
            std::vector<size_t> first;
            for (size_t i = 0; i < g.size(); i++)
                if (g[i].face != TBFreetype::kNoFace && (first.empty() || g[first.back()].line != g[i].line))
                {
                    ASSERT_EQ(g[i].line, int(first.size())) << i;
                    first.push_back(i);
                }
            ASSERT_EQ(laid.lines, int(first.size()));
            for (size_t i = 1; i < g.size(); i++)
                if (g[i].line != g[i - 1].line)
                {
                    ASSERT_NE(characterOf[i], characterOf[i - 1])
                        << "a line starts inside a character at " << i;
                }
            for (size_t l = 0; l < first.size(); l++)
            {
                float const origin = std::trunc(single.glyphs[first[l]].x);
                for (size_t i = first[l]; i < g.size() && g[i].line == int(l); i++)
                    if (g[i].face != TBFreetype::kNoFace && characterOf[i] != characterOf[first[l]])
                    {
                        EXPECT_LE(g[i].box.right, rect.right) << i;
                    }
                if (l + 1 == first.size())
                    continue;
                // Some record of the next line's first character ends past the width here.
                float widest = -1e9f;
                size_t const next = characterOf[first[l + 1]];
                for (size_t i = first[l + 1]; i < g.size() && characterOf[i] == next; i++)
                    if (g[i].face != TBFreetype::kNoFace)
                        widest = std::max(widest, single.glyphs[i].box.right - origin);
                EXPECT_GT(widest, float(width)) << "line " << l << " had room for the next character";
            }
        }
    }
}

// Wrapping and drawing read each character's code points about once, whatever the characters and
// however long a run of flags: four times the text costs about four times the reads of the
// character boundaries (going back over a run of flags at every line break cost sixteen).
TEST(TBFreetypeLayoutTest, WrappingAndDrawingCostTheTextsLength)
{
    TBUIFont const font = Arial(12.0f);
    constexpr int kSmall = 100;
    for (TBTestClusterWord const& word : TBTestClusterWords())
        for (float width : {20.0f, 200.0f})
        {
            SCOPED_TRACE(std::string(word.name) + " in " + std::to_string(int(width)) + " px");
            std::u16string once;
            for (std::u16string const& character : word.characters)
                once += character;
            u64 reads[2] = {0, 0};
            int lines[2] = {0, 0};
            for (int round = 0; round < 2; round++)
            {
                std::u16string text;
                for (int i = 0; i < (round == 0 ? kSmall : 4 * kSmall); i++)
                    text += once;
                u64 const before = TBTextCluster::ReadsForTesting();
                TBVector2 size(width, 1e9f);
                ASSERT_EQ(Engine().MeasureText(font, TBTestText(text), size), 0u);
                GlyphRecordingPainter painter(int(width), 40);
                ASSERT_EQ(Engine().DrawText(painter, TBUIColor(0xFF000000u), font, TBTestText(text),
                                            TBRect(0, 0, width, 40), TBAlignLeft | TBAlignTop, true),
                          0u);
                reads[round] = TBTextCluster::ReadsForTesting() - before;
                lines[round] =
                    Layout(font, text, TBRect(0, 0, width, 1e9f), TBAlignLeft | TBAlignTop, true).lines;
            }
            // The premise: the text wraps onto many lines, four times as many for four times the text.
            EXPECT_GE(lines[0], 10);
            EXPECT_GE(lines[1], 4 * lines[0] - 4);
            EXPECT_LT(double(reads[1]), 4.5 * double(reads[0])) << reads[0] << " then " << reads[1];
        }
}

// Laying out reads the character boundaries only around characters that may join their
// neighbours, and each code point of a long one about once: the same few symbols, Cyrillic
// letters and marked letters among ten times the Latin text cost about the same reads (a walk
// along the text read every code point up to each of them), and a letter with four times the
// marks about four times the reads, also where its face lacks one of them and it is not shaped.
TEST(TBFreetypeLayoutTest, LayingOutReadsTheBoundariesOnlyWhereCharactersMayJoin)
{
    TBUIFont const font = Arial(12.0f);
    auto reads = [&](std::u16string const& text)
    {
        u64 const before = TBTextCluster::ReadsForTesting();
        TBVector2 size(0.0f, 0.0f);
        EXPECT_EQ(Engine().MeasureText(font, TBTestText(text), size), 0u);
        return TBTextCluster::ReadsForTesting() - before;
    };
    std::u16string const joining = u" \U0001D11E \u0416\u0418 e\u0301 ";
    for (int latin : {40, 400})
    {
        SCOPED_TRACE(latin);
        std::u16string few, many;
        for (int k = 0; k < 50; k++)
        {
            few += std::u16string(size_t(latin), u'a') + joining;
            many += std::u16string(size_t(10 * latin), u'a') + joining;
        }
        u64 const a = reads(few);
        u64 const b = reads(many);
        EXPECT_GT(a, 0u);
        EXPECT_LT(double(b), 1.5 * double(a)) << a << " then " << b;
    }
    for (std::u16string const& mark :
         {std::u16string(u"\u0301"), std::u16string(u"\u0301\U0001E8D0\U00016AF0")})
    {
        SCOPED_TRACE(TBTestUTF8(TBTestText(mark)));
        auto marked = [&](int n)
        {
            std::u16string text = u"a";
            for (int k = 0; k < n; k++)
                text += mark;
            return text + u"b";
        };
        u64 const a = reads(marked(500));
        u64 const b = reads(marked(2000));
        EXPECT_LT(double(b), 4.5 * double(a)) << a << " then " << b;
    }
}

TEST(TBFreetypeLayoutTest, Alignment)
{
    TBUIFont const font = Arial(12.0f);
    float const w = LineWidth(font, u"Word");
    Laid probe = Layout(font, u"Word", TBRect(0, 0, 1000, 1000), TBAlignLeft | TBAlignTop, false);
    float const end = probe.ends[0].x;
    float const lineHeight = float(int(12.0f * 1.08f * 76.0f * 0.015625f));
    TBRect const rect(100, 50, 300, 150);
    struct Case
    {
        int flags;
        float x, y;
    } const cases[] = {
        {TBAlignLeft | TBAlignTop, 100, 50},
        {3 | 12, 100, 50},
        {TBAlignRight | TBAlignTop, 300 - end, 50},
        {TBAlignCenter | TBAlignTop, 100 + (200 - end) * 0.5f, 50},
        {TBAlignLeft | TBAlignBottom, 100, 150 - lineHeight},
        {TBAlignLeft | TBAlignCenter, 100, 50 + (100 - lineHeight) * 0.5f},
    };
    for (Case const& c : cases)
    {
        Laid laid = Layout(font, u"Word", rect, c.flags, true);
        ASSERT_EQ(laid.starts.GetCount(), 1);
        EXPECT_EQ(laid.starts[0].x, c.x) << c.flags;
        EXPECT_EQ(laid.starts[0].y, c.y) << c.flags;
        EXPECT_EQ(laid.ends[0].x, c.x + end);
        EXPECT_EQ(laid.glyphs[0].x, c.x);
    }
    EXPECT_LE(end, w);

    // Centred in a rect narrower than the line: it starts left of the rect, and the glyphs
    // wholly outside are not drawn.
    GlyphRecordingPainter painter(400, 100);
    std::u16string const text = u"MMMMMMMMMMMMMMMMMMMM";
    TBRect const narrow(150, 0, 170, 40);
    ASSERT_EQ(Engine().DrawText(painter, TBUIColor(0xFF102030u), font, TBTestText(text), narrow,
                                TBAlignCenter, false),
              0u);
    Laid laid = Layout(font, text, narrow, TBAlignCenter, false);
    EXPECT_LT(laid.starts[0].x, 150.0f);
    EXPECT_GT(painter.images.size(), 0u);
    EXPECT_LT(painter.images.size(), text.size());
    for (TBRect const& r : painter.images)
        EXPECT_TRUE(r.right >= 150.0f && r.left <= 170.0f);
}

TEST(TBFreetypeLayoutTest, MeasureText)
{
    TBUIFont const font = Arial(12.0f);
    float const lineHeight = float(int(12.0f * 1.08f * 76.0f * 0.015625f));
    float const extra = 12.0f * 0.08f * 76.0f * 0.015625f;

    TBVector2 single(0.0f, 0.0f);
    ASSERT_EQ(Engine().MeasureText(font, u"one two three", single), 0u);
    EXPECT_EQ(single.y, 0.0f);
    Laid laid = Layout(font, u"one two three", TBRect(0, 0, 100000, 0), TBAlignLeft | TBAlignTop, false);
    TBFreetype::CharMetrics m;
    ASSERT_EQ(Engine().GetCharMetrics(font, laid.glyphs.back().glyphIndex, m), 0u);
    float const right =
        std::max(laid.glyphs.back().box.right, laid.glyphs.back().box.left + float(m.advanceX) / 64.0f);
    EXPECT_EQ(single.x, std::ceil(right));

    float const oneTwo = LineWidth(font, u"one two");
    TBVector2 wrapped(oneTwo + 1.0f, 1000000.0f);
    ASSERT_EQ(Engine().MeasureText(font, u"one two three", wrapped), 0u);
    EXPECT_LE(wrapped.x, oneTwo + 1.0f);
    EXPECT_GE(wrapped.x, oneTwo - 1.0f);
    EXPECT_EQ(wrapped.y, std::ceil(extra + 2.0f * lineHeight));

    // The vector bounds the result.
    TBVector2 bounded(5.0f, 3.0f);
    ASSERT_EQ(Engine().MeasureText(font, u"one", bounded), 0u);
    EXPECT_EQ(bounded.y, 3.0f);
    EXPECT_LE(bounded.x, 5.0f);

    // Beyond the engine's buffer a temporary one serves.
    std::u16string const longText(1500, u'a');
    TBVector2 longSize(0.0f, 0.0f);
    ASSERT_EQ(Engine().MeasureText(font, TBTestText(longText), longSize), 0u);
    TBVector2 shortSize(0.0f, 0.0f);
    ASSERT_EQ(Engine().MeasureText(font, TBTestText(std::u16string(1000, u'a')), shortSize), 0u);
    EXPECT_GT(longSize.x, shortSize.x * 1.4f);
    // The painter measures through the engine.
    GlyphRecordingPainter painter(10, 10);
    TBVector2 viaPainter(0.0f, 0.0f);
    ASSERT_EQ(painter.MeasureText(font, u"one two three", viaPainter), 0u);
    EXPECT_EQ(viaPainter.x, single.x);
}

TEST(TBFreetypeLayoutTest, BufferTooSmallFails)
{
    TBFreetype::LayoutGlyph glyphs[2];
    int count = 2;
    TBTestClearErrors();
    EXPECT_EQ(Engine().LayoutGlyphs(Arial(), u"abc", glyphs, count), 1u);
    EXPECT_EQ(TBTestErrorId(), "LayoutGlyphs.BufferOverflow");
    EXPECT_EQ(TBTestErrorArg(0), "abc");
    EXPECT_EQ(TBTestErrorArg(1), "2");
    TBTestClearErrors();
    count = 0;
    EXPECT_EQ(Engine().LayoutGlyphs(Arial(), u"", glyphs, count), 0u);
    EXPECT_EQ(count, 0);
}

TEST(TBFreetypeLayoutTest, DrawingPutsGlyphsIntoPixelsWithUnderlineAndStrikethrough)
{
    TBUIFont const font = Arial(14.0f, TBUIFont::Underlined | TBUIFont::Strikethrough);
    FT_Face face = nullptr;
    ASSERT_EQ(Engine().GetFont(font, face), 0u);
    GlyphRecordingPainter painter(200, 60);
    TBRect const rect(10, 5, 190, 55);
    u32 const color = 0xFF2040C0u;
    ASSERT_EQ(Engine().DrawText(painter, TBUIColor(color), font, u"Text\nline", rect,
                                TBAlignLeft | TBAlignTop, false),
              0u);
    EXPECT_EQ(painter.images.size(), 8u);
    for (u32 c : painter.imageColors)
        EXPECT_EQ(c, color);
    // Ink of the text colour lands inside the rect, none outside.
    int inked = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 200; x++)
        {
            u32 const p = painter.pixels.GetPixels()[y * 200 + x].GetValue();
            if ((p >> 24) == 0)
                continue;
            inked++;
            EXPECT_TRUE(rect.Contains(TBPoint2(float(x), float(y)))) << x << "," << y;
            if ((p >> 24) == 0xFF)
            {
                EXPECT_EQ(p, color);
            }
        }
    EXPECT_GT(inked, 50);

    // One underline and one strikethrough per line, each at its own offset below the top.
    Laid laid = Layout(font, u"Text\nline", rect, TBAlignLeft | TBAlignTop, false);
    ASSERT_EQ(laid.lines, 2);
    ASSERT_EQ(painter.lines.size(), 4u);
    float const s = 14.0f * 1.08f * 76.0f;
    float const h = float(face->height);
    float const under = float(face->height - face->underline_position + face->descender) * s / h * 0.015625f;
    float const strike = float((face->ascender - face->descender) / 2) * s / h * 0.015625f;
    float const thickness = float(face->underline_thickness) * s / h * 0.015625f;
    for (int l = 0; l < 2; l++)
    {
        GlyphRecordingPainter::Line const& u = painter.lines[size_t(l)];
        GlyphRecordingPainter::Line const& k = painter.lines[size_t(2 + l)];
        EXPECT_EQ(u.from.y, std::ceil(laid.starts[l].y + under));
        EXPECT_EQ(k.from.y, std::ceil(laid.starts[l].y + strike));
        EXPECT_EQ(u.from.x, std::max(rect.left, laid.starts[l].x));
        EXPECT_EQ(u.to.x, std::min(rect.right, laid.ends[l].x) - 0.5f);
        EXPECT_EQ(u.width, thickness);
        EXPECT_EQ(u.color, color);
        EXPECT_EQ(k.color, color);
        EXPECT_NE(u.from.y, k.from.y);
    }

    // A rect outside the painter's clip draws nothing.
    GlyphRecordingPainter hidden(50, 50);
    ASSERT_EQ(
        Engine().DrawText(hidden, TBUIColor(color), font, u"Text", TBRect(100, 100, 200, 200), 0, false), 0u);
    EXPECT_TRUE(hidden.images.empty());
    EXPECT_TRUE(hidden.lines.empty());
}

// The underline and the strikethrough end on the text's last column, or on the rectangle's when
// the text runs past it, thin or thick: the pixels that the decoration adds to the plain text
// reach that column and none right of it. Texts whose lines end on a whole pixel and between
// two, at sizes of both kinds of line.
TEST(TBFreetypeLayoutTest, DecorationsEndOnTheLastColumnOfTheText)
{
    struct Case
    {
        std::u16string text;
        float right; // of the rectangle
    };
    Case const cases[] = {{u"Text", 190.0f},
                          {u"mmm", 190.0f},
                          {u"Underlined words", 190.0f},
                          {u"Underlined words", 60.0f},
                          {u"Underlined words", 60.5f},
                          {u"ii", 190.0f}};
    int const width = 200, height = 60;
    for (float size : {9.0f, 12.0f, 14.0f, 20.0f})
        for (int flag : {int(TBUIFont::Underlined), int(TBUIFont::Strikethrough)})
            for (Case const& c : cases)
            {
                SCOPED_TRACE(testing::Message() << "size " << size << ", flag " << flag << ", \""
                                                << TBTestUTF8(TBTestText(c.text)) << "\" in " << c.right);
                TBRect const rect(10.0f, 5.0f, c.right, 55.0f);
                auto draw = [&](int flags)
                {
                    TBUIImage image;
                    EXPECT_EQ(image.Create(TBVector2(float(width), float(height))), 0u);
                    EXPECT_EQ(image.Fill(TBUIColor(0xFFFFFFFFu)), 0u);
                    {
                        TBUIPainterGDI_TB soft(&image);
                        EXPECT_EQ(Engine().DrawText(soft, TBUIColor(0xFF000000u), Arial(size, flags),
                                                    TBTestText(c.text), rect, TBAlignLeft | TBAlignTop,
                                                    false),
                                  0u);
                    }
                    std::vector<u32> pixels;
                    for (int i = 0; i < width * height; i++)
                        pixels.push_back(image.GetData().GetPixels()[i].GetValue());
                    return pixels;
                };
                std::vector<u32> const plain = draw(0);
                std::vector<u32> const decorated = draw(flag);
                int last = -1;
                for (int y = 0; y < height; y++)
                    for (int x = 0; x < width; x++)
                        if (plain[size_t(y * width + x)] != decorated[size_t(y * width + x)])
                            last = std::max(last, x);
                Laid const laid = Layout(Arial(size, flag), c.text, rect, TBAlignLeft | TBAlignTop, false);
                ASSERT_EQ(laid.lines, 1);
                float const end = std::min(rect.right, laid.ends[0].x);
                EXPECT_EQ(last, int(std::ceil(end)) - 1) << "the text ends at " << laid.ends[0].x;
            }
}

// The software painter blends the glyphs' coverage masks: its pixels are those of the glyph
// images drawn one by one, in each rendering (monochrome, hinted, unhinted) and colour, on an
// opaque and a transparent target, fallback glyphs and the missing-glyph box included.
TEST(TBFreetypeLayoutTest, SoftwarePainterDrawsWhatTheGlyphImagesDraw)
{
    TBString const text(u"Kerning AV 3 483 1 \u6F22\U0001F600\uE000 \u00E9");
    TBRect const rect(2.5f, 3.0f, 290.0f, 60.0f);
    for (u32 background : {0xFFFFFFFFu, 0x00000000u})
        for (float size : {8.0f, 12.0f, 20.0f})
            for (u32 color : {0xFF000000u, 0x80C02040u})
            {
                TBUIFont const font = Arial(size);
                GlyphRecordingPainter images(300, 64);
                TBUIImage image;
                ASSERT_EQ(image.Create(TBVector2(300.0f, 64.0f)), 0u);
                ASSERT_EQ(image.Fill(TBUIColor(background)), 0u);
                for (int i = 0; i < 300 * 64; i++)
                    images.pixels.GetPixels()[i] = TBUIColor(background);
                TBUIPainterGDI_TB soft(&image);
                ASSERT_EQ(Engine().DrawText(images, TBUIColor(color), font, text, rect,
                                            TBAlignLeft | TBAlignTop, false),
                          0u);
                ASSERT_EQ(Engine().DrawText(soft, TBUIColor(color), font, text, rect,
                                            TBAlignLeft | TBAlignTop, false),
                          0u);
                int ink = 0;
                for (int i = 0; i < 300 * 64; i++)
                {
                    u32 const drawn = image.GetData().GetPixels()[i].GetValue();
                    ASSERT_EQ(drawn, images.pixels.GetPixels()[i].GetValue())
                        << "pixel " << i << " size " << size;
                    ink += drawn != background ? 1 : 0;
                }
                EXPECT_GT(ink, 200) << size;
            }
}

TEST(TBFreetypeLayoutTest, CaretPosition)
{
    TBUIFont const font = Arial(12.0f);
    TBRect const rect(3, 7, 500, 100);
    TBPoint2 pos;
    TBVector2 size;
    ASSERT_EQ(Engine().GetCaretPosition(u"", font, rect, TBAlignLeft | TBAlignTop, false, 0, pos, size), 0u);
    EXPECT_EQ(pos, TBPoint2(3, 7));
    EXPECT_EQ(size.x, 0.0f);
    EXPECT_EQ(size.y, 12.0f * 78.0f * 0.015625f);
    ASSERT_EQ(Engine().GetCaretPosition(u"", font, rect, TBAlignRight | TBAlignBottom, false, 0, pos, size),
              0u);
    EXPECT_EQ(pos, TBPoint2(500, 100));

    Laid laid = Layout(font, u"Caret", rect, TBAlignLeft | TBAlignTop, false);
    for (int index : {0, 2, 4})
    {
        ASSERT_EQ(Engine().GetCaretPosition(u"Caret", font, rect, TBAlignLeft | TBAlignTop, false, index, pos,
                                            size),
                  0u);
        EXPECT_EQ(pos.x, std::floor(laid.glyphs[size_t(index)].x + 0.5f));
        EXPECT_EQ(pos.y, laid.glyphs[size_t(index)].y);
    }
    TBFreetype::CharMetrics m;
    ASSERT_EQ(Engine().GetCharMetrics(font, laid.glyphs[4].glyphIndex, m), 0u);
    float const after = std::floor(laid.glyphs[4].x + float(m.advanceX) / 64.0f + 0.5f);
    for (int index : {5, 99})
    {
        ASSERT_EQ(Engine().GetCaretPosition(u"Caret", font, rect, TBAlignLeft | TBAlignTop, false, index, pos,
                                            size),
                  0u);
        EXPECT_EQ(pos.x, after);
    }
    ASSERT_EQ(Engine().GetCaretPosition(u"Caret", font, rect, TBAlignLeft | TBAlignTop, false, -4, pos, size),
              0u);
    EXPECT_EQ(pos.x, 3.0f);
}

// One layout gives the caret point of every index exactly as the one-index call does, also for
// wrapped lines, hard breaks and a surrogate pair.
TEST(TBFreetypeLayoutTest, CaretPositionsOfEveryIndex)
{
    TBUIFont const font = Arial(12.0f);
    struct Case
    {
        char16_t const* text;
        TBRect rect;
        int flags;
        bool wrap;
    };
    Case const cases[] = {
        {u"", TBRect(3, 7, 500, 100), TBAlignLeft | TBAlignTop, false},
        {u"Caret at every index", TBRect(3, 7, 500, 100), TBAlignLeft | TBAlignTop, false},
        {u"one two three four five six", TBRect(0, 0, 60, 300), TBAlignLeft | TBAlignTop, true},
        {u"ab\n\u200B\n\u200Bcd \U0001D11E e", TBRect(0, 0, 200, 300), TBAlignLeft | TBAlignTop, true},
        {u"centred", TBRect(0, 0, 10000, 10000), 1, false},
    };
    for (Case const& c : cases)
    {
        TBString const text(c.text);
        TBTList<TBPoint2> all;
        ASSERT_EQ(Engine().GetCaretPositions(text, font, c.rect, c.flags, c.wrap, all), 0u);
        ASSERT_EQ(all.GetCount(), text.GetLength() + 1);
        for (int index = 0; index <= text.GetLength(); index++)
        {
            TBPoint2 pos;
            TBVector2 size;
            ASSERT_EQ(Engine().GetCaretPosition(text, font, c.rect, c.flags, c.wrap, index, pos, size), 0u);
            EXPECT_EQ(all[index], pos) << index;
        }
    }
}

namespace
{
// The ink of a text drawn in black on white by the software painter, one value (0..255) a pixel.
struct Ink
{
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 60;
    std::vector<int> ink = std::vector<int>(size_t(kWidth * kHeight), 0);

    int At(int x, int y) const { return ink[size_t(y * kWidth + x)]; }
    // The bounding box of the ink (beyond what under inks, when given): left, top, right, bottom,
    // the last two past the ink.
    std::vector<int> Box(std::vector<int> const& under = {}) const
    {
        int left = kWidth, top = kHeight, right = 0, bottom = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                if (At(x, y) - (under.empty() ? 0 : under[size_t(y * kWidth + x)]) > 96)
                {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        return {left, top, right, bottom};
    }
};

Ink Draw(TBUIFont const& font, std::u16string const& text, TBRect const& rect, int flags)
{
    Ink ink;
    TBUIImage image;
    EXPECT_EQ(image.Create(TBVector2(float(Ink::kWidth), float(Ink::kHeight))), 0u);
    EXPECT_EQ(image.Fill(TBUIColor(0xFFFFFFFFu)), 0u);
    TBUIPainterGDI_TB soft(&image);
    EXPECT_EQ(Engine().DrawText(soft, TBUIColor(0xFF000000u), font, TBTestText(text), rect, flags, false),
              0u);
    for (int i = 0; i < Ink::kWidth * Ink::kHeight; i++)
        ink.ink[size_t(i)] = 255 - int(image.GetData().GetPixels()[i].GetValue() & 0xFFu);
    return ink;
}

Ink Draw(TBUIFont const& font, std::u16string const& text)
{
    return Draw(font, text, TBRect(10.0f, 10.0f, float(Ink::kWidth - 10), float(Ink::kHeight - 10)),
                TBAlignLeft | TBAlignTop);
}
} // namespace

// A letter and its combining marks are drawn as the letter with its marks composed: each
// decomposed letter between two others, beside its precomposed form, inks the same box, its marks
// the same box (on the letter, not beside it or over the next one), and the next letter stands
// where it stands after the precomposed one. Also two stacked marks, and a mark after a letter of
// a fallback face.
TEST(TBFreetypeLayoutTest, MarksAreDrawnOnTheirLetters)
{
    struct Case
    {
        char const* name;
        std::u16string decomposed;
        std::u16string precomposed;
    } const cases[] = {
        {"i and a tilde", u"i\u0303", u"\u0129"},
        {"o and a diaeresis", u"o\u0308", u"\u00F6"},
        {"e and an acute", u"e\u0301", u"\u00E9"},
        {"a and a ring", u"a\u030A", u"\u00E5"},
        {"n and a tilde", u"n\u0303", u"\u00F1"},
        {"a capital and a grave", u"A\u0300", u"\u00C0"},
        {"a circumflex and an acute stacked", u"e\u0302\u0301", u"\u1EBF"},
        {"a dot below and a circumflex", u"a\u0323\u0302", u"\u1EAD"},
        {"a fallback face's letter and its voiced mark", u"\u304B\u3099", u"\u304C"},
    };
    for (float size : {12.0f, 20.0f})
        for (Case const& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at " << size);
            TBUIFont const font = Arial(size);
            Ink const decomposed = Draw(font, u"x" + c.decomposed + u"x");
            Ink const precomposed = Draw(font, u"x" + c.precomposed + u"x");
            std::vector<int> const d = decomposed.Box();
            std::vector<int> const p = precomposed.Box();
            ASSERT_LT(p[0], p[2]) << "the precomposed text draws";
            for (int side = 0; side < 4; side++)
                EXPECT_NEAR(d[side], p[side], 1) << "side " << side;
            // The marks' ink: what the letter alone does not ink, in both forms.
            Ink const letter = Draw(font, u"x" + c.decomposed.substr(0, 1) + u"x");
            std::vector<int> const dMark = decomposed.Box(letter.ink);
            std::vector<int> const pMark = precomposed.Box(letter.ink);
            ASSERT_LT(pMark[0], pMark[2]) << "the precomposed letter has a mark";
            for (int side = 0; side < 4; side++)
                EXPECT_NEAR(dMark[side], pMark[side], 1) << "mark side " << side;
            // The last letter stands where it stands after the precomposed form.
            TBTList<TBPoint2> dCarets, pCarets;
            TBRect const rect(0.0f, 0.0f, 1000.0f, 100.0f);
            ASSERT_EQ(Engine().GetCaretPositions(TBTestText(u"x" + c.decomposed + u"x"), font, rect,
                                                 TBAlignLeft | TBAlignTop, false, dCarets),
                      0u);
            ASSERT_EQ(Engine().GetCaretPositions(TBTestText(u"x" + c.precomposed + u"x"), font, rect,
                                                 TBAlignLeft | TBAlignTop, false, pCarets),
                      0u);
            EXPECT_EQ(dCarets[dCarets.GetCount() - 2].x, pCarets[pCarets.GetCount() - 2].x);
            EXPECT_EQ(dCarets[dCarets.GetCount() - 1].x, pCarets[pCarets.GetCount() - 1].x);
        }
}

// A mark that no precomposed character holds sits over (or under) its letter, inside the columns
// of the letter's advance, never over the next letter; the letters take the room they take
// without it. Hebrew points and Arabic harakat too.
TEST(TBFreetypeLayoutTest, MarksWithoutAPrecomposedFormSitOnTheirLetters)
{
    struct Case
    {
        char const* name;
        std::u16string letter;
        std::u16string marks;
    } const cases[] = {
        {"q and a tilde", u"q", u"\u0303"},
        {"z and a diaeresis", u"z", u"\u0308"},
        {"m and a ring", u"m", u"\u030A"},
        {"k and a double acute", u"k", u"\u030B"},
        {"w and a macron below", u"w", u"\u0331"},
        {"two marks stacked on a letter", u"q", u"\u0303\u0301"},
        // Right-to-left letters: their character is shaped as one within the line.
        {"bet and dagesh", u"\u05D1", u"\u05BC"},
        {"shin, shin dot and qamats", u"\u05E9", u"\u05C1\u05B8"},
        {"beh and fatha", u"\u0628", u"\u064E"},
        {"kaf and damma", u"\u0643", u"\u064F"},
        {"seen and shadda", u"\u0633", u"\u0651"},
    };
    for (float size : {12.0f, 20.0f})
        for (Case const& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at " << size);
            TBUIFont const font = Arial(size);
            std::u16string const plain = u"o" + c.letter + u"o";
            Ink const letter = Draw(font, plain);
            Ink const marked = Draw(font, u"o" + c.letter + c.marks + u"o");
            TBTList<TBPoint2> carets;
            ASSERT_EQ(Engine().GetCaretPositions(TBTestText(plain), font,
                                                 TBRect(10.0f, 10.0f, 1000.0f, 100.0f),
                                                 TBAlignLeft | TBAlignTop, false, carets),
                      0u);
            std::vector<int> const mark = marked.Box(letter.ink);
            ASSERT_LT(mark[0], mark[2]) << "the marks draw";
            EXPECT_GE(float(mark[0]), carets[1].x - 1.0f);
            EXPECT_LE(float(mark[2]), carets[2].x + 1.0f);
            std::vector<int> const before = letter.Box();
            std::vector<int> const after = marked.Box();
            EXPECT_EQ(after[0], before[0]);
            EXPECT_EQ(after[2], before[2]);
        }
}

// Text without marks is placed as FreeType's advances and kerning place it, glyph by glyph, and
// measured as its glyphs' boxes and advances reach, in several faces, sizes and styles: placing
// marks changes no advance of other text.
TEST(TBFreetypeLayoutTest, TextWithoutMarksKeepsItsAdvances)
{
    TBUIFont::AddFontPath(TBTestString(kDejaVu + "DejaVuSans-Bold.ttf"));
    struct Face
    {
        TBUIFont font;
        std::string file;
    } const faces[] = {
        {TBUIFont(u"DejaVu Sans", 13.0f, TBUIFont::Bold), kDejaVu + "DejaVuSans-Bold.ttf"},
        {TBUIFont(u"DejaVu Sans", 22.0f, TBUIFont::Bold), kDejaVu + "DejaVuSans-Bold.ttf"},
        {Arial(7.0f), kLiberation + "LiberationSans-Regular.ttf"},
        {Arial(12.0f), kLiberation + "LiberationSans-Regular.ttf"},
        {Arial(20.0f), kLiberation + "LiberationSans-Regular.ttf"},
        {Arial(12.0f, TBUIFont::Bold), kLiberation + "LiberationSans-Bold.ttf"},
        {Arial(9.0f, TBUIFont::Italic), kLiberation + "LiberationSans-Italic.ttf"},
    };
    std::u16string const texts[] = {
        u"AVAWAY To. Yo Wa LT",
        u"The download of 'https://example.org/file.bin' failed.",
        u"\u00E9t\u00E9 \u00F6 \u00E5 \u0129 \u00F1 \u1EBF na\u00EFve",
        u"0123456789 (x) [y] {z} #@%&*",
        u"\u0431\u0443\u043A\u0432\u0430 \u03B1\u03B2\u03B3 fi fl ffi",
    };
    for (Face const& f : faces)
        for (std::u16string const& text : texts)
        {
            SCOPED_TRACE(testing::Message()
                         << TBTestUTF8(TBTestText(text)) << " in " << f.file << " at " << f.font.GetSize());
            float const size = f.font.GetSize();
            DirectFace d(f.file, size);
            std::vector<float> const expected = DirectPenPositions(d, text, size);
            Laid const laid =
                Layout(f.font, text, TBRect(0, 0, 100000, 100000), TBAlignLeft | TBAlignTop, false);
            ASSERT_EQ(laid.glyphs.size(), text.size());
            float width = 0.0f;
            for (size_t i = 0; i < text.size(); i++)
            {
                FT_UInt const glyph = FT_Get_Char_Index(d.face, text[i]);
                ASSERT_NE(glyph, 0u) << "the face has every character";
                EXPECT_EQ(laid.glyphs[i].x, expected[i]) << i;
                EXPECT_EQ(laid.glyphs[i].glyphIndex, glyph) << i;
                ASSERT_EQ(FT_Load_Glyph(d.face, glyph, TBFreetype::GetLoadFlags(size)), 0);
                float const left = expected[i] + float(d.face->glyph->bitmap_left);
                width = std::max(width, std::max(left + float(d.face->glyph->bitmap.width),
                                                 left + float(d.face->glyph->advance.x) / 64.0f));
            }
            TBVector2 measured(0.0f, 0.0f);
            ASSERT_EQ(Engine().MeasureText(f.font, TBTestText(text), measured), 0u);
            EXPECT_EQ(measured.x, std::ceil(width));
        }
}

// A line that ends in a letter with a mark placed on it is as wide as the letter: right-aligned
// its ink stays inside the rectangle where the bare letter's ends, centred it stands where the
// bare text stands, and its underline reaches the letter's last column. (The line's width was
// the mark's, which stands over the middle of the letter.)
TEST(TBFreetypeLayoutTest, ALineEndingInAMarkIsAsWideAsItsLetters)
{
    struct Case
    {
        char const* name;
        std::u16string bare;
        std::u16string marked;
    } const cases[] = {
        {"m and a ring", u"abm", u"abm\u030A"},
        {"W and a ring below", u"abW", u"abW\u0325"},
        {"ka and the vowel sign u", u"\u0915", u"\u0915\u0941"},
    };
    TBRect const rect(10.0f, 10.0f, 110.0f, 50.0f);
    TBUIFont const font = Arial(20.0f);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int> const bareRight = Draw(font, c.bare, rect, TBAlignRight | TBAlignTop).Box();
        std::vector<int> const right = Draw(font, c.marked, rect, TBAlignRight | TBAlignTop).Box();
        ASSERT_GE(bareRight[2], 109) << "the bare text inks to the rectangle's edge";
        EXPECT_LE(right[2], 110) << "right-aligned, the ink stays inside";
        EXPECT_GE(right[2], bareRight[2] - 2);
        std::vector<int> const bareCentre = Draw(font, c.bare, rect, TBAlignTop).Box();
        std::vector<int> const centre = Draw(font, c.marked, rect, TBAlignTop).Box();
        EXPECT_NEAR(centre[0], bareCentre[0], 1) << "centred where the bare text is";
        EXPECT_NEAR(centre[2], bareCentre[2], 1);
        for (int decoration : {int(TBUIFont::Underlined), int(TBUIFont::Strikethrough)})
        {
            SCOPED_TRACE(decoration);
            Ink const plain = Draw(font, c.marked, rect, TBAlignLeft | TBAlignTop);
            Ink const decorated = Draw(Arial(20.0f, decoration), c.marked, rect, TBAlignLeft | TBAlignTop);
            std::vector<int> const line = decorated.Box(plain.ink);
            ASSERT_LT(line[0], line[2]) << "the decoration draws";
            EXPECT_GE(line[2], plain.Box()[2] - 1) << "it reaches the last letter";
        }
    }
}

// A character of several code points that the font composes is drawn as the font's composed
// glyph: Hangul written as conjoining jamo as the precomposed syllable, a letter and its mark as
// the precomposed letter, kerned like it with the letter before it (V and e + U+0301 at 26 px),
// with the text after it where it stands after the composed form.
TEST(TBFreetypeLayoutTest, ACharacterOfSeveralCodePointsIsDrawnAsItsComposedForm)
{
    struct Case
    {
        char const* name;
        std::u16string decomposed;
        std::u16string composed;
        float size;
    } const cases[] = {
        {"the jamo of han", u"\u1112\u1161\u11AB", u"\uD55C", 20.0f},
        {"the jamo of geul", u"\u1100\u1173\u11AF", u"\uAE00", 26.0f},
        {"V and e with an acute", u"Ve\u0301", u"V\u00E9", 26.0f},
        {"T and o with a diaeresis", u"To\u0308", u"T\u00F6", 26.0f},
        {"W and a with a ring", u"Wa\u030A", u"W\u00E5", 20.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBUIFont const font = Arial(c.size);
        std::u16string const decomposed = u"x" + c.decomposed + u"x";
        std::u16string const composed = u"x" + c.composed + u"x";
        std::vector<int> const d = Draw(font, decomposed).Box();
        std::vector<int> const p = Draw(font, composed).Box();
        ASSERT_LT(p[0], p[2]) << "the composed form draws";
        EXPECT_EQ(d, p);
        // Without the last x: the composed character's own ink, which kerning moves.
        std::vector<int> const dOwn = Draw(font, c.decomposed).Box();
        std::vector<int> const pOwn = Draw(font, c.composed).Box();
        EXPECT_EQ(dOwn, pOwn);
        TBTList<TBPoint2> dCarets, pCarets;
        TBRect const rect(0.0f, 0.0f, 1000.0f, 100.0f);
        ASSERT_EQ(Engine().GetCaretPositions(TBTestText(decomposed), font, rect, TBAlignLeft | TBAlignTop,
                                             false, dCarets),
                  0u);
        ASSERT_EQ(Engine().GetCaretPositions(TBTestText(composed), font, rect, TBAlignLeft | TBAlignTop,
                                             false, pCarets),
                  0u);
        EXPECT_EQ(dCarets[dCarets.GetCount() - 2].x, pCarets[pCarets.GetCount() - 2].x) << "the last x";
        EXPECT_EQ(dCarets[dCarets.GetCount() - 1].x, pCarets[pCarets.GetCount() - 1].x) << "the end";
        EXPECT_EQ(LineWidth(font, decomposed), LineWidth(font, composed));
    }
}

// A character without a composed glyph is drawn in the order and places its font shapes it
// into: Devanagari's vowel sign i before its consonant, Thai's tone mark above SARA AM's circle,
// not over it; the caret after it and the character after it stand where it ends.
TEST(TBFreetypeLayoutTest, ACharacterOfSeveralCodePointsIsShapedWhole)
{
    TBUIFont const font = Arial(20.0f);
    TBRect const rect(10.0f, 10.0f, 1000.0f, 100.0f);
    auto carets = [&](std::u16string const& text)
    {
        TBTList<TBPoint2> points;
        EXPECT_EQ(
            Engine().GetCaretPositions(TBTestText(text), font, rect, TBAlignLeft | TBAlignTop, false, points),
            0u);
        return points;
    };
    auto overlap = [](std::vector<int> const& a, std::vector<int> const& b)
    { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; };
    {
        SCOPED_TRACE("ka and the vowel sign i");
        Laid const laid = Layout(font, u"\u0915\u093F", rect, TBAlignLeft | TBAlignTop, false);
        ASSERT_EQ(laid.glyphs.size(), 2u);
        ASSERT_NE(laid.glyphs[1].face, TBFreetype::kNoFace) << "the vowel sign's glyph is its own";
        EXPECT_LT(laid.glyphs[1].box.left, laid.glyphs[0].box.left) << "the sign stands before its consonant";
        EXPECT_LT(laid.glyphs[1].box.right, laid.glyphs[0].box.right);
        // The sign's ink (what the consonant alone does not ink) begins left of the consonant's.
        std::vector<int> const consonant = Draw(font, u"\u0915").Box();
        std::vector<int> const both = Draw(font, u"\u0915\u093F").Box();
        EXPECT_EQ(both[0], consonant[0]);
        EXPECT_GT(both[2], consonant[2]) << "the consonant moves right of the sign";
    }
    {
        SCOPED_TRACE("na, a tone mark and SARA AM");
        // The tone mark: what it adds to na and SARA AM; the circle: what SARA AM adds to SARA AA.
        Ink const water = Draw(font, u"\u0E19\u0E49\u0E33");
        Ink const withoutTone = Draw(font, u"\u0E19\u0E33");
        Ink const withoutCircle = Draw(font, u"\u0E19\u0E32");
        std::vector<int> const tone = water.Box(withoutTone.ink);
        std::vector<int> const circle = withoutTone.Box(withoutCircle.ink);
        ASSERT_LT(tone[0], tone[2]) << "the tone mark draws";
        ASSERT_LT(circle[0], circle[2]) << "the circle draws";
        EXPECT_FALSE(overlap(tone, circle))
            << "tone " << tone[0] << "," << tone[1] << "-" << tone[2] << "," << tone[3] << " circle "
            << circle[0] << "," << circle[1] << "-" << circle[2] << "," << circle[3];
        EXPECT_LE(tone[3], circle[1] + 1) << "the tone mark stands above the circle";
        // Both still stand over the word, not beside it.
        std::vector<int> const word = withoutCircle.Box();
        EXPECT_GE(tone[0], word[0] - 1);
        EXPECT_LE(tone[2], word[2] + 1);
    }
    // The caret after a shaped character is where the next character begins.
    for (std::u16string const& character :
         {std::u16string(u"\u0915\u093F"), std::u16string(u"\u0E19\u0E49\u0E33"),
          std::u16string(u"\u0915\u0941"), std::u16string(u"\u05E9\u05C1\u05B8"),
          std::u16string(u"\u1112\u1161\u11AB"), std::u16string(u"e\u0301")})
    {
        SCOPED_TRACE(TBTestUTF8(TBTestText(character)));
        TBTList<TBPoint2> const alone = carets(character);
        TBTList<TBPoint2> const followed = carets(character + u"\u3000");
        EXPECT_EQ(alone[alone.GetCount() - 1].x, followed[alone.GetCount() - 1].x);
        EXPECT_GT(alone[alone.GetCount() - 1].x, alone[0].x);
    }
}

// A character shaped once over a face at a size is not shaped again: four times the flags, the
// jamo syllables or the marked letters of a text, drawn again, at another size and in another
// face, shape each kind of character once there (HarfBuzz shaped every one of them anew, and a
// run of flags drew many times slower than letters).
TEST(TBFreetypeLayoutTest, ACharacterShapedOnceIsNotShapedAgain)
{
    for (std::u16string const& character :
         {std::u16string(u"\U0001F1E9\U0001F1EA"), std::u16string(u"\u1112\u1161\u11AB"),
          std::u16string(u"e\u0301"), std::u16string(u"\u0E19\u0E49\u0E33")})
    {
        SCOPED_TRACE(TBTestUTF8(TBTestText(character)));
        std::u16string text;
        for (int k = 0; k < 100; k++)
            text += character + u" ";
        for (TBUIFont const& font : {Arial(13.0f), Arial(27.0f), TBUIFont(u"DejaVu Sans", 13.0f, 0)})
        {
            u64 const before = TBFreetype::ShapingsForTesting();
            for (int round = 0; round < 2; round++)
            {
                Ink const ink = Draw(font, text, TBRect(0.0f, 0.0f, 160.0f, 60.0f), TBAlignLeft | TBAlignTop);
                EXPECT_GT(ink.Box()[2], 0) << "it draws";
            }
            EXPECT_LE(TBFreetype::ShapingsForTesting() - before, 1u) << font.GetSize();
        }
    }
}
