// The client against a loopback TLS server reached under the configured server's host name, with
// the cache in a temporary data folder.
#include "TBSecACLClient.h"
#include "TBCryptoAES.h"
#include "TBError.h"
#include "TBEventSource.h"
#include "TBFilePath.h"
#include "TBHttpClient.h"
#include "TBSecACLCache.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamCallback.h"
#include "TBStreamFile.h"
#include "TBTestReleasePoints.h"
#include "TBTestString.h"

#include "../../TB.System.IO/Tests/Support/TBHttpTestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Cache files go to a data folder of the test's own.
class DataHome : public ::testing::Environment
{
public:
    // An environment is set up before the first test runs, so the variable is in place before a
    // test asks for a cache path. The last argument replaces a value that is already set.
    void SetUp() override { setenv("XDG_DATA_HOME", m_dir.GetPath().c_str(), 1); }

private:
    TBHttpTest::TempDir m_dir;
};
::testing::Environment* const gDataHome = ::testing::AddGlobalTestEnvironment(new DataHome);

// Connected as an event receiver; it ignores what the event carries and counts the calls.
class Counter : public TBObject
{
    TB_CLASS(Counter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    int count = 0;
};

// The server and its certificates serve the whole suite, while the connection name is new for each
// test. The client under test is one object for the whole process, so its answers would carry over
// from test to test if the name stayed the same.
class TBSecACLClientTests : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TBString url, protocol, host, path;
        u32 port = 0;
        TBHttpClient::GetServiceURL(url, 4);
        ASSERT_EQ(TBHttpClient::ParseHttpURL(url, protocol, host, port, path), 0u);
        ASSERT_EQ(protocol, u"https");
        std::string name = TBTestUTF8(host);
        s_ca.reset(new TBHttpTest::TBHttpTestCA);
        // The certificate is made for the configured host name, because requests still use that
        // name in their URL although they end up at the local server.
        ASSERT_TRUE(s_ca->Make(name));
        s_server.reset(new TBHttpTest::TBHttpTestServer);
        ASSERT_TRUE(s_server->StartScript("TB.UI.Command.Access/Tests/Support/TBSecACLTestServer.py",
                                          {"--cert", s_ca->GetCertFile(), "--key", s_ca->GetKeyFile()}));
        s_caBundle.reset(new TBHttpTest::ScopedEnv("TB_HTTP_CA_BUNDLE", s_ca->GetCaFile()));
        // Redirects one host and port to the local server. With URL port 443 and a server on 50000
        // the value ends in ":443:50000".
        s_connectTo.reset(
            new TBHttpTest::ScopedEnv("TB_HTTP_CONNECT_TO", name + ":" + std::to_string(port) + ":" +
                                                                std::to_string(s_server->GetPort())));
    }
    static void TearDownTestSuite()
    {
        // Reverse order of the setup: the redirection and the bundle path go before the server and
        // the certificate files they refer to.
        s_connectTo.reset();
        s_caBundle.reset();
        s_server.reset();
        s_ca.reset();
    }

    void SetUp() override
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        // Each test its own connection, so that cache files do not meet.
        connection = TBString::FromBytes(::testing::UnitTest::GetInstance()->current_test_info()->name(), 0);
        // The new name makes the client drop the answers of the previous test.
        TBSecACLClient::GetInstance().GoOnline(connection);
    }
    void TearDown() override { TBSecACLClient::GetInstance().GoOffline(); }

    // Requests the server received for an expression.
    static int Posted(std::string const& name)
    {
        TBString url;
        TBHttpClient::GetServiceURL(url, 4);
        TBStreamBufferMemory answer;
        // -1 stands for a failed query and cannot match an expected count, since those are 0 or
        // more.
        if (TBHttpClient::Get(url + u"count?name=" + TBString::FromBytes(name.c_str(), 0), answer,
                              R<TBStreamCallback>()))
            return -1;
        TBString text;
        if (answer.SetPos64(0) || TBStream::ReadAll(answer, text, 0))
            return -1;
        return text.ToInt();
    }

    static void Check(TBString const& expression, u32 result, bool refused)
    {
        // Starts as the opposite of what is expected, so the comparison below passes only if the
        // client really sets it, on failure too.
        bool answer = !refused;
        EXPECT_EQ(TBSecACLClient::GetInstance().Check(expression, u"execute", answer), result)
            << TBTestUTF8(expression);
        EXPECT_EQ(answer, refused) << TBTestUTF8(expression);
    }

    TBString connection;
    static std::unique_ptr<TBHttpTest::TBHttpTestCA> s_ca;
    static std::unique_ptr<TBHttpTest::TBHttpTestServer> s_server;
    static std::unique_ptr<TBHttpTest::ScopedEnv> s_caBundle;
    static std::unique_ptr<TBHttpTest::ScopedEnv> s_connectTo;
};
std::unique_ptr<TBHttpTest::TBHttpTestCA> TBSecACLClientTests::s_ca;
std::unique_ptr<TBHttpTest::TBHttpTestServer> TBSecACLClientTests::s_server;
std::unique_ptr<TBHttpTest::ScopedEnv> TBSecACLClientTests::s_caBundle;
std::unique_ptr<TBHttpTest::ScopedEnv> TBSecACLClientTests::s_connectTo;

} // namespace

