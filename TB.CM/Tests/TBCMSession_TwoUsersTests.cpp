// Two users on one server, each a program of its own in asynchronous mode with a home, a data
// folder and credentials of its own: edits of one file by both, and work done while the server
// is away. The children follow steps given in their environment, so that each scenario reads as
// the sequence of what the users do.
#include "TBCMSessionTestSupport.h"

#include "TBProcess.h"
#include "TBTestWaitUntil.h"

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace
{
// Files two users share: text, every byte value, and one larger than an upload block.
struct TBTestSharedFile
{
    char16_t const* path;
    std::string content;
};

std::vector<TBTestSharedFile> TBTestSharedFiles()
{
    std::string all(256, '\0');
    for (int i = 0; i < 256; i++)
        all[size_t(i)] = char(i);
    std::string big(150 * 1024, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = char((i * 31) >> 3);
    return {{u"Notes/a.txt", "first file\n"}, {u"Notes/Deep/bytes.bin", all}, {u"big.bin", big}};
}

bool FileExists(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Counts what the session and its repository announce.
class TBTestUserListener : public TBTestSessionListener
{
    TB_CLASS(TBTestUserListener, TBTestSessionListener)
public:
    void OnUploadFailed(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { failed++; }
    int failed = 0;
};

// Writes the credentials file a user of the server has (a configuration file beside the
// program), so that the server knows who works.
void WriteCredentials(std::string const& programFolder, TBCMTestServer& server, std::string const& user)
{
    TBTestWriteFile(programFolder + "/TBHttpAuthentication.xml",
                    "<?xml version='1.0'?>\n<TBHttpAuthentication><URL User='" + user + "' Password='pw'>" +
                        server.Url() + "</URL></TBHttpAuthentication>\n");
}
} // namespace

// Runs in the child: the steps of TBTEST_STEPS, separated by ";":
//   write:<path>=<content>   store and commit in the private workspace
//   writeall                 store the shared files
//   await:shared             the session announces that the work is shared
//   await:conflict:<path>    the session announces a conflict on path
//   await:failed             the repository reports an upload that failed
//   local:<path>=<content>   path reads content in the private workspace (shared: the shared one)
//   readall:local|shared     the shared files read back byte for byte
//   signal:<name>, wait:<name>  a file in TBTEST_SIGNALS, made or waited for
TEST(TBCMSessionUserChild, DISABLED_User)
{
    TBCMOperators::ClearDirectoryCacheForTesting();
    R<TBCMSession> session;
    ASSERT_EQ(TBCMSession::GetSession(u"tbcm://doc/id/", session), 0u) << TBTestErrorId();
    ASSERT_EQ(session->GetRepository()->IsAsynchronous(), 1);
    // The private workspace carries the user of the credentials.
    EXPECT_EQ(
        TBTestUTF8(session->GetLocalWorkspace()),
        TBTestUTF8(TBCMSession::MakeLocalWorkspaceName(TBTestU(TBTestEnv("TBTEST_USER")), u"Local", u"W")));
    TBTestUserListener listener;
    for (TBEvent const& event : {TBCMSession::EventUploadComplete(), TBCMSession::EventAsyncError()})
        session->Connect(R<TBObject>(&listener), event, &TBTestSessionListener::OnEvent, R<TBObject>());
    for (TBEvent const& event :
         {TBCMRepositoryCache::EventAsyncError(), TBCMRepositoryCache::EventAsyncNetworkError()})
        session->GetRepository()->Connect(R<TBObject>(&listener), event, &TBTestUserListener::OnUploadFailed,
                                          R<TBObject>());
    TBString const local = session->GetLocalWorkspace();
    TBString const shared = session->GetSharedWorkspace();
    std::string const signals = TBTestEnv("TBTEST_SIGNALS");

    for (std::string const& step : TBTestSplit(TBTestEnv("TBTEST_STEPS"), ';'))
    {
        SCOPED_TRACE(step);
        std::string const verb = step.substr(0, step.find(':'));
        std::string const rest = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
        std::string const path = rest.substr(0, rest.find('='));
        std::string const content =
            rest.find('=') == std::string::npos ? "" : rest.substr(rest.find('=') + 1);
        if (verb == "write")
            ASSERT_EQ(TBTestSessionWriteFile(*session, TBTestU(path), content), 0u)
                << TBTestUTF8(TBError::GetCurrent().GetMessage());
        else if (verb == "writeall")
        {
            for (TBTestSharedFile const& file : TBTestSharedFiles())
                ASSERT_EQ(TBTestSessionWriteFile(*session, file.path, file.content), 0u)
                    << TBTestUTF8(TBError::GetCurrent().GetMessage());
        }
        else if (verb == "await")
        {
            ASSERT_TRUE(TBTestWaitUntil(
                [&]
                {
                    TBEventSource::ProcessPosted();
                    return rest == "failed" ? listener.failed > 0 : listener.complete + listener.errors > 0;
                }));
            if (rest == "shared")
                EXPECT_EQ(listener.errors, 0) << TBTestUTF8(session->GetLastError().GetMessage());
            else if (rest.compare(0, 9, "conflict:") == 0)
            {
                EXPECT_EQ(listener.complete, 0);
                ASSERT_EQ(listener.errors, 1);
                TBError const& error = session->GetLastError();
                ASSERT_EQ(error.GetErrors().GetCount(), 1);
                EXPECT_STREQ(error.GetErrors()[0].id, "OnUploadComplete.Conflict");
                EXPECT_NE(TBTestUTF8(error.GetMessage()).find(rest.substr(9)), std::string::npos)
                    << TBTestUTF8(error.GetMessage());
            }
            listener.complete = listener.errors = listener.failed = 0;
        }
        else if (verb == "local" || verb == "shared")
            EXPECT_EQ(TBTestSessionReadFile(*session, verb == "local" ? local : shared, TBTestU(path)),
                      content);
        else if (verb == "readall")
        {
            for (TBTestSharedFile const& file : TBTestSharedFiles())
                EXPECT_TRUE(TBTestSessionReadFile(*session, rest == "local" ? local : shared, file.path) ==
                            file.content)
                    << TBTestUTF8(file.path);
        }
        else if (verb == "signal")
            TBTestWriteFile(signals + "/" + rest, "");
        else if (verb == "wait")
            ASSERT_TRUE(TBTestWaitUntil([&] { return FileExists(signals + "/" + rest); }));
        else
            FAIL() << "unknown step";
    }
    // As a program ends: the sessions go, and with them the upload thread.
    TBProcess::FireEnd();
}

class TBCMSessionTwoUsersTest : public TBCMSessionChildTest
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start(m_dir.File("server"))); }
    void TearDown() override { EXPECT_EQ(m_server.Violations(), ""); }

    // One program run of a user: asynchronous mode, workspace "W", the user's credentials. Made
    // ready here, run by Start (which may be called on another thread).
    bool Prepare(std::string const& user, std::string const& steps, std::vector<std::string>& environment)
    {
        std::string const data = Data(user);
        TBTestWriteSetting(data, "CM_Config", "<String Name='operation-mode'>asynchronous</String>");
        environment = {"TBTEST_USER=" + user, "TBTEST_STEPS=" + steps, "TBTEST_SIGNALS=" + Signals()};
        if (!PrepareChild(m_server, user, "<String Name='workspace'>W</String>", environment))
            return false;
        WriteCredentials(m_dir.File(user + "/Test.app/Contents/MacOS"), m_server, user);
        return true;
    }
    int Start(std::string const& user, std::vector<std::string> const& environment, std::string& output) const
    {
        return RunPrepared(user, "TBCMSessionUserChild.DISABLED_User", environment, output);
    }
    void Run(std::string const& user, std::string const& steps)
    {
        SCOPED_TRACE(user + ": " + steps);
        std::vector<std::string> environment;
        ASSERT_TRUE(Prepare(user, steps, environment));
        std::string output;
        EXPECT_EQ(Start(user, environment, output), 0) << output;
    }
    std::string Signals() const { return m_dir.File("signals"); }

    TBCMTestServer m_server;
};

