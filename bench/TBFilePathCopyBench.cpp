// Copying a 256 MB file with TBFilePath::Copy against cp(1), in the same run. Our copy ends
// with the file and its folder on disk, so the peer is cp followed by fsync of the copy and of
// its folder: the same durable work on both sides.
// Prints cp's best time over ours: 1.0 is as fast as cp, the goal is at least 0.8.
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

#include "TBBenchRatioReporter.h"
#include "TBFilePath.h"
#include "TBObject.h"
#include "TBStreamCallback.h"

extern char** environ;

namespace
{

constexpr u64 kFileSize = u64(256) << 20;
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
    // What the safe write of our copy also does before it answers.
    int file = open(g_target.c_str(), O_RDONLY | O_CLOEXEC);
    int folder = open(g_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file < 0 || folder < 0 || fsync(file) != 0 || fsync(folder) != 0)
    {
        fprintf(stderr, "fsync of cp's copy failed\n");
        exit(1);
    }
    close(file);
    close(folder);
}

void RunCopy()
{
    TBFilePath source(TBString::FromBytes(g_source.c_str(), TBString::kEncodingUTF8));
    TBFilePath target(TBString::FromBytes(g_target.c_str(), TBString::kEncodingUTF8));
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

std::vector<double> g_cp;
std::vector<double> g_ours;

// Each round copies with both, back to back and in turns, so that both meet the
// same machine (other work, write-back); the benchmark's own time is ours.
void BM_TBFilePathCopyAgainstCp(benchmark::State& state)
{
    for (auto _ : state)
    {
        bool cpFirst = g_ours.size() % 2 == 0;
        double first = Seconds(cpFirst ? RunCp : RunCopy);
        double second = Seconds(cpFirst ? RunCopy : RunCp);
        double cpTime = cpFirst ? first : second;
        double ours = cpFirst ? second : first;
        g_cp.push_back(cpTime);
        g_ours.push_back(ours);
        printf("round %zu: cp + fsync %.3f s, TBFilePath::Copy %.3f s\n", g_ours.size(), cpTime, ours);
        state.SetIterationTime(ours);
    }
    if (!g_cp.empty())
        state.counters["cp_ms"] = *std::min_element(g_cp.begin(), g_cp.end()) * 1000;
    state.SetBytesProcessed(i64(state.iterations() * kFileSize));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!MakeSource())
    {
        fprintf(stderr, "cannot make the 256 MB source in /tmp\n");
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
    if (g_ours.empty())
        return 1;
    double const cpBest = *std::min_element(g_cp.begin(), g_cp.end());
    double const oursBest = *std::min_element(g_ours.begin(), g_ours.end());
    std::string const row = "ratio: TBFilePath::Copy of 256 MB against cp + fsync (best of " +
                            std::to_string(g_ours.size()) + " rounds each)";
    return TBBenchRatioReporter::PrintRatio(row.c_str(), oursBest, cpBest, 0.8);
}
