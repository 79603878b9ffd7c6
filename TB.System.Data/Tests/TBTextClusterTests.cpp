#include "TBTextCluster.h"

#include <gtest/gtest.h>

#include <string>

// The edges of the mark blocks, marks of every category and plane, the selectors and the joiner,
// against their neighbours that stand alone.
TEST(TBTextCluster, WhatJoinsTheCharacterBefore)
{
    struct Case
    {
        u32 codePoint;
        bool joins;
    } const cases[] = {
        {'a', false},      {0x2FF, false},   {0x300, true},   {0x36F, true},   {0x370, false},
        {0x483, true},     {0x488, true},    {0x48A, false},  {0x903, true},   {0x93F, true},
        {0x1AAF, false},   {0x1AB0, true},   {0x1ABE, true},  {0x1DC0, true},  {0x1DFF, true},
        {0x1E00, false},   {0x200C, false},  {0x200D, true},  {0x200E, false}, {0x20CF, false},
        {0x20D0, true},    {0x20DD, true},   {0x20F0, true},  {0x20F1, false}, {0x302A, true},
        {0xFE00, true},    {0xFE0F, true},   {0xFE10, false}, {0xFE20, true},  {0xFE2F, true},
        {0xFE30, false},   {0xFFFD, false},  {0x1D165, true}, {0x1D167, true}, {0x1F3FB, false},
        {0x1F600, false},  {0xE00FF, false}, {0xE0100, true}, {0xE01EF, true}, {0xE01F0, false},
        {0x10FFFF, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBTextCluster::JoinsPrevious(c.codePoint), c.joins) << std::hex << c.codePoint;
}

// Where a character begins in UTF-16 text: the marks, selectors and joined characters stay with
// the one before them, a surrogate pair is never split, and a lone half or a text's first unit
// begins one.
TEST(TBTextCluster, WhereCharactersBegin)
{
    struct Case
    {
        std::u16string text;
        char const* begins; // per unit: 'x' where a character begins
    } const cases[] = {
        {u"ab", "xx"},
        {u"e\u0301e", "x-x"},
        {u"\u0301a", "xx"},
        {u"a\u0301\u0323\u20DD", "x---"},
        {u"\u845B\U000E0100x", "x--x"},
        {u"\u2764\uFE0Fx", "x-x"},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", "x-------"},
        {u"a\u200D", "x-"},
        {u"a\u200Db\u200C", "x--x"},
        {u"a\u0301\u200Db", "x---"},
        {u"\U0001D400\u0301\U0001D400", "x--x-"},
        {u"x\U0001D167y", "x--x"},
        {std::u16string{char16_t(0xD834), u'a', char16_t(0xDD1E)}, "xxx"},
        {u"\xD834\xD834\xDD1E", "xx-"},
        {u" \u0301", "x-"},
    };
    for (Case const& c : cases)
    {
        ASSERT_EQ(c.text.size(), std::string(c.begins).size());
        std::string got;
        int const count = int(c.text.size());
        auto const unit = [&c](int j) { return c.text[size_t(j)]; };
        for (int i = 0; i < count; i++)
            got += TBTextCluster::StartsAt(unit, i, count) ? 'x' : '-';
        EXPECT_EQ(got, c.begins) << std::string(c.begins);
    }
}
