#include <gtest/gtest.h>

#include "TBError.h"
#include "TBInstallBundle.h"
#include "TBInstallTargetWalk.h"
#include "TBStreamTestSupport.h"
#include "TBTestDescriptorLimit.h"

#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// The folder at path, opened on its own.
bool IsFolderAt(TBFolderDescriptor const* folder, std::string const& path)
{
    TBFolderDescriptor there;
    return folder && there.Open(TBTestString(path)) == 0 && folder->IsSameFolder(there);
}
} // namespace

TEST(TBInstallTargetWalkTest, TargetsInFoldersAWalkOpenedAreWalkedNoMore)
{
    TBTestTempDir dir;
    TBFilePath const root(TBTestString(dir.File("root")));
    TBInstallTargetWalk walk(root);
    TBFolderDescriptor const* folder = nullptr;
    ASSERT_EQ(walk.Walk(u"/A/B/x", true, folder), 0u);
    ASSERT_TRUE(IsFolderAt(folder, dir.File("root/A/B")));
    TBFolderDescriptor const* first = folder;
    // Were the way walked again from the root, the folders put in A's place now would be taken:
    // the walk keeps to the folders it opened (and checked).
    ASSERT_EQ(rename(dir.File("root/A").c_str(), dir.File("root/moved").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("root/A").c_str(), 0755), 0);
    TBFolderDescriptor::Kind entry = TBFolderDescriptor::KindOther;
    TBTestWriteFile(dir.File("root/moved/B/y"), "y");
    ASSERT_EQ(walk.Walk(u"/A/B/y", true, folder, &entry), 0u);
    EXPECT_EQ(folder, first);
    EXPECT_EQ(entry, TBFolderDescriptor::KindFile);
    // A way that parts from the last one goes on from where they part.
    ASSERT_EQ(walk.Walk(u"/A/C/z", true, folder, &entry), 0u);
    EXPECT_TRUE(IsFolderAt(folder, dir.File("root/moved/C")));
    EXPECT_EQ(entry, TBFolderDescriptor::KindMissing);
    ASSERT_EQ(walk.Walk(u"/D/w", true, folder), 0u);
    EXPECT_TRUE(IsFolderAt(folder, dir.File("root/D")));
    // Back to A: walked again from the root, it is the new A.
    ASSERT_EQ(walk.Walk(u"/A/B/x", true, folder), 0u);
    EXPECT_TRUE(IsFolderAt(folder, dir.File("root/A/B")));
    ASSERT_EQ(walk.Walk(u"/top", true, folder), 0u);
    EXPECT_TRUE(IsFolderAt(folder, dir.File("root")));
    EXPECT_EQ(walk.Sync(), 0u);
}

TEST(TBInstallTargetWalkTest, AWalkThatFailsLeavesTheWayOpenForTheNext)
{
    TBTestTempDir dir;
    TBTestTempDir outside;
    TBFilePath const root(TBTestString(dir.File("root")));
    TBInstallTargetWalk walk(root);
    TBFolderDescriptor const* folder = nullptr;
    ASSERT_EQ(walk.Walk(u"/A/B/x", true, folder), 0u);
    ASSERT_EQ(symlink(outside.Path().c_str(), dir.File("root/A/link").c_str()), 0);
    TBTestWriteFile(dir.File("root/A/file"), "f");
    ASSERT_EQ(mkfifo(dir.File("root/A/B/fifo").c_str(), 0644), 0);
    struct Case
    {
        char16_t const* relative;
        bool make;
        u32 result;
        char const* error;
    } const cases[] = {
        {u"/A/link/x", true, 1, "CheckTargetFolders.Link"},
        {u"/A/link/x", false, 1, "CheckTargetFolders.Link"},
        {u"/A/file/x", true, 1, "CheckTargetFolders.NotAFolder"},
        {u"/A/file/x", false, 0, "(no error)"},
        {u"/A/missing/x", false, 0, "(no error)"},
        {u"/A/B/fifo", true, 1, "CheckTargetFolders.Unsupported"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.relative) + (c.make ? " made" : ""));
        TBTestClearErrors();
        EXPECT_EQ(walk.Walk(c.relative, c.make, folder), c.result);
        EXPECT_EQ(folder, nullptr);
        EXPECT_EQ(TBTestErrorId(), c.error);
        ASSERT_EQ(walk.Walk(u"/A/B/x", true, folder), 0u);
        EXPECT_TRUE(IsFolderAt(folder, dir.File("root/A/B")));
    }
    // Nothing was made on the other side of the link, nor where the walk was not to make.
    EXPECT_EQ(TBTestTempDir::Run("test -z \"$(ls -A '" + outside.Path() + "')\""), 0);
    EXPECT_FALSE(TBFilePath(TBTestString(dir.File("root/A/missing"))).IsDirectory());
}

