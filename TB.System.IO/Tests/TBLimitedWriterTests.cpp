#include "TBLimitedWriter.h"

#include "TBError.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TBLimitedWriter, WritesPassUntilTheLimitAndTheOneBeyondWritesNothing)
{
    struct Case
    {
        u64 limit;
        std::vector<std::string> writes;
        std::string passed; // what reached the inner stream
        bool reached;
    };
    std::vector<Case> const cases = {
        {10, {"abc", "defghij"}, "abcdefghij", false},
        {10, {"abc", "defghijk"}, "abc", true},
        {0, {"a"}, "", true},
        {0, {}, "", false},
        {3, {"abcd", "ab"}, "", true}, // the failed write stops the copy that wrote it
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.writes.size()));
        TBTestClearErrors();
        TBStreamBufferMemory inner;
        TBLimitedWriter writer(inner, c.limit);
        u32 failed = 0;
        for (std::string const& piece : c.writes)
        {
            failed = writer.Write(piece.data(), u32(piece.size()));
            if (failed)
                break;
        }
        EXPECT_EQ(failed != 0, c.reached);
        EXPECT_EQ(writer.HasReachedLimit(), c.reached);
        EXPECT_EQ(TBTestBytes(inner), c.passed);
        EXPECT_EQ(writer.GetWritten(), c.passed.size());
        EXPECT_EQ(TBTestErrorId(), c.reached ? "Write.LimitReached" : "(no error)");
        if (c.reached)
        {
            EXPECT_EQ(TBTestErrorArg(0), std::to_string(c.limit));
            EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()).find("Error ["), std::string::npos);
        }
    }
}
