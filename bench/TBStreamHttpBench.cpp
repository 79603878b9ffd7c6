// Downloading one large file over loopback HTTP/1.1 from nginx (started here on
// 127.0.0.1) into a file: TBHttpClient::Get through a file stream with a
// progress callback, against "curl -o" of the same URL in the same run. Neither
// side syncs the file it wrote. The two take turns, one download each per round;
// prints the ratio of their best rounds' wall times (goal: at least curl's
// throughput). TB_BENCH_HTTP_MB sets the file size (default 1024),
// TB_BENCH_HTTP_ROUNDS the rounds (default 5).
#include <benchmark/benchmark.h>

#include "TBBenchNginx.h"
#include "TBBenchRatioReporter.h"

#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBHttpClient.h"
#include "TBStreamFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using TBBench::Spawn;
using TBBench::Wait;

constexpr double goal = 1.0;
constexpr int defaultRounds = 5;

struct Setup
{
    std::string dir;
    std::string url;
    u64 size = 0;
    TBBench::Nginx nginx;
};

Setup& GetSetup()
{
    static Setup& setup = *new Setup;
    return setup;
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
    int fd = ::open((s.dir + "/www/large.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0)
        return false;
    ::close(fd);
    if (!s.nginx.Start(s.dir))
        return false;
    s.url = s.nginx.Url("/large.bin");
    return true;
}

void StopServer()
{
    Setup& s = GetSetup();
    s.nginx.Stop();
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