namespace
{
// "/" + depth times "d/" + leaf: a way depth folders deep.
std::u16string DeepPath(int depth, char16_t const* leaf)
{
    std::u16string path = u"/";
    for (int i = 0; i < depth; i++)
        path += u"d/";
    return path + leaf;
}
} // namespace

TEST(TBInstallTargetWalkTest, AWayMuchDeeperThanTheFreeDescriptorsIsWalkedDownAndBack)
{
    // Each folder of the way was kept open: a way 400 deep failed with 48 descriptors free.
    constexpr int kDepth = 400;
    constexpr int kFree = 48;
    TBTestTempDir dir;
    std::string deep = dir.File("root");
    for (int i = 0; i < kDepth; i++)
        deep += "/d";
    TBInstallTargetWalk walk(TBFilePath(TBTestString(dir.File("root"))));
    TBFolderDescriptor const* folder = nullptr;
    {
        TBTestDescriptorLimit limit(TBTestDescriptorLimit::Leaving(kFree));
        TBTestClearErrors();
        ASSERT_EQ(walk.Walk(DeepPath(kDepth, u"x").c_str(), true, folder), 0u) << TBTestErrorId();
        EXPECT_TRUE(IsFolderAt(folder, deep));
        // Back up near the root, down again, and up part of the way: the folders closed on the
        // way down are opened again on the way up.
        ASSERT_EQ(walk.Walk(DeepPath(1, u"y").c_str(), true, folder), 0u) << TBTestErrorId();
        EXPECT_TRUE(IsFolderAt(folder, dir.File("root/d")));
        ASSERT_EQ(walk.Walk(DeepPath(kDepth, u"z").c_str(), true, folder), 0u) << TBTestErrorId();
        EXPECT_TRUE(IsFolderAt(folder, deep));
        ASSERT_EQ(walk.Walk(DeepPath(kDepth / 2, u"w").c_str(), true, folder), 0u) << TBTestErrorId();
        EXPECT_TRUE(IsFolderAt(folder, deep.substr(0, dir.File("root").size() + 2 * kDepth / 2)));
        EXPECT_EQ(walk.Sync(), 0u);
    }
    // The one-target check holds as few.
    TBFolderDescriptor last;
    {
        TBTestDescriptorLimit limit(TBTestDescriptorLimit::Leaving(kFree));
        ASSERT_EQ(TBInstallBundle::CheckTargetFolders(TBFilePath(TBTestString(dir.File("root"))),
                                                      DeepPath(kDepth, u"x").c_str(), false, &last),
                  0u);
    }
    EXPECT_TRUE(IsFolderAt(&last, deep));
}

TEST(TBInstallTargetWalkTest, AFolderMovedAboveTheOpenOnesStopsTheWayBackUp)
{
    // The folders of the way that the walk closed for depth are opened again through "..": when
    // one of the way was moved meanwhile, ".." leads to its new place, which is no folder of the
    // way; the walk stops there rather than going on from another folder.
    constexpr int kDepth = int(TBInstallTargetWalk::kOpenFolders) * 2 + 8;
    TBTestTempDir dir;
    TBTestTempDir outside;
    TBFilePath const root(TBTestString(dir.File("root")));
    TBInstallTargetWalk walk(root);
    TBFolderDescriptor const* folder = nullptr;
    ASSERT_EQ(walk.Walk(DeepPath(kDepth, u"x").c_str(), true, folder), 0u);
    // The second folder of the way goes out of the root, with all below it.
    ASSERT_EQ(rename(dir.File("root/d/d").c_str(), outside.File("d").c_str()), 0);
    TBTestClearErrors();
    EXPECT_EQ(walk.Walk(u"/d/y", true, folder), 1u);
    EXPECT_EQ(folder, nullptr);
    EXPECT_EQ(TBTestErrorId(), "CheckTargetFolders.Moved");
    EXPECT_EQ(TBTestErrorArg(0), dir.File("root/d/d"));
    EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()).find("Error ["), std::string::npos);
    // The next walk starts again from the root.
    ASSERT_EQ(walk.Walk(u"/d/y", true, folder), 0u);
    EXPECT_TRUE(IsFolderAt(folder, dir.File("root/d")));
    EXPECT_EQ(TBTestTempDir::Run("test \"$(ls -A '" + outside.Path() + "')\" = d"), 0);
}

