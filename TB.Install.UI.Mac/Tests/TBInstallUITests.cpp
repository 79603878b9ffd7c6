#include "TBInstallUITestSupport.h"

#include "TBHttpClient.h"
#include "TBProcess.h"
#include "TBStreamCompressor.h"
#include "TBTestDescriptorLimit.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <functional>
#include <cmath>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Every fsync, fdatasync and syncfs of this program, the libraries' included, counted on its way
// to the kernel; and in one sequence with them, every change of a folder's entries (a rename, a
// removal, a new folder or link), so that a test sees whether a change was put on disk after it.
namespace
{
std::atomic<int> g_fileSyncs{0};
std::atomic<int> g_fileSystemSyncs{0};
std::atomic<int> g_sequence{0};
std::atomic<int> g_lastChange{0};
std::atomic<int> g_lastSync{0};

// A call that changed nothing (it failed) counts for nothing.
int NoteChange(int result)
{
    if (result == 0)
        g_lastChange = ++g_sequence;
    return result;
}

// Whether every change since the last reset is on disk: a sync of the file system, or of a
// folder (which holds its own entries), came after the last one.
bool ChangesSynced()
{
    return g_lastSync.load() > g_lastChange.load();
}

void ResetChanges()
{
    g_lastChange = 0;
    g_lastSync = 0;
}
} // namespace

extern "C" int fsync(int fd)
{
    g_fileSyncs++;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        g_lastSync = ++g_sequence;
    return int(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    g_fileSyncs++;
    return int(syscall(SYS_fdatasync, fd));
}

extern "C" int syncfs(int fd)
{
    g_fileSystemSyncs++;
    g_lastSync = ++g_sequence;
    return int(syscall(SYS_syncfs, fd));
}

// Another program's change right before a renameat of this program: once, when set, for the
// rename whose source the hook takes (it returns true).
namespace
{
std::function<bool(int folder, char const* from)> g_beforeRenameat;
} // namespace

extern "C" int renameat(int fromFolder, char const* from, int toFolder, char const* to)
{
    static auto real =
        reinterpret_cast<int (*)(int, char const*, int, char const*)>(dlsym(RTLD_NEXT, "renameat"));
    if (g_beforeRenameat && g_beforeRenameat(fromFolder, from))
        g_beforeRenameat = nullptr;
    return NoteChange(real(fromFolder, from, toFolder, to));
}

// Another program's change right before a renameat2 of this program: once, when set, for the
// rename whose source the hook takes (it returns true).
namespace
{
std::function<bool(int folder, char const* from)> g_beforeRenameat2;
} // namespace

extern "C" int renameat2(int fromFolder, char const* from, int toFolder, char const* to, unsigned flags)
{
    static auto real = reinterpret_cast<int (*)(int, char const*, int, char const*, unsigned)>(
        dlsym(RTLD_NEXT, "renameat2"));
    if (g_beforeRenameat2 && g_beforeRenameat2(fromFolder, from))
        g_beforeRenameat2 = nullptr;
    return NoteChange(real(fromFolder, from, toFolder, to, flags));
}

extern "C" int unlinkat(int folder, char const* name, int flags)
{
    static auto real = reinterpret_cast<int (*)(int, char const*, int)>(dlsym(RTLD_NEXT, "unlinkat"));
    return NoteChange(real(folder, name, flags));
}

// Another program that makes a folder of its own, with a file in it, in the folder where this
// program is about to make a folder (mkdirat) of one of the trigger names: once, when armed.
namespace
{
struct FolderRace
{
    std::atomic<bool> armed{false};
    std::vector<std::string> triggers;
    std::string made;
};
FolderRace g_folderRace;
} // namespace

extern "C" int mkdirat(int folder, char const* name, mode_t mode)
{
    static auto real = reinterpret_cast<int (*)(int, char const*, mode_t)>(dlsym(RTLD_NEXT, "mkdirat"));
    if (g_folderRace.armed.load())
    {
        for (std::string const& trigger : g_folderRace.triggers)
        {
            if (trigger != name || !g_folderRace.armed.exchange(false))
                continue;
            char const* made = g_folderRace.made.c_str();
            if (real(folder, made, 0755) == 0)
            {
                int theirs = openat(folder, made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                int file =
                    theirs < 0 ? -1 : openat(theirs, "theirs", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (file >= 0)
                {
                    (void)!write(file, "theirs", 6);
                    close(file);
                }
                if (theirs >= 0)
                    close(theirs);
            }
            break;
        }
    }
    return NoteChange(real(folder, name, mode));
}

namespace
{
// Stands in for the window: takes the progress and the end as the window's handlers do.
class Window : public TBObject
{
    TB_CLASS(Window, TBObject)

public:
    explicit Window(TBInstallUI& installer) : m_installer(installer) {}

    void OnInstallProgress(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        float value = 0.0f;
        if (m_installer.GetProgress(value) == 0)
            progress.push_back(value);
    }
    void OnInstallEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        ends++;
        float value = 0.0f;
        failed = m_installer.GetProgress(value) != 0;
        if (failed)
        {
            errorId = TBTestErrorId();
            errorArg = TBTestErrorArg(1);
        }
    }

    std::vector<float> progress;
    int ends = 0;
    bool failed = false;
    std::string errorId;
    std::string errorArg; // the second argument of the first record

private:
    TBInstallUI& m_installer;
};

class TBInstallUITest : public ::testing::Test
{
protected:
    TBInstallUITest() : window(installer)
    {
        // One try per request: a failure shows at once instead of after the retries.
        TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
        TBStreamHttp::SetOnline(true);
        installer.SetResourcesFolderForTesting(TBTestString(bundle.Resources()));
        installer.Connect(R<TBObject>(&window), TBInstallUI::EventInstallProgress(),
                          &Window::OnInstallProgress, R<TBObject>());
        installer.Connect(R<TBObject>(&window), TBInstallUI::EventInstallEnd(), &Window::OnInstallEnd,
                          R<TBObject>());
        TBTestClearErrors();
    }
    ~TBInstallUITest() override
    {
        (void)installer.DeleteThread();
        TBEventSource::ProcessPosted();
    }

    // Starts the installation and, as the main loop would, delivers its events while it runs,
    // until its end was delivered; with cancelWhen, cancels it once that holds (unless it ended
    // first). False when it did not start.
    bool Install(std::function<bool()> const& cancelWhen = nullptr)
    {
        TBTestClearErrors();
        if (installer.StartInstall())
            return false;
        if (cancelWhen)
        {
            EXPECT_TRUE(TBTestWaitUntil(
                [&]
                {
                    TBEventSource::ProcessPosted();
                    return cancelWhen() || window.ends > 0;
                }));
            installer.Cancel();
        }
        EXPECT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                return window.ends > 0 && !installer.IsRunning();
            }));
        return true;
    }

    void WriteList(std::string const& text) { bundle.WriteResource("todownload", text); }

    // Runs an installation that must fail (of the list, when one is given) and returns the error
    // it failed with; "" when it did not start.
    std::string FailedInstall()
    {
        window.ends = 0;
        if (!Install())
        {
            ADD_FAILURE() << "the installation did not start";
            return std::string();
        }
        EXPECT_TRUE(window.failed);
        return window.errorId;
    }
    std::string FailedInstall(std::string const& list)
    {
        WriteList(list);
        return FailedInstall();
    }

    TBInstallTestBundle bundle;
    TBInstallUI installer;
    Window window;
};
} // namespace

TEST_F(TBInstallUITest, AnEmptyBundleInstallsAtOnce)
{
    ASSERT_TRUE(Install());
    EXPECT_EQ(window.ends, 1);
    EXPECT_FALSE(window.failed);
    ASSERT_FALSE(window.progress.empty());
    EXPECT_EQ(window.progress.back(), 1.0f);
    EXPECT_EQ(installer.GetDownloads().GetCount(), 0);
    EXPECT_EQ(bundle.ListRoot(""), "");
}

TEST_F(TBInstallUITest, DownloadsAndCopiesLandBelowTheInstallRoot)
{
    ASSERT_TRUE(bundle.StartServer());
    std::string const plain = TBInstallTestData(300000, 1);
    std::string const program = TBInstallTestData(50000, 2);
    std::string const blob = TBInstallTestBlob(program);
    bundle.Serve("files/plain.bin", plain);
    bundle.Serve("files/tool.blob", blob);
    WriteList(
        TBInstallTestRecord(bundle.Url("/files/plain.bin"), "/Applications/Foo.app/Contents/Data/plain.bin",
                            "plain", plain.size()) +
        TBInstallTestRecord(bundle.Url("/files/tool.blob"), "usr/local/bin/tool", "executable", blob.size()));
    bundle.WriteResource("cookie", "c1\nc2\n");
    bundle.WriteResource("startatend", "1 \n");
    bundle.WriteResource("s3Access", "null\nsecret\n");
    std::string const info = TBInstallTestData(70000, 3);
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/Info.plist", info);
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/MacOS/foo", "#!/bin/sh\n");
    ASSERT_EQ(chmod((bundle.Resources() + "/Installs/Applications/Foo.app/Contents/MacOS/foo").c_str(), 0755),
              0);
    // An earlier version of a downloaded file is replaced.
    bundle.WriteRoot("/usr/local/bin/tool", "old tool");

    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/Data/plain.bin"), plain);
    EXPECT_EQ(bundle.ReadRoot("/usr/local/bin/tool"), program);
    EXPECT_EQ(TBInstallTestMode(bundle.Root() + "/usr/local/bin/tool") & 0111, 0111);
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/Info.plist"), info);
    EXPECT_EQ(TBInstallTestMode(bundle.Root() + "/Applications/Foo.app/Contents/MacOS/foo"), 0755);
    // Nothing beside the files: no temporary file of a safe write is left.
    EXPECT_EQ(bundle.ListRoot("/usr/local/bin"), "tool\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "Data\nInfo.plist\nMacOS\n");

    // The values read from the bundle, as read (no trimming).
    EXPECT_EQ(TBTestUTF8(installer.GetCookie(0)), "c1");
    EXPECT_EQ(TBTestUTF8(installer.GetCookie(1)), "c2");
    EXPECT_EQ(TBTestUTF8(installer.GetStartAtEnd()), "1 ");
    EXPECT_EQ(TBTestUTF8(installer.GetAccessKeyId()), "null");

    // Progress goes up to the end, and ends at 1.
    ASSERT_GE(window.progress.size(), 2u);
    for (size_t i = 1; i < window.progress.size(); i++)
        EXPECT_LE(window.progress[i - 1], window.progress[i]) << i;
    EXPECT_EQ(window.progress.back(), 1.0f);
}

TEST_F(TBInstallUITest, AnExecutableCountsTheBytesItDownloaded)
{
    ASSERT_TRUE(bundle.StartServer());
    std::string const blob = TBInstallTestBlob(TBInstallTestData(200000, 7));
    bundle.Serve("tool.blob", blob);
    // The size line says twice the blob: half of the total is done once it is in place, whatever
    // its unpacked size.
    WriteList(TBInstallTestRecord(bundle.Url("/tool.blob"), "/bin/tool", "executable", blob.size() * 2));
    ASSERT_TRUE(Install());
    ASSERT_FALSE(window.failed) << window.errorId;
    window.progress.clear();
    ASSERT_EQ(installer.DoInstallApplication(), 0u);
    TBEventSource::ProcessPosted();
    ASSERT_EQ(window.progress.size(), 1u);
    EXPECT_EQ(window.progress[0], 0.5f);
}

TEST_F(TBInstallUITest, AnInstallationPutsItsFilesOnDiskAtOnceNotFileByFile)
{
    // The files of a target that the run makes count only with the whole target: none is synced
    // on its own, the run syncs their file system once, then gives the whole its name and syncs
    // that one folder. The files beside the targets replace their earlier selves by safe writes,
    // all of their contents put on disk at once before each takes its name (each was synced on
    // its own). An update's commit, which removes the earlier version, is put on disk once more:
    // a power cut after the success must not find the earlier version waiting to be restored; a
    // fresh installation's commit removes the mark of a target not yet committed, and syncs its
    // folder. With files beside the targets, the commit's first change is the record of them
    // marked committed, in the root, whose folder is synced before the earlier versions go.
    ASSERT_TRUE(bundle.StartServer());
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    for (int i = 0; i < 24; i++)
    {
        std::string const name = "Contents/d" + std::to_string(i % 4) + "/f" + std::to_string(i);
        bundle.WriteResource("Installs/Applications/Foo.app/" + name, TBInstallTestData(3000, unsigned(i)));
        TBInstallTestBundle::Write(bundle.Temp("expected/") + name, TBInstallTestData(3000, unsigned(i)));
    }
    for (std::string const name : {"a.bin", "b.bin"})
    {
        bundle.Serve(name, "downloaded " + name);
        TBInstallTestBundle::Write(bundle.Temp("expected/Contents/Data/") + name, "downloaded " + name);
    }
    std::string const intoApp =
        TBInstallTestRecord(bundle.Url("/a.bin"), "/Applications/Foo.app/Contents/Data/a.bin", "plain", 0) +
        TBInstallTestRecord(bundle.Url("/b.bin"), "/Applications/Foo.app/Contents/Data/b.bin", "plain", 0);
    std::string const beside = TBInstallTestRecord(bundle.Url("/a.bin"), "/Library/Data/a.bin", "plain", 0) +
                               TBInstallTestRecord(bundle.Url("/b.bin"), "/Library/Data/b.bin", "plain", 0);
    struct Case
    {
        char const* what;
        bool update;
        bool beside;
        std::string list;
        int fileSyncs;
        int fileSystemSyncs;
    };
    Case const cases[] = {
        {"a fresh installation", false, false, intoApp, 2, 1},
        {"an update", true, false, intoApp, 1, 2},
        {"and files beside the targets", true, true, intoApp + beside, 2, 3},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(bundle.Root() + "/Applications");
        if (c.update)
            bundle.WriteRoot("/Applications/Foo.app/Contents/d0/f0", "old");
        bundle.WriteRoot("/Library/Data/a.bin", "old");
        WriteList(c.list);
        g_fileSyncs = 0;
        g_fileSystemSyncs = 0;
        ResetChanges();
        ASSERT_TRUE(Install());
        EXPECT_FALSE(window.failed) << window.errorId;
        EXPECT_EQ(g_fileSyncs.load(), c.fileSyncs);
        EXPECT_EQ(g_fileSystemSyncs.load(), c.fileSystemSyncs);
        EXPECT_TRUE(ChangesSynced());
        EXPECT_EQ(TBInstallTestTree(app), TBInstallTestTree(bundle.Temp("expected")));
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
        EXPECT_EQ(bundle.ListRoot("/Library/Data"), c.beside ? "a.bin\nb.bin\n" : "a.bin\n");
        EXPECT_EQ(bundle.ReadRoot("/Library/Data/a.bin"), c.beside ? "downloaded a.bin" : "old");
        EXPECT_EQ(bundle.ReadRoot("/Library/Data/b.bin"), c.beside ? "downloaded b.bin" : "");
    }
}

TEST_F(TBInstallUITest, AnApplicationFarDeeperThanTheFreeDescriptorsInstallsAndUpdates)
{
    // The walk to the targets kept every folder of the way open: an application 400 folders deep
    // failed with 48 descriptors free ("CheckTargetFolders.open"). Installed fresh, then updated
    // (the earlier one set aside and removed), with a download into its deepest folder.
    constexpr int kDepth = 400;
    constexpr int kFree = 48;
    ASSERT_TRUE(bundle.StartServer());
    bundle.Serve("deep.bin", "downloaded");
    std::string deep = "/Applications/Foo.app/Contents";
    for (int i = 0; i < kDepth; i++)
        deep += "/d";
    bundle.WriteResource("Installs" + deep + "/leaf", "leaf");
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/top", "top");
    WriteList(TBInstallTestRecord(bundle.Url("/deep.bin"), deep + "/deep.bin", "plain", 10));
    for (char const* run : {"fresh", "update"})
    {
        SCOPED_TRACE(run);
        window.ends = 0;
        {
            TBTestDescriptorLimit limit(TBTestDescriptorLimit::Leaving(kFree));
            ASSERT_TRUE(Install());
        }
        EXPECT_FALSE(window.failed) << window.errorId << " " << window.errorArg;
        EXPECT_EQ(bundle.ReadRoot(deep + "/leaf"), "leaf");
        EXPECT_EQ(bundle.ReadRoot(deep + "/deep.bin"), "downloaded");
        EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/top"), "top");
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
    }
}

namespace
{
// Makes depth folders named "d", each in the one before, below the folder at path (made with its
// parents), by descriptors: the whole way is longer than a path the system looks up. A file
// "f<level>" in every level that is a multiple of every (0: none), "leaf" in the last; folders
// (the levels) get an empty folder "e" beside the way.
void MakeDeepWay(std::string const& path, int depth, int every, std::vector<int> const& folders = {})
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    ASSERT_FALSE(error) << path;
    int at = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0) << path;
    auto write = [&](std::string const& name, std::string const& data)
    {
        int const file = openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, data.data(), data.size()), ssize_t(data.size()));
        close(file);
    };
    for (int level = 1; level <= depth; level++)
    {
        ASSERT_EQ(mkdirat(at, "d", 0755), 0) << level;
        int const next = openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0) << level;
        close(at);
        at = next;
        if (every > 0 && level % every == 0)
            write("f" + std::to_string(level), "level " + std::to_string(level));
        if (std::find(folders.begin(), folders.end(), level) != folders.end())
        {
            ASSERT_EQ(mkdirat(at, "e", 0700), 0);
        }
    }
    write("leaf", "leaf");
    close(at);
}

// What MakeDeepWay made, as found below path by descriptors: each level that holds more than the
// way on, with its sorted names (files with their contents, "e" with its mode), up to the first
// level the way does not go on from.
std::string ReadDeepWay(std::string const& path, int depth)
{
    int at = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return "no folder at " + path;
    std::string found;
    for (int level = 0; level <= depth; level++)
    {
        DIR* listing = fdopendir(dup(at));
        std::vector<std::string> names;
        while (dirent* entry = listing ? readdir(listing) : nullptr)
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        if (listing)
            closedir(listing);
        std::sort(names.begin(), names.end());
        std::string line = std::to_string(level) + ":";
        for (std::string const& name : names)
        {
            line += " " + name;
            struct stat st;
            if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                name == "e")
                line += "(" + std::to_string(st.st_mode & 0777) + ")";
            if (name[0] == 'f' || name == "leaf")
            {
                int const file = openat(at, name.c_str(), O_RDONLY | O_CLOEXEC);
                char text[64] = {};
                ssize_t const got = file >= 0 ? read(file, text, sizeof text - 1) : -1;
                if (file >= 0)
                    close(file);
                line += "=" + std::string(text, got > 0 ? size_t(got) : 0);
            }
        }
        // A level that holds the way alone is left out: a failure's message stays short.
        if (names != std::vector<std::string>{"d"})
            found += line + "\n";
        if (level == depth)
            break;
        int const next = openat(at, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(at);
        if (next < 0)
            return found + "no folder d below level " + std::to_string(level);
        at = next;
    }
    close(at);
    return found;
}
} // namespace

TEST_F(TBInstallUITest, AnApplicationWhosePathsPassWhatTheSystemLooksUpInstallsWhole)
{
    // Each file of the bundle was opened by its whole path: an application deeper than about
    // 2,000 one-letter folders failed with "OpenRead.open" (the path was too long). Installed
    // fresh, then updated, with a file every 500 levels, an empty folder at two levels and a
    // leaf at the bottom.
    constexpr int kDepth = 2500;
    std::string const contents = "/Applications/Foo.app/Contents";
    MakeDeepWay(bundle.Resources() + "/Installs" + contents, kDepth, 500, {1000, 2500});
    std::string const expected = ReadDeepWay(bundle.Resources() + "/Installs" + contents, kDepth);
    ASSERT_GT(bundle.Resources().size() + contents.size() + 2 * kDepth, size_t(PATH_MAX));
    for (char const* run : {"fresh", "update"})
    {
        SCOPED_TRACE(run);
        window.ends = 0;
        ASSERT_TRUE(Install());
        EXPECT_FALSE(window.failed) << window.errorId << " " << window.errorArg;
        EXPECT_EQ(ReadDeepWay(bundle.Root() + contents, kDepth), expected);
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
    }
}

TEST_F(TBInstallUITest, ThePlugInStepWithoutAnApplicationCostsInProportionToTheDepth)
{
    // The step checked each folder it had written in by a walk from the root, and read each file
    // by its whole path: a plug-in 800 folders deep took 14 times the processor time of one 200
    // deep. A file in every eighth folder, 400 and 1,600 deep, taking turns, the best of five runs
    // each (the machine's slow spells fall on both): a cost in proportion to the folders grows
    // about 4 times (5 to 7 under the sanitizers), one that walks the way again for each folder
    // written in 12 to 16 times. (Every file's path grows with the depth too: with a file in every
    // folder the copies' own work on those paths, slow under the sanitizers, would blur the two.)
    constexpr int kRounds = 5;
    constexpr int kEvery = 8;
    constexpr int kDepths[2] = {400, 1600};
    std::string const contents = "/Library/Internet Plug-Ins/Bar.plugin/Contents";
    auto processor = []
    {
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    TBInstallTestBundle bundles[2];
    TBInstallUI installers[2];
    std::string expected[2];
    double best[2] = {1e9, 1e9};
    for (int k = 0; k < 2; k++)
    {
        installers[k].SetResourcesFolderForTesting(TBTestString(bundles[k].Resources()));
        MakeDeepWay(bundles[k].Resources() + "/Installs" + contents, kDepths[k], kEvery);
        expected[k] = ReadDeepWay(bundles[k].Resources() + "/Installs" + contents, kDepths[k]);
    }
    for (int round = 0; round < kRounds; round++)
    {
        for (int turn = 0; turn < 2; turn++)
        {
            int const k = (round + turn) % 2;
            SCOPED_TRACE(kDepths[k]);
            ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundles[k].Root() + "/Library'"), 0);
            TBTestClearErrors();
            double const before = processor();
            ASSERT_EQ(installers[k].DoInstallPlugin(), 0u) << TBTestErrorId();
            best[k] = std::min(best[k], processor() - before);
            EXPECT_EQ(ReadDeepWay(bundles[k].Root() + contents, kDepths[k]), expected[k]);
        }
    }
    ASSERT_GT(best[0], 0.0);
    EXPECT_LT(best[1] / best[0], 9.0) << "400 deep: " << best[0] << " s, 1,600 deep: " << best[1] << " s";
}

TEST_F(TBInstallUITest, AFailedDownloadNeverTakesTheEarlierFilesPlace)
{
    ASSERT_TRUE(bundle.StartServer());
    std::string const data = TBInstallTestData(100000, 4);
    bundle.Serve("good.bin", data);
    std::string blob = TBInstallTestBlob(data);
    std::string corrupt = blob;
    corrupt[corrupt.size() / 2] ^= 0x55;
    bundle.Serve("corrupt.blob", corrupt);
    // The length field says more than the zlib data holds.
    std::string longer = blob;
    longer[0] = char(u8(longer[0]) + 1);
    bundle.Serve("longer.blob", longer);
    bundle.Serve("short.blob", "ab");
    // A length field of 2^32 - 1, which the error shows as it is.
    std::string huge = blob;
    huge.replace(0, 4, "\xff\xff\xff\xff");
    bundle.Serve("huge.blob", huge);

    struct Case
    {
        std::string path; // on the server
        std::string mode;
        char const* error;           // nullptr: any record
        char const* limit = nullptr; // the record's second argument, when it matters
    };
    std::vector<Case> const cases = {
        {"/missing.bin", "plain", nullptr},             // 404
        {"/good.bin?drop=5000", "plain", nullptr},      // the connection drops
        {"/missing.bin", "executable", nullptr},        // 404 of a blob
        {"/good.bin?drop=5000", "executable", nullptr}, // a dropped blob
        {"/corrupt.blob", "executable", nullptr},       // bad zlib data
        {"/longer.blob", "executable", "DoInstallApplication.UnpackedSize"},
        {"/short.blob", "executable", nullptr}, // not even a length
        {"/huge.blob", "executable", "DoInstallApplication.ProgramTooLarge", "4294967295"},
        // A server that never stops, and declares no length, is cut at the cap.
        {"/endless", "plain", "DoInstallApplication.DownloadTooLarge", "17177216"},
        {"/endless", "executable", "DoInstallApplication.DownloadTooLarge", "17177216"},
    };
    struct Caps
    {
        Caps() { TBInstallUI::SetDownloadCapsForTesting(17177216, 17177216); }
        ~Caps() { TBInstallUI::SetDownloadCapsForTesting(0, 0); }
    } caps;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.path + " " + c.mode);
        bundle.WriteRoot("/Applications/Foo.app/file", "the good old contents");
        FailedInstall(
            TBInstallTestRecord(bundle.Url(c.path), "/Applications/Foo.app/file", c.mode, data.size()));
        EXPECT_NE(window.errorId, "(no error)");
        if (c.error)
        {
            EXPECT_EQ(window.errorId, c.error);
        }
        if (c.limit)
        {
            EXPECT_EQ(window.errorArg, c.limit);
        }
        EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/file"), "the good old contents");
        EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app"), "file\n");
    }

    // A program is never fetched without TLS: nobody could tell what was made executable.
    for (char const* scheme : {"http://", "HTTP://"})
    {
        SCOPED_TRACE(scheme);
        std::string const url = scheme + bundle.Url("/good.bin").substr(8);
        EXPECT_EQ(
            FailedInstall(TBInstallTestRecord(url, "/Applications/Foo.app/file", "executable", data.size())),
            "DoInstallApplication.PlainHttpExecutable");
        EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/file"), "the good old contents");
    }
}

