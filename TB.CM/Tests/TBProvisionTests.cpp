// The provision lookup by class record, with the test program's one provision.
#include "TBProvision.h"
#include "TBCMTestClasses.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

namespace
{
// Gives the tests a class that has no provision of its own, so that a lookup for it must climb to
// its parent. Find works from a class record and follows the parents, while CreateForClass takes a
// name and tries only that one.
class TBTestProvisionedChild : public TBTestProvisioned
{
    TB_CLASS(TBTestProvisionedChild, TBTestProvisioned)
};
} // namespace

TEST(TBProvision, FoundForTheClassOrItsNearestParent)
{
    for (TBType const* type : {TBTestProvisioned::GetClassType(), TBTestProvisionedChild::GetClassType()})
    {
        TBObjectDeleteHandler<TBProvision> provision(TBProvision::Find(type));
        ASSERT_TRUE(provision) << TBTestUTF8(type->GetName());
        EXPECT_EQ(provision->GetName(), u"TestProvision");
    }
    // Classes without a provision on their parent chain, the sentinel and a null record must all
    // end the search with null.
    for (TBType const* type : {TBProvision::GetClassType(), TBObject::GetClassType(), TBType::GetSentinel(),
                               static_cast<TBType const*>(nullptr)})
        EXPECT_EQ(TBProvision::Find(type), nullptr);
    EXPECT_EQ(TBProvision::CreateForClass(u"TBObject"), nullptr);
    TBObjectDeleteHandler<TBProvision> direct(TBProvision::CreateForClass(u"TBTestProvisioned"));
    EXPECT_TRUE(direct);
}

// The last name fails because CreateForClass adds the prefix itself and would look for it doubled;
// Create, used at the end, takes the full registered name.
TEST(TBProvision, CreatedOnlyByTheExactClassName)
{
    // The registry holds "TBProvision" + class name: no other spelling reaches it.
    for (char16_t const* name : {u"", u"TBProvision", u"tbtestprovisioned", u"TBTestProvisioned ",
                                 u"ProvisionTBTestProvisioned", u"TBProvisionTBTestProvisioned"})
        EXPECT_EQ(TBProvision::CreateForClass(name), nullptr) << TBTestUTF8(name);
    TBObjectDeleteHandler<TBProvision> provision(TBProvision::Create(u"TBProvisionTBTestProvisioned"));
    ASSERT_TRUE(provision);
    EXPECT_EQ(provision->GetName(), u"TestProvision");
}
