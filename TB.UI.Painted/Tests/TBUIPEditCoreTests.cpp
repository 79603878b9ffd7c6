// The editing model alone: what its steps cost along texts of each kind of character.
#include "../../TB.UI.Graphics/Tests/Support/TBTestClusterWords.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestFreetype.h"
#include "TBTestString.h"
#include "TBTextCluster.h"
#include "TBUIPEditCore.h"
#include "TBWUIKeyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The code points of the text read by the caret's walk with the arrows over n copies of a word:
// to the end, back to the start, and a selection from the middle to each end, every step on
// the next character.
u64 StepReads(std::vector<std::u16string> const& characters, int n)
{
    std::u16string text;
    std::vector<i32> starts{0};
    for (int i = 0; i < n; i++)
        for (std::u16string const& character : characters)
        {
            text += character;
            starts.push_back(i32(text.size()));
        }
    i32 const last = i32(starts.size()) - 1;
    TBUIPEditCore core;
    core.SetText(TBTestText(text));
    core.SetCaret(0);
    u64 const before = TBTextCluster::ReadsForTesting();
    TBUIPEditCore::Change change;
    i32 at = 0;
    auto const walk = [&](char16_t const* key, i32 to)
    {
        while (at != to)
        {
            at += at < to ? 1 : -1;
            (void)core.Key(TBString(key), change);
            ASSERT_EQ(core.GetCaret(), starts[size_t(at)]) << TBTestUTF8(TBString(key)) << " " << at;
        }
    };
    walk(TBWUIKeyboard::kKeyRight, last);
    walk(TBWUIKeyboard::kKeyLeft, 0);
    at = last / 2;
    core.SetCaret(starts[size_t(at)]);
    walk(u"Shift+Right", last);
    EXPECT_EQ(core.GetAnchor(), starts[size_t(last / 2)]);
    walk(u"Shift+Left", 0);
    EXPECT_EQ(core.GetAnchor(), starts[size_t(last / 2)]);
    return TBTextCluster::ReadsForTesting() - before;
}
} // namespace

// Stepping over a text with the arrows costs its length, whatever characters it is made of: four
// times the text reads about four times the code points (asking afresh at every step read a run
// of flags back to its first, sixteen times).
TEST(TBUIPEditCore, SteppingCostsTheTextsLength)
{
    constexpr int kSmall = 50;
    for (TBTestClusterWord const& word : TBTestClusterWords())
    {
        SCOPED_TRACE(word.name);
        u64 const few = StepReads(word.characters, kSmall);
        u64 const many = StepReads(word.characters, 4 * kSmall);
        EXPECT_GE(few, u64(kSmall * word.characters.size()));
        EXPECT_LT(double(many), 4.5 * double(few)) << few << " then " << many;
    }
}
