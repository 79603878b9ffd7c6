/*
 * Checks path objects against a real file system and against the error records they leave. Most
 * tests build their files with plain system calls in a fresh temporary folder, run one operation
 * on it, and look at the result through system calls again, so that the class under test does not
 * vouch for itself. In these tests an operation that changes or lists files returns 0 for success
 * and 1 for failure; after a failure the newest error record is compared by its id and its
 * arguments. Error records, environment variables, the working folder and the delete hook outlive
 * a single test, so whoever changes one of them has to clear or restore it.
 */
#include "TBFilePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TBBuildInfo.h"
#include "TBError.h"
#include "TBFolderDescriptor.h"
#include "TBObject.h"
#include "TBStreamCallback.h"
#include "TBTime.h"

#include "TBTestDeleteHook.h"
#include "TBTestErrors.h"

namespace
{

// The conversion under test is used here as well, so comparisons made through this helper rest on
// ToUTF8. Utf8RoundTrip checks that one directly against literal bytes.
std::string U8(TBString const& text)
{
    return TBFilePath(text).ToUTF8();
}

// Counterpart of U8 for building a path from bytes. It hands over a C string, so the text ends at
// the first NUL.
TBFilePath P(std::string const& utf8)
{
    return TBFilePath(TBString::FromBytes(utf8.c_str(), TBString::kEncodingUTF8));
}

std::string LastErrorArg(int index)
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    if (!errors.GetCount() || errors[errors.GetCount() - 1].args.GetCount() <= index)
        return "<none>";
    return U8(errors[errors.GetCount() - 1].args[index]);
}

// Replaces an existing file. The ASSERT macros return from this helper only, so after a failure
// here the calling test still goes on to its next line.
void WriteFile(std::string const& path, std::string const& bytes, mode_t mode = 0644)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    // open applies the umask and ignores the mode when the file exists: with umask 027, a wanted
    // 0755 would become 0750. Setting the mode after the write also matters for set-user-id and
    // set-group-id, which a write by an ordinary user clears.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A file that cannot be opened reads as an empty string, so comparing with "" would not tell a
