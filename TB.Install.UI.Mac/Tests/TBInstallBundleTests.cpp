#include <gtest/gtest.h>

#include "TBInstallBundle.h"
#include "TBFolderDescriptor.h"
#include "TBStreamBufferConst.h"
#include "TBStreamTestSupport.h"
#include "TBTestDescriptorLimit.h"

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
struct Parsed
{
    u32 result;
    TBTList<TBInstallDownload> list;
};

Parsed Parse(std::string const& text)
{
    Parsed parsed;
    TBStreamBufferConst* stream = new TBStreamBufferConst(text.data(), u32(text.size()));
    TBObjectDeleteHandler<TBStreamBufferConst> owner(stream);
    TBTestClearErrors();
    parsed.result = TBInstallBundle::ReadDownloadList(R<TBStream>(stream), parsed.list);
    return parsed;
}
} // namespace

TEST(TBInstallBundleTest, TheDownloadListIsReadInRecordsOfFourLines)
{
    struct Case
    {
        char const* text;
        int records;
        char const* error; // nullptr: read
    };
    Case const cases[] = {
        {"", 0, nullptr},
        {"http://h/a\n/A/a\nplain\n12\n", 1, nullptr},
        // The last line needs no break.
        {"http://h/a\n/A/a\nplain\n12\nhttp://h/b\n/A/b\nexecutable\n7", 2, nullptr},
        {"http://h/a\r\n/A/a\r\nplain\r\n12\r\n", 1, nullptr},
        {"u\np\nm\n1\nu", 1, "ReadDownloadList.IncompleteRecord"},
        {"u\np\nm\n", 0, "ReadDownloadList.IncompleteRecord"},
        // With CR LF an empty line is an empty field; with LF it is swallowed by the break.
        {"u\r\n/p\r\n\r\n5\r\n", 1, nullptr},
        {"u\n/p\n\n5\n", 0, "ReadDownloadList.IncompleteRecord"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.result, c.error ? 1u : 0u);
        if (c.error)
        {
            EXPECT_EQ(TBTestErrorId(), c.error);
            // Nothing of a bad list is kept.
            EXPECT_EQ(parsed.list.GetCount(), 0);
        }
        else
        {
            EXPECT_EQ(parsed.list.GetCount(), c.records);
        }
    }
    Parsed two = Parse("http://h/a\n/A/a\nplain\n12\nhttps://b.s3.x/k\n/A/b\nexecutable\n");
    ASSERT_EQ(two.result, 1u); // the fourth line of the second record is missing
    two = Parse("http://h/a\n/A/a\nplain\n12\nhttps://b.s3.x/k\n/A/b\nexecutable\n-3\n");
    ASSERT_EQ(two.result, 0u);
    ASSERT_EQ(two.list.GetCount(), 2);
    EXPECT_EQ(TBTestUTF8(two.list[0].url), "http://h/a");
    EXPECT_EQ(TBTestUTF8(two.list[0].path), "/A/a");
    EXPECT_EQ(TBTestUTF8(two.list[0].mode), "plain");
    EXPECT_EQ(two.list[0].size, 12);
    EXPECT_EQ(TBTestUTF8(two.list[1].mode), "executable");
    EXPECT_EQ(two.list[1].size, -3);
}

