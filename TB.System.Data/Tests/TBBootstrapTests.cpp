/*
 * Checks how the bootstrap document is picked by its serial attribute, saved under the user's data
 * folder and frozen once loaded. The first two tests drive a TBBootstrap of their own through
 * Merge and Load, with XDG_DATA_HOME pointing at a fresh temporary folder so that the user's own
 * data stays out of play. The later tests go through the process-wide GetBootstrap, so their
 * checks run in a child process that reports its verdict through the exit code.
 */
#include "TBBootstrap.h"
#include "TBEventSource.h"
#include "TBProcess.h"
#include "TBXmlParser.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "../../TB.System.IO/Tests/TBXmlTestSupport.h"
#include "TBTestDataFolder.h"

#include <sys/stat.h>

namespace
{
// The server named by the resource copy, expected wherever the local copy is absent, loses or
// cannot be parsed.
constexpr char kResourceServer[] = "https://cm.tallowbrook.test/";

std::string Server(TBBootstrap const& bootstrap)
{
    return TBTestUTF8(bootstrap.GetDocument().GetChildValue(u"cmserver"));
}
} // namespace

TEST(TBBootstrap, MergeTakesOnlyAHigherSerialWhileNotLoaded)
{
    TBTestTempDir data;
    // Set before the bootstrap is made, because the local copy is looked up below this folder.
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    TBBootstrap bootstrap;
    struct Step
    {
        char const* document;
        char const* server; // afterwards
    } steps[] = {
        {"<b serial='5'><cmserver>five</cmserver></b>", "five"},
        // A tie keeps the document held.
        {"<b serial='5'><cmserver>other five</cmserver></b>", "five"},
        {"<b serial='3'><cmserver>three</cmserver></b>", "five"},
        // No serial counts as 0.
        {"<b><cmserver>none</cmserver></b>", "five"},
        {"<b serial='7'><cmserver>seven</cmserver></b>", "seven"},
    };
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.document);
        // The 0 merges without saving. A candidate that is turned down still counts as success, so
        // the server is what tells whether it was taken.
        EXPECT_EQ(bootstrap.Merge(TBTestParseXml(step.document), 0), 0u);
        EXPECT_EQ(Server(bootstrap), step.server);
    }
    // Nothing was saved.
    EXPECT_FALSE(TBBootstrap::GetLocalPath().IsFile());

    // Loading merges the resource copy (serial 1, lower) and marks the document final.
    EXPECT_EQ(bootstrap.Load(), 0u);
    EXPECT_TRUE(bootstrap.IsLoaded());
    EXPECT_EQ(Server(bootstrap), "seven");
    // After the load even serial 99 against 7 changes nothing, and the call still reports no
    // error.
    EXPECT_EQ(bootstrap.Merge(TBTestParseXml("<b serial='99'><cmserver>late</cmserver></b>"), 0), 0u);
    EXPECT_EQ(Server(bootstrap), "seven");
}

TEST(TBBootstrap, MergeWithSaveWritesTheLocalCopy)
{
    TBTestTempDir data;
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    TBBootstrap bootstrap;
    // The 1 asks for a save as well, which happens here because serial 9 beats the new, still
    // empty document.
    EXPECT_EQ(bootstrap.Merge(TBTestParseXml("<b serial='9'><cmserver>nine</cmserver></b>"), 1), 0u);
    std::string path = data.Path() + "/" + TBTestProductDataFolder() + "/Bootstrap.xml";
    std::string saved = TBTestReadFile(path);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits too, so an extra bit of that kind would also fail
    // the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0600u); // private to its user
    TBXmlDom back = TBTestParseXml(saved);
    EXPECT_EQ(back.attributes.Get(u"serial"), TBString(u"9"));
    EXPECT_EQ(TBTestUTF8(back.GetChildValue(u"cmserver")), "nine");
    // A candidate that is not taken is not saved either.
    EXPECT_EQ(bootstrap.Merge(TBTestParseXml("<b serial='2'><cmserver>two</cmserver></b>"), 1), 0u);
    EXPECT_EQ(TBTestReadFile(path), saved);
}