TEST_F(TBInstallUITest, TheSizeLineNeverBoundsADownload)
{
    // The size line only feeds the progress: an object far larger than it says installs, whether
    // its server declares its length or not.
    ASSERT_TRUE(bundle.StartServer());
    std::string const data = TBInstallTestData(size_t(17) << 20, 9);
    bundle.Serve("big.bin", data);
    struct Case
    {
        char const* query;
        size_t size; // the size line
    };
    Case const cases[] = {{"", 0}, {"?nolength=1", 0}, {"", 1}, {"?nolength=1", 1000}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " " + std::to_string(c.size));
        (void)TBTestTempDir::Run("rm -rf '" + bundle.Root() + "/Applications'");
        WriteList(TBInstallTestRecord(bundle.Url(std::string("/big.bin") + c.query),
                                      "/Applications/Foo.app/big.bin", "plain", c.size));
        window.ends = 0;
        ASSERT_TRUE(Install());
        EXPECT_FALSE(window.failed) << window.errorId;
        EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/big.bin") == data);
    }
}

TEST_F(TBInstallUITest, AProgramThatClaimsMoreThanAnyProgramIsRefused)
{
    // 300 MiB of zeros packed into a blob of some 300 KB, its length field true: the blob is far
    // below every download cap, what it unpacks to is no program's size.
    ASSERT_TRUE(bundle.StartServer());
    TBStreamBufferMemory packed;
    u32 const claimed = u32(300) << 20;
    ASSERT_EQ(packed.Write(claimed), 0u);
    {
        TBStreamCompressor compressor;
        ASSERT_EQ(compressor.OpenWrite(R<TBStream>(&packed), TBStreamCursor::kCompressFast), 0u);
        std::string const zeros(size_t(1) << 20, '\0');
        for (u32 i = 0; i < claimed / zeros.size(); i++)
            ASSERT_EQ(compressor.Write(zeros.data(), u32(zeros.size())), 0u);
        ASSERT_EQ(compressor.Close(), 0u);
    }
    std::string const blob = TBTestBytes(packed);
    bundle.Serve("zeros.blob", blob);
    EXPECT_EQ(
        FailedInstall(TBInstallTestRecord(bundle.Url("/zeros.blob"), "/bin/tool", "executable", blob.size())),
        "DoInstallApplication.ProgramTooLarge");
    EXPECT_EQ(bundle.ListRoot("/bin"), "");
}

TEST_F(TBInstallUITest, ADownloadServerNeverWritesTheInstallersError)
{
    // An error answer whose body is an error list once became the installer's error, with the
    // text its server chose, and the URL and status were lost.
    ASSERT_TRUE(bundle.StartServer());
    bundle.Serve("errors.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TBError><Error Source=\"x\" "
                               "Line=\"1\" ID=\"Visit\"><Arg>evil</Arg></Error></TBError>");
    struct Case
    {
        char const* status;
        char const* error;
        bool statusArg; // the status is the record's second argument, else the URL
    };
    Case const cases[] = {
        {"500", "OpenURL.ServerError", true},
        {"502", "OpenURL.ServerError", true},
        {"307", "OpenURL.Redirect", false},
    };
    for (Case const& c : cases)
        for (char const* mode : {"plain", "executable"})
        {
            SCOPED_TRACE(std::string(c.status) + " " + mode);
            std::string const url = bundle.Url(std::string("/errors.xml?status=") + c.status);
            EXPECT_EQ(FailedInstall(TBInstallTestRecord(url, "/Applications/Foo.app/file", mode, 100)),
                      c.error);
            EXPECT_EQ(window.errorArg, c.statusArg ? std::string(c.status) : url);
            float progress = 0.0f;
            ASSERT_EQ(installer.GetProgress(progress), 1u);
            std::string const message = TBTestUTF8(TBError::GetCurrent().GetMessage());
            EXPECT_EQ(message.find("evil"), std::string::npos) << message;
            EXPECT_EQ(message.find("Error ["), std::string::npos) << message;
        }
}

namespace
{
// A file system of its own at a folder, small in bytes or in entries, so that a write runs out
// of room for real: a tmpfs, which only root may mount. Unmounted when it goes.
class SmallDisk
{
public:
    SmallDisk(std::string const& at, std::string const& options) : m_at(at)
    {
        m_mounted = mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            (void)umount2(m_at.c_str(), MNT_DETACH);
    }
    bool IsMounted() const { return m_mounted; }

private:
    std::string m_at;
    bool m_mounted = false;
};
} // namespace

TEST_F(TBInstallUITest, AFullDiskIsToldAsSuch)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a small file system of its own needs root to mount";
    ASSERT_TRUE(bundle.StartServer());
    std::string const big = TBInstallTestData(size_t(2) << 20, 21);
    bundle.Serve("big.bin", big);
    std::string const program = std::string(size_t(2) << 20, 'p');
    bundle.Serve("program.blob", TBInstallTestBlob(program));
    struct Case
    {
        char const* name;
        char const* options; // of the small disk
        std::string list;
        int files; // of the Installs tree, each of fileSize bytes
        size_t fileSize;
        char const* error;   // nullptr: any record that says why
        char const* because; // in the message
    };
    std::vector<Case> const cases = {
        {"a copy beyond the bytes", "size=1m", "", 1, size_t(2) << 20, nullptr, "No space left on device"},
        {"copies beyond the entries", "size=8m,nr_inodes=16", "", 40, 10, nullptr, "No space left on device"},
        {"a download of a declared length", "size=1m",
         TBInstallTestRecord(bundle.Url("/big.bin"), "/Applications/Foo.app/big.bin", "plain", 0), 0, 0,
         "DoInstallApplication.NoSpace", "bytes free"},
        {"a download of no declared length", "size=1m",
         TBInstallTestRecord(bundle.Url("/big.bin?nolength=1"), "/Applications/Foo.app/big.bin", "plain", 0),
         0, 0, "DoInstallApplication.NoSpace", "bytes free"},
        {"a program", "size=1m",
         TBInstallTestRecord(bundle.Url("/program.blob"), "/Applications/Foo.app/tool", "executable", 0), 0,
         0, "DoInstallApplication.NoSpaceForProgram", "bytes free"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Resources() + "/Installs'"), 0);
        for (int i = 0; i < c.files; i++)
            bundle.WriteResource("Installs/Applications/Foo.app/Contents/f" + std::to_string(i),
                                 std::string(c.fileSize, 'f'));
        WriteList(c.list);
        SmallDisk disk(bundle.Root(), c.options);
        if (!disk.IsMounted())
            GTEST_SKIP() << "this root may not mount a file system here (a container without the right)";
        FailedInstall();
        if (c.error)
        {
            EXPECT_EQ(window.errorId, c.error);
        }
        float progress = 0.0f;
        ASSERT_EQ(installer.GetProgress(progress), 1u);
        std::string const message = TBTestUTF8(TBError::GetCurrent().GetMessage());
        EXPECT_NE(message.find(c.because), std::string::npos) << message;
    }
}

TEST_F(TBInstallUITest, ATargetThatCannotBeWrittenFailsTheInstallation)
{
    ASSERT_TRUE(bundle.StartServer());
    bundle.Serve("a.bin", "contents");
    struct Case
    {
        std::string path;
        char const* error;
    };
    // A folder where the file goes; a file where a folder goes; a link on the way out of the root.
    std::vector<Case> const cases = {
        {"/Applications/Folder", "Move.rename"},
        {"/Applications/File/a.bin", "CheckTargetFolders.NotAFolder"},
        {"/Library/Internet Plug-Ins/a.bin", "CheckTargetFolders.Link"},
    };
    bundle.WriteRoot("/Applications/Folder/inside", "x");
    bundle.WriteRoot("/Applications/File", "x");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + bundle.Outside() + "'"), 0);
    ASSERT_EQ(symlink(bundle.Outside().c_str(), (bundle.Root() + "/Library").c_str()), 0);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.path);
        FailedInstall(TBInstallTestRecord(bundle.Url("/a.bin"), c.path, "plain", 8));
        if (std::string(c.error) == "Move.rename")
        {
            EXPECT_NE(window.errorId, "(no error)");
        }
        else
        {
            EXPECT_EQ(window.errorId, c.error);
        }
    }
    EXPECT_EQ(bundle.ReadRoot("/Applications/Folder/inside"), "x");
    EXPECT_EQ(bundle.ListRoot("/Applications"), "File\nFolder\n");
    EXPECT_EQ(TBTestReadFile(bundle.Outside() + "/a.bin"), "");
}

TEST_F(TBInstallUITest, BadBundleFilesStopTheInstallationBeforeItStarts)
{
    struct Case
    {
        char const* file;
        std::string text;
        char const* error;
    };
    std::vector<Case> const cases = {
        {"todownload", "http://h/a\n/a\nplain\n1\nhttp://h/b\n", "ReadDownloadList.IncompleteRecord"},
        {"todownload", "http://h/a\n/../../etc/passwd\nplain\n1\n", "ReadDownloadList.BadPath"},
        {"cookie", "one line\n", "ReadLines.MissingLine"},
        {"startatend", "", "ReadLines.MissingLine"},
        {"s3Access", "AKID\n", "ReadLines.MissingLine"},
        {"installroot", "relative\n", "ReadInstallRoot.NotAbsolute"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.file);
        TBInstallTestBundle own;
        TBInstallUI fresh;
        fresh.SetResourcesFolderForTesting(TBTestString(own.Resources()));
        own.WriteResource(c.file, c.text);
        TBTestClearErrors();
        EXPECT_EQ(fresh.StartInstall(), 1u);
        EXPECT_EQ(TBTestErrorId(), c.error);
        // The window shows the translated text.
        EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()).find("Error ["), std::string::npos)
            << TBTestUTF8(TBError::GetCurrent().GetMessage());
        EXPECT_FALSE(fresh.IsRunning());
    }
}

TEST_F(TBInstallUITest, ABundleEntryTheInstallerCannotTakeFailsNamingIt)
{
    // A bundle file that is a folder or a fifo, and a fifo in the Installs tree: each once read
    // as no file or was skipped, and the installation reported success without it.
    struct Case
    {
        char const* entry; // below the resources
        bool fifo;         // else a folder
        char const* error;
    };
    Case const cases[] = {
        {"todownload", false, "StartInstall.NotAFile"},
        {"todownload", true, "StartInstall.NotAFile"},
        {"cookie", false, "StartInstall.NotAFile"},
        {"startatend", true, "StartInstall.NotAFile"},
        {"s3Access", false, "StartInstall.NotAFile"},
        {"installroot", false, "ReadInstallRoot.NotAFile"},
        {"Installs/Applications/Foo.app/Contents/pipe", true, "ListTree.Unsupported"},
        {"Installs/Library/Internet Plug-Ins/Bar.plugin/pipe", true, "ListTree.Unsupported"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.entry);
        TBInstallTestBundle own;
        TBInstallUI fresh;
        fresh.SetResourcesFolderForTesting(TBTestString(own.Resources()));
        own.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
        std::string const path = own.Resources() + "/" + c.entry;
        ASSERT_EQ(TBTestTempDir::Run("rm -f '" + path + "'; mkdir -p \"$(dirname '" + path + "')\""), 0);
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        TBTestClearErrors();
        u32 result = fresh.StartInstall();
        if (result == 0)
        {
            // The tree is listed by the installation itself.
            (void)fresh.DeleteThread();
            TBEventSource::ProcessPosted();
            float progress = 0.0f;
            result = fresh.GetProgress(progress);
        }
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(TBTestErrorId(), c.error);
        EXPECT_EQ(TBTestErrorArg(0), path);
        EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()).find("Error ["), std::string::npos)
            << TBTestUTF8(TBError::GetCurrent().GetMessage());
    }
}

namespace
{
// Runs a whole installation, as the window sees its end: the result, with the error it failed
// with made current.
u32 InstallToItsEnd(TBInstallUI& installer)
{
    TBTestClearErrors();
    if (installer.StartInstall())
        return 1;
    (void)installer.DeleteThread(); // waits for its end
    TBEventSource::ProcessPosted();
    float progress = 0.0f;
    return installer.GetProgress(progress);
}

// Stands in for the privileged launcher while it lives: a step that ran fails with a record of
// its own, so it cannot be what a test sees fail.
struct FailingLauncher
{
    FailingLauncher() { TBInstallUI::SetPrivilegeLauncherForTesting(TBFilePath(u"/bin/false")); }
    ~FailingLauncher() { TBInstallUI::SetPrivilegeLauncherForTesting(TBFilePath()); }
};
} // namespace

TEST_F(TBInstallUITest, ABundleFolderThatIsNoFolderFailsNamingIt)
{
    // Each was read as an empty folder: the installation reported success having installed
    // nothing. A missing one is still none (an empty bundle installs at once).
    struct Case
    {
        char const* entry; // below the resources
        char const* kind;  // "fifo", "file" or "link" (dangling)
        char const* named; // below the resources
    };
    Case const cases[] = {
        {"Installs/Applications", "fifo", "Installs/Applications"},
        {"Installs/Applications", "file", "Installs/Applications"},
        {"Installs/Applications", "link", "Installs/Applications"},
        {"Installs/Library/Internet Plug-Ins", "fifo", "Installs/Library/Internet Plug-Ins"},
        {"Installs/Library/Internet Plug-Ins", "file", "Installs/Library/Internet Plug-Ins"},
        {"Installs/Library", "file", "Installs/Library"},
        {"Installs", "file", "Installs"},
    };
    FailingLauncher launcher;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.entry) + " as a " + c.kind);
        TBInstallTestBundle own;
        TBInstallUI fresh;
        fresh.SetResourcesFolderForTesting(TBTestString(own.Resources()));
        std::string const path = own.Resources() + "/" + c.entry;
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p \"$(dirname '" + path + "')\""), 0);
        if (std::string(c.kind) == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else if (std::string(c.kind) == "file")
            TBTestWriteFile(path, "x");
        else
            ASSERT_EQ(symlink("nowhere", path.c_str()), 0);
        EXPECT_EQ(InstallToItsEnd(fresh), 1u);
        EXPECT_EQ(TBTestErrorId(), "CheckBundleFolder.NotAFolder");
        EXPECT_EQ(TBTestErrorArg(0), own.Resources() + "/" + c.named);
        EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()).find("Error ["), std::string::npos)
            << TBTestUTF8(TBError::GetCurrent().GetMessage());
        EXPECT_EQ(own.ListRoot(""), "");
    }
}

TEST_F(TBInstallUITest, TheInstallersOwnNamesAreReservedInTheBundle)
{
    // An update keeps the earlier application beside the new one under such a name: the bundle's
    // entry went into the backup, was reported installed and then removed with it, and a failed
    // update put it back as the "earlier" application. A safe write beside an entry of the form
    // of its temporary files took it for a killed writer's and removed it.
    struct Case
    {
        char const* file;  // written below the resources
        char const* named; // below the resources
    };
    Case const cases[] = {
        {"Installs/Applications/.Foo.app.tb-old/Contents/x", "Installs/Applications/.Foo.app.tb-old"},
        {"Installs/Applications/.Foo.app.tb-gone/Contents/x", "Installs/Applications/.Foo.app.tb-gone"},
        {"Installs/Applications/.Foo.app.tb-old", "Installs/Applications/.Foo.app.tb-old"},
        {"Installs/Library/Internet Plug-Ins/.Bar.plugin.tb-old/p",
         "Installs/Library/Internet Plug-Ins/.Bar.plugin.tb-old"},
        // The name a new application is written under before it takes its own.
        {"Installs/Applications/.Foo.app.tb-new/Contents/x", "Installs/Applications/.Foo.app.tb-new"},
        {"Installs/Applications/Foo.app/Contents/.Helper.app.tb-new/x",
         "Installs/Applications/Foo.app/Contents/.Helper.app.tb-new"},
        // The mark of a new application that is not yet committed.
        {"Installs/Applications/.Foo.app.tb-fresh", "Installs/Applications/.Foo.app.tb-fresh"},
        {"Installs/Applications/Foo.app/Contents/.tb-0a1b2c3d-00112233aabb",
         "Installs/Applications/Foo.app/Contents/.tb-0a1b2c3d-00112233aabb"},
        {"Installs/Applications/Foo.app/.tb-0a1b2c3d-x/y", "Installs/Applications/Foo.app/.tb-0a1b2c3d-x"},
        {"Installs/Library/Internet Plug-Ins/Bar.plugin/.tb-89abcdef-",
         "Installs/Library/Internet Plug-Ins/Bar.plugin/.tb-89abcdef-"},
    };
    FailingLauncher launcher;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.file);
        TBInstallTestBundle own;
        TBInstallUI fresh;
        fresh.SetResourcesFolderForTesting(TBTestString(own.Resources()));
        own.WriteRoot("/Applications/Foo.app/Contents/x", "earlier");
        own.WriteResource("Installs/Applications/Foo.app/Contents/x", "new");
        own.WriteResource(c.file, "reserved");
        std::string const before = TBInstallTestTree(own.Root());
        EXPECT_EQ(InstallToItsEnd(fresh), 1u);
        EXPECT_EQ(TBTestErrorId(), "ListTree.ReservedName");
        EXPECT_EQ(TBTestErrorArg(0), own.Resources() + "/" + c.named);
        EXPECT_EQ(TBInstallTestTree(own.Root()), before);
        EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()).find("Error ["), std::string::npos);
    }
    // The download list's paths: refused before the installation starts.
    for (char const* path :
         {"/Applications/.Foo.app.tb-old/Contents/x", "/Applications/.Foo.app.tb-new/Contents/x",
          "/Applications/.Foo.app.tb-fresh", "/usr/local/bin/.tb-0a1b2c3d-00112233aabb"})
    {
        SCOPED_TRACE(path);
        WriteList(TBInstallTestRecord("http://127.0.0.1:1/x", path, "plain", 1));
        TBTestClearErrors();
        EXPECT_EQ(installer.StartInstall(), 1u);
        EXPECT_EQ(TBTestErrorId(), "ReadDownloadList.ReservedName");
        EXPECT_FALSE(installer.IsRunning());
    }
}

TEST_F(TBInstallUITest, AnEarlierVersionThatCannotBeRemovedLeavesTheUpdateComplete)
{
    // With 32 descriptors free, removing an earlier version 400 folders deep failed after the new
    // version had taken its name: the update was reported failed though it was complete. It is
    // reported complete, and the next run removes what was left of the earlier version.
    constexpr int kDepth = 400;
    constexpr int kFree = 32;
    std::string deep = "/Applications/Foo.app/Contents";
    for (int i = 0; i < kDepth; i++)
        deep += "/d";
    bundle.WriteRoot(deep + "/old", "old");
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/new", "new");
    // The privileged step fails as well: its account must not be what the run ends with.
    FailingLauncher launcher;
    {
        // Free means free: the descriptors earlier tests closed below the highest one are taken.
        struct Holes
        {
            std::vector<int> taken;
            Holes()
            {
                int const highest = TBTestHighestDescriptor();
                for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                {
                    if (fd > highest)
                    {
                        close(fd);
                        break;
                    }
                    taken.push_back(fd);
                }
            }
            ~Holes()
            {
                for (int fd : taken)
                    close(fd);
            }
        } holes;
        TBTestDescriptorLimit limit(TBTestDescriptorLimit::Leaving(kFree));
        ASSERT_TRUE(Install());
    }
    EXPECT_FALSE(window.failed) << window.errorId << " " << window.errorArg;
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "new\n");
    // The premise: the removal did fail.
    EXPECT_EQ(bundle.ListRoot("/Applications"), ".Foo.app.tb-gone\nFoo.app\n");

    window.ends = 0;
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId << " " << window.errorArg;
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/new"), "new");
}

TEST_F(TBInstallUITest, OneInstallationAtATime)
{
    // A download that waits for the test: the installation is surely still running.
    TBHttpTest::TBHttpTestServer gated;
    ASSERT_TRUE(gated.Start());
    WriteList(TBInstallTestRecord(gated.Url("/bytes?n=20000&gate=g1&at=100"), "/x.bin", "plain", 20000));
    ASSERT_EQ(installer.StartInstall(), 0u);
    EXPECT_TRUE(installer.IsRunning());
    TBTestClearErrors();
    EXPECT_EQ(installer.StartInstall(), 1u);
    EXPECT_EQ(TBTestErrorId(), "StartInstall.AlreadyRunning");
    TBStreamBufferMemory answer;
    ASSERT_EQ(TBHttpClient::Get(TBTestString(gated.Url("/open?key=g1")), answer, R<TBStreamCallback>()), 0u);
    // Deleting the thread waits for its end.
    EXPECT_EQ(installer.DeleteThread(), 0u);
    EXPECT_FALSE(installer.IsRunning());
    TBEventSource::ProcessPosted();
    EXPECT_EQ(window.ends, 1);
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_EQ(bundle.ReadRoot("/x.bin").size(), 20000u);
    // And then the next may start.
    window.ends = 0;
    WriteList("");
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed);
}

TEST_F(TBInstallUITest, AnInstallationBelowARootAnotherOneHoldsIsRefused)
{
    // Another run holds the root, in the middle of an update: its new application stands, its
    // backup beside it. A second run that went ahead would put that backup back (and remove the
    // other's new application); it is refused, naming the root, and changes nothing.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new");
    bundle.WriteRoot("/Applications/Foo.app/Contents/x", "the other run's");
    bundle.WriteRoot("/Applications/.Foo.app.tb-old/Contents/x", "earlier");
    std::string const before = TBInstallTestTree(bundle.Root());
    TBFolderDescriptor other;
    ASSERT_EQ(other.Open(TBFilePath(TBTestString(bundle.Root()))), 0);
    ASSERT_EQ(other.TryLock(), 0);
    EXPECT_EQ(FailedInstall(), "Install.RootBusy");
    float progress = 0.0f;
    EXPECT_EQ(installer.GetProgress(progress), 1u);
    EXPECT_EQ(TBTestErrorArg(0), bundle.Root());
    EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
    // Once the other has ended, an installation goes ahead (and restores what it left).
    other.Close();
    window.ends = 0;
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/x"), "new");
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
}

TEST_F(TBInstallUITest, ProgressIsTheShareOfAllBytes)
{
    struct Case
    {
        u64 done;
        u64 total;
        float expected;
    };
    Case const cases[] = {
        {0, 0, 0.0f}, // nothing to count
        {1, 4, 0.25f},
        {u64(3) << 32, u64(4) << 32, 0.75f}, // past 32 bits
        {5, 4, 1.25f},                       // a size line that understates the object
    };
    for (Case const& c : cases)
    {
        installer.SetProgress(c.done, c.total);
        float value = -1.0f;
        EXPECT_EQ(installer.GetProgress(value), 0u);
        EXPECT_EQ(value, c.expected);
    }
    TBEventSource::ProcessPosted();
    // Posted once while the first was still waiting.
    EXPECT_EQ(window.progress.size(), 1u);
}

