#include "TBTextCluster.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Case
{
    char const* name;
    std::u16string text;
    char const* begins; // per unit: 'x' where a character begins
};

// The characters of Unicode's text segmentation that a table of marks misses, and the ones it
// kept: each sequence twice, so that a pair of clusters shows where one ends.
std::vector<Case> const& Cases()
{
    static std::vector<Case> const& cases = *new std::vector<Case>{
        {"letters", u"ab", "xx"},
        {"a letter and a mark", u"e\u0301e", "x-x"},
        {"a mark first", u"\u0301a", "xx"},
        {"stacked marks", u"a\u0301\u0323\u20DD", "x---"},
        {"a variation selector", u"\u845B\U000E0100x", "x--x"},
        {"an emoji's presentation", u"\u2764\uFE0Fx", "x-x"},
        {"joined emoji", u"\U0001F468\u200D\U0001F469\u200D\U0001F467", "x-------"},
        {"flags", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "x---x---"},
        {"an odd regional indicator", u"\U0001F1E9\U0001F1EA\U0001F1EB", "x---x-"},
        {"Hangul jamo", u"\u1112\u1161\u11AB\u1100\u1173\u11AF", "x--x--"},
        {"a syllable and a trailing jamo", u"\uD55C\u11AB\uAE00", "x-x"},
        {"an emoji and its skin tone", u"\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD", "x---x---"},
        {"Thai SARA AM", u"\u0E01\u0E33\u0E19\u0E33", "x-x-"},
        {"halfwidth voiced marks", u"\uFF76\uFF9E\uFF8A\uFF9F", "x-x-"},
        {"a letter and a non-joiner", u"a\u200Cb\u200C", "x-x-"},
        {"a joiner between letters", u"a\u200Db", "x-x"},
        {"a joiner after a mark", u"a\u0301\u200Db", "x--x"},
        {"a spacing mark", u"\u0915\u093F\u0915", "x-x"},
        {"a mark on a pair", u"\U0001D400\u0301\U0001D400", "x--x-"},
        {"a supplementary mark", u"x\U0001D167y", "x--x"},
        {"a line break", u"a\r\nb\u0301", "xx-x-"},
        {"a lone high half", std::u16string{char16_t(0xD834), u'a', char16_t(0xDD1E)}, "xxx"},
        {"a high half before a pair", u"\xD834\xD834\xDD1E", "xx-"},
        {"a mark after a space", u" \u0301", "x-"},
        {"marks after controls", u"\r\u0301\n\u0301\u0007\u200D\u0007\u093F", "xxxxxxxx"},
        {"a flag after a mark", u"a\u0301\U0001F1E9\U0001F1EA\U0001F1EB", "x-x---x-"},
        {"a flag after a line feed", u"\U0001F1E9\n\U0001F1EA\U0001F1EB\U0001F1E9", "x-xx---x-"},
    };
    return cases;
}
} // namespace

// Where a character begins in UTF-16 text, as a reader sees one: a letter with its marks, a flag,
// a Hangul syllable of jamo, an emoji with its modifier or joined emoji, a spacing vowel; a pair
// is never split, and a lone half or a text's first unit begins one.
TEST(TBTextCluster, WhereCharactersBegin)
{
    for (Case const& c : Cases())
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.text.size(), std::string(c.begins).size());
        std::string got;
        int const count = int(c.text.size());
        for (int i = 0; i < count; i++)
            got += TBTextCluster::StartsAt(c.text.data(), i, count) ? 'x' : '-';
        EXPECT_EQ(got, c.begins);
        EXPECT_TRUE(TBTextCluster::StartsAt(c.text.data(), count, count));
    }
}

// The steps forward and back stop at every start and nowhere else, from every index, however far
// the run of regional indicators or marks before it reaches.
TEST(TBTextCluster, StepsOverWholeCharacters)
{
    std::vector<Case> cases = Cases();
    std::u16string flags;
    std::string flagBegins;
    for (int i = 0; i < 9; i++)
    {
        flags += u"\U0001F1E9\U0001F1EA";
        flagBegins += "x---";
    }
    std::string const nineBegins = flagBegins + "x-x";
    cases.push_back({"nine flags and half of one", flags + u"\U0001F1E9a", nineBegins.c_str()});
    // A long run of marks or flags is stepped over from anywhere in it.
    std::u16string const marks = u"a" + std::u16string(2000, u'\u0301') + u"b";
    std::string const markBegins = "x" + std::string(2000, '-') + "x";
    cases.push_back({"a letter with 2,000 marks", marks, markBegins.c_str()});
    std::u16string manyFlags;
    std::string manyFlagBegins;
    for (int i = 0; i < 401; i++)
    {
        manyFlags += i % 2 ? u"\U0001F1EB" : u"\U0001F1E9";
        manyFlagBegins += i % 2 ? "--" : "x-";
    }
    cases.push_back({"401 regional indicators", manyFlags, manyFlagBegins.c_str()});
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        int const count = int(c.text.size());
        std::string const begins = std::string(c.begins) + "x";
        for (int i = 0; i <= count; i++)
        {
            int next = i + 1;
            while (next < count && begins[size_t(next)] != 'x')
                next++;
            int previous = i - 1;
            while (previous > 0 && begins[size_t(previous)] != 'x')
                previous--;
            EXPECT_EQ(TBTextCluster::Next(c.text.data(), i, count), std::min(next, count)) << i;
            EXPECT_EQ(TBTextCluster::Previous(c.text.data(), i, count), std::max(previous, 0)) << i;
        }
    }
}
