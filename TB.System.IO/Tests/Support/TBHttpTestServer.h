// Loopback HTTP and HTTPS peers for tests: TBHttpTestServer.py started as a
// child process (it serves until the test closes its standard input), and a
// test certificate authority made with openssl in a temporary folder.
//
// HTTPS against a host name (e.g. an S3 bucket host): make a TBHttpTestCA for
// that name, start the server with its certificate and key, point
// TB_HTTP_CA_BUNDLE at GetCaFile() and TB_HTTP_CONNECT_TO at
// "name:443:<port>" (see TBPlatHttp.h).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace TBHttpTest
{

// Runs a program with arguments (no shell) and waits for it; true when it exits 0.
inline bool Run(std::vector<std::string> const& args)
{
    std::vector<char*> argv;
    for (std::string const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh folder under TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir
{
public:
    TempDir()
    {
        char const* base = ::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tbhttp.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (::mkdtemp(buffer.data()) != nullptr)
            m_path = buffer.data();
    }
    ~TempDir()
    {
        if (!m_path.empty())
            Run({"rm", "-rf", m_path});
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::string const& GetPath() const { return m_path; }
    std::string File(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A certificate authority and one server certificate it signed for a host name
// (and for 127.0.0.1), as PEM files in a temporary folder.
class TBHttpTestCA
{
public:
    bool Make(std::string const& hostName)
    {
        std::string const curve = "ec_paramgen_curve:prime256v1";
        std::ofstream(m_dir.File("server.ext")) << "subjectAltName=DNS:" << hostName << ",IP:127.0.0.1\n"
                                                << "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        return !m_dir.GetPath().empty() && Run({"openssl", "req",
                                                "-x509",   "-newkey",
                                                "ec",      "-pkeyopt",
                                                curve,     "-nodes",
                                                "-keyout", m_dir.File("ca.key"),
                                                "-out",    GetCaFile(),
                                                "-days",   "2",
                                                "-subj",   "/CN=TB Test CA",
                                                "-addext", "basicConstraints=critical,CA:TRUE",
                                                "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
               Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", GetKeyFile(),
                    "-out", m_dir.File("server.csr"), "-subj", "/CN=" + hostName}) &&
               Run({"openssl", "x509", "-req", "-in", m_dir.File("server.csr"), "-CA", GetCaFile(), "-CAkey",
                    m_dir.File("ca.key"), "-CAcreateserial", "-out", GetCertFile(), "-days", "2", "-extfile",
                    m_dir.File("server.ext")});
    }

    std::string GetCaFile() const { return m_dir.File("ca.pem"); }
    std::string GetCertFile() const { return m_dir.File("server.pem"); }
    std::string GetKeyFile() const { return m_dir.File("server.key"); }

private:
    TempDir m_dir;
};

// Bytes start to start + count - 1 of what /bytes serves (byte i is (i * 31 + 7) % 251).
inline std::string Pattern(size_t start, size_t count)
{
    std::string out;
    for (size_t i = start; i < start + count; i++)
        out += char((i * 31 + 7) % 251);
    return out;
}

// A query value as the server reads it back: every byte but letters, digits, "-", "_" and "."
// as %XX.
inline std::string PercentEncode(std::string const& text)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (isalnum(c) || c == '-' || c == '_' || c == '.')
            out += char(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

class TBHttpTestServer
{
public:
    TBHttpTestServer() = default;
    TBHttpTestServer(TBHttpTestServer const&) = delete;
    TBHttpTestServer& operator=(TBHttpTestServer const&) = delete;

    // HTTPS when a certificate and key are given. False when the server did not
    // report its port within a minute.
    bool Start(std::string const& certFile = std::string(), std::string const& keyFile = std::string())
    {
        std::vector<std::string> args;
        if (!certFile.empty())
            args = {"--cert", certFile, "--key", keyFile};
        return StartScript("TB.System.IO/Tests/Support/TBHttpTestServer.py", args);
    }

    // Another server script (path from the source folder) that keeps the same contract: it
    // prints its port on a line and serves until its standard input closes.
    bool StartScript(std::string const& scriptPath, std::vector<std::string> const& scriptArgs)
    {
        char const* source = ::getenv("TB_SOURCE_DIR");
        std::string script = std::string(source ? source : TB_SOURCE_DIR) + "/" + scriptPath;
        std::vector<std::string> args = {"/usr/bin/python3", script};
        args.insert(args.end(), scriptArgs.begin(), scriptArgs.end());
        std::vector<char*> argv;
        for (std::string const& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0)
        {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        if (rc != 0)
        {
            m_pid = -1;
            ::close(out[0]);
            return false;
        }
        std::string line;
        bool done = false;
        while (!done)
        {
            pollfd p = {out[0], POLLIN, 0};
            // Generous: a loaded machine takes seconds to start Python and import botocore.
            if (::poll(&p, 1, 60000) <= 0)
                break;
            char c;
            if (::read(out[0], &c, 1) != 1)
                break;
            if (c == '\n')
                done = true;
            else
                line += c;
        }
        ::close(out[0]);
        m_port = done ? std::atoi(line.c_str()) : 0;
        return m_port > 0;
    }

    ~TBHttpTestServer()
    {
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_pid > 0)
        {
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0)
            {
            }
        }
    }

    int GetPort() const { return m_port; }
    // "http://127.0.0.1:port" + path (https for a TLS server started with tls).
    std::string Url(std::string const& path, bool tls = false) const
    {
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(char const* name, std::string const& value) : m_name(name)
    {
        char const* old = ::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

} // namespace TBHttpTest
