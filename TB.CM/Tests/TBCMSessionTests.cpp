// Repository sessions against the loopback server: creation from the settings, the private
// workspace of the server user, commits, the follow-up of an upload, and (in child programs
// placed in a bundle, where the configuration starts anew) the session table and the process end.
#include "TBCMSession.h"

#include "TBCMRepositoryCacheTestSupport.h"
#include "TBCMRootKeys.h"
#include "TBConfiguration.h"
#include "TBObjectDeleteHandler.h"
#include "TBProcess.h"
#include "TBTestDataFolder.h"

#include "TBTestBundle.h"
#include "TBTestWaitUntil.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr char kDeclaration[] = "<?xml version='1.0' encoding='UTF-8'?>\n";

// Catches the events a session fires.
class TBTestSessionListener : public TBObject
{
    TB_CLASS(TBTestSessionListener, TBObject)
public:
    void OnEvent(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
    {
        if (event == TBCMSession::EventUploadComplete())
            complete++;
        else if (event == TBCMSession::EventAsyncError())
            errors++;
    }
    int complete = 0;
    int errors = 0;
};

class TBCMSessionTest : public TBCMCacheTest
{
protected:
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ResetSettings();
        TBCMOperators::ClearDirectoryCacheForTesting();
        ASSERT_TRUE(StartServer());
    }
    void TearDown() override
    {
        m_sessions.clear();
        ResetSettings();
        TBCMOperators::ClearDirectoryCacheForTesting();
        TBCMCacheTest::TearDown();
    }
    static void ResetSettings()
    {
        TBSettings::Get(u"CM", u"Config")->strings.RemoveAll();
        TBSettings::Get(u"CM", u"XRef")->strings.RemoveAll();
    }
    static void SetConfig(char16_t const* name, char16_t const* value)
    {
        TBSettings::Get(u"CM", u"Config")->strings.Set(name, value);
    }

    // A session on the loopback server; null (with the error left) when creation failed.
    TBCMSession* Create(TBString const& kind, TBString const& keyName = u"Local",
                        TBString const& workspace = u"AllModels", bool indexArchives = true,
                        TBString const& server = TBString())
    {
        R<TBCMSession> session;
        u32 failed = TBCMSession::CreateSession(server.IsEmpty() ? m_server.ServerUrl() : server, keyName,
                                                workspace, kind, session, indexArchives);
        EXPECT_EQ(failed != 0, session.Get() == nullptr);
        if (failed)
            return nullptr;
        m_sessions.emplace_back(new TBObjectDeleteHandler<TBCMSession>(session.Get()));
        return session.Get();
    }
    void Drop(TBCMSession* session)
    {
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
            if ((*it)->Get() == session)
            {
                m_sessions.erase(it);
                return;
            }
        ADD_FAILURE() << "not a session of the test";
    }

    TBFilePath AppData() const { return TBFilePath::GetApplicationDataDirectory(u"Tallowbrook"); }

    std::string LocalFolderFile(std::string const& name) const
    {
        return TBTestUTF8(TBCMRepositoryCache::GetLocalFolder(AppData(), m_server.ServerUrl())) + "/" + name;
    }

    // Writes content at path of the session's private workspace and commits.
    static u32 WriteFile(TBCMSession& session, TBString const& path, std::string const& content)
    {
        TBCMOperators& operators = *session.GetOperators();
        TBCMDocument document;
        if (operators.ResolveFile(session.GetLocalWorkspace(), path, document, TBCMDocument(),
                                  TBCMOperators::ModeCreate, nullptr))
            return 1;
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
        TBCMIteration current;
        if (operators.GetIteration(session.GetLocalWorkspace(), document, current, nullptr))
            return 1;
        u32 failed = current.IsNull() ? operators.CreateDocument(session.GetLocalWorkspace(), document, in)
                                      : operators.SetDocument(session.GetLocalWorkspace(), document, in);
        return failed || session.Commit();
    }

    // The content of path in a workspace of the session, or "(failed)".
    static std::string ReadFile(TBCMSession& session, TBString const& workspace, TBString const& path)
    {
        TBCMOperators& operators = *session.GetOperators();
        TBCMDocument document;
        TBCMIteration iteration;
        TBStreamBufferMemory out;
        if (operators.ResolveFile(workspace, path, document, TBCMDocument(), TBCMOperators::ModeFind,
                                  nullptr) ||
            operators.GetIteration(workspace, document, iteration, nullptr) || iteration.IsNull() ||
            session.GetRepository()->ReadIteration(iteration.GetDigest(), out))
        {
            TBTestClearErrors();
            return "(failed)";
        }
        return TBTestBytes(out);
    }

    std::vector<std::unique_ptr<TBObjectDeleteHandler<TBCMSession>>> m_sessions;
};
} // namespace

