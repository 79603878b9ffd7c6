// Copying a 1 GB file with TBFilePath::Copy against cp(1), in the same run.
// Prints cp's time over ours: 1.0 is as fast as cp, the goal is at least 0.8.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "TBFilePath.h"
#include "TBObject.h"
#include "TBStreamCallback.h"

extern char** environ;

namespace
{

constexpr u64 kFileSize = u64(1) << 30;
constexpr int kRepetitions = 5;

std::string g_folder;
std::string g_source;
std::string g_target;

bool MakeSource()
{
    char pattern[] = "/tmp/TBFilePathCopyBench.XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    g_folder = pattern;
    g_source = g_folder + "/source";
    g_target = g_folder + "/target";
    int fd = open(g_source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<u8> block(1 << 20);
    u32 state = 12345;
    for (u8& byte : block)
    {
        state = state * 1103515245u + 12345u;
        byte = u8(state >> 24);
    }
    bool ok = true;
    for (u64 written = 0; ok && written < kFileSize; written += block.size())
    {
        block[0] = u8(written >> 20); // no two blocks alike
        ok = write(fd, block.data(), block.size()) == ssize_t(block.size());
    }
    ok = fsync(fd) == 0 && ok;
    close(fd);
    return ok;
}

// Each copy starts alike: no target, nothing left to write back.
void Reset()
{
    unlink(g_target.c_str());
    sync();
}

void RunCp()
{
    char* argv[] = {const_cast<char*>("cp"), &g_source[0], &g_target[0], nullptr};
    pid_t child;
    int status = 0;
    if (posix_spawn(&child, "/bin/cp", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        fprintf(stderr, "cp failed\n");
        exit(1);
    }
}

void RunCopy()
{
    TBFilePath source(TBString::FromBytes(g_source.c_str(), TBString::EncodingUTF8));
    TBFilePath target(TBString::FromBytes(g_target.c_str(), TBString::EncodingUTF8));
    if (source.Copy(target, R<TBStreamCallback>()))
    {
        fprintf(stderr, "TBFilePath::Copy failed\n");
        exit(1);
    }
}

void BM_Cp(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Reset();
        state.ResumeTiming();
        RunCp();
    }
    state.SetBytesProcessed(i64(state.iterations() * kFileSize));
}

void BM_TBFilePathCopy(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Reset();
        state.ResumeTiming();
        RunCopy();
    }
    state.SetBytesProcessed(i64(state.iterations() * kFileSize));
}

// Keeps the median real time of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!MakeSource())
    {
        fprintf(stderr, "cannot make the 1 GB source in /tmp\n");
        return 1;
    }
    for (auto* b : {benchmark::RegisterBenchmark("BM_Cp", BM_Cp),
                    benchmark::RegisterBenchmark("BM_TBFilePathCopy", BM_TBFilePathCopy)})
        b->Iterations(1)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    unlink(g_target.c_str());
    unlink(g_source.c_str());
    rmdir(g_folder.c_str());
    double cp = reporter.medians["BM_Cp"];
    double ours = reporter.medians["BM_TBFilePathCopy"];
    if (cp <= 0 || ours <= 0)
        return 1;
    printf("TBFilePath::Copy of 1 GB: %.3f x the speed of cp (goal >= 0.8)\n", cp / ours);
    return 0;
}