TEST_F(TBInstallUITest, CleanupAndPlugInStepKeepToTheRoot)
{
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/new", "new");
    bundle.WriteResource("Installs/Applications/Baz.app/Contents/x", "x");
    bundle.WriteResource("Installs/Applications/Other/y", "y"); // not a target name
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Old.plugin/Contents/q", "q");
    // What an earlier installation left: a folder, a dangling plug-in link, and a plain file
    // named like an application, which is none of the installer's business.
    bundle.WriteRoot("/Applications/Foo.app/Contents/stale", "stale");
    bundle.WriteRoot("/Applications/Baz.app", "a file");
    bundle.WriteRoot("/Applications/Other/keep", "keep");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + bundle.Root() + "/Library/Internet Plug-Ins'"), 0);
    std::string const oldLink = bundle.Root() + "/Library/Internet Plug-Ins/Old.plugin";
    ASSERT_EQ(symlink("/nowhere/Old.plugin", oldLink.c_str()), 0);

    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    EXPECT_TRUE(installer.HasExistingTargets());
    EXPECT_TRUE(installer.HasPlugins());
    ASSERT_EQ(installer.DoCleanup(), 0u);
    EXPECT_FALSE(installer.HasExistingTargets());
    // The earlier targets wait beside their places until the new ones are complete.
    EXPECT_TRUE(installer.HasBackups());
    EXPECT_EQ(bundle.ReadRoot("/Applications/.Foo.app.tb-old/Contents/stale"), "stale");
    EXPECT_EQ(TBInstallTestLinkText(bundle.Root() + "/Library/Internet Plug-Ins/.Old.plugin.tb-old"),
              "/nowhere/Old.plugin");
    ASSERT_EQ(installer.DoCommit(), 0u);
    EXPECT_FALSE(installer.HasBackups());
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Baz.app\nOther\n");
    EXPECT_FALSE(TBInstallTestIsLink(oldLink));
    EXPECT_EQ(bundle.ListRoot("/Library/Internet Plug-Ins"), "");

    // The plug-ins go inside the first application listed (Baz.app), then get their links.
    ASSERT_EQ(installer.DoInstallApplication(), 1u); // Baz.app is a file in the root
    ASSERT_EQ(unlink((bundle.Root() + "/Applications/Baz.app").c_str()), 0);
    ASSERT_EQ(installer.DoInstallApplication(), 0u) << TBTestErrorId();
    std::string const inside =
        "/Applications/Baz.app/Resources/Library/Internet Plug-Ins/Bar.plugin/Contents/p";
    EXPECT_EQ(bundle.ReadRoot(inside), "plug");
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/new"), "new");
    EXPECT_EQ(bundle.ReadRoot("/Applications/Other/keep"), "keep");
    ASSERT_EQ(installer.DoInstallPlugin(), 0u) << TBTestErrorId();
    std::string const link = bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin";
    ASSERT_TRUE(TBInstallTestIsLink(link));
    EXPECT_EQ(TBTestReadFile(link + "/Contents/p"), "plug");
    char target[4096];
    ssize_t n = readlink(link.c_str(), target, sizeof target);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(target, size_t(n)),
              bundle.Root() + "/Applications/Baz.app/Resources/Library/Internet Plug-Ins/Bar.plugin");
    // Run again over its own links: they give way to new ones.
    ASSERT_EQ(installer.DoInstallPlugin(), 0u) << TBTestErrorId();

    // The cleanup now takes the application folders and the links into them away.
    ASSERT_EQ(installer.DoCleanup(), 0u);
    EXPECT_FALSE(TBInstallTestIsLink(link));
    ASSERT_EQ(installer.DoCommit(), 0u);
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Other\n");

    // Never through a link on the way: an application folder outside the root stays.
    bundle.Write(bundle.Outside() + "/Foo.app/precious", "precious");
    ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "/Applications'"), 0);
    ASSERT_EQ(symlink(bundle.Outside().c_str(), (bundle.Root() + "/Applications").c_str()), 0);
    TBTestClearErrors();
    EXPECT_EQ(installer.DoCleanup(), 1u);
    EXPECT_EQ(TBTestErrorId(), "CheckTargetFolders.Link");
    EXPECT_EQ(TBTestReadFile(bundle.Outside() + "/Foo.app/precious"), "precious");
}

TEST_F(TBInstallUITest, ALinkAtATargetGoesAsideWhateverItPointsAt)
{
    // A link at the place of an application or a plug-in, left by an earlier installation or
    // made by hand: one that pointed nowhere or to a file blocked every installation, which then
    // found a link on its way into the new target.
    bundle.Write(bundle.Outside() + "/file", "outside file");
    bundle.Write(bundle.Outside() + "/Foo.app/Contents/x", "outside folder");
    std::string const outside = TBInstallTestTree(bundle.Outside());
    struct Case
    {
        char const* what;
        std::string text;
    };
    std::vector<Case> const cases = {
        {"dangling", bundle.Outside() + "/nowhere"},
        {"relative and dangling", "Gone.app"},
        {"to a file", bundle.Outside() + "/file"},
        {"to a folder", bundle.Outside() + "/Foo.app"},
    };
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new");
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir -p '" + bundle.Root() +
                                     "/Applications'"),
                  0);
        ASSERT_EQ(symlink(c.text.c_str(), (bundle.Root() + "/Applications/Foo.app").c_str()), 0);
        window.ends = 0;
        ASSERT_TRUE(Install());
        EXPECT_FALSE(window.failed) << window.errorId;
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
        EXPECT_FALSE(TBInstallTestIsLink(bundle.Root() + "/Applications/Foo.app"));
        EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/x"), "new");
        EXPECT_EQ(TBInstallTestTree(bundle.Outside()), outside);

        // A plug-in's place, for the plug-in step that copies it when no application comes.
        TBInstallTestBundle own;
        TBInstallUI fresh;
        fresh.SetResourcesFolderForTesting(TBTestString(own.Resources()));
        own.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
        std::string const plugins = own.Root() + "/Library/Internet Plug-Ins";
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + plugins + "'"), 0);
        ASSERT_EQ(symlink(c.text.c_str(), (plugins + "/Bar.plugin").c_str()), 0);
        ASSERT_EQ(fresh.ReadInstallRoot(), 0u);
        TBTestClearErrors();
        EXPECT_TRUE(fresh.HasExistingTargets());
        ASSERT_EQ(fresh.DoCleanup(), 0u) << TBTestErrorId();
        EXPECT_FALSE(fresh.HasExistingTargets());
        ASSERT_EQ(fresh.DoInstallPlugin(), 0u) << TBTestErrorId();
        ASSERT_EQ(fresh.DoCommit(), 0u) << TBTestErrorId();
        EXPECT_EQ(own.ListRoot("/Library/Internet Plug-Ins"), "Bar.plugin\n");
        EXPECT_EQ(own.ReadRoot("/Library/Internet Plug-Ins/Bar.plugin/Contents/p"), "plug");
        EXPECT_EQ(TBInstallTestTree(bundle.Outside()), outside);
    }
}

TEST_F(TBInstallUITest, WithoutAnApplicationThePlugInFilesAreCopied)
{
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/Sub/q", "q");
    ASSERT_EQ(installer.DoInstallPlugin(), 0u) << TBTestErrorId();
    EXPECT_EQ(bundle.ReadRoot("/Library/Internet Plug-Ins/Bar.plugin/Contents/p"), "plug");
    EXPECT_EQ(bundle.ReadRoot("/Library/Internet Plug-Ins/Bar.plugin/Contents/Sub/q"), "q");
    // And the installation itself leaves them to the step.
    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "/Library'"), 0);
    ASSERT_EQ(installer.DoInstallApplication(), 0u);
    EXPECT_EQ(bundle.ListRoot(""), "");
}

TEST_F(TBInstallUITest, LinksInTheTreeArriveAsLinks)
{
    // A library with its versioned name, a framework's "Current" folder link and a link that
    // points nowhere: each is installed as the link it is, and what a linked folder holds
    // arrives once, under its real folder.
    std::string const app = "Installs/Applications/Foo.app/Contents";
    std::string const plugin = "Installs/Library/Internet Plug-Ins/Bar.plugin/Contents";
    bundle.WriteResource(app + "/lib/libfoo.so.1", "library");
    bundle.WriteResource(app + "/versions/A/data", "data");
    bundle.WriteResource(plugin + "/p.so.2", "plug");
    struct Case
    {
        std::string link; // in the bundle's resources
        std::string text;
        std::string target; // below the root
    };
    std::vector<Case> const cases = {
        {app + "/lib/libfoo.so", "libfoo.so.1", "/Applications/Foo.app/Contents/lib/libfoo.so"},
        {app + "/versions/Current", "A", "/Applications/Foo.app/Contents/versions/Current"},
        {app + "/dangling", "gone/nowhere", "/Applications/Foo.app/Contents/dangling"},
        {app + "/shared/Current", "../versions/A", "/Applications/Foo.app/Contents/shared/Current"},
        {plugin + "/p.so", "p.so.2",
         "/Applications/Foo.app/Resources/Library/Internet Plug-Ins/Bar.plugin/Contents/p.so"},
    };
    for (Case const& c : cases)
    {
        std::string const path = bundle.Resources() + "/" + c.link;
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p \"$(dirname '" + path + "')\""), 0);
        ASSERT_EQ(symlink(c.text.c_str(), path.c_str()), 0) << path;
    }
    EXPECT_TRUE(installer.HasPlugins());
    // The plug-in step would run this program: the installation's own part runs alone.
    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    ASSERT_EQ(installer.DoInstallApplication(), 0u) << TBTestErrorId();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.link);
        EXPECT_TRUE(TBInstallTestIsLink(bundle.Root() + c.target));
        EXPECT_EQ(TBInstallTestLinkText(bundle.Root() + c.target), c.text);
    }
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/lib/libfoo.so"), "library");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "dangling\nlib\nshared\nversions\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents/versions"), "A\nCurrent\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents/shared"), "Current\n");
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/shared/Current/data"), "data");

    // Without an application the plug-in step copies the plug-in, its links as links.
    ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Resources() + "/Installs/Applications'"), 0);
    ASSERT_EQ(installer.DoInstallPlugin(), 0u) << TBTestErrorId();
    std::string const alone = bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin/Contents/p.so";
    EXPECT_TRUE(TBInstallTestIsLink(alone));
    EXPECT_EQ(TBInstallTestLinkText(alone), "p.so.2");
    EXPECT_EQ(TBTestReadFile(alone), "plug");
}

TEST_F(TBInstallUITest, ALinkThatLeavesItsFolderIsRefused)
{
    // The links of the tree are made by a step that may run as root: one that names an absolute
    // place, or leads out of its application or plug-in folder (also through another link of the
    // tree), is refused with a record that names it, and nothing is made in its place.
    std::string const app = "Installs/Applications/Foo.app";
    std::string const plugin = "Installs/Library/Internet Plug-Ins/Bar.plugin";
    struct Case
    {
        std::string link; // in the bundle's resources
        std::string text;
        bool application; // else the plug-in alone, copied by the plug-in step
    };
    std::vector<Case> const cases = {
        {app + "/Contents/hostname", "/etc/hostname", true},
        {app + "/Contents/up", "../..", true},
        {app + "/Contents/far", "../../../../../../../../etc", true},
        {app + "/Contents/a/b/c", "../../../../Other.app", true},
        {app + "/Contents/through", "self/..", true}, // self: Foo.app itself, which is inside
        {"Installs/Applications/Bad.app", "Foo.app", true},
        {plugin + "/Contents/hostname", "/etc/hostname", false},
        {plugin + "/Contents/up", "../../Other.plugin", false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.link + " -> " + c.text);
        TBInstallTestBundle own;
        TBInstallUI fresh;
        fresh.SetResourcesFolderForTesting(TBTestString(own.Resources()));
        if (c.application)
            own.WriteResource(app + "/Contents/x", "x");
        own.WriteResource(plugin + "/Contents/p", "p");
        // A link that stays inside: the way "self/.." takes.
        if (c.application)
        {
            ASSERT_EQ(symlink("..", (own.Resources() + "/" + app + "/Contents/self").c_str()), 0);
        }
        std::string const path = own.Resources() + "/" + c.link;
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p \"$(dirname '" + path + "')\""), 0);
        ASSERT_EQ(symlink(c.text.c_str(), path.c_str()), 0);
        ASSERT_EQ(fresh.ReadInstallRoot(), 0u);
        TBTestClearErrors();
        EXPECT_EQ(c.application ? fresh.DoInstallApplication() : fresh.DoInstallPlugin(), 1u);
        EXPECT_EQ(TBTestErrorId(), "CheckLink.Outside");
        EXPECT_EQ(TBTestErrorArg(0), path);
        std::string const target = own.Root() + c.link.substr(std::string("Installs").size());
        struct stat st;
        EXPECT_NE(lstat(target.c_str(), &st), 0);
    }
}

namespace
{
// Links are made through here: a test may act just before one, as another process could.
std::function<void()> g_beforeLink;

void BeforeLink()
{
    std::function<void()> hook = g_beforeLink;
    g_beforeLink = nullptr;
    if (hook)
        hook();
}
} // namespace

extern "C" int symlink(char const* text, char const* path)
{
    static auto real = reinterpret_cast<int (*)(char const*, char const*)>(dlsym(RTLD_NEXT, "symlink"));
    BeforeLink();
    return real(text, path);
}

extern "C" int symlinkat(char const* text, int folder, char const* name)
{
    static auto real =
        reinterpret_cast<int (*)(char const*, int, char const*)>(dlsym(RTLD_NEXT, "symlinkat"));
    BeforeLink();
    return NoteChange(real(text, folder, name));
}

TEST_F(TBInstallUITest, ThePlugInStepLinksInTheFolderItChecked)
{
    // The step runs as root over folders the user may own: just before each link is made, the
    // plug-ins folder is moved away and a link to elsewhere put in its place. The link goes
    // into the folder that was checked, never through the swapped-in link; and as the link is
    // then not where its path leads, the step fails.
    std::string const plugins = "/Library/Internet Plug-Ins";
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    ASSERT_EQ(symlink("p", (bundle.Resources() + "/Installs" + plugins + "/Bar.plugin/Contents/q").c_str()),
              0);
    struct Case
    {
        char const* what;
        bool application;
        std::string made; // below the moved plug-ins folder
    };
    std::vector<Case> const cases = {
        {"the plug-in's link into the application", true, "/Bar.plugin"},
        // Written under its staging name, which it takes once whole, in the folder checked: the
        // step's final check comes after its commit.
        {"a link of the plug-in copied without an application", false, "/Bar.plugin/Contents/q"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' '" + bundle.Outside() + "' '" +
                                     bundle.Temp("moved") + "' '" + bundle.Resources() +
                                     "/Installs/Applications'"),
                  0);
        if (c.application)
            bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
        // Outside, the folders a link made by path would land in.
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + bundle.Root() + plugins + "' '" + bundle.Outside() +
                                     (c.application ? "" : "/Bar.plugin/Contents") + "'"),
                  0);
        std::string const outside = TBInstallTestTree(bundle.Outside());
        g_beforeLink = [&]
        {
            ASSERT_EQ(rename((bundle.Root() + plugins).c_str(), bundle.Temp("moved").c_str()), 0);
            ASSERT_EQ(symlink(bundle.Outside().c_str(), (bundle.Root() + plugins).c_str()), 0);
        };
        TBTestClearErrors();
        EXPECT_EQ(installer.DoInstallPlugin(), 1u);
        EXPECT_EQ(TBTestErrorId(), "CheckTargetFolders.Link");
        EXPECT_FALSE(g_beforeLink); // the swap happened
        EXPECT_TRUE(TBInstallTestIsLink(bundle.Temp("moved") + c.made));
        EXPECT_EQ(TBInstallTestTree(bundle.Outside()), outside);
    }
    g_beforeLink = nullptr;
}

TEST_F(TBInstallUITest, WhatThePlugInStepMadeIsOnDiskWhenItSucceeds)
{
    // The commit that follows the step removes what the step's links and copies replaced: they
    // must be on disk before the step reports its success, put there at once.
    std::string const contents = "Installs/Library/Internet Plug-Ins/Bar.plugin/Contents";
    bundle.WriteResource(contents + "/p", "plug");
    ASSERT_EQ(symlink("p", (bundle.Resources() + "/" + contents + "/q").c_str()), 0);
    std::string const plugin = bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin";
    for (bool application : {true, false})
    {
        SCOPED_TRACE(application ? "a link into the application" : "a copy without an application");
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "/Library' '" + bundle.Resources() +
                                     "/Installs/Applications'"),
                  0);
        if (application)
            bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
        ResetChanges();
        g_fileSystemSyncs = 0;
        TBTestClearErrors();
        ASSERT_EQ(installer.DoInstallPlugin(), 0u) << TBTestErrorId();
        EXPECT_TRUE(ChangesSynced());
        EXPECT_EQ(g_fileSystemSyncs.load(), 1);
        EXPECT_EQ(TBInstallTestIsLink(plugin), application);
        EXPECT_EQ(TBInstallTestLinkText(plugin + "/Contents/q"), application ? "" : "p");
    }
}

namespace
{
// Called after each read of a link's text with the link's path: a test may act right after the
// read, as another process could.
std::function<void(std::string const&)> g_afterReadLink;
} // namespace

extern "C" ssize_t readlink(char const* path, char* buffer, size_t size)
{
    static auto real =
        reinterpret_cast<ssize_t (*)(char const*, char*, size_t)>(dlsym(RTLD_NEXT, "readlink"));
    ssize_t const n = real(path, buffer, size);
    int const error = errno;
    if (std::function<void(std::string const&)> hook = g_afterReadLink)
        hook(path);
    errno = error;
    return n;
}

TEST_F(TBInstallUITest, ThePlugInStepMakesTheLinkItChecked)
{
    // The step runs as root over a bundle its writer may change meanwhile: right after the link
    // is read for its check, it is made to point outside the plug-in. The link made is the one
    // that was checked.
    std::string const contents =
        bundle.Resources() + "/Installs/Library/Internet Plug-Ins/Bar.plugin/Contents";
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    std::string const link = contents + "/q";
    ASSERT_EQ(symlink("p", link.c_str()), 0);
    int reads = 0;
    g_afterReadLink = [&](std::string const& path)
    {
        if (path != link || reads++ > 0)
            return;
        std::string const swapped = contents + "/swapped";
        ASSERT_EQ(symlink("/etc/hostname", swapped.c_str()), 0);
        ASSERT_EQ(rename(swapped.c_str(), link.c_str()), 0);
    };
    TBTestClearErrors();
    u32 const result = installer.DoInstallPlugin();
    g_afterReadLink = nullptr;
    EXPECT_GE(reads, 1);
    EXPECT_EQ(TBInstallTestLinkText(link), "/etc/hostname"); // the swap happened
    ASSERT_EQ(result, 0u) << TBTestErrorId();
    EXPECT_EQ(TBInstallTestLinkText(bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin/Contents/q"), "p");
}

namespace
{
// An application of an earlier version and, in the bundle, its next version.
void WriteVersions(TBInstallTestBundle& bundle, std::string const& name)
{
    std::string const old = "/Applications/" + name + "/Contents/";
    bundle.WriteRoot(old + "common", "old common");
    bundle.WriteRoot(old + "old-only", "old only");
    ASSERT_EQ(symlink("common", (bundle.Root() + old + "lib").c_str()), 0);
    std::string const next = "Installs/Applications/" + name + "/Contents/";
    bundle.WriteResource(next + "common", "new common");
    bundle.WriteResource(next + "new-only", TBInstallTestData(50000, 9));
}
} // namespace

TEST_F(TBInstallUITest, AFailedUpdateKeepsTheEarlierApplication)
{
    ASSERT_TRUE(bundle.StartServer());
    std::string const data = TBInstallTestData(100000, 8);
    bundle.Serve("data.bin", data);
    WriteVersions(bundle, "Foo.app");
    WriteVersions(bundle, "Baz.app");
    std::string const before = TBInstallTestTree(bundle.Root());

    // The server is gone, answers 404 or drops the connection; a later record or the copy of the
    // bundle's files fails after the first new files were written.
    std::string const record = "/Applications/Foo.app/Contents/data.bin";
    std::string const good = TBInstallTestRecord(bundle.Url("/data.bin"), record, "plain", data.size());
    struct Case
    {
        char const* name;
        std::string list;
    };
    std::vector<Case> const cases = {
        {"unreachable", TBInstallTestRecord("http://127.0.0.1:1/data.bin", record, "plain", 1)},
        {"missing", TBInstallTestRecord(bundle.Url("/nothing.bin"), record, "plain", 1)},
        {"dropped", TBInstallTestRecord(bundle.Url("/data.bin?drop=5000"), record, "plain", 1)},
        {"a later record", good + TBInstallTestRecord(bundle.Url("/data.bin"), record + "/x", "plain", 1)},
        // A folder where the bundle's file goes.
        {"copy", good + TBInstallTestRecord(bundle.Url("/data.bin"),
                                            "/Applications/Baz.app/Contents/common/x", "plain", 1)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        FailedInstall(c.list);
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
        EXPECT_FALSE(installer.HasBackups());
    }

    // And an update that works replaces both, leaving nothing of the earlier version.
    WriteList(good);
    window.ends = 0;
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Baz.app\nFoo.app\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "common\ndata.bin\nnew-only\n");
    EXPECT_EQ(bundle.ReadRoot("/Applications/Baz.app/Contents/common"), "new common");
    EXPECT_EQ(bundle.ReadRoot(record), data);
}

TEST_F(TBInstallUITest, DownloadsBesideTheTargetsEndOldOrNewWithTheApplication)
{
    // Downloads beside the targets took their places before the copies, and nothing put back
    // what they replaced: after a failure or a cancel the application was the earlier one and
    // those files the new ones. They end old with the application, where there were files before
    // them and where there were none, and new with it after a success.
    ASSERT_TRUE(bundle.StartServer());
    std::string const data = TBInstallTestData(4000, 31);
    bundle.Serve("d.bin", data);
    // As many downloads as may wait for their sync together (an eighth of the descriptors the
    // process may open): they take their places before the next one is fetched.
    rlim_t const descriptors = TBTestDescriptorLimit::Leaving(96);
    int const kBeside = int(descriptors / 8);
    TBTestDescriptorLimit limit(descriptors);
    std::string good;
    for (int i = 0; i < kBeside; i++)
        good += TBInstallTestRecord(bundle.Url("/d.bin"), "/Library/Data/d" + std::to_string(i), "plain",
                                    data.size());
    struct Ending
    {
        char const* what;
        std::string list;
        bool cancel; // at the commit's check, once everything is in place
        char const* error;
    };
    std::vector<Ending> const endings = {
        {"a later download fails",
         good + TBInstallTestRecord(bundle.Url("/none.bin"), "/Library/Data/e", "plain", 1), false,
         "OpenURL.HttpStatus"},
        // A folder where the bundle's file goes.
        {"a later copy fails",
         good +
             TBInstallTestRecord(bundle.Url("/d.bin"), "/Applications/Foo.app/Contents/common/x", "plain", 1),
         false, nullptr},
        {"a cancel", good, true, "Install.Canceled"},
    };
    struct Reset
    {
        ~Reset() { TBInstallUI::SetTargetCheckedHookForTesting(nullptr); }
    } reset;
    for (Ending const& e : endings)
    {
        for (bool const existed : {true, false})
        {
            SCOPED_TRACE(std::string(e.what) + (existed ? ", over earlier files" : ", at free names"));
            ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir '" + bundle.Root() + "'"),
                      0);
            WriteVersions(bundle, "Foo.app");
            for (int i = 0; existed && i < kBeside; i++)
                bundle.WriteRoot("/Library/Data/d" + std::to_string(i), "old " + std::to_string(i));
            std::string const before = TBInstallTestTree(bundle.Root());
            TBInstallUI::SetTargetCheckedHookForTesting(
                [&](TBString const& step, TBString const&)
                {
                    if (e.cancel && step == TBInstallUI::kStepCommit)
                        installer.Cancel();
                });
            WriteList(e.list);
            std::string const error = FailedInstall();
            if (e.error)
            {
                EXPECT_EQ(error, e.error);
            }
            // As the failure is told.
            for (int i = 0; i < kBeside; i++)
            {
                std::string const path = "/Library/Data/d" + std::to_string(i);
                if (existed)
                    EXPECT_EQ(bundle.ReadRoot(path), "old " + std::to_string(i)) << path;
                else
                    EXPECT_FALSE(std::filesystem::exists(bundle.Root() + path)) << path;
            }
            EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "common\nlib\nold-only\n");
            EXPECT_FALSE(installer.HasBackups());
            // And once the window has ended.
            installer.OnButton(R<TBObject>(), TBEvent(), R<TBObject>());
            EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
        }
    }
    TBInstallUI::SetTargetCheckedHookForTesting(nullptr);
    WriteList(good);
    window.ends = 0;
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    for (int i = 0; i < kBeside; i++)
        EXPECT_EQ(bundle.ReadRoot("/Library/Data/d" + std::to_string(i)), data);
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/common"), "new common");
    std::string found;
    TBTestRun({"/usr/bin/find", bundle.Root(), "-name", ".*tb-*"}, found);
    EXPECT_EQ(found, "");
}

