// How the installer's cost grows with the tree it installs, in two shapes. Deep: the walk to a
// target 1,000 and 4,000 folders deep (TBInstallTargetWalk making every folder of the way, its
// sync, and the way back up), the removal of that tree (TBFolderDescriptor::RemoveFolder), and a
// fresh TBInstallUI::Install of an application 250 and 1,000 folders deep (deeper, the bundle's
// own paths pass PATH_MAX). Wide: a fresh TBInstallUI::Install of 10,000 and of 40,000 files (in
// folders of 100, of the copy benchmark's sizes). Each pair takes turns, a different one first in each round;
// printed is, for each pair, the ratio of the larger one's best round to the smaller one's in processor time
// (user and system, this process's: the installer runs in it) and in wall time. Goal: the cost grows no
// faster than the tree, at most 4x for 4 times the folders or files. Beside the wide pair runs
// its reference: the same files copied by the system calls a copy cannot do without, in a plain
// loop, which shows how the file system's own cost grows on this machine, and the cost per file
// of both. TB_BENCH_SCALE_ROUNDS sets the rounds (default 7), TB_BENCH_SCALE_SHAPES the pairs
// run ("walk,deep,files": all of them).
#include "TBBenchInstall.h"
#include "TBFolderDescriptor.h"
#include "TBGlobalLock.h"
#include "TBInstallTargetWalk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

using TBBench::Run;

// The runs of a side are short (some tens of milliseconds deep, a second or two wide) and the
// machine's noise on them large: the best of several is taken.
constexpr int kDefaultRounds = 7;
constexpr int kFilesPerFolder = 100;
constexpr size_t kFileSize = 4096;
constexpr u32 kMeanSize = 8900;
constexpr double kGoal = 4.0;
constexpr char kApplication[] = "Foo.app";

std::string g_dir;

// Processor time (user and system) and wall time of one run.
struct Cost
{
    double cpu = 0;
    double wall = 0;
};

double CpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Cost Measure(std::function<void()> const& run)
{
    double const cpu = CpuSeconds();
    auto const start = std::chrono::steady_clock::now();
    run();
    Cost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = CpuSeconds() - cpu;
    return cost;
}

void Fail(char const* what)
{
    fprintf(stderr, "%s\n", what);
    exit(1);
}

void Check(bool ok, char const* what)
{
    if (!ok)
        Fail(what);
}

bool WriteFile(std::string const& path, std::string const& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool const ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return close(fd) == 0 && ok;
}

TBString Text(std::string const& utf8)
{
    return TBString::FromBytes(utf8.c_str(), TBString::kEncodingUTF8);
}

// "/d" depth times.
std::string Way(int depth)
{
    std::string way;
    for (int i = 0; i < depth; i++)
        way += "/d";
    return way;
}

// A bundle below g_dir named name, whose install root is its own "root" beside it; fill writes
// the application's tree below the path it is given. Returns the bundle's resources folder.
std::string MakeBundle(std::string const& name, std::function<bool(std::string const&)> const& fill)
{
    std::string const resources = g_dir + "/" + name + "/Bundle.app/Contents/Resources";
    std::string const application = resources + "/Installs/Applications/" + kApplication;
    std::string const root = g_dir + "/" + name + "/root";
    Check(Run({"mkdir", "-p", application + "/Contents", root}) &&
              WriteFile(resources + "/installroot", root) && fill(application + "/Contents"),
          "cannot make a bundle in /tmp");
    return resources;
}

std::string Bytes(int seed)
{
    std::string bytes(kFileSize, '\0');
    for (size_t at = 0; at < bytes.size(); at++)
        bytes[at] = char((at * 7 + size_t(seed)) & 0xff);
    return bytes;
}

// A fresh installation of the bundle of resources, whose tree is then removed for the next run.
Cost Install(std::string const& resources)
{
    std::string const root = resources.substr(0, resources.find("/Bundle.app/")) + "/root";
    TBBench::EmptyInstallRoot(root);
    return Measure(
        [&]
        {
            TBInstallUI installer;
            TBBench::UseBundle(installer, resources);
            TBBench::ExitIfFailed(installer.ReadInstallRoot() || installer.Install(),
                                  "the installation failed");
        });
}

