// What the repository cache tests share: a temporary root with its own HOME and XDG_DATA_HOME,
// short HTTP limits without retries, helpers for the cache's files, and the loopback repository
// server (TBCMTestServer.py) with its control interface.
#pragma once

#include "TBCMRepositoryCache.h"
#include "TBCMTestBytes.h"
#include "TBFilePath.h"
#include "TBGlobalUnlock.h"
#include "TBConfiguration.h"
#include "TBError.h"
#include "TBHttpClient.h"
#include "TBPlatHttp.h"
#include "TBSettings.h"
#include "TBStreamBufferConst.h"
#include "TBStreamHttp.h"
#include "TBTestEnvironment.h"
#include "TBTestString.h"

#include "Support/TBHttpTestServer.h"
#include "TBStreamTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

inline TBString TBTestU(std::string const& text)
{
    return TBString::FromBytes(text.c_str(), TBString::kEncodingUTF8);
}

inline std::string TBTestBytes(TBStreamBufferMemory& stream)
{
    return std::string(reinterpret_cast<char const*>(stream.GetData()), size_t(stream.GetSize64()));
}

inline std::string TBTestDigestText(std::string const& content)
{
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
    TBCryptoSHA256 digest;
    EXPECT_EQ(digest.FromStream(in), 0u);
    TBString text;
    digest.ToString(text);
    return TBTestUTF8(text);
}