TEST_F(TBInstallUITest, AFailedUpdatesRestoreIsOnDiskBeforeTheFailureIsTold)
{
    // The restore renamed the earlier version back with no sync: a power cut shortly after the
    // failure could keep the move aside and lose the rename back. The restore's changes are put
    // on disk by one sync before the installation ends.
    ASSERT_TRUE(bundle.StartServer());
    bundle.Serve("data.bin", "data");
    std::string const record = "/Applications/Foo.app/Contents/data.bin";
    struct Case
    {
        char const* name;
        std::string list;
    };
    std::vector<Case> const cases = {
        {"a download fails", TBInstallTestRecord(bundle.Url("/nothing.bin"), record, "plain", 1)},
        // A folder where the bundle's file goes.
        {"a copy fails",
         TBInstallTestRecord(bundle.Url("/data.bin"), "/Applications/Foo.app/Contents/common/x", "plain", 4)},
    };
    struct Reset
    {
        ~Reset() { TBInstallUI::SetTargetCheckedHookForTesting(nullptr); }
    } reset;
    int syncsBefore = -1;
    TBInstallUI::SetTargetCheckedHookForTesting(
        [&](TBString const& step, TBString const&)
        {
            // The last restore is the failure's (the cleanup's comes first).
            if (step != TBInstallUI::kStepRestore)
                return;
            ResetChanges();
            syncsBefore = g_fileSystemSyncs.load();
        });
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "/Applications'"), 0);
        WriteVersions(bundle, "Foo.app");
        std::string const before = TBInstallTestTree(bundle.Root());
        syncsBefore = -1;
        FailedInstall(c.list);
        ASSERT_GE(syncsBefore, 0);
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
        EXPECT_TRUE(ChangesSynced());
        EXPECT_EQ(g_fileSystemSyncs.load() - syncsBefore, 1);
    }
}

TEST_F(TBInstallUITest, ACommitOverWhatIsNoLongerTheRunsFails)
{
    // Just before the commit of an update, someone else changes what the run made: puts the
    // backup back in the target's place (as a second installer's restore did), puts another
    // folder under the backup's name, or another folder in place of the new application. The
    // commit would report success over the earlier version or another folder, or remove a folder
    // that is not the earlier version; it fails instead, naming what changed.
    struct Case
    {
        char const* what;
        std::function<void(std::string const& applications)> change;
        char const* error;
        char const* named;
        bool old; // the earlier version stands whole at the end; else the other folder is kept
    };
    std::vector<Case> const cases = {
        {"backup put back",
         [&](std::string const& applications)
         {
             ASSERT_EQ(rename((applications + "/Foo.app").c_str(), bundle.Temp("aside").c_str()), 0);
             ASSERT_EQ(
                 rename((applications + "/.Foo.app.tb-old").c_str(), (applications + "/Foo.app").c_str()), 0);
         },
         "Install.BackupMoved", "/.Foo.app.tb-old", true},
        {"backup replaced",
         [&](std::string const& applications)
         {
             ASSERT_EQ(rename((applications + "/.Foo.app.tb-old").c_str(), bundle.Temp("aside").c_str()), 0);
             TBInstallTestBundle::Write(applications + "/.Foo.app.tb-old/another", "another");
         },
         "Install.BackupMoved", "/.Foo.app.tb-old", false},
        // The other folder is not the run's: the restore keeps it, and the earlier version under
        // its backup name.
        {"new application replaced",
         [&](std::string const& applications)
         {
             ASSERT_EQ(rename((applications + "/Foo.app").c_str(), bundle.Temp("aside").c_str()), 0);
             TBInstallTestBundle::Write(applications + "/Foo.app/another", "another");
         },
         "Install.TargetFolderMoved", "/Foo.app", false},
    };
    struct Reset
    {
        ~Reset() { TBInstallUI::SetTargetCheckedHookForTesting(nullptr); }
    } reset;
    std::string const applications = bundle.Root() + "/Applications";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + applications + "' '" + bundle.Temp("aside") + "'"), 0);
        WriteVersions(bundle, "Foo.app");
        std::string const old = TBInstallTestTree(applications + "/Foo.app");
        bool changed = false;
        TBInstallUI::SetTargetCheckedHookForTesting(
            [&](TBString const& step, TBString const& relative)
            {
                if (changed || step != TBInstallUI::kStepCommit || relative != u"/Applications/Foo.app")
                    return;
                changed = true;
                c.change(applications);
            });
        EXPECT_EQ(FailedInstall(), c.error);
        EXPECT_TRUE(changed);
        float progress = 0.0f;
        EXPECT_EQ(installer.GetProgress(progress), 1u);
        EXPECT_EQ(TBTestErrorArg(0), applications + c.named);
        if (c.old)
        {
            EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
            EXPECT_EQ(TBInstallTestTree(applications + "/Foo.app"), old);
        }
        else
        {
            // The other folder was not removed as if it were the earlier version.
            EXPECT_NE(TBInstallTestTree(applications).find("/another 7 "), std::string::npos);
        }
    }
}

TEST_F(TBInstallUITest, ACancelIsHonouredUntilTheCommitsFirstChange)
{
    // A cancel pressed after the last copy, while the commit's check walked to the targets, was
    // not looked at: the update committed and no "Install.Canceled" came back. Pressed once the
    // commit itself has begun, it is too late, and the installation says that it completed.
    struct Case
    {
        char const* what;
        int call; // the commit's walk at which the user cancels: 1 the check's, 2 the commit's
        bool canceled;
    };
    Case const cases[] = {
        {"while the commit's check walks", 1, true},
        {"once the commit has begun", 2, false},
    };
    struct Reset
    {
        ~Reset() { TBInstallUI::SetTargetCheckedHookForTesting(nullptr); }
    } reset;
    std::string const applications = bundle.Root() + "/Applications";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + applications + "'"), 0);
        WriteVersions(bundle, "Foo.app");
        std::string const before = TBInstallTestTree(bundle.Root());
        int calls = 0;
        TBInstallUI::SetTargetCheckedHookForTesting(
            [&](TBString const& step, TBString const&)
            {
                if (step == TBInstallUI::kStepCommit && ++calls == c.call)
                    installer.Cancel();
            });
        window.ends = 0;
        ASSERT_TRUE(Install());
        EXPECT_GE(calls, c.call);
        EXPECT_EQ(window.failed, c.canceled) << window.errorId;
        if (c.canceled)
        {
            EXPECT_EQ(window.errorId, "Install.Canceled");
            EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
        }
        else
        {
            EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "common\nnew-only\n");
            EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/common"), "new common");
        }
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
        EXPECT_FALSE(installer.HasBackups());
    }
}

namespace
{
// The test program as the bundle's own program, which runs the steps (this test program does
// not): a hard link keeps the bundle's path as its own, another file system needs a copy. Empty
// when it cannot be put there.
std::string PlaceStepProgram(TBInstallTestBundle& bundle)
{
    std::string const macos = bundle.Folder() + "/Contents/MacOS";
    std::string const program = macos + "/TBInstallTestProgram";
    if (TBTestTempDir::Run("mkdir -p '" + macos + "'") != 0)
        return std::string();
    if (link(TB_INSTALL_TEST_PROGRAM, program.c_str()) != 0 &&
        TBTestTempDir::Run("cp '" TB_INSTALL_TEST_PROGRAM "' '" + program + "'") != 0)
        return std::string();
    return program;
}
} // namespace

TEST_F(TBInstallUITest, ACancelWhileThePlugInStepWaitsForItsLauncherIsHonoured)
{
    // The plug-in step waits for its launcher, which asks for a password: the user cancels
    // meanwhile. The step runs to its end, then the update is rolled back instead of committed.
    std::string const program = PlaceStepProgram(bundle);
    ASSERT_FALSE(program.empty());
    // The launcher says it started, waits at a gate the test opens, then runs the step as the
    // program of the bundle (this test program does not run steps).
    std::string const started = bundle.Temp("launcher-started");
    std::string const gate = bundle.Temp("launcher-gate");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    std::string const launcher = bundle.Temp("launcher");
    TBInstallTestBundle::Write(launcher, "#!/bin/sh\ntouch '" + started + "'\n: < '" + gate +
                                             "'\nshift\nexec '" + program + "' \"$@\"\n");
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    struct Reset
    {
        ~Reset() { TBInstallUI::SetPrivilegeLauncherForTesting(TBFilePath()); }
    } reset;
    TBInstallUI::SetPrivilegeLauncherForTesting(TBFilePath(TBTestString(launcher)));

    // An earlier version of the application and of its plug-in's link.
    WriteVersions(bundle, "Foo.app");
    std::string const inside = "/Applications/Foo.app/Resources/Library/Internet Plug-Ins/Bar.plugin";
    bundle.WriteRoot(inside + "/Contents/p", "old plug");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + bundle.Root() + "/Library/Internet Plug-Ins'"), 0);
    ASSERT_EQ(symlink((bundle.Root() + inside).c_str(),
                      (bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin").c_str()),
              0);
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "new plug");
    std::string const before = TBInstallTestTree(bundle.Root());

    bool opened = false;
    ASSERT_TRUE(Install(
        [&]
        {
            if (opened || !std::filesystem::exists(started))
                return false;
            // Canceled first, then the step goes on: it is done before the run sees the cancel.
            installer.Cancel();
            int const fd = open(gate.c_str(), O_WRONLY | O_CLOEXEC);
            EXPECT_GE(fd, 0);
            if (fd >= 0)
                close(fd);
            opened = true;
            return true;
        }));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(window.failed);
    EXPECT_EQ(window.errorId, "Install.Canceled");
    EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
    EXPECT_FALSE(installer.HasBackups());
}

namespace
{
// Counts the ends of an installation it hears.
class EndSeen : public TBObject
{
    TB_CLASS(EndSeen, TBObject)

public:
    void OnEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { ends++; }
    int ends = 0;
};
} // namespace

TEST_F(TBInstallUITest, WhatThePlugInStepMadeGoesWithEveryEndingOfTheRun)
{
    // The plug-in step runs as a second program, whose own list of what it made dies with it: a
    // cancel or failure after it left the link it made where nothing stood (leading into the
    // application the window then removed) or, without an application, the whole plug-in with
    // its mark. Each ending leaves the root as it was before the run.
    std::string const program = PlaceStepProgram(bundle);
    ASSERT_FALSE(program.empty());
    // The launcher runs each step as the program of the bundle. After the plug-in step it says
    // so and waits at a gate the test opens; with "fail" it then tells the step failed, as a
    // launcher that lost the step's success would.
    std::string const done = bundle.Temp("step-done");
    std::string const gate = bundle.Temp("launcher-gate");
    std::string const ending = bundle.Temp("ending");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    std::string const launcher = bundle.Temp("launcher");
    TBInstallTestBundle::Write(launcher,
                               "#!/bin/sh\nshift\n'" + program + "' \"$@\"\n" +
                                   "if [ \"$1\" = /DoInstallPlugin ]; then\n  touch '" + done + "'\n  : < '" +
                                   gate + "'\n  if grep -q fail '" + ending +
                                   "'; then printf '\\n#TBInstallStepResult 1 10\\n<TBError/>'; fi\nfi\n");
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    struct Reset
    {
        ~Reset() { TBInstallUI::SetPrivilegeLauncherForTesting(TBFilePath()); }
    } reset;
    TBInstallUI::SetPrivilegeLauncherForTesting(TBFilePath(TBTestString(launcher)));

    enum Ending
    {
        kCancel,  // the installer's Cancel
        kClose,   // the window's close box (a termination request goes the same way), then its end
        kFailure, // the run fails after the step, then the window ends
    };
    struct Case
    {
        char const* name;
        Ending ending;
        bool update;
        bool application;
        // A first installation into a root without the plug-ins' folder, which the step makes.
        bool noPluginFolder;
    };
    std::vector<Case> cases;
    for (Ending e : {kCancel, kClose, kFailure})
        for (bool update : {false, true})
            for (bool application : {true, false})
                for (bool noPluginFolder : {false, true})
                    if (!update || !noPluginFolder)
                        cases.push_back({e == kCancel  ? "cancel"
                                         : e == kClose ? "close"
                                                       : "failure",
                                         e, update, application, noPluginFolder});
    std::string const inside = "/Applications/Foo.app/Resources/Library/Internet Plug-Ins/Bar.plugin";
    std::string const plugin = "/Library/Internet Plug-Ins/Bar.plugin";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.update ? ", update" : ", first installation") +
                     (c.application ? ", with an application" : ", plug-in alone") +
                     (c.noPluginFolder ? ", no plug-ins' folder" : ""));
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::remove_all(bundle.Resources() + "/Installs");
        ASSERT_EQ(TBTestTempDir::Run(
                      "mkdir -p '" + bundle.Root() + "/Applications'" +
                      (c.noPluginFolder ? "" : " '" + bundle.Root() + "/Library/Internet Plug-Ins'")),
                  0);
        bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "new plug");
        if (c.application)
            bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new x");
        if (c.update && c.application)
        {
            bundle.WriteRoot("/Applications/Foo.app/Contents/x", "old x");
            bundle.WriteRoot(inside + "/Contents/p", "old plug");
            ASSERT_EQ(symlink((bundle.Root() + inside).c_str(), (bundle.Root() + plugin).c_str()), 0);
        }
        else if (c.update)
        {
            bundle.WriteRoot(plugin + "/Contents/p", "old plug");
        }
        TBInstallTestBundle::Write(ending, c.ending == kFailure ? "fail" : "go");
        unlink(done.c_str());
        std::string const before = TBInstallTestTree(bundle.Root());

        // A window of its own: the close box is heard once per window.
        TBInstallUI run;
        run.SetResourcesFolderForTesting(TBTestString(bundle.Resources()));
        EndSeen seen;
        run.Connect(R<TBObject>(&seen), TBInstallUI::EventInstallEnd(), &EndSeen::OnEnd, R<TBObject>());
        TBTestClearErrors();
        ASSERT_EQ(run.StartInstall(), 0u) << TBTestErrorId();
        bool opened = false;
        ASSERT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                if (!opened && std::filesystem::exists(done))
                {
                    // The step has made what it makes: the ending comes before the run goes on.
                    EXPECT_NE(TBInstallTestTree(bundle.Root()), before);
                    if (c.ending == kCancel)
                        run.Cancel();
                    else if (c.ending == kClose)
                        run.OnClose(R<TBObject>(), TBEvent(), R<TBObject>());
                    int const fd = open(gate.c_str(), O_WRONLY | O_CLOEXEC);
                    EXPECT_GE(fd, 0);
                    if (fd >= 0)
                        close(fd);
                    opened = true;
                }
                return seen.ends > 0 && !run.IsRunning();
            }));
        EXPECT_TRUE(opened);
        float progress = 0.0f;
        EXPECT_EQ(run.GetProgress(progress), 1u);
        EXPECT_EQ(TBTestErrorId(),
                  c.ending == kFailure ? "Install.PrivilegedStepFailed" : "Install.Canceled");
        auto Records = []
        {
            std::string text;
            TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
            for (i32 i = 0; i < errors.GetCount(); i++)
            {
                text += std::string(errors[i].id);
                for (i32 j = 0; j < errors[i].args.GetCount(); j++)
                    text += " [" + TBTestUTF8(errors[i].args[j]) + "]";
                text += "\n";
            }
            return text;
        };
        // Told the run's end, the window ends: what the run made goes.
        if (c.ending == kClose)
            run.OnInstallEnd(R<TBObject>(), TBEvent(), R<TBObject>());
        else if (c.ending == kFailure)
            run.OnButton(R<TBObject>(), TBEvent(), R<TBObject>());
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before) << Records();
        EXPECT_FALSE(run.HasBackups());
        (void)run.DeleteThread();
        TBEventSource::ProcessPosted();
    }
}

namespace
{
// The requests a test server received, the asking ones (asked of them so far) left out.
int RequestsBesidesCounting(TBHttpTest::TBHttpTestServer& server, int& asked)
{
    TBStreamBufferMemory answer;
    asked++;
    if (TBHttpClient::Get(TBTestString(server.Url("/count")), answer, R<TBStreamCallback>()))
        return -1;
    return std::stoi("0" + TBTestBytes(answer)) - asked;
}
} // namespace

TEST_F(TBInstallUITest, ACancelStopsTheDownloadAndPutsTheEarlierApplicationBack)
{
    // Downloads that would take long or wait for ever: only the cancel ends them before the
    // test's limit, and a download that went on would end in success or another record.
    TBHttpTest::TBHttpTestServer gated;
    ASSERT_TRUE(gated.Start());
    std::string slow;
    ASSERT_TRUE(bundle.ListSlowDownload(2000000, 12, slow)); // ten seconds of body
    WriteVersions(bundle, "Foo.app");
    std::string const before = TBInstallTestTree(bundle.Root());
    std::string const record = "/Applications/Foo.app/Contents/data.bin";
    int asked = 0;
    struct Case
    {
        char const* name;
        std::string url;
        size_t size;
        std::function<bool()> started; // the download is where the case cancels it
    };
    std::vector<Case> const cases = {
        {"between blocks of a slow body", bundle.Url("/slow.bin"), slow.size(),
         [&] { return !window.progress.empty() && window.progress.back() > 0.02f; }},
        {"while the body waits", gated.Url("/bytes?n=200000&gate=never&at=5000"), 200000,
         [&] { return !window.progress.empty() && window.progress.back() > 0.01f; }},
        {"while the head is awaited", gated.Url("/stallhead?gate=never"), 200000,
         [&] { return RequestsBesidesCounting(gated, asked) > 0; }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteList(TBInstallTestRecord(c.url, record, "plain", c.size));
        window.ends = 0;
        window.progress.clear();
        TBTestClearErrors();
        ASSERT_EQ(installer.StartInstall(), 0u);
        ASSERT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                return c.started() || window.ends > 0;
            }));
        ASSERT_EQ(window.ends, 0) << window.errorId;
        installer.Cancel();
        ASSERT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                return window.ends > 0 && !installer.IsRunning();
            }));
        EXPECT_TRUE(window.failed);
        EXPECT_EQ(window.errorId, "Install.Canceled");
        // Nothing of the new version, no partial or temporary file: the earlier one as it was.
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
        EXPECT_FALSE(installer.HasBackups());
    }
    // A later installation is not canceled by the earlier request.
    WriteList("");
    window.ends = 0;
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/common"), "new common");
}

TEST_F(TBInstallUITest, ACanceledFirstInstallationLeavesNothingBehind)
{
    // A first installation canceled in its second download: the folders it made and the file it
    // had downloaded go; what stood below the root before stays as it was.
    std::string slow;
    ASSERT_TRUE(bundle.ListSlowDownload(2000000, 13, slow)); // ten seconds of body
    bundle.Serve("quick.bin", "quick");
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    struct Case
    {
        char const* name;
        std::vector<std::string> before; // files below the root
    };
    std::vector<Case> const cases = {
        {"an empty root", {}},
        {"beside other applications", {"/Applications/Other.app/Contents/y", "/Library/Data/z"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir '" + bundle.Root() + "'"), 0);
        for (std::string const& file : c.before)
            bundle.WriteRoot(file, "earlier");
        std::string const before = TBInstallTestTree(bundle.Root());
        WriteList(TBInstallTestRecord(bundle.Url("/quick.bin"), "/Library/Data/Foo/quick.bin", "plain", 5) +
                  TBInstallTestRecord(bundle.Url("/slow.bin"), "/Applications/Foo.app/Contents/slow.bin",
                                      "plain", slow.size()));
        window.ends = 0;
        window.progress.clear();
        ASSERT_EQ(installer.StartInstall(), 0u);
        ASSERT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                return (!window.progress.empty() && window.progress.back() > 0.02f) || window.ends > 0;
            }));
        ASSERT_EQ(window.ends, 0) << window.errorId;
        installer.Cancel();
        ASSERT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                return window.ends > 0 && !installer.IsRunning();
            }));
        EXPECT_TRUE(window.failed);
        EXPECT_EQ(window.errorId, "Install.Canceled");
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
    }
}

TEST_F(TBInstallUITest, ADownloadNeverReplacesWhatAnotherProgramPutAtItsFreeName)
{
    // Nothing stands where a download beside the targets goes; while it is written another
    // program makes its own entry of that name. The download fails naming the place, and the
    // other program's entry stays as it was, the run's clean-up after the failure included.
    std::string slow;
    ASSERT_TRUE(bundle.ListSlowDownload(400000, 17, slow)); // two seconds of body
    std::string const relative = "/Library/Data/Foo/slow.bin";
    std::string const path = bundle.Root() + relative;
    WriteList(TBInstallTestRecord(bundle.Url("/slow.bin"), relative, "plain", slow.size()));
    struct Case
    {
        char const* what;
        std::function<void()> make;
    };
    std::vector<Case> const cases = {
        {"a file", [&] { TBInstallTestBundle::Write(path, "theirs"); }},
        {"a folder", [&] { TBInstallTestBundle::Write(path + "/inside", "theirs"); }},
        {"a link", [&] { ASSERT_EQ(symlink("elsewhere", path.c_str()), 0); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir '" + bundle.Root() + "'"), 0);
        window.ends = 0;
        ASSERT_EQ(installer.StartInstall(), 0u);
        // Once the download is under way (its temporary file stands beside its target).
        bool made = false;
        ASSERT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                if (!made && bundle.ListRoot("/Library/Data/Foo").find(".tb-") != std::string::npos)
                {
                    c.make();
                    made = true;
                }
                return window.ends > 0 && !installer.IsRunning();
            }));
        ASSERT_TRUE(made);
        std::string const theirs = TBInstallTestTree(bundle.Root());
        EXPECT_TRUE(window.failed);
        EXPECT_EQ(window.errorId, "Close.TargetAppeared");
        EXPECT_EQ(window.errorArg, path);
        EXPECT_EQ(bundle.ListRoot("/Library/Data/Foo"), "slow.bin\n");
        // The window ends from its failed state: the other program's entry is no leftover of the
        // run's.
        installer.OnButton(R<TBObject>(), TBEvent(), R<TBObject>());
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), theirs);
    }
}

