#include "TBTextCluster.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

namespace
{
// UTF-16 units from code points; a code point below 0x10000 (a lone half among them) is one unit.
std::u16string Units(std::vector<char32_t> const& codePoints)
{
    std::u16string out;
    for (char32_t c : codePoints)
    {
        if (c >= 0x10000)
        {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out += char16_t(c);
    }
    return out;
}

// Per unit, 'x' where utf8proc's own walk over the code points (pairs joined, lone halves as
// themselves) begins a character.
std::string Utf8procBegins(std::u16string const& text)
{
    std::string begins;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = -1;
    for (size_t i = 0; i < text.size();)
    {
        utf8proc_int32_t c = text[i];
        size_t units = 1;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        begins += previous < 0 || utf8proc_grapheme_break_stateful(previous, c, &state) ? 'x' : '-';
        if (units == 2)
            begins += '-';
        previous = c;
        i += units;
    }
    return begins;
}

// The code points whose segmentation differs: letters, marks, joiners, emoji and their
// modifiers, regional indicators, jamo, prepended and spacing signs, controls, lone halves.
std::vector<char32_t> const& Pool()
{
    static std::vector<char32_t> const pool = {
        U'a',   U' ',    U'\r',   U'\n',   0x0007,  0x0301,  0x0323,  0x20DD, 0x200D,  0x200C,
        0xFE0F, 0xE0100, 0x1F1E9, 0x1F1EA, 0x1F1EB, 0x1F468, 0x1F469, 0x2764, 0x1F44D, 0x1F3FD,
        0x1100, 0x1161,  0x11AB,  0xAC00,  0xD55C,  0x0600,  0x0915,  0x093F, 0x094D,  0x0E01,
        0x0E33, 0xFF76,  0xFF9E,  0x1D167, 0xD834,  0xDD1E,  0x00AD,  0x200B, 0x1F1E6, 0x1F3FB,
    };
    return pool;
}

// Random texts drawn from the pool, with long runs of one kind now and then.
std::vector<std::u16string> RandomTexts(int count)
{
    std::mt19937 random(59);
    std::vector<std::u16string> texts;
    std::vector<char32_t> const& pool = Pool();
    for (int t = 0; t < count; t++)
    {
        std::vector<char32_t> codePoints;
        int const length = int(random() % 24);
        for (int i = 0; i < length; i++)
        {
            char32_t const c = pool[random() % pool.size()];
            int const repeat = random() % 8 == 0 ? int(random() % 9) + 1 : 1;
            codePoints.insert(codePoints.end(), size_t(repeat), c);
        }
        texts.push_back(Units(codePoints));
    }
    return texts;
}

// The text's starts as a Cursor walks them from unit from, as 'x' and '-' from there on.
std::string CursorBegins(std::u16string const& text, int from)
{
    int const count = int(text.size());
    std::string begins(size_t(count - from), '-');
    TBTextCluster::Cursor cursor([&text](int j) { return text[size_t(j)]; }, count, from);
    for (int at = cursor.GetStart(); at < count; at = cursor.Next())
        begins[size_t(at - from)] = 'x';
    return begins;
}
} // namespace

// Every way of asking agrees with utf8proc's own walk over the code points, at every unit of
// random texts: asked afresh, walked by a Cursor from the start or from a later start, asked of
// Starts in any order, and stepped from start to start both ways.
TEST(TBTextCluster, AgreesWithUtf8procEverywhere)
{
    std::mt19937 random(7);
    for (std::u16string const& text : RandomTexts(20000))
    {
        int const count = int(text.size());
        std::string const expected = Utf8procBegins(text);
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(text.begin(), text.end())) + " " + expected);
        auto const unit = [&text](int j) { return text[size_t(j)]; };
        std::string stateless;
        for (int i = 0; i < count; i++)
            stateless += TBTextCluster::StartsAt(unit, i, count) ? 'x' : '-';
        ASSERT_EQ(stateless, expected);
        ASSERT_EQ(CursorBegins(text, 0), expected);
        std::vector<int> starts;
        for (int i = 0; i < count; i++)
            if (expected[size_t(i)] == 'x')
                starts.push_back(i);
        if (!starts.empty())
        {
            int const from = starts[random() % starts.size()];
            ASSERT_EQ(CursorBegins(text, from), expected.substr(size_t(from))) << from;
        }
        // Asked in a shuffled order, from 0 and from a known start, units before it included.
        std::vector<int> order(size_t(count) + 1);
        for (int i = 0; i <= count; i++)
            order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        int const from = starts.empty() ? 0 : starts[random() % starts.size()];
        TBTextCluster::Starts fromStart(unit, count);
        TBTextCluster::Starts fromLater(unit, count, from);
        for (int i : order)
        {
            bool const begins = i == count || expected[size_t(i)] == 'x';
            ASSERT_EQ(fromStart(i), begins) << i;
            ASSERT_EQ(fromLater(i), begins) << i << " from " << from;
        }
        // Stepped from every start to the next and from every start (and the end) to the one before.
        starts.push_back(count);
        for (size_t k = 0; k + 1 < starts.size(); k++)
        {
            ASSERT_EQ(TBTextCluster::NextFromStart(unit, starts[k], count), starts[k + 1]) << starts[k];
            ASSERT_EQ(TBTextCluster::PreviousFromStart(unit, starts[k + 1], count), starts[k])
                << starts[k + 1];
        }
        ASSERT_EQ(TBTextCluster::PreviousFromStart(unit, 0, count), 0);
        ASSERT_EQ(TBTextCluster::NextFromStart(unit, count, count), count);
    }
}

