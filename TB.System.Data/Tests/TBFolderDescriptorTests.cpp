// Removal relative to an open folder: what a removal that reports success leaves (nothing), and
// what it costs in descriptors; and the folder's lock.
#include "TBFolderDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "TBError.h"
#include "TBTestDeleteHook.h"
#include "TBTestDescriptorLimit.h"
#include "TBTestErrors.h"
#include "TBTestReleasePoints.h"

namespace
{
class TBFolderDescriptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/TBFolderDescriptorTest.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ASSERT_EQ(m_folder.Open(TBFilePath(TBString::FromBytes(m_root.c_str(), TBString::kEncodingUTF8))), 0);
        TBTestClearErrors();
    }
    void TearDown() override
    {
        m_folder.Close();
        ASSERT_EQ(system(("rm -rf '" + m_root + "'").c_str()), 0);
    }
    std::string Path(std::string const& relative) const { return m_root + "/" + relative; }
    TBFilePath Shown(std::string const& relative) const
    {
        return TBFilePath(TBString::FromBytes(Path(relative).c_str(), TBString::kEncodingUTF8));
    }
    bool Exists(std::string const& relative) const
    {
        struct stat st;
        return lstat(Path(relative).c_str(), &st) == 0;
    }
    void MakeFile(std::string const& relative) const
    {
        int fd = open(Path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << relative;
        close(fd);
    }

    // The path the first record names (after the system's text of the error), as UTF-8.
    static std::string FirstErrorPath()
    {
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        if (errors.GetCount() == 0 || errors[0].args.GetCount() < 2)
            return "(no path)";
        return TBFilePath(errors[0].args[1]).ToUTF8();
    }

    std::string m_root;
    TBFolderDescriptor m_folder;
};
} // namespace

