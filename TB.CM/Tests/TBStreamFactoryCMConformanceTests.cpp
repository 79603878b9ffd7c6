// The shared stream factory suite against the repository's factory: the standard items are
// written through "tbcm://doc/name/" URLs into a session whose bootstrap names the loopback
// repository server. Sessions are made once per process, so the suite runs in a child process of
// this program, which the test at the end starts.
#include "TBCMURLTestSupport.h"
#include "TBStreamFactoryConformance.h"

namespace
{
constexpr char kTBCMConformancePrefix[] = "DISABLED_Repository";

// Each test's items in a folder of their own: the child's tests share one session.
class TBStreamConformanceRepositorySubject : public TBStreamConformanceSubject
{
public:
    bool Prepare() override
    {
        static int round = 0;
        TBCMURLTest::ChildSetUp();
        protocol = "tbcm://doc/name/";
        folder = "Conformance" + std::to_string(++round);
        subFolder = folder + "/sub";
        items = TBStreamConformanceStandardItems(folder);
        oddPath = folder + "/" + TBStreamConformanceOddName();
        searchGivesUrls = true;
        caseBlind = true;
        for (TBStreamConformanceItem const& item : items)
            if (TBCMURLTest::WriteURL(protocol + item.path, item.bytes))
                return false;
        return true;
    }
};

std::unique_ptr<TBStreamConformanceSubject> TBStreamConformanceMakeRepository()
{
    return std::make_unique<TBStreamConformanceRepositorySubject>();
}
} // namespace

INSTANTIATE_TEST_SUITE_P(DISABLED_Repository, TBStreamFactoryConformance,
                         ::testing::Values(&TBStreamConformanceMakeRepository));

class TBStreamFactoryCMConformanceTest : public TBCMURLTestBase
{
};

TEST_F(TBStreamFactoryCMConformanceTest, TheSharedSuitePassesInAChild)
{
    std::string const suite = std::string(kTBCMConformancePrefix) + "/TBStreamFactoryConformance";
    int count = 0;
    ::testing::UnitTest const& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); i++)
        if (suite == unit.GetTestSuite(i)->name())
            count = unit.GetTestSuite(i)->total_test_count();
    ASSERT_GT(count, 0);
    TBTestChild const child = TBTestStartChild(suite + ".*", {"TBTEST_SERVER=" + m_server.Url()});
    ASSERT_GT(child.pid, 0);
    std::string const output = TBTestRunChild(child, 240000);
    bool const passed =
        output.find("[  PASSED  ] " + std::to_string(count) + " tests.") != std::string::npos &&
        output.find("[  FAILED  ]") == std::string::npos;
    EXPECT_TRUE(passed) << output;
}