TEST_F(TBSecACLClientTests, AKeyIsPostedOncePerProcess)
{
    // The second call of each pair is answered from the client's granted or refused set, which is
    // why the server counts one request for each expression.
    Check(u"grantTwice", 0, false);
    Check(u"grantTwice", 0, false);
    Check(u"refusedTwice", 0, true);
    Check(u"refusedTwice", 0, true);
    EXPECT_EQ(Posted("grantTwice"), 1);
    EXPECT_EQ(Posted("refusedTwice"), 1);
}

TEST_F(TBSecACLClientTests, OnlyTheExactAnswerTrueGrants)
{
    // The client compares the answer text with "true" exactly. Other text is a valid refusal,
    // hence result 0 and not 1.
    Check(u"caseOther", 0, true);
    Check(u"plainOther", 0, true);
    EXPECT_EQ(Posted("caseOther"), 1);
}

TEST_F(TBSecACLClientTests, OfflineRefusesWithoutAskingOrWriting)
{
    TBSecACLClient::GetInstance().GoOffline();
    // Kept answers are looked up before the offline state, and this key has none. The refusal
    // given here is not remembered either.
    Check(u"grantOffline", 0, true);
    EXPECT_EQ(Posted("grantOffline"), 0);
    // The cache file is written only after a grant from the server, so none exists yet for this
    // connection.
    EXPECT_FALSE(TBSecACLCache::GetPath(connection).IsFile());
    // An answer known from before stays known offline.
    TBSecACLClient::GetInstance().GoOnline(connection);
    Check(u"grantKnown", 0, false);
    TBSecACLClient::GetInstance().GoOffline();
    Check(u"grantKnown", 0, false);
}

TEST_F(TBSecACLClientTests, AFailedExchangeFailsAndIsAskedAgain)
{
    Check(u"failServer", 1, true);
    EXPECT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
    // A failed exchange enters neither set, so the same key goes to the server again and the count
    // reaches 2.
    Check(u"failServer", 1, true);
    EXPECT_EQ(Posted("failServer"), 2);
}

TEST_F(TBSecACLClientTests, GoingOnlineOrOfflineAnnouncesAChange)
{
    Counter counter;
    TBSecACLClient& client = TBSecACLClient::GetInstance();
    // Connected after SetUp went online, so that event is not counted. The counter lives on the
    // stack and must be disconnected before the test ends.
    u32 id = client.Connect(R<TBObject>(&counter), TBSecACLClient::EventAuthorizationChange(), &Counter::On,
                            R<TBObject>());
    client.GoOffline();
    // The name is unchanged, yet the event fires all the same; together with going offline that
    // makes 2.
    client.GoOnline(connection);
    client.Disconnect(id);
    EXPECT_EQ(counter.count, 2);
}

TEST_F(TBSecACLClientTests, AGrantIsMergedIntoTheCacheFile)
{
    Check(u"grantCached", 0, false);
    // The client writes the cache before Check returns, so the file can be read straight away.
    TBSecACLCache::Entries entries;
    ASSERT_EQ(TBSecACLCache::Read(connection, entries), 0u) << TBTestUTF8(TBError::GetCurrent().GetMessage());
    int found = 0;
    TBTime time = entries.Get(TBString(u"grantCached/execute"), found);
    ASSERT_TRUE(found);
    // The grant is stamped with the time of the write; a minute leaves room for a slow run.
    EXPECT_LT(TBTime::Now() - time, 60.0f);
    // A refusal is not cached; the process's grants are.
    Check(u"refusedNotCached", 0, true);
    Check(u"grantSecond", 0, false);
    // Read empties the entries first, so finding grantCached below proves that the second write
    // kept it in the file.
    ASSERT_EQ(TBSecACLCache::Read(connection, entries), 0u);
    entries.Get(TBString(u"refusedNotCached/execute"), found);
    EXPECT_FALSE(found);
    entries.Get(TBString(u"grantSecond/execute"), found);
    EXPECT_TRUE(found);
    entries.Get(TBString(u"grantCached/execute"), found);
    EXPECT_TRUE(found);
}

