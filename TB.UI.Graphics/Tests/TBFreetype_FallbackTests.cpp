#include "TBFreetype.h"

#include "TBError.h"
#include "TBStreamFile.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"
#include "Support/TBTestFreetype.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
TBUIFont FallbackArial(float size = 16.0f, int flags = 0)
{
    return TBUIFont(u"Arial MT Std", size, flags);
}

std::vector<TBFreetype::LayoutGlyph> LaidGlyphs(TBUIFont const& font, std::u16string const& text,
                                                TBRect const& rect)
{
    std::vector<TBFreetype::LayoutGlyph> glyphs(text.size() + 1);
    int count = int(text.size());
    EXPECT_EQ(TBTestEngine().LayoutGlyphs(font, TBTestText(text), glyphs.data(), count), 0u);
    glyphs.resize(size_t(count));
    int lines = 0;
    TBTList<TBPoint2> starts, ends;
    TBTestEngine().LayoutLines(font, glyphs.data(), count, rect, TBAlignLeft | TBAlignTop, false, lines,
                               starts, ends);
    return glyphs;
}

// Whether the font's own face has the code point.
bool OwnFaceHas(TBUIFont const& font, u32 codePoint)
{
    FT_Face face = nullptr;
    EXPECT_EQ(TBTestEngine().GetFont(font, face), 0u);
    return face && FT_Get_Char_Index(face, codePoint) != 0;
}

// Text drawn black on white by the software painter.
struct Drawn
{
    TBUIImage image;
    explicit Drawn(TBUIFont const& font, std::u16string const& text, TBRect const& rect)
    {
        EXPECT_EQ(image.Create(TBVector2(rect.right + 10.0f, rect.bottom + 10.0f)), 0u);
        EXPECT_EQ(image.Fill(TBUIColor(0xFFFFFFFFu)), 0u);
        TBUIPainterGDI_TB painter(&image);
        painter.SetFont(font);
        painter.SetColor(TBUIColor(0xFF000000u));
        EXPECT_EQ(painter.DrawText(TBTestText(text), rect, TBAlignLeft | TBAlignTop, 0), 0u);
    }
    // Pixels of the box darker than mid grey.
    int InkIn(TBRect const& box) const
    {
        TBUIImageData const& data = image.GetData();
        int ink = 0;
        for (int y = std::max(0, int(box.top)); y < std::min(data.GetHeight(), int(box.bottom) + 1); y++)
            for (int x = std::max(0, int(box.left)); x < std::min(data.GetWidth(), int(box.right) + 1); x++)
                if ((data.GetPixels()[y * data.GetWidth() + x].GetValue() & 0xFFu) < 0x80u)
                    ink++;
        return ink;
    }
};

} // namespace

// Characters the default faces lack come from fallback faces of the system, with room of their
// own, and ink inside every glyph box; the default face keeps the characters it has.
TEST(TBFreetypeFallbackTest, InkInsideEveryGlyphBox)
{
    TBUIFont const font = FallbackArial();
    std::u16string const text = u"\u6F22\u5B57\U0001F600\u03A9\u00E9";
    struct Expect
    {
        size_t unit;
        u32 codePoint;
        bool own;
    } const expected[] = {
        {0, 0x6F22u, false}, {1, 0x5B57u, false}, {2, 0x1F600u, false}, {4, 0x3A9u, true}, {5, 0xE9u, true},
    };
    TBRect const rect(4.0f, 4.0f, 400.0f, 40.0f);
    std::vector<TBFreetype::LayoutGlyph> const glyphs = LaidGlyphs(font, text, rect);
    ASSERT_EQ(glyphs.size(), text.size());
    Drawn const drawn(font, text, rect);
    for (Expect const& e : expected)
    {
        // The premise: the default face has exactly the characters named as its own.
        ASSERT_EQ(OwnFaceHas(font, e.codePoint), e.own) << std::hex << e.codePoint;
        TBFreetype::LayoutGlyph const& g = glyphs[e.unit];
        EXPECT_NE(g.glyphIndex, 0u) << std::hex << e.codePoint;
        EXPECT_EQ(g.face == TBFreetype::kOwnFace, e.own) << std::hex << e.codePoint;
        EXPECT_GT(g.box.GetWidth(), 4.0f) << std::hex << e.codePoint;
        EXPECT_GT(g.box.GetHeight(), 4.0f) << std::hex << e.codePoint;
        EXPECT_GT(drawn.InkIn(g.box), 6) << std::hex << e.codePoint;
        // Each character takes room: the next one starts at or after this one's box.
        if (e.unit + 1 < glyphs.size())
        {
            size_t const next = e.codePoint > 0xFFFFu ? e.unit + 2 : e.unit + 1;
            EXPECT_GE(glyphs[next].x, g.box.right - 1.0f) << std::hex << e.codePoint;
        }
    }
    // The second unit of the pair draws nothing and sits where its character ends.
    EXPECT_EQ(glyphs[3].face, TBFreetype::kNoFace);
    EXPECT_EQ(glyphs[3].box.GetWidth(), 0.0f);
    EXPECT_GE(glyphs[3].x, glyphs[2].box.right - 1.0f);
    // Nothing is drawn outside the boxes' row.
    EXPECT_EQ(drawn.InkIn(TBRect(0.0f, 45.0f, rect.right, rect.bottom + 9.0f)), 0);
}