// A tree many times deeper than the descriptors left to the process goes whole.
TEST_F(TBFolderDescriptorTest, ATreeDeeperThanTheFreeDescriptorsIsRemoved)
{
    constexpr int kDepth = 400;
    constexpr int kFree = 48;
    struct Case
    {
        char const* name;
        std::function<u32(TBFolderDescriptor const&, TBString const&, TBFilePath const&)> remove;
    } const cases[] = {
        {"Remove",
         [](TBFolderDescriptor const& f, TBString const& n, TBFilePath const& s) { return f.Remove(n, s); }},
        {"RemoveFolder", [](TBFolderDescriptor const& f, TBString const& n, TBFilePath const& s)
         { return f.RemoveFolder(n, s); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = Path("deep");
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        for (int i = 0; i < kDepth; i++)
        {
            path += "/d";
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << i;
            // Files beside the folders on the way, and a sibling folder at every tenth level.
            MakeFile(path.substr(m_root.size() + 1) + "/f");
            if (i % 10 == 0)
            {
                ASSERT_EQ(mkdir((path + "/e").c_str(), 0755), 0) << i;
            }
        }
        u32 removed;
        {
            TBTestDescriptorLimit limit(TBTestDescriptorLimit::Leaving(kFree));
            removed = c.remove(m_folder, u"deep", Shown("deep"));
        }
        EXPECT_EQ(removed, 0u) << TBTestLastErrorId();
        EXPECT_FALSE(Exists("deep"));
        TBTestClearErrors();
        ASSERT_EQ(system(("rm -rf '" + Path("deep") + "'").c_str()), 0);
    }
}

// Whatever the moment at which a folder being removed becomes a file (at each release of the
// global lock), success means that nothing stands at the name any more.
TEST_F(TBFolderDescriptorTest, AFolderThatBecomesAFileIsRemovedToo)
{
    std::string outcome;
    TBTestReleasePoints points;
    points.AtEvery(
        [&]
        {
            ASSERT_EQ(mkdir(Path("t").c_str(), 0755), 0);
            ASSERT_EQ(mkdir(Path("t/sub").c_str(), 0755), 0);
            MakeFile("t/sub/x");
            u32 const failed = m_folder.Remove(u"t", Shown("t"));
            if (failed)
                outcome = "failed with " + TBTestLastErrorId();
            else if (Exists("t"))
                outcome = "succeeded, leaving the file";
            else
                outcome = "removed";
            TBTestClearErrors();
            EXPECT_EQ(outcome, "removed");
            if (Exists("t") && system(("rm -rf '" + Path("t") + "'").c_str()) != 0)
                ADD_FAILURE() << "left";
        },
        [&]
        {
            // Another process's swap: the folder aside, a file in its place.
            struct stat st;
            if (lstat(Path("t").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return;
            ASSERT_EQ(rename(Path("t").c_str(), Path("aside").c_str()), 0);
            MakeFile("t");
            ASSERT_EQ(system(("rm -rf '" + Path("aside") + "'").c_str()), 0);
        });
}

// A removal deeper than the folders it keeps open climbs back through "..": a folder it holds,
// moved out of the tree meanwhile, would lead it into the folder that now holds it and on up from
// there. It stops where the way up is no longer the way it came: nothing outside goes.
TEST_F(TBFolderDescriptorTest, AHeldFolderMovedOutOfTheTreeLeadsTheRemovalNowhereOutside)
{
    // t/a0/a1/.../a79: the folders near the top are closed while the deepest are removed.
    constexpr int kDepth = 80;
    std::string path = Path("t");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    for (int i = 0; i < kDepth; i++)
    {
        path += "/a" + std::to_string(i);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << i;
    }
    // outside/holder takes a2; outside holds a file of the name the way up would remove next.
    ASSERT_EQ(mkdir(Path("outside").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("outside/holder").c_str(), 0755), 0);
    MakeFile("outside/a1");
    int moves = 0;
    std::string const deepest = "a" + std::to_string(kDepth - 1);
    // At the removal of the deepest folder every folder of the way has been entered.
    TBTestDeleteHook() = [&](char const* name)
    {
        if (name != deepest || moves++)
            return;
        TBTestDeleteHook() = nullptr;
        ASSERT_EQ(rename(Path("t/a0/a1/a2").c_str(), Path("outside/holder/a2").c_str()), 0);
    };
    u32 const removed = m_folder.Remove(u"t", Shown("t"));
    TBTestDeleteHook() = nullptr;
    EXPECT_EQ(moves, 1); // the move happened
    EXPECT_EQ(removed, 1u);
    EXPECT_EQ(TBTestLastErrorId(), "DeleteDirectory.opendir");
    // Named by the way the removal came: the folder whose way up it lost.
    EXPECT_EQ(FirstErrorPath(), Path("t/a0/a1"));
    EXPECT_TRUE(Exists("outside/a1"));
    EXPECT_TRUE(Exists("outside/holder/a2"));
    // What lay below the moved folder was the tree's, and went with it.
    EXPECT_FALSE(Exists("outside/holder/a2/a3"));
    EXPECT_TRUE(Exists("t/a0/a1"));
}

// The removal keeps no path for each folder it enters (a tree thousands of folders deep kept one
// in every one): a failure is named by the path built for its record, the whole way from the
// folder removed, also beyond the folders the removal keeps open.
TEST_F(TBFolderDescriptorTest, AFailureFarDownATreeIsNamedByItsWholePath)
{
    // t/a0/a1/.../a79, with a file in each folder.
    constexpr int kDepth = 80;
    std::string way = "t";
    ASSERT_EQ(mkdir(Path(way).c_str(), 0755), 0);
    std::vector<std::string> ways;
    for (int i = 0; i < kDepth; i++)
    {
        way += "/a" + std::to_string(i);
        ways.push_back(way);
        ASSERT_EQ(mkdir(Path(way).c_str(), 0755), 0) << i;
        MakeFile(way + "/f");
    }
    struct Case
    {
        int level; // of the folder that another program writes into as it is about to go
    } const cases[] = {{kDepth - 1}, {kDepth - 40}, {1}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.level);
        std::string const folder = ways[size_t(c.level)];
        std::string const name = "a" + std::to_string(c.level);
        TBTestDeleteHook() = [&](char const* deleted)
        {
            if (name != deleted)
                return;
            TBTestDeleteHook() = nullptr;
            MakeFile(folder + "/late");
        };
        TBTestClearErrors();
        u32 const removed = m_folder.Remove(u"t", Shown("t"));
        TBTestDeleteHook() = nullptr;
        EXPECT_EQ(removed, 1u);
        EXPECT_EQ(TBTestFirstErrorId(), "DeleteDirectory.rmdir");
        EXPECT_EQ(FirstErrorPath(), Path(folder));
        // All below it went; it stays with what was written into it, and so do the folders above.
        EXPECT_TRUE(Exists(folder + "/late"));
        EXPECT_FALSE(Exists(folder + "/f"));
        EXPECT_FALSE(Exists(folder + "/a" + std::to_string(c.level + 1)));
        ASSERT_EQ(unlink(Path(folder + "/late").c_str()), 0);
        // The next case's tree: the folders the removal took come back.
        for (size_t i = size_t(c.level); i < ways.size(); i++)
        {
            struct stat st;
            if (lstat(Path(ways[i]).c_str(), &st) != 0)
            {
                ASSERT_EQ(mkdir(Path(ways[i]).c_str(), 0755), 0) << i;
            }
            MakeFile(ways[i] + "/f");
        }
    }
}

TEST_F(TBFolderDescriptorTest, ACopyOfAFolderAndTheFileSystemItLiesOn)
{
    TBFolderDescriptor copy;
    ASSERT_EQ(m_folder.Duplicate(copy), 0);
    EXPECT_NE(copy.Get(), m_folder.Get());
    EXPECT_TRUE(copy.IsSameFolder(m_folder));
    struct stat st;
    ASSERT_EQ(stat(m_root.c_str(), &st), 0);
    EXPECT_EQ(copy.GetFileSystem(), u64(st.st_dev));
    MakeFile("f");
    EXPECT_EQ(copy.SyncFileSystem(Shown("")), 0u);
    EXPECT_EQ(TBTestLastErrorId(), "");
    // The copy stays when the first one goes; a closed one has no file system to sync, and the
    // record names the folder.
    m_folder.Close();
    EXPECT_TRUE(copy.IsOpen());
    EXPECT_EQ(m_folder.GetFileSystem(), 0u);
    EXPECT_EQ(m_folder.SyncFileSystem(Shown("")), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "Sync.syncfs");
    EXPECT_NE(m_folder.Duplicate(copy), 0);
    EXPECT_FALSE(copy.IsOpen());
}

// A folder's lock has one holder at a time, for as long as a descriptor of the holder's stays
// open; a program the holder starts takes no part in it.
TEST_F(TBFolderDescriptorTest, AFoldersLockHasOneHolderAtATime)
{
    TBFolderDescriptor other;
    ASSERT_EQ(other.Open(Shown("")), 0);
    ASSERT_EQ(m_folder.TryLock(), 0);
    EXPECT_EQ(m_folder.TryLock(), 0); // its holder may take it again
    EXPECT_EQ(other.TryLock(), EWOULDBLOCK);
    // A program started while the lock is held outlives the holder's descriptor.
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    m_folder.Close();
    EXPECT_EQ(other.TryLock(), 0);
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // A copy of the holder's descriptor holds it as long as it stays open.
    TBFolderDescriptor copy;
    ASSERT_EQ(other.Duplicate(copy), 0);
    other.Close();
    TBFolderDescriptor third;
    ASSERT_EQ(third.Open(Shown("")), 0);
    EXPECT_EQ(third.TryLock(), EWOULDBLOCK);
    copy.Close();
    EXPECT_EQ(third.TryLock(), 0);
}

// Only a folder that OpenChild's own mkdirat made counts as made by the caller (the installer
// removes such folders again after a failure, and only those).
TEST_F(TBFolderDescriptorTest, OpenChildTellsWhetherItMadeTheFolder)
{
    ASSERT_EQ(mkdir(Path("there").c_str(), 0755), 0);
    MakeFile("file");
    struct Case
    {
        char const* name;
        bool make;
        int error;
        bool made;
    };
    Case const cases[] = {
        {"missing", true, 0, true},       {"there", true, 0, false},      {"there", false, 0, false},
        {"absent", false, ENOENT, false}, {"file", true, ENOTDIR, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.make ? ", made where missing" : ""));
        TBFolderDescriptor child;
        bool made = !c.made;
        EXPECT_EQ(
            m_folder.OpenChild(TBString::FromBytes(c.name, TBString::kEncodingUTF8), c.make, child, &made),
            c.error);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(child.IsOpen(), c.error == 0);
    }
    // Made once: the second call finds it.
    TBFolderDescriptor again;
    bool made = true;
    EXPECT_EQ(m_folder.OpenChild(u"missing", true, again, &made), 0);
    EXPECT_FALSE(made);
}

// A rename that must not replace leaves what stands at the new name, and tells so; the folder's
// own entries go to the disk on their own.
TEST_F(TBFolderDescriptorTest, ARenameWithoutReplacingKeepsWhatStandsThere)
{
    ASSERT_EQ(mkdir(Path("new").c_str(), 0755), 0);
    MakeFile("new/inside");
    ASSERT_EQ(mkdir(Path("theirs").c_str(), 0755), 0);
    EXPECT_EQ(m_folder.Rename(u"new", u"theirs", Shown("new"), Shown("theirs"), false), 1u);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TBTestLastErrorId(), "Move.rename");
    EXPECT_TRUE(Exists("new/inside"));
    EXPECT_FALSE(Exists("theirs/inside"));
    TBTestClearErrors();
    // An empty folder in the way gives way to the plain rename, not to this one.
    EXPECT_EQ(m_folder.Rename(u"new", u"free", Shown("new"), Shown("free"), false), 0u);
    EXPECT_TRUE(Exists("free/inside"));
    EXPECT_EQ(m_folder.Rename(u"free", u"theirs", Shown("free"), Shown("theirs")), 0u);
    EXPECT_TRUE(Exists("theirs/inside"));
    EXPECT_EQ(m_folder.SyncEntries(Shown("")), 0u);
    TBFolderDescriptor closed;
    EXPECT_EQ(closed.SyncEntries(Shown("closed")), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "Sync.fsync");
}

// A link made without replacing links takes only a free name: a link or a file there stays as
// it is. Replacing links (the default), an earlier link gives way.
TEST_F(TBFolderDescriptorTest, ALinkMadeWithoutReplacingLinksTakesOnlyAFreeName)
{
    ASSERT_EQ(symlink("theirs", Path("link").c_str()), 0);
    MakeFile("file");
    auto text = [this](std::string const& name)
    {
        char buffer[256];
        ssize_t const n = readlink(Path(name).c_str(), buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string("(no link)");
    };
    EXPECT_EQ(m_folder.MakeLink(u"link", "ours", true, false), EEXIST);
    EXPECT_EQ(m_folder.MakeLink(u"file", "ours", true, false), EEXIST);
    EXPECT_EQ(text("link"), "theirs");
    EXPECT_EQ(text("file"), "(no link)");
    EXPECT_EQ(m_folder.MakeLink(u"free", "ours", false, false), 0);
    EXPECT_EQ(text("free"), "ours");
    EXPECT_EQ(m_folder.MakeLink(u"link", "ours", false), 0);
    EXPECT_EQ(text("link"), "ours");
}

// The size of an entry, read relative to the folder as a path's size is read: a link followed.
TEST_F(TBFolderDescriptorTest, TheSizeOfAnEntry)
{
    ASSERT_EQ(system(("printf 12345 > '" + Path("five") + "'").c_str()), 0);
    ASSERT_EQ(symlink("five", Path("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
    struct Case
    {
        char const* name;
        u64 size;
    };
    Case const cases[] = {{"five", 5}, {"link", 5}, {"dangling", 0}, {"missing", 0}};
    for (Case const& c : cases)
        EXPECT_EQ(m_folder.GetSize64(TBString::FromBytes(c.name, TBString::kEncodingUTF8)), c.size) << c.name;
}