TEST(TBCMSessionNames, LocalWorkspaceNames)
{
    struct Case
    {
        char const* user;
        char16_t const* key;
        char16_t const* workspace;
        char16_t const* expected;
    } const cases[] = {
        // Base64 of an ordinary name holds "/": kept in the name the server gets.
        {"Zoë", u"Local", u"AllModels", u"Wm/Dqw==_Local_AllModels"},
        {"", u"Local", u"AllModels", u"_Local_AllModels"},
        {"ab", u"App", u"X_App", u"YWI=_App_X_App"},
        {"abc", u"Projects", u"P", u"YWJj_Projects_P"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBCMSession::MakeLocalWorkspaceName(TBTestU(c.user), c.key, c.workspace),
                  TBString(c.expected))
            << c.user;
    // Files named after it turn "/" into "-"; a name without "/" keeps its file name.
    EXPECT_EQ(TBCMRepository::GetWorkspaceFileName(u"Wm/Dqw==_Local_AllModels"), u"Wm-Dqw==_Local_AllModels");
    EXPECT_EQ(TBCMRepository::GetWorkspaceFileName(u"YWJj_Projects_P"), u"YWJj_Projects_P");
}

TEST_F(TBCMSessionTest, CreationFollowsTheSettingsAndTheKind)
{
    struct Case
    {
        char16_t const* kind;
        char16_t const* crypted;
        char16_t const* mode;
        bool indexArchives;
        char16_t const* folder;
        bool asynchronous;
        bool appRoot;
    } const cases[] = {
        {u"tbcm://doc/name/", u"", u"", true, u"Cache", false, false},
        {u"tbcm://app/", u"true", u"asynchronous", true, u"Cache2", true, true},
        // Only the exact texts count.
        {u"tbcm://doc/id/", u"True", u"Asynchronous", false, u"Cache", false, false},
        {u"tbcm://iter/", u"true ", u"synchronous", false, u"Cache", false, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.kind));
        SetConfig(u"crypted-cache", c.crypted);
        SetConfig(u"operation-mode", c.mode);
        TBCMSession* session = Create(c.kind, u"Local", u"AllModels", c.indexArchives);
        ASSERT_NE(session, nullptr) << TBTestErrorId();
        EXPECT_EQ(session->GetFolder(), AppData() + c.folder);
        EXPECT_TRUE(session->GetFolder().IsDirectory());
        TBCMRepositoryCache& repository = *session->GetRepository();
        EXPECT_EQ(repository.IsAsynchronous(), c.asynchronous ? 1 : 0);
        EXPECT_EQ(session->GetLocalWorkspace(), u"_Local_AllModels");
        EXPECT_EQ(session->GetSharedWorkspace(), u"AllModels");
        EXPECT_EQ(repository.GetCacheDirectory(),
                  TBCMRepositoryCache::GetCacheFolder(AppData(), m_server.ServerUrl(), c.folder[5] == u'2'));
        TBCMWorkspace shared;
        ASSERT_EQ(repository.GetWorkspace(u"AllModels", shared), 0u) << TBTestErrorId();
        EXPECT_TRUE(shared.root.GetKey() == (c.appRoot ? GetAppRootKey() : GetNamedRootKey()));
        ASSERT_TRUE(session->GetOperators().Get());
        Drop(session);
    }
}

TEST_F(TBCMSessionTest, AsynchronousModeStartsTheUploadThread)
{
    SetConfig(u"operation-mode", u"asynchronous");
    // The thread sends the items of document sessions only.
    TBCMSession* session = Create(u"tbcm://doc/id/", u"Local", u"AllModels", false);
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    ASSERT_EQ(WriteFile(*session, u"A/f.txt", "hello"), 0u) << TBTestErrorId();
    // The thread sends what the commit stored locally.
    std::string const digest = TBTestDigestText("hello");
    EXPECT_TRUE(TBTestWaitUntil([&] { return m_server.Item("Iterations/" + digest) == "hello"; }));
}

TEST_F(TBCMSessionTest, CrossReferencesOffByTheSettingOfTheWorkspace)
{
    TBString const data = TBConfiguration::GetDataWorkspace();
    struct Case
    {
        TBString workspace;
        char16_t const* setting;
        char16_t const* value;
        bool registered;
    } const cases[] = {
        {data, u"workspace", u"false", true},
        {data, u"workspace-other", u"false", false},
        {u"Elsewhere", u"workspace-other", u"false", true},
        {u"Elsewhere", u"workspace-other", u"False", false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.workspace) + " " + TBTestUTF8(c.setting));
        TBSettings::Get(u"CM", u"XRef")->strings.RemoveAll();
        TBSettings::Get(u"CM", u"XRef")->strings.Set(c.setting, c.value);
        TBCMSession* session = Create(u"tbcm://doc/name/", u"Local", c.workspace);
        ASSERT_NE(session, nullptr) << TBTestErrorId();
        TBCMRepositoryCache& repository = *session->GetRepository();
        EXPECT_EQ(repository.IsWorkspaceUnregistered(session->GetLocalWorkspace()), c.registered ? 0u : 1u);
        EXPECT_EQ(repository.IsWorkspaceUnregistered(c.workspace), c.registered ? 0u : 1u);
        Drop(session);
    }
}

