#include "TBStreamTestSupport.h"

#include "TBIPV4.h"

// Only names that the hosts file answers or that the resolver refuses before
// asking any server: tests send no traffic off this machine.
TEST(TBIPV4, LooksUpLocalNames)
{
    TBIPV4 address;
    EXPECT_EQ(address.GetBytes()[0], 0);
    ASSERT_EQ(address.Lookup(TBString(u"localhost")), 0u);
    EXPECT_EQ(address.GetBytes()[0], 127);
    EXPECT_EQ(address.GetBytes()[3], 1);

    TBString host;
    TBIPV4::GetHostName(host);
    EXPECT_FALSE(host.IsEmpty());
    EXPECT_FALSE(host == u"unknown");
    TBIPV4 self;
    EXPECT_EQ(self.Lookup(host), 0u) << TBTestUTF8(host);
}

TEST(TBIPV4, AFailedLookupKeepsTheAddress)
{
    TBIPV4 address;
    ASSERT_EQ(address.Lookup(TBString(u"localhost")), 0u);
    // An empty label: the resolver refuses it without a query.
    EXPECT_EQ(address.Lookup(TBString(u"bad..name")), 1u);
    EXPECT_EQ(TBTestErrorId(), "Lookup.Failed");
    EXPECT_FALSE(TBTestErrorArg(0).empty());
    EXPECT_EQ(TBTestErrorArg(1), "bad..name");
    EXPECT_EQ(address.GetBytes()[0], 127);

    EXPECT_EQ(address.Lookup(TBString()), 1u);
    EXPECT_EQ(TBTestErrorId(), "Lookup.Failed");
    EXPECT_EQ(address.Lookup(TBTestString(std::string(2000, 'h'))), 1u);
    EXPECT_EQ(TBTestErrorId(), "Lookup.Failed");
    EXPECT_EQ(address.GetBytes()[0], 127);
    TBIPV4::Startup();
    TBIPV4::Startup();
}
