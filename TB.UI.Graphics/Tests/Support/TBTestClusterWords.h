// Words made of characters as a reader sees them (grapheme clusters: a letter and its marks or
// selectors, joined emoji, flags, Hangul jamo, a spacing vowel ...), each given as its characters:
// the glyph engine's and the multi-line edit's line breaking tests walk the same words.
#pragma once

#include <string>
#include <vector>

struct TBTestClusterWord
{
    char const* name;
    std::vector<std::u16string> characters;
};

inline std::vector<TBTestClusterWord> const& TBTestClusterWords()
{
    auto const times = [](std::u16string const& character, int n)
    { return std::vector<std::u16string>(size_t(n), character); };
    static std::vector<TBTestClusterWord> const& words = *new std::vector<TBTestClusterWord>{
        {"i and a tilde", times(u"i\u0303", 10)},
        {"e and an acute", times(u"e\u0301", 10)},
        {"two marks", times(u"a\u0301\u0323", 8)},
        {"an enclosing mark", times(u"1\u20DD", 8)},
        {"a spacing mark", times(u"\u0915\u093F", 8)},
        {"marks of the later blocks",
         {u"o\u1AB0", u"o\u1DC0", u"o\u20D7", u"o\uFE20", u"l\u0300\u0301", u"i\u0307", u"o\u1DFF",
          u"w\u20F0"}},
        {"variation selectors", times(u"\u845B\U000E0100", 6)},
        {"an emoji and its presentation", times(u"\u2764\uFE0F", 8)},
        {"a mark on a pair", times(u"\U0001D400\u0301", 8)},
        {"a supplementary mark", times(u"x\U0001D167", 8)},
        {"joined", times(u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 4)},
        {"joiners after letters",
         {u"f", u"i\u200D", u"l\u200D", u"l", u"w", u"a\u0301\u200D", u"b", u"m", u"n\u200D"}},
        {"flags", times(u"\U0001F1E9\U0001F1EA", 8)},
        {"Hangul jamo", times(u"\u1112\u1161\u11AB", 8)},
        {"an emoji and its skin tone", times(u"\U0001F44D\U0001F3FD", 8)},
        {"Thai SARA AM", times(u"\u0E01\u0E33", 8)},
        {"halfwidth voiced marks", times(u"\uFF76\uFF9E", 8)},
        {"a letter and a non-joiner", times(u"a\u200C", 10)},
    };
    return words;
}