TEST_F(TBCMSessionTest, AFailedOpenLeavesNoSessionAndALaterOneOpens)
{
    // Another program holds the local folder.
    std::string const lock = LocalFolderFile(".lock");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p \"$(dirname '" + lock + "')\""), 0);
    int const other = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Create(u"tbcm://doc/name/"), nullptr);
    EXPECT_EQ(TBTestErrorId(), "Open.InUse");
    // The folders made before the failure stay.
    EXPECT_TRUE((AppData() + u"Cache").IsDirectory());
    ::close(other);
    EXPECT_NE(Create(u"tbcm://doc/name/"), nullptr) << TBTestErrorId();
}

// The private workspace of user "Zoë" holds "/": its configuration file is "Wm-Dqw==_...", a
// commit writes it and a new session reads the work back.
TEST_F(TBCMSessionTest, APrivateWorkspaceNameWithASlashKeepsItsWork)
{
    ASSERT_EQ(TBStreamHttp::SetAuthentication(m_server.ServerUrl(), TBTestU("Zoë"), u"secret"), 0u);
    TBCMSession* session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    EXPECT_EQ(session->GetLocalWorkspace(), u"Wm/Dqw==_Local_AllModels");
    ASSERT_EQ(WriteFile(*session, u"A/B/f.txt", "first"), 0u) << TBTestErrorId();
    EXPECT_TRUE(TBFilePath(TBTestU(LocalFolderFile("Workspaces/Wm-Dqw==_Local_AllModels"))).IsFile());
    EXPECT_FALSE(TBFilePath(TBTestU(LocalFolderFile("Workspaces/Wm"))).IsDirectory());
    Drop(session);

    TBCMOperators::ClearDirectoryCacheForTesting();
    session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    EXPECT_EQ(ReadFile(*session, session->GetLocalWorkspace(), u"a/b/F.TXT"), "first");
}

TEST_F(TBCMSessionTest, CommitSendsTheTransactionAndStartsANewOne)
{
    TBCMSession* session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    // Nothing to send is no failure.
    EXPECT_EQ(session->Commit(), 0u) << TBTestErrorId();
    TBCMDocument document;
    ASSERT_EQ(session->GetOperators()->ResolveFile(session->GetLocalWorkspace(), TBString(u"x.txt"), document,
                                                   TBCMDocument(), TBCMOperators::ModeCreate, nullptr),
              0u);
    EXPECT_NE(session->GetOperators()->GetTransaction().changes.GetCount(), 0);
    ASSERT_EQ(session->Commit(), 0u) << TBTestErrorId();
    EXPECT_EQ(session->GetOperators()->GetTransaction().changes.GetCount(), 0);
    EXPECT_TRUE(session->GetRepository()->GetLocalConfiguration().GetCount() > 0);
}

// --- The session table, in child programs: the configuration is worked out once per process.

namespace
{
void WriteSetting(std::string const& data, std::string const& pair, std::string const& entries)
{
    std::string folder = data + "/" + TBTestProductDataFolder() + "/Settings";
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + folder + "'"), 0);
    TBTestWriteFile(folder + "/" + pair + ".xml",
                    std::string(kDeclaration) + "<Setting>" + entries + "</Setting>");
}

std::string Env(char const* name)
{
    char const* value = getenv(name);
    return value ? value : "";
}

// The key a kind was served under in this process, by session identity.
std::string KeyOf(TBCMSession* session)
{
    return session ? TBTestUTF8(session->GetLocalWorkspace()) : "(none)";
}
} // namespace

