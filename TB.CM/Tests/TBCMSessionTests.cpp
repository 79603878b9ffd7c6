// Repository sessions against the loopback server: creation from the settings, the private
// workspace of the server user, commits, the follow-up of an upload, and (in child programs
// placed in a bundle, where the configuration starts anew) the session table and the process end.
#include "TBCMSessionTestSupport.h"

#include "TBCMRootKeys.h"
#include "TBConfiguration.h"
#include "TBProcess.h"
#include "TBTestWaitUntil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    ASSERT_EQ(TBTestSessionWriteFile(*session, u"A/f.txt", "hello"), 0u) << TBTestErrorId();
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
    ASSERT_EQ(TBTestSessionWriteFile(*session, u"A/B/f.txt", "first"), 0u) << TBTestErrorId();
    EXPECT_TRUE(TBFilePath(TBTestU(LocalFolderFile("Workspaces/Wm-Dqw==_Local_AllModels"))).IsFile());
    EXPECT_FALSE(TBFilePath(TBTestU(LocalFolderFile("Workspaces/Wm"))).IsDirectory());
    Drop(session);

    TBCMOperators::ClearDirectoryCacheForTesting();
    session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    EXPECT_EQ(TBTestSessionReadFile(*session, session->GetLocalWorkspace(), u"a/b/F.TXT"), "first");
}

TEST_F(TBCMSessionTest, CommitSendsTheTransactionAndStartsANewOne)
{
    TBCMSession* session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    // Nothing to send is no failure.
    EXPECT_EQ(session->Commit(), 0u) << TBTestErrorId();
    TBCMDocument document;
    ASSERT_EQ(session->GetOperators()->ResolveFile(session->GetLocalWorkspace(), TBString(u"x.txt"), document,
                                                   TBCMDocument(), TBCMOperators::kModeCreate, nullptr),
              0u);
    EXPECT_NE(session->GetOperators()->GetTransaction().changes.GetCount(), 0);
    ASSERT_EQ(session->Commit(), 0u) << TBTestErrorId();
    EXPECT_EQ(session->GetOperators()->GetTransaction().changes.GetCount(), 0);
    EXPECT_TRUE(session->GetRepository()->GetLocalConfiguration().GetCount() > 0);
}

// --- The session table, in child programs: the configuration is worked out once per process.

namespace
{
// The key a kind was served under in this process, by session identity.
std::string KeyOf(TBCMSession* session)
{
    return session ? TBTestUTF8(session->GetLocalWorkspace()) : "(none)";
}

// One server for every child run of a test: the workspaces of all runs meet in its root graph.
class TBCMSessionTableTest : public TBCMSessionChildTest
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start(m_dir.File("server"))); }
    void TearDown() override { EXPECT_EQ(m_server.Violations(), ""); }

    void RunTable(std::string const& name, std::string const& workspaces, std::string const& keys,
                  std::string const& sessions)
    {
        RunChild(m_server, name, "TBCMSessionChild.DISABLED_Table", workspaces,
                 {"TBTEST_KEYS=" + keys, "TBTEST_SESSIONS=" + sessions});
    }

    TBCMTestServer m_server;
};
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
    EXPECT_EQ(keys, TBTestEnv("TBTEST_KEYS"));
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
    EXPECT_EQ(identity, TBTestEnv("TBTEST_SESSIONS"));
    // The first kind decided the root: "tbcm://doc/name/" asked first.
    TBCMWorkspace shared;
    ASSERT_EQ(sessions[0]->GetRepository()->GetWorkspace(sessions[0]->GetSharedWorkspace(), shared), 0u);
    EXPECT_TRUE(shared.root.GetKey() == GetNamedRootKey());

    // Work in the transaction at the end is committed before the session goes.
    TBCMDocument document;
    ASSERT_EQ(sessions[0]->GetOperators()->ResolveFile(sessions[0]->GetLocalWorkspace(),
                                                       TBString(u"late.txt"), document, TBCMDocument(),
                                                       TBCMOperators::kModeCreate, nullptr),
              0u);
    R<TBCMSession> watched(sessions[0]);
    TBProcess::FireEnd();
    EXPECT_EQ(watched.Get(), nullptr);
    R<TBCMSession> late;
    EXPECT_EQ(TBCMSession::GetSession(u"tbcm://doc/name/", late), 1u);
    EXPECT_EQ(TBTestErrorId(), "GetSession.ProcessEnding");
    EXPECT_EQ(late.Get(), nullptr);
}

