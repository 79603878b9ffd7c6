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
#include <chrono>
#include <string>
#include <vector>

#include "TBFilePath.h"
#include "TBObject.h"
#include "TBStreamCallback.h"

extern char** environ;

namespace
{

constexpr u64 kFileSize = u64(1) << 30;
constexpr int kRounds = 7;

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

double Seconds(void (*run)())
{
    Reset();
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<double> g_ratios;

// Each round copies with both, back to back and in turns, so that both meet the
// same machine (other work, write-back); the benchmark's own time is ours.
void BM_TBFilePathCopyAgainstCp(benchmark::State& state)
{
    std::vector<double> cp;
    for (auto _ : state)
    {
        bool cpFirst = g_ratios.size() % 2 == 0;
        double first = Seconds(cpFirst ? RunCp : RunCopy);
        double second = Seconds(cpFirst ? RunCopy : RunCp);
        double cpTime = cpFirst ? first : second;
        double ours = cpFirst ? second : first;
        cp.push_back(cpTime);
        g_ratios.push_back(cpTime / ours);
        printf("round %zu: cp %.3f s, TBFilePath::Copy %.3f s\n", g_ratios.size(), cpTime, ours);
        state.SetIterationTime(ours);
    }
    state.counters["cp_ms"] = Median(cp) * 1000;
    state.SetBytesProcessed(i64(state.iterations() * kFileSize));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!MakeSource())
    {
        fprintf(stderr, "cannot make the 1 GB source in /tmp\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_TBFilePathCopyAgainstCp", BM_TBFilePathCopyAgainstCp)
        ->Iterations(kRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    unlink(g_target.c_str());
    unlink(g_source.c_str());
    rmdir(g_folder.c_str());
    if (g_ratios.empty())
        return 1;
    printf("TBFilePath::Copy of 1 GB: %.3f x the speed of cp (median of %zu rounds; goal >= 0.8)\n",
           Median(g_ratios), g_ratios.size());
    return 0;
}
