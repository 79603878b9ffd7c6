/*
 * Checks TBStringIndex, which finds the registered string that a text begins with, and the free
 * functions that sort a string list and match wildcards. The index is filled by Set, which
 * replaces what it held, and is asked through FindPrefix, where an empty result means no match.
 * Wildcards take two steps: a pattern is compiled into the pieces between its stars, and the
 * pieces are then matched against a text.
 */
#include <gtest/gtest.h>

#include <string>

#include "TBString.h"
#include "TBStringIndex.h"
#include "TBTList.h"

namespace
{

TBTList<TBString> List(std::initializer_list<char16_t const*> texts)
{
    TBTList<TBString> list;
    for (char16_t const* text : texts)
        list.Add(TBString(text));
    return list;
}

// Turns the result into a standard string by its length, so that it compares with plain literals.
std::u16string Found(TBStringIndex const& index, char16_t const* text)
{
    TBString found = index.FindPrefix(TBString(text));
    return std::u16string(found.GetChars(), found.GetLength());
}

} // namespace

TEST(TBStringIndexTests, FindsTheRegisteredLeafPrefix)
{
    TBStringIndex index;
    EXPECT_EQ(Found(index, u"abc"), u""); // never set
    // The list holds a string that begins another one, and an empty string; Set takes both without
    // an error.
    ASSERT_EQ(index.Set(List({u"ab", u"abc", u"tbcm://", u"", u"x"})), 0u);

    struct Case
    {
        char16_t const* text;
        char16_t const* found;
    } const cases[] = {
        {u"abcd", u"abc"}, {u"abc", u"abc"},
        {u"abx", u""}, // "ab" is no leaf: "abc" continues it
        {u"ab", u""},      {u"tbcm://doc/id/12", u"tbcm://"},
        {u"tbcm:/", u""},  {u"xyz", u"x"},
        {u"", u""},        {u"q", u""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Found(index, c.text), c.found) << std::string(c.text, c.text + TBStringLength(c.text));

    EXPECT_TRUE(index.GetType() == TBStringIndex::GetClassType());
    EXPECT_EQ(std::u16string(TBStringIndex::GetClassType()->GetNameChars()), u"TBStringIndex");
}

TEST(TBStringIndexTests, EmptyListSetAgainAndRemoveAll)
{
    TBStringIndex index;
    ASSERT_EQ(index.Set(TBTList<TBString>()), 0u);
    EXPECT_EQ(Found(index, u"a"), u"");
    ASSERT_EQ(index.Set(List({u"http://", u"https://"})), 0u);
    EXPECT_EQ(Found(index, u"https://host"), u"https://");
    ASSERT_EQ(index.Set(List({u"file://"})), 0u); // replaces the old set
    EXPECT_EQ(Found(index, u"https://host"), u"");
    EXPECT_EQ(Found(index, u"file:///tmp"), u"file://");
    index.RemoveAll();
    EXPECT_EQ(Found(index, u"file:///tmp"), u"");
}

// Units above 255 have no child: a search stops there, and a string holding one is
// never registered.
TEST(TBStringIndexTests, UnitsAbove255HaveNoChild)
{
    TBStringIndex index;
    ASSERT_EQ(index.Set(List({u"a\u4e2d", u"\u00ff!", u"\u0100", u"b"})), 0u);
    EXPECT_EQ(Found(index, u"a\u4e2d"), u"");
    // The string with U+4E2D left nothing behind, not even its first unit. U+00FF in the next line
    // is the last unit that can have a child.
    EXPECT_EQ(Found(index, u"a"), u"");
    EXPECT_EQ(Found(index, u"\u00ff!?"), u"\u00ff!");
    EXPECT_EQ(Found(index, u"\u0100"), u"");
    EXPECT_EQ(Found(index, u"\u4e2db"), u"");
    EXPECT_EQ(Found(index, u"b\u4e2d"), u"b");
}

// Freeing a deep trie needs no recursion.
TEST(TBStringIndexTests, LongStringBuildsAndFrees)
{
    int const length = 5000;
    TBString text;
    char16_t* units = text.GetBuffer(length);
    for (int i = 0; i < length; i++)
        units[i] = char16_t('a' + i % 26);
    TBTList<TBString> list;
    list.Add(text);
    {
        // The alphabet repeated over 5000 units gives one long chain of nodes. The inner block
        // ends the index's life here, so that freeing the chain is part of the test.
        TBStringIndex index;
        ASSERT_EQ(index.Set(list), 0u);
        EXPECT_TRUE(index.FindPrefix(text + u"tail") == text);
    }
}

TEST(TBStringIndexTests, SortAscendingByUnits)
{
    // Order goes by unit value: "B" (0x42) comes before "a" (0x61), and U+00E9 last. A string
    // stands before a longer one that it begins, and equal strings are kept.
    TBTList<TBString> list = List({u"b", u"", u"a", u"ab", u"B", u"\u00e9", u"a"});
    TBStringListSort(list);
    char16_t const* const expected[] = {u"", u"B", u"a", u"a", u"ab", u"b", u"\u00e9"};
    ASSERT_EQ(list.GetCount(), 7);
    for (int i = 0; i < 7; i++)
        EXPECT_TRUE(list[i] == expected[i]) << i;
    TBTList<TBString> empty;
    TBStringListSort(empty);
    EXPECT_EQ(empty.GetCount(), 0);
}

// A pattern with n stars gives n + 1 pieces, empty ones included, so "**" gives three. The empty
// pattern is the exception and gives none.
TEST(TBStringIndexTests, WildcardCompileKeepsEmptyPieces)
{
    struct Case
    {
        char16_t const* pattern;
        std::initializer_list<char16_t const*> pieces;
    } const cases[] = {
        {u"a*b*c", {u"a", u"b", u"c"}}, {u"", {}},          {u"*", {u"", u""}}, {u"**", {u"", u"", u""}},
        {u"*.txt", {u"", u".txt"}},     {u"abc", {u"abc"}},
    };
    for (Case const& c : cases)
    {
        // Compiling has to replace the contents of the list; "stale" would otherwise show as an
        // additional piece.
        TBTList<TBString> pieces = List({u"stale"});
        EXPECT_EQ(TBStringWildcardCompile(pieces, TBString(c.pattern)), 0u);
        ASSERT_EQ(pieces.GetCount(), int(c.pieces.size()));
        int i = 0;
        for (char16_t const* piece : c.pieces)
            EXPECT_TRUE(pieces[i++] == piece);
    }
}

// The first piece has to stand at the start of the text and the last one at its end. For "a*bc*c"
// and "abc", "a" takes index 0 and "bc" takes 1 and 2, which leaves nothing for "c"; "abcc" has it
// at index 3. An empty pattern has no pieces and does not even match the empty text.
TEST(TBStringIndexTests, WildcardMatchTable)
{
    struct Case
    {
        char16_t const* pattern;
        char16_t const* text;
        bool match;
    } const cases[] = {
        {u"a*b*c", u"axbyc", true},
        {u"a*b*c", u"abc", true},
        {u"a*b*c", u"acb", false},
        {u"*", u"", true},
        {u"*", u"anything", true},
        {u"**", u"x", true},
        {u"", u"", false},
        {u"", u"x", false},
        {u"abc", u"abc", true},
        {u"abc", u"abcd", false},
        {u"abc", u"ABC", false},
        {u"*.xml", u"layout.xml", true},
        {u"*.xml", u".xml", true},
        {u"*.xml", u"layout.xmlx", false},
        {u"*.XML", u"layout.xml", false},
        {u"A*", u"ABC", true},
        {u"a*", u"a", true},
        {u"*a", u"", false},
        {u"a**c", u"ac", true},
        // Pieces never overlap: each is searched behind the one before.
        {u"a*a", u"a", false},
        {u"a*a", u"aa", true},
        {u"ab*b", u"ab", false},
        {u"ab*b", u"abb", true},
        {u"*ab*ab*", u"xaby", false},
        {u"*ab*ab*", u"abab", true},
        {u"*ab*ab*", u"xabyab", true},
        {u"a*bc*c", u"abc", false},
        {u"a*bc*c", u"abcc", true},
        {u"*b*b", u"ab", false},
    };
    for (Case const& c : cases)
    {
        TBTList<TBString> pieces;
        ASSERT_EQ(TBStringWildcardCompile(pieces, TBString(c.pattern)), 0u);
        EXPECT_EQ(TBStringWildcardMatch(pieces, TBString(c.text)), c.match)
            << std::string(c.pattern, c.pattern + TBStringLength(c.pattern)) << " / "
            << std::string(c.text, c.text + TBStringLength(c.text));
    }
}
