/*
 * Checks that Run calls a job once for each index, in rising order and before it returns.
 */
#include "TBMPJobManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class Recording : public TBMPJob
{
public:
    std::vector<int> indices;
    void Execute(int index) override { indices.push_back(index); }
};
} // namespace

TEST(TBMPJobManagerTest, RunsEveryIndexInOrderOnTheCaller)
{
    struct Case
    {
        int first;
        int end;
        std::vector<int> expected;
    };
    // The end is exclusive: -2 to 1 gives -2, -1, 0. An end equal to or below the start runs
    // nothing.
    const Case cases[] = {{0, 3, {0, 1, 2}}, {5, 5, {}}, {4, 2, {}}, {-2, 1, {-2, -1, 0}}};
    for (Case const& c : cases)
    {
        Recording job;
        TBMPJobManager::GetInstance().Run(job, c.first, c.end);
        EXPECT_EQ(job.indices, c.expected) << c.first << ".." << c.end;
    }
    EXPECT_EQ(&TBMPJobManager::GetInstance(), &TBMPJobManager::GetInstance());
}
