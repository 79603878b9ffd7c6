// SHA-256 throughput: TBCryptoSHA256 over 1 GiB in memory (the standard digest of the block, and
// the system's variant through a memory stream) against sha256sum and "openssl dgst -sha256" over
// the same bytes in a tmpfs file, in the same run. Prints the ratios (goals: portable code at
// least 1.0x sha256sum; with the processor's SHA instructions at least 0.8x OpenSSL).
#include "TBCryptoSHA256.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

constexpr size_t dataBytes = size_t(1) << 30;
constexpr double sha256sumGoal = 1.0;
constexpr double opensslGoal = 0.8;

struct Data
{
    std::vector<u8> bytes;
    std::string file; // the same bytes on tmpfs, for the reference tools
};

Data* g_data = nullptr;

Data& GetData()
{
    if (g_data)
        return *g_data;
    g_data = new Data;
    Data& data = *g_data;
    data.bytes.resize(dataBytes);
    u64 x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < dataBytes; i += 8)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (int b = 0; b < 8; b++)
            data.bytes[i + b] = u8(x >> (8 * b));
    }
    char pattern[] = "/dev/shm/TBCryptoSHA256Bench.XXXXXX";
    int fd = mkostemp(pattern, O_CLOEXEC);
    if (fd < 0)
        return data;
    size_t at = 0;
    while (at < dataBytes)
    {
        ssize_t n = write(fd, data.bytes.data() + at, dataBytes - at);
        if (n <= 0)
            break;
        at += size_t(n);
    }
    close(fd);
    if (at == dataBytes)
        data.file = pattern;
    else
        unlink(pattern);
    return data;
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the tool on the data file with its output discarded; false when it fails.
bool RunTool(std::vector<std::string> argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(&a[0]);
    args.push_back(nullptr);
    pid_t pid;
    int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Tool(benchmark::State& state, std::vector<std::string> argv)
{
    Data& data = GetData();
    if (data.file.empty())
    {
        state.SkipWithError("no tmpfs file");
        return;
    }
    argv.push_back(data.file);
    for (auto _ : state)
    {
        double start = Now();
        if (!RunTool(argv))
        {
            state.SkipWithError("the tool failed");
            return;
        }
        state.SetIterationTime(Now() - start);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(dataBytes));
}

void Sha256sum(benchmark::State& state)
{
    Tool(state, {"sha256sum"});
}

void OpenSSL(benchmark::State& state)
{
    Tool(state, {"openssl", "dgst", "-sha256"});
}

void Standard(benchmark::State& state, bool hardware)
{
    Data& data = GetData();
    if (TBCryptoSHA256::_SetHardware(hardware) != hardware)
    {
        state.SkipWithError("the processor has no SHA instructions");
        return;
    }
    for (auto _ : state)
    {
        u8 digest[32];
        TBCryptoSHA256::Hash(data.bytes.data(), data.bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    TBCryptoSHA256::_SetHardware(true);
    state.SetBytesProcessed(i64(state.iterations()) * i64(dataBytes));
}

void StandardPortable(benchmark::State& state)
{
    Standard(state, false);
}

void StandardHardware(benchmark::State& state)
{
    Standard(state, true);
}

void Variant(benchmark::State& state, bool hardware)
{
    Data& data = GetData();
    if (TBCryptoSHA256::_SetHardware(hardware) != hardware)
    {
        state.SkipWithError("the processor has no SHA instructions");
        return;
    }
    for (auto _ : state)
    {
        TBStreamBufferConst stream(data.bytes.data(), u32(data.bytes.size()));
        TBCryptoSHA256 digest;
        if (digest.FromStream(stream))
        {
            state.SkipWithError("the digest failed");
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
    TBCryptoSHA256::_SetHardware(true);
    state.SetBytesProcessed(i64(state.iterations()) * i64(dataBytes));
}

void VariantPortable(benchmark::State& state)
{
    Variant(state, false);
}

void VariantHardware(benchmark::State& state)
{
    Variant(state, true);
}

BENCHMARK(Sha256sum)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSSL)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StandardPortable)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StandardHardware)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VariantPortable)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VariantHardware)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration by name for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;

    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs)
            if (!run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintRatio(RatioReporter const& reporter, char const* ours, char const* reference, double goal)
{
    auto a = reporter.times.find(ours);
    auto b = reporter.times.find(reference);
    if (a == reporter.times.end() || b == reporter.times.end() || a->second <= 0)
    {
        printf("ratio %s / %s: not measured\n", ours, reference);
        return;
    }
    // Speed relative to the reference: above 1 is faster.
    double ratio = b->second / a->second;
    printf("ratio %s %.2fx %s (goal %.1fx: %s)\n", ours, ratio, reference, goal,
           ratio >= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    PrintRatio(reporter, "StandardPortable", "Sha256sum", sha256sumGoal);
    PrintRatio(reporter, "StandardHardware", "Sha256sum", sha256sumGoal);
    PrintRatio(reporter, "StandardHardware", "OpenSSL", opensslGoal);
    PrintRatio(reporter, "VariantPortable", "Sha256sum", sha256sumGoal);
    PrintRatio(reporter, "VariantHardware", "Sha256sum", sha256sumGoal);
    PrintRatio(reporter, "VariantHardware", "OpenSSL", opensslGoal);
    if (g_data && !g_data->file.empty())
        unlink(g_data->file.c_str());
    return 0;
}
