// What the tests of the tbcm:// URLs share: URL operations through URL access and the factory it
// finds, and a fixture that runs a scenario as a child process of the test program whose bootstrap
// names the loopback repository server (the configuration and the sessions are made once per
// process), with HOME and XDG_DATA_HOME in the test's folder.
#pragma once

#include "TBCMOperators.h"
#include "TBCMRepositoryCacheTestSupport.h"
#include "TBCMSession.h"
#include "TBStreamAccess.h"
#include "TBStreamFactory.h"
#include "TBTestDataFolder.h"

namespace TBCMURLTest
{

inline TBString Url(std::string const& text)
{
    return TBTestU(text);
}

// The factory that URL access chooses for a URL, with the URL's protocol and path.
struct Target
{
    explicit Target(std::string const& url)
    {
        EXPECT_EQ(TBStreamAccess::Parse(Url(url), protocol, path, factory), 0u) << url;
    }
    TBString protocol, path;
    R<TBStreamFactory> factory;
};

inline u32 WriteURL(std::string const& url, std::string const& content)
{
    Target t(url);
    TBStreamBufferConst source(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
    return t.factory->Write(t.protocol, t.path, source);
}

// The bytes read through URL access, or "!" and the id of the error.
inline std::string ReadURL(std::string const& url)
{
    TBObjectDeleteHandler<TBStream> in;
    if (TBStreamAccess::OpenRead(Url(url), in, R<TBStreamCallback>()))
        return "!" + TBTestErrorId();
    TBStreamBufferMemory out;
    if (TBStream::Copy(*in, out))
        return "!" + TBTestErrorId();
    return TBTestBytes(out);
}

// The URLs of a listing joined by spaces, or "!" and the error id.
inline std::string List(std::string const& url, int what, std::string const& pattern = std::string(),
                        u32 flags = 0)
{
    Target t(url);
    TBTList<TBString> list;
    u32 failed = what == 0   ? t.factory->GetStreams(t.protocol, t.path, list)
                 : what == 1 ? t.factory->GetFolders(t.protocol, t.path, list)
                             : t.factory->Search(t.protocol, t.path, Url(pattern), list, flags);
    if (failed)
        return "!" + TBTestErrorId();
    std::string text;
    for (i32 i = 0; i < list.GetCount(); i++)
        text += (i ? " " : "") + TBTestUTF8(list[i]);
    return text;
}

inline std::string Streams(std::string const& url)
{
    return List(url, 0);
}
inline std::string Folders(std::string const& url)
{
    return List(url, 1);
}
inline std::string Search(std::string const& url, std::string const& pattern, u32 flags)
{
    return List(url, 2, pattern, flags);
}

// "1" or "0", or "!" and the error id.
inline std::string Exists(std::string const& url)
{
    Target t(url);
    u32 out = 7;
    if (t.factory->IsStream(t.protocol, t.path, out))
        return "!" + TBTestErrorId();
    return std::to_string(out);
}

inline std::string Rename(std::string const& url, std::string const& newPath)
{
    Target t(url);
    if (t.factory->Rename(t.protocol, t.path, Url(newPath)))
        return "!" + TBTestErrorId();
    return "ok";
}

inline std::string Delete(std::string const& url)
{
    Target t(url);
    if (t.factory->Delete(t.protocol, t.path))
        return "!" + TBTestErrorId();
    return "ok";
}

inline std::string Canonical(std::string const& url)
{
    TBString text = Url(url);
    if (TBStreamAccess::GetCanonicalURL(text))
        return "!" + TBTestErrorId();
    return TBTestUTF8(text);
}

inline void ChildSetUp()
{
    TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
    TBTestClearErrors();
}

inline R<TBCMSession> Session(char16_t const* kind = u"tbcm://doc/name/")
{
    R<TBCMSession> session;
    EXPECT_EQ(TBCMSession::GetSession(kind, session), 0u) << TBTestErrorId();
    EXPECT_TRUE(!!session);
    return session;
}

// The folder document at path of the named tree.
inline TBCMDocument Folder(TBCMSession& session, char16_t const* path)
{
    TBCMDocument folder;
    EXPECT_EQ(session.GetOperators()->ResolveDirectory(session.GetLocalWorkspace(), TBString(path), folder,
                                                       TBCMDocument(), TBCMOperators::kModeFind, nullptr),
              0u)
        << TBTestErrorId();
    return folder;
}

// A control call of the loopback server from a child program (TBTEST_SERVER names it).
inline std::string Control(std::string const& path, std::string const& body = std::string())
{
    TBStreamBufferConst request(reinterpret_cast<u8 const*>(body.data()), unsigned(body.size()));
    TBStreamBufferMemory answer;
    char const* server = getenv("TBTEST_SERVER");
    if (!server || TBHttpClient::Post(TBTestU(std::string(server) + "/_ctl/" + path), request, answer))
        return "(failed)";
    return TBTestBytes(answer);
}

} // namespace TBCMURLTest

// The loopback server and a bootstrap naming it for the scenarios' child programs.
class TBCMURLTestBase : public TBCMCacheTest
{
protected:
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ASSERT_TRUE(StartServer());
        std::string const product = m_dir.File("data") + "/" + TBTestProductDataFolder();
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + product + "' '" + m_dir.File("home") + "'"), 0);
        TBTestWriteFile(product + "/Bootstrap.xml",
                        "<bootstrap serial='50'><cmserver>" + m_server.Url() + "</cmserver></bootstrap>");
    }

    // Runs the test <suite>.DISABLED_<name>; its output.
    std::string RunScenario(std::string const& suite, std::string const& name, bool expectPassed)
    {
        TBTestChild const child =
            TBTestStartChild(suite + ".DISABLED_" + name, {"TBTEST_SERVER=" + m_server.Url()});
        EXPECT_GT(child.pid, 0);
        std::string const output = TBTestRunChild(child, 120000);
        if (expectPassed)
        {
            EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        }
        return output;
    }
};
