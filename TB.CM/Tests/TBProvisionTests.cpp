// The provision lookup by class record, with the test program's one provision.
#include "TBProvision.h"
#include "TBCMTestClasses.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

namespace
{
class TBTestCmdProvisionedChild : public TBTestCmdProvisioned
{
    TB_CLASS(TBTestCmdProvisionedChild, TBTestCmdProvisioned)
};
} // namespace

TEST(TBProvision, FoundForTheClassOrItsNearestParent)
{
    for (TBType const* type :
         {TBTestCmdProvisioned::GetClassType(), TBTestCmdProvisionedChild::GetClassType()})
    {
        TBObjectDeleteHandler<TBProvision> provision(TBProvision::Find(type));
        ASSERT_TRUE(provision) << TBTestUTF8(type->GetName());
        EXPECT_EQ(provision->GetName(), u"TestProvision");
    }
    for (TBType const* type : {TBUICommand::GetClassType(), TBObject::GetClassType(), TBType::GetSentinel(),
                               static_cast<TBType const*>(nullptr)})
        EXPECT_EQ(TBProvision::Find(type), nullptr);
    EXPECT_EQ(TBProvision::CreateForClass(u"TBUICommand"), nullptr);
    TBObjectDeleteHandler<TBProvision> direct(TBProvision::CreateForClass(u"TBTestCmdProvisioned"));
    EXPECT_TRUE(direct);
}
