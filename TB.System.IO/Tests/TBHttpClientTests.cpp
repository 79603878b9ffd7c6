// Splitting http and https URLs.
#include "TBHttpClient.h"

#include "TBError.h"
#include "TBTestString.h"
#include "TBStreamTestSupport.h"

#include <gtest/gtest.h>

// Runs each URL through ParseHttpURL and checks the result, all four outputs and, for a refused
// URL, the recorded error.
TEST(TBHttpClient, ParseHttpURL)
{
    struct Case
    {
        char16_t const* url;
        u32 result;
        char16_t const* protocol;
        char16_t const* host;
        // Without a port before the first slash this is 80 or 443, by protocol; port text that is
        // no number, as in ":abc", gives 0.
        u32 port;
        char16_t const* path;
    };
    Case const cases[] = {
        {u"http://files.test/a/b?c=1", 0, u"http", u"files.test", 80, u"/a/b?c=1"},
        {u"https://files.test/", 0, u"https", u"files.test", 443, u"/"},
        {u"http://files.test:8080/x", 0, u"http", u"files.test", 8080, u"/x"},
        {u"https://files.test:8443/x:y", 0, u"https", u"files.test", 8443, u"/x:y"},
        // Without a slash after the host, the host keeps its port text and the path is left alone.
        {u"http://files.test:8080", 0, u"http", u"files.test:8080", 80, u"unchanged"},
        {u"https://files.test", 0, u"https", u"files.test", 443, u"unchanged"},
        {u"http://files.test:abc/x", 0, u"http", u"files.test", 0, u"/x"},
        {u"http:///x", 0, u"http", u"", 80, u"/x"},
        {u"ftp://files.test/x", 1, u"", u"", 80, u"unchanged"},
        {u"HTTP://files.test/x", 1, u"", u"", 80, u"unchanged"},
        {u"", 1, u"", u"", 80, u"unchanged"},
    };
    for (Case const& c : cases)
    {
        // Errors from an earlier case would break the count of 1 expected below.
        TBError::GetCurrent().GetErrors().RemoveAll();
        // The starting values of path and port tell an output that was written from one left
        // alone: a refused URL still changes port from 1 to 80 but leaves path at "unchanged".
        TBString protocol, host, path = u"unchanged";
        u32 port = 1;
        EXPECT_EQ(TBHttpClient::ParseHttpURL(c.url, protocol, host, port, path), c.result)
            << TBTestUTF8(c.url);
        EXPECT_EQ(protocol, c.protocol) << TBTestUTF8(c.url);
        EXPECT_EQ(host, c.host) << TBTestUTF8(c.url);
        EXPECT_EQ(port, c.port) << TBTestUTF8(c.url);
        EXPECT_EQ(path, c.path) << TBTestUTF8(c.url);
        if (c.result != 0)
        {
            TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
            // Stop here on a wrong count, since the next lines read entry 0.
            ASSERT_EQ(errors.GetCount(), 1);
            EXPECT_STREQ(errors[0].id, "ParseHttpURL.Protocol");
            ASSERT_EQ(errors[0].args.GetCount(), 1);
            EXPECT_EQ(errors[0].args[0], c.url);
        }
    }
}

// In a fresh process with an empty data folder: the addresses are the built-in and
// bootstrap defaults, and the service paths join them with one "/".
TEST(TBHttpClient, GetServiceURL)
{
    // Runs in the child process of EXPECT_EXIT. The number of wrong addresses becomes the exit
    // code, so 0 means that all nine matched.
    auto check = []()
    {
        int wrong = 0;
        {
            // std::exit does not destroy local objects, so this inner block has to end before it
            // for the temporary folder's destructor to run.
            TBTestTempDir data;
            setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
            char const* const expected[] = {
                "https://cm.tallowbrook.test/Message",
                "https://errors.tallowbrook.test/",
                "https://cm.tallowbrook.test/HardwareInfo",
                "https://cm.tallowbrook.test/",
                "https://cm.tallowbrook.test/",
                "https://cm.tallowbrook.test/Rendering",
                "https://render.tallowbrook.test/RayTrace",
                "",
                "",
            };
            u32 kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFFu};
            for (int i = 0; i < 9; i++)
            {
                // Starting from a non-empty string shows that kinds 7 and 0xFFFFFFFF clear the URL
                // rather than leave it alone.
                TBString url = u"previous";
                TBHttpClient::GetServiceURL(url, kinds[i]);
                if (TBTestUTF8(url) != expected[i])
                {
                    // The exit code carries only a count, so the details go to stderr, which gtest
                    // shows when the test fails.
                    fprintf(stderr, "kind %u: %s\n", kinds[i], TBTestUTF8(url).c_str());
                    wrong++;
                }
            }
        }
        std::exit(wrong);
    };
    // The empty pattern accepts whatever the child prints; only the exit code decides.
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}