TEST_F(TBInstallUITest, WhatAppearsWhereTheEarlierVersionWasMovedAsideStays)
{
    // The cleanup moved the earlier Foo.app aside; another program then makes a Foo.app of its
    // own: during the downloads (the run wrote the new files into it and reported success), or
    // just before the commit's rename (the restore removed it to put the earlier version back).
    // The run fails naming it; that folder stays as it was made, and the earlier version goes
    // beside it under a name the user finds, reported. The recovery and the next run's cleanup
    // used to take the earlier version for one to put back, and removed their folder for it.
    std::string slow;
    ASSERT_TRUE(bundle.ListSlowDownload(400000, 19, slow)); // two seconds of body
    std::string const slowList =
        TBInstallTestRecord(bundle.Url("/slow.bin"), "/Library/Data/slow.bin", "plain", slow.size());
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new x");
    std::string const applications = bundle.Root() + "/Applications";
    struct Case
    {
        char const* what;
        bool download; // else before the commit's rename
        char const* error;
    };
    std::vector<Case> const cases = {
        {"during the downloads", true, "Install.TargetOccupied"},
        {"before the commit's rename", false, "Move.rename"},
    };
    struct Reset
    {
        ~Reset() { g_beforeRenameat2 = nullptr; }
    } reset;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir '" + bundle.Root() + "'"), 0);
        bundle.WriteRoot("/Applications/Foo.app/Contents/old", "old");
        std::string const old = TBInstallTestTree(applications + "/Foo.app");
        auto theirs = [&]
        { TBInstallTestBundle::Write(applications + "/Foo.app/Contents/foreign.txt", "theirs"); };
        bool made = false;
        WriteList(c.download ? slowList : "");
        if (!c.download)
        {
            g_beforeRenameat2 = [&](int, char const* from)
            {
                if (std::string(from) != ".Foo.app.tb-new")
                    return false;
                theirs();
                made = true;
                return true;
            };
        }
        window.ends = 0;
        ASSERT_EQ(installer.StartInstall(), 0u);
        ASSERT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                if (c.download && !made && bundle.ListRoot("/Library/Data").find(".tb-") != std::string::npos)
                {
                    theirs();
                    made = true;
                }
                return window.ends > 0 && !installer.IsRunning();
            }));
        ASSERT_TRUE(made);
        EXPECT_TRUE(window.failed);
        EXPECT_EQ(window.errorId, c.error);
        float progress = 0.0f;
        EXPECT_EQ(installer.GetProgress(progress), 1u);
        std::vector<std::string> ids;
        for (i32 e = 0; e < TBError::GetCurrent().GetErrors().GetCount(); e++)
            ids.push_back(TBError::GetCurrent().GetErrors()[e].id);
        EXPECT_NE(std::find(ids.begin(), ids.end(), "Install.TargetKept"), ids.end());
        // Their folder holds what they put there, nothing of the run's.
        std::string const reference = bundle.Temp("theirs");
        TBInstallTestBundle::Write(reference + "/Contents/foreign.txt", "theirs");
        EXPECT_EQ(TBInstallTestTree(applications + "/Foo.app"), TBInstallTestTree(reference));
        std::string const earlier = applications + "/Foo.app (earlier version)";
        EXPECT_EQ(TBInstallTestTree(earlier), old);
        for (i32 e = 0; e < TBError::GetCurrent().GetErrors().GetCount(); e++)
        {
            TBError::Error const& record = TBError::GetCurrent().GetErrors()[e];
            if (std::string(record.id) == "Install.TargetKept" && record.args.GetCount() > 1)
            {
                EXPECT_EQ(TBTestUTF8(record.args[1]), earlier);
            }
        }
        // And the window's end keeps it too, and so does a recovery.
        installer.OnButton(R<TBObject>(), TBEvent(), R<TBObject>());
        EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/foreign.txt"), "theirs");
        EXPECT_EQ(TBInstallTestTree(earlier), old);
        EXPECT_FALSE(installer.HasBackups());
        EXPECT_EQ(installer.DoRestore(), 0u) << TBTestErrorId();
        EXPECT_EQ(TBInstallTestTree(applications + "/Foo.app"), TBInstallTestTree(reference));
        EXPECT_EQ(TBInstallTestTree(earlier), old);
    }
}

TEST_F(TBInstallUITest, WhatAppearsAtAFreeNameIsNeverWrittenIntoOrReplaced)
{
    // A first installation: nothing stands at Foo.app or Bar.plugin. During the downloads another
    // program makes its own entry at the application's name (the run merged the new version into
    // a folder and said it was complete), or at the plug-in's name before the plug-in step (the
    // step replaced a link). The run fails naming the place, and the other program's entry stays
    // byte for byte, the window's end included.
    std::string slow;
    ASSERT_TRUE(bundle.ListSlowDownload(400000, 23, slow)); // two seconds of body
    WriteList(TBInstallTestRecord(bundle.Url("/slow.bin"), "/Library/Data/slow.bin", "plain", slow.size()));
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new x");
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    struct Case
    {
        char const* what;
        std::function<void()> make;
    };
    std::vector<Case> const cases = {
        {"a folder", [&] { TBInstallTestBundle::Write(app + "/Contents/foreign.txt", "theirs"); }},
        {"a file", [&] { TBInstallTestBundle::Write(app, "theirs"); }},
        {"a link", [&] { ASSERT_EQ(symlink("elsewhere", app.c_str()), 0); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir -p '" + bundle.Root() +
                                     "/Applications'"),
                  0);
        std::string theirs;
        window.ends = 0;
        ASSERT_EQ(installer.StartInstall(), 0u);
        ASSERT_TRUE(TBTestWaitUntil(
            [&]
            {
                TBEventSource::ProcessPosted();
                if (theirs.empty() && bundle.ListRoot("/Library/Data").find(".tb-") != std::string::npos)
                {
                    c.make();
                    theirs = TBInstallTestTree(bundle.Root() + "/Applications");
                }
                return window.ends > 0 && !installer.IsRunning();
            }));
        ASSERT_FALSE(theirs.empty());
        EXPECT_TRUE(window.failed);
        float progress = 0.0f;
        EXPECT_EQ(installer.GetProgress(progress), 1u);
        EXPECT_EQ(TBTestErrorId(), "Install.TargetOccupied");
        EXPECT_EQ(TBTestErrorArg(0), app);
        EXPECT_EQ(TBInstallTestTree(bundle.Root() + "/Applications"), theirs);
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
        installer.OnButton(R<TBObject>(), TBEvent(), R<TBObject>());
        EXPECT_EQ(TBInstallTestTree(bundle.Root() + "/Applications"), theirs);
    }

    // The plug-in step over a link another program put at the fresh plug-in's name: with the
    // application installed, the step's link replaced it. It fails as over any other entry there.
    WriteList("");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir '" + bundle.Root() + "'"), 0);
    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    ASSERT_EQ(installer.DoInstallApplication(), 0u) << TBTestErrorId();
    std::string const plugins = bundle.Root() + "/Library/Internet Plug-Ins";
    std::string const link = plugins + "/Bar.plugin";
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + plugins + "'"), 0);
    ASSERT_EQ(symlink("/elsewhere/Bar.plugin", link.c_str()), 0);
    struct stat before;
    ASSERT_EQ(lstat(link.c_str(), &before), 0);
    // The step runs as a program of its own.
    TBInstallUI step;
    step.SetResourcesFolderForTesting(TBTestString(bundle.Resources()));
    TBTestClearErrors();
    EXPECT_EQ(step.DoInstallPlugin(), 1u);
    EXPECT_EQ(TBTestErrorId(), "CreateLink");
    EXPECT_EQ(TBTestErrorArg(2), link);
    struct stat after;
    ASSERT_EQ(lstat(link.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(TBInstallTestLinkText(link), "/elsewhere/Bar.plugin");
    EXPECT_EQ(bundle.ListRoot("/Library/Internet Plug-Ins"), "Bar.plugin\n");
    // Where the name is free, the step makes its link.
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(step.DoInstallPlugin(), 0u) << TBTestErrorId();
    EXPECT_EQ(TBTestReadFile(link + "/Contents/p"), "plug");
}

TEST_F(TBInstallUITest, WhatStoodAtATargetBeforeTheRunIsNeverRemovedByIt)
{
    // A fifo, a socket or a device where a download or a copy goes was taken for the run's own:
    // the write replaced it, or the cleanup after a cancel removed it. It fails the installation,
    // named, and stays.
    std::string slow;
    ASSERT_TRUE(bundle.ListSlowDownload(2000000, 15, slow));
    std::string const slowList =
        TBInstallTestRecord(bundle.Url("/slow.bin"), "/Library/Data/slow.bin", "plain", slow.size());
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    // A folder of the tree that is no target: its files are written where they go.
    bundle.WriteResource("Installs/Applications/Other/x", "x");
    struct Case
    {
        char const* what;
        char const* entry; // below the root
        mode_t kind;
        bool download; // else the copies, as they run after the cleanup
        char const* error;
    };
    std::vector<Case> cases = {
        {"a fifo at a download's target", "/Library/Data/slow.bin", S_IFIFO, true,
         "CheckTargetFolders.Unsupported"},
        {"a socket at a download's target", "/Library/Data/slow.bin", S_IFSOCK, true,
         "CheckTargetFolders.Unsupported"},
        {"a fifo where a download needs a folder", "/Library/Data", S_IFIFO, true,
         "CheckTargetFolders.NotAFolder"},
        {"a fifo at a copy's target", "/Applications/Other/x", S_IFIFO, false,
         "CheckTargetFolders.Unsupported"},
        {"a socket at a copy's target", "/Applications/Other/x", S_IFSOCK, false,
         "CheckTargetFolders.Unsupported"},
    };
    // A device takes the rights to make one.
    if (geteuid() == 0)
        cases.push_back({"a device at a download's target", "/Library/Data/slow.bin", S_IFCHR, true,
                         "CheckTargetFolders.Unsupported"});
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string const path = bundle.Root() + c.entry;
        ASSERT_EQ(
            TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir -p \"$(dirname '" + path + "')\""),
            0);
        ASSERT_EQ(mknod(path.c_str(), c.kind | 0644, c.kind == S_IFCHR ? makedev(1, 3) : 0), 0);
        if (c.download)
        {
            WriteList(slowList);
            window.ends = 0;
            window.progress.clear();
            // A download under way is canceled: the cleanup of what the run made follows.
            ASSERT_TRUE(Install([&] { return !window.progress.empty() && window.progress.back() > 0.02f; }));
            EXPECT_TRUE(window.failed);
            float progress = 0.0f;
            EXPECT_EQ(installer.GetProgress(progress), 1u);
        }
        else
        {
            TBInstallUI copies;
            copies.SetResourcesFolderForTesting(TBTestString(bundle.Resources()));
            ASSERT_EQ(copies.ReadInstallRoot(), 0u);
            TBTestClearErrors();
            EXPECT_EQ(copies.DoInstallApplication(), 1u);
        }
        EXPECT_EQ(TBTestErrorId(), c.error);
        EXPECT_EQ(TBTestErrorArg(0), path);
        struct stat st;
        EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == c.kind) << "gone or replaced";
    }
}

TEST_F(TBInstallUITest, AFolderSomeoneElseMadeIsNeverTheRuns)
{
    // Another program makes a folder where the installation is about to make it, between its
    // look and its mkdirat. That folder is not the run's: the new application is not written
    // into it as the run's own, and the clean-up of the failed run leaves it with what it holds.
    ASSERT_TRUE(bundle.StartServer());
    struct Case
    {
        char const* what;
        std::vector<std::string> triggers; // the folders whose making lets the other program in
        char const* made;                  // the folder it makes, beside them
        bool target;                       // the bundle installs Foo.app
        char const* download;              // a download that fails (404), or none
        char const* error;
        char const* left; // the other program's file, all that stands below the root at the end
    };
    std::vector<Case> const cases = {
        {"on the way of a download",
         {"Data"},
         "Data",
         false,
         "/Library/Data/x.bin",
         "OpenURL.HttpStatus",
         "/Library/Data/theirs"},
        {"at the name of the new application",
         {"Foo.app", ".Foo.app.tb-new"},
         "Foo.app",
         true,
         nullptr,
         "Move.rename",
         "/Applications/Foo.app/theirs"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::create_directories(bundle.Root());
        std::filesystem::remove_all(bundle.Resources() + "/Installs");
        if (c.target)
            bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
        WriteList(c.download ? TBInstallTestRecord(bundle.Url("/missing.bin"), c.download, "plain", 1) : "");
        std::string const expected = bundle.Temp("left-") + std::to_string(&c - cases.data());
        TBInstallTestBundle::Write(expected + c.left, "theirs");
        g_folderRace.triggers = c.triggers;
        g_folderRace.made = c.made;
        g_folderRace.armed = true;
        window.ends = 0;
        ASSERT_TRUE(Install());
        ASSERT_FALSE(g_folderRace.armed.exchange(false)) << "the installation made no such folder";
        EXPECT_TRUE(window.failed);
        EXPECT_EQ(window.errorId, c.error);
        // The window ends from its failed state.
        installer.OnButton(R<TBObject>(), TBEvent(), R<TBObject>());
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), TBInstallTestTree(expected));
    }
}

TEST_F(TBInstallUITest, WhatTheRunMadeFarDownAWayGoesWithTheWindow)
{
    // A run that fails after making a way of folders far deeper than its walk keeps open: each
    // folder below one the run made is noted by its name in that one, and the window's end still
    // removes every folder of the way the run made, also after its application took its name.
    // What another program put into one of them meanwhile stays, with the folders that hold it.
    constexpr int kDepth = 100;
    ASSERT_TRUE(bundle.StartServer());
    std::string way;
    for (int i = 1; i <= kDepth; i++)
        way += "/d" + std::to_string(i);
    struct Case
    {
        char const* what;
        char const* place; // below the root: where the way starts
        // The way lies in Foo.app, which takes its name before its plug-in step fails; else it is
        // the way of a download beside the targets, which fails.
        bool application;
        char const* error;
        // The folder of the way whose making lets another program in (its folder "theirs", with a
        // file, beside it), or none.
        char const* trigger;
    };
    Case const cases[] = {
        {"a download's way", "/Library/Data", false, "OpenURL.HttpStatus", nullptr},
        {"a download's way another program wrote into", "/Library/Data", false, "OpenURL.HttpStatus", "d60"},
        {"the way of an application that took its name", "/Applications/Foo.app/Contents", true,
         "Install.PrivilegedStepFailed", nullptr},
        {"the way of an application that took its name, another program wrote into",
         "/Applications/Foo.app/Contents", true, "Install.PrivilegedStepFailed", "d60"},
    };
    FailingLauncher launcher;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::create_directories(bundle.Root());
        std::filesystem::remove_all(bundle.Resources() + "/Installs");
        bundle.WriteRoot("/Library/earlier", "earlier");
        std::string const expected = bundle.Temp("left-") + std::to_string(&c - cases);
        TBInstallTestBundle::Write(expected + "/Library/earlier", "earlier");
        if (c.trigger)
            TBInstallTestBundle::Write(
                expected + c.place + way.substr(0, way.find(std::string("/") + c.trigger)) + "/theirs/theirs",
                "theirs");
        if (c.application)
        {
            bundle.WriteResource(std::string("Installs") + c.place + way + "/leaf", "leaf");
            bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/p", "p");
            WriteList("");
        }
        else
            WriteList(TBInstallTestRecord(bundle.Url("/missing.bin"), c.place + way + "/x.bin", "plain", 1));
        g_folderRace.triggers = {c.trigger ? c.trigger : "(none)"};
        g_folderRace.made = "theirs";
        g_folderRace.armed = c.trigger != nullptr;
        window.ends = 0;
        ASSERT_TRUE(Install());
        EXPECT_FALSE(g_folderRace.armed.exchange(false)) << "the installation made no such folder";
        EXPECT_TRUE(window.failed);
        EXPECT_EQ(window.errorId, c.error);
        if (c.application)
        {
            EXPECT_EQ(bundle.ReadRoot(std::string(c.place) + way + "/leaf"), "leaf") << "not in place";
        }
        // The window ends from its failed state.
        installer.OnButton(R<TBObject>(), TBEvent(), R<TBObject>());
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), TBInstallTestTree(expected));
    }
}

TEST_F(TBInstallUITest, ACanceledInstallationStartsNoDownloadOrCopy)
{
    TBHttpTest::TBHttpTestServer server;
    ASSERT_TRUE(server.Start());
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    for (bool download : {false, true})
    {
        SCOPED_TRACE(download ? "a download first" : "copies only");
        WriteList(download ? TBInstallTestRecord(server.Url("/bytes?n=10"), "/data.bin", "plain", 10) : "");
        window.ends = 0;
        ASSERT_TRUE(Install());
        ASSERT_FALSE(window.failed) << window.errorId;
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "/Applications' '" + bundle.Root() +
                                     "/data.bin'"),
                  0);
        int asked = 0;
        int const requests = RequestsBesidesCounting(server, asked);
        // The steps on this thread, as the install thread runs them after a cancel.
        installer.Cancel();
        TBTestClearErrors();
        EXPECT_EQ(installer.DoInstallApplication(), 1u);
        EXPECT_EQ(TBTestErrorId(), "Install.Canceled");
        TBTestClearErrors();
        EXPECT_EQ(installer.Install(), 1u);
        EXPECT_EQ(TBTestErrorId(), "Install.Canceled");
        EXPECT_EQ(RequestsBesidesCounting(server, asked), requests);
        EXPECT_EQ(bundle.ListRoot(""), "");
    }
}

TEST_F(TBInstallUITest, TheInstallerCancelsItsInstallationWhenItGoes)
{
    std::string slow;
    ASSERT_TRUE(bundle.ListSlowDownload(2000000, 13, slow));
    WriteVersions(bundle, "Foo.app");
    std::string const before = TBInstallTestTree(bundle.Root());
    TBInstallUI* going = new TBInstallUI;
    going->SetResourcesFolderForTesting(TBTestString(bundle.Resources()));
    ASSERT_EQ(going->StartInstall(), 0u);
    ASSERT_TRUE(TBTestWaitUntil(
        [&]
        {
            float progress = 0.0f;
            return going->GetProgress(progress) != 0 || progress > 0.02f || !going->IsRunning();
        }));
    ASSERT_TRUE(going->IsRunning());
    // Waits for the thread, which stops at the next block instead of downloading to the end.
    delete going;
    TBEventSource::ProcessPosted();
    EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
}

TEST_F(TBInstallUITest, LeftoversOfAKilledUpdateAreRestoredOrRemoved)
{
    // What a run killed at some point of an update leaves beside the target: the earlier version
    // (".tb-old"), what was being removed (".tb-gone"), and the target whole or in part.
    struct Case
    {
        char const* name;
        bool backup;
        char const* target; // nullptr: none; "part": an incomplete new one; "new": the new one
        bool discard;
        char const* expected; // "old" or "new"
    };
    Case const cases[] = {
        {"moved aside", true, nullptr, false, "old"},
        {"installing", true, "part", false, "old"},
        {"restoring", true, nullptr, true, "old"},
        {"restoring over a leftover", true, "part", true, "old"},
        {"removing the backup", false, "new", true, "new"},
        {"done", false, "new", false, "new"},
    };
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/common", "new common");
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    auto make = [&](std::string const& path, std::string const& version, int files)
    {
        for (int i = 0; i < files; i++)
            TBInstallTestBundle::Write(path + "/Contents/f" + std::to_string(i), version + std::to_string(i));
    };
    make(bundle.Temp("old"), "old", 5);
    make(bundle.Temp("new"), "new", 5);
    std::string const old = TBInstallTestTree(bundle.Temp("old"));
    std::string const next = TBInstallTestTree(bundle.Temp("new"));
    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "/Applications'"), 0);
        if (c.backup)
            make(bundle.Root() + "/Applications/.Foo.app.tb-old", "old", 5);
        if (c.target)
            make(app, "new", std::string(c.target) == "part" ? 2 : 5);
        if (c.discard)
            make(bundle.Root() + "/Applications/.Foo.app.tb-gone", "gone", 3);
        EXPECT_EQ(installer.HasBackups(), c.backup || c.discard);
        ASSERT_EQ(installer.DoRestore(), 0u) << TBTestErrorId();
        EXPECT_FALSE(installer.HasBackups());
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
        EXPECT_EQ(TBInstallTestTree(app), std::string(c.expected) == "old" ? old : next);
    }
}

TEST_F(TBInstallUITest, AFifoAtAFreshTargetsMarkerHoldsNoRecovery)
{
    // A fifo in the place of a fresh target's marker held the recovery's open until someone
    // wrote to it, the root locked meanwhile. It is no marker: the application stays.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    bundle.WriteRoot("/Applications/Foo.app/Contents/x", "x");
    std::string const marker = bundle.Root() + "/Applications/.Foo.app.tb-fresh";
    ASSERT_EQ(mkfifo(marker.c_str(), 0644), 0);
    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    std::atomic<bool> done{false};
    std::atomic<bool> held{false};
    // Another program that, should the recovery wait on the fifo, lets it go on in the end.
    std::thread other(
        [&]
        {
            // Far longer than the recovery of one folder takes.
            for (int i = 0; i < 1000 && !done.load(); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done.load())
                return;
            held = true;
            int const writer = open(marker.c_str(), O_RDWR | O_CLOEXEC);
            if (writer >= 0)
                close(writer);
        });
    EXPECT_EQ(installer.DoRestore(), 0u) << TBTestErrorId();
    done = true;
    other.join();
    EXPECT_FALSE(held.load()) << "the recovery waited on the fifo";
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/x"), "x");
}

TEST_F(TBInstallUITest, TheRecoveryDiscardsOnlyWhatItsMarkerProvesTheRuns)
{
    // A killed first installation leaves its application at its name with a marker beside it.
    // The user then removes it and puts his own copy there, which may get the same inode number:
    // the recovery took the copy for the run's and deleted it. The marker names the entry by its
    // inode and birth time; what does not match, or cannot be read as such, stays with a record,
    // and the marker goes.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    std::string const marker = bundle.Root() + "/Applications/.Foo.app.tb-fresh";
    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    enum Marker
    {
        kRunsOwn,     // the inode and birth time of the folder at the name
        kReusedInode, // its inode number, another birth time
        kNoBirthTime, // its inode number, no birth time known
        kEarlierForm, // device and inode, as markers were written
    };
    struct Case
    {
        char const* name;
        Marker marker;
        bool discarded;
    } const cases[] = {
        {"the run's own", kRunsOwn, true},
        {"a later entry under the same inode number", kReusedInode, false},
        {"no birth time", kNoBirthTime, false},
        {"the earlier form", kEarlierForm, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(bundle.Root());
        bundle.WriteRoot("/Applications/Foo.app/Contents/mine", "mine");
        struct statx st;
        ASSERT_EQ(statx(AT_FDCWD, app.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st), 0);
        ASSERT_TRUE(st.stx_mask & STATX_BTIME) << "the file system keeps no birth times";
        u64 const born = u64(st.stx_btime.tv_sec) * 1000000000u + u64(st.stx_btime.tv_nsec);
        std::string text;
        switch (c.marker)
        {
        case kRunsOwn:
            text = "1 " + std::to_string(st.stx_ino) + " " + std::to_string(born) + "\n";
            break;
        case kReusedInode:
            text = "1 " + std::to_string(st.stx_ino) + " " + std::to_string(born - 1000) + "\n";
            break;
        case kNoBirthTime:
            text = "1 " + std::to_string(st.stx_ino) + " 0\n";
            break;
        case kEarlierForm:
            text = std::to_string(makedev(st.stx_dev_major, st.stx_dev_minor)) + " " +
                   std::to_string(st.stx_ino) + "\n";
            break;
        }
        TBInstallTestBundle::Write(marker, text);
        TBTestClearErrors();
        EXPECT_EQ(installer.DoRestore(), 0u) << TBTestErrorId();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(marker)));
        if (c.discarded)
        {
            EXPECT_EQ(bundle.ListRoot("/Applications"), "");
            continue;
        }
        EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/mine"), "mine");
        EXPECT_EQ(TBTestErrorId(), "Install.FreshTargetKept");
        EXPECT_EQ(TBTestErrorArg(0), app);
    }
}

TEST_F(TBInstallUITest, AnInstallationStopsOnceAtAMarkThatProvesNothing)
{
    // A killed first installation's mark beside an application it cannot prove its own (a later
    // entry under the same inode number): the installation's clean-up removed the mark without a
    // word and went on. It stops once with the record, the entry as it is; the next one goes on.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new");
    bundle.WriteRoot("/Applications/Foo.app/Contents/mine", "mine");
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    std::string const marker = bundle.Root() + "/Applications/.Foo.app.tb-fresh";
    struct statx st;
    ASSERT_EQ(statx(AT_FDCWD, app.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st), 0);
    ASSERT_TRUE(st.stx_mask & STATX_BTIME) << "the file system keeps no birth times";
    u64 const born = u64(st.stx_btime.tv_sec) * 1000000000u + u64(st.stx_btime.tv_nsec);
    TBInstallTestBundle::Write(marker,
                               "1 " + std::to_string(st.stx_ino) + " " + std::to_string(born - 1000) + "\n");
    EXPECT_EQ(FailedInstall(""), "Install.FreshTargetKept");
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/mine"), "mine");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(marker)));
    window.ends = 0;
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/x"), "new");
}

namespace
{
// The marker a run writes beside a fresh target, naming the entry at path.
std::string FreshMarkerOf(std::string const& path)
{
    struct statx st;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0)
        return std::string();
    return "1 " + std::to_string(st.stx_ino) + " " +
           std::to_string(u64(st.stx_btime.tv_sec) * 1000000000u + u64(st.stx_btime.tv_nsec)) + "\n";
}
} // namespace

