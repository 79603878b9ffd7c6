/*
 * Checks TBString, TBConstantString and the free string functions: shared blocks and cached
 * hashes, comparing, searching, editing, reading and writing of numbers, and conversion to and
 * from byte encodings. Many tests are tables whose rows pair an input with its expected result, so
 * a new case is often just one more row. Failures show as a nonzero result or an empty string and
 * may leave an error record; tests that read a record clear the older ones first. Output buffers
 * are filled with a marker beforehand, so that a write behind the given size shows.
 */
#include "TBString.h"

#include "TBConstantString.h"
#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBStringList.h"
#include "TBTDictionary.h"
#include "TBTestErrors.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace
{

std::vector<char16_t> UnitsOf(TBString const& s)
{
    return std::vector<char16_t>(s.GetChars(), s.GetChars() + s.GetLength());
}

// Copies the list into a vector, which can be compared with a literal list in one step.
std::vector<TBString> Pieces(TBTList<TBString> const& list)
{
    std::vector<TBString> out;
    for (i32 i = 0; i < list.GetCount(); i++)
        out.push_back(list[i]);
    return out;
}

} // namespace

TEST(TBString, EmptyResultsHoldNoBlock)
{
    TBString blankTrimmed(u" \t\r\n ");
    blankTrimmed.Trim();
    // Both texts become empty by editing and not by construction: here each "ab" is replaced by
    // nothing, and above only blanks are trimmed.
    TBString replacedAway(u"abab");
    replacedAway.Replace(TBString(u"ab"), TBString());
    // A count does not carry the constructor past the end of the text: (u"", 3) stops at the
    // terminator. Mid(3, 1) starts right behind "abc" and finds nothing to take.
    TBString const cases[] = {TBString(),
                              TBString(u""),
                              TBString(nullptr),
                              TBString(u"abc", 0),
                              TBString(u"", 3),
                              TBString(u"abc").Mid(1, 0),
                              TBString(u"abc").Mid(3, 1),
                              blankTrimmed,
                              replacedAway};
    for (TBString const& s : cases)
    {
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_EQ(0, s.GetLength());
        // An empty string still hands out a terminated text, so callers can read GetChars without
        // a test for null.
        ASSERT_NE(nullptr, s.GetChars());
        EXPECT_EQ(0, s.GetChars()[0]);
        EXPECT_EQ(0u, s.GetHash());
        EXPECT_TRUE(s == u"");
        // A null pointer compares like an empty text.
        EXPECT_TRUE(s == nullptr);
    }
    TBString s;
    // With no units asked for there is no block to write into, and the result is null.
    EXPECT_EQ(nullptr, s.GetBuffer(0));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(TBString, Hashes)
{
    // The hash is h * 31 + unit, starting from 0: 97 * 961 + 98 * 31 + 99 = 96354.
    // TBConstantString multiplies by 23 instead, so hashes of the two types cannot be mixed.
    EXPECT_EQ(96354u, TBString(u"abc").GetHash());
    EXPECT_EQ(4255171133u, TBConstantString(u"TBObject").GetHash());
    EXPECT_EQ(0u, TBConstantString(nullptr).GetHash());
    EXPECT_EQ(0u, TBConstantString(u"").GetHash());
    // Wrapping arithmetic over a long text matches a 32-bit reference.
    TBString longText(u"The quick brown fox jumps over the lazy dog");
    // Unsigned arithmetic wraps at 32 bits, so these plain loops give the reference values however
    // long the text is.
    u32 h31 = 0, h23 = 0;
    for (char16_t const* p = longText.GetChars(); *p; p++)
    {
        h31 = h31 * 31 + *p;
        h23 = h23 * 23 + *p;
    }
    EXPECT_EQ(h31, longText.GetHash());
    EXPECT_EQ(h23, TBConstantString(longText.GetChars()).GetHash());
    // Every length up to a few steps of the hash's four-unit stride, with units up to 0xFFFF.
    char16_t const units[] = {0xFFFF, u'a', 0xD83D, 0xDE00, 0x7F, 0x100, u'Z', 0xFFFE, 0x8000, 0x1};
    // Lengths 1 to 10 cover each remainder that steps of four can leave, such as 5 = 4 + 1 and 7 =
    // 4 + 3.
    for (int n = 1; n <= int(sizeof units / sizeof units[0]); n++)
    {
        u32 h = 0;
        for (int i = 0; i < n; i++)
            h = h * 31 + units[i];
        EXPECT_EQ(h, TBString(units, n).GetHash()) << n << " units";
    }
}

TEST(TBString, ConstantStringEquality)
{
    static char16_t const a[] = u"TBObject";
    static char16_t const b[] = u"TBObject";
    // Two arrays at different addresses, so that the equality of a and b below can come only from
    // comparing the text.
    ASSERT_NE(a, b);
    EXPECT_TRUE(TBConstantString(a) == TBConstantString(a));
    EXPECT_TRUE(TBConstantString(a) == TBConstantString(b));
    EXPECT_FALSE(TBConstantString(a) == TBConstantString(u"TBObjectX"));
    EXPECT_TRUE(TBConstantString(nullptr) == TBConstantString(nullptr));
    EXPECT_FALSE(TBConstantString(nullptr) == TBConstantString(u"x"));
}

TEST(TBString, WritingIntoACopyLeavesTheOtherAlone)
{
    TBString original(u"hello world");
    // Asking for the hash before copying has it computed by the time the copies are made and
    // edited, so an edit that kept an old value would show below.
    u32 hash = original.GetHash();
    TBString copies[5] = {original, original, original, original, original};
    copies[0] += u"!";
    copies[1].MakeUpper();
    copies[2].Replace(u'o', u'0');
    copies[3].Replace(TBString(u"world"), TBString(u"there"));
    // GetBuffer(5) sets the length to five units, which cuts "hello world" to "hello"; the write
    // then makes it "jello".
    copies[4].GetBuffer(5)[0] = u'j';

    EXPECT_EQ(original, TBString(u"hello world"));
    EXPECT_EQ(hash, original.GetHash());
    char16_t const* expected[] = {u"hello world!", u"HELLO WORLD", u"hell0 w0rld", u"hello there", u"jello"};
    for (int i = 0; i < 5; i++)
    {
        EXPECT_EQ(copies[i], TBString(expected[i])) << i;
        // The cached hash of the changed block was cleared, not kept from the original.
        EXPECT_EQ(TBString(expected[i]).GetHash(), copies[i].GetHash()) << i;
    }
}

TEST(TBString, Equality)
{
    TBString abc(u"abc");
    TBString abc2(u"abc");
    TBString abd(u"abd");
    (void)abc.GetHash();
    (void)abd.GetHash();
    // At this point abc and abd have had their hashes computed and abc2 has not, so the
    // comparisons run both with and without a known hash on each side.
    EXPECT_TRUE(abc == abc2);
    EXPECT_TRUE(abc == TBString(abc));
    EXPECT_FALSE(abc == abd);
    EXPECT_FALSE(abc == TBString());
    EXPECT_FALSE(TBString() == abc);
    EXPECT_TRUE(TBString() == TBString());
    EXPECT_TRUE(abc != abd);
    EXPECT_TRUE(abc == u"abc");
    EXPECT_FALSE(abc == u"ab");
    EXPECT_FALSE(abc == nullptr);
    EXPECT_FALSE(TBString() == u"a");
    EXPECT_TRUE(abc != u"abcd");
    EXPECT_TRUE(u"abc" == abc);
    EXPECT_TRUE(u"abd" != abc);
    EXPECT_TRUE(u"" == TBString());
}

TEST(TBString, Compare)
{
    // The result is exactly -1, 0 or 1. Units compare as unsigned values, so U+FFFF is greater
    // than "a", and a text comes before a longer one that it begins.
    struct Case
    {
        char16_t const* a;
        char16_t const* b;
        int expected;
    } const cases[] = {
        {u"", u"", 0},       {u"", u"a", -1},     {u"a", u"", 1},      {u"abc", u"abd", -1},
        {u"abd", u"abc", 1}, {u"ab", u"abc", -1}, {u"abc", u"abc", 0}, {u"\xFFFF", u"a", 1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.expected, TBString(c.a).Compare(TBString(c.b)))
            << TBTestUTF8(c.a) << " " << TBTestUTF8(c.b);
}

// The two methods differ for an empty affix: "abc" starts with it but does not end with it, while
// the empty text does both.
TEST(TBString, StartsWithEndsWith)
{
    struct Case
    {
        char16_t const* s;
        char16_t const* affix;
        bool starts;
        bool ends;
    } const cases[] = {
        {u"abc", u"", true, false},      {u"", u"", true, true},          {u"", u"a", false, false},
        {u"abc", u"ab", true, false},    {u"abc", u"bc", false, true},    {u"abc", u"abc", true, true},
        {u"abc", u"abcd", false, false}, {u"abc", u"xabc", false, false},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.starts, TBString(c.s).StartsWith(TBString(c.affix)))
            << TBTestUTF8(c.s) << "/" << TBTestUTF8(c.affix);
        EXPECT_EQ(c.ends, TBString(c.s).EndsWith(TBString(c.affix)))
            << TBTestUTF8(c.s) << "/" << TBTestUTF8(c.affix);
    }
}

TEST(TBString, Find)
{
    // An empty needle is found at 0 whatever the start, even 5 in a text of three units. In "aab"
    // the search for "ab" fails at index 0 after one equal unit and has to try again from index 1.
    struct Case
    {
        char16_t const* s;
        char16_t const* needle;
        int start;
        int expected;
    } const cases[] = {
        {u"abc", u"", 5, 0},      {u"", u"", 0, 0},         {u"", u"a", 0, -1},
        {u"abcabc", u"bc", 0, 1}, {u"abcabc", u"bc", 2, 4}, {u"abcabc", u"bc", 5, -1},
        {u"abc", u"abcd", 0, -1}, {u"abc", u"c", 2, 2},     {u"aab", u"ab", 0, 1},
        {u"abc", u"abc", 0, 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.expected, TBString(c.s).Find(TBString(c.needle), c.start))
            << TBTestUTF8(c.s) << " / " << TBTestUTF8(c.needle) << " @" << c.start;

    TBString s(u"a.b.c");
    EXPECT_EQ(1, s.Find(u'.', 0));
    EXPECT_EQ(3, s.Find(u'.', 2));
    EXPECT_EQ(-1, s.Find(u'.', 4));
    // The text has five units, so 5 is the position right behind it; that and any later start find
    // nothing instead of failing.
    EXPECT_EQ(-1, s.Find(u'.', 5));
    EXPECT_EQ(-1, s.Find(u'.', 99));
    EXPECT_EQ(-1, TBString().Find(u'.', 0));
    // ReverseFind gives the last place, 3, where Find from the start gives 1.
    EXPECT_EQ(3, s.ReverseFind(u'.'));
    EXPECT_EQ(-1, s.ReverseFind(u'x'));
    EXPECT_EQ(-1, TBString().ReverseFind(u'x'));
}

TEST(TBString, Mid)
{
    // A count of -1 takes everything up to the end, and a count that is too large is cut: (3, 10)
    // on "hello" gives "lo". A start at the end or behind it gives an empty string.
    struct Case
    {
        int start;
        int count;
        char16_t const* expected;
    } const cases[] = {
        {0, -1, u"hello"}, {1, 3, u"ell"}, {3, 10, u"lo"}, {4, -1, u"o"},
        {5, 1, u""},       {9, -1, u""},   {2, 0, u""},    {0, 5, u"hello"},
    };
    TBString s(u"hello");
    for (Case const& c : cases)
        EXPECT_EQ(TBString(c.expected), s.Mid(c.start, c.count)) << c.start << "," << c.count;
    EXPECT_TRUE(TBString().Mid(0, -1).IsEmpty());
}

TEST(TBString, Append)
{
    TBString s;
    s += TBString(u"ab");
    TBString shared(u"cd");
    TBString t;
    t += shared;
    EXPECT_EQ(shared.GetChars(), t.GetChars()) << "appending to an empty string shares the block";
    // An empty literal, a null pointer and an empty string all have to leave the text as it is.
    s += u"";
    s += static_cast<char16_t const*>(nullptr);
    s += TBString();
    EXPECT_EQ(TBString(u"ab"), s);
    s += u'c';
    EXPECT_EQ(TBString(u"abc"), s);
    // Source and target are the same string, so its old units must stay readable until the longer
    // text is complete.
    s += s;
    EXPECT_EQ(TBString(u"abcabc"), s);
    // The pointer leads into the string's own block: index 3 of "abcabc" is the second "abc". The
    // block has to outlive the copying even if the append replaces it. The assignment below does
    // the same from index 6 of nine units.
    s += s.GetChars() + 3;
    EXPECT_EQ(TBString(u"abcabcabc"), s);
    s = s.GetChars() + 6;
    EXPECT_EQ(TBString(u"abc"), s);
    s = u"abc";
    EXPECT_EQ(TBString(u"abc"), s);
    EXPECT_EQ(TBString(u"xabc"), u"x" + s);
    EXPECT_EQ(TBString(u"abcx"), s + u"x");
    EXPECT_EQ(TBString(u"abcabc"), s + s);
    // An empty left side adds nothing, so the sum equals the right side.
    EXPECT_EQ(TBString(u"abc"), TBString() + s);
}

TEST(TBString, MakeUpperTrimReplaceUnit)
{
    TBString s(u"abc\u00e9xyz-09");
    // Only the letters a to z of this text change; U+00E9, the digits and the dash stay as they
    // are.
    s.MakeUpper();
    EXPECT_EQ(TBString(u"ABC\u00e9XYZ-09"), s);

    // Trim takes the control codes 0x01 and 0x1F for blanks as well as the space, but keeps 0x7F
    // and "!". Blanks between other units stay.
    struct Case
    {
        char16_t const* in;
        char16_t const* out;
    } const trims[] = {
        {u"  a b  ", u"a b"},
        {u"\x01\x1F"
         u"x"
         u"\t",
         u"x"},
        {u"x", u"x"},
        {u"!", u"!"},
        {u"\x7F ", u"\x7F"},
    };
    for (Case const& c : trims)
    {
        TBString t(c.in);
        t.Trim();
        EXPECT_EQ(TBString(c.out), t) << TBTestUTF8(c.in);
    }

    TBString r(u"a.b.c");
    r.Replace(u'.', u'/');
    EXPECT_EQ(TBString(u"a/b/c"), r);
}

TEST(TBString, ReplacePattern)
{
    // The search goes on behind the inserted text, so replacing "a" by "aa" in "aaa" ends after
    // three matches with six units. Matches do not overlap: "aaaa" holds "aa" twice and becomes
    // "bb". An empty pattern changes nothing.
    struct Case
    {
        char16_t const* s;
        char16_t const* pattern;
        char16_t const* with;
        char16_t const* expected;
    } const cases[] = {
        {u"aaa", u"a", u"aa", u"aaaaaa"},  {u"abc", u"", u"x", u"abc"},  {u"abcabc", u"bc", u"", u"aa"},
        {u"abab", u"ab", u"ba", u"baba"},  {u"xyz", u"q", u"r", u"xyz"}, {u"aaaa", u"aa", u"b", u"bb"},
        {u"aXbX", u"X", u"XX", u"aXXbXX"}, {u"", u"a", u"b", u""},
    };
    for (Case const& c : cases)
    {
        TBString s(c.s);
        s.Replace(TBString(c.pattern), TBString(c.with));
        EXPECT_EQ(TBString(c.expected), s) << TBTestUTF8(c.s) << " " << TBTestUTF8(c.pattern);
    }
}

TEST(TBString, Split)
{
    // Each separator adds a piece, empty ones included: the three commas in "a,,b," give four
    // pieces. An empty text gives no piece at all, and an empty separator leaves the text whole.
    struct Case
    {
        char16_t const* s;
        char16_t const* separator;
        std::vector<TBString> expected;
    } const cases[] = {
        {u"a,,b,", u",", {u"a", u"", u"b", u""}},
        {u"", u",", {}},
        {u"ab", u"abc", {u"ab"}},
        {u"a--b--", u"--", {u"a", u"b", u""}},
        {u"--", u"--", {u"", u""}},
        {u"abc", u",", {u"abc"}},
        {u"a-b", u"", {u"a-b"}},
        {u",a", u",", {u"", u"a"}},
    };
    for (Case const& c : cases)
    {
        TBStringList list;
        TBString(c.s).Split(list, TBString(c.separator));
        EXPECT_EQ(c.expected, Pieces(list)) << TBTestUTF8(c.s) << " by " << TBTestUTF8(c.separator);
        // A separator of one unit also goes through the overload that takes a unit, which has to
        // agree with the one that takes a string.
        if (TBStringLength(c.separator) == 1)
        {
            TBStringList units;
            TBString(c.s).Split(units, c.separator[0]);
            EXPECT_EQ(c.expected, Pieces(units)) << TBTestUTF8(c.s);
        }
    }
    // Pieces are appended behind what the list already holds.
    TBStringList list;
    list << TBString(u"first");
    TBString(u"x;y").Split(list, u';');
    EXPECT_EQ((std::vector<TBString>{u"first", u"x", u"y"}), Pieces(list));
}

TEST(TBString, FormatNumbers)
{
    EXPECT_EQ(TBString(u"0"), TBString::FromInt(0));
    // The lowest int has no positive counterpart, so a formatter that just negates it would
    // overflow.
    EXPECT_EQ(TBString(u"-2147483648"), TBString::FromInt(INT_MIN));
    EXPECT_EQ(TBString(u"1.500000"), TBString::FromFloat(1.5f));
    EXPECT_EQ(TBString(u"-0.250000"), TBString::FromFloat(-0.25f));
    // Hex32 fills up to eight digits with zeros and writes the letters in lower case.
    EXPECT_EQ(TBString(u"00000000"), TBString::Hex32(0));
    EXPECT_EQ(TBString(u"abcdef12"), TBString::Hex32(0xABCDEF12));
    EXPECT_EQ(TBString(u"ffffffff"), TBString::Hex32(0xFFFFFFFF));
}

TEST(TBString, ParseHex)
{
    // On failure the value keeps the digits read so far: "12G4" gives result 1 and 0x12, and
    // "123456789" stops behind the eighth digit, which fills 32 bits. An empty text counts as 0
    // without an error.
    struct Case
    {
        char16_t const* text;
        u32 result;
        unsigned int value;
    } const cases[] = {
        {u"", 0, 0},
        {u"0", 0, 0},
        {u"ABCDEF12", 0, 0xABCDEF12},
        {u"abcdef12", 0, 0xABCDEF12},
        {u"fF", 0, 0xFF},
        {u"ffffffff", 0, 0xFFFFFFFF},
        {u"123456789", 1, 0x12345678},
        {u"12G4", 1, 0x12},
        {u" 1", 1, 0},
        {u"1\u0130", 1, 1}, // low byte is '0', but the unit is no digit
        {u"\u0141", 1, 0},  // low byte is 'A'
    };
    for (Case const& c : cases)
    {
        TBTestClearErrors();
        // No row expects this number, so a value that ParseHex did not set shows.
        unsigned int value = 12345;
        EXPECT_EQ(c.result, TBString(c.text).ParseHex(value)) << TBTestUTF8(c.text);
        EXPECT_EQ(c.value, value) << TBTestUTF8(c.text);
        if (c.result)
        {
            EXPECT_EQ("ParseHex.BadFormat", TBTestFirstErrorId());
            // The record carries the text as its single argument. The source is compared by its
            // end, since a folder may stand in front of the file name.
            TBError::Error const& e = TBError::GetCurrent().GetErrors()[0];
            ASSERT_EQ(1, e.args.GetCount());
            EXPECT_EQ(TBString(c.text), e.args[0]);
            EXPECT_TRUE(
                TBString::FromBytes(e.source, TBString::kEncodingUTF8).EndsWith(TBString(u"TBString.cpp")));
        }
    }
}

TEST(TBString, ParseNumbers)
{
    // Leading blanks are skipped and reading stops at the first unit that is no digit: "12abc"
    // gives 12, and "0x1f" gives 0 because it stops at the x. Numbers out of range end at the
    // nearest limit, and a digit outside ASCII does not count as one.
    struct IntCase
    {
        char16_t const* text;
        int value;
    } const ints[] = {
        {u"", 0},
        {u"42", 42},
        {u"  -7", -7},
        {u"12abc", 12},
        {u"abc", 0},
        {u"+5", 5},
        {u"0x1f", 0},
        {u"2147483647", INT_MAX},
        {u"99999999999", INT_MAX},
        {u"-99999999999", INT_MIN},
        {u"\u0661", 0},
    };
    for (IntCase const& c : ints)
        EXPECT_EQ(c.value, TBString(c.text).ToInt()) << TBTestUTF8(c.text);

    // A comma is no decimal separator: "3,5" is read up to it and gives 3.
    struct DoubleCase
    {
        char16_t const* text;
        double value;
    } const doubles[] = {
        {u"", 0.0}, {u"1.5", 1.5}, {u"-2.25e2", -225.0}, {u"3,5", 3.0}, {u"x", 0.0}, {u" .5", 0.5},
    };
    for (DoubleCase const& c : doubles)
    {
        EXPECT_EQ(c.value, TBString(c.text).ToDouble()) << TBTestUTF8(c.text);
        EXPECT_EQ(float(c.value), TBString(c.text).ToFloat()) << TBTestUTF8(c.text);
    }

    char16_t const* end = nullptr;
    char16_t const text[] = u"  123\u00e9xyz";
    EXPECT_EQ(123, TBStringToLong(text, &end, 10));
    // Two spaces and three digits have been read, so end points at index 5, the U+00E9.
    EXPECT_EQ(text + 5, end);
    EXPECT_EQ(31, TBStringToLong(u"1f", nullptr, 16));
    // A null text reads as 0 even when an end pointer is asked for, and a null end pointer in the
    // line above is accepted.
    EXPECT_EQ(0, TBStringToLong(nullptr, &end, 10));
    char16_t const d[] = u"2.5kg";
    EXPECT_EQ(2.5, TBStringToDouble(d, &end));
    EXPECT_EQ(d + 3, end);
    EXPECT_EQ(0.0, TBStringToDouble(nullptr, nullptr));

    // Only the first 255 bytes take part: a longer number is cut.
    TBString longDigits;
    // The zeros put the 7 at place 301, behind the part that is read, so the result is 0 and not
    // 7.
    for (int i = 0; i < 300; i++)
        longDigits += u'0';
    longDigits += u'7';
    EXPECT_EQ(0, longDigits.ToInt());
}

TEST(TBString, StringListAdders)
{
    TBStringList list;
    // The list has separate adders for signed and unsigned numbers; through the signed one,
    // 0xFFFFFFFF would come out as -1.
    list << TBString(u"a") << -5 << 7u << 0xFFFFFFFFu;
    EXPECT_EQ((std::vector<TBString>{u"a", u"-5", u"7", u"4294967295"}), Pieces(list));
    // GetList returns the same object seen as its base class, not a copy.
    EXPECT_EQ(&list.GetList(), static_cast<TBTList<TBString>*>(&list));
}

TEST(TBString, Format)
{
    TBStringList one;
    one << TBString(u"x");
    // A percent sign takes one digit, so "%10" is entry 1 followed by a 0. A number without an
    // entry, such as "%2" here, gives nothing. "%%" gives one percent sign, and a percent sign or
    // backslash at the end is dropped.
    struct Case
    {
        char16_t const* format;
        char16_t const* expected;
    } const cases[] = {
        {u"a%1b", u"axb"},    {u"a%2b", u"ab"},  {u"100%%", u"100%"}, {u"a\\nb", u"a\nb"},
        {u"a\\\\b", u"a\\b"}, {u"a\\qb", u"ab"}, {u"%10", u"x0"},     {u"end%", u"end"},
        {u"end\\", u"end"},   {u"%0%a", u""},    {u"", u""},          {u"%1%1", u"xx"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBString(c.expected), TBStringFormat(one, TBString(c.format))) << TBTestUTF8(c.format);

    // The entries are 11, 22 and so on up to 99, so %9 picks the last of them.
    TBStringList nine;
    for (int i = 1; i <= 9; i++)
        nine << i * 11;
    EXPECT_EQ(TBString(u"99 11 22"), TBStringFormat(nine, TBString(u"%9 %1 %2")));
}

TEST(TBString, Base64)
{
    // The text is turned into UTF-8 before it is encoded: U+00E9 becomes the two bytes C3 A9 and
    // then "w6k=", and the surrogate pair becomes four bytes. One byte left over at the end is
    // padded with "==", two with "=".
    struct Case
    {
        char16_t const* text;
        char16_t const* expected;
    } const cases[] = {
        {u"", u""},           {u"f", u"Zg=="},         {u"fo", u"Zm8="},
        {u"foo", u"Zm9v"},    {u"foob", u"Zm9vYg=="},  {u"foobar", u"Zm9vYmFy"},
        {u"\u00e9", u"w6k="}, {u"user:", u"dXNlcjo="}, {u"\xD83D\xDE00", u"8J+YgA=="},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBString(c.expected), TBString(c.text).ToBase64()) << TBTestUTF8(c.text);

    // Past the stack buffer: 2100 bytes through the heap path.
    TBString many, expected;
    // Three bytes of "a" give exactly the four letters "YWFh", so the expected text grows along
    // without any padding in between.
    for (int i = 0; i < 700; i++)
    {
        many += u"aaa";
        expected += u"YWFh";
    }
    EXPECT_EQ(expected, many.ToBase64());
}

TEST(TBString, FreeFunctions)
{
    EXPECT_EQ(0, TBStringLength(nullptr));
    EXPECT_EQ(3, TBStringLength(u"abc"));

    char16_t buffer[8] = {u'q', u'q', u'q', u'q', u'q', u'q', u'q', u'q'};
    // Copying from null empties the target, and the target itself is returned.
    EXPECT_EQ(buffer, TBStringCopy(buffer, nullptr));
    EXPECT_EQ(0, buffer[0]);
    TBStringCopy(buffer, u"abc");
    EXPECT_EQ(0, TBStringCompare(buffer, u"abc"));
    // A count of 0 leaves the buffer as it was, without even writing a terminator. The count of 2
    // further down writes two units and then a terminator.
    TBStringCopyN(buffer, u"xyz", 0);
    EXPECT_EQ(0, TBStringCompare(buffer, u"abc"));
    TBStringCopyN(buffer, u"wxyz", 2);
    EXPECT_EQ(0, TBStringCompare(buffer, u"wx"));

    EXPECT_EQ(0, TBStringCompare(nullptr, nullptr));
    // Here null sorts before the empty text, unlike TBString's own comparison, where the two are
    // equal.
    EXPECT_EQ(-1, TBStringCompare(nullptr, u""));
    EXPECT_EQ(1, TBStringCompare(u"", nullptr));
    EXPECT_EQ(-1, TBStringCompare(u"a", u"b"));
    EXPECT_EQ(0, TBStringCompareN(u"abX", u"abY", 2));
    // The count limits how far the texts are compared: X and Y at index 2 matter for 3 units but
    // not for 2.
    EXPECT_EQ(-1, TBStringCompareN(u"abX", u"abY", 3));
    EXPECT_EQ(0, TBStringCompareN(u"a", u"b", 0));
    EXPECT_EQ(0, TBStringCompareN(u"ab", u"ab", 10));

    EXPECT_EQ(nullptr, TBStringDuplicate(nullptr));
    // The copy belongs to the caller and has to be released with free, not delete.
    char16_t* dup = TBStringDuplicate(u"hey");
    ASSERT_NE(nullptr, dup);
    EXPECT_EQ(0, TBStringCompare(dup, u"hey"));
    free(dup);
}

// ---------------------------------------------------------------------------------------------
// Encodings

TEST(TBStringEncoding, DecodeUTF8)
{
    // A failing row still lists the units decoded before the bad bytes: 41 C3 gives result 1 and
    // the single unit 41. As an example of a pair, F0 9F 98 80 is U+1F600; less 0x10000 that is
    // 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    struct Case
    {
        std::vector<u8> bytes;
        u32 result;
        std::vector<char16_t> units;
        char const* error;
    } const cases[] = {
        {{0x41, 0x42}, 0, {0x41, 0x42}, ""},
        {{0xC3, 0xA9}, 0, {0xE9}, ""},
        {{0xE2, 0x82, 0xAC}, 0, {0x20AC}, ""},
        {{0xE2, 0x82}, 1, {}, "TBStringUTF8_UTF16.BadEncoding"},
        {{0x41, 0xC3}, 1, {0x41}, "TBStringUTF8_UTF16.BadEncoding"},
        // Four-byte sequences become surrogate pairs.
        {{0xF0, 0x9F, 0x98, 0x80}, 0, {0xD83D, 0xDE00}, ""},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 0, {0xDBFF, 0xDFFF}, ""},
        {{0xF0, 0x90, 0x80, 0x80}, 0, {0xD800, 0xDC00}, ""},
        // Cut short, overlong, past U+10FFFF or not followed by continuation bytes: each
        // byte stands for itself.
        {{0xF0, 0x9F, 0x98}, 0, {0xF0, 0x9F, 0x98}, ""},
        {{0xF0, 0x80, 0x80, 0x80}, 0, {0xF0, 0x80, 0x80, 0x80}, ""},
        {{0xF4, 0x90, 0x80, 0x80}, 0, {0xF4, 0x90, 0x80, 0x80}, ""},
        {{0xF0, 0x41, 0x80, 0x80}, 0, {0xF0, 0x41, 0x80, 0x80}, ""},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 0, {0xF8, 0x88, 0x80, 0x80, 0x80}, ""},
        {{0x80, 0xBF, 0xFF}, 0, {0x80, 0xBF, 0xFF}, ""},
        // Overlong two- and three-byte forms and surrogates as three bytes give U+FFFD, so a
        // NUL (or "/", ".") can never come in disguised.
        {{0xC0, 0x80}, 0, {0xFFFD}, ""},
        {{0x74, 0xC0, 0x80, 0x2E}, 0, {0x74, 0xFFFD, 0x2E}, ""},
        {{0xC0, 0xAF}, 0, {0xFFFD}, ""},
        {{0xC1, 0xBF}, 0, {0xFFFD}, ""},
        {{0xC0, 0x41}, 0, {0xFFFD}, ""},
        {{0xC2, 0x80}, 0, {0x80}, ""},
        {{0xE0, 0x80, 0x80}, 0, {0xFFFD}, ""},
        {{0xE0, 0x80, 0xAE}, 0, {0xFFFD}, ""},
        {{0xE0, 0x9F, 0xBF}, 0, {0xFFFD}, ""},
        {{0xE0, 0xA0, 0x80}, 0, {0x0800}, ""},
        {{0xED, 0x9F, 0xBF}, 0, {0xD7FF}, ""},
        {{0xED, 0xA0, 0xBD}, 0, {0xFFFD}, ""},
        {{0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, 0, {0xFFFD, 0xFFFD}, ""},
        {{0xED, 0xBF, 0xBF}, 0, {0xFFFD}, ""},
        {{0xEE, 0x80, 0x80}, 0, {0xE000}, ""},
        {{0xEF, 0xBF, 0xBD}, 0, {0xFFFD}, ""},
        // Continuation bytes of two- and three-byte forms are not checked.
        {{0xC3, 0x41}, 0, {0xC1}, ""},
    };
    for (Case const& c : cases)
    {
        TBTestClearErrors();
        char16_t out[16];
        int count = -1;
        u32 r = TBStringUTF8_UTF16(reinterpret_cast<char const*>(c.bytes.data()), int(c.bytes.size()), out,
                                   16, count);
        EXPECT_EQ(c.result, r) << "case starting " << std::hex << int(c.bytes[0]);
        EXPECT_EQ(c.units, std::vector<char16_t>(out, out + count))
            << "case starting " << std::hex << int(c.bytes[0]);
        EXPECT_EQ(c.error, TBTestFirstErrorId());
    }
}

TEST(TBStringEncoding, DisguisedNulNeverCutsAText)
{
    // A TBString ends at its first U+0000: an overlong NUL in a name would cut "tool" C0 80
    // ".new" down to "tool", and a path of it would name another file.
    struct Case
    {
        char const* bytes;
        char16_t const* text;
    } const cases[] = {
        {"tool\xC0\x80.new", u"tool\uFFFD.new"},
        {"a\xE0\x80\x80z", u"a\uFFFDz"},
        {"..\xC0\xAF..\xC0\xAF"
         "etc",
         u"..\uFFFD..\uFFFDetc"},
    };
    // The last literal in the table is split in front of "etc" because the compiler would
    // otherwise read the e as part of the hexadecimal escape.
    for (Case const& c : cases)
    {
        TBString text = TBString::FromBytes(c.bytes, TBString::kEncodingUTF8);
        EXPECT_EQ(TBString(c.text), text) << c.bytes;
        EXPECT_EQ(TBString(c.text).GetLength(), text.GetLength()) << c.bytes;
    }
}

TEST(TBStringEncoding, DecodeUTF8IntoTooSmallOutput)
{
    // The calls below allow two units only, so the marker in the others has to stay.
    char16_t out[4] = {0x1111, 0x1111, 0x1111, 0x1111};
    int count = -1;
    TBTestClearErrors();
    // A length of -1 reads up to the terminating zero. The two units that fit are written and
    // counted although the call fails.
    EXPECT_EQ(1u, TBStringUTF8_UTF16("abc", -1, out, 2, count));
    EXPECT_EQ(2, count);
    EXPECT_EQ("TBStringUTF8_UTF16.Toolong", TBTestFirstErrorId());
    EXPECT_EQ(0x1111, out[2]);

    // A pair needs two units: one free slot is not enough, and nothing is half-written.
    out[1] = 0x1111;
    TBTestClearErrors();
    EXPECT_EQ(1u, TBStringUTF8_UTF16("a\xF0\x9F\x98\x80", -1, out, 2, count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(0x1111, out[1]);
    EXPECT_EQ("TBStringUTF8_UTF16.Toolong", TBTestFirstErrorId());

    // Exactly full is fine.
    EXPECT_EQ(0u, TBStringUTF8_UTF16("ab", -1, out, 2, count));
    EXPECT_EQ(2, count);
    // Null input counts as an empty text and not as an error.
    EXPECT_EQ(0u, TBStringUTF8_UTF16(nullptr, -1, out, 2, count));
    EXPECT_EQ(0, count);
}

TEST(TBStringEncoding, EncodeUTF8)
{
    struct Case
    {
        std::vector<char16_t> units;
        std::vector<u8> bytes;
        // Decoded again, when not the units: a lone surrogate comes back as U+FFFD.
        std::vector<char16_t> back;
    } const cases[] = {
        {{0x41}, {0x41}, {}},
        {{0x7F, 0x80}, {0x7F, 0xC2, 0x80}, {}},
        {{0x7FF, 0x800}, {0xDF, 0xBF, 0xE0, 0xA0, 0x80}, {}},
        {{0x20AC}, {0xE2, 0x82, 0xAC}, {}},
        {{0xFFFF}, {0xEF, 0xBF, 0xBF}, {}},
        {{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}, {}},
        {{0xD83D}, {0xED, 0xA0, 0xBD}, {0xFFFD}},
        {{0xDE00, 0xD83D}, {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}, {0xFFFD, 0xFFFD}},
        {{0xD83D, 0x41}, {0xED, 0xA0, 0xBD, 0x41}, {0xFFFD, 0x41}},
    };
    // The length follows the unit's value: one byte up to 0x7F, two up to 0x7FF, three beyond that
    // and four for a surrogate pair. The rows stand on both sides of these borders.
    for (Case const& c : cases)
    {
        char out[32];
        int n = TBStringUTF16_UTF8(c.units.data(), int(c.units.size()), out, sizeof out);
        EXPECT_EQ(c.bytes, std::vector<u8>(out, out + n)) << std::hex << c.units[0];
        // The terminator is written behind the n bytes and is not counted in n; the decoding below
        // relies on it to find the end.
        EXPECT_EQ(0, out[n]);
        // Back again.
        TBString s = TBString::FromBytes(out, TBString::kEncodingUTF8);
        EXPECT_EQ(c.back.empty() ? c.units : c.back, UnitsOf(s)) << std::hex << c.units[0];
    }
}

TEST(TBStringEncoding, EncodeUTF8NeverWritesPastTheBuffer)
{
    // The size includes the terminator, and a character is written whole or not at all. U+20AC
    // takes three bytes and so needs a size of 4; with a size of 3 only the terminator is written.
    struct Case
    {
        std::vector<char16_t> units;
        int size;
        int written;
    } const cases[] = {
        {{0x20AC}, 4, 3},         {{0x20AC}, 3, 0}, {{0x41, 0x20AC}, 4, 1}, {{0xD83D, 0xDE00}, 5, 4},
        {{0xD83D, 0xDE00}, 4, 0}, {{0x41}, 1, 0},   {{0x41, 0x42}, 2, 1},   {{}, 1, 0},
    };
    for (Case const& c : cases)
    {
        char buffer[16];
        memset(buffer, 0x5A, sizeof buffer);
        int n = TBStringUTF16_UTF8(c.units.data(), int(c.units.size()), buffer, c.size);
        EXPECT_EQ(c.written, n);
        EXPECT_EQ(0, buffer[n]);
        for (int i = c.size; i < int(sizeof buffer); i++)
            EXPECT_EQ(0x5A, buffer[i]) << "byte " << i << " written past size " << c.size;
    }
    char untouched = 0x5A;
    // With a size of 0 there is no room even for the terminator, so the byte has to stay as it
    // was.
    EXPECT_EQ(0, TBStringUTF16_UTF8(u"a", 1, &untouched, 0));
    EXPECT_EQ(0x5A, untouched);
}

// A byte of a code page with the one UTF-16 unit that it decodes to.
struct CodePageSample
{
    u8 byte;
    char16_t unit;
};

TEST(TBStringEncoding, CodePagesAllBytes)
{
    struct Page
    {
        int encoding;
        std::vector<CodePageSample> samples;
        // False for a page on which several bytes decode to the same unit, since those cannot all
        // encode back to themselves.
        bool bijective;
    } const pages[] = {
        {TBString::kEncodingWindows1252,
         {{0x80, 0x20AC},
          {0x81, 0x20},
          {0x8D, 0x20},
          {0x8F, 0x20},
          {0x90, 0x20},
          {0x9D, 0x20},
          {0x8A, 0x160},
          {0x9F, 0x178},
          {0xA0, 0xA0},
          {0xE9, 0xE9},
          {0xFF, 0xFF}},
         false},
        {TBString::kEncodingCP437,
         {{0x80, 0xC7},
          {0x81, 0xFC},
          {0x9B, 0xA2},
          {0xB0, 0x2591},
          {0xC4, 0x2500},
          {0xE1, 0xDF},
          {0xFE, 0x25A0},
          {0xFF, 0xA0}},
         true},
        {TBString::kEncodingMacRoman,
         {{0x80, 0xC4},
          {0x8E, 0xE9},
          {0xA5, 0x2022},
          {0xCA, 0xA0},
          {0xDB, 0x20AC},
          {0xF0, 0xF8FF},
          {0xFF, 0x2C7}},
         true},
    };
    for (Page const& page : pages)
    {
        // The lower half equals ASCII on the three pages. The loop starts at 1 because a zero byte
        // would end the text.
        for (int b = 1; b < 0x80; b++)
        {
            char text[2] = {char(b), 0};
            EXPECT_EQ(char16_t(b), TBString::FromBytes(text, page.encoding).GetChars()[0]);
        }
        for (CodePageSample const& s : page.samples)
        {
            char text[2] = {char(s.byte), 0};
            TBString decoded = TBString::FromBytes(text, page.encoding);
            ASSERT_EQ(1, decoded.GetLength());
            EXPECT_EQ(s.unit, decoded.GetChars()[0]) << page.encoding << " byte " << int(s.byte);
        }
        // Every byte decodes to one unit and encodes back to itself (Windows-1252's
        // undefined bytes come back as the space they read as).
        char all[256];
        // Byte b is stored at index b - 1, which leaves index 255 for the terminator. The 255
        // bytes and their terminator also fill the buffer for the way back exactly.
        for (int b = 1; b < 256; b++)
            all[b - 1] = char(b);
        all[255] = 0;
        TBString decoded = TBString::FromBytes(all, page.encoding);
        ASSERT_EQ(255, decoded.GetLength());
        char back[256];
        decoded.ToBytes(back, sizeof back, page.encoding);
        for (int b = 1; b < 256; b++)
        {
            // Where a byte reads as a space on Windows-1252, as 0x81 does, the space is what comes
            // back. For byte 0x20 itself the two values are the same.
            u8 expected = u8(b);
            if (!page.bijective && decoded.GetChars()[b - 1] == 0x20)
                expected = 0x20;
            EXPECT_EQ(expected, u8(back[b - 1])) << page.encoding << " byte " << b;
        }
        EXPECT_EQ(0, back[255]);
    }
}

TEST(TBStringEncoding, CodePagesMatchPython)
{
    // Every byte against Python's own codecs (undefined bytes of Windows-1252 read as a space).
    struct Page
    {
        int encoding;
        char const* codec;
    } const pages[] = {
        {TBString::kEncodingWindows1252, "cp1252"},
        {TBString::kEncodingCP437, "cp437"},
        {TBString::kEncodingMacRoman, "mac_roman"},
    };
    for (Page const& page : pages)
    {
        // The script prints one number per line for the bytes 1 to 255, and 32 for a byte that the
        // codec does not define, so that such bytes compare equal to the space. The test needs
        // Python 3 at this path.
        std::string command = std::string("/usr/bin/python3 -c \"import sys\nfor b in range(1, 256):\n") +
                              "    try: u = ord(bytes([b]).decode('" + page.codec + "'))\n" +
                              "    except UnicodeDecodeError: u = 32\n    print(u)\"";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, p);
        std::vector<unsigned> expected;
        unsigned u;
        while (fscanf(p, "%u", &u) == 1)
            expected.push_back(u);
        // An error in the script shows in its exit status. The count checked below keeps the index
        // b - 1 inside the vector.
        ASSERT_EQ(0, pclose(p));
        ASSERT_EQ(255u, expected.size()) << page.codec;
        for (int b = 1; b < 256; b++)
        {
            char text[2] = {char(b), 0};
            TBString decoded = TBString::FromBytes(text, page.encoding);
            ASSERT_EQ(1, decoded.GetLength());
            EXPECT_EQ(expected[size_t(b - 1)], decoded.GetChars()[0]) << page.codec << " byte " << b;
        }
    }
}

TEST(TBStringEncoding, CodePageUnmappedAndSizes)
{
    char out[8];
    memset(out, 0x5A, sizeof out);
    // Code page 437 has no U+4E2D, so a question mark is written in its place.
    TBString(u"\u4E2D").ToBytes(out, sizeof out, TBString::kEncodingCP437);
    EXPECT_STREQ("?", out);

    memset(out, 0x5A, sizeof out);
    // A size of 4 holds three letters and the terminator; the rest of the text is dropped.
    TBString(u"abcdef").ToBytes(out, 4, TBString::kEncodingWindows1252);
    EXPECT_STREQ("abc", out);
    EXPECT_EQ(0x5A, out[4]);

    memset(out, 0x5A, sizeof out);
    // A size of 1 leaves room for the terminator alone, even though the euro sign takes a single
    // byte on this page.
    TBString(u"\u20ac").ToBytes(out, 1, TBString::kEncodingWindows1252);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0x5A, out[1]);

    memset(out, 0x5A, sizeof out);
    // 9 is not accepted as an encoding: the output becomes an empty text, and the bytes behind its
    // terminator stay.
    TBString(u"abc").ToBytes(out, sizeof out, 9);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0x5A, out[1]);

    // FromBytes gives an empty string for UTF-16 and for a number it does not support, just as it
    // does for null and for empty input.
    EXPECT_TRUE(TBString::FromBytes("abc", TBString::kEncodingUTF16).IsEmpty());
    EXPECT_TRUE(TBString::FromBytes("abc", 5).IsEmpty());
    EXPECT_TRUE(TBString::FromBytes(nullptr, TBString::kEncodingUTF8).IsEmpty());
    EXPECT_TRUE(TBString::FromBytes("", TBString::kEncodingMacRoman).IsEmpty());
}

TEST(TBStringEncoding, RawUnitsNeverPastSize)
{
    // UTF-16 goes out as bare units, low byte first and without a terminator. Only whole units are
    // written, so a size of 5 takes two units, or 4 bytes, and a size of 1 takes none.
    struct Case
    {
        int size;
        int written;
    } const cases[] = {{8, 6}, {6, 6}, {5, 4}, {1, 0}, {0, 0}};
    for (Case const& c : cases)
    {
        u8 out[10];
        memset(out, 0x5A, sizeof out);
        TBString(u"a\u20acz").ToBytes(reinterpret_cast<char*>(out), c.size, TBString::kEncodingUTF16);
        u8 const expected[6] = {0x61, 0x00, 0xAC, 0x20, 0x7A, 0x00};
        for (int i = 0; i < c.written; i++)
            EXPECT_EQ(expected[i], out[i]) << "size " << c.size << " byte " << i;
        for (int i = c.written; i < int(sizeof out); i++)
            EXPECT_EQ(0x5A, out[i]) << "size " << c.size << " byte " << i;
    }
}

TEST(TBStringEncoding, FromBytesUTF8)
{
    TBTestClearErrors();
    EXPECT_EQ(
        TBString(u"\u00e9t\u00e9 \u20ac \xD83D\xDE00"),
        TBString::FromBytes("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", TBString::kEncodingUTF8));
    // A character cut short at the end makes the whole result empty, although "ok" in front of it
    // could be decoded.
    EXPECT_TRUE(TBString::FromBytes("ok\xE2\x82", TBString::kEncodingUTF8).IsEmpty());
    EXPECT_EQ("TBStringUTF8_UTF16.BadEncoding", TBTestFirstErrorId());

    // Around the stack buffer's size: the heap path gives the same text.
    for (int n : {1023, 1024, 1025, 5000})
    {
        std::string bytes;
        // Every third character takes two bytes, so the byte and unit counts differ: for n = 1024
        // there are 342 such letters, which makes 1366 bytes.
        for (int i = 0; i < n; i++)
            bytes += (i % 3 == 0) ? "\xC3\xA9" : "x";
        TBString s = TBString::FromBytes(bytes.c_str(), TBString::kEncodingUTF8);
        ASSERT_EQ(n, s.GetLength());
        for (int i = 0; i < n; i++)
            ASSERT_EQ(i % 3 == 0 ? u'\u00e9' : u'x', s.GetChars()[i]) << "unit " << i << " of " << n;
        // A single unit takes at most three bytes in UTF-8, so this size is enough for any text of
        // n units and its terminator.
        std::vector<char> back(size_t(n) * 3 + 1);
        s.ToBytes(back.data(), int(back.size()), TBString::kEncodingUTF8);
        EXPECT_EQ(bytes, std::string(back.data()));
    }
}

TEST(TBString, NumbersIgnoreTheThreadLocale)
{
    // A locale with a decimal comma, compiled into a private folder.
    char dir[] = "/tmp/TBStringLocaleXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string command = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    int rc = system(command.c_str());
    // Makes newlocale look in the private folder, so it has to be set first; the test then does
    // not depend on which locales the system has installed.
    ASSERT_EQ(0, setenv("LOCPATH", dir, 1));
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    // Whether the locale loads is what decides; the exit code of localedef is only shown in the
    // message.
    ASSERT_NE(locale_t(0), german) << "localedef exit " << rc;
    // Sets the locale for this thread only and keeps the old one to be put back.
    locale_t old = uselocale(german);

    // Proves that the C library itself now uses the comma: strtod stops at the dot of "1.5" and
    // gives 1. Without this, the checks at the end would hold in any locale and show nothing.
    char premise[32];
    snprintf(premise, sizeof premise, "%f", 1.5);
    EXPECT_STREQ("1,500000", premise);
    EXPECT_EQ(1.0, strtod("1.5", nullptr));

    // The results are gathered first and compared once the old locale is back, so that the
    // comparisons and their messages do not run under the comma.
    TBString formatted = TBString::FromFloat(1.5f);
    double parsed = TBString(u"1.5").ToDouble();
    double parsedComma = TBString(u"1,5").ToDouble();
    int integer = TBString(u"1234").ToInt();
    uselocale(old);
    // Freed only after the thread has gone back to its old locale, because a locale in use must
    // not be freed.
    freelocale(german);
    std::string cleanup = std::string("rm -rf ") + dir;
    EXPECT_EQ(0, system(cleanup.c_str()));

    EXPECT_EQ(TBString(u"1.500000"), formatted);
    EXPECT_EQ(1.5, parsed);
    // The dot stays the decimal sign, so "1,5" is read up to the comma.
    EXPECT_EQ(1.0, parsedComma);
    EXPECT_EQ(1234, integer);
}

TEST(TBString, DictionaryKeys)
{
    // Keys hash through their own GetHash: equal texts in different blocks meet.
    TBTDictionary<TBString, TBInteger> d;
    TBString key(u"Widget.abcdefgh");
    EXPECT_EQ(key.GetHash(), TBTHash<TBString>::Get(key));
    d.Set(key, 7);
    // Built in two steps to get a block of its own, which the ASSERT confirms. The lookup can then
    // succeed only through the hash and the text, not through the address.
    TBString other(u"Widget.");
    other += u"abcdefgh";
    ASSERT_NE(key.GetChars(), other.GetChars());
    int found = 0;
    EXPECT_EQ(7, d.Get(other, found));
    EXPECT_EQ(1, found);
    EXPECT_FALSE(d.Contains(TBString(u"Widget.abcdefgX")));

    TBTDictionary<TBConstantString, TBInteger> constants;
    constants.Set(TBConstantString(u"TBObject"), 1);
    static char16_t const copy[] = u"TBObject";
    // The same number as in the Hashes test for "TBObject": another array with that text gives the
    // same hash and finds the entry.
    EXPECT_EQ(4255171133u, TBTHash<TBConstantString>::Get(TBConstantString(copy)));
    EXPECT_EQ(1, constants.Get(TBConstantString(copy)));
}

#ifndef NDEBUG
namespace
{
// Strings inside an unlock scope on purpose: the compile-time check would refuse both.
void CopyUnlocked(TBString const& shared) TB_NO_THREAD_SAFETY_ANALYSIS
{
    // Copying adds an owner to a block that the caller still holds, and that counting is what
    // needs the global lock.
    TBGlobalUnlock unlock;
    TBString b(shared);
}
// The string is the only owner of its block while it is built, extended and freed, so no count is
// shared with anyone.
void BuildOwnUnlocked() TB_NO_THREAD_SAFETY_ANALYSIS
{
    TBGlobalUnlock unlock;
    TBString own(u"mine");
    own += u"!";
}
} // namespace

TEST(TBStringDeathTest, SharedBlocksAreCountedOnlyUnderTheLock)
{
    TBString a(u"shared");
    // EXPECT_DEATH runs the call in a child process and looks for the text in its error output, so
    // this process goes on to the next call.
    EXPECT_DEATH(CopyUnlocked(a), "without the global lock");
    // A sole owner may still make and free its own block.
    BuildOwnUnlocked();
}
#endif
