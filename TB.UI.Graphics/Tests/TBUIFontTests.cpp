/*
 * Checks TBUIFont as a plain value of family, size and style flags, and its text form
 * "family,size,styles". ToString and FromString are run against each other, then FromString alone
 * on partial and on malformed texts, where a failure must leave the font untouched. Equality
 * compares the exact size while the hash uses a truncated one. The list of font paths and the
 * error list are shared state, so the tests measure changes to the first and empty the second. A
 * small measurer with fixed widths stands in for a real one to check the abstract class.
 */
#include "TBUIFont.h"

#include "TBTestErrors.h"

#include "TBError.h"
#include "TBTestString.h"
#include "TBUIFontMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

// GoogleTest finds this through the namespace of its argument, so it has to stay in the global
// namespace beside TBUIFont; in an unnamed one it would not be found, and failures would print raw
// bytes.
static void PrintTo(TBUIFont const& f, std::ostream* os)
{
    *os << "{" << TBTestUTF8(f.GetFamily()) << ", " << f.GetSize() << ", " << f.GetFlags() << "}";
}

namespace
{
} // namespace

TEST(TBUIFontTest, NewFontIsEmpty)
{
    TBUIFont f;
    EXPECT_TRUE(f.GetFamily().IsEmpty());
    EXPECT_EQ(f.GetSize(), 0.0f);
    EXPECT_EQ(f.GetFlags(), 0);
    // The comma and six decimals are written even for an empty font, while the style part and its
    // comma are left out when no flag is set.
    EXPECT_EQ(f.ToString(), u",0.000000");
}