TEST(TBInstallTargetWalkTest, FarDownAWayRecordsAndMadeFoldersNameTheWholePath)
{
    // A way deeper than the folders the walk keeps open, of names d1 ... d40 below "a": the path of
    // a record or of a made folder is built from the walk's names (not kept whole for each folder
    // it enters), and still names the whole way.
    constexpr int kDepth = int(TBInstallTargetWalk::kOpenFolders) * 2 + 8;
    TBTestTempDir dir;
    TBFilePath const root(TBTestString(dir.File("root")));
    auto way = [](int from, int to)
    {
        std::string path;
        for (int i = from; i <= to; i++)
            path += "/d" + std::to_string(i);
        return path;
    };
    std::string const deep = "/a" + way(1, kDepth);
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + dir.File("root/a") + "'"), 0);

    // Made by two walks, the second one parting from the first at d10; taken after an entry the
    // list already held.
    TBInstallTargetWalk walk(root);
    TBFolderDescriptor const* folder = nullptr;
    ASSERT_EQ(walk.Walk(TBTestString(deep + "/x"), true, folder), 0u) << TBTestErrorId();
    std::string const branch = "/a" + way(1, 10) + "/e1/e2";
    ASSERT_EQ(walk.Walk(TBTestString(branch + "/y"), true, folder), 0u) << TBTestErrorId();
    std::vector<TBInstallTargetWalk::Made> made(1);
    walk.TakeMade(made);
    ASSERT_EQ(made.size(), size_t(1 + kDepth + 2));
    std::vector<std::string> expected;
    for (int i = 1; i <= kDepth; i++)
        expected.push_back("/a" + way(1, i));
    expected.push_back("/a" + way(1, 10) + "/e1");
    expected.push_back(branch);
    for (size_t i = 1; i < made.size(); i++)
    {
        SCOPED_TRACE(expected[i - 1]);
        // The first of each walk below a folder it did not make, the others in the one above.
        bool const first = i == 1 || i == 1 + kDepth;
        EXPECT_EQ(made[i].parent == TBInstallTargetWalk::Made::kNoParent, first);
        EXPECT_EQ(made[i].parent, first ? TBInstallTargetWalk::Made::kNoParent : i - 1);
        std::string path = TBTestUTF8(made[i].name);
        for (size_t up = made[i].parent; up != TBInstallTargetWalk::Made::kNoParent; up = made[up].parent)
            path = TBTestUTF8(made[up].name) + "/" + path;
        EXPECT_EQ(path, expected[i - 1]);
        struct stat st;
        ASSERT_EQ(lstat((dir.File("root") + path).c_str(), &st), 0);
        EXPECT_EQ(made[i].device, u64(st.st_dev));
        EXPECT_EQ(made[i].inode, u64(st.st_ino));
    }

    // What stops a walk at the bottom of the way is named with the whole of it, whether the walk
    // came down that way just now or goes on from where the last one ended.
    TBTestWriteFile(dir.File("root") + deep + "/file", "f");
    ASSERT_EQ(symlink("/", (dir.File("root") + deep + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir.File("root") + deep + "/fifo").c_str(), 0644), 0);
    struct Case
    {
        char const* below; // below the deepest folder
        char const* error;
        char const* named; // below the deepest folder
    } const cases[] = {
        {"/link/x", "CheckTargetFolders.Link", "/link"},
        {"/file/x", "CheckTargetFolders.NotAFolder", "/file"},
        {"/fifo", "CheckTargetFolders.Unsupported", "/fifo"},
    };
    for (bool fromTheTop : {false, true})
    {
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.below) + (fromTheTop ? " from the top" : " from the bottom"));
            if (fromTheTop)
                ASSERT_EQ(walk.Walk(u"/top", true, folder), 0u);
            else
                ASSERT_EQ(walk.Walk(TBTestString(deep + "/x"), true, folder), 0u);
            TBTestClearErrors();
            EXPECT_EQ(walk.Walk(TBTestString(deep + c.below), true, folder), 1u);
            EXPECT_EQ(TBTestErrorId(), c.error);
            EXPECT_EQ(TBTestErrorArg(0), dir.File("root") + deep + c.named);
        }
    }
}
