// Safe writes into a folder that already holds 20,000 files against the same writes into an
// empty folder, in the same run: a cache folder of many items must not make each write slower.
// Prints the ratio of the processor times (goal 0.8x; the disk's syncs are not the question).
#include "TBBenchRatioReporter.h"
#include "TBFilePath.h"
#include "TBGlobalLock.h"
#include "TBStreamFile.h"
#include "TBString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kFilesAround = 20000;
constexpr int kTargets = 100;
constexpr double kGoal = 0.8;

std::string g_root;

TBFilePath Path(std::string const& utf8)
{
    TBString text;
    if (!TBFilePath::FromUTF8(utf8.data(), utf8.size(), text))
        abort();
    return TBFilePath(text);
}

// A folder below the benchmark's root with count files in it, made on the first call.
std::string MakeFolder(char const* name, int count)
{
    std::string const folder = g_root + "/" + name;
    if (Path(folder).IsDirectory())
        return folder;
    if (Path(folder).CreateDir())
        abort();
    for (int i = 0; i < count; i++)
    {
        int const fd =
            open((folder + "/item" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            abort();
        close(fd);
    }
    return folder;
}

void Writes(benchmark::State& state, char const* name, int around)
{
    std::string const folder = MakeFolder(name, around);
    std::vector<TBFilePath> targets;
    for (int i = 0; i < kTargets; i++)
        targets.push_back(Path(folder + "/target" + std::to_string(i)));
    size_t next = 0;
    for (auto _ : state)
    {
        if (TBStreamFile::WriteFileSafe(targets[next], "content", 7))
            state.SkipWithError("the safe write failed");
        next = (next + 1) % targets.size();
    }
}

void SafeWriteAmongMany(benchmark::State& state)
{
    Writes(state, "many", kFilesAround);
}

void SafeWriteAlone(benchmark::State& state)
{
    Writes(state, "alone", 0);
}

BENCHMARK(SafeWriteAmongMany)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(SafeWriteAlone)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    char pattern[] = "/tmp/TBStreamFileSafeWriteBench.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_root = pattern;
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int const result = reporter.PrintCpuRatio("ratio safe write among 20,000 files against alone",
                                              "SafeWriteAmongMany", "SafeWriteAlone", kGoal);
    (void)Path(g_root).DeleteDirectory();
    return result;
}
