// Installing an application of 10,001 files (89 MB) from the bundle: a fresh install by
// TBInstallUI::Install, which ends with the tree on disk, against two peers that end the same
// way: a staging copy ("cp -R" into a staging folder, "sync -f" once, the folder renamed into
// place) and a batched one (every file written under a temporary name, then each one fsynced,
// then each one renamed, as package tools do). The sides take turns, a different one first in
// each round; printed is the ratio of each side's best round (goals: at least half the staging
// copy's speed and three times the batched one's). TB_BENCH_INSTALL_ROUNDS sets the rounds
// (default 3).
#include "TBBenchInstall.h"
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using TBBench::Run;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
// Sizes spread around this mean: 10,000 files and the one beside them make 89 MB.
constexpr u32 kMeanSize = 8900;
constexpr int kDefaultRounds = 3;
constexpr char kApplication[] = "Foo.app";

struct Setup
{
    std::string dir;
    std::string resources;
    std::string source; // the application in the bundle
    std::string root;   // the install root
};

Setup& GetSetup()
{
    static Setup& setup = *new Setup;
    return setup;
}

bool WriteFile(std::string const& path, std::vector<u8> const& bytes, size_t count)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool const ok = write(fd, bytes.data(), count) == ssize_t(count);
    return close(fd) == 0 && ok;
}

// The bundle: its install root file and an application of kFolders folders of kFilesPerFolder
// files of pseudo-random bytes, and one file beside them.
bool MakeBundle()
{
    Setup& s = GetSetup();
    char pattern[] = "/tmp/TBInstallCopyBench.XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    s.dir = pattern;
    s.resources = s.dir + "/Bundle.app/Contents/Resources";
    s.source = s.resources + "/Installs/Applications/" + kApplication;
    s.root = s.dir + "/root";
    if (!Run({"mkdir", "-p", s.source + "/Contents", s.root}))
        return false;
    std::vector<u8> bytes(2 * kMeanSize);
    u32 state = 12345;
    for (u8& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = u8(state >> 24);
    }
    if (!WriteFile(s.resources + "/installroot", std::vector<u8>(s.root.begin(), s.root.end()),
                   s.root.size()) ||
        !WriteFile(s.source + "/Contents/Info.plist", bytes, 1000))
        return false;
    for (int folder = 0; folder < kFolders; folder++)
    {
        std::string const path = s.source + "/Contents/Resources/d" + std::to_string(folder);
        if (!Run({"mkdir", "-p", path}))
            return false;
        for (int file = 0; file < kFilesPerFolder; file++)
        {
            state = state * 1103515245u + 12345u;
            size_t const size = 1 + (state >> 8) % (2 * kMeanSize - 1);
            bytes[0] = u8(file);
            bytes[1] = u8(folder);
            if (!WriteFile(path + "/f" + std::to_string(file), bytes, size))
                return false;
        }
    }
    sync();
    return true;
}

void RunInstaller()
{
    TBInstallUI installer;
    TBBench::UseBundle(installer, GetSetup().resources);
    TBBench::ExitIfFailed(installer.ReadInstallRoot() || installer.Install(), "the installation failed");
}

void RunStaging()
{
    Setup& s = GetSetup();
    std::string const applications = s.root + "/Applications";
    std::string const staging = applications + "/.staging";
    if (mkdir(applications.c_str(), 0777) != 0 || !Run({"cp", "-R", s.source, staging}) ||
        !Run({"sync", "-f", staging}) ||
        rename(staging.c_str(), (applications + "/" + kApplication).c_str()) != 0)
    {
        fprintf(stderr, "the staging copy failed\n");
        exit(1);
    }
}

