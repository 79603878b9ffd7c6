// What the session tests share: a fixture that makes sessions on the loopback server with the
// settings of the test, reads and writes through a session's operators, and runs a child test in a
// program placed in a bundle, with a data folder of its own whose bootstrap copy names the server
// (the configuration is worked out once per process).
#pragma once

#include "TBCMSession.h"

#include "TBCMRepositoryCacheTestSupport.h"
#include "TBObjectDeleteHandler.h"
#include "TBTestBundle.h"
#include "TBTestDataFolder.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

inline constexpr char kTBTestSettingDeclaration[] = "<?xml version='1.0' encoding='UTF-8'?>\n";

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

// Writes content at path of the session's private workspace and commits.
inline u32 TBTestSessionWriteFile(TBCMSession& session, TBString const& path, std::string const& content)
{
    TBCMOperators& operators = *session.GetOperators();
    TBCMDocument document;
    if (operators.ResolveFile(session.GetLocalWorkspace(), path, document, TBCMDocument(),
                              TBCMOperators::kModeCreate, nullptr))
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
inline std::string TBTestSessionReadFile(TBCMSession& session, TBString const& workspace,
                                         TBString const& path)
{
    TBCMOperators& operators = *session.GetOperators();
    TBCMDocument document;
    TBCMIteration iteration;
    TBStreamBufferMemory out;
    if (operators.ResolveFile(workspace, path, document, TBCMDocument(), TBCMOperators::kModeFind, nullptr) ||
        operators.GetIteration(workspace, document, iteration, nullptr) || iteration.IsNull() ||
        session.GetRepository()->ReadIteration(iteration.GetDigest(), out))
    {
        TBTestClearErrors();
        return "(failed)";
    }
    return TBTestBytes(out);
}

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
        // What the repositories posted is not left for the next test to receive.
        TBEventSource::ProcessPosted();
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

    std::vector<std::unique_ptr<TBObjectDeleteHandler<TBCMSession>>> m_sessions;
};

inline void TBTestWriteSetting(std::string const& data, std::string const& pair, std::string const& entries)
{
    std::string folder = data + "/" + TBTestProductDataFolder() + "/Settings";
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + folder + "'"), 0);
    TBTestWriteFile(folder + "/" + pair + ".xml",
                    std::string(kTBTestSettingDeclaration) + "<Setting>" + entries + "</Setting>");
}

inline std::string TBTestEnv(char const* name)
{
    char const* value = getenv(name);
    return value ? value : "";
}

// Runs child tests in a bundle of their own, each with its own data folder.
class TBCMSessionChildTest : public ::testing::Test
{
protected:
    // The data folder of a child run, and the resources folder of its bundle.
    std::string Data(std::string const& name) const { return m_dir.File(name + "/data"); }
    std::string Resources(std::string const& name) const
    {
        return TBTestBundle(m_dir.File(name + "/Test.app")).ResourcesFolder();
    }
    // The cache folder the child's sessions unpack provisions into.
    std::string CacheFolder(std::string const& name) const
    {
        return Data(name) + "/" + TBTestProductDataFolder() + "/Cache";
    }

    // The child's bundle with the workspaces in its settings and the server in its bootstrap copy,
    // and the environment it runs with; false when it could not be made.
    bool PrepareChild(TBCMTestServer& server, std::string const& name, std::string const& workspaces,
                      std::vector<std::string>& environment)
    {
        std::string const data = Data(name);
        std::string const home = m_dir.File(name + "/home");
        if (TBTestTempDir::Run("mkdir -p '" + data + "' '" + home + "'") != 0)
            return false;
        TBTestWriteSetting(data, "Dev_Tools", workspaces);
        TBTestWriteFile(data + "/" + TBTestProductDataFolder() + "/Bootstrap.xml",
                        "<bootstrap serial='50'><cmserver>" + server.Url() + "</cmserver></bootstrap>");
        std::string message;
        if (!TBTestBundle(m_dir.File(name + "/Test.app")).Make(message))
        {
            ADD_FAILURE() << message;
            return false;
        }
        environment.push_back("HOME=" + home);
        environment.push_back("XDG_DATA_HOME=" + data);
        return true;
    }

    // The child test run in the child's bundle; its exit status, the output kept.
    int RunPrepared(std::string const& name, std::string const& test,
                    std::vector<std::string> const& environment, std::string& output) const
    {
        return TBTestBundle(m_dir.File(name + "/Test.app")).RunTest(test, environment, output);
    }

    // The child test with the workspaces in its settings and the server in its bootstrap copy.
    void RunChild(TBCMTestServer& server, std::string const& name, std::string const& test,
                  std::string const& workspaces, std::vector<std::string> environment = {})
    {
        ASSERT_TRUE(PrepareChild(server, name, workspaces, environment));
        std::string output;
        int const status = RunPrepared(name, test, environment, output);
        EXPECT_EQ(status, 0) << output;
    }

    TBTestTempDir m_dir;
};