// The process-wide document loads once: each case runs in a fresh process.
TEST(TBBootstrap, TheHigherSerialOfResourceAndLocalCopyWins)
{
    // The resource copy has serial 1. A local 7 therefore wins and a local 1 is a tie that leaves
    // the resource in place. The last text breaks off inside a closing tag, so its 9 never counts
    // and the failure is recorded.
    struct Case
    {
        char const* local; // null: no local copy
        char const* server;
        bool recorded; // the local copy's failure is on the error list
    } cases[] = {
        {nullptr, kResourceServer, false},
        {"<bootstrap serial='7'><cmserver>https://local.test/</cmserver></bootstrap>", "https://local.test/",
         false},
        {"<bootstrap serial='1'><cmserver>https://local.test/</cmserver></bootstrap>", kResourceServer,
         false},
        {"<bootstrap serial='9'><cmserver>https://local.test/</cmser", kResourceServer, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.local ? c.local : "(none)");
        // Runs in the child and ends in exit, which skips the destructors of locals. The temporary
        // folder is therefore removed by hand just before.
        auto check = [&]()
        {
            TBTestTempDir data;
            setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
            if (c.local)
            {
                mkdir((data.Path() + "/" + TBTestProductDataFolder()).c_str(), 0755);
                TBTestWriteFile(data.Path() + "/" + TBTestProductDataFolder() + "/Bootstrap.xml", c.local);
            }
            // Emptied right before the load, and read right after it, so that an entry found can
            // come from the load alone.
            TBTestClearErrors();
            TBBootstrap& first = TBBootstrap::GetBootstrap();
            bool recorded = TBError::GetCurrent().GetErrors().GetCount() > 0;
            // The shipped copy lists its values in a fixed order.
            TBXmlDom const& document = first.GetDocument();
            bool ok = first.IsLoaded() && &TBBootstrap::GetBootstrap() == &first &&
                      Server(first) == c.server && recorded == c.recorded && document.children.GetCount() > 0;
            // The layout is checked when the resource copy is held. A local copy that won has a
            // single child and would fail the count of 17.
            if (!c.local || !ok || Server(first) == kResourceServer)
                ok = ok && TBTestUTF8(document.name) == "bootstrap" && document.children.GetCount() == 17 &&
                     TBTestUTF8(document.children[13].name) == "cdnserver" &&
                     TBTestUTF8(document.GetChildValue(u"update-android")) == "null";
            // The test framework shows the child's stderr when the exit code is not the expected
            // one, which makes a failing case readable.
            fprintf(stderr, "server=%s recorded=%d\n", Server(first).c_str(), int(recorded));
            TBTestTempDir::Run("rm -rf '" + data.Path() + "'");
            exit(ok ? 0 : 1);
        };
        EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
    }
}

TEST(TBBootstrap, TheLoadStopsAtTheProcessEnd)
{
    auto check = []()
    {
        TBTestTempDir data;
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        TBEventSource& process = TBProcess::GetEventSource();
        // Other code may have connected callbacks already, so the test compares differences and
        // not totals.
        int before = process.GetCallbackCount();
        TBBootstrap& bootstrap = TBBootstrap::GetBootstrap();
        int connected = process.GetCallbackCount() - before;
        // Loaded once: a second request connects nothing more.
        (void)TBBootstrap::GetBootstrap();
        bool once = process.GetCallbackCount() - before == 1;
        // Fired after a finished load, the end of the process must leave the document loaded.
        TBProcess::FireEnd();
        bool ok = connected == 1 && once && bootstrap.IsLoaded();
        fprintf(stderr, "connected=%d once=%d loaded=%d\n", connected, int(once), int(bootstrap.IsLoaded()));
        TBTestTempDir::Run("rm -rf '" + data.Path() + "'");
        exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}