// missing file from an empty one.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Looks at the entry itself, so a dangling link exists. The answer is also false when a folder on
// the way may not be searched, which matters to tests that take permissions away.
bool Exists(std::string const& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Every entry under root, as lstat and readlink see it: type, permission bits,
// contents or link text. Links are never followed.
std::map<std::string, std::string> DescribeFolder(std::string const& root)
{
    // Keys are relative to root and begin with "/", so trees at two places compare equal when
    // their entries do. The mode is recorded for regular files only; a folder is just "dir".
    std::map<std::string, std::string> out;
    // Folders still to be read, with "" for root itself. The order of the walk does not show,
    // because the map sorts its keys.
    std::vector<std::string> pending{""};
    while (!pending.empty())
    {
        std::string relative = pending.back();
        pending.pop_back();
        DIR* dir = opendir((root + relative).c_str());
        if (!dir)
        {
            // Replaces the "dir" noted when the folder was found. A missing root gives the one key
            // "" with this value, so it does not compare equal to an empty folder.
            out[relative] = "unreadable";
            continue;
        }
        while (dirent* e = readdir(dir))
        {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            std::string path = relative + "/" + name;
            struct stat st;
            lstat((root + path).c_str(), &st);
            char mode[16];
            snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
            // The type decides what may be read. Contents are taken from regular files only:
            // opening a fifo for reading would block until a writer came.
            if (S_ISLNK(st.st_mode))
            {
                char target[4096];
                // readlink adds no terminating NUL, so the text is built from the returned length,
                // and a failure of -1 counts as length 0.
                ssize_t n = readlink((root + path).c_str(), target, sizeof target);
                out[path] = "link:" + std::string(target, size_t(n > 0 ? n : 0));
            }
            else if (S_ISDIR(st.st_mode))
            {
                out[path] = "dir";
                // lstat reports a link to a folder as a link, so only real folders get here and a
                // cycle such as the "up" link of MakeTree cannot keep the walk going.
                pending.push_back(path);
            }
            else if (S_ISREG(st.st_mode))
                out[path] = std::string("file:") + mode + ":" + ReadFile(root + path);
            else
                out[path] = "other";
        }
        closedir(dir);
    }
    return out;
}

// Gives each test a folder of its own, removed again afterwards, so that fixed names such as "f"
// or "t" do not clash between tests.
class TBFilePathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array,
        // and root can be taken only after the call.
        char pattern[] = "/tmp/TBFilePathTest.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Records left by an earlier test in the same process would otherwise satisfy or spoil the
        // checks on the last id and on the number of records.
        TBTestClearErrors();
    }

    void TearDown() override
    {
        // Left writable for the removal, whatever a test did to the modes.
        std::string command = "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'";
        // The status is that of rm alone, because ";" drops the one of chmod.
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // Plain joining without any clean-up, so Path("to/") keeps its final slash and a name can be
    // appended to it.
    std::string Path(std::string const& relative) const { return root + "/" + relative; }

    // The tree of the copy and delete tests: files with their own modes, folders,
    // links to a file and to a folder (inside and outside the tree), a dangling link.
    void MakeTree(std::string const& at)
    {
        // The folder above must exist and the tree itself must not, since mkdir fails on an
        // existing name.
        ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((at + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((at + "/sub/deeper").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((at + "/empty").c_str(), 0755), 0);
        WriteFile(at + "/plain.txt", "plain");
        WriteFile(at + "/run.sh", "#!/bin/sh\n", 0755);
        WriteFile(at + "/secret", "s", 0600);
        // The length is given because the bytes begin with a NUL: three control bytes and "bin"
        // make 6. From the literal alone the string would be empty.
        WriteFile(at + "/sub/inner.bin", std::string("\0\1\2bin", 6));
        WriteFile(at + "/sub/deeper/last", "last");
        ASSERT_EQ(symlink("plain.txt", (at + "/link-to-file").c_str()), 0);
        ASSERT_EQ(symlink("sub", (at + "/link-to-folder").c_str()), 0);
        ASSERT_EQ(symlink("does-not-exist", (at + "/dangling").c_str()), 0);
        // Seen from sub/deeper, "../.." is the top of the tree, so a walk that follows links meets
        // a cycle here.
        ASSERT_EQ(symlink("../..", (at + "/sub/deeper/up").c_str()), 0);
    }

    // Absolute path without a final slash; Path adds the separator.
    std::string root;
};

// ---- Path text ----

TEST(TBFilePathText, JoinsWithOneSeparator)
{
    // A "/" goes in only when neither side brings one: "x/" with "a", "x" with "/a" and "x" with
    // "a" all give "x/a". An empty path still gets one, so "" with "a" becomes the absolute "/a".
    // A final backslash does not count as a separator here, although splitting accepts it.
    struct Case
    {
        char16_t const* path;
        char16_t const* name;
        char16_t const* joined;
    } cases[] = {
        {u"", u"a", u"/a"},   {u"x/", u"a", u"x/a"}, {u"x", u"/a", u"x/a"},
        {u"x", u"a", u"x/a"}, {u"/", u"a", u"/a"},   {u"x\\", u"a", u"x\\/a"}, // joining inserts "/" only
    };
    for (Case const& c : cases)
    {
        TBFilePath path(c.path);
        EXPECT_EQ(U8(path + TBString(c.name)), U8(c.joined)) << U8(c.path) << " + " << U8(c.name);
        // Starts again from the path as it was given, so it also depends on the + above having
        // left its left side unchanged.
        path += c.name;
        EXPECT_EQ(U8(path), U8(c.joined));
    }
}

TEST(TBFilePathText, SplitsAtBothSeparators)
{
    struct Case
    {
        char16_t const* path;
        char16_t const* name;
        char16_t const* parent;
        // The text before the first separator, not counting one at the very start: "/a/b" has the
        // root "/a". Without such a separator the root is empty, as for "a" and "/a".
        char16_t const* root;
        // Not simply what follows the root. For "/a/b" just the leading separator goes, leaving
        // "a/b", while "a/b/c" loses "a/" and leaves "b/c". A lone name such as "a" leaves
        // nothing.
        char16_t const* withoutRoot;
        // Taken after the last dot of the name alone: "x.tar.gz" gives "gz", and the dot in the
        // folder of "d.ir/x" does not count.
        char16_t const* extension;
    } cases[] = {
        {u"a/b\\c", u"c", u"a/b", u"a", u"b\\c", u""},
        {u"a", u"a", u"", u"", u"", u""},
        {u"/a", u"a", u"", u"", u"a", u""},
        {u"a/b/c", u"c", u"a/b", u"a", u"b/c", u""},
        {u"/a/b", u"b", u"/a", u"/a", u"a/b", u""},
        {u"x.tar.gz", u"x.tar.gz", u"", u"", u"", u"gz"},
        {u"d.ir/x", u"x", u"d.ir", u"d.ir", u"x", u""},
        {u"", u"", u"", u"", u"", u""},
    };
    for (Case const& c : cases)
    {
        TBFilePath path(c.path);
        SCOPED_TRACE(U8(c.path));
        EXPECT_EQ(U8(path.GetName()), U8(c.name));
        EXPECT_EQ(U8(path.GetParent()), U8(c.parent));
        EXPECT_EQ(U8(path.GetRoot()), U8(c.root));
        EXPECT_EQ(U8(path.RemoveRoot()), U8(c.withoutRoot));
        EXPECT_EQ(U8(path.GetExtension()), U8(c.extension));
    }
}

TEST(TBFilePathText, MakeFileNameHasNoLengthLimit)
{
    // Separators, ":" and "@" each become one "_", and an original "_" is doubled, so the two can
    // be told apart: "a_b" turns into "a__b" but "b/c" into "b_c".
    EXPECT_EQ(U8(TBFilePath::MakeFileName(u"a_b/c:d@e")), "a__b_c_d_e");
    EXPECT_TRUE(TBFilePath::MakeFileName(u"").IsEmpty());
    // Every "_" doubles: 3,000 of them need 6,000 units, past any fixed buffer.
    std::u16string many(3000, u'_');
    TBString made = TBFilePath::MakeFileName(TBString(many.c_str()));
    EXPECT_EQ(made.GetLength(), 6000);
    EXPECT_EQ(made, TBString(std::u16string(6000, u'_').c_str()));
}

TEST(TBFilePathText, Utf8RoundTrip)
{
    struct Case
    {
        std::string bytes;
        // For bytes marked false only the refusal is checked, not what the output text then holds.
        bool valid;
    } cases[] = {
        {"plain", true},        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true}, // outside the BMP: a surrogate pair
        {"abc\xE2", false},                                 // cut short
        {"\xFF", false},        {"\x80", false},            // stray continuation byte
        {"\xC0\x80", false},                                // overlong NUL
        {"a\xC3(", false},                                  // bad continuation byte
    };
    for (Case const& c : cases)
    {
        TBString text;
        EXPECT_EQ(TBFilePath::FromUTF8(c.bytes.data(), c.bytes.size(), text), c.valid) << c.bytes;
        if (c.valid)
        {
            EXPECT_EQ(TBFilePath(text).ToUTF8(), c.bytes);
        }
    }
    // Skipping a name is no error of the caller's.
    TBError::Set(__FILE__, __LINE__, "Earlier.Error");
    TBString text;
    EXPECT_FALSE(TBFilePath::FromUTF8("abc\xE2", 4, text));
    // The bytes end in 0xE2, which announces a sequence of three, so decoding fails; the earlier
    // record is still the newest, which shows that the refusal added none.
    EXPECT_EQ(TBTestLastErrorId(), "Earlier.Error");
}

// ---- Queries ----

TEST_F(TBFilePathTest, QueriesTellFilesFoldersAndLinks)
{
    WriteFile(Path("f"), "12345");
    ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
    ASSERT_EQ(symlink("f", Path("lf").c_str()), 0);
    ASSERT_EQ(symlink("d", Path("ld").c_str()), 0);
    ASSERT_EQ(symlink("nothing", Path("dangling").c_str()), 0);
    struct Case
    {
        char const* name;
        // The first two flags describe what a link leads to, the third the entry itself, so a link
        // to a file is both a file and a link. A dangling link is only a link.
        bool file, directory, link;
        // The size read through links. -1 means not checked, because the size of a folder depends
        // on the file system; a dangling link and a missing name are both expected to report 0.
        i32 size;
    } cases[] = {
        {"f", true, false, false, 5},        {"d", false, true, false, -1},
        {"lf", true, false, true, 5},        {"ld", false, true, true, -1},
        {"dangling", false, false, true, 0}, {"missing", false, false, false, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBFilePath path = P(Path(c.name));
        EXPECT_EQ(path.IsFile(), c.file);
        EXPECT_EQ(path.IsDirectory(), c.directory);
        EXPECT_EQ(path.IsSymbolicLink(), c.link);
        if (c.size >= 0)
        {
            EXPECT_EQ(path.GetSize(), c.size);
        }
    }
}

TEST_F(TBFilePathTest, ModificationTimes)
{
    WriteFile(Path("f"), "x");
    // Access time first, then modification time. The nanoseconds are 0 so that the time read back
    // can equal one built from whole seconds.
    struct timespec times[2] = {{1300000000, 0}, {1300000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("f").c_str(), times, 0), 0);
    TBTime expected = TBTime::FromTimeT(1300000000L);
    TBTime seen;
    // The optional argument receives the modification time along with the answer.
    EXPECT_TRUE(P(Path("f")).IsFile(&seen));
    EXPECT_TRUE(seen == expected);
    EXPECT_TRUE(P(Path("f")).GetLastModificationTime() == expected);

    TBTestClearErrors();
    // A null time is the only sign of failure in the result itself; the record adds the system's
    // reason and the path.
    EXPECT_TRUE(P(Path("missing")).GetLastModificationTime().IsNull());
    EXPECT_EQ(TBTestLastErrorId(), "GetLastModificationTime.stat");
    EXPECT_EQ(LastErrorArg(0), strerror(ENOENT));
    EXPECT_EQ(LastErrorArg(1), Path("missing"));
}

TEST_F(TBFilePathTest, LargeFileSizes)
{
    // Sparse: 3 GiB of size, no blocks.
    int fd = open(Path("big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The cast comes before the shift because 3 << 30 is 3,221,225,472, too large for a 32-bit
    // int.
    ASSERT_EQ(ftruncate(fd, off_t(3) << 30), 0);
    close(fd);
    // The 32-bit size stops at 2,147,483,647 instead of wrapping to a negative number; GetSize64
    // below gives the real 3,221,225,472.
    EXPECT_EQ(P(Path("big")).GetSize(), INT32_MAX);
    EXPECT_EQ(P(Path("big")).GetSize64(), u64(3) << 30);
}

// ---- Listings ----

TEST_F(TBFilePathTest, ListingsSortedWithoutLinksOrBadNames)
{
    // Each file contains its own name, so its size is the number of bytes in that name, which is
    // used further down.
    for (char const* name : {"b.txt", "a.txt", "c.log", "caf\xC3\xA9.txt", "\xF0\x9F\x98\x80.txt"})
        WriteFile(Path(name), name);
    // Not UTF-8: decoding would make another name (or none at all).
    WriteFile(Path("abc\xE2"), "x");
    // This name would match "*.txt", so the later count of 4 also shows that the pattern does not
    // let it in.
    WriteFile(Path("\xFF.txt"), "x");
    ASSERT_EQ(mkdir(Path("zdir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("adir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("bad\xE2").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a.txt", Path("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("zdir", Path("linkdir").c_str()), 0);
    ASSERT_EQ(symlink("none", Path("dangling.txt").c_str()), 0);
    // Neither file, folder nor link, so it must be absent from all three listings below although
    // its name matches the patterns.
    ASSERT_EQ(mkfifo(Path("fifo.txt").c_str(), 0644), 0);

    TBFilePath folder = P(root);
    TBTList<TBFilePath> files;
    ASSERT_EQ(folder.GetFiles(files, u"*"), 0u);
    std::vector<std::string> names;
    for (int i = 0; i < files.GetCount(); ++i)
        names.push_back(U8(files[i]));
    // Order of the encoded names: "." is 0x2E and "a" is 0x61, so "c.log" stands before the
    // accented name, and the one outside the BMP comes last.
    std::vector<std::string> expected{Path("a.txt"), Path("b.txt"), Path("c.log"), Path("caf\xC3\xA9.txt"),
                                      Path("\xF0\x9F\x98\x80.txt")};
    EXPECT_EQ(names, expected);
    // A listed name opens the very file.
    EXPECT_TRUE(files[4].IsFile());
    // Four bytes for the character and four for ".txt".
    EXPECT_EQ(files[4].GetSize(), 8);

    TBTList<TBFilePath> texts;
    ASSERT_EQ(folder.GetFiles(texts, u"*.txt"), 0u);
    // a.txt, b.txt and the two non-ASCII names. The links, the fifo and the undecodable name end
    // in ".txt" too but do not count.
    EXPECT_EQ(texts.GetCount(), 4);

    TBTList<TBFilePath> folders;
    ASSERT_EQ(folder.GetDirectories(folders, u"*"), 0u);
    names.clear();
    for (int i = 0; i < folders.GetCount(); ++i)
        names.push_back(U8(folders[i]));
    // Unlike GetFiles, which leaves link.txt out, GetDirectories takes a link to a folder for a
    // folder. The same entry, linkdir, therefore appears among the links as well, and code that
    // uses both lists meets it twice.
    EXPECT_EQ(names, (std::vector<std::string>{Path("adir"), Path("linkdir"), Path("zdir")}));

    // Every link, whatever it points at, and a copy of one carries its text.
    TBTList<TBFilePath> links;
    ASSERT_EQ(folder.GetLinks(links, u"*"), 0u);
    ASSERT_EQ(links.GetCount(), 3);
    EXPECT_EQ(U8(links[0]) + " " + U8(links[1]) + " " + U8(links[2]),
              Path("dangling.txt") + " " + Path("link.txt") + " " + Path("linkdir"));
    // The first link is the dangling one, so copying must work from the link's text without
    // opening its target.
    ASSERT_EQ(links[0].CopyLink(P(Path("adir/copy"))), 0u);
    char text[16];
    EXPECT_EQ(readlink(Path("adir/copy").c_str(), text, sizeof text), 4);
    EXPECT_EQ(std::string(text, 4), "none");
}

TEST_F(TBFilePathTest, ListingAMissingFolderFails)
{
    TBTList<TBFilePath> list;
    // An entry from before the calls. The final count of 1 shows that a failed listing neither
    // clears the caller's list nor adds to it.
    list.Add(TBFilePath(u"kept"));
    EXPECT_EQ(P(Path("missing")).GetFiles(list, u"*"), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "GetFiles.opendir");
    EXPECT_EQ(LastErrorArg(0), strerror(ENOENT));
    EXPECT_EQ(P(Path("missing")).GetDirectories(list, u"*"), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "GetDirectories.opendir");
    EXPECT_EQ(P(Path("missing")).GetLinks(list, u"*"), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "GetLinks.opendir");
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(TBFilePathTest, RecursiveListingDepthFirstAndLinkCycles)
{
    MakeTree(Path("t"));
    // Returns the names with the tree's own path cut off, such as "/plain.txt". The check inside
    // is an EXPECT because ASSERT cannot be used in a function that returns a value.
    auto list = [&](int follow)
    {
        TBTList<TBFilePath> files;
        EXPECT_EQ(P(Path("t")).GetFilesRecursive(files, u"*", follow), 0u);
        std::vector<std::string> names;
        for (int i = 0; i < files.GetCount(); ++i)
            names.push_back(U8(files[i]).substr(Path("t").size()));
        return names;
    };
    // Files of a folder first, then each sub-folder whole, in name order.
    std::vector<std::string> plain{"/plain.txt", "/run.sh", "/secret", "/sub/inner.bin", "/sub/deeper/last"};
    EXPECT_EQ(list(0), plain);
    // Following links, "link-to-folder" comes first by name and is entered; "sub"
    // is the same folder and is not entered again, nor is "up", a cycle.
    std::vector<std::string> followed{"/plain.txt", "/run.sh", "/secret", "/link-to-folder/inner.bin",
                                      "/link-to-folder/deeper/last"};
    EXPECT_EQ(list(1), followed);

    // A folder reached through two links is listed once.
    ASSERT_EQ(mkdir(Path("other").c_str(), 0755), 0);
    WriteFile(Path("other/o"), "o");
    ASSERT_EQ(symlink("../other", Path("t/sub/x-other").c_str()), 0);
    ASSERT_EQ(symlink("../other", Path("t/y-other").c_str()), 0);
    auto countOther = [](std::vector<std::string> const& names)
    {
        // "-other/o" has 8 characters. The length is tested first because a shorter name would
        // make the unsigned start position wrap around and substr throw.
        return std::count_if(names.begin(), names.end(),
                             [](std::string const& n)
                             { return n.size() > 8 && n.substr(n.size() - 8) == "-other/o"; });
    };
    EXPECT_EQ(countOther(list(1)), 1);
    // Without following, no link is entered, so the file in the folder outside the tree does not
    // turn up.
    EXPECT_EQ(countOther(list(0)), 0);
}

// ---- Changes ----

TEST_F(TBFilePathTest, CreateDirMakesParents)
{
    TBFilePath deep = P(Path("a/b/c/d"));
    EXPECT_EQ(deep.CreateDir(), 0u);
    EXPECT_TRUE(deep.IsDirectory());
    EXPECT_EQ(deep.CreateDir(), 0u); // existing: success

    // An empty path fails under an id of its own, distinct from that of a failed mkdir.
    EXPECT_EQ(TBFilePath().CreateDir(), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "CreateDir.EmptyPath");

    WriteFile(Path("file"), "x");
    // The parent exists but is a file, so making parents cannot help. The record names the whole
    // path that was asked for.
    EXPECT_EQ(P(Path("file/below")).CreateDir(), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "CreateDir.mkdir");
    EXPECT_EQ(LastErrorArg(0), strerror(ENOTDIR));
    EXPECT_EQ(LastErrorArg(1), Path("file/below"));
}

TEST_F(TBFilePathTest, DeleteMoveLinkAndExecutable)
{
    WriteFile(Path("f"), "x");
    EXPECT_EQ(P(Path("f")).Delete(), 0u);
    EXPECT_FALSE(Exists(Path("f")));
    TBTestClearErrors();
    EXPECT_EQ(P(Path("f")).Delete(), 0u); // missing: success, no record
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
    // Delete is for files and links; a folder is refused and stays. Only the path is compared,
    // since systems differ in the reason unlink gives for a folder.
    EXPECT_EQ(P(Path("d")).Delete(), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "Delete.unlink");
    EXPECT_EQ(LastErrorArg(1), Path("d"));

    WriteFile(Path("old"), "old");
    WriteFile(Path("new"), "new");
    // Renaming replaces an existing target without asking, so the former contents of "old" are
    // gone.
    EXPECT_EQ(P(Path("new")).Move(P(Path("old"))), 0u);
    EXPECT_EQ(ReadFile(Path("old")), "new");
    EXPECT_FALSE(Exists(Path("new")));
    // The source has just been moved away. The record carries the source as argument 1 and the
    // target as argument 2.
    EXPECT_EQ(P(Path("new")).Move(P(Path("old"))), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "Move.rename");
    EXPECT_EQ(LastErrorArg(1), Path("new"));
    EXPECT_EQ(LastErrorArg(2), Path("old"));

    // The object is what the link will point at and the argument is where the link is made, so the
    // order is the same as for Move: existing path first, new name second.
    EXPECT_EQ(P(Path("old")).CreateLink(P(Path("l"))), 0u);
    EXPECT_TRUE(P(Path("l")).IsSymbolicLink());
    EXPECT_EQ(ReadFile(Path("l")), "new");
    // An existing name is refused, in contrast to Move, which replaces it.
    EXPECT_EQ(P(Path("old")).CreateLink(P(Path("l"))), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "CreateLink");
    EXPECT_EQ(LastErrorArg(0), strerror(EEXIST));

    WriteFile(Path("tool"), "x", 0640);
    EXPECT_EQ(P(Path("tool")).SetExecutable(), 0u);
    struct stat st;
    ASSERT_EQ(stat(Path("tool").c_str(), &st), 0);
    // Execute permission is added for owner, group and others, and the rest is kept: 0640 with
    // 0111 added is 0751.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(P(Path("missing")).SetExecutable(), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "SetExecutable.chmod");
}

TEST_F(TBFilePathTest, MoveExternalChecksTheExitStatus)
{
    WriteFile(Path("a"), "a");
    ASSERT_EQ(mkdir(Path("to").c_str(), 0755), 0);
    EXPECT_EQ(TBFilePath::MoveExternal(P(Path("a")), P(Path("to/b"))), 0u);
    EXPECT_EQ(ReadFile(Path("to/b")), "a");
    EXPECT_FALSE(Exists(Path("a")));

    EXPECT_EQ(TBFilePath::MoveExternal(P(Path("a")), P(Path("to/c"))), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "MoveExternal.mv");
    // Argument 0 is here the exit status of mv as text, not a system reason as in the other
    // records. mv ends with 1 because the source was already moved.
    EXPECT_EQ(LastErrorArg(0), "1");

    // A name that looks like an option is a name.
    WriteFile(Path("-f"), "dash");
    // With these arguments getcwd allocates the buffer itself, which is why it is freed below.
    char* before = getcwd(nullptr, 0);
    // Only a relative name can begin with a dash; Path would put "/tmp/..." in front. The working
    // folder belongs to the whole process and is set back right after the move.
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(TBFilePath::MoveExternal(TBFilePath(u"-f"), TBFilePath(u"-g")), 0u);
    ASSERT_EQ(chdir(before), 0);
    free(before);
    EXPECT_EQ(ReadFile(Path("-g")), "dash");
}

TEST_F(TBFilePathTest, PathsAreNeverCut)
{
    // 1,500 bytes of path: past the old 1,024-byte buffer, within the kernel's limit.
    std::string deep = root;
    // Seven parts of 201 bytes each, 1,407 in all, come on top of root. Each single name stays
    // below the usual limit of 255 bytes, so only the total length is put to the test.
    for (int i = 0; i < 7; ++i)
        deep += "/" + std::string(200, char('a' + i));
    TBFilePath folder = P(deep);
    ASSERT_EQ(folder.CreateDir(), 0u);
    TBFilePath file = folder + u"file";
    WriteFile(U8(file), "deep");
    EXPECT_TRUE(file.IsFile());
    EXPECT_EQ(file.GetSize(), 4);
    TBTList<TBFilePath> files;
    EXPECT_EQ(folder.GetFiles(files, u"*"), 0u);
    ASSERT_EQ(files.GetCount(), 1);
    EXPECT_EQ(U8(files[0]), deep + "/file");
    EXPECT_EQ(file.Delete(), 0u);
    EXPECT_FALSE(Exists(deep + "/file"));

    // A name longer than the system allows fails with the system's reason.
    TBFilePath tooLong = P(Path(std::string(300, 'n')));
    // A plain query answers false when the lookup fails.
    EXPECT_FALSE(tooLong.IsFile());
    EXPECT_EQ(tooLong.CreateDir(), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "CreateDir.mkdir");
    EXPECT_EQ(LastErrorArg(0), strerror(ENAMETOOLONG));
    // Delete counts a missing file as success, but a name that cannot be looked up is not taken
    // for a missing one.
    EXPECT_EQ(tooLong.Delete(), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "Delete.unlink");
    EXPECT_EQ(LastErrorArg(0), strerror(ENAMETOOLONG));
}

// ---- Copy ----

class Progress : public TBStreamCallback
{
public:
    // Keeps each reported amount in order, so that a test can check both the course and the end.
    // The total is simply overwritten; this-> is needed because the parameter hides the field.
    void OnProgress(u32 done, u32 total) override
    {
        calls.push_back(done);
        this->total = total;
    }
    // 0 lets the copy run to its end.
    u32 IsCanceled() override { return 0; }
    std::vector<u32> calls;
    u32 total = 0;
};

TEST_F(TBFilePathTest, CopiesAFileWithItsModeAndProgress)
{
    // 3 MiB and 17 bytes, 3,145,745 in all, so the last piece is an incomplete one for a buffer of
    // any larger power of two.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    // The first term repeats after 256 bytes; the second shifts the pattern by one for each 4,096
    // bytes. Neighbouring blocks therefore differ, and a lost or repeated one would show in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + (i >> 12));
    WriteFile(Path("src"), data, 0750);
    Progress progress;
    EXPECT_EQ(P(Path("src")).Copy(P(Path("dst")), R<TBStreamCallback>(&progress)), 0u);
    EXPECT_EQ(ReadFile(Path("dst")), data);
    struct stat st;
    ASSERT_EQ(stat(Path("dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_FALSE(progress.calls.empty());
    // The last report must cover the whole file, so a caller can rely on reaching the total.
    EXPECT_EQ(progress.calls.back(), data.size());
    EXPECT_EQ(progress.total, data.size());
    // Reports may repeat an amount but not go back. Starting at 1 gives each call a predecessor,
    // and a single call passes.
    for (size_t i = 1; i < progress.calls.size(); ++i)
        EXPECT_GE(progress.calls[i], progress.calls[i - 1]);

    // Set-user-id and set-group-id are not carried over: a copy made as root hands out no
    // rights.
    WriteFile(Path("setid"), "s", 06755);
    EXPECT_EQ(P(Path("setid")).Copy(P(Path("setid-copy")), R<TBStreamCallback>()), 0u);
    ASSERT_EQ(stat(Path("setid-copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // Over an existing, longer file.
    WriteFile(Path("short"), "abc", 0600);
    EXPECT_EQ(P(Path("short")).Copy(P(Path("dst")), R<TBStreamCallback>()), 0u);
    EXPECT_EQ(ReadFile(Path("dst")), "abc");

    // The target's folder is not made.
    EXPECT_EQ(P(Path("src")).Copy(P(Path("no/such/dst")), R<TBStreamCallback>()), 1u);
    // The failure comes from opening the target, under the id of the writing side. CreateDir makes
    // missing parents; Copy leaves that to its caller.
    EXPECT_EQ(TBTestLastErrorId(), "OpenWrite.fopen");

    EXPECT_EQ(P(Path("missing")).Copy(P(Path("x")), R<TBStreamCallback>()), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "Copy.SourceNotFound");
    EXPECT_EQ(LastErrorArg(0), Path("missing"));
}

TEST_F(TBFilePathTest, CopiesATreeWithLinksAsLinks)
{
    MakeTree(Path("t"));
    Progress progress;
    EXPECT_EQ(P(Path("t")).Copy(P(Path("copy")), R<TBStreamCallback>(&progress)), 0u);
    // One comparison covers names, types, file modes, contents and link texts, because the
    // descriptions do not contain where the trees stand.
    EXPECT_EQ(DescribeFolder(Path("copy")), DescribeFolder(Path("t")));
    EXPECT_TRUE(progress.calls.empty()); // a folder's entries report no progress
    std::map<std::string, std::string> copied = DescribeFolder(Path("copy"));
    // The text is carried over as it is. Being relative, the copied link leads to the copy's own
    // "sub", not back into the source.
    EXPECT_EQ(copied["/link-to-folder"], "link:sub");
    EXPECT_EQ(copied["/dangling"], "link:does-not-exist");
    EXPECT_EQ(copied["/sub/deeper/last"], "file:0644:last");

    // Again over the first copy, with a changed source: links are replaced, files rewritten.
    ASSERT_EQ(unlink(Path("t/link-to-file").c_str()), 0);
    // The first copy holds a link with the text "plain.txt", so the comparison below fails if an
    // existing link is kept instead of replaced.
    ASSERT_EQ(symlink("run.sh", Path("t/link-to-file").c_str()), 0);
    WriteFile(Path("t/plain.txt"), "changed");
    EXPECT_EQ(P(Path("t")).Copy(P(Path("copy")), R<TBStreamCallback>()), 0u);
    EXPECT_EQ(DescribeFolder(Path("copy")), DescribeFolder(Path("t")));
}

TEST_F(TBFilePathTest, CopyIntoItselfEnds)
{
    MakeTree(Path("t"));
    // Must be taken before the copy, which adds "inside" to the source.
    std::map<std::string, std::string> before = DescribeFolder(Path("t"));
    EXPECT_EQ(P(Path("t")).Copy(P(Path("t/inside")), R<TBStreamCallback>()), 0u);
    std::map<std::string, std::string> inside = DescribeFolder(Path("t/inside"));
    // Equality also means that the copy contains no "/inside" of its own, which is what a copy
    // that picked up its own output would produce.
    EXPECT_EQ(inside, before);
}

TEST_F(TBFilePathTest, CopyRefusesNamesItCannotCarry)
{
    ASSERT_EQ(mkdir(Path("t").c_str(), 0755), 0);
    WriteFile(Path("t/good"), "g");
    WriteFile(Path("t/bad\xFF"), "b");
    EXPECT_EQ(P(Path("t")).Copy(P(Path("copy")), R<TBStreamCallback>()), 1u);
    EXPECT_EQ(TBTestLastErrorId(), "Copy.BadName");
    // Listings pass over such a name, but a copy that did so would be incomplete without saying
    // so; hence the failure. The record names the folder that holds the entry.
    EXPECT_EQ(LastErrorArg(0), Path("t"));
}

TEST_F(TBFilePathTest, CopyFileWritesANewFileInPlaceOrAnExistingOneSafely)
{
    ASSERT_EQ(mkdir(Path("to").c_str(), 0755), 0);
    WriteFile(Path("program"), "new program", 04755);
    WriteFile(Path("to/old"), "old");
    TBFolderDescriptor folder;
    ASSERT_EQ(folder.Open(P(Path("to"))), 0);
    struct Case
    {
        char const* name;
        TBFilePath::CopyWrite how;
        bool copied;
        char const* error;
    } const cases[] = {
        {"fresh", TBFilePath::kCopyNewUnsynced, true, nullptr},
        // Where something stands the in-place copy refuses, and the safe ones replace it.
        {"old", TBFilePath::kCopyNewUnsynced, false, "OpenWrite.fopen"},
        {"old", TBFilePath::kCopyDurableContents, true, nullptr},
        {"old", TBFilePath::kCopyDurable, true, nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(c.how)));
        TBTestClearErrors();
        // Starts each case from the same contents and from mode 0644, since a successful case
        // before it leaves "old" with other contents and mode 0755.
        WriteFile(Path("to/old"), "old");
        EXPECT_EQ(TBFilePath::CopyFile(P(Path("program")), P(Path("to/") + c.name), R<TBStreamCallback>(),
                                       &folder, c.how),
                  c.copied ? 0u : 1u);
        // A refused copy must leave the existing file with its old contents.
        EXPECT_EQ(ReadFile(Path("to/") + c.name), c.copied ? "new program" : "old");
        struct stat st;
        // The source has 04755: 0755 is what a copy keeps of it, while 0644 is the untouched mode
        // that WriteFile gave the old file.
        ASSERT_EQ(stat((Path("to/") + c.name).c_str(), &st), 0);
        // The source's permissions without set-user-id, whichever way the copy went.
        EXPECT_EQ(st.st_mode & 07777, c.copied ? 0755u : 0644u);
        if (c.error)
        {
            EXPECT_EQ(TBTestLastErrorId(), c.error);
        }
        // Removes what the first case made, so that "old" is the only entry left to count at the
        // end. In the other cases there is nothing to remove and the result is ignored.
        unlink(Path("to/fresh").c_str());
    }
    // Nothing beside the targets: no temporary file stayed.
    EXPECT_EQ(DescribeFolder(Path("to")).size(), 1u);
}

TEST_F(TBFilePathTest, CopyFileReadsTheSourceInItsOpenFolder)
{
    // The source was opened by its whole path: a file deeper than the system looks up at once
    // could not be read ("OpenRead.open"). Read in its folder, it is copied whatever the length
    // of its path, a link at its name is refused, and the records name it by its path.
    constexpr int kDepth = 2100;
    ASSERT_EQ(mkdir(Path("to").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("deep").c_str(), 0755), 0);
    // The tree is built from one open folder to the next, because its full path becomes too long
    // for a system call. Each call sees only the single name "d".
    int at = open(Path("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    std::string deep = Path("deep");
    for (int i = 0; i < kDepth; i++)
    {
        ASSERT_EQ(mkdirat(at, "d", 0755), 0);
        int const next = openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Closed before the check, so that the parent's descriptor is released even when the child
        // could not be opened.
        close(at);
        ASSERT_GE(next, 0);
        at = next;
        deep += "/d";
    }
    // 2,100 levels of "/d" are 4,200 bytes, beyond a PATH_MAX of 4,096 even without root. If the
    // limit were higher the test would prove nothing, so it stops here.
    ASSERT_GT(deep.size(), size_t(PATH_MAX));
    int const file = openat(at, "source", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0750);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "far down", 8), 8);
    close(file);
    // The mode given to openat was subject to the umask; this makes it exact for the comparison
    // with the copy.
    ASSERT_EQ(fchmodat(at, "source", 0750, 0), 0);
    // The link leads to a file that exists and can be read, so a later refusal is due to its being
    // a link and not to a missing target.
    ASSERT_EQ(symlinkat(Path("outside").c_str(), at, "link"), 0);
    WriteFile(Path("outside"), "outside");
    TBFolderDescriptor from;
    TBFolderDescriptor to;
    ASSERT_EQ(to.Open(P(Path("to"))), 0);
    // The folder of the source, opened as a walk from above it would (its path is too long).
    {
        TBFolderDescriptor above;
        ASSERT_EQ(above.Open(P(Path("deep"))), 0);
        for (int i = 0; i < kDepth; i++)
        {
            TBFolderDescriptor below;
            ASSERT_EQ(above.OpenChild(u"d", false, below), 0);
            // After the swap, above is one level deeper, and its former folder leaves scope with
            // below at the end of the round.
            above.Swap(below);
        }
        from.Swap(above);
    }
    close(at);

    TBTestClearErrors();
    // The source's folder is the last argument and the target's folder comes before the mode. The
    // paths are still given in full, and the long one would be of no use to open the file.
    EXPECT_EQ(TBFilePath::CopyFile(P(deep + "/source"), P(Path("to/copy")), R<TBStreamCallback>(), &to,
                                   TBFilePath::kCopyNewUnsynced, &from),
              0u)
        << TBTestLastErrorId();
    EXPECT_EQ(ReadFile(Path("to/copy")), "far down");
    struct stat st;
    ASSERT_EQ(stat(Path("to/copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // By its path it cannot be read at all.
    EXPECT_EQ(TBFilePath::CopyFile(P(deep + "/source"), P(Path("to/by-path")), R<TBStreamCallback>(), &to,
                                   TBFilePath::kCopyNewUnsynced),
              1u);
    EXPECT_EQ(TBTestLastErrorId(), "OpenRead.open");

    TBTestClearErrors();
    EXPECT_EQ(TBFilePath::CopyFile(P(deep + "/link"), P(Path("to/linked")), R<TBStreamCallback>(), &to,
                                   TBFilePath::kCopyNewUnsynced, &from),
              1u);
    EXPECT_EQ(TBTestLastErrorId(), "OpenRead.open");
    // The record holds the whole path, although it is longer than the system would accept.
    EXPECT_EQ(LastErrorArg(1), deep + "/link");
    // A refused source must not leave an empty target behind.
    EXPECT_FALSE(Exists(Path("to/linked")));
}

// ---- DeleteDirectory ----

TEST_F(TBFilePathTest, DeleteDirectoryRemovesLinksNeverWhatTheyPointAt)
{
    // Outside the tree: what the links point at must survive.
    ASSERT_EQ(mkdir(Path("outside").c_str(), 0755), 0);
    WriteFile(Path("outside/keep"), "keep");
    MakeTree(Path("t"));
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("t/sub/to-outside").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside/keep").c_str(), Path("t/to-keep").c_str()), 0);
    // Removal has to unlink the fifo without opening it, which could block.
    ASSERT_EQ(mkfifo(Path("t/sub/fifo").c_str(), 0644), 0);
    // Names that listings leave out. Removal has to handle them as raw bytes all the same, because
    // a folder with anything left in it cannot be removed.
    WriteFile(Path("t/bad\xE2"), "undecodable");
    ASSERT_EQ(mkdir(Path("t/dir\xFF").c_str(), 0755), 0);
    WriteFile(Path("t/dir\xFF/x"), "x");
    // Taken before the removal, so that any loss or change behind the links shows afterwards.
    std::map<std::string, std::string> outside = DescribeFolder(Path("outside"));

    EXPECT_EQ(P(Path("t")).DeleteDirectory(), 0u);
    EXPECT_FALSE(Exists(Path("t")));
    EXPECT_EQ(DescribeFolder(Path("outside")), outside);
}

TEST_F(TBFilePathTest, DeleteDirectoryOfALinkOrANonFolder)
{
    MakeTree(Path("t"));
    std::map<std::string, std::string> tree = DescribeFolder(Path("t"));
    ASSERT_EQ(symlink("t", Path("l").c_str()), 0);
    // For a link to a folder the link itself is removed, and the folder behind it keeps all its
    // entries.
    EXPECT_EQ(P(Path("l")).DeleteDirectory(), 0u);
    EXPECT_FALSE(Exists(Path("l")));
    EXPECT_EQ(DescribeFolder(Path("t")), tree);

    WriteFile(Path("f"), "f");
    // Success here means that there was no folder to remove, not that the name is gone: the file
    // stays, and so does the dangling link below.
    EXPECT_EQ(P(Path("f")).DeleteDirectory(), 0u);
    EXPECT_TRUE(Exists(Path("f")));
    ASSERT_EQ(symlink("nothing", Path("dangling").c_str()), 0);
    EXPECT_EQ(P(Path("dangling")).DeleteDirectory(), 0u);
    EXPECT_TRUE(Exists(Path("dangling")));
    EXPECT_EQ(P(Path("missing")).DeleteDirectory(), 0u);
}

TEST_F(TBFilePathTest, DeleteDirectoryOfADeepTree)
{
    // Deeper than any recursion should go, within the kernel's path limit.
    std::string deep = Path("deep");
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    std::string path = deep;
    // 1,500 levels of two bytes are 3,000 bytes, which with root stay below 4,096, so plain mkdir
    // with a full path still works.
    for (int i = 0; i < 1500; ++i)
    {
        path += "/d";
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << i;
    }
    WriteFile(path + "/leaf", "leaf");
    EXPECT_EQ(P(deep).DeleteDirectory(), 0u);
    EXPECT_FALSE(Exists(deep));
}

// Runs check with this thread's file accesses as nobody when the test runs as root, for whom
// permissions do not bind; the test's folder then belongs to nobody. Paths are relative to the
// test's folder, made the working folder: a root whose own folders only root may enter (a
// fresh system's "/" can be 0700) still lets nobody reach the test's folder that way.
std::string AsUnprivileged(std::string const& root, std::function<std::string()> const& check)
{
    // The old working folder is held open, so that fchdir can return to it without looking up a
    // path. The checks are EXPECTs because the function returns a value, and so it still reaches
    // the lines that restore the state.
    int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(saved, 0);
    EXPECT_EQ(chdir(root.c_str()), 0);
    std::string problem;
    if (geteuid() != 0)
        problem = check();
    else
    {
        // Done while still root, since an ordinary user may not give files away. Afterwards nobody
        // is the owner, so the owner's permission bits are the ones that bind in the check.
        std::string command = "chown -R 65534:65534 '" + root + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        setfsgid(65534);
        // On Linux this also takes away the thread's power to pass over file permissions. The
        // effective user stays root, which is what allows the change back after the check.
        setfsuid(65534);
        problem = check();
        setfsuid(0);
        setfsgid(0);
    }
    EXPECT_EQ(fchdir(saved), 0);
    close(saved);
    return problem;
}

// Empty when DeleteDirectory of path fails with the record expected, else what happened.
std::string DeleteDirectoryFailure(char const* path, char const* id, int error, char const* where)
{
    // The outcome is returned as text, so that the caller can judge it once identity and working
    // folder are restored.
    if (P(path).DeleteDirectory() != 1)
        return "succeeded";
    // Id, reason and path must all match. The text returned shows the three together, so one
    // failed run tells which differed.
    if (TBTestLastErrorId() != id || LastErrorArg(0) != strerror(error) || LastErrorArg(1) != where)
        return TBTestLastErrorId() + " " + LastErrorArg(0) + " " + LastErrorArg(1);
    return "";
}

TEST_F(TBFilePathTest, DeleteDirectoryReportsWhatStays)
{
    MakeTree(Path("t"));
    // Without write permission on "sub" its entries cannot be removed, but it can still be listed
    // and entered.
    ASSERT_EQ(chmod(Path("t/sub").c_str(), 0555), 0);
    std::string problem = AsUnprivileged(
        root,
        [] { return DeleteDirectoryFailure("t", "DeleteDirectory.unlink", EACCES, "t/sub/inner.bin"); });
    EXPECT_EQ(problem, "");
    // Everything else went.
    EXPECT_FALSE(Exists(Path("t/plain.txt")));
    EXPECT_FALSE(Exists(Path("t/link-to-folder")));
    // Its own folder is 0700 and therefore writable, so this file goes although "sub" above it is
    // closed to changes. One failure does not stop the rest of the removal.
    EXPECT_FALSE(Exists(Path("t/sub/deeper/last")));
    EXPECT_TRUE(Exists(Path("t/sub/inner.bin")));
}

TEST_F(TBFilePathTest, ARemovalThatCannotLookFails)
{
    // The folder above cannot be searched: whether the tree is there cannot even be told, and
    // that is no success.
    ASSERT_EQ(mkdir(Path("closed").c_str(), 0755), 0);
    MakeTree(Path("closed/t"));
    // Must come after the tree is built: with no permissions on "closed", an ordinary user can no
    // longer look up anything below it.
    ASSERT_EQ(chmod(Path("closed").c_str(), 0), 0);
    std::string problem = AsUnprivileged(
        root, [] { return DeleteDirectoryFailure("closed/t", "DeleteDirectory.stat", EACCES, "closed/t"); });
    EXPECT_EQ(problem, "");
    // Opened again before the next check, because Exists would report a folder it cannot search as
    // a missing file.
    ASSERT_EQ(chmod(Path("closed").c_str(), 0755), 0);
    EXPECT_TRUE(Exists(Path("closed/t/sub/inner.bin")));
    // What is not there, or not a folder, is nothing to remove.
    TBTestClearErrors();
    EXPECT_EQ(P(Path("missing")).DeleteDirectory(), 0u);
    // A path below a regular file cannot exist, so this counts as nothing to remove, unlike the
    // folder that could not be searched.
    EXPECT_EQ(P(Path("closed/t/plain.txt/below")).DeleteDirectory(), 0u);
    EXPECT_EQ(TBTestLastErrorId(), "");
}

TEST_F(TBFilePathTest, AFolderSwappedForALinkMidWalkLeadsNowhereOutside)
{
    // t/a holds x and y; outside holds the same names. At the first delete inside t/a, t/a is
    // moved away and a link to outside put in its place.
    ASSERT_EQ(mkdir(Path("t").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("t/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("outside").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("outside/deeper").c_str(), 0755), 0);
    for (char const* name : {"x", "y", "z"})
    {
        // The same names on both sides with different contents: a delete that went by path after
        // the swap would hit the files outside.
        WriteFile(Path("t/a/") + name, "tree");
        WriteFile(Path("outside/") + name, "outside");
    }
    WriteFile(Path("outside/deeper/x"), "outside");
    WriteFile(Path("t/b"), "tree");
    std::map<std::string, std::string> outside = DescribeFolder(Path("outside"));
    int swaps = 0;
    TBTestDeleteHook() = [&](char const* name)
    {
        std::string entry = name;
        // Only the last part of the name counts; without a slash rfind gives npos, and adding 1
        // makes that 0, the whole name. The counter comes last in the condition, so it rises only
        // for "x" and lets just the first one through.
        if (entry.size() < 1 || entry.substr(entry.rfind('/') + 1) != "x" || swaps++)
            return;
        TBTestDeleteHook() = nullptr;
        rename(Path("t/a").c_str(), Path("moved").c_str());
        symlink(Path("outside").c_str(), Path("t/a").c_str());
    };
    (void)P(Path("t")).DeleteDirectory(); // the link's place may stay: what counts is outside
    // The hook refers to local variables of this test, so it must be gone before they are, also
    // when "x" never came up.
    TBTestDeleteHook() = nullptr;
    // Without this check the test would pass even if the swap had not taken place.
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(DescribeFolder(Path("outside")), outside);
    // What was listed in the tree went with it, wherever it was moved.
    EXPECT_FALSE(Exists(Path("moved/y")));
    EXPECT_FALSE(Exists(Path("t/b")));
}

// ---- Well-known folders ----

class EnvironmentGuard
{
public:
    // Keeps the pointer to the name, not a copy, so the name must live as long as the guard;
    // string literals do.
    explicit EnvironmentGuard(char const* name) : m_name(name)
    {
        // The value is copied below because the memory getenv points to may change with the next
        // setenv.
        char const* value = getenv(name);
        m_had = value != nullptr;
        if (value)
            m_value = value;
    }
    // As a destructor it also runs when a failed ASSERT leaves the test early.
    ~EnvironmentGuard()
    {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    char const* m_name;
    // Tells a variable that was not set from one set to an empty string; the first has to be unset
    // again, not set to "".
    bool m_had;
    std::string m_value;
};

TEST(TBFilePathFolders, HomeDocumentsDataAndTemp)
{
    EnvironmentGuard home("HOME");
    EnvironmentGuard data("XDG_DATA_HOME");
    setenv("HOME", "/home/caf\xC3\xA9", 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(U8(TBFilePath::GetHomeDirectory()), "/home/caf\xC3\xA9");
    EXPECT_EQ(U8(TBFilePath::GetDocumentsDirectory()), "/home/caf\xC3\xA9/Documents");
    EXPECT_EQ(U8(TBFilePath::GetApplicationDataDirectory(u"Other")), "/home/caf\xC3\xA9/.local/share/Other");
    // An absolute XDG_DATA_HOME takes the place of ".local/share" below the home folder.
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(U8(TBFilePath::GetApplicationDataDirectory(u"Other")), "/data/Other");
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: ignored
    EXPECT_EQ(U8(TBFilePath::GetApplicationDataDirectory(u"Other")), "/home/caf\xC3\xA9/.local/share/Other");
    // The product's own folder names the build workspace.
    EXPECT_EQ(U8(TBFilePath::GetApplicationDataDirectory(u"Tallowbrook")),
              "/home/caf\xC3\xA9/.local/share/Tallowbrook." + U8(TBBuildInfo::GetValue(u"Workspace")));
    EXPECT_EQ(U8(TBFilePath::GetTempDirectory()), "/tmp");

    // Without HOME, the account's own folder.
    unsetenv("HOME");
    std::string account = U8(TBFilePath::GetHomeDirectory());
    EXPECT_FALSE(account.empty());
    EXPECT_EQ(account[0], '/');
}

TEST(TBFilePathFolders, ProductDataFolderPerWorkspace)
{
    struct Case
    {
        // Only the exact name "Tallowbrook" is affected, upper and lower case included, and it
        // gets "." and the workspace appended. An empty workspace and "Production_KEB" leave it
        // bare. The workspace is an argument here, so these cases do not depend on the build that
        // runs them.
        char16_t const* name;
        char16_t const* workspace;
        char const* folder;
    } const cases[] = {
        {u"Tallowbrook", u"Production_Dune_KRT", "Tallowbrook.Production_Dune_KRT"},
        {u"Tallowbrook", u"Production_KEB", "Tallowbrook"},
        {u"Tallowbrook", u"", "Tallowbrook"},
        {u"Other", u"Production_Dune_KRT", "Other"},
        {u"tallowbrook", u"Production_Dune_KRT", "tallowbrook"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(U8(TBFilePath::ApplicationFolderNameForTesting(c.name, c.workspace)), c.folder)
            << U8(TBString(c.name)) << " " << U8(TBString(c.workspace));
}

TEST(TBFilePathFolders, ExecutablePath)
{
    char buffer[4096];
    // The kernel's link to the running program serves as an independent answer. The length is
    // needed because the text has no terminating NUL.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    TBFilePath path = TBFilePath::GetExecutablePath();
    EXPECT_EQ(U8(path), std::string(buffer, size_t(n)));
    // Ties the test to the name of its own program: renaming the test binary means changing this
    // line too.
    EXPECT_EQ(U8(path.GetName()), "TBSystemDataTests");
    EXPECT_TRUE(path.IsFile());
}

} // namespace