TEST_F(TBInstallUITest, AFileUnderAReusedInodeNumberIsNotTheFailedRunsToRemove)
{
    // A failed run's window removes what the run made when it ends; meanwhile the root is not
    // locked. Another program put a file of its own where the run's download had been, which
    // may get the number the run's had: it was removed as the run's. The failure itself undoes
    // the download, with the root locked; the window's end leaves the other program's file.
    ASSERT_TRUE(bundle.StartServer());
    bundle.Serve("quick.bin", "quick");
    std::string const folder = bundle.Root() + "/Library/Data/Foo";
    std::string const quick = folder + "/quick.bin";
    // The copy fails (a download made a folder where a file of the bundle goes), after the
    // downloads took their places.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/common", "new");
    (void)FailedInstall(
        TBInstallTestRecord(bundle.Url("/quick.bin"), "/Library/Data/Foo/quick.bin", "plain", 5) +
        TBInstallTestRecord(bundle.Url("/quick.bin"), "/Applications/Foo.app/Contents/common/x", "plain", 5));
    struct stat st;
    EXPECT_NE(lstat(quick.c_str(), &st), 0) << window.errorId << TBInstallTestTree(bundle.Root());
    // The other program: a file of its own where the run's was; the number the run's file had
    // is free again, and the first new file often takes it.
    TBInstallTestBundle::Write(quick, "theirs");
    installer.OnButton(R<TBObject>(), TBEvent(), R<TBObject>());
    EXPECT_EQ(bundle.ReadRoot("/Library/Data/Foo/quick.bin"), "theirs");
}

TEST_F(TBInstallUITest, ARecordedDownloadGoesOnlyWhileItIsTheRunsFile)
{
    // A killed run's record of its downloads names each file it made at a free name. The user
    // may have put a file of his own there since, under the same inode number: the recovery took
    // it for the run's and deleted it. The record names the file by its inode and birth time;
    // what does not match, or has no birth time, stays.
    std::string const quick = bundle.Root() + "/Library/Data/Foo/quick.bin";
    std::string const record = bundle.Root() + "/.tb-downloads.tb-fresh";
    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    struct Case
    {
        char const* name;
        i64 bornShift; // added to the file's birth time in the record; a huge one writes none
        bool removed;
    } const cases[] = {
        {"the run's own", 0, true},
        {"a later file under the same inode number", -1000, false},
        {"no birth time", INT64_MIN, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(bundle.Root());
        bundle.WriteRoot("/Library/Data/Foo/quick.bin", "mine");
        struct statx st;
        ASSERT_EQ(statx(AT_FDCWD, quick.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st), 0);
        ASSERT_TRUE(st.stx_mask & STATX_BTIME) << "the file system keeps no birth times";
        u64 const born = u64(st.stx_btime.tv_sec) * 1000000000u + u64(st.stx_btime.tv_nsec);
        u64 const written = c.bornShift == INT64_MIN ? 0 : u64(i64(born) + c.bornShift);
        TBInstallTestBundle::Write(record, "n " + std::to_string(st.stx_ino) + " " + std::to_string(written) +
                                               " /Library/Data/Foo/quick.bin\n");
        TBTestClearErrors();
        EXPECT_EQ(installer.DoRestore(), 0u) << TBTestErrorId();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record)));
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(quick)), !c.removed);
        if (!c.removed)
        {
            EXPECT_EQ(bundle.ReadRoot("/Library/Data/Foo/quick.bin"), "mine");
        }
        EXPECT_EQ(bundle.ListRoot("/Library/Data/Foo"), c.removed ? "" : "quick.bin\n");
    }
}

TEST_F(TBInstallUITest, AFreshTargetsMarkOutlivesAMountUnderAnotherDeviceNumber)
{
    // The disk of a killed first installation is mounted again under another device number (loop
    // devices renumbered; a disk after a reboot). The mark held the device number it was written
    // under: the recovery took it for no mark of that application, removed it and kept the
    // unfinished application, with no trace left.
    if (geteuid() != 0)
        GTEST_SKIP() << "making a file system and mounting it needs root";
    std::string const image = bundle.Temp("disk.img");
    std::string const spare = bundle.Temp("spare.img");
    std::string const applications = bundle.Root() + "/Applications";
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + applications + "'"), 0);
    if (TBTestTempDir::Run("truncate -s 16M '" + image + "' '" + spare + "' && mkfs.ext4 -q '" + image +
                           "' 2>/dev/null") != 0)
        GTEST_SKIP() << "no ext4 file system can be made here";
    // The loop devices this test attached, detached at its end, and the mount.
    struct Devices
    {
        std::string mounted;
        std::vector<std::string> attached;
        ~Devices()
        {
            if (!mounted.empty())
                (void)TBTestTempDir::Run("umount '" + mounted + "' 2>/dev/null");
            for (std::string const& device : attached)
                (void)TBTestTempDir::Run("losetup -d '" + device + "' 2>/dev/null");
        }
    } devices;
    auto attach = [&](std::string const& file) -> std::string
    {
        std::string device;
        if (TBTestRun({"/usr/sbin/losetup", "-f", "--show", file}, device) != 0)
            return std::string();
        device = device.substr(0, device.find('\n'));
        devices.attached.push_back(device);
        return device;
    };
    std::string const first = attach(image);
    if (first.empty() || TBTestTempDir::Run("mount '" + first + "' '" + applications + "' 2>/dev/null") != 0)
        GTEST_SKIP() << "no loop device can be mounted here";
    devices.mounted = applications;
    struct stat st;
    ASSERT_EQ(stat(applications.c_str(), &st), 0);
    dev_t const before = st.st_dev;
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    bundle.WriteRoot("/Applications/Foo.app/Contents/x", "unfinished");
    TBInstallTestBundle::Write(applications + "/.Foo.app.tb-fresh", FreshMarkerOf(applications + "/Foo.app"));
    ASSERT_EQ(TBTestTempDir::Run("umount '" + applications + "'"), 0);
    devices.mounted.clear();
    // The spare takes the first device, the disk comes back under another one.
    (void)TBTestTempDir::Run("losetup -d '" + first + "'");
    devices.attached.clear();
    ASSERT_FALSE(attach(spare).empty());
    std::string const second = attach(image);
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(TBTestTempDir::Run("mount '" + second + "' '" + applications + "'"), 0);
    devices.mounted = applications;
    ASSERT_EQ(stat(applications.c_str(), &st), 0);
    ASSERT_NE(st.st_dev, before) << "the disk came back under the same device number";

    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    EXPECT_EQ(installer.DoRestore(), 0u) << TBTestErrorId();
    EXPECT_FALSE(std::filesystem::exists(applications + "/Foo.app"));
    EXPECT_FALSE(std::filesystem::exists(applications + "/.Foo.app.tb-fresh"));
}

TEST_F(TBInstallUITest, WhatTookTheNameBetweenCheckAndActIsNotDiscardedNorCommitted)
{
    // The recovery checked that the entry at a fresh target's name is the one its marker names,
    // then renamed whatever stood at the name for removal; the commit removed the marker without
    // looking at the name. Another program's folder put there in between was removed, or passed
    // for the new version.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    std::string const applications = bundle.Root() + "/Applications";
    std::string const marker = applications + "/.Foo.app.tb-fresh";
    ASSERT_EQ(installer.ReadInstallRoot(), 0u);
    struct Reset
    {
        ~Reset() { g_beforeRenameat = nullptr; }
    } reset;

    // The recovery: the run's folder, marked, swapped for theirs right before its rename.
    bundle.WriteRoot("/Applications/Foo.app/Contents/x", "the run's");
    TBInstallTestBundle::Write(marker, FreshMarkerOf(applications + "/Foo.app"));
    bool swapped = false;
    g_beforeRenameat = [&](int, char const* from)
    {
        if (std::string(from) != "Foo.app")
            return false;
        swapped = rename((applications + "/Foo.app").c_str(), (applications + "/runs").c_str()) == 0;
        TBInstallTestBundle::Write(applications + "/Foo.app/Contents/theirs", "theirs");
        return true;
    };
    TBTestClearErrors();
    EXPECT_EQ(installer.DoRestore(), 0u) << TBTestErrorId();
    EXPECT_TRUE(swapped);
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/theirs"), "theirs");
    EXPECT_EQ(TBTestErrorId(), "Install.FreshTargetKept");

    // The commit: the marker names the run's folder, their folder stands at the name.
    std::filesystem::remove_all(bundle.Root());
    bundle.WriteRoot("/Applications/runs/Contents/x", "the run's");
    TBInstallTestBundle::Write(marker, FreshMarkerOf(applications + "/runs"));
    bundle.WriteRoot("/Applications/Foo.app/Contents/theirs", "theirs");
    TBTestClearErrors();
    EXPECT_EQ(installer.DoCommit(), 1u);
    EXPECT_EQ(TBTestErrorId(), "Install.TargetFolderMoved");
    EXPECT_TRUE(std::filesystem::exists(marker));
    // The marker that names what stands there goes.
    TBInstallTestBundle::Write(marker, FreshMarkerOf(applications + "/Foo.app"));
    EXPECT_EQ(installer.DoCommit(), 0u) << TBTestErrorId();
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(TBInstallUITest, WhatIsLeftOfARemovalThatCannotBeRemovedFailsNoLaterInstallation)
{
    // The commit accepts what it cannot remove of an earlier version; the next run's cleanup
    // failed on it, and so did every installation after.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new x");
    std::string const gone = bundle.Root() + "/Applications/.Foo.app.tb-gone";
    bundle.WriteRoot("/Applications/Foo.app/Contents/x", "old x");
    TBInstallTestBundle::Write(gone + "/Contents/stuck", "stuck");
    if (TBTestTempDir::Run("chattr +i '" + gone + "/Contents/stuck' 2>/dev/null") != 0)
        GTEST_SKIP() << "no file can be made immutable here";
    // Whatever the test's end, the temporary folder can be removed.
    struct Free
    {
        std::vector<std::string> paths;
        ~Free()
        {
            for (std::string const& path : paths)
                (void)TBTestTempDir::Run("chattr -i '" + path + "' 2>/dev/null");
        }
    } frees;
    frees.paths.push_back(gone + "/Contents/stuck");
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE("installation " + std::to_string(round + 1));
        ASSERT_TRUE(Install());
        EXPECT_FALSE(window.failed) << window.errorId;
        EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/x"), "new x");
        EXPECT_FALSE(std::filesystem::exists(bundle.Root() + "/Applications/.Foo.app.tb-old"));
        window.ends = 0;
    }
    // What could not be removed stays where the next cleanup and commit try it again.
    std::string found;
    TBTestRun({"/usr/bin/find", bundle.Root(), "-name", "stuck"}, found);
    EXPECT_NE(found, "") << TBInstallTestTree(bundle.Root());
    frees.paths.push_back(found.substr(0, found.find('\n')));
    (void)TBTestTempDir::Run("chattr -i '" + frees.paths.back() + "'");
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    TBTestRun({"/usr/bin/find", bundle.Root(), "-name", ".*tb-*"}, found);
    EXPECT_EQ(found, "");
}

TEST_F(TBInstallUITest, AFolderSwappedForALinkAfterTheCheckLeadsNoStepOutsideTheRoot)
{
    // The steps run as root over folders the user may own: right after the walk that checked the
    // way to a target, a folder on that way is moved off and a link to an outside twin of it put
    // in its place. Nothing outside changes, and the step says that its work went astray.
    struct Case
    {
        char16_t const* step;
        char const* folder;
    };
    std::vector<Case> cases;
    for (char16_t const* step :
         {TBInstallUI::kStepRestore, TBInstallUI::kStepCommit, TBInstallUI::kStepCleanup})
        for (char const* folder : {"/Applications", "/Library", "/Library/Internet Plug-Ins"})
            cases.push_back({step, folder});
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/p", "new");
    struct Reset
    {
        ~Reset() { TBInstallUI::SetTargetCheckedHookForTesting(nullptr); }
    } reset;
    for (Case const& c : cases)
    {
        std::string const which = TBTestUTF8(c.step);
        SCOPED_TRACE(which + " " + c.folder);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' '" + bundle.Outside() + "' '" +
                                     bundle.Temp("moved") + "'"),
                  0);
        bundle.WriteRoot("/Applications/Foo.app/Contents/x", "current");
        bundle.WriteRoot("/Applications/.Foo.app.tb-old/Contents/x", "earlier");
        bundle.WriteRoot("/Library/Internet Plug-Ins/Bar.plugin/p", "current");
        bundle.WriteRoot("/Library/Internet Plug-Ins/.Bar.plugin.tb-old/p", "earlier");
        ASSERT_EQ(TBTestTempDir::Run("cp -a '" + bundle.Root() + c.folder + "' '" + bundle.Outside() + "'"),
                  0);
        std::string const outside = TBInstallTestTree(bundle.Outside());
        bool swapped = false;
        TBInstallUI::SetTargetCheckedHookForTesting(
            [&](TBString const& step, TBString const& relative)
            {
                if (swapped || step != c.step ||
                    TBTestUTF8(relative).rfind(std::string(c.folder) + "/", 0) != 0)
                    return;
                swapped = true;
                ASSERT_EQ(rename((bundle.Root() + c.folder).c_str(), bundle.Temp("moved").c_str()), 0);
                ASSERT_EQ(symlink(bundle.Outside().c_str(), (bundle.Root() + c.folder).c_str()), 0);
            });
        TBTestClearErrors();
        TBInstallUI step;
        step.SetResourcesFolderForTesting(TBTestString(bundle.Resources()));
        u32 const result = c.step == TBInstallUI::kStepRestore  ? step.DoRestore()
                           : c.step == TBInstallUI::kStepCommit ? step.DoCommit()
                                                                : step.DoCleanup();
        EXPECT_TRUE(swapped);
        EXPECT_EQ(result, 1u);
        EXPECT_NE(TBTestErrorId(), "");
        EXPECT_EQ(TBInstallTestTree(bundle.Outside()), outside);
    }
}

TEST_F(TBInstallUITest, ACommitNeverGivesTheTargetsNameToWhatTookTheStagingName)
{
    // Between the commit's look at the staging folder and its rename, another program moves the
    // staging folder away and puts a link to a folder outside the root at its name: the rename
    // made the target a link out of the root, and the step succeeded. It fails, naming the
    // target, and nothing outside the root changes.
    struct Case
    {
        char const* what;
        char const* tree; // of the Installs tree
        char const* target;
        std::function<u32(TBInstallUI&)> step;
    };
    std::vector<Case> const cases = {
        {"an application", "Applications/Foo.app/Contents/x", "/Applications/Foo.app",
         [](TBInstallUI& i) { return i.DoInstallApplication(); }},
        {"a plug-in without an application", "Library/Internet Plug-Ins/Bar.plugin/Contents/x",
         "/Library/Internet Plug-Ins/Bar.plugin", [](TBInstallUI& i) { return i.DoInstallPlugin(); }},
    };
    struct Reset
    {
        ~Reset() { g_beforeRenameat2 = nullptr; }
    } reset;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' '" + bundle.Outside() + "' '" +
                                     bundle.Resources() + "/Installs' && mkdir '" + bundle.Root() + "'"),
                  0);
        bundle.WriteResource(std::string("Installs/") + c.tree, "x");
        TBInstallTestBundle::Write(bundle.Outside() + "/precious", "precious");
        std::string const outsideBefore = TBInstallTestTree(bundle.Outside());
        bool swapped = false;
        g_beforeRenameat2 = [&](int folder, char const* from)
        {
            std::string const name = from;
            if (name.size() < 7 || name.compare(name.size() - 7, 7, ".tb-new") != 0)
                return false;
            swapped = renameat(folder, from, folder, (name + ".swapped-away").c_str()) == 0 &&
                      symlinkat(bundle.Outside().c_str(), folder, from) == 0;
            return true;
        };
        TBInstallUI step;
        step.SetResourcesFolderForTesting(TBTestString(bundle.Resources()));
        ASSERT_EQ(step.ReadInstallRoot(), 0u);
        TBTestClearErrors();
        EXPECT_EQ(c.step(step), 1u);
        ASSERT_TRUE(swapped);
        EXPECT_EQ(TBTestErrorId(), "Install.TargetFolderMoved");
        EXPECT_EQ(TBTestErrorArg(0), bundle.Root() + c.target);
        EXPECT_EQ(TBInstallTestTree(bundle.Outside()), outsideBefore);
    }
}

TEST_F(TBInstallUITest, StepArgumentsChooseTheStep)
{
    TBTList<TBString> none;
    none.Add(u"x");
    EXPECT_EQ(TBInstallUI::RunStepArguments(none), -1);
}

TEST_F(TBInstallUITest, DisguisedNulInAListPathNeverNamesAnotherFile)
{
    // "tool" C0 80 ".new" once decoded to "tool" U+0000 ".new", which the system read as
    // "tool": the download replaced the installed program.
    ASSERT_TRUE(bundle.StartServer());
    bundle.Serve("new.bin", "new bytes");
    bundle.WriteRoot("/Applications/Foo.app/tool", "old tool");
    WriteList(
        TBInstallTestRecord(bundle.Url("/new.bin"), "/Applications/Foo.app/tool\xC0\x80.new", "plain", 9));
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/tool"), "old tool");
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/tool\xEF\xBF\xBD.new"), "new bytes");
}

TEST_F(TBInstallUITest, OnlyHttpsHostsWithTheStorageMarkerAreSigned)
{
    // With keys configured, a plain URL whose path mentions the marker is fetched as it is:
    // no signature for it, and no request built from a bucket name taken out of its path.
    ASSERT_TRUE(bundle.StartServer());
    std::string const data = TBInstallTestData(5000, 7);
    bundle.Serve("release.s3/data.bin", data);
    WriteList(TBInstallTestRecord(bundle.Url("/release.s3/data.bin"), "/Applications/Foo.app/data.bin",
                                  "plain", data.size()));
    bundle.WriteResource("s3Access", "AKIDTBINSTALL\nsecret\n");
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/data.bin") == data);
}

namespace
{
// A bucket on the loopback under its real host name, which checks every signature with
// botocore (the stream tests' S3 stand-in).
class TBInstallUIS3Test : public TBInstallUITest
{
protected:
    static constexpr char const* Host = "tb-install.s3.eu-west-1.amazonaws.com";
    static constexpr char const* AccessKeyId = "AKIDTBINSTALL";
    static constexpr char const* SecretKey = "tb/Install+Secret/0123456789abcdefghij";

    void SetUp() override
    {
        ASSERT_TRUE(m_ca.Make(Host));
        ASSERT_TRUE(m_server.StartScript("TB.System.IO/Tests/Python/TBS3TestServer.py",
                                         {"--cert", m_ca.GetCertFile(), "--key", m_ca.GetKeyFile(), "--root",
                                          bundle.Served(), "--host", Host, "--region", "eu-west-1",
                                          "--access", AccessKeyId, "--secret", SecretKey}));
        m_caBundle.reset(new TBHttpTest::ScopedEnv("TB_HTTP_CA_BUNDLE", m_ca.GetCaFile()));
        m_connectTo.reset(new TBHttpTest::ScopedEnv(
            "TB_HTTP_CONNECT_TO", std::string(Host) + ":443:" + std::to_string(m_server.GetPort())));
    }

    TBHttpTest::TBHttpTestCA m_ca;
    TBHttpTest::TBHttpTestServer m_server;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_caBundle;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_connectTo;
};
} // namespace

TEST_F(TBInstallUIS3Test, ObjectStorageURLsAreFetchedWithSignedRequests)
{
    std::string const data = TBInstallTestData(150000, 5);
    std::string const program = TBInstallTestData(30000, 6);
    bundle.Serve("release/1.0/data.bin", data);
    bundle.Serve("release/1.0/tool.blob", TBInstallTestBlob(program));
    std::string const base = std::string("https://") + Host + "/release/1.0/";
    WriteList(TBInstallTestRecord(base + "data.bin", "/Applications/Foo.app/data.bin", "plain", data.size()) +
              TBInstallTestRecord(base + "tool.blob", "/Applications/Foo.app/tool", "executable", 0));
    bundle.WriteResource("s3Access", std::string(AccessKeyId) + "\n" + SecretKey + "\n");
    ASSERT_TRUE(Install());
    EXPECT_FALSE(window.failed) << window.errorId;
    EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/data.bin") == data);
    EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/tool") == program);
    // The secret is gone once the downloads are: it does not stay in memory for the window's
    // lifetime.
    EXPECT_EQ(TBTestUTF8(installer.GetSecretAccessKey()), "");

    // A wrong secret: the bucket refuses, and the installed file stays.
    bundle.WriteResource("s3Access", std::string(AccessKeyId) + "\nnot the secret\n");
    FailedInstall();
    EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/data.bin") == data);
    EXPECT_EQ(TBTestUTF8(installer.GetSecretAccessKey()), "");

    // The access key "null": a plain GET, which the bucket refuses for want of a signature.
    bundle.WriteResource("s3Access", "null\n" + std::string(SecretKey) + "\n");
    FailedInstall();

    // A URL that names no object.
    bundle.WriteResource("s3Access", std::string(AccessKeyId) + "\n" + SecretKey + "\n");
    for (std::string const& url : {std::string("https://") + Host, std::string("https://") + Host + "/"})
    {
        SCOPED_TRACE(url);
        EXPECT_EQ(FailedInstall(TBInstallTestRecord(url, "/x", "plain", 0)),
                  "DoInstallApplication.NoObjectKey");
    }
}

namespace
{
// The installer program in a product bundle, run as a child: it finds its bundle from its own
// path and runs its privileged steps as second runs of itself.
class TBInstallUIProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string const macos = bundle.Folder() + "/Contents/MacOS";
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + macos + "'"), 0);
        program = macos + "/TBInstallTestProgram";
        // A hard link keeps the bundle's path as the program's own; another file system needs a copy.
        if (link(TB_INSTALL_TEST_PROGRAM, program.c_str()) != 0)
        {
            ASSERT_EQ(TBTestTempDir::Run("cp '" TB_INSTALL_TEST_PROGRAM "' '" + program + "'"), 0);
        }
        TBTestClearErrors();
    }

    // The program's result; its output goes to output, the error records it handed back stay
    // on the list. launcher: what stands in for the privileged launcher, if anything. user:
    // another user to run it as (by setpriv), when not 0.
    u32 Run(std::vector<char16_t const*> const& arguments, int& code, std::string const& launcher = "",
            uid_t user = 0)
    {
        TBProcess child;
        Start(child, arguments, launcher, user);
        return Wait(child, code);
    }

    // Starts the program as Run does, without waiting for it.
    void Start(TBProcess& child, std::vector<char16_t const*> const& arguments,
               std::string const& launcher = "", uid_t user = 0)
    {
        TBTList<TBString> environment;
        (void)TBProcess::GetEnvironment(environment);
        if (!launcher.empty())
            (void)TBProcess::SetEnvironmentVariable(environment, u"TB_INSTALL_TEST_LAUNCHER",
                                                    TBTestString(launcher));
        (void)TBProcess::SetEnvironmentVariable(environment, u"TB_PLATFORM", u"headless");
        (void)TBProcess::SetEnvironmentVariable(environment, u"XDG_DATA_HOME",
                                                TBTestString(bundle.Temp("data")));
        TBTList<TBString> list;
        std::string start = program;
        if (user != 0)
        {
            start = "/usr/bin/setpriv";
            for (std::string const& a : {"--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                                         std::string("--clear-groups"), std::string("--"), program})
                list.Add(TBTestString(a));
        }
        for (char16_t const* a : arguments)
            list.Add(TBString(a));
        EXPECT_EQ(child.Start(TBFilePath(TBTestString(start)), list, environment, TBFilePath()), 0u);
    }

    // Waits for a program Start started, as Run does.
    u32 Wait(TBProcess& child, int& code)
    {
        TBStreamBufferMemory* out = new TBStreamBufferMemory;
        TBObjectDeleteHandler<TBStreamBufferMemory> owner(out);
        code = -1;
        TBTestClearErrors();
        u32 result = child.Wait(code, kLimitMs, R<TBStream>(out));
        output = TBTestBytes(*out);
        return result;
    }

    // Every record with its arguments, to show why a run failed.
    static std::string Records()
    {
        std::string text;
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        for (i32 i = 0; i < errors.GetCount(); i++)
        {
            text += std::string(errors[i].id);
            for (i32 j = 0; j < errors[i].args.GetCount(); j++)
                text += " [" + TBTestUTF8(errors[i].args[j]) + "]";
            text += "\n";
        }
        return text;
    }

    std::vector<std::string> ErrorIds() const
    {
        std::vector<std::string> ids;
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        for (i32 i = 0; i < errors.GetCount(); i++)
            ids.push_back(errors[i].id);
        return ids;
    }

    // Starts the program as the user would, without waiting for it, and kills it (SIGKILL) after
    // delay; returns once it is gone.
    void RunKilledAfter(std::chrono::microseconds delay)
    {
        RunKilledWhen([&] { std::this_thread::sleep_for(delay); });
    }

    // The same, killed as soon as wait returns, with the step it may be running as a second run
    // of itself (all of its process group); returns once it is gone.
    void RunKilledWhen(std::function<void()> const& wait)
    {
        std::vector<std::string> env = {"TB_PLATFORM=headless", "XDG_DATA_HOME=" + bundle.Temp("data")};
        for (char** e = environ; *e; e++)
            env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        char* argv[] = {&program[0], nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        wait();
        kill(-pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }

    // The time one whole run takes (which must succeed).
    std::chrono::microseconds TimeOneRun()
    {
        int code = -1;
        auto const started = std::chrono::steady_clock::now();
        EXPECT_EQ(Run({}, code), 0u) << output;
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                     started);
    }

    static constexpr u32 kLimitMs = 120 * 1000;
    TBInstallTestBundle bundle;
    std::string program;
    std::string output;
};
} // namespace

TEST_F(TBInstallUIProgramTest, ThePrivilegedStepsRunAsSecondRunsOfTheProgram)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "without root the steps go through pkexec, which asks for a password";
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new x");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    bundle.WriteRoot("/Applications/Foo.app/Contents/stale", "stale");

    int code = -1;
    ASSERT_EQ(Run({}, code), 0u) << output;
    EXPECT_EQ(code, 0);
    EXPECT_NE(output.find("progress 1000\nend\n"), std::string::npos) << output;
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app"), "Contents\nResources\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "x\n");
    std::string const link = bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin";
    ASSERT_TRUE(TBInstallTestIsLink(link));
    EXPECT_EQ(TBTestReadFile(link + "/Contents/p"), "plug");

    // A step on its own, as the installer runs it: the cleanup takes the application and its link
    // aside, the commit removes them.
    ASSERT_EQ(Run({u"x", TBInstallUI::kStepCleanup, TBInstallUI::kStepInstallPlugin}, code), 0u) << output;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(bundle.ListRoot("/Applications"), ".Foo.app.tb-old\n");
    EXPECT_FALSE(TBInstallTestIsLink(link));
    ASSERT_EQ(Run({TBInstallUI::kStepCommit}, code), 0u) << output;
    EXPECT_EQ(bundle.ListRoot("/Applications"), "");
    EXPECT_EQ(bundle.ListRoot("/Library/Internet Plug-Ins"), "");

    // A plug-in step that fails in the child fails the installation with the child's records.
    bundle.WriteRoot("/Library/Internet Plug-Ins/Bar.plugin", "in the way");
    EXPECT_EQ(Run({}, code), 1u) << output;
    EXPECT_EQ(code, 1);
    std::vector<std::string> const ids = ErrorIds();
    std::vector<std::string> const expected = {"CreateLink", "Install.PrivilegedStepFailed",
                                               "Wait.ProcessExceptionWithReturnCode"};
    EXPECT_EQ(ids, expected) << output;
    EXPECT_NE(output.find("end\n"), std::string::npos) << output;
    EXPECT_EQ(bundle.ReadRoot("/Library/Internet Plug-Ins/Bar.plugin"), "in the way");
}