// The same face serves the same character in every size and style it is asked in, and both
// layout and measuring agree on the room the fallback glyphs take.
TEST(TBFreetypeFallbackTest, MeasuringCaretAndLayoutAgreeAcrossFaces)
{
    std::u16string const text = u"a\u6F22b\U0001F600c";
    for (int flags : {0, int(TBUIFont::Bold), int(TBUIFont::Italic)})
        for (float size : {9.0f, 12.0f, 20.0f})
        {
            TBUIFont const font = FallbackArial(size, flags);
            std::vector<TBFreetype::LayoutGlyph> const glyphs =
                LaidGlyphs(font, text, TBRect(0.0f, 0.0f, 10000.0f, 10000.0f));
            ASSERT_EQ(glyphs.size(), text.size());
            EXPECT_GT(glyphs[1].face, TBFreetype::kOwnFace);
            EXPECT_GT(glyphs[3].face, TBFreetype::kOwnFace);
            TBFreetype::CharMetrics last;
            ASSERT_EQ(TBTestEngine().GetCharMetrics(font, glyphs.back().glyphIndex, last), 0u);
            TBVector2 size2(0.0f, 0.0f);
            ASSERT_EQ(TBTestEngine().MeasureText(font, TBTestText(text), size2), 0u);
            float const end = glyphs.back().x + float(last.advanceX) / 64.0f;
            EXPECT_GE(size2.x, end - 0.01f) << size << " " << flags;
            // Measuring counts a glyph's advance from its box's left edge: at most a pixel or two more.
            EXPECT_LE(size2.x, std::ceil(std::max(end, glyphs.back().box.right)) + 2.0f)
                << size << " " << flags;

            TBTList<TBPoint2> carets;
            ASSERT_EQ(TBTestEngine().GetCaretPositions(TBTestText(text), font,
                                                       TBRect(0.0f, 0.0f, 10000.0f, 10000.0f),
                                                       TBAlignLeft | TBAlignTop, false, carets),
                      0u);
            ASSERT_EQ(carets.GetCount(), int(text.size()) + 1);
            // Every character boundary moves the caret right; the caret end is the measured width.
            int const boundaries[] = {0, 1, 2, 3, 5, 6};
            for (size_t i = 1; i < sizeof(boundaries) / sizeof(boundaries[0]); i++)
                EXPECT_GT(carets[boundaries[i]].x, carets[boundaries[i - 1]].x) << size << " " << i;
            EXPECT_EQ(carets[6].x, std::floor(end + 0.5f));
        }
}