TEST_F(TBSecACLClientTests, ACorruptCacheFailsToReadAndIsReplacedByTheNextGrant)
{
    TBFilePath path = TBSecACLCache::GetPath(connection);
    ASSERT_EQ(path.GetParent().CreateDir(), 0u);
    {
        TBStreamFile file;
        ASSERT_EQ(file.OpenWrite(path), 0u);
        // 18 is the length of the text without its terminating zero.
        ASSERT_EQ(file.Write("not a cache at all", 18), 0u);
        ASSERT_EQ(file.Close(), 0u);
    }
    TBSecACLCache::Entries entries;
    EXPECT_EQ(TBSecACLCache::Read(connection, entries), 1u);
    ASSERT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "OpenDecrypt.InvalidFormat");

    // From here on, a record can come only from the check that follows.
    TBError::GetCurrent().GetErrors().RemoveAll();
    Check(u"grantAfterCorrupt", 0, false);
    // The client meets the corrupt file while merging, but it shields the current errors during
    // the cache update, so a successful check leaves no record.
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    ASSERT_EQ(TBSecACLCache::Read(connection, entries), 0u);
    int found = 0;
    entries.Get(TBString(u"grantAfterCorrupt/execute"), found);
    EXPECT_TRUE(found);
}

TEST_F(TBSecACLClientTests, AnotherConnectionForgetsTheAnswersOfThePrevious)
{
    TBSecACLClient& client = TBSecACLClient::GetInstance();
    Check(u"grantPerConnection", 0, false);
    Check(u"refusedPerConnection", 0, true);
    TBString second = connection + u"-second";
    client.GoOnline(second);
    // The same two keys are asked again under the second name, which brings each of them to 2
    // requests.
    Check(u"grantPerConnection", 0, false);
    Check(u"refusedPerConnection", 0, true);
    EXPECT_EQ(Posted("grantPerConnection"), 2);
    EXPECT_EQ(Posted("refusedPerConnection"), 2);
    // Offline and back on the same connection: the answers stay.
    client.GoOffline();
    // Going online with the current name leaves both sets alone, so the counts below stay at 2.
    client.GoOnline(second);
    Check(u"grantPerConnection", 0, false);
    Check(u"refusedPerConnection", 0, true);
    EXPECT_EQ(Posted("grantPerConnection"), 2);
    EXPECT_EQ(Posted("refusedPerConnection"), 2);
}

// The post and the cache release the global lock; the connection may change at any of those
// points. The answer then grants nothing, is not kept for the new connection, and nothing is
// written to the new connection's cache.
TEST_F(TBSecACLClientTests, AConnectionChangedDuringACheckKeepsNothingOfIt)
{
    TBSecACLClient& client = TBSecACLClient::GetInstance();
    TBString const other = connection + u"-other";
    TBTestReleasePoints points;
    int run = 0;
    // The first function is the run to repeat, the second is the change made at a release point.
    int count = points.AtEvery(
        [&]
        {
            // A changed run leaves the client offline on the other connection, so each run first
            // returns to its own.
            client.GoOnline(connection);
            // A fresh number for each run ("grantSwitch0", "grantSwitch1") keeps a grant from an
            // earlier run from answering without a post.
            TBString expression = u"grantSwitch" + TBString::FromInt(run++);
            bool refused = false;
            ASSERT_EQ(client.Check(expression, u"execute", refused), 0u);
            // Without a change the check is an ordinary grant.
            if (!points.Changed())
            {
                EXPECT_FALSE(refused);
                return;
            }
            // Holds for every point. A change during the post returns before anything is kept; one
            // during the cache update has already cleared the new grant, and the final comparison
            // of the change counter refuses it.
            EXPECT_TRUE(refused);
            ASSERT_EQ(client.GetConnectionName(), other);
            // Offline, only a kept answer could grant it.
            client.GoOffline();
            Check(expression, 0, true);
            // The update copies the connection name at its start, so even a write already under
            // way goes to the old connection's file.
            EXPECT_FALSE(TBSecACLCache::GetPath(other).IsFile());
        },
        [&] { client.GoOnline(other); });
    // At least the post and the cache's read and write.
    EXPECT_GE(count, 3);
}