TEST_F(TBInstallUIProgramTest, ATargetWithoutFilesIsInstalledToo)
{
    // An application or a plug-in folder of the Installs tree that holds folders but no file:
    // the listing found nothing to write, the staging never began, and an update ended with
    // nothing at the target's name, reported as success.
    if (geteuid() != 0)
        GTEST_SKIP() << "without root the steps go through pkexec, which asks for a password";
    std::string const plugin = "/Library/Internet Plug-Ins/Bar.plugin";
    struct Case
    {
        char const* what;
        std::vector<std::string> folders; // of the Installs tree, empty
        std::vector<std::string> files;   // of the Installs tree
        std::vector<std::string> targets; // what must stand below the root as a folder
    };
    std::vector<Case> const cases = {
        {"an application of empty folders",
         {"Applications/Foo.app/Contents/MacOS"},
         {},
         {"/Applications/Foo.app"}},
        {"a plug-in of empty folders", {"Library/Internet Plug-Ins/Bar.plugin/Contents"}, {}, {plugin}},
        {"an application and a plug-in of empty folders",
         {"Library/Internet Plug-Ins/Bar.plugin/Contents"},
         {"Applications/Foo.app/Contents/x"},
         {"/Applications/Foo.app", plugin}},
    };
    for (Case const& c : cases)
    {
        for (bool update : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (update ? ", an update" : ", fresh"));
            ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' '" + bundle.Resources() +
                                         "/Installs' && mkdir '" + bundle.Root() + "'"),
                      0);
            for (std::string const& folder : c.folders)
                ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + bundle.Resources() + "/Installs/" + folder + "'"),
                          0);
            for (std::string const& file : c.files)
                bundle.WriteResource("Installs/" + file, "new");
            if (update)
            {
                for (std::string const& target : c.targets)
                    bundle.WriteRoot(target + "/earlier", "earlier");
            }
            int code = -1;
            ASSERT_EQ(Run({}, code), 0u) << output;
            EXPECT_EQ(code, 0);
            for (std::string const& target : c.targets)
            {
                SCOPED_TRACE(target);
                std::string const path = bundle.Root() + target;
                // The plug-in beside an application is a link to its copy there.
                EXPECT_TRUE(std::filesystem::is_directory(path));
                EXPECT_FALSE(std::filesystem::exists(path + "/earlier"));
            }
            EXPECT_EQ(TBInstallTestTree(bundle.Root()).find(".tb-"), std::string::npos)
                << TBInstallTestTree(bundle.Root());
        }
    }
}

TEST_F(TBInstallUIProgramTest, EveryFolderOfATargetIsInstalledWithItsMode)
{
    // Only the files and links of the tree were installed: a folder that held nothing never
    // reached the installed target, and every folder had the mode the installer's umask gave it,
    // while the run said complete. Each shape for an application, for an application with a
    // plug-in (copied into it by the run, linked by the plug-in step) and for a plug-in alone
    // (copied by the plug-in step).
    if (geteuid() != 0)
        GTEST_SKIP() << "without root the steps go through pkexec, which asks for a password";
    struct Shape
    {
        char const* what;
        std::vector<std::string> files;                   // below the target
        std::vector<std::pair<std::string, int>> folders; // below the target ("": itself), mode
    };
    std::vector<Shape> const shapes = {
        {"an empty MacOS folder", {"Contents/Info.plist"}, {{"Contents/MacOS", 0755}}},
        {"nested empty folders", {"Contents/Info.plist"}, {{"Contents/Resources/a/b/c", 0755}}},
        {"an empty folder beside files",
         {"Contents/Resources/x", "Contents/Resources/y"},
         {{"Contents/Resources/empty", 0755}}},
        {"folders of other modes",
         {"Contents/Info.plist", "Contents/Private/key"},
         {{"", 0750}, {"Contents/Private", 0700}, {"Contents/Shared", 0750}, {"Contents/Open", 0775}}},
    };
    std::string const app = "/Applications/Foo.app";
    std::string const plugin = "/Library/Internet Plug-Ins/Bar.plugin";
    struct Kind
    {
        char const* what;
        std::vector<std::string> targets; // of the Installs tree
    };
    std::vector<Kind> const kinds = {
        {"an application", {app}}, {"an application with a plug-in", {app, plugin}}, {"a plug-in", {plugin}}};
    for (Kind const& kind : kinds)
    {
        for (Shape const& shape : shapes)
        {
            SCOPED_TRACE(std::string(kind.what) + ", " + shape.what);
            ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' '" + bundle.Resources() +
                                         "/Installs' && mkdir '" + bundle.Root() + "'"),
                      0);
            for (std::string const& target : kind.targets)
            {
                std::string const top = bundle.Resources() + "/Installs" + target;
                for (std::string const& file : shape.files)
                    bundle.WriteResource("Installs" + target + "/" + file, file);
                for (auto const& folder : shape.folders)
                {
                    std::string const path = top + (folder.first.empty() ? "" : "/" + folder.first);
                    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + path + "'"), 0);
                    ASSERT_EQ(chmod(path.c_str(), mode_t(folder.second)), 0);
                }
            }
            int code = -1;
            ASSERT_EQ(Run({}, code), 0u) << output;
            EXPECT_EQ(code, 0);
            std::string const installs = bundle.Resources() + "/Installs";
            if (kind.targets.size() == 1)
            {
                std::string const target = kind.targets[0];
                EXPECT_EQ(TBInstallTestTreeWithModes(bundle.Root() + target),
                          TBInstallTestTreeWithModes(installs + target));
            }
            else
            {
                // The plug-in's copy inside the application, beside the application's own tree.
                std::string const inside = app + "/Resources" + plugin;
                EXPECT_EQ(TBInstallTestTreeWithModes(bundle.Root() + app + "/Contents"),
                          TBInstallTestTreeWithModes(installs + app + "/Contents"));
                EXPECT_EQ(TBInstallTestMode(bundle.Root() + app), TBInstallTestMode(installs + app));
                EXPECT_EQ(TBInstallTestTreeWithModes(bundle.Root() + inside),
                          TBInstallTestTreeWithModes(installs + plugin));
                EXPECT_EQ(TBInstallTestLinkText(bundle.Root() + plugin), bundle.Root() + inside);
            }
            EXPECT_EQ(TBInstallTestTree(bundle.Root()).find(".tb-"), std::string::npos)
                << TBInstallTestTree(bundle.Root());
        }
    }
}

TEST_F(TBInstallUIProgramTest, TheLaunchersAccountIsToldFromTheSteps)
{
    // Stand-ins for polkit's launcher, which runs the step as root in a fresh environment (so the
    // parent's "TBProcessID" never reaches it), or answers 126 when its dialog was dismissed and
    // 127 when it refused or could not start the program.
    std::string const home = bundle.Temp("home");
    // The sanitizers' options are the test run's, not the environment's.
    std::string const runs =
        "exec env -i HOME='" + home +
        "' PATH=/usr/bin:/bin ASAN_OPTIONS=\"$ASAN_OPTIONS\" UBSAN_OPTIONS=\"$UBSAN_OPTIONS\" "
        "\"$@\"\n";
    struct Case
    {
        char const* name;
        std::string script; // empty: the launcher does not exist
        bool inTheWay;      // a file where the plug-in's link goes: the step fails
        int code;
        std::vector<std::string> ids;
    };
    std::vector<Case> const cases = {
        {"runs", runs, false, 0, {}},
        {"runs, the step fails",
         runs,
         true,
         1,
         {"CreateLink", "Install.PrivilegedStepFailed", "Wait.ProcessExceptionWithReturnCode"}},
        {"dismissed",
         "echo 'Request dismissed' >&2\nexit 126\n",
         false,
         1,
         {"StartInstall.AuthorizationCopyRights", "Wait.ProcessExceptionWithReturnCode"}},
        {"refused",
         "echo 'Not authorized' >&2\nexit 127\n",
         false,
         1,
         {"Install.AuthorizationExecuteWithPrivileges", "Wait.ProcessExceptionWithReturnCode"}},
        {"step cut short",
         "exit 3\n",
         false,
         1,
         {"Install.PrivilegedStepFailed", "Wait.ProcessExceptionWithReturnCode"}},
        {"missing",
         "",
         false,
         1,
         {"Start.fork", "Install.AuthorizationExecuteWithPrivileges", "Wait.ProcessExceptionWithReturnCode"}},
    };
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    std::string const link = bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string launcher = bundle.Temp("launcher-missing");
        if (!c.script.empty())
        {
            launcher = bundle.Temp(std::string("launcher-") + std::to_string(&c - cases.data()));
            TBInstallTestBundle::Write(launcher, "#!/bin/sh\n" + c.script);
            ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
        }
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "/Library'"), 0);
        if (c.inTheWay)
            bundle.WriteRoot("/Library/Internet Plug-Ins/Bar.plugin", "in the way");
        int code = -1;
        EXPECT_EQ(Run({}, code, launcher), c.code == 0 ? 0u : 1u) << output;
        EXPECT_EQ(code, c.code) << output;
        EXPECT_EQ(ErrorIds(), c.ids) << Records();
        EXPECT_EQ(TBInstallTestIsLink(link), c.code == 0);
    }
}

TEST_F(TBInstallUIProgramTest, AUserRunsThePlugInStepHimselfWhereHeMayWrite)
{
    // As another user, without a stand-in launcher: where that user may write the plug-ins'
    // places, the step runs as the program itself without asking; elsewhere it goes through
    // the system's launcher (absent, or refusing a user without a session).
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "becoming another user needs root and setpriv";
    // A root folder closed to other users (a bare chroot made in a private temporary folder)
    // keeps every program from them, whatever the installer does.
    if (TBTestTempDir::Run("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- /bin/true") != 0)
        GTEST_SKIP() << "another user cannot run programs on this machine";
    uid_t const nobody = 65534;
    std::string const top = bundle.Temp("x").substr(0, bundle.Temp("x").size() - 2);
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + bundle.Temp("data") + "' && chmod 777 '" +
                                 bundle.Temp("data") + "'"),
              0);
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    std::string const link = bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin";
    for (bool mayWrite : {true, false})
    {
        SCOPED_TRACE(mayWrite ? "the user's own root" : "a plug-ins folder of root's");
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + bundle.Root() + "' && mkdir -p '" + bundle.Root() +
                                     "/Library/Internet Plug-Ins' && chown -R " + std::to_string(nobody) +
                                     " '" + bundle.Root() + "'"),
                  0);
        if (!mayWrite)
        {
            ASSERT_EQ(chown((bundle.Root() + "/Library/Internet Plug-Ins").c_str(), 0, 0), 0);
        }
        int code = -1;
        // The error file of another user is not read: the program tells its records itself.
        (void)Run({}, code, "", nobody);
        EXPECT_EQ(code, mayWrite ? 0 : 1) << output;
        EXPECT_EQ(TBInstallTestIsLink(link), mayWrite);
        if (mayWrite)
        {
            EXPECT_EQ(TBTestReadFile(link + "/Contents/p"), "plug");
            continue;
        }
        // Not the step's own failure (CreateLink): it was not started without the launcher.
        EXPECT_NE(output.find("error Install.AuthorizationExecuteWithPrivileges\n"), std::string::npos)
            << output;
        EXPECT_EQ(output.find("error CreateLink"), std::string::npos) << output;
    }
}

TEST_F(TBInstallUIProgramTest, ASecondInstallerOnTheSameRootIsRefusedAndTheFirstEndsWhole)
{
    // The installer X updates Foo.app with a slow download. While X downloads, a second one, Y,
    // starts on the same root and fails its own download: its restore put X's backup back, and X
    // then wrote its files into the earlier version and reported success. Y is refused before it
    // changes anything, and X ends with the new application whole.
    ASSERT_TRUE(bundle.StartServer({"--rate", "200000"}));
    std::string const data = TBInstallTestData(400000, 13);
    bundle.Serve("slow.bin", data);
    for (int i = 0; i < 10; i++)
    {
        std::string const name = "Contents/f" + std::to_string(i);
        bundle.WriteResource("Installs/Applications/Foo.app/" + name, TBInstallTestData(3000, unsigned(i)));
        TBInstallTestBundle::Write(bundle.Temp("expected/") + name, TBInstallTestData(3000, unsigned(i)));
    }
    TBInstallTestBundle::Write(bundle.Temp("expected/Contents/Data/slow.bin"), data);
    std::string const expected = TBInstallTestTree(bundle.Temp("expected"));
    std::string const slow = "/Applications/Foo.app/Contents/Data/slow.bin";
    std::string const list = bundle.Resources() + "/todownload";
    TBTestWriteFile(list, TBInstallTestRecord(bundle.Url("/slow.bin"), slow, "plain", data.size()));
    bundle.WriteRoot("/Applications/Foo.app/Contents/f0", "old");
    bundle.WriteRoot("/Applications/Foo.app/Contents/old-only", "old");

    TBProcess first;
    Start(first, {});
    // X has set the earlier version aside and is downloading.
    std::string const backup = bundle.Root() + "/Applications/.Foo.app.tb-old";
    ASSERT_TRUE(TBTestWaitUntil([&] { return TBInstallTestTree(backup) != "(none)"; }));
    TBTestWriteFile(list, TBInstallTestRecord(bundle.Url("/gone.bin"), slow, "plain", data.size()));
    int code = -1;
    EXPECT_EQ(Run({}, code), 1u) << output;
    EXPECT_NE(output.find("error Install.RootBusy\n"), std::string::npos) << output;
    // X was still at work: its backup stands.
    EXPECT_NE(TBInstallTestTree(backup), "(none)");

    EXPECT_EQ(Wait(first, code), 0u) << output;
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(TBInstallTestTree(bundle.Root() + "/Applications/Foo.app"), expected);
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
}

namespace
{
// Stands in for polkit's launcher, which hands the program it runs only the standard
// descriptors: it closes every other one, makes the file started, waits for the file go before
// it runs the step, and makes the file done once the step has ended and it let go of its own
// standard input.
struct TBPausingLauncher
{
    explicit TBPausingLauncher(TBInstallTestBundle const& bundle)
        : path(bundle.Temp("pausing-launcher")), started(bundle.Temp("launcher-started")),
          go(bundle.Temp("launcher-go")), done(bundle.Temp("launcher-done"))
    {
        // Not Python, which refuses a folder as its standard input.
        TBInstallTestBundle::Write(path, "#!/bin/bash\n"
                                         "for fd in /proc/$$/fd/*; do\n"
                                         "    fd=${fd##*/}\n"
                                         "    [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\" 2>/dev/null\n"
                                         "done\n"
                                         ": > '" +
                                             started +
                                             "'\n"
                                             "while [ ! -e '" +
                                             go +
                                             "' ]; do sleep 0.005; done\n"
                                             "\"$@\"\n"
                                             "code=$?\n"
                                             "exec 0<&-\n"
                                             ": > '" +
                                             done +
                                             "'\n"
                                             "exit $code\n");
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    }
    bool Started() const
    {
        return TBTestWaitUntil([&] { return std::filesystem::exists(started); });
    }
    // Lets the step run, and waits until it has ended.
    bool RunStep() const
    {
        TBTestWriteFile(go, "");
        return TBTestWaitUntil([&] { return std::filesystem::exists(done); });
    }

    std::string path;
    std::string started;
    std::string go;
    std::string done;
};
} // namespace

TEST_F(TBInstallUIProgramTest, AKilledInstallersPlugInStepHoldsTheRootUntilItEnds)
{
    // The installer X updates Foo.app and is killed alone (kill -9 to its process, as the OOM
    // killer does) while its plug-in step waits in the launcher. The root's lock went with X, and
    // a second installer, Y, ran beside the step. Y is refused until the step has ended, which
    // then does its work; after it Y runs.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new x");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    bundle.WriteRoot("/Applications/Foo.app/Contents/old-only", "old");
    std::string const link = bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin";
    TBPausingLauncher launcher(bundle);
    TBProcess first;
    Start(first, {}, launcher.path);
    ASSERT_TRUE(launcher.Started());
    ASSERT_EQ(kill(first.GetProcessID(), SIGKILL), 0);
    int code = -1;
    (void)Wait(first, code);
    EXPECT_EQ(code, TBProcess::kCodeKilled);

    std::string const before = TBInstallTestTree(bundle.Root());
    EXPECT_EQ(Run({}, code), 1u) << output;
    EXPECT_NE(output.find("error Install.RootBusy\n"), std::string::npos) << output;
    EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);

    ASSERT_TRUE(launcher.RunStep());
    EXPECT_TRUE(TBInstallTestIsLink(link));
    ASSERT_EQ(Run({}, code), 0u) << output;
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "x\n");
    EXPECT_EQ(TBTestReadFile(link + "/Contents/p"), "plug");
}

TEST_F(TBInstallUIProgramTest, AStepRunByHandDuringAnInstallationIsRefusedAndChangesNothing)
{
    // While the installer X waits in its plug-in step with the new Foo.app in place and the
    // earlier one set aside, each step run by hand took no lock: "/DoRestore" put the earlier
    // version back, "/DoCommit" removed it. Each is refused, naming the root, and X ends whole
    // through a launcher that passes only the standard descriptors on.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new x");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    bundle.WriteRoot("/Applications/Foo.app/Contents/old-only", "old");
    TBPausingLauncher launcher(bundle);
    TBProcess first;
    Start(first, {}, launcher.path);
    ASSERT_TRUE(launcher.Started());
    std::string const before = TBInstallTestTree(bundle.Root());
    ASSERT_NE(before.find("/Applications/.Foo.app.tb-old/Contents/old-only"), std::string::npos) << before;
    for (char16_t const* step : {TBInstallUI::kStepRestore, TBInstallUI::kStepCommit,
                                 TBInstallUI::kStepCleanup, TBInstallUI::kStepInstallPlugin})
    {
        SCOPED_TRACE(TBTestUTF8(TBString(step)));
        int code = -1;
        (void)Run({step}, code);
        EXPECT_EQ(code, 1) << output;
        EXPECT_NE(output.find("step result 1\n"), std::string::npos) << output;
        EXPECT_NE(output.find("Install.RootBusy"), std::string::npos) << output;
        EXPECT_NE(output.find(bundle.Root()), std::string::npos) << output;
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
    }

    ASSERT_TRUE(launcher.RunStep());
    int code = -1;
    EXPECT_EQ(Wait(first, code), 0u) << output;
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "x\n");
    EXPECT_EQ(TBTestReadFile(bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin/Contents/p"), "plug");
}

TEST_F(TBInstallUIProgramTest, AnInstallerIsRefusedWhileAStepRunByHandWorks)
{
    // "/DoRestore" run by hand after a killed update took no lock: an installer started meanwhile
    // restored, set aside and committed under the step's feet. The step holds the root while it
    // works: the installer is refused and changes nothing, and runs once the step has ended.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "new x");
    bundle.WriteRoot("/Applications/Foo.app/Contents/x", "new x");
    bundle.WriteRoot("/Applications/.Foo.app.tb-old/Contents/old-only", "old");
    std::string const go = bundle.Temp("step-go");
    TBTList<TBString> environment;
    (void)TBProcess::GetEnvironment(environment);
    (void)TBProcess::SetEnvironmentVariable(environment, u"TB_PLATFORM", u"headless");
    (void)TBProcess::SetEnvironmentVariable(environment, u"TB_INSTALL_TEST_STEP_PAUSE", TBTestString(go));
    TBTList<TBString> arguments;
    arguments.Add(TBInstallUI::kStepRestore);
    TBProcess step;
    ASSERT_EQ(step.Start(TBFilePath(TBTestString(program)), arguments, environment, TBFilePath()), 0u);
    ASSERT_TRUE(TBTestWaitUntil([&] { return std::filesystem::exists(go + ".paused"); }));

    std::string const before = TBInstallTestTree(bundle.Root());
    int code = -1;
    EXPECT_EQ(Run({}, code), 1u) << output;
    EXPECT_NE(output.find("error Install.RootBusy\n"), std::string::npos) << output;
    EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);

    TBTestWriteFile(go, "");
    EXPECT_EQ(Wait(step, code), 0u) << output;
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "old-only\n");
    ASSERT_EQ(Run({}, code), 0u) << output;
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "x\n");
}

