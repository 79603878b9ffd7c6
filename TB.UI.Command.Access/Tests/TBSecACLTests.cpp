/*
 * Checks how TBSecACL::ReadAccessIdentityPairs decodes a counted list of string pairs, including
 * bad counts and truncated data, and pins the text of the ACL constants. Each table row describes
 * a stream to build and the outcome expected; the row is written to a memory stream, rewound, and
 * read back into a list that already holds an entry.
 */
#include "TBSecACL.h"
#include "TBError.h"
#include "TBStreamBufferMemory.h"

#include <gtest/gtest.h>

namespace
{
struct PairCase
{
    char const* what;
    int count;
    int pairsWritten;
    bool cutLastString;
    u32 result;
    // Counts the entries left in the list, including one whose reading failed: with one pair
    // written and a count of 0x7fffffff, the second read fails and the list still holds 2.
    i32 pairsRead;
};

// Writes count, then pairsWritten pairs; the last pair's first string loses its units when cut.
void WritePairs(TBStreamBufferMemory& stream, PairCase const& c)
{
    ASSERT_EQ(stream.Write(c.count), 0u);
    for (int i = 0; i < c.pairsWritten; i++)
    {
        ASSERT_EQ(stream.WriteString(u"second" + TBString::FromInt(i)), 0u);
        if (c.cutLastString && i == c.pairsWritten - 1)
        {
            // Announces a length of 10 with nothing after it, so the failure falls inside the
            // string and not at its length.
            u16 length = 10;
            ASSERT_EQ(stream.Write(&length, sizeof length), 0u);
        }
        else
            ASSERT_EQ(stream.WriteString(u"first" + TBString::FromInt(i)), 0u);
    }
    ASSERT_EQ(stream.SetPos64(0), 0u);
}
} // namespace

TEST(TBSecACL, ReadAccessIdentityPairs)
{
    PairCase const cases[] = {
        {"none", 0, 0, false, 0, 0},
        {"negative count", -5, 0, false, 0, 0},
        {"two pairs", 2, 2, false, 0, 2},
        {"count beyond the data", 0x7fffffff, 1, false, 1, 2},
        {"second string cut", 2, 2, true, 1, 2},
    };
    for (PairCase const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TBStreamBufferMemory stream;
        WritePairs(stream, c);
        TBTList<TBSecACL::AccessIdentityPair> pairs;
        // This entry must be gone after the call, even when the count is 0 or negative.
        pairs.Add(TBSecACL::AccessIdentityPair{u"stale", u"stale"});
        EXPECT_EQ(TBSecACL::ReadAccessIdentityPairs(pairs, stream), c.result);
        // Fatal, because the indexing below needs at least one entry.
        ASSERT_EQ(pairs.GetCount(), c.pairsRead);
        if (c.pairsWritten > 0)
        {
            // The stream holds the second string first.
            EXPECT_EQ(pairs[0].second, u"second0");
            EXPECT_EQ(pairs[0].first, u"first0");
        }
    }
}

TEST(TBSecACL, EmptyStreamFailsAndConstantsHaveTheirTexts)
{
    TBStreamBufferMemory empty;
    TBTList<TBSecACL::AccessIdentityPair> pairs;
    // Unlike a stored count of 0, a missing count is an error.
    EXPECT_EQ(TBSecACL::ReadAccessIdentityPairs(pairs, empty), 1u);
    EXPECT_EQ(TBSecACL::FullControl(), u"FullControl");
    EXPECT_EQ(TBSecACL::NoAccess(), u"NoAccess");
    EXPECT_EQ(TBSecACL::Everybody(), u"Everybody");
    EXPECT_EQ(TBSecACL::Anonymous(), u"Anonymous");
    EXPECT_EQ(TBSecACL::Administrators(), u"Administrators");
}
