#include "TBStreamTestSupport.h"

#include "TBIPV4.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

// Only names that the hosts file answers or that the resolver refuses before
// asking any server: tests send no traffic off this machine.
TEST(TBIPV4, LooksUpLocalNames)
{
    TBIPV4 address;
    EXPECT_EQ(address.GetBytes()[0], 0);
    ASSERT_EQ(address.Lookup(TBString(u"localhost")), 0u);
    EXPECT_EQ(address.GetBytes()[0], 127);
    EXPECT_EQ(address.GetBytes()[3], 1);

    // The machine's own name need not resolve (many containers); whatever the
    // system resolver answers for it, the lookup answers the same.
    TBString host;
    TBIPV4::GetHostName(host);
    EXPECT_FALSE(host.IsEmpty());
    EXPECT_FALSE(host == u"unknown");
    std::string const hostUtf8 = TBTestUTF8(host);
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    int const status = getaddrinfo(hostUtf8.c_str(), nullptr, &hints, &found);
    TBIPV4 self;
    if (status == 0)
    {
        u8 expected[4];
        memcpy(expected, &reinterpret_cast<sockaddr_in const*>(found->ai_addr)->sin_addr.s_addr, 4);
        freeaddrinfo(found);
        ASSERT_EQ(self.Lookup(host), 0u) << hostUtf8;
        EXPECT_EQ(memcmp(self.GetBytes(), expected, 4), 0) << hostUtf8;
    }
    else
    {
        EXPECT_EQ(self.Lookup(host), 1u) << hostUtf8;
        EXPECT_EQ(TBTestErrorId(), "Lookup.Failed");
        EXPECT_EQ(TBTestErrorArg(1), hostUtf8);
        EXPECT_EQ(self.GetBytes()[0], 0);
    }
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