// A character that no face of the system has is drawn as the default face's missing-glyph box,
// with its advance: never as nothing.
TEST(TBFreetypeFallbackTest, MissingEverywhereDrawsTheMissingGlyphBox)
{
    TBUIFont const font = FallbackArial();
    // U+E000 and U+10FFFD are private use: no face of the set-up has them.
    for (std::u16string const& text : {std::u16string(u"a\uE000b"), std::u16string(u"a\U0010FFFDb")})
    {
        std::vector<TBFreetype::LayoutGlyph> const glyphs =
            LaidGlyphs(font, text, TBRect(4.0f, 4.0f, 400.0f, 40.0f));
        ASSERT_EQ(glyphs.size(), text.size());
        TBFreetype::LayoutGlyph const& box = glyphs[1];
        EXPECT_EQ(box.face, TBFreetype::kOwnFace);
        EXPECT_EQ(box.glyphIndex, 0u);
        TBFreetype::CharMetrics notdef;
        ASSERT_EQ(TBTestEngine().GetCharMetrics(font, 0, notdef), 0u);
        EXPECT_EQ(box.box.GetWidth(), float(notdef.width));
        EXPECT_GT(box.box.GetWidth(), 2.0f);
        EXPECT_GE(glyphs.back().x - box.x, float(notdef.advanceX) / 64.0f - 1.0f);
        Drawn const drawn(font, text, TBRect(4.0f, 4.0f, 400.0f, 40.0f));
        EXPECT_GT(drawn.InkIn(box.box), 6);
    }
}

// Control and format characters the face lacks still take no room and draw nothing.
TEST(TBFreetypeFallbackTest, InvisibleCharactersStayInvisible)
{
    TBUIFont const font = FallbackArial();
    for (char16_t c : {u'\u0001', u'\u200B', u'\u2060', u'\uFE0F', u'\uFEFF'})
    {
        if (OwnFaceHas(font, c))
            continue;
        std::u16string const text = std::u16string(u"ab") + c + u"cd";
        std::vector<TBFreetype::LayoutGlyph> const with =
            LaidGlyphs(font, text, TBRect(0.0f, 0.0f, 1000.0f, 100.0f));
        std::vector<TBFreetype::LayoutGlyph> const without =
            LaidGlyphs(font, u"abcd", TBRect(0.0f, 0.0f, 1000.0f, 100.0f));
        ASSERT_EQ(with.size(), 5u);
        EXPECT_EQ(with[2].face, TBFreetype::kNoFace) << int(c);
        EXPECT_EQ(with[3].x, without[2].x) << int(c);
    }
}

// A character of two units that wraps to the next line keeps the caret after it on that line.
TEST(TBFreetypeFallbackTest, CaretAfterAPairOnAWrappedLine)
{
    TBUIFont const font = FallbackArial(12.0f);
    std::u16string const text = u"wide words here \U0001F600";
    TBVector2 words(0.0f, 0.0f);
    ASSERT_EQ(TBTestEngine().MeasureText(font, u"wide words here", words), 0u);
    TBRect const rect(0.0f, 0.0f, words.x + 2.0f, 1000.0f);
    TBTList<TBPoint2> carets;
    ASSERT_EQ(TBTestEngine().GetCaretPositions(TBTestText(text), font, rect, TBAlignLeft | TBAlignTop, true,
                                               carets),
              0u);
    int const lead = int(text.size()) - 2;
    int const end = int(text.size());
    ASSERT_EQ(carets.GetCount(), end + 1);
    // The premise: the pair starts the second line.
    ASSERT_GT(carets[lead].y, carets[0].y);
    EXPECT_EQ(carets[lead].x, 0.0f);
    std::vector<TBFreetype::LayoutGlyph> const glyphs =
        LaidGlyphs(font, text, TBRect(0.0f, 0.0f, 1000.0f, 100.0f));
    TBFreetype::CharMetrics m;
    ASSERT_EQ(TBTestEngine().GetCharMetrics(TBTestEngine().FontOf(font, glyphs[size_t(lead)]),
                                            glyphs[size_t(lead)].glyphIndex, m),
              0u);
    EXPECT_EQ(carets[end].y, carets[lead].y);
    EXPECT_NEAR(carets[end].x - carets[lead].x, float(m.advanceX) / 64.0f, 1.0f);
    EXPECT_EQ(carets[lead + 1].y, carets[lead].y);
    EXPECT_LE(carets[lead + 1].x, carets[end].x);
}
