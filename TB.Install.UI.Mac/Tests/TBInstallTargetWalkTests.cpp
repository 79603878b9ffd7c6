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
