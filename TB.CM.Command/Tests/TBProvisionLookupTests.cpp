// The commands find the repository's provisions only through the lookup it installs.
#include "TBProvisionLookup.h"
#include "TBCMCommandTestClasses.h"
#include "TBEventSource.h"
#include "TBTestWaitUntil.h"
#include "TBThread.h"

#include <gtest/gtest.h>

namespace
{
// Has no provision class of its own and no entry in the module's command table, so a lookup by its
// record succeeds only by way of its base class.
class TBTestCmdProvisionedChild : public TBTestCmdProvisioned
{
    TB_CLASS(TBTestCmdProvisionedChild, TBTestCmdProvisioned)
};
} // namespace

TEST(TBProvisionLookup, FindsAndPreparesByClassRecord)
{
    TBProvisionLookup lookup;
    for (TBType const* type :
         {TBTestCmdProvisioned::GetClassType(), TBTestCmdProvisionedChild::GetClassType()})
    {
        TBString name;
        EXPECT_TRUE(lookup.Find(type, name));
        EXPECT_EQ(name, u"TestProvision");
    }
    // Find assigns the name only after a provision is found, so the preset text must survive both
    // misses, the null type included.
    TBString name = u"unchanged";
    EXPECT_FALSE(lookup.Find(TBUICommand::GetClassType(), name));
    EXPECT_FALSE(lookup.Find(nullptr, name));
    EXPECT_EQ(name, u"unchanged");

    // The counter is static and outlives a test, so the checks compare with a snapshot, not with
    // fixed numbers.
    int prepared = TBProvisionTBTestCmdProvisioned::prepared;
    EXPECT_EQ(lookup.Prepare(TBTestCmdProvisionedChild::GetClassType()), 0u);
    EXPECT_EQ(TBProvisionTBTestCmdProvisioned::prepared, prepared + 1);
    // Prepare returns 0 without a provision too; only the unchanged counter shows that nothing was
    // prepared.
    EXPECT_EQ(lookup.Prepare(TBUICommand::GetClassType()), 0u);
    EXPECT_EQ(TBProvisionTBTestCmdProvisioned::prepared, prepared + 1);
}

// Without the lookup a command with a provision starts at once; once the repository installs
// it, the command waits for its provisioning thread.
TEST(TBProvisionLookup, InstalledItProvisionsCommands)
{
    TBUICommand::SetProvisions(nullptr);
    int starts = TBTestCmdProvisioned::starts;
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdProvisioned"), 0u);
    EXPECT_EQ(TBTestCmdProvisioned::starts, starts + 1);
    EXPECT_TRUE(TBUICommand::GetStartingName().IsEmpty());

    TBProvisionLookup::Install();
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdProvisioned"), 0u);
    EXPECT_EQ(TBUICommand::GetStartingName(), u"TBTestCmdProvisioned");
    // Still one start, the one made without the lookup: the second is pending under its starting
    // name.
    EXPECT_EQ(TBTestCmdProvisioned::starts, starts + 1);
    ASSERT_TRUE(TBTestWaitUntil([] { return TBEventSource::HasPosted(); }));
    // The pending start completes here, on the test's thread, when the posted event is processed;
    // waiting alone does not run it.
    TBEventSource::ProcessPosted();
    EXPECT_EQ(TBTestCmdProvisioned::starts, starts + 2);
    EXPECT_TRUE(TBUICommand::GetStartingName().IsEmpty());
    TBUICommand::SetProvisions(nullptr);
}