// The reference of a fresh installation of the files below contents: folders made and opened
// relative to their parent, each file opened by its path, looked at, created exclusively,
// copied by the kernel, read to its end, closed, and named by its folder once more; then the
// one sync of the file system. count files in folders of kFilesPerFolder, as files() makes them.
Cost PlainCopy(std::string const& contents, std::string const& root, int count)
{
    TBBench::EmptyInstallRoot(root);
    std::string const target = root + "/Applications";
    return Measure(
        [&]
        {
            Check(mkdir(target.c_str(), 0777) == 0 && mkdir((target + "/Resources").c_str(), 0777) == 0,
                  "cannot make the plain copy's folders");
            int const resources = open((target + "/Resources").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            Check(resources >= 0, "cannot open the plain copy's folder");
            for (int folder = 0; folder * kFilesPerFolder < count; folder++)
            {
                std::string const name = "d" + std::to_string(folder);
                Check(mkdirat(resources, name.c_str(), 0777) == 0, "cannot make a folder of the plain copy");
                int const made =
                    openat(resources, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                Check(made >= 0, "cannot open a folder of the plain copy");
                for (int file = 0; file < kFilesPerFolder && folder * kFilesPerFolder + file < count; file++)
                {
                    std::string const leaf = "f" + std::to_string(file);
                    std::string const source = contents + "/Resources/" + name + "/" + leaf;
                    struct stat st;
                    Check(fstatat(made, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0,
                          "a plain copy's file exists");
                    int const from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
                    Check(from >= 0 && fstat(from, &st) == 0, "cannot open a file of the bundle");
                    int const to =
                        openat(made, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               st.st_mode & 0777);
                    Check(to >= 0 && fchmod(to, st.st_mode & 0777) == 0, "cannot create a plain copy's file");
                    for (off_t left = st.st_size; left > 0;)
                    {
                        ssize_t const n = copy_file_range(from, nullptr, to, nullptr, size_t(left), 0);
                        Check(n > 0, "the plain copy failed");
                        left -= n;
                    }
                    char end[1];
                    Check(read(from, end, sizeof end) == 0 && close(from) == 0 && close(to) == 0 &&
                              fstatat(made, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0,
                          "the plain copy failed at its end");
                }
                close(made);
            }
            Check(syncfs(resources) == 0, "the plain copy's sync failed");
            close(resources);
        });
}

// One walk that makes a way depth folders deep below a fresh root, puts it on disk and goes
// back up it; then the removal of the tree.
void WalkDeep(int depth, Cost& walked, Cost& removed)
{
    std::string const root = g_dir + "/walk";
    Check(Run({"rm", "-rf", root}) && mkdir(root.c_str(), 0777) == 0, "cannot make the walk's root");
    TBFilePath const rootPath(Text(root));
    TBString const deep = Text(Way(depth) + "/leaf");
    walked = Measure(
        [&]
        {
            TBInstallTargetWalk walk(rootPath);
            TBFolderDescriptor const* folder = nullptr;
            std::vector<TBInstallTargetWalk::Made> made;
            Check(walk.Walk(deep, true, folder) == 0 && folder, "the deep walk failed");
            walk.TakeMade(made);
            Check(made.size() == size_t(depth), "the deep walk did not make every folder");
            Check(walk.Sync() == 0 && walk.Walk(u"/top", true, folder) == 0, "the way back up failed");
        });
    removed = Measure(
        [&]
        {
            TBFolderDescriptor folder;
            Check(folder.Open(rootPath) == 0 && folder.RemoveFolder(u"d", TBFilePath(rootPath + u"/d")) == 0,
                  "the deep tree's removal failed");
        });
    struct stat st;
    Check(lstat((root + "/d").c_str(), &st) != 0, "the deep tree was not removed");
}

// One side of a pair: its name and its best round.
struct Side
{
    std::string name;
    Cost best;
    bool measured = false;

    void Note(Cost cost)
    {
        if (!measured || cost.cpu < best.cpu)
            best.cpu = cost.cpu;
        if (!measured || cost.wall < best.wall)
            best.wall = cost.wall;
        measured = true;
    }
};

// Runs the pair in turns for rounds rounds, the other one first every other round.
void Alternate(int rounds, std::function<Cost()> const& small, std::function<Cost()> const& large, Side& a,
               Side& b)
{
    for (int round = 0; round < rounds; round++)
    {
        for (int turn = 0; turn < 2; turn++)
        {
            bool const first = (round + turn) % 2 == 0;
            Side& side = first ? a : b;
            Cost const cost = first ? small() : large();
            side.Note(cost);
            printf("round %d: %s %.3f s processor, %.3f s wall\n", round + 1, side.name.c_str(), cost.cpu,
                   cost.wall);
            fflush(stdout);
        }
    }
}

// "ratio: <what>: <large/small>x processor time, <large/small>x wall (goal at most 4x: met)".
int PrintGrowth(std::string const& what, Side const& small, Side const& large)
{
    if (small.best.cpu <= 0 || small.best.wall <= 0)
    {
        printf("ratio: %s: not measured\n", what.c_str());
        return 1;
    }
    double const cpu = large.best.cpu / small.best.cpu;
    double const wall = large.best.wall / small.best.wall;
    printf("ratio: %s: %.2fx processor time, %.2fx wall (goal at most %.2fx in processor time: %s)\n",
           what.c_str(), cpu, wall, kGoal, cpu <= kGoal ? "met" : "NOT met");
    return 0;
}

// "ratio: <what>: <large/small>x processor time, <large/small>x wall", with no goal: a reference.
void PrintReference(std::string const& what, Side const& small, Side const& large)
{
    if (small.best.cpu > 0 && small.best.wall > 0)
        printf("ratio: %s: %.2fx processor time, %.2fx wall (reference)\n", what.c_str(),
               large.best.cpu / small.best.cpu, large.best.wall / small.best.wall);
}

// "per file: <what>: <small> us at <n>, <large> us at <4n> (processor time, best rounds)".
void PrintPerFile(std::string const& what, Side const& small, Side const& large, int count)
{
    printf("per file: %s: %.1f us at %d, %.1f us at %d (processor time, best rounds)\n", what.c_str(),
           small.best.cpu * 1e6 / count, count, large.best.cpu * 1e6 / (4 * count), 4 * count);
}

} // namespace

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    TBGlobalLock lock;
    char pattern[] = "/tmp/TBInstallScaleBench.XXXXXX";
    Check(mkdtemp(pattern) != nullptr, "cannot make a folder in /tmp");
    g_dir = pattern;
    char const* roundsText = getenv("TB_BENCH_SCALE_ROUNDS");
    int const rounds = roundsText && atoi(roundsText) > 0 ? atoi(roundsText) : kDefaultRounds;
    char const* shapesText = getenv("TB_BENCH_SCALE_SHAPES");
    std::string const shapes = shapesText ? shapesText : "walk,deep,files";
    auto runs = [&shapes](char const* shape)
    { return ("," + shapes + ",").find(std::string(",") + shape + ",") != std::string::npos; };
    int failed = 0;

    // Deep: the walk and the removal.
    if (runs("walk"))
    {
        constexpr int kShallow = 1000;
        constexpr int kDeep = 4000;
        Side walks[2] = {{"walk 1,000 deep", {}, false}, {"walk 4,000 deep", {}, false}};
        Side removals[2] = {{"removal 1,000 deep", {}, false}, {"removal 4,000 deep", {}, false}};
        for (int round = 0; round < rounds; round++)
            for (int turn = 0; turn < 2; turn++)
            {
                int const k = (round + turn) % 2;
                Cost walked, removed;
                WalkDeep(k == 0 ? kShallow : kDeep, walked, removed);
                walks[k].Note(walked);
                removals[k].Note(removed);
                printf("round %d: %s %.3f s processor, %.3f s wall; %s %.3f s processor, %.3f s wall\n",
                       round + 1, walks[k].name.c_str(), walked.cpu, walked.wall, removals[k].name.c_str(),
                       removed.cpu, removed.wall);
                fflush(stdout);
            }
        failed |= PrintGrowth("a walk that makes 4,000 folders deep against 1,000", walks[0], walks[1]);
        failed |= PrintGrowth("removing a tree 4,000 folders deep against 1,000", removals[0], removals[1]);
    }

    // Deep: installing.
    if (runs("deep"))
    {
        auto deep = [](int depth)
        {
            return [depth](std::string const& contents)
            {
                std::string const way = contents + Way(depth);
                return Run({"mkdir", "-p", way}) && WriteFile(way + "/leaf", Bytes(depth));
            };
        };
        std::string const shallow = MakeBundle("deep250", deep(250));
        std::string const deeper = MakeBundle("deep1000", deep(1000));
        Side sides[2] = {{"install 250 deep", {}, false}, {"install 1,000 deep", {}, false}};
        Alternate(
            rounds, [&] { return Install(shallow); }, [&] { return Install(deeper); }, sides[0], sides[1]);
        failed |= PrintGrowth("installing an application 1,000 folders deep against 250", sides[0], sides[1]);
    }

    // Wide: installing 10,000 and 40,000 files.
    if (runs("files"))
    {
        auto files = [](int count)
        {
            return [count](std::string const& contents)
            {
                // Sizes spread around kMeanSize, as the copy benchmark's (TBInstallCopyBench).
                std::string bytes = Bytes(count);
                bytes.resize(2 * kMeanSize, 'x');
                u32 state = 12345;
                for (int folder = 0; folder * kFilesPerFolder < count; folder++)
                {
                    std::string const path = contents + "/Resources/d" + std::to_string(folder);
                    if (!Run({"mkdir", "-p", path}))
                        return false;
                    for (int file = 0; file < kFilesPerFolder && folder * kFilesPerFolder + file < count;
                         file++)
                    {
                        state = state * 1103515245u + 12345u;
                        bytes[0] = char(file);
                        bytes[1] = char(folder);
                        if (!WriteFile(path + "/f" + std::to_string(file),
                                       bytes.substr(0, 1 + (state >> 8) % (2 * kMeanSize - 1))))
                            return false;
                    }
                }
                return true;
            };
        };
        std::string const fewer = MakeBundle("files10000", files(10000));
        std::string const more = MakeBundle("files40000", files(40000));
        sync();
        std::string const installs = "/Installs/Applications/" + std::string(kApplication) + "/Contents";
        Side sides[2] = {{"install 10,000 files", {}, false}, {"install 40,000 files", {}, false}};
        Side plain[2] = {{"plain copy of 10,000 files", {}, false},
                         {"plain copy of 40,000 files", {}, false}};
        // The four take turns, each round beginning with the next one: a slow spell of the machine
        // falls on all of them alike.
        Side* const all[4] = {&sides[0], &sides[1], &plain[0], &plain[1]};
        std::function<Cost()> const runs4[4] = {
            [&] { return Install(fewer); }, [&] { return Install(more); },
            [&] { return PlainCopy(fewer + installs, g_dir + "/files10000/root", 10000); },
            [&] { return PlainCopy(more + installs, g_dir + "/files40000/root", 40000); }};
        for (int round = 0; round < rounds; round++)
            for (int turn = 0; turn < 4; turn++)
            {
                int const k = (round + turn) % 4;
                Cost const cost = runs4[k]();
                all[k]->Note(cost);
                printf("round %d: %s %.3f s processor, %.3f s wall\n", round + 1, all[k]->name.c_str(),
                       cost.cpu, cost.wall);
                fflush(stdout);
            }
        failed |= PrintGrowth("installing 40,000 files against 10,000 (fresh)", sides[0], sides[1]);
        PrintReference("the same files copied by plain system calls, 40,000 against 10,000", plain[0],
                       plain[1]);
        PrintPerFile("installing", sides[0], sides[1], 10000);
        PrintPerFile("plain copy", plain[0], plain[1], 10000);
        TBBench::EmptyInstallRoot(g_dir + "/files10000/root");
        TBBench::EmptyInstallRoot(g_dir + "/files40000/root");
    }

    (void)Run({"rm", "-rf", g_dir});
    return failed;
}
