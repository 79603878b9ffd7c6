// What the tests of the single-line and the multi-line edit share: deletions that bring two
// pieces together into one character as a reader sees it, and a picture of an edit with a
// selection and with the caret shown or hidden.
#pragma once

#include "TBTestString.h"
#include "TBTimerEvent.h"
#include "TBTypes.h"
#include "TBUIPEditBase.h"
#include "TBUIPEditCore.h"
#include "TBUIPTestKeys.h"
#include "TBUIPTestShot.h"
#include "TBWUIPRoot.h"
#include "TBWUIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A deletion that joins (the halves of a flag, jamo, a letter and its mark, a joined emoji): the
// caret goes after the character made, where the next letter typed belongs.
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

// Caret and anchor as the edit fuzzer checks them: not inside a character, and with hard breaks
// not inside a break.
template <class Edit>::testing::AssertionResult TBUIPTestOnWholeCharacters(Edit const& edit, bool breaks)
{
    TBString const text = edit.GetText();
    for (i32 const index : {edit.GetCaret(), edit.GetAnchor()})
        if (index >= 0 && (TBUIPEditCore::InsideCharacter(text, index) ||
                           (breaks && TBUIPEditCore::InsideBreak(text, index))))
            return ::testing::AssertionFailure()
                   << "caret " << edit.GetCaret() << ", anchor " << edit.GetAnchor();
    return ::testing::AssertionSuccess();
}

// Sets the case's text and selection, presses its key, then types "z", checking the text, the
// caret and the selection after each; stroke sends a key to the edit's window.
template <class Edit>
void TBUIPTestJoinIn(Edit& edit, TBUIPTestJoin const& c,
                     std::function<void(TBUIPTestKeys::Stroke const&)> const& stroke, bool breaks)
{
    SCOPED_TRACE(c.name);
    (void)edit.SetText(TBTestText(c.text));
    edit.SetSelection(c.anchor, c.caret);
    ASSERT_EQ(edit.GetCaret(), c.caret);
    stroke(c.key);
    EXPECT_EQ(TBTestUTF16(edit.GetText()), c.joined) << TBTestUTF8(edit.GetText());
    EXPECT_EQ(edit.GetCaret(), c.joinedCaret);
    EXPECT_TRUE(edit.GetAnchor() < 0 || edit.GetAnchor() == edit.GetCaret()) << edit.GetAnchor();
    EXPECT_TRUE(TBUIPTestOnWholeCharacters(edit, breaks)) << "after the key";
    stroke(TBUIPTestKeys::Typed("z"));
    EXPECT_EQ(TBTestUTF16(edit.GetText()), c.typed) << TBTestUTF8(edit.GetText());
    EXPECT_TRUE(TBUIPTestOnWholeCharacters(edit, breaks)) << "after typing";
}

// The window's picture of the edit with the selection and the caret shown or hidden.
inline TBUIPTestShot TBUIPTestEditShot(TBUIPEditBase& edit, TBWUIPRoot& root, TBWUIWindow& window, i32 anchor,
                                       i32 caret, bool caretShown)
{
    edit.SetSelection(anchor, caret);
    if (edit.IsCaretShown() != caretShown)
        edit.GetBlinkTimerForTesting()->Fire(TBTimerEvent::EventTimeout(), R<TBObject>());
    EXPECT_EQ(edit.IsCaretShown(), caretShown);
    root.Render();
    return TBUIPTestShot::Of(window.GetWindowRef());
}