// The batched peer's first pass: the files below source written under temporary names below
// target (folders made as found), their final names kept in written.
bool WriteTree(std::string const& source, std::string const& target, std::vector<std::string>& written)
{
    if (mkdir(target.c_str(), 0777) != 0)
        return false;
    DIR* dir = opendir(source.c_str());
    if (!dir)
        return false;
    bool ok = true;
    while (struct dirent* entry = readdir(dir))
    {
        std::string const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string const from = source + "/" + name;
        std::string const to = target + "/" + name;
        struct stat st;
        if (lstat(from.c_str(), &st) != 0)
            ok = false;
        else if (S_ISDIR(st.st_mode))
            ok = WriteTree(from, to, written) && ok;
        else
        {
            int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
            int out = open((to + ".tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
            for (off_t left = st.st_size; in >= 0 && out >= 0 && left > 0;)
            {
                ssize_t const n = copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
                if (n <= 0)
                    break;
                left -= n;
            }
            struct stat copied;
            ok = in >= 0 && out >= 0 && fstat(out, &copied) == 0 && copied.st_size == st.st_size && ok;
            if (in >= 0)
                close(in);
            if (out >= 0 && close(out) != 0)
                ok = false;
            written.push_back(to);
        }
    }
    closedir(dir);
    return ok;
}

void RunBatched()
{
    Setup& s = GetSetup();
    std::string const applications = s.root + "/Applications";
    std::vector<std::string> written;
    bool ok = mkdir(applications.c_str(), 0777) == 0 &&
              WriteTree(s.source, applications + "/" + kApplication, written);
    for (std::string const& path : written)
    {
        int fd = open((path + ".tmp").c_str(), O_WRONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0 && ok;
        if (fd >= 0)
            close(fd);
    }
    for (std::string const& path : written)
        ok = rename((path + ".tmp").c_str(), path.c_str()) == 0 && ok;
    if (!ok)
    {
        fprintf(stderr, "the batched copy failed\n");
        exit(1);
    }
}

// The size of the file at path; -1 when there is none.
long long SizeOf(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)(st.st_size) : -1;
}

// The time a side takes, after checking that its last file is there whole.
double Seconds(void (*run)())
{
    TBBench::EmptyInstallRoot(GetSetup().root);
    auto const start = std::chrono::steady_clock::now();
    run();
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Setup& s = GetSetup();
    std::string const last =
        "/Contents/Resources/d" + std::to_string(kFolders - 1) + "/f" + std::to_string(kFilesPerFolder - 1);
    if (SizeOf(s.root + "/Applications/" + kApplication + last) != SizeOf(s.source + last))
    {
        fprintf(stderr, "the copy is not whole\n");
        exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    TBGlobalLock lock;
    if (!MakeBundle())
    {
        fprintf(stderr, "cannot make the bundle in /tmp\n");
        return 1;
    }
    char const* roundsText = getenv("TB_BENCH_INSTALL_ROUNDS");
    int const rounds = roundsText && atoi(roundsText) > 0 ? atoi(roundsText) : kDefaultRounds;
    struct Side
    {
        char const* name;
        void (*run)();
        std::vector<double> times;
    };
    Side sides[] = {{"TBInstallUI::Install", RunInstaller, {}},
                    {"cp -R, sync -f, rename", RunStaging, {}},
                    {"write all, fsync all, rename all", RunBatched, {}}};
    constexpr int kSides = sizeof sides / sizeof sides[0];
    for (int round = 0; round < rounds; round++)
    {
        printf("round %d:", round + 1);
        for (int turn = 0; turn < kSides; turn++)
        {
            Side& side = sides[(round + turn) % kSides];
            side.times.push_back(Seconds(side.run));
            printf(" %s %.3f s%s", side.name, side.times.back(), turn + 1 < kSides ? "," : "\n");
            fflush(stdout);
        }
    }
    TBBench::EmptyInstallRoot(GetSetup().root);
    (void)Run({"rm", "-rf", GetSetup().dir});
    double best[kSides];
    for (int i = 0; i < kSides; i++)
        best[i] = *std::min_element(sides[i].times.begin(), sides[i].times.end());
    std::string const what = "ratio: installing 10,001 files (89 MB) against ";
    std::string const of = " (best of " + std::to_string(rounds) + " rounds each)";
    int failed = TBBenchRatioReporter::PrintRatio((what + "a staging copy, sync -f, rename" + of).c_str(),
                                                  best[0], best[1], 0.5);
    failed |= TBBenchRatioReporter::PrintRatio((what + "write all, fsync all, rename all" + of).c_str(),
                                               best[0], best[2], 3.0);
    return failed;
}
