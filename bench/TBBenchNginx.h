// nginx started by a download benchmark on 127.0.0.1, serving the files of a folder: the server
// both sides of a like-for-like download pair fetch from (`./run bench` installs nginx-light).
#pragma once

#include "TBBenchProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace TBBench
{

// Owns one server process from Start to Stop. A positive m_pid means there is a child to end, and
// Url is of use only after Start has chosen the port.
class Nginx
{
public:
    Nginx() = default;
    // A copy would hold the same process id, and both destructors would signal and wait for it.
    Nginx(Nginx const&) = delete;
    Nginx& operator=(Nginx const&) = delete;
    ~Nginx() { Stop(); }

    // Serves folder + "/www", keeping its own files in folder. False when nginx did not start
    // or did not accept within ten seconds.
    bool Start(std::string const& folder)
    {
        ::mkdir((folder + "/www").c_str(), 0700);
        ::mkdir((folder + "/tmp").c_str(), 0700);
        m_port = FreePort();
        std::string const conf = folder + "/nginx.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before nginx is started to read it. With "daemon off" and "master_process off" the
        // process started below is the server itself, which makes m_pid the right one to signal
        // and wait for.
        std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                            << "pid " << folder << "/nginx.pid;\nerror_log " << folder << "/error.log;\n"
                            << "events { worker_connections 64; }\n"
                            << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                            << "  keepalive_requests 100000;\n"
                            << "  client_body_temp_path " << folder << "/tmp;\n  proxy_temp_path " << folder
                            << "/tmp;\n  fastcgi_temp_path " << folder << "/tmp;\n  uwsgi_temp_path "
                            << folder << "/tmp;\n  scgi_temp_path " << folder << "/tmp;\n"
                            << "  server { listen 127.0.0.1:" << m_port << "; root " << folder
                            << "/www; }\n}\n";
        m_pid = Spawn({"nginx", "-p", folder, "-c", conf}, true);
        if (m_pid < 0)
            return false;
        // Up to 500 tries with pauses of 20 ms make the 10000 ms; poll without descriptors serves
        // as the pause.
        for (int waited = 0; waited < kStartWaitMs; waited += 20)
        {
            if (Accepts(m_port))
                return true;
            ::poll(nullptr, 0, 20);
        }
        // The process may still be running here; m_pid stays set so that Stop or the destructor
        // ends it.
        return false;
    }

    void Stop()
    {
        // Makes a second call harmless, and keeps kill from getting 0 or -1, which address groups
        // of processes rather than one.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        // Collects the child, so that it has ended and left no zombie when Stop returns.
        Wait(m_pid);
        m_pid = -1;
    }

    // "http://127.0.0.1:<port>" + path.
    std::string Url(std::string const& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    static constexpr int kStartWaitMs = 10000;

    // Binding to port 0 lets the system pick a free port, which getsockname then reads. The socket
    // is closed again so that nginx can bind the port. Returns 0 when either call fails.
    static int FreePort()
    {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(a);
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    static bool Accepts(int port)
    {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        ::close(s);
        return ok;
    }

    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace TBBench
