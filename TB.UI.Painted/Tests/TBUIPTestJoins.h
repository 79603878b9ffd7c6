// Deletions that bring two pieces together into one character as a reader sees it (the halves of
// a flag, jamo, a letter and its mark, a joined emoji), for both edits: the caret goes after the
// character they make, where the next letter typed belongs.
#pragma once

#include "TBTypes.h"
#include "TBUIPTestKeys.h"

#include <string>
#include <vector>

struct TBUIPTestJoin
{
    char const* name;
    std::u16string text;
    i32 anchor;
    i32 caret;
    TBUIPTestKeys::Stroke key;
    // The text and the caret after the key, then the text after "z" is typed.
    std::u16string joined;
    i32 joinedCaret;
    std::u16string typed;
    // Only the multi-line edit has hard breaks.
    bool breaks;
};

inline std::vector<TBUIPTestJoin> const& TBUIPTestJoins()
{
    using namespace TBUIPTestKeys;
    std::u16string const d = u"\U0001F1E9";
    std::u16string const e = u"\U0001F1EA";
    std::u16string const man = u"\U0001F468";
    std::u16string const woman = u"\U0001F469";
    Stroke const back = Press(kBackspace);
    Stroke const del = Press(kDelete);
    static std::vector<TBUIPTestJoin> const& joins = *new std::vector<TBUIPTestJoin>{
        {"Backspace between flag halves", d + u"x" + e, -1, 3, back, d + e, 4, d + e + u"z", false},
        {"Delete between flag halves", d + u"x" + e, -1, 2, del, d + e, 4, d + e + u"z", false},
        {"Backspace between flag halves, an empty selection", d + u"x" + e, 3, 3, back, d + e, 4,
         d + e + u"z", false},
        {"Delete between flag halves, an empty selection", d + u"x" + e, 2, 2, del, d + e, 4, d + e + u"z",
         false},
        {"Backspace between a leading and a vowel jamo", u"\u1100x\u1161b", -1, 2, back, u"\u1100\u1161b", 2,
         u"\u1100\u1161zb", false},
        {"Delete between a syllable and a trailing jamo", u"\uAC00x\u11A8", -1, 1, del, u"\uAC00\u11A8", 2,
         u"\uAC00\u11A8z", false},
        {"Backspace of a control between a letter and its mark", u"a\u0001\u0301b", -1, 2, back, u"a\u0301b",
         2, u"a\u0301zb", false},
        {"Delete of a control between a letter and its mark", u"a\u0001\u0301b", -1, 1, del, u"a\u0301b", 2,
         u"a\u0301zb", false},
        {"Backspace inside a joined emoji", man + u"\u200Dx" + woman, -1, 4, back, man + u"\u200D" + woman, 5,
         man + u"\u200D" + woman + u"z", false},
        {"A selection deleted between flag halves", d + u"xy" + e, 2, 4, back, d + e, 4, d + e + u"z", false},
        {"A selection deleted backwards between a letter and its mark", u"ax\u0001\u0301", 3, 1, del,
         u"a\u0301", 2, u"a\u0301z", false},
        {"A selection cut between flag halves", d + u"xy" + e, 4, 2, Ctrl('x'), d + e, 4, d + e + u"z",
         false},
        {"Backspace of a break before a mark", u"ab\n\u200B\u0301c", -1, 4, back, u"ab\u0301c", 3,
         u"ab\u0301zc", true},
        {"Delete of a break before a mark", u"ab\n\u200B\u0301c", -1, 2, del, u"ab\u0301c", 3, u"ab\u0301zc",
         true},
        {"A selection of lines deleted before a mark", u"ab\n\u200Bc\n\u200B\u0301d", 2, 7, back,
         u"ab\u0301d", 3, u"ab\u0301zd", true},
        {"Delete between the halves of a break", u"a\nx\u200Bb", -1, 2, del, u"a\n\u200Bb", 3, u"a\n\u200Bzb",
         true},
    };
    return joins;
}