TEST_F(TBCMSessionTwoUsersTest, AnotherUserReadsWhatOneShared)
{
    Run("Anna", "writeall;await:shared;readall:shared");
    Run("Ben", "readall:shared;readall:local");
}

// Both users edit one file: the second to share learns of the conflict, the shared version stays
// the first one's, and each keeps reading their own.
TEST_F(TBCMSessionTwoUsersTest, BothEditOneFileAndEachKeepsTheirVersion)
{
    Run("Anna", "write:Notes/f.txt=base;await:shared;shared:Notes/f.txt=base");
    Run("Ben", "shared:Notes/f.txt=base;local:Notes/f.txt=base;write:Notes/f.txt=Ben's;await:shared;"
               "shared:Notes/f.txt=Ben's");
    Run("Anna", "write:Notes/f.txt=Anna's;await:conflict:f.txt;local:Notes/f.txt=Anna's;"
                "shared:Notes/f.txt=Ben's");
    Run("Ben", "local:Notes/f.txt=Ben's;shared:Notes/f.txt=Ben's");
}

// One user works while the server is away (what was written fails to upload and waits); once
// the server is back the work is shared without anything more from the user, and the other
// user reads it all. The documents touched offline were known before: a document the cache
// has never seen can only be looked up on the server.
TEST_F(TBCMSessionTwoUsersTest, WorkDoneWhileTheServerIsAwayIsSharedWhenItReturns)
{
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + Signals() + "'"), 0);
    std::vector<std::string> environment;
    ASSERT_TRUE(Prepare("Anna",
                        "write:first.txt=before;await:shared;signal:ready;wait:down;writeall;readall:local;"
                        "await:failed;signal:written;await:shared;readall:shared;shared:first.txt=before",
                        environment));
    // Only the child runs on the thread: the server is stopped and started here meanwhile.
    std::atomic<bool> ended(false);
    std::string output;
    int status = -1;
    std::thread anna(
        [&]
        {
            status = Start("Anna", environment, output);
            ended = true;
        });
    auto reached = [&](char const* name)
    { return TBTestWaitUntil([&] { return ended || FileExists(Signals() + "/" + name); }) && !ended; };
    if (reached("ready"))
    {
        m_server.Stop();
        TBTestWriteFile(Signals() + "/down", "");
        if (reached("written"))
        {
            EXPECT_TRUE(m_server.Restart());
        }
    }
    anna.join();
    ASSERT_EQ(status, 0) << output;
    Run("Ben", "readall:shared;readall:local;shared:first.txt=before");
}
