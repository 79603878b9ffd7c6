// Downloading one large file over loopback HTTP/1.1 from nginx (started here on
// 127.0.0.1) into a file: TBHttpClient::Get through a file stream with a
// progress callback, against "curl -o" of the same URL in the same run. Neither
// side syncs the file it wrote. The two take turns, one download each per round;
// prints the ratio of their best rounds' wall times (goal: at least curl's
// throughput). TB_BENCH_HTTP_MB sets the file size (default 1024),
// TB_BENCH_HTTP_ROUNDS the rounds (default 5).
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBHttpClient.h"
#include "TBStreamFile.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{

constexpr double goal = 1.0;
constexpr int defaultRounds = 5;
constexpr int startWaitMs = 10000;

struct Setup
{
    std::string dir;
    std::string url;
    u64 size = 0;
    pid_t nginx = -1;
};

Setup& GetSetup()
{
    static Setup& setup = *new Setup;
    return setup;
}

pid_t Spawn(std::vector<std::string> const& args, bool quiet)
{
    std::vector<char*> argv;
    for (std::string const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int Wait(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreePort()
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

bool Accepts(int port)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(u16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    ::close(s);
    return ok;
}

u64 FileSize(std::string const& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? u64(st.st_size) : 0;
}

// nginx serving a sparse file of the given size from a fresh folder.
bool StartServer(u64 size)
{
    Setup& s = GetSetup();
    char pattern[] = "/tmp/tbhttpbench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return false;
    s.dir = pattern;
    s.size = size;
    ::mkdir((s.dir + "/www").c_str(), 0700);
    ::mkdir((s.dir + "/tmp").c_str(), 0700);
    int fd = ::open((s.dir + "/www/large.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0)
        return false;
    ::close(fd);
    int port = FreePort();
    std::string const conf = s.dir + "/nginx.conf";
    std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                        << "pid " << s.dir << "/nginx.pid;\nerror_log " << s.dir << "/error.log;\n"
                        << "events { worker_connections 64; }\n"
                        << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                        << "  client_body_temp_path " << s.dir << "/tmp;\n  proxy_temp_path " << s.dir
                        << "/tmp;\n  fastcgi_temp_path " << s.dir << "/tmp;\n  uwsgi_temp_path " << s.dir
                        << "/tmp;\n  scgi_temp_path " << s.dir << "/tmp;\n"
                        << "  server { listen 127.0.0.1:" << port << "; root " << s.dir << "/www; }\n}\n";
    s.nginx = Spawn({"nginx", "-p", s.dir, "-c", conf}, true);
    if (s.nginx < 0)
        return false;
    for (int waited = 0; waited < startWaitMs; waited += 20)
    {
        if (Accepts(port))
        {
            s.url = "http://127.0.0.1:" + std::to_string(port) + "/large.bin";
            return true;
        }
        ::poll(nullptr, 0, 20);
    }
    return false;
}

void StopServer()
{
    Setup& s = GetSetup();
    if (s.nginx > 0)
    {
        ::kill(s.nginx, SIGTERM);
        Wait(s.nginx);
    }
    if (!s.dir.empty())
        Wait(Spawn({"rm", "-rf", s.dir}, true));
}

class Progress : public TBStreamCallback
{
public:
    void OnProgress(u32 done, u32) override { last = done; }
    u32 IsCanceled() override { return 0; }
    u32 last = 0;
};

void TBHttpClientGet(benchmark::State& state)
{
    Setup& s = GetSetup();
    std::string const out = s.dir + "/out-tb.bin";
    TBString url = TBString::FromBytes(s.url.c_str(), TBString::kEncodingUTF8);
    TBString path = TBString::FromBytes(out.c_str(), TBString::kEncodingUTF8);
    Progress progress;
    for (auto _ : state)
    {
        TBStreamFile file;
        if (file.OpenWrite(path) || TBHttpClient::Get(url, file, &progress) || file.Close())
        {
            state.SkipWithError("download failed");
            break;
        }
    }
    if (FileSize(out) != s.size)
        state.SkipWithError("wrong size");
    ::unlink(out.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size));
}

void CurlTool(benchmark::State& state)
{
    Setup& s = GetSetup();
    std::string const out = s.dir + "/out-curl.bin";
    for (auto _ : state)
    {
        TBGlobalUnlock unlock;
        pid_t pid = Spawn({"curl", "-s", "-o", out, s.url}, false);
        if (pid < 0 || Wait(pid) != 0)
        {
            state.SkipWithError("curl failed");
            break;
        }
    }
    if (FileSize(out) != s.size)
        state.SkipWithError("wrong size");
    ::unlink(out.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size));
}

void Register(char const* name, void (*run)(benchmark::State&))
{
    benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    char const* mb = ::getenv("TB_BENCH_HTTP_MB");
    u64 const size = u64(mb != nullptr && std::atoi(mb) > 0 ? std::atoi(mb) : 1024) << 20;
    if (!StartServer(size))
    {
        printf("nginx did not start (./run bench installs nginx-light): no ratio\n");
        StopServer();
        return 0;
    }
    char const* roundsText = ::getenv("TB_BENCH_HTTP_ROUNDS");
    int const rounds =
        roundsText != nullptr && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : defaultRounds;
    benchmark::Initialize(&argc, argv);
    // Turns of one download each, so that neither side has the machine to itself for longer.
    for (int round = 0; round < rounds; round++)
    {
        Register("CurlTool", CurlTool);
        Register("TBHttpClientGet", TBHttpClientGet);
    }
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    StopServer();
    // Wall times of each side's best round: curl's work is done in its own process. A filtered
    // run leaves a side unmeasured, which is no failure of the program.
    std::string const what =
        "ratio: TBHttpClient::Get throughput against curl's, best of " + std::to_string(rounds) + " rounds";
    (void)TBBenchRatioReporter::PrintRatio(what.c_str(), reporter.MinTimeOf("TBHttpClientGet"),
                                           reporter.MinTimeOf("CurlTool"), goal);
    return 0;
}