// The non-empty pieces of text between separators.
inline std::vector<std::string> TBTestSplit(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The loopback repository server: started with a data folder (so that a test can kill it and
// start it again on the same port with what it held) and asked through "/_ctl/".
class TBCMTestServer
{
public:
    // With a certificate and its key it speaks HTTPS (a stand-in for a named host).
    bool Start(std::string const& dataDir, int port = 0, std::string const& cert = std::string(),
               std::string const& key = std::string())
    {
        m_dataDir = dataDir;
        m_cert = cert;
        m_key = key;
        m_server = std::make_unique<TBHttpTest::TBHttpTestServer>();
        std::vector<std::string> args = {"--data-dir", dataDir};
        if (port)
            args.insert(args.end(), {"--port", std::to_string(port)});
        if (!cert.empty())
            args.insert(args.end(), {"--cert", cert, "--key", key});
        if (!m_server->StartScript("TB.CM/Tests/Python/TBCMTestServer.py", args))
            return false;
        m_port = m_server->GetPort();
        return true;
    }
    // Ends the server process (it serves until its standard input closes).
    void Stop() { m_server.reset(); }
    // On the port it had, with its data.
    bool Restart()
    {
        Stop();
        return Start(m_dataDir, m_port, m_cert, m_key);
    }
    int GetPort() const { return m_server ? m_server->GetPort() : 0; }
    std::string Url(std::string const& path = std::string()) const
    {
        return m_server->Url(path, !m_cert.empty());
    }
    TBString ServerUrl() const { return TBTestU(Url()); }

    // A control call; the answer's body, or "(failed)".
    std::string Control(std::string const& path, std::string const& body = std::string())
    {
        TBStreamBufferConst request(reinterpret_cast<u8 const*>(body.data()), unsigned(body.size()));
        TBStreamBufferMemory answer;
        if (TBHttpClient::Post(TBTestU(Url("/_ctl/" + path)), request, answer))
        {
            TBTestClearErrors();
            return "(failed)";
        }
        return TBTestBytes(answer);
    }
    // Requests served so far as "METHOD path" lines, control calls left out.
    std::vector<std::string> Log() { return TBTestSplit(Control("log"), '\n'); }
    int Count(std::string const& prefix)
    {
        int n = 0;
        for (std::string const& line : Log())
            if (line.compare(0, prefix.size(), prefix) == 0)
                n++;
        return n;
    }
    void ClearLog() { Control("clearlog"); }
    // method, path regular expression, the nth matching request (1 = next, 0 = every one), what
    // to do ("status=500", "drop", "cut", "badmagic", ...).
    void Fault(std::string const& method, std::string const& pattern, int nth, std::string const& action)
    {
        Control("fault", method + "\n" + pattern + "\n" + std::to_string(nth) + "\n" + action);
    }
    std::string Violations() { return Control("violations"); }
    // The stored item's bytes, or "(missing)".
    std::string Item(std::string const& name) { return Control("item", name); }
    void Seed(std::string const& name, std::string const& content) { Control("seed", name + "\n" + content); }

private:
    std::string m_dataDir;
    std::string m_cert;
    std::string m_key;
    int m_port = 0;
    std::unique_ptr<TBHttpTest::TBHttpTestServer> m_server;
};

// The host of the content-delivery address the configuration names ("cdn.example:443"), or
// empty when it names none or no HTTPS address.
inline std::string TBTestCdnHostAndPort()
{
    std::string const url = TBTestUTF8(TBConfiguration::GetCdnUrl());
    std::string const scheme = "https://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return std::string();
    std::string const host = url.substr(scheme.size(), url.find('/', scheme.size()) - scheme.size());
    return host.find(':') == std::string::npos ? host + ":443" : host;
}

// A loopback port that refuses every connection: bound, never listening, held until the end.
class TBTestRefusingPort
{
public:
    TBTestRefusingPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~TBTestRefusingPort()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    TBTestRefusingPort(TBTestRefusingPort const&) = delete;
    TBTestRefusingPort& operator=(TBTestRefusingPort const&) = delete;
    int GetPort() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A root folder of its own, HOME and XDG_DATA_HOME in it, HTTP without retries and with short
// limits, and a started loopback server (checked for strict-mode violations at the end).
// Iteration downloads try the content-delivery address first: its host is led to a loopback
// port that refuses, so that no test waits on a name lookup or reaches out of the machine.
class TBCMCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = std::make_unique<TBTestEnvironment>("HOME", m_dir.File("home").c_str());
        m_data = std::make_unique<TBTestEnvironment>("XDG_DATA_HOME", m_dir.File("data").c_str());
        std::string const cdn = TBTestCdnHostAndPort();
        if (!cdn.empty())
            m_cdn = std::make_unique<TBTestEnvironment>(
                "TB_HTTP_CONNECT_TO", (cdn + ":" + std::to_string(m_refusing.GetPort())).c_str());
        m_oldLimits = TBPlat::GetHttpLimits();
        TBPlat::HttpLimits limits = m_oldLimits;
        limits.headMs = 5000;
        limits.totalMs = 8000;
        limits.stallMs = 3000;
        TBPlat::SetHttpLimits(limits);
        TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
        TBStreamHttp::SetOnline(true);
        TBTestClearErrors();
    }
    void TearDown() override
    {
        if (m_server.GetPort())
        {
            EXPECT_EQ(m_server.Violations(), "");
        }
        TBPlat::SetHttpLimits(m_oldLimits);
        TBStreamHttp::SetOnline(true);
        TBTestClearErrors();
    }

    bool StartServer() { return m_server.Start(m_dir.File("server")); }
    TBFilePath Root() const { return TBTestU(m_dir.File("root")); }
    // A server URL nothing listens on.
    static TBString DeadServer() { return TBString(u"http://127.0.0.1:9"); }

    std::unique_ptr<TBCMRepositoryCache> OpenCache(TBString const& server, int asynchronous, TBKey const& key,
                                                   u32 expected = 0)
    {
        auto cache = std::make_unique<TBCMRepositoryCache>(asynchronous, 0);
        EXPECT_EQ(cache->Open(server, Root(), u"Local", u"AllModels", key, 1), expected) << TBTestErrorId();
        return cache;
    }

    std::string LocalFile(TBString const& server, std::string const& name) const
    {
        return TBTestUTF8(TBCMRepositoryCache::GetLocalFolder(Root(), server)) + "/" + name;
    }
    std::string CacheFile(TBString const& server, std::string const& name) const
    {
        return TBTestUTF8(TBCMRepositoryCache::GetCacheFolder(Root(), server, false)) + "/" + name;
    }

    TBTestTempDir m_dir;
    TBCMTestServer m_server;
    std::unique_ptr<TBTestEnvironment> m_home;
    std::unique_ptr<TBTestEnvironment> m_data;
    TBTestRefusingPort m_refusing;
    std::unique_ptr<TBTestEnvironment> m_cdn;
    TBPlat::HttpLimits m_oldLimits;
};

// Writes an item through the repository's own writer, committing it on close.
inline u32 TBTestWriteItem(TBCMRepository& repository, TBString const& folder, TBString const& item,
                           std::string const& content)
{
    R<TBStream> stream;
    if (repository.OpenWrite(folder, item, stream))
        return 1;
    if (stream->Write(content.data(), u32(content.size())))
        return 1;
    return repository.CloseStream(stream);
}

// The whole item as the repository reads it, or "(failed)".
inline std::string TBTestReadItem(TBCMRepository& repository, TBString const& folder, TBString const& item)
{
    R<TBStreamCursor> in;
    if (repository.OpenRead(folder, item, in, R<TBStreamCallback>()))
        return "(failed)";
    TBStreamBufferMemory out;
    u32 failed = TBStream::Copy(*in, out);
    R<TBStream> close(in);
    if (repository.CloseStream(close) || failed)
        return "(failed)";
    return TBTestBytes(out);
}

// A disabled test of this program run as a child process, with variables added to the
// environment (replacing those of the same names); its standard output comes back through a
// pipe, its standard error is dropped.
struct TBTestChild
{
    pid_t pid = -1;
    int out = -1;
};

inline TBTestChild TBTestStartChild(std::string const& test, std::vector<std::string> const& variables)
{
    TBTestChild child;
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
    {
        std::string const entry(*e);
        bool replaced = false;
        for (std::string const& v : variables)
            replaced = replaced || entry.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> args = {TBFilePath::GetExecutablePath().ToUTF8(), "--gtest_filter=" + test,
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.out = fds[0];
    return child;
}

// Reads what the child prints until it ends or the time is up, then kills it (SIGKILL) and
// returns the output.
inline std::string TBTestRunChild(TBTestChild const& child, int milliseconds)
{
    std::string output;
    TBGlobalUnlock unlock;
    int left = milliseconds;
    while (left > 0)
    {
        pollfd p = {child.out, POLLIN, 0};
        int const slice = left < 10 ? left : 10;
        if (::poll(&p, 1, slice) > 0)
        {
            char buffer[4096];
            ssize_t const n = ::read(child.out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            output.append(buffer, size_t(n));
        }
        else
            left -= slice;
    }
    ::kill(child.pid, SIGKILL);
    for (;;)
    {
        char buffer[4096];
        ssize_t const n = ::read(child.out, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, size_t(n));
    }
    ::close(child.out);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return output;
}

// Writes a file, making its folder first.
inline void TBTestPut(std::string const& path, std::string const& bytes)
{
    EXPECT_EQ(TBFilePath(TBTestU(path)).GetParent().CreateDir(), 0u);
    TBTestWriteFile(path, bytes);
}

inline std::string TBTestLe32(u32 v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[size_t(i)] = char(v >> (8 * i));
    return s;
}

inline std::string TBTestStr(std::string const& ascii)
{
    std::string s;
    s += char(ascii.size() & 0xff);
    s += char(ascii.size() >> 8);
    for (char c : ascii)
    {
        s += c;
        s += '\0';
    }
    return s;
}

inline std::string TBTestArchive(std::vector<std::pair<std::string, std::string>> const& entries,
                                 u32 version = 1)
{
    std::string table = TBTestLe32(TBCMRepositoryCache::kArchiveMagic) + TBTestLe32(version) +
                        TBTestLe32(u32(entries.size()));
    std::string data;
    for (auto const& [name, content] : entries)
    {
        table += TBTestStr(name) + TBTestLe32(u32(content.size()));
        data += content;
    }
    return table + data;
}

// Records the reports the cache makes of what it dropped.
inline std::vector<std::string>& TBTestReported()
{
    static std::vector<std::string> ids;
    return ids;
}

inline void TBTestRecordReport(TBError const& error)
{
    for (i32 i = 0; i < error.GetErrors().GetCount(); i++)
        TBTestReported().push_back(error.GetErrors()[i].id);
}

// The names in a folder (none when it cannot be listed).
inline std::vector<std::string> TBTestListing(std::string const& folder)
{
    std::vector<std::string> names;
    TBTList<TBFilePath> files;
    if (TBFilePath(TBTestU(folder)).GetFiles(files, u"*") == 0)
        for (i32 i = 0; i < files.GetCount(); i++)
            names.push_back(TBTestUTF8(files[i].GetName()));
    TBTestClearErrors();
    return names;
}