// Runs in the child: the four kinds, then the process end.
TEST(TBCMSessionChild, DISABLED_Table)
{
    TBCMOperators::ClearDirectoryCacheForTesting();
    char16_t const* const kinds[] = {u"tbcm://doc/name/", u"tbcm://app/", u"tbcm://doc/id/", u"tbcm://iter/"};
    std::string keys;
    TBCMSession* sessions[4] = {};
    for (int i = 0; i < 4; i++)
    {
        R<TBCMSession> session;
        ASSERT_EQ(TBCMSession::GetSession(kinds[i], session), 0u) << TBTestErrorId();
        sessions[i] = session.Get();
        TBString keyName, workspace;
        TBCMSession::GetSessionKey(kinds[i], keyName, workspace);
        keys += (i ? "|" : "") + TBTestUTF8(keyName) + "/" + TBTestUTF8(workspace);
    }
    EXPECT_EQ(keys, Env("TBTEST_KEYS"));
    // Asked again: the same sessions.
    for (int i = 0; i < 4; i++)
    {
        R<TBCMSession> again;
        ASSERT_EQ(TBCMSession::GetSession(kinds[i], again), 0u);
        EXPECT_EQ(again.Get(), sessions[i]);
    }
    std::string identity;
    for (int i = 0; i < 4; i++)
        identity += (i ? "|" : "") + KeyOf(sessions[i]);
    EXPECT_EQ(identity, Env("TBTEST_SESSIONS"));
    // The first kind decided the root: "tbcm://doc/name/" asked first.
    TBCMWorkspace shared;
    ASSERT_EQ(sessions[0]->GetRepository()->GetWorkspace(sessions[0]->GetSharedWorkspace(), shared), 0u);
    EXPECT_TRUE(shared.root.GetKey() == GetNamedRootKey());

    // Work in the transaction at the end is committed before the session goes.
    TBCMDocument document;
    ASSERT_EQ(sessions[0]->GetOperators()->ResolveFile(sessions[0]->GetLocalWorkspace(),
                                                       TBString(u"late.txt"), document, TBCMDocument(),
                                                       TBCMOperators::ModeCreate, nullptr),
              0u);
    R<TBCMSession> watched(sessions[0]);
    TBProcess::FireEnd();
    EXPECT_EQ(watched.Get(), nullptr);
    R<TBCMSession> late;
    EXPECT_EQ(TBCMSession::GetSession(u"tbcm://doc/name/", late), 1u);
    EXPECT_EQ(TBTestErrorId(), "GetSession.ProcessEnding");
    EXPECT_EQ(late.Get(), nullptr);
}

class TBCMSessionTableTest : public ::testing::Test
{
protected:
    // Runs the child test with its own data folder and server: the server named by the bootstrap
    // copy, the workspaces by the settings.
    void RunChild(std::string const& name, std::string const& workspaces, std::string const& keys,
                  std::string const& sessions)
    {
        TBCMTestServer server;
        ASSERT_TRUE(server.Start(m_dir.File(name + "/server")));
        RunChild(server, name, workspaces, keys, sessions);
        EXPECT_EQ(server.Violations(), "");
    }
    void RunChild(TBCMTestServer& server, std::string const& name, std::string const& workspaces,
                  std::string const& keys, std::string const& sessions)
    {
        std::string const data = m_dir.File(name + "/data");
        std::string const home = m_dir.File(name + "/home");
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + data + "' '" + home + "'"), 0);
        WriteSetting(data, "Dev_Tools", workspaces);
        TBTestWriteFile(data + "/" + TBTestProductDataFolder() + "/Bootstrap.xml",
                        "<bootstrap serial='50'><cmserver>" + server.Url() + "</cmserver></bootstrap>");
        TBTestBundle bundle(m_dir.File(name + "/Test.app"));
        std::string message;
        ASSERT_TRUE(bundle.Make(message)) << message;
        std::string output;
        int const status = bundle.RunTest(
            "TBCMSessionChild.DISABLED_Table",
            {"HOME=" + home, "XDG_DATA_HOME=" + data, "TBTEST_KEYS=" + keys, "TBTEST_SESSIONS=" + sessions},
            output);
        EXPECT_EQ(status, 0) << output;
    }

    TBTestTempDir m_dir;
};

TEST_F(TBCMSessionTableTest, IdenticalWorkspacesShareOneSession)
{
    RunChild("same",
             "<String Name='workspace'>W</String><String Name='workspace-projects'>W</String>"
             "<String Name='workspace-app'>W</String>",
             "Local/W|Local/W|Local/W|Local/W", "_Local_W|_Local_W|_Local_W|_Local_W");
    // Only the commit at the process end wrote the private workspace's file.
    EXPECT_EQ(TBTestTempDir::Run("find '" + m_dir.File("same/data") +
                                 "' -path '*/Workspaces/_Local_W' | grep -q ."),
              0);
}

TEST_F(TBCMSessionTableTest, OtherProjectAndApplicationWorkspacesGetTheirOwn)
{
    RunChild("projects", "<String Name='workspace'>W</String><String Name='workspace-projects'>P</String>",
             "Local/W|App/W_App|Projects/P|Local/W", "_Local_W|_App_W_App|_Projects_P|_Local_W");
    // The application workspace equal to the project one shares the project session.
    RunChild("app",
             "<String Name='workspace'>W</String><String Name='workspace-projects'>P</String>"
             "<String Name='workspace-app'>P</String>",
             "Local/W|Projects/P|Projects/P|Local/W", "_Local_W|_Projects_P|_Projects_P|_Local_W");
}
