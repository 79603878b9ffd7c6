// SHA-256 throughput: TBCryptoSHA256 over 1 GiB in memory (the standard digest of the block, and
// the system's variant through a memory stream) against sha256sum and "openssl dgst -sha256" over
// the same bytes in a tmpfs file, in the same run. Prints the ratios (goals: portable code at
// least 1.0x sha256sum; with the processor's SHA instructions at least 0.8x OpenSSL).
#include "TBCryptoSHA256.h"
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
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

// Both sides are timed in processor time (the tools' user and system time, our thread's time):
// the machine may be busy with other work while the benchmark runs.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the tool on the data file with its output discarded and gives the processor time it
// took; false when it fails.
bool RunTool(std::vector<std::string> argv, double& seconds)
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
    rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0)
    {
    }
    seconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
              double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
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
        double seconds = 0;
        if (!RunTool(argv, seconds))
        {
            state.SkipWithError("the tool failed");
            return;
        }
        state.SetIterationTime(seconds);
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
        double start = ThreadSeconds();
        u8 digest[32];
        TBCryptoSHA256::Hash(data.bytes.data(), data.bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
        state.SetIterationTime(ThreadSeconds() - start);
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
        double start = ThreadSeconds();
        TBStreamBufferConst stream(data.bytes.data(), u32(data.bytes.size()));
        TBCryptoSHA256 digest;
        if (digest.FromStream(stream))
        {
            state.SkipWithError("the digest failed");
            break;
        }
        benchmark::DoNotOptimize(digest);
        state.SetIterationTime(ThreadSeconds() - start);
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

// Five runs of one pass each; the ratios take each side's fastest run, the one least disturbed by
// whatever else the machine is doing.
void Repeated(benchmark::internal::Benchmark* b)
{
    b->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
        benchmark::kMillisecond);
    b->ComputeStatistics("min",
                         [](std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(Sha256sum)->Apply(Repeated);
BENCHMARK(OpenSSL)->Apply(Repeated);
BENCHMARK(StandardPortable)->Apply(Repeated);
BENCHMARK(StandardHardware)->Apply(Repeated);
BENCHMARK(VariantPortable)->Apply(Repeated);
BENCHMARK(VariantHardware)->Apply(Repeated);

// The fastest run of the benchmark function of that name.
double TimeOf(TBBenchRatioReporter const& reporter, std::string const& name)
{
    std::string const suffix = "_min";
    for (auto const& entry : reporter.times)
        if (entry.first.compare(0, name.size() + 1, name + "/") == 0 && entry.first.size() > suffix.size() &&
            entry.first.compare(entry.first.size() - suffix.size(), suffix.size(), suffix) == 0)
            return entry.second;
    return 0;
}

void PrintRatio(TBBenchRatioReporter const& reporter, char const* ours, char const* reference, double goal)
{
    double a = TimeOf(reporter, ours);
    double b = TimeOf(reporter, reference);
    if (a <= 0 || b <= 0)
    {
        printf("ratio %s / %s: not measured\n", ours, reference);
        return;
    }
    // Speed relative to the reference: above 1 is faster.
    double ratio = b / a;
    printf("ratio %s %.2fx %s (goal %.1fx: %s)\n", ours, ratio, reference, goal,
           ratio >= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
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