// Starts along long texts as the line breaks ask: forward, a little back, far back behind the
// answers it keeps, and far ahead of its walk, where it starts again.
TEST(TBTextCluster, StartsAgreeAlongLongTexts)
{
    std::mt19937 random(11);
    std::vector<std::u16string> const pieces = RandomTexts(3000);
    for (int t = 0; t < 4; t++)
    {
        std::u16string text;
        while (text.size() < 60000)
            text += pieces[random() % pieces.size()];
        if (t == 1)
            text = text.substr(0, 20000) + Units(std::vector<char32_t>(20001, 0x1F1E9)) + text.substr(20000);
        int const count = int(text.size());
        std::string const expected = Utf8procBegins(text);
        auto const unit = [&text](int j) { return text[size_t(j)]; };
        TBTextCluster::Starts starts(unit, count);
        for (int i = 0; i < count;)
        {
            for (int back = 0; back < 8 && back <= i; back++)
                ASSERT_EQ(starts(i - back), expected[size_t(i - back)] == 'x') << i - back;
            int const far = i - int(random() % 9000);
            if (far >= 0)
            {
                ASSERT_EQ(starts(far), expected[size_t(far)] == 'x') << far;
            }
            i += random() % 50 == 0 ? int(random() % 12000) : int(random() % 40) + 1;
        }
    }
}

namespace
{
// A text of n characters of one kind, each long where the kind allows.
struct Kind
{
    char const* name;
    std::u16string (*text)(int n);
};

std::u16string Repeat(std::u16string const& piece, int n)
{
    std::u16string out;
    for (int i = 0; i < n; i++)
        out += piece;
    return out;
}

std::vector<Kind> const& Kinds()
{
    static std::vector<Kind> const kinds = {
        {"flags", [](int n) { return Repeat(u"\U0001F1E9\U0001F1EA", n); }},
        {"an odd run of regional indicators", [](int n) { return Repeat(u"\U0001F1E9", 2 * n + 1) + u"a"; }},
        {"one letter with a long run of marks", [](int n) { return u"a" + Repeat(u"\u0301", 4 * n) + u"b"; }},
        {"marked letters", [](int n) { return Repeat(u"a\u0301\u0323", n); }},
        {"a long ZWJ sequence", [](int n) { return Repeat(u"\U0001F468\u200D", 2 * n) + u"\U0001F469"; }},
        {"ZWJ families", [](int n) { return Repeat(u"\U0001F468\u200D\U0001F469\u200D\U0001F467", n); }},
        {"skin tones", [](int n) { return Repeat(u"\U0001F44D\U0001F3FD", n); }},
        {"jamo syllables", [](int n) { return Repeat(u"\u1112\u1161\u11AB", n); }},
        {"a long run of jamo", [](int n) { return Repeat(u"\u1100", 2 * n) + Repeat(u"\u1161", 2 * n); }},
        {"prepended signs", [](int n) { return Repeat(u"\u0600\u0600a", n); }},
        {"a long run of prepended signs", [](int n) { return Repeat(u"\u0600", 4 * n) + u"a"; }},
        {"spacing marks", [](int n) { return Repeat(u"\u0915\u093F\u093F", n); }},
    };
    return kinds;
}

// The code points read by one of the walks along a text, as its users walk: a cursor to its
// end; Starts asked at every unit and back from it to a start, as a line breaks before every
// character; steps from the start to the end and back.
enum class Walk
{
    Cursor,
    Breaking,
    Stepping
};

u64 Reads(std::u16string const& text, Walk walk)
{
    int const count = int(text.size());
    auto const unit = [&text](int j) { return text[size_t(j)]; };
    u64 const before = TBTextCluster::ReadsForTesting();
    // The characters the walk met, which utf8proc's count checks.
    int characters = 0;
    switch (walk)
    {
    case Walk::Cursor:
    {
        TBTextCluster::Cursor cursor(unit, count);
        for (int at = cursor.GetStart(); at < count; at = cursor.Next())
            characters++;
        break;
    }
    case Walk::Breaking:
    {
        // As a line breaks before every character: back from each unit to the start of its
        // character, but not past the last unit known to be of the line's first character.
        TBTextCluster::Starts starts(unit, count);
        int alone = 0;
        characters = 1;
        for (int i = 1; i < count; i++)
        {
            int k = i;
            while (k > alone && !starts(k))
                k--;
            characters += k > alone ? 1 : 0;
            alone = i;
        }
        break;
    }
    case Walk::Stepping:
    {
        int back = 0;
        for (int at = 0; at < count; at = TBTextCluster::NextFromStart(unit, at, count))
            characters++;
        for (int at = count; at > 0; at = TBTextCluster::PreviousFromStart(unit, at, count))
            back++;
        EXPECT_EQ(back, characters);
        break;
    }
    }
    u64 const reads = TBTextCluster::ReadsForTesting() - before;
    std::string const begins = Utf8procBegins(text);
    EXPECT_EQ(characters, int(std::count(begins.begin(), begins.end(), 'x')));
    return reads;
}
} // namespace

// Walking a text costs its length, whatever kind of character it is made of: four times the
// text reads about four times the code points (a walk that went back over a run at each step
// would read sixteen times).
TEST(TBTextCluster, WalksCostTheTextsLength)
{
    constexpr int kSmall = 1500;
    for (Kind const& kind : Kinds())
    {
        std::u16string const small = kind.text(kSmall);
        std::u16string const large = kind.text(4 * kSmall);
        for (Walk walk : {Walk::Cursor, Walk::Breaking, Walk::Stepping})
        {
            SCOPED_TRACE(std::string(kind.name) + ", walk " + std::to_string(int(walk)));
            u64 const few = Reads(small, walk);
            u64 const many = Reads(large, walk);
            // Each code point is read at least once.
            EXPECT_GE(few, u64(small.size()) / 2);
            EXPECT_LT(double(many), 4.5 * double(few)) << few << " then " << many;
        }
    }
}