TEST(TBUIFontTest, TextFormsRoundTrip)
{
    struct Case
    {
        TBUIFont font;
        char16_t const* text;
    };
    // Styles are written in a fixed order, bold, italic, underlined, strikethrough, separated by
    // one blank; flags of 15 set all four. Blanks around a family name are part of it and survive
    // both ways.
    const Case cases[] = {
        {{u"Arial", 12, TBUIFont::Bold | TBUIFont::Underlined}, u"Arial,12.000000,bold underlined"},
        {{u"Arial", 12, 0}, u"Arial,12.000000"},
        {{u"Times New Roman", 10.5f, TBUIFont::Italic}, u"Times New Roman,10.500000,italic"},
        {{u"Lucida Grande", 9, 15}, u"Lucida Grande,9.000000,bold italic underlined strikethrough"},
        {{u" Padded ", 0.25f, TBUIFont::Strikethrough}, u" Padded ,0.250000,strikethrough"},
        {{TBString(), 0, 0}, u",0.000000"},
        {{u"Big", 1.0e6f, TBUIFont::Italic | TBUIFont::Strikethrough},
         u"Big,1000000.000000,italic strikethrough"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.font.ToString(), c.text);
        // Into a new font: a text without styles leaves the flags as they were.
        TBUIFont back;
        ASSERT_EQ(back.FromString(c.font.ToString()), 0u) << TBTestUTF8(c.text);
        EXPECT_EQ(back, c.font);
        // Fonts that are equal have to hash alike, or one would not be found again in a hash
        // table.
        EXPECT_EQ(back.GetHash(), c.font.GetHash());
    }
    // Counts every record in the shared list, so the list has to be empty when the test begins.
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST(TBUIFontTest, FromStringReadsWhatTheTextNames)
{
    // Each field differs from that of a new font, so a kept value cannot be mistaken for a default
    // one.
    TBUIFont const base(u"Base", 9, TBUIFont::Italic);
    struct Case
    {
        char16_t const* text;
        TBUIFont expected;
    };
    // The number of commas decides what changes. An empty text leaves everything alone, the family
    // included, but "," has two pieces and so sets an empty family and size 0. "Arial,12" keeps
    // italic, whereas "Arial,12," clears it.
    const Case cases[] = {
        // Fewer than three pieces keep the flags; one piece keeps the size too.
        {u"Courier", {u"Courier", 9, TBUIFont::Italic}},
        {u"Courier,14", {u"Courier", 14, TBUIFont::Italic}},
        {u"", base},
        // An empty third piece, or "Normal", means no style.
        {u"Arial,12,", {u"Arial", 12, 0}},
        {u"Arial,12,Normal", {u"Arial", 12, 0}},
        {u"Arial,12,Normal bold", {u"Arial", 12, TBUIFont::Bold}},
        {u"Arial,12,bold bold", {u"Arial", 12, TBUIFont::Bold}},
        {u"Arial,12,strikethrough italic", {u"Arial", 12, TBUIFont::Italic | TBUIFont::Strikethrough}},
        // Pieces are not trimmed; a size that is no number reads as 0.
        {u" Courier ,abc", {u" Courier ", 0, TBUIFont::Italic}},
        {u",", {TBString(), 0, TBUIFont::Italic}},
        {u"Arial,1e3,", {u"Arial", 1000, 0}},
        {u"Arial, 7.5", {u"Arial", 7.5f, TBUIFont::Italic}},
    };
    for (Case const& c : cases)
    {
        // A new copy for each row, since a text with fewer pieces would otherwise show what the
        // row before it had set.
        TBUIFont f = base;
        ASSERT_EQ(f.FromString(c.text), 0u) << TBTestUTF8(c.text);
        EXPECT_EQ(f, c.expected) << TBTestUTF8(c.text);
    }
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST(TBUIFontTest, MalformedTextsFailAndChangeNothing)
{
    TBUIFont const base(u"Base", 9, TBUIFont::Italic);
    // Three ways to fail: more than three pieces, an empty style word from a doubled, leading or
    // trailing blank, and an unknown word. Only the blank separates words, and "Normal" is
    // accepted with exactly this spelling.
    char16_t const* const texts[] = {
        u"a,b,c,d",
        u",,,",
        u"Arial,12,bold,",
        u"Arial,12,bold  italic", // two blanks hold an empty word
        u"Arial,12, bold",
        u"Arial,12,bold ",
        u"Arial,12,Bold", // words are case-sensitive
        u"Arial,12,normal",
        u"Arial,12,heavy",
        u"Arial,12,bold\titalic",
    };
    for (char16_t const* text : texts)
    {
        TBTestClearErrors();
        TBUIFont f = base;
        EXPECT_EQ(f.FromString(text), 1u) << TBTestUTF8(text);
        // "Arial,12,heavy" has a good family and size, yet neither may be stored. The styles have
        // to be checked before any field is changed.
        EXPECT_EQ(f, base) << TBTestUTF8(text);
        TBError const& e = TBError::GetCurrent();
        ASSERT_EQ(e.GetErrors().GetCount(), 1);
        EXPECT_STREQ(e.GetErrors()[0].id, "FromString.InvalidFormat");
        EXPECT_NE(strstr(e.GetErrors()[0].source, "TB.UI.Graphics/Sources/TBUIFont"), nullptr);
        ASSERT_EQ(e.GetErrors()[0].args.GetCount(), 1);
        // The whole text is recorded, not just the piece that failed.
        EXPECT_EQ(e.GetErrors()[0].args[0], text);
    }
    // Removes the last case's record, which would upset a later test that expects an empty list.
    TBTestClearErrors();
}

TEST(TBUIFontTest, EqualityAndHash)
{
    TBUIFont const f(u"Arial", 12.9f, TBUIFont::Bold);
    EXPECT_EQ(f, TBUIFont(u"Arial", 12.9f, TBUIFont::Bold));
    // Family names are compared with regard to case.
    EXPECT_NE(f, TBUIFont(u"arial", 12.9f, TBUIFont::Bold));
    EXPECT_NE(f, TBUIFont(u"Arial", 12.8f, TBUIFont::Bold));
    EXPECT_NE(f, TBUIFont(u"Arial", 12.9f, TBUIFont::Italic));

    u32 const family = TBString(u"Arial").GetHash();
    struct Case
    {
        float size;
        u32 truncated;
    };
    // The size is cut towards zero, so -3.5 counts as -3, which wraps round as an unsigned number.
    // NaN counts as 0 and huge sizes are held at 2 to the power of 30 either way, because
    // converting such a float to an integer is undefined.
    const Case cases[] = {
        {12.9f, 12u}, {-3.5f, u32(-3)},      {0.0f, 0u},
        {NAN, 0u},    {INFINITY, 1u << 30u}, {-1.0e30f, u32(-(1 << 30))},
    };
    for (Case const& c : cases)
    {
        TBUIFont const g(u"Arial", c.size, TBUIFont::Bold | TBUIFont::Italic);
        // The hash folds in family, truncated size and flags in turn, multiplying by 23 before
        // each addition. Bold and italic together are 3.
        EXPECT_EQ(g.GetHash(), (family * 23u + c.truncated) * 23u + 3u) << c.size;
    }
    // Sizes that truncate alike collide; equality still tells them apart.
    EXPECT_EQ(TBUIFont(u"A", 12.1f, 0).GetHash(), TBUIFont(u"A", 12.7f, 0).GetHash());
}

TEST(TBUIFontTest, FontPathsAreASetWithAChangeCounter)
{
    // The paths belong to the whole process, so the test compares with the counter as it finds it.
    // Both names have to be absent at this point, or adding them would not count.
    u32 const count = TBUIFont::GetFontPathChangeCount();
    EXPECT_GE(count, 1u);
    TBTList<TBString> before;
    EXPECT_EQ(TBUIFont::GetFontPaths(before), 0u);

    EXPECT_EQ(TBUIFont::AddFontPath(u"#FONTS/TBUIFontTest-a.ttf"), 0u);
    EXPECT_EQ(TBUIFont::GetFontPathChangeCount(), count + 1);
    EXPECT_EQ(TBUIFont::AddFontPath(u"#FONTS/TBUIFontTest-b.ttf"), 0u);
    // Adding a path again succeeds without changing anything: the counter ends at two more, not
    // three. Code that reloads fonts when the counter moves is thus not woken for nothing.
    EXPECT_EQ(TBUIFont::AddFontPath(u"#FONTS/TBUIFontTest-a.ttf"), 0u);
    EXPECT_EQ(TBUIFont::GetFontPathChangeCount(), count + 2);

    TBTList<TBString> after;
    // GetFontPaths appends to the list it is given; this entry has to stay in front. A caller that
    // wants only the paths passes an empty list.
    after.Add(u"kept");
    EXPECT_EQ(TBUIFont::GetFontPaths(after), 0u);
    ASSERT_EQ(after.GetCount(), 1 + before.GetCount() + 2);
    EXPECT_EQ(after[0], u"kept");
    // New paths go to the end in the order in which they were first added.
    EXPECT_EQ(after[after.GetCount() - 2], u"#FONTS/TBUIFontTest-a.ttf");
    EXPECT_EQ(after[after.GetCount() - 1], u"#FONTS/TBUIFontTest-b.ttf");
}

namespace
{
// Every unit as wide as the size, one line as high.
class FixedMeasurer : public TBUIFontMeasurer
{
public:
    u32 MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size) override
    {
        // "abc" at size 10 gives 3 x 10 by 10.
        size = TBVector2(font.GetSize() * float(text.GetLength()), font.GetSize());
        return 0;
    }
};
} // namespace

TEST(TBUIFontTest, MeasurerIsAnAbstractObject)
{
    TBType const* type = TBUIFontMeasurer::GetClassType();
    EXPECT_EQ(type->GetName(), u"TBUIFontMeasurer");
    EXPECT_EQ(type->GetParent(), TBObject::GetClassType());
    FixedMeasurer m;
    // The call goes through the base class, as code that knows only the interface would make it.
    TBUIFontMeasurer& measurer = m;
    TBVector2 size;
    ASSERT_EQ(measurer.MeasureText(TBUIFont(u"Arial", 10, 0), u"abc", size), 0u);
    EXPECT_EQ(size, TBVector2(30, 10));
    // FixedMeasurer declares no type of its own, and its objects still count as a kind of
    // TBUIFontMeasurer.
    EXPECT_TRUE(measurer.GetType()->IsKindOf(TBUIFontMeasurer::GetClassType()));
}