TEST_F(TBInstallUIProgramTest, AnUpdateKilledAnywhereLeavesTheOldOrTheNewApplication)
{
    // An application of some files and a download into it, updated by the installer,
    // which is killed at a random point; the next run, whose download fails, finds what the
    // killed one left. Either the old or the new application stands whole, and nothing else.
    ASSERT_TRUE(bundle.StartServer());
    std::string const data = TBInstallTestData(200000, 11);
    bundle.Serve("data.bin", data);
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    std::string const record = "/Applications/Foo.app/Contents/Data/data.bin";
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; i++)
        bundle.WriteResource("Installs/Applications/Foo.app/Contents/Files/f" + std::to_string(i),
                             TBInstallTestData(4000, unsigned(i)));
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/new-only", "new");
    // Written without a shell per file: the runs should spend their time installing.
    auto writeOld = [&]
    {
        std::filesystem::remove_all(bundle.Root() + "/Applications");
        std::filesystem::create_directories(app + "/Contents/Files");
        for (int i = 0; i < kFiles; i += 3)
            TBTestWriteFile(app + "/Contents/Files/f" + std::to_string(i), "old");
        TBTestWriteFile(app + "/Contents/old-only", "old");
        ASSERT_EQ(symlink("Files/f0", (app + "/Contents/lib").c_str()), 0);
    };
    std::string const list = bundle.Resources() + "/todownload";
    std::string const good = TBInstallTestRecord(bundle.Url("/data.bin"), record, "plain", data.size());
    std::string const failing = TBInstallTestRecord(bundle.Url("/gone.bin"), record, "plain", data.size());

    writeOld();
    std::string const old = TBInstallTestTree(app);
    TBTestWriteFile(list, good);
    int code = -1;
    auto const took = TimeOneRun();
    std::string const next = TBInstallTestTree(app);
    ASSERT_NE(next, old);
    EXPECT_EQ(bundle.ReadRoot(record), data);

    std::mt19937 random(20261212);
    for (int run = 0; run < 12; run++)
    {
        writeOld();
        TBTestWriteFile(list, good);
        long delay = long(std::uniform_int_distribution<long>(0, long(took.count()))(random));
        SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
        RunKilledAfter(std::chrono::microseconds(delay));

        // The next run fails to download and puts back what it moved aside.
        TBTestWriteFile(list, failing);
        EXPECT_EQ(Run({}, code), 1u) << output;
        std::string const tree = TBInstallTestTree(app);
        EXPECT_TRUE(tree == old || tree == next) << tree;
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
    }
}

TEST_F(TBInstallUIProgramTest, AFreshInstallationKilledAnywhereLeavesNothingAtItsName)
{
    // The files of an application that a run makes are written below a hidden staging folder
    // beside its place and put on disk together; the folder takes the application's name once
    // the whole is there. A run killed meanwhile leaves nothing at that name, only the staging
    // folder, which the next run removes before it puts the whole application in place. The
    // download comes slowly, so that most runs are killed while a file is being written.
    ASSERT_TRUE(bundle.StartServer({"--rate", "400000"}));
    std::string const data = TBInstallTestData(100000, 12);
    bundle.Serve("data.bin", data);
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    std::string const staged = bundle.Root() + "/Applications/.Foo.app.tb-new";
    for (int i = 0; i < 40; i++)
        bundle.WriteResource("Installs/Applications/Foo.app/Contents/Files/f" + std::to_string(i),
                             TBInstallTestData(40000, unsigned(i)));
    bundle.WriteResource("todownload", TBInstallTestRecord(bundle.Url("/data.bin"),
                                                           "/Applications/Foo.app/Contents/Data/data.bin",
                                                           "plain", data.size()));
    auto const took = TimeOneRun();
    std::string const whole = TBInstallTestTree(app);
    ASSERT_NE(whole, "(none)");

    std::mt19937 random(20261213);
    int cut = 0;
    for (int run = 0; run < 12; run++)
    {
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::create_directories(bundle.Root());
        long delay = long(std::uniform_int_distribution<long>(0, long(took.count()))(random));
        SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
        RunKilledAfter(std::chrono::microseconds(delay));
        std::string const left = TBInstallTestTree(app);
        EXPECT_TRUE(left == "(none)" || left == whole) << left;
        cut += std::filesystem::exists(staged) ? 1 : 0;

        int code = -1;
        EXPECT_EQ(Run({}, code), 0u) << output;
        EXPECT_EQ(TBInstallTestTree(app), whole);
        EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
        // No temporary file or staging folder of the killed run anywhere below the root.
        std::string found;
        TBTestRun({"/usr/bin/find", bundle.Root(), "-name", ".*tb-*"}, found);
        EXPECT_EQ(found, "");
    }
    // Some runs were cut in the middle of the work, or the rounds showed nothing.
    EXPECT_GT(cut, 0);
}

TEST_F(TBInstallUIProgramTest, AFreshApplicationWhoseRunWasKilledBeforeItsCommitIsDiscarded)
{
    // A fresh application with a plug-in: the application takes its name before the plug-in step
    // runs. A run killed during that step left an application without its plug-in that the
    // recovery took for a finished one. The recovery, by hand or by the next run, discards it;
    // a new application that stood before a run is no run's to discard.
    if (geteuid() != 0)
        GTEST_SKIP() << "without root the steps go through pkexec, which asks for a password";
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    std::string const ready = bundle.Temp("step-started");
    std::string const launcher = bundle.Temp("launcher-waits");
    TBInstallTestBundle::Write(launcher, "#!/bin/sh\ntouch '" + ready + "'\nexec sleep 100\n");
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    struct Case
    {
        char const* what;
        std::vector<char16_t const*> recovery; // the run that recovers
    };
    std::vector<Case> const cases = {
        {"restored by hand", {TBInstallUI::kStepRestore}},
        {"by the next run", {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::create_directories(bundle.Root());
        unlink(ready.c_str());
        ASSERT_EQ(setenv("TB_INSTALL_TEST_LAUNCHER", launcher.c_str(), 1), 0);
        RunKilledWhen([&]
                      { ASSERT_TRUE(TBTestWaitUntil([&] { return access(ready.c_str(), F_OK) == 0; })); });
        ASSERT_EQ(unsetenv("TB_INSTALL_TEST_LAUNCHER"), 0);
        // The premise: the application took its name, its plug-in is not there.
        ASSERT_TRUE(std::filesystem::is_directory(app));
        ASSERT_FALSE(std::filesystem::exists(
            std::filesystem::symlink_status(bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin")));

        int code = -1;
        EXPECT_EQ(Run(c.recovery, code), 0u) << output;
        EXPECT_EQ(code, 0);
        if (c.recovery.empty())
        {
            // The next run installs it whole.
            EXPECT_TRUE(TBInstallTestIsLink(bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin"));
            EXPECT_EQ(bundle.ListRoot("/Applications"), "Foo.app\n");
        }
        else
        {
            EXPECT_EQ(bundle.ListRoot("/Applications"), "");
        }
        std::string found;
        TBTestRun({"/usr/bin/find", bundle.Root(), "-name", ".*tb-*"}, found);
        EXPECT_EQ(found, "");
    }
    // An application that stood before any run is kept by the recovery.
    std::filesystem::remove_all(bundle.Root());
    bundle.WriteRoot("/Applications/Foo.app/Contents/mine", "mine");
    int code = -1;
    EXPECT_EQ(Run({TBInstallUI::kStepRestore}, code), 0u) << output;
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/mine"), "mine");
}

TEST_F(TBInstallUIProgramTest, WhatThePlugInStepMadeGoesWithTheRecoveryOfAKilledRun)
{
    // The installer is killed once its plug-in step has made the plug-in's link (or, without an
    // application, the plug-in itself) where nothing stood: the recovery, by hand or by the next
    // run's cleanup, left a link into nothing, or a whole plug-in beside its mark.
    if (geteuid() != 0)
        GTEST_SKIP() << "without root the steps go through pkexec, which asks for a password";
    std::string const ready = bundle.Temp("step-done");
    std::string const launcher = bundle.Temp("launcher-runs-then-waits");
    TBInstallTestBundle::Write(launcher, "#!/bin/sh\nshift\n'" + program +
                                             "' \"$@\"\nif [ \"$1\" = /DoInstallPlugin ]; then touch '" +
                                             ready + "'; exec sleep 100; fi\n");
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    for (bool application : {true, false})
    {
        SCOPED_TRACE(application ? "with an application" : "plug-in alone");
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::remove_all(bundle.Resources() + "/Installs");
        bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
        if (application)
            bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + bundle.Root() + "/Applications' '" + bundle.Root() +
                                     "/Library/Internet Plug-Ins'"),
                  0);
        std::string const before = TBInstallTestTree(bundle.Root());
        unlink(ready.c_str());
        ASSERT_EQ(setenv("TB_INSTALL_TEST_LAUNCHER", launcher.c_str(), 1), 0);
        RunKilledWhen([&]
                      { ASSERT_TRUE(TBTestWaitUntil([&] { return access(ready.c_str(), F_OK) == 0; })); });
        ASSERT_EQ(unsetenv("TB_INSTALL_TEST_LAUNCHER"), 0);
        // The premise: the step made what it makes.
        ASSERT_TRUE(std::filesystem::exists(
            std::filesystem::symlink_status(bundle.Root() + "/Library/Internet Plug-Ins/Bar.plugin")));
        int code = -1;
        EXPECT_EQ(Run({TBInstallUI::kStepRestore}, code), 0u) << output;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
    }
}

TEST_F(TBInstallUIProgramTest, ARestoreStepDuringARunKeepsWhatIsNotTheRuns)
{
    // The restore as a run's privileged step ("/Live", then the device, inode and birth time of
    // what the run put at the targets' names) and as the recovery of a killed run (no more arguments): at
    // Foo.app stands a folder another program made, at Baz.app the run's own new version.
    if (geteuid() != 0)
        GTEST_SKIP() << "without root the steps go through pkexec, which asks for a password";
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    bundle.WriteResource("Installs/Applications/Baz.app/Contents/x", "x");
    std::string const applications = bundle.Root() + "/Applications";
    for (bool live : {true, false})
    {
        SCOPED_TRACE(live ? "during the run" : "the recovery");
        std::filesystem::remove_all(bundle.Root());
        for (char const* name : {"Foo.app", "Baz.app"})
            TBInstallTestBundle::Write(applications + "/." + name + ".tb-old/Contents/old", "old");
        TBInstallTestBundle::Write(applications + "/Foo.app/Contents/theirs", "theirs");
        TBInstallTestBundle::Write(applications + "/Baz.app/Contents/new", "new");
        struct statx st;
        ASSERT_EQ(statx(AT_FDCWD, (applications + "/Baz.app").c_str(), AT_SYMLINK_NOFOLLOW,
                        STATX_INO | STATX_BTIME, &st),
                  0);
        TBString const own = TBTestString(
            std::to_string(makedev(st.stx_dev_major, st.stx_dev_minor)) + ":" + std::to_string(st.stx_ino) +
            ":" + std::to_string(u64(st.stx_btime.tv_sec) * 1000000000u + u64(st.stx_btime.tv_nsec)));
        int code = -1;
        std::vector<char16_t const*> arguments = {TBInstallUI::kStepRestore};
        if (live)
        {
            arguments.push_back(u"/Live");
            arguments.push_back(own.GetChars());
        }
        EXPECT_EQ(Run(arguments, code), live ? 1u : 0u) << output;
        EXPECT_EQ(code, live ? 1 : 0);
        // The run's own new version gives way to the earlier one either way.
        EXPECT_EQ(bundle.ListRoot("/Applications/Baz.app/Contents"), "old\n");
        if (live)
        {
            EXPECT_EQ(ErrorIds().front(), "Install.TargetKept") << Records();
            EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/theirs"), "theirs");
            EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app (earlier version)/Contents/old"), "old");
        }
        else
        {
            EXPECT_EQ(bundle.ListRoot("/Applications"), "Baz.app\nFoo.app\n");
            EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app/Contents"), "old\n");
        }
    }
}

TEST_F(TBInstallUIProgramTest, AFailedPlugInStepTakesItsLinksAway)
{
    // The plug-in step links Bar.plugin, then fails at Baz.plugin, where a file is in the way:
    // the link it made stayed, leading into the application the window then removes.
    if (geteuid() != 0)
        GTEST_SKIP() << "without root the steps go through pkexec, which asks for a password";
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/x", "x");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "bar");
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Baz.plugin/Contents/p", "baz");
    bundle.WriteRoot("/Library/Internet Plug-Ins/Baz.plugin", "in the way");
    int code = -1;
    EXPECT_EQ(Run({}, code), 1u) << output;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ErrorIds().front(), "CreateLink") << Records();
    EXPECT_EQ(bundle.ListRoot("/Library/Internet Plug-Ins"), "Baz.plugin\n");
    EXPECT_EQ(bundle.ReadRoot("/Library/Internet Plug-Ins/Baz.plugin"), "in the way");
}

TEST_F(TBInstallUIProgramTest, AProgramKilledAsItsFirstBytesArriveIsNowhereToBeStarted)
{
    // A large program, downloaded and unpacked or copied from the bundle into an application, or
    // copied into a plug-in installed without one, and the run killed as soon as the first bytes
    // of it are on the disk: nothing stands at the application's or plug-in's name (the program
    // used to lie there cut short, executable). The recovery step removes what the run left
    // under the staging name, and its mark.
    ASSERT_TRUE(bundle.StartServer());
    std::string const program = TBInstallTestData(16u << 20, 21);
    struct Case
    {
        char const* what;
        char const* folder; // below the root
        char const* name;
        bool download; // else copied from the bundle's Installs tree
    };
    Case const cases[] = {
        {"an application's program, downloaded", "/Applications", "Foo.app", true},
        {"an application's program, copied", "/Applications", "Foo.app", false},
        {"a plug-in's program, copied without an application", "/Library/Internet Plug-Ins", "Bar.plugin",
         false},
    };
    std::string const inside = "/Contents/MacOS/Program";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string const target = std::string(c.folder) + "/" + c.name;
        std::string const placed = bundle.Root() + target;
        std::string const staged = bundle.Root() + c.folder + "/." + c.name + ".tb-new";
        std::filesystem::remove_all(bundle.Resources() + "/Installs");
        bundle.WriteResource("Installs" + target + "/Contents/Info.plist", "info");
        if (c.download)
        {
            bundle.Serve("Program.blob", TBInstallTestBlob(program));
            bundle.WriteResource("todownload",
                                 TBInstallTestRecord(bundle.Url("/Program.blob"), target + inside,
                                                     "executable", program.size()));
        }
        else
        {
            bundle.WriteResource("todownload", "");
            bundle.WriteResource("Installs" + target + inside, program);
        }
        for (int round = 0; round < 2; round++)
        {
            std::filesystem::remove_all(bundle.Root());
            std::filesystem::create_directories(bundle.Root());
            // The first bytes at either place: where the program is written, under its name or not.
            bool seen = false;
            RunKilledWhen(
                [&]
                {
                    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (!seen && std::chrono::steady_clock::now() < end)
                    {
                        struct stat st;
                        for (std::string const& at : {placed + inside, staged + inside})
                            if (lstat(at.c_str(), &st) == 0 && st.st_size > 0)
                                seen = true;
                    }
                });
            ASSERT_TRUE(seen) << "the program never appeared";
            struct stat st;
            EXPECT_NE(lstat(placed.c_str(), &st), 0) << "something stands at the target's name";
            // The staging folder, and the mark of a target that had no earlier version.
            EXPECT_EQ(bundle.ListRoot(c.folder),
                      std::string(".") + c.name + ".tb-fresh\n." + c.name + ".tb-new\n");

            int code = -1;
            EXPECT_EQ(Run({TBInstallUI::kStepRestore}, code), 0u) << output;
            EXPECT_EQ(bundle.ListRoot(c.folder), "");
        }
    }
}

TEST_F(TBInstallUIProgramTest, DownloadsBesideTheTargetsKilledAnywhereAreEachOldOrNew)
{
    // A bundle of downloads only, into a folder that stands, over earlier versions: every
    // download is written whole under a temporary name, all are put on disk at once, then each
    // takes its target's name. Killed at any point, each target holds its earlier or its new
    // contents whole, the recovery leaves all of them earlier or all new, and the next run puts
    // every new one in place and leaves no temporary file.
    ASSERT_TRUE(bundle.StartServer());
    constexpr int kDownloads = 30;
    constexpr int kRuns = 12;
    std::string list;
    std::vector<std::string> fresh;
    for (int i = 0; i < kDownloads; i++)
    {
        std::string const name = "f" + std::to_string(i);
        fresh.push_back(TBInstallTestData(8000 + size_t(i) * 97, unsigned(100 + i)));
        bundle.Serve(name, fresh.back());
        list += TBInstallTestRecord(bundle.Url("/" + name), "/Library/Data/" + name, "plain",
                                    fresh.back().size());
    }
    bundle.WriteResource("todownload", list);
    std::string const first = bundle.Root() + "/Library/Data/f0";
    auto writeOld = [&]
    {
        std::filesystem::remove_all(bundle.Root() + "/Library");
        std::filesystem::create_directories(bundle.Root() + "/Library/Data");
        for (int i = 0; i < kDownloads; i++)
            TBTestWriteFile(bundle.Root() + "/Library/Data/f" + std::to_string(i),
                            "old " + std::to_string(i));
    };
    // The targets still old.
    auto checkAll = [&](bool mayBeOld)
    {
        int old = 0;
        for (int i = 0; i < kDownloads; i++)
        {
            std::string const bytes = bundle.ReadRoot("/Library/Data/f" + std::to_string(i));
            bool const isOld = bytes == "old " + std::to_string(i);
            old += isOld ? 1 : 0;
            EXPECT_TRUE((mayBeOld && isOld) || bytes == fresh[size_t(i)]) << "f" << i << ": " << bytes.size();
        }
        return old;
    };
    writeOld();
    auto const took = TimeOneRun();
    EXPECT_EQ(checkAll(false), 0);

    std::mt19937 random(20261214);
    int cut = 0;
    for (int run = 0; run < kRuns; run++)
    {
        writeOld();
        if (run % 2 == 0)
        {
            long const delay = long(std::uniform_int_distribution<long>(0, long(took.count()))(random));
            SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
            RunKilledAfter(std::chrono::microseconds(delay));
        }
        else
        {
            // Killed as soon as the first download has taken its place: among the renames.
            RunKilledWhen(
                [&]
                {
                    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    struct stat st;
                    while ((stat(first.c_str(), &st) != 0 || size_t(st.st_size) != fresh[0].size()) &&
                           std::chrono::steady_clock::now() < limit)
                        std::this_thread::sleep_for(std::chrono::microseconds(20));
                });
        }
        SCOPED_TRACE("run " + std::to_string(run));
        int const old = checkAll(true);
        cut += old > 0 && old < kDownloads ? 1 : 0;
        // The recovery leaves them all old or all new.
        int code = -1;
        EXPECT_EQ(Run({TBInstallUI::kStepRestore}, code), 0u) << output;
        int const recovered = checkAll(true);
        EXPECT_TRUE(recovered == 0 || recovered == kDownloads) << recovered << " old";

        EXPECT_EQ(Run({}, code), 0u) << output;
        EXPECT_EQ(checkAll(false), 0);
        std::string found;
        TBTestRun({"/usr/bin/find", bundle.Root(), "-name", ".tb-*"}, found);
        EXPECT_EQ(found, "");
    }
    // Runs cut between the first and the last rename, or the rounds showed nothing of that.
    EXPECT_GT(cut, 0);
}

TEST_F(TBInstallUIProgramTest, DownloadsBesideTheTargetsKilledAnywhereEndOldOrNewWithTheApplication)
{
    // An update of an application of many files with a download beside it, over an earlier file
    // or at a free name. A run killed once the download has taken its place (the copies then
    // run) left the new file beside the earlier application after the recovery. Killed there or
    // anywhere, the recovery (/DoRestore) leaves both old or both new.
    ASSERT_TRUE(bundle.StartServer());
    std::string const data = TBInstallTestData(60000, 32);
    bundle.Serve("d.bin", data);
    std::string const app = bundle.Root() + "/Applications/Foo.app";
    std::string const beside = bundle.Root() + "/Library/Data/d.bin";
    for (int i = 0; i < 100; i++)
        bundle.WriteResource("Installs/Applications/Foo.app/Contents/Files/f" + std::to_string(i),
                             TBInstallTestData(40000, unsigned(i)));
    bundle.WriteResource(
        "todownload", TBInstallTestRecord(bundle.Url("/d.bin"), "/Library/Data/d.bin", "plain", data.size()));
    auto writeOld = [&](bool existed)
    {
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::create_directories(app + "/Contents");
        std::filesystem::create_directories(bundle.Root() + "/Library/Data");
        TBTestWriteFile(app + "/Contents/old-only", "old");
        if (existed)
            TBTestWriteFile(beside, "old d");
    };
    writeOld(true);
    std::string const old = TBInstallTestTree(app);
    auto const took = TimeOneRun();
    std::string const next = TBInstallTestTree(app);
    ASSERT_NE(next, old);
    // The application and the file beside it, as the recovery left them: "old", "new", or what
    // is mixed.
    auto state = [&](bool existed)
    {
        std::string const tree = TBInstallTestTree(app);
        bool const fileOld = existed ? TBTestReadFile(beside) == "old d" : !std::filesystem::exists(beside);
        bool const fileNew = TBTestReadFile(beside) == data;
        if (tree == old && fileOld)
            return std::string("old");
        if (tree == next && fileNew)
            return std::string("new");
        return "application " +
               std::string(tree == old    ? "old"
                           : tree == next ? "new"
                                          : "neither") +
               ", file " +
               (fileOld   ? "old"
                : fileNew ? "new"
                          : "neither");
    };
    std::mt19937 random(20261215);
    for (bool const existed : {true, false})
    {
        SCOPED_TRACE(existed ? "over an earlier file" : "at a free name");
        for (int run = 0; run < 7; run++)
        {
            writeOld(existed);
            if (run == 0)
            {
                SCOPED_TRACE("killed once the download took its place");
                RunKilledWhen(
                    [&]
                    {
                        auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                        struct stat st;
                        while ((stat(beside.c_str(), &st) != 0 || size_t(st.st_size) != data.size()) &&
                               std::chrono::steady_clock::now() < limit)
                            std::this_thread::sleep_for(std::chrono::microseconds(20));
                    });
            }
            else
            {
                long const delay = long(std::uniform_int_distribution<long>(0, long(took.count()))(random));
                SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
                RunKilledAfter(std::chrono::microseconds(delay));
            }
            int code = -1;
            EXPECT_EQ(Run({TBInstallUI::kStepRestore}, code), 0u) << output;
            std::string const after = state(existed);
            if (run == 0)
                EXPECT_EQ(after, "old");
            else
                EXPECT_TRUE(after == "old" || after == "new") << after;
            std::string found;
            TBTestRun({"/usr/bin/find", bundle.Root(), "-name", ".*tb-*"}, found);
            EXPECT_EQ(found, "");
        }
    }
}

TEST_F(TBInstallUIProgramTest, TheRecoveryRemovesTheTemporaryFilesOfAKilledRunsDownloads)
{
    // A run killed while its downloads beside the targets were written left their temporary
    // files, which the recovery left to the next complete run. The recovery removes them, but
    // not one a live writer holds, nor a file of that form of another target.
    std::string const data = TBInstallTestData(2000000, 21); // ten seconds of body
    bundle.Serve("slow.bin", data);
    bundle.Serve("quick.bin", "quick");
    ASSERT_TRUE(bundle.StartServer({"--rate", "200000"}));
    bundle.WriteResource(
        "todownload",
        TBInstallTestRecord(bundle.Url("/quick.bin"), "/Library/Data/quick.bin", "plain", 5) +
            TBInstallTestRecord(bundle.Url("/slow.bin"), "/Library/Data/slow.bin", "plain", data.size()));
    bundle.WriteRoot("/Library/Data/quick.bin", "old quick");
    std::string const theirs = ".tb-0badc0de-0123456789ab";
    bundle.WriteRoot("/Library/Data/" + theirs, "theirs");
    std::string const folder = bundle.Root() + "/Library/Data";
    // The temporary files of the run, by name.
    auto temporaries = [&]
    {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(folder))
        {
            std::string const name = entry.path().filename().string();
            if (name.compare(0, 4, ".tb-") == 0 && name != theirs)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // Killed once the quick download waits, complete, for the sync it shares, and the slow one
    // is being written.
    RunKilledWhen(
        [&]
        {
            auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (temporaries().size() < 2 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    std::vector<std::string> const left = temporaries();
    ASSERT_EQ(left.size(), 2u);

    // One is held as a live writer holds its file.
    int const held = open((folder + "/" + left[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    int code = -1;
    EXPECT_EQ(Run({TBInstallUI::kStepRestore}, code), 0u) << output;
    EXPECT_EQ(temporaries(), std::vector<std::string>{left[0]});
    close(held);
    EXPECT_EQ(Run({TBInstallUI::kStepRestore}, code), 0u) << output;
    EXPECT_EQ(temporaries(), std::vector<std::string>());
    EXPECT_EQ(bundle.ReadRoot("/Library/Data/" + theirs), "theirs");
    EXPECT_EQ(bundle.ReadRoot("/Library/Data/quick.bin"), "old quick");
    EXPECT_FALSE(std::filesystem::exists(folder + "/slow.bin"));
}