TEST_F(TBCMSessionTableTest, IdenticalWorkspacesShareOneSession)
{
    RunTable("same",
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
    RunTable("projects", "<String Name='workspace'>W</String><String Name='workspace-projects'>P</String>",
             "Local/W|App/W_App|Projects/P|Local/W", "_Local_W|_App_W_App|_Projects_P|_Local_W");
    // The application workspace equal to the project one shares the project session.
    RunTable("app",
             "<String Name='workspace'>W</String><String Name='workspace-projects'>P</String>"
             "<String Name='workspace-app'>P</String>",
             "Local/W|Projects/P|Projects/P|Local/W", "_Local_W|_Projects_P|_Projects_P|_Local_W");
}

// The repository's "UploadComplete" brings the private work into the shared workspace; when the
// shared version moved on meanwhile, the conflict is announced and each side keeps its version.
TEST_F(TBCMSessionTest, AnUploadIsImportedAndAConflictIsAnnounced)
{
    TBCMSession* session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    TBTestSessionListener listener;
    for (TBEvent const& event : {TBCMSession::EventUploadComplete(), TBCMSession::EventAsyncError()})
        session->Connect(R<TBObject>(&listener), event, &TBTestSessionListener::OnEvent, R<TBObject>());
    TBString const local = session->GetLocalWorkspace();
    TBString const shared = session->GetSharedWorkspace();

    ASSERT_EQ(TBTestSessionWriteFile(*session, u"A/f.txt", "one"), 0u) << TBTestErrorId();
    EXPECT_EQ(TBTestSessionReadFile(*session, shared, u"A/f.txt"), "(failed)");
    session->GetRepository()->Fire(TBCMRepositoryCache::EventUploadComplete(), R<TBObject>());
    EXPECT_EQ(listener.complete, 1);
    EXPECT_EQ(listener.errors, 0) << TBTestUTF8(session->GetLastError().GetMessage());
    EXPECT_EQ(TBTestSessionReadFile(*session, shared, u"A/f.txt"), "one");

    // Someone else's version reaches the shared workspace while this one is edited.
    TBCMOperators& operators = *session->GetOperators();
    TBCMDocument document;
    ASSERT_EQ(operators.ResolveFile(shared, TBString(u"A/f.txt"), document, TBCMDocument(),
                                    TBCMOperators::kModeFind, nullptr),
              0u);
    std::string const theirs = "theirs";
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(theirs.data()), unsigned(theirs.size()));
    ASSERT_EQ(operators.SetDocument(shared, document, in), 0u) << TBTestErrorId();
    ASSERT_EQ(session->Commit(), 0u) << TBTestErrorId();
    ASSERT_EQ(TBTestSessionWriteFile(*session, u"A/f.txt", "mine"), 0u) << TBTestErrorId();

    session->GetRepository()->Fire(TBCMRepositoryCache::EventUploadComplete(), R<TBObject>());
    EXPECT_EQ(listener.complete, 1);
    EXPECT_EQ(listener.errors, 1);
    TBError const& error = session->GetLastError();
    ASSERT_EQ(error.GetErrors().GetCount(), 1);
    EXPECT_STREQ(error.GetErrors()[0].id, "OnUploadComplete.Conflict");
    // Named by an address that reaches the document (the cross references know its folder).
    ASSERT_EQ(error.GetErrors()[0].args.GetCount(), 1);
    std::string const named = TBTestUTF8(error.GetErrors()[0].args[0]);
    EXPECT_EQ(named.rfind("tbcm://doc/", 0), 0u) << named;
    EXPECT_EQ(named.substr(named.size() - 6), "/f.txt") << named;
    EXPECT_EQ(TBTestSessionReadFile(*session, local, u"A/f.txt"), "mine");
    EXPECT_EQ(TBTestSessionReadFile(*session, shared, u"A/f.txt"), "theirs");
}
