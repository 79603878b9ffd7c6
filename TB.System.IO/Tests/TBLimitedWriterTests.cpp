#include "TBLimitedWriter.h"

#include "TBError.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Case
{
    u64 limit;
    // "=N" sets the limit to N; anything else is written.
    std::vector<std::string> steps;
    std::string passed; // what reached the inner stream
    bool reached;
};

void Check(Case const& c)
{
    SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.steps.size()) + " " + c.passed);
    TBTestClearErrors();
    TBStreamBufferMemory inner;
    TBLimitedWriter writer(inner, c.limit);
    u32 failed = 0;
    for (std::string const& step : c.steps)
    {
        if (!step.empty() && step[0] == '=')
        {
            writer.SetLimit(std::stoull(step.substr(1)));
            EXPECT_EQ(writer.GetLimit(), std::stoull(step.substr(1)));
            continue;
        }
        failed = writer.Write(step.data(), u32(step.size()));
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
        EXPECT_EQ(TBTestErrorArg(0), std::to_string(writer.GetLimit()));
        EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()).find("Error ["), std::string::npos);
    }
}
} // namespace

TEST(TBLimitedWriter, WritesPassUntilTheLimitAndTheOneBeyondWritesNothing)
{
    std::vector<Case> const cases = {
        {10, {"abc", "defghij"}, "abcdefghij", false},
        {10, {"abc", "defghijk"}, "abc", true},
        {0, {"a"}, "", true},
        {0, {}, "", false},
        {3, {"abcd", "ab"}, "", true}, // the failed write stops the copy that wrote it
    };
    for (Case const& c : cases)
        Check(c);
}

TEST(TBLimitedWriter, ALimitSetBetweenWritesGovernsTheWritesAfterIt)
{
    std::vector<Case> const cases = {
        {0, {"=10", "abcdefghij"}, "abcdefghij", false}, // raised before the first write
        {10, {"abc", "=5", "de"}, "abcde", false},       // lowered to what then comes
        {10, {"abc", "=5", "def"}, "abc", true},         // lowered below it
        {10, {"abcdef", "=4", "g"}, "abcdef", true},     // below what was written: nothing more
        {10, {"abcdef", "=4", ""}, "abcdef", false},     // but an empty write is no write
    };
    for (Case const& c : cases)
        Check(c);
}