TEST(TBInstallBundleTest, PathsStayBelowTheInstallRoot)
{
    struct Case
    {
        char const* path;
        char const* cleaned; // nullptr: refused
    };
    Case const cases[] = {
        {"/Applications/Foo.app/x", "/Applications/Foo.app/x"},
        {"Applications/x", "/Applications/x"},
        {"//a/./b//c/", "/a/b/c"},
        {"a\\b", "/a/b"},
        {"/etc/passwd", "/etc/passwd"}, // absolute means below the root
        {"..", nullptr},
        {"/a/../../etc/passwd", nullptr},
        {"a/..", nullptr},
        {"..\\x", nullptr},
        {"", nullptr},
        {"/", nullptr},
        {"/./", nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.path);
        TBString cleaned;
        TBTestClearErrors();
        u32 result = TBInstallBundle::CleanPath(TBTestString(c.path), cleaned);
        if (c.cleaned)
        {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(TBTestUTF8(cleaned), c.cleaned);
        }
        else
        {
            EXPECT_EQ(result, 1u);
            EXPECT_EQ(TBTestErrorId(), "ReadDownloadList.BadPath");
            EXPECT_EQ(TBTestErrorArg(0), c.path);
        }
    }
    // In a list the bad path fails the whole list.
    Parsed parsed = Parse("http://h/a\n/ok\nplain\n1\nhttp://h/b\n../../x\nplain\n1\n");
    EXPECT_EQ(parsed.result, 1u);
    EXPECT_EQ(TBTestErrorId(), "ReadDownloadList.BadPath");
    EXPECT_EQ(parsed.list.GetCount(), 0);
}

TEST(TBInstallBundleTest, OneLineFilesAndTheInstallRoot)
{
    TBTestTempDir dir;
    TBFilePath resources(TBTestString(dir.Path()));
    TBFilePath root(u"x");
    // No file: the system's root.
    ASSERT_EQ(TBInstallBundle::ReadInstallRoot(resources, root), 0u);
    EXPECT_TRUE(root.IsEmpty());
    struct Case
    {
        char const* text;
        char const* root; // nullptr: refused
    };
    Case const cases[] = {
        {"/tmp/r\n", "/tmp/r"}, {"/tmp/r//", "/tmp/r"}, {"/\n", ""}, {"relative/r\n", nullptr}, {"", nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        TBTestWriteFile(dir.File("installroot"), c.text);
        TBTestClearErrors();
        u32 result = TBInstallBundle::ReadInstallRoot(resources, root);
        EXPECT_EQ(result, c.root ? 0u : 1u);
        if (c.root)
        {
            EXPECT_EQ(TBTestUTF8(root), c.root);
        }
    }
    TBTestWriteFile(dir.File("installroot"), "");
    EXPECT_EQ(TBInstallBundle::ReadInstallRoot(resources, root), 1u);
    EXPECT_EQ(TBTestErrorId(), "ReadLines.MissingLine");

    TBTestWriteFile(dir.File("two"), "first\r\nsecond");
    TBTList<TBString> lines;
    ASSERT_EQ(TBInstallBundle::ReadLines(resources + u"two", 2, lines), 0u);
    ASSERT_EQ(lines.GetCount(), 2);
    EXPECT_EQ(TBTestUTF8(lines[1]), "second");
    EXPECT_EQ(TBInstallBundle::ReadLines(resources + u"two", 3, lines), 1u);
    EXPECT_EQ(TBTestErrorId(), "ReadLines.MissingLine");
    EXPECT_EQ(TBInstallBundle::ReadLines(resources + u"missing", 1, lines), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenRead.open");
}

TEST(TBInstallBundleTest, TargetFoldersAreMadeButNeverThroughALink)
{
    TBTestTempDir dir;
    TBTestTempDir outside;
    TBFilePath root(TBTestString(dir.File("root")));
    // The root itself is made when missing.
    ASSERT_EQ(TBInstallBundle::CheckTargetFolders(root, u"/Applications/Foo.app/Contents/x", true), 0u);
    EXPECT_TRUE(TBFilePath(root + u"/Applications/Foo.app/Contents").IsDirectory());
    EXPECT_FALSE(TBFilePath(root + u"/Applications/Foo.app/Contents/x").IsDirectory());

    ASSERT_EQ(symlink(outside.Path().c_str(), dir.File("root/Library").c_str()), 0);
    TBTestWriteFile(dir.File("root/file"), "f");
    struct Case
    {
        char const* relative;
        char const* error;
    };
    Case const cases[] = {
        {"/Library/Internet Plug-Ins/Bar.plugin", "CheckTargetFolders.Link"},
        {"/Library/x", "CheckTargetFolders.Link"},
        {"/file/x", "CheckTargetFolders.NotAFolder"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.relative);
        TBTestClearErrors();
        EXPECT_EQ(TBInstallBundle::CheckTargetFolders(root, TBTestString(c.relative), true), 1u);
        EXPECT_EQ(TBTestErrorId(), c.error);
    }
    // Nothing was made on the other side of the link.
    EXPECT_EQ(TBTestTempDir::Run("test -z \"$(ls -A '" + outside.Path() + "')\""), 0);
    // Without make a missing folder or a file ends the check quietly; a link still fails.
    EXPECT_EQ(TBInstallBundle::CheckTargetFolders(root, u"/Missing/a/b", false), 0u);
    EXPECT_FALSE(TBFilePath(root + u"/Missing").IsDirectory());
    EXPECT_EQ(TBInstallBundle::CheckTargetFolders(root, u"/file/x/y", false), 0u);
    EXPECT_EQ(TBInstallBundle::CheckTargetFolders(root, u"/Library/x", false), 1u);
}

TEST(TBInstallBundleTest, WhatIsWrittenGoesToTheFolderThatWasChecked)
{
    TBTestTempDir dir;
    TBTestTempDir outside;
    TBFilePath root(TBTestString(dir.File("root")));
    TBTestWriteFile(dir.File("source"), "copied");
    TBFolderDescriptor folder;
    ASSERT_EQ(TBInstallBundle::CheckTargetFolders(root, u"/Applications/Foo.app/x", true, &folder), 0u);
    ASSERT_TRUE(folder.IsOpen());
    // Between the check and the write the folder is swapped for a link to elsewhere.
    ASSERT_EQ(rename(dir.File("root/Applications").c_str(), dir.File("root/moved").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), dir.File("root/Applications").c_str()), 0);
    ASSERT_EQ(mkdir(outside.File("Foo.app").c_str(), 0755), 0);
    ASSERT_EQ(TBFilePath::CopyFile(TBTestString(dir.File("source")), root + u"/Applications/Foo.app/x",
                                   R<TBStreamCallback>(), &folder),
              0u);
    EXPECT_EQ(TBTestReadFile(dir.File("root/moved/Foo.app/x")), "copied");
    EXPECT_EQ(TBTestTempDir::Run("test -z \"$(ls -A '" + outside.File("Foo.app") + "')\""), 0);
    // The check itself refuses the link now, with or without make.
    TBTestClearErrors();
    EXPECT_EQ(TBInstallBundle::CheckTargetFolders(root, u"/Applications/Foo.app/x", false, &folder), 1u);
    EXPECT_EQ(TBTestErrorId(), "CheckTargetFolders.Link");
    EXPECT_FALSE(folder.IsOpen());
}

TEST(TBInstallBundleTest, ACopyReplacesItsTargetOnlyWhenComplete)
{
    TBTestTempDir dir;
    TBTestWriteFile(dir.File("source"), std::string(10000, 's'));
    ASSERT_EQ(chmod(dir.File("source").c_str(), 0755), 0);
    TBTestWriteFile(dir.File("target"), "old");
    ASSERT_EQ(TBFilePath::CopyFile(TBTestString(dir.File("source")), TBTestString(dir.File("target")),
                                   R<TBStreamCallback>()),
              0u);
    EXPECT_EQ(TBTestReadFile(dir.File("target")), std::string(10000, 's'));
    struct stat st;
    ASSERT_EQ(stat(dir.File("target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // A target inside a link is replaced, never written through.
    TBTestWriteFile(dir.File("elsewhere"), "keep");
    ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(TBFilePath::CopyFile(TBTestString(dir.File("source")), TBTestString(dir.File("link")),
                                   R<TBStreamCallback>()),
              0u);
    EXPECT_EQ(TBTestReadFile(dir.File("elsewhere")), "keep");
    EXPECT_EQ(TBTestReadFile(dir.File("link")), std::string(10000, 's'));
    // A missing source leaves the target alone.
    TBTestClearErrors();
    EXPECT_EQ(TBFilePath::CopyFile(TBTestString(dir.File("missing")), TBTestString(dir.File("target")),
                                   R<TBStreamCallback>()),
              1u);
    EXPECT_EQ(TBTestErrorId(), "OpenRead.open");
    EXPECT_EQ(TBTestReadFile(dir.File("target")), std::string(10000, 's'));
}

TEST(TBInstallBundleTest, TheInstallersOwnNamesAreReservedInTheDownloadList)
{
    // An update keeps the earlier application under such a name beside the new one and the
    // commit removes it, and a new application is written under such a name before it takes its
    // own: a download there would be reported installed, then deleted. A safe write takes a file
    // of its temporary files' form beside its target for a killed writer's and removes it.
    struct Case
    {
        char const* path;
        bool reserved;
    };
    Case const cases[] = {
        {"/Applications/.Foo.app.tb-old/Contents/x", true},
        {"Applications/.Foo.app.tb-gone/Contents/x", true},
        {"/Library/Internet Plug-Ins/.Bar.plugin.tb-old", true},
        {"\\Applications\\.Foo.app.tb-old\\x", true},
        // The new application while it is written, before it takes its name.
        {"/Applications/.Foo.app.tb-new/Contents/MacOS/Foo", true},
        {"/Library/Internet Plug-Ins/.Bar.plugin.tb-new", true},
        {"/usr/local/bin/.tb-0a1b2c3d-00112233aabb", true},
        {"/usr/local/bin/.tb-ffffffff-", true},
        {"/usr/local/.tb-01234567-anything/x", true},
        // Look-alikes of other forms are names like any other.
        {"/Applications/Foo.app.tb-old/x", false},
        {"/Applications/.Foo.app.tb-older/x", false},
        {"/Applications/.tb-old/x", false},
        {"/Applications/Foo.app/x.tb-gone", false},
        {"/Applications/Foo.app.tb-new/x", false},
        {"/usr/local/bin/.tb-0A1B2C3D-00112233aabb", false},
        {"/usr/local/bin/.tb-0a1b2c3-00112233aabb", false},
        {"/usr/local/bin/.tb-0a1b2c3dx00112233aabb", false},
        {"/usr/local/bin/.tb-0a1b2g3d-00112233aabb", false},
        {"/usr/local/bin/x.tb-0a1b2c3d-00112233aabb", false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.path);
        Parsed parsed = Parse(std::string("http://h/a\n") + c.path + "\nplain\n1\n");
        EXPECT_EQ(parsed.result, c.reserved ? 1u : 0u);
        EXPECT_EQ(parsed.list.GetCount(), c.reserved ? 0 : 1);
        if (c.reserved)
        {
            EXPECT_EQ(TBTestErrorId(), "ReadDownloadList.ReservedName");
            EXPECT_EQ(TBTestErrorArg(0), c.path);
            EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()).find("Error ["), std::string::npos);
        }
    }
}

TEST(TBInstallBundleTest, ALinkLoopOrALongChainIsToldAsSuch)
{
    // Each refused as leading outside its folder, which sent the reader looking for an escape
    // that is not there.
    struct Case
    {
        char const* name;
        int chain;         // links of a chain l1 ... lN ending at a file; 0: the name's own links
        char const* error; // nullptr: inside
    };
    Case const cases[] = {
        {"self", 0, "CheckLink.Loop"},
        {"pair", 0, "CheckLink.Loop"},
        {"through", 0, "CheckLink.Loop"},
        {"chain of 50", 50, "CheckLink.LongChain"},
        {"chain of 41", 41, "CheckLink.LongChain"},
        {"chain of 40", 40, nullptr}, // as far as the system follows
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBTestTempDir dir;
        std::string const top = dir.File("Foo.app");
        ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
        TBTestWriteFile(top + "/file", "f");
        std::string const link = top + "/link";
        std::vector<std::pair<std::string, std::string>> links; // name, text
        if (std::string(c.name) == "self")
            links = {{"link", "link"}};
        else if (std::string(c.name) == "pair")
            links = {{"link", "a"}, {"a", "link"}};
        else if (std::string(c.name) == "through")
            links = {{"link", "sub/a/file"}, {"sub", "."}, {"a", "b"}, {"b", "a"}};
        for (int i = 0; i < c.chain; i++)
            links.push_back({i == 0 ? "link" : "l" + std::to_string(i),
                             i + 1 < c.chain ? "l" + std::to_string(i + 1) : "file"});
        for (auto const& [name, text] : links)
            ASSERT_EQ(symlink(text.c_str(), (top + "/" + name).c_str()), 0) << name;
        TBTestClearErrors();
        EXPECT_EQ(TBInstallBundle::CheckLink(TBTestString(top), TBTestString(link)), c.error ? 1u : 0u);
        if (c.error)
        {
            EXPECT_EQ(TBTestErrorId(), c.error);
            EXPECT_EQ(TBTestErrorArg(0), link);
            EXPECT_EQ(TBTestErrorArg(1), links[0].second);
        }
    }
}

TEST(TBInstallBundleTest, AWriteNeverTakesThePlaceOfAnEntryThatIsNoFileFolderOrLink)
{
    // A fifo, a socket or a device where the installation writes a file stood there before the
    // run: the write fails naming it, and it stays.
    TBTestTempDir dir;
    TBFilePath root(TBTestString(dir.File("root")));
    ASSERT_EQ(mkdir(dir.File("root").c_str(), 0755), 0);
    struct Case
    {
        char const* name;
        mode_t kind;
    };
    std::vector<Case> cases = {{"fifo", S_IFIFO}, {"socket", S_IFSOCK}};
    // A device takes the rights to make one.
    if (geteuid() == 0)
        cases.push_back({"device", S_IFCHR});
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const path = dir.File(std::string("root/") + c.name);
        ASSERT_EQ(mknod(path.c_str(), c.kind | 0644, c.kind == S_IFCHR ? makedev(1, 3) : 0), 0);
        TBFolderDescriptor folder;
        TBTestClearErrors();
        EXPECT_EQ(
            TBInstallBundle::CheckTargetFolders(root, TBTestString(std::string("/") + c.name), true, &folder),
            1u);
        EXPECT_EQ(TBTestErrorId(), "CheckTargetFolders.Unsupported");
        EXPECT_EQ(TBTestErrorArg(0), path);
        EXPECT_FALSE(folder.IsOpen());
        // Looked at without a write in view, it is only something that lies there.
        EXPECT_EQ(TBInstallBundle::CheckTargetFolders(root, TBTestString(std::string("/") + c.name), false,
                                                      &folder),
                  0u);
        EXPECT_TRUE(folder.IsOpen());
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    }
}

// The listing of a bundle's tree: each folder's files, then its links, then its folders depth
// first, each in name order, and every folder in the order entered with its depth and mode (the
// folders were not listed: those that held no file never reached the installed tree). A chain
// 400 deep with branches along it is listed whole with few descriptors free, and a failure far
// down names its whole path.
TEST(TBInstallBundleTest, ATreeIsListedDepthFirstInNameOrder)
{
    constexpr int kDepth = 400;
    TBTestTempDir dir;
    std::string const top = dir.File("top");
    auto file = [](std::string const& path) { TBTestWriteFile(path, "x"); };
    auto folder = [](std::string const& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; };
    folder(top);
    file(top + "/a");
    file(top + "/z");
    folder(top + "/b");
    file(top + "/b/x");
    folder(top + "/b/y");
    ASSERT_EQ(symlink("a", (top + "/c").c_str()), 0);
    ASSERT_EQ(symlink("b", (top + "/d").c_str()), 0); // a link to a folder is not entered
    ASSERT_EQ(chmod((top + "/b/y").c_str(), 0700), 0);
    std::vector<std::string> files = {top + "/a", top + "/z", top + "/b/x"};
    // name, depth, mode
    std::vector<std::string> folders = {"b 0 755", "y 1 700"};
    std::string level = top + "/e";
    for (int depth = 1; depth <= kDepth; depth++)
    {
        folder(level);
        folders.push_back(std::string(depth == 1 ? "e" : "k") + " " + std::to_string(depth - 1) + " 755");
        if (depth % 100 == 0)
        {
            file(level + "/f");
            files.push_back(level + "/f");
        }
        if (depth == kDepth)
        {
            file(level + "/leaf");
            files.push_back(level + "/leaf");
        }
        if (depth % 100 == 0)
        {
            // A branch beside the chain, listed before the chain goes on ("j" before "k").
            folder(level + "/j");
            ASSERT_EQ(chmod((level + "/j").c_str(), 0750), 0);
            folders.push_back("j " + std::to_string(depth) + " 750");
            file(level + "/j/g");
            files.push_back(level + "/j/g");
        }
        level += "/k";
    }
    auto paths = [](TBTList<TBFilePath> const& list)
    {
        std::vector<std::string> out;
        for (i32 i = 0; i < list.GetCount(); i++)
            out.push_back(list[i].ToUTF8());
        return out;
    };
    TBTList<TBFilePath> listedFiles;
    TBTList<TBFilePath> listedLinks;
    std::vector<TBInstallBundle::Folder> listedFolders;
    {
        TBTestDescriptorLimit limit(TBTestDescriptorLimit::Leaving(16));
        TBTestClearErrors();
        ASSERT_EQ(TBInstallBundle::ListTree(TBFilePath(TBTestString(top)), listedFiles, listedLinks,
                                            &listedFolders),
                  0u)
            << TBTestErrorId() << " " << TBTestErrorArg(0) << " " << TBTestErrorArg(1);
    }
    EXPECT_EQ(paths(listedFiles), files);
    EXPECT_EQ(paths(listedLinks), (std::vector<std::string>{top + "/c", top + "/d"}));
    std::vector<std::string> described;
    for (TBInstallBundle::Folder const& f : listedFolders)
    {
        char mode[8];
        snprintf(mode, sizeof mode, "%o", f.mode);
        described.push_back(TBTestUTF8(f.name) + " " + std::to_string(f.depth) + " " + mode);
    }
    EXPECT_EQ(described, folders);
    // Without a list of folders the listing is the same.
    TBTList<TBFilePath> alone;
    TBTList<TBFilePath> aloneLinks;
    ASSERT_EQ(TBInstallBundle::ListTree(TBFilePath(TBTestString(top)), alone, aloneLinks), 0u);
    EXPECT_EQ(paths(alone), files);

    // What cannot be installed, far down: named by its whole path.
    std::string const deep = top + "/e" +
                             []
    {
        std::string way;
        for (int depth = 1; depth < 250; depth++)
            way += "/k";
        return way;
    }();
    struct Case
    {
        char const* what;
        std::string entry;
        std::function<void()> make;
        char const* id;
    };
    Case const cases[] = {
        {"a fifo", deep + "/pipe", [&] { ASSERT_EQ(mkfifo((deep + "/pipe").c_str(), 0644), 0); },
         "ListTree.Unsupported"},
        {"a reserved name", deep + "/.Foo.app.tb-new", [&] { folder(deep + "/.Foo.app.tb-new"); },
         "ListTree.ReservedName"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.make();
        TBTList<TBFilePath> failedFiles;
        TBTList<TBFilePath> failedLinks;
        TBTestClearErrors();
        EXPECT_EQ(TBInstallBundle::ListTree(TBFilePath(TBTestString(top)), failedFiles, failedLinks), 1u);
        EXPECT_EQ(TBTestErrorId(), c.id);
        EXPECT_EQ(TBTestErrorArg(0), c.entry);
        ASSERT_EQ(remove(c.entry.c_str()), 0);
    }
}
