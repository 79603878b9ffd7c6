// Directory listings: names without regard to letter case, the version-2 stream form and the
// three-way merge.
#include "TBCMDirectory.h"
#include "TBCMTestBytes.h"
#include "TBStreamTestSupport.h"
#include "TBTestProcess.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// A file's document: the flag is 0, and n lands in the first byte of the key while the last byte
// is a5, as the key strings in StreamGroupsFilesThenDirectories spell out.
TBCMDocument FileDoc(u32 n)
{
    return TBCMDocument(TBTestKey(n), 0);
}

// The key is the same as that of FileDoc(n), and documents compare by key alone, so a test that
// lists a file and a folder together needs different numbers for them.
TBCMDocument FolderDoc(u32 n)
{
    return TBCMDocument(TBTestKey(n), 1);
}

// The streamed bytes as hex digits, two a byte. Comparing two such texts compares both the entries
// and their order, which is how the merge test shows that a listing was left as it was.
std::string StreamHex(TBCMDirectory const& directory)
{
    TBStreamBufferMemory out;
    EXPECT_EQ(directory.Stream(out), 0u);
    return TBTestHex(out);
}

// name=document pairs in document-table order.
std::string Listing(TBCMDirectory const& directory)
{
    TBTList<TBCMDocument> all;
    directory.GetAll(all);
    std::string text;
    // Only the first key byte is printed, which is enough for small test numbers. The loop goes
    // over documents, not names, so a document reachable under two names appears once, under the
    // name GetName gives.
    for (i32 i = 0; i < all.GetCount(); i++)
        text += (i ? " " : "") + TBTestUTF8(directory.GetName(all[i])) + "=" +
                std::to_string(all[i].GetKey().GetBytes()[0]);
    return text;
}

// The listing {file "a.txt" -> named root key, directory "Sub" -> app root key}.
char const* const GoldenListing =
    "02000000 01000000 61002e00740078007400 0000 62eb4ceaf79d1f4fb381e88f325fa97a "
    "01000000 530075006200 0000 070c68917f72bf49a3c7909519a6da15";
} // namespace

// The directory is entered before the file, yet the golden bytes begin with the file, so the order
// of the two groups does not depend on the order of the Create calls.
TEST(TBCMDirectory, GoldenListingAndItsDigest)
{
    TBCMDirectory directory;
    ASSERT_EQ(directory.Create(TBCMDocument(GetAppRootKey(), 1), TBString(u"Sub")), 0u);
    ASSERT_EQ(directory.Create(TBCMDocument(GetNamedRootKey(), 0), TBString(u"a.txt")), 0u);
    TBStreamBufferMemory out;
    ASSERT_EQ(directory.Stream(out), 0u);
    std::string golden = GoldenListing;
    golden.erase(std::remove(golden.begin(), golden.end(), ' '), golden.end());
    EXPECT_EQ(TBTestHex(out), golden);
    // 4 bytes of version, 4 of file count, 12 for "a.txt" with its 16-bit terminator, 16 of key, 4
    // of directory count, 8 for "Sub" with its terminator and 16 of key make 64.
    EXPECT_EQ(out.GetSize64(), 64u);

    // Writing left the position at the end; the digest reads from the current position, so without
    // the rewind it would cover no bytes.
    ASSERT_EQ(out.SetPos64(0), 0u);
    TBCryptoSHA256 digest;
    ASSERT_EQ(digest.FromStream(out), 0u);
    TBString text;
    digest.ToString(text);
    EXPECT_EQ(text, u"78ed1d295877fcc6bec557258c98fd9e04daf7ee2a579a7289b8305b13eadb39");

    // The independent reference of the variant digest agrees on the same bytes.
    TBTestTempDir dir;
    std::string bytes(reinterpret_cast<char const*>(out.GetData()), size_t(out.GetSize64()));
    TBTestWriteFile(dir.File("listing"), bytes);
    std::string output;
    // Needs a Python interpreter at this very path; the script gets the listing as a file and its
    // printed output is searched below.
    ASSERT_EQ(TBTestRun({"/usr/bin/python3",
                         TBTestSourceDir() + "/TB.System.Data/Tests/Python/TBCryptoSHA256Variant.py",
                         dir.File("listing")},
                        output),
              0);
    // The leading space makes the match start at the beginning of a printed word, so a longer hex
    // run that merely contains these digits does not count.
    EXPECT_NE(output.find(" 78ed1d295877fcc6bec557258c98fd9e04daf7ee2a579a7289b8305b13eadb39"),
              std::string::npos)
        << output;

    // The other direction starts from the written-out constant rather than from the bytes produced
    // above, so reading is checked on its own.
    TBStreamBufferMemory in;
    TBTestFromHex(in, GoldenListing);
    TBCMDirectory read;
    ASSERT_EQ(read.Unstream(in), 0u);
    EXPECT_TRUE(read.GetDocument(TBString(u"SUB")).IsDirectory());
    EXPECT_TRUE(read.GetDocument(TBString(u"A.TXT")).GetKey() == GetNamedRootKey());
    EXPECT_TRUE(read.GetDocument(TBString(u"a.txt")).IsFile());
    // The flag here is 0 although "Sub" is a directory: the name is looked up by the key alone.
    EXPECT_EQ(read.GetName(TBCMDocument(GetAppRootKey(), 0)), u"Sub");
    EXPECT_EQ(StreamHex(read), golden);
}

TEST(TBCMDirectory, NamesIgnoreLetterCaseAndKeepTheirOwn)
{
    TBCMDirectory directory;
    ASSERT_EQ(directory.Create(FileDoc(1), TBString(u"Readme.TXT")), 0u);
    TBTestClearErrors();
    EXPECT_EQ(directory.Create(FileDoc(2), TBString(u"README.txt")), 1u);
    EXPECT_EQ(TBTestErrorId(), "Create.AlreadyExist");
    // Argument 1 is the name as the failing call spelled it, not the spelling already in the
    // listing.
    EXPECT_EQ(TBTestErrorArg(1), "README.txt");
    // Uniqueness holds both ways: a new name does not help when the document itself is already
    // listed, and the entry keeps its first name.
    EXPECT_EQ(directory.Create(FileDoc(1), TBString(u"Other")), 1u); // listed already
    EXPECT_EQ(TBTestErrorId(), "Create.AlreadyExist");
    EXPECT_EQ(directory.GetName(FileDoc(1)), u"Readme.TXT");
    EXPECT_TRUE(directory.GetDocument(TBString(u"readme.txt")) == FileDoc(1));
    // Only a-z fold: "é" and "É" are two names.
    ASSERT_EQ(directory.Create(FileDoc(3), TBString(u"\u00e9")), 0u);
    ASSERT_EQ(directory.Create(FileDoc(4), TBString(u"\u00c9")), 0u);

    // An empty name or a null document changes nothing.
    EXPECT_EQ(directory.Create(FileDoc(5), TBString()), 0u);
    // Both calls report success although nothing is entered, so a caller cannot tell from the
    // result that an entry exists.
    EXPECT_EQ(directory.Create(TBCMDocument(), TBString(u"x")), 0u);
    // The three are documents 1, 3 and 4; the refused and the ignored calls left no trace.
    EXPECT_EQ(directory.GetCount(), 3);

    // Removal goes by document and has to take the name entry along, otherwise the lookup on the
    // next line would still find it.
    EXPECT_EQ(directory.Remove(FileDoc(1)), 0u);
    EXPECT_TRUE(directory.GetDocument(TBString(u"README.TXT")).IsNull());
    TBTestClearErrors();
    EXPECT_EQ(directory.Remove(FileDoc(1)), 1u);
    EXPECT_EQ(TBTestErrorId(), "Remove.Unknown");
    TBTestClearErrors();
}

TEST(TBCMDirectory, StreamGroupsFilesThenDirectories)
{
    TBCMDirectory directory;
    // Entered first on purpose: the directory must still come out behind both files.
    ASSERT_EQ(directory.Create(FolderDoc(9), TBString(u"D")), 0u);
    ASSERT_EQ(directory.Create(FileDoc(1), TBString(u"f")), 0u);
    ASSERT_EQ(directory.Create(FileDoc(2), TBString(u"g")), 0u);
    TBStreamBufferMemory out;
    ASSERT_EQ(directory.Stream(out), 0u);
    std::string const hex = TBTestHex(out);
    std::string const key1 = "01000000000000000000000000000000a5",
                      key2 = "02000000000000000000000000000000a5";
    // Two little-endian words: version 2, then the count of files, 2.
    EXPECT_EQ(hex.substr(0, 16), "0200000002000000");
    // Offset 16 is the end of those two words. The name "f" takes 8 digits (0066 and the
    // terminator, low byte first) and the key 32: its first 30 digits and the closing a5.
    EXPECT_EQ(hex.substr(16, 8 + 32), "66000000" + key1.substr(0, 30) + "a5");
    // The directory count follows the last file's key directly, and then comes the name "D"
    // (0044); nothing else separates the groups.
    EXPECT_NE(hex.find("67000000" + key2.substr(0, 30) + "a5" + "01000000" + "44000000"), std::string::npos);

    ASSERT_EQ(out.SetPos64(0), 0u);
    TBCMDirectory read;
    ASSERT_EQ(read.Unstream(out), 0u);
    EXPECT_EQ(Listing(read), "f=1 g=2 D=9");
    TBTList<TBCMDocument> files, folders;
    read.GetFiles(files);
    read.GetDirectories(folders);
    ASSERT_EQ(files.GetCount(), 2);
    ASSERT_EQ(folders.GetCount(), 1);
    EXPECT_TRUE(folders[0].IsDirectory() && folders[0] == FolderDoc(9));
}

TEST(TBCMDirectory, ListingsThatDoNotRead)
{
    std::string golden = GoldenListing;
    // Without the spaces two digits are one byte, so substr(8) drops exactly the version word and
    // a cut at an even offset falls between bytes.
    golden.erase(std::remove(golden.begin(), golden.end(), ' '), golden.end());
    // Versions 0 and 1 read like 2; 3 and up are refused.
    for (char const* version : {"00000000", "01000000"})
    {
        TBStreamBufferMemory in;
        TBTestFromHex(in, version + golden.substr(8));
        TBCMDirectory read;
        EXPECT_EQ(read.Unstream(in), 0u) << version;
        EXPECT_EQ(read.GetCount(), 2);
    }
    // Words are little-endian and signed: ffffff7f is 2147483647, ffffffff is -1 and 00000080 is
    // -2147483648. In the fourth case the file count is zero, so the bad word is the directory
    // count.
    struct Case
    {
        std::string hex;
        char const* id;
        char const* arg;
    } const cases[] = {
        {"03000000" + golden.substr(8), "Unstream.BadVersion", "3"},
        {"ffffff7f" + golden.substr(8), "Unstream.BadVersion", "2147483647"},
        {"02000000 ffffffff", "Unstream.BadCount", "-1"},
        {"02000000 00000000 00000080", "Unstream.BadCount", "-2147483648"},
        // A huge count in a short stream fails at the first missing key, without reserving.
        {"02000000 ffffff7f 6100 0000", "Read.OutOfBound", nullptr},
    };
    for (Case const& c : cases)
    {
        TBStreamBufferMemory in;
        TBTestFromHex(in, c.hex);
        TBCMDirectory read;
        TBTestClearErrors();
        EXPECT_EQ(read.Unstream(in), 1u) << c.hex;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.hex;
        // A null arg means that only the error id is compared.
        if (c.arg)
        {
            EXPECT_EQ(TBTestErrorArg(0), c.arg);
        }
    }
    // Every cut of the golden listing fails; the names read before the cut stay.
    for (size_t cut = 0; cut < golden.size(); cut += 2)
    {
        TBStreamBufferMemory in;
        TBTestFromHex(in, golden.substr(0, cut));
        // A new object for each cut, because a failed read keeps the entries it got so far and
        // they would add up.
        TBCMDirectory read;
        TBTestClearErrors();
        EXPECT_EQ(read.Unstream(in), 1u) << cut / 2 << " bytes";
        // The second key ends with the last byte of the listing, so no cut can complete "Sub"; at
        // most "a.txt" is there.
        EXPECT_LE(read.GetCount(), 1);
    }
    TBTestClearErrors();
}

TEST(TBCMDirectory, ALaterEntryOfTheSameNameKeepsItsName)
{
    // Two files called "a.txt" and "A.TXT": the name finds the later one, and removing the
    // earlier one leaves the later one's name in place.
    TBStreamBufferMemory in;
    // Create refuses a second name that differs only in case, so this state can only be set up
    // through a stream.
    TBTestFromHex(in, "02000000 02000000 61002e00740078007400 0000 01000000000000000000000000000000 "
                      "41002e00540058005400 0000 02000000000000000000000000000000 00000000");
    TBCMDirectory read;
    ASSERT_EQ(read.Unstream(in), 0u);
    // Built by hand because the keys in the stream end in 00, whereas those of TBTestKey end in
    // a5.
    TBKey first, second;
    u8 bytes[16] = {1};
    first.SetBytes(bytes);
    bytes[0] = 2;
    second.SetBytes(bytes);
    EXPECT_TRUE(read.GetDocument(TBString(u"a.txt")).GetKey() == second);
    // Removing must leave the name entry alone when it already belongs to another document;
    // erasing it by name would make the second file unreachable.
    ASSERT_EQ(read.Remove(TBCMDocument(first, 0)), 0u);
    EXPECT_TRUE(read.GetDocument(TBString(u"a.txt")).GetKey() == second);
    TBTestClearErrors();
    EXPECT_EQ(read.Create(FileDoc(3), TBString(u"a.TXT")), 1u);
    TBTestClearErrors();
}

TEST(TBCMDirectory, AutoMergeTable)
{
    struct Entry
    {
        char16_t const* name;
        u32 document;
    };
    struct Case
    {
        char const* what;
        // a is the listing merged into, b the other side and o their common origin. The sides are
        // not treated alike: a change in a against a removal in b is a conflict, while the reverse
        // takes b's change.
        std::vector<Entry> a, b, o;
        char const* merged; // nullptr: a conflict naming conflictName
        // In the spelling of a: "x.txt", not the "X.TXT" of b.
        char const* conflictName;
    } const cases[] = {
        {"A renamed, B untouched", {{u"b", 1}}, {{u"a", 1}}, {{u"a", 1}}, "b=1", nullptr},
        {"B renamed, A untouched", {{u"a", 1}}, {{u"b", 1}}, {{u"a", 1}}, "b=1", nullptr},
        {"both created X.TXT", {{u"x.txt", 1}}, {{u"X.TXT", 2}}, {}, nullptr, "x.txt"},
        {"both created it alike", {{u"x.txt", 1}}, {{u"X.TXT", 1}}, {}, "x.txt=1", nullptr},
        {"A changed, B removed", {{u"n", 2}}, {}, {{u"n", 1}}, nullptr, "n"},
        {"A removed, B changed", {}, {{u"n", 2}}, {{u"n", 1}}, "n=2", nullptr},
        {"both removed", {}, {}, {{u"n", 1}}, "", nullptr},
        {"B added", {{u"k", 1}}, {{u"k", 1}, {u"new", 3}}, {{u"k", 1}}, "k=1 new=3", nullptr},
        {"renamed two ways", {{u"y", 1}}, {{u"z", 1}}, {{u"x", 1}}, "z=1", nullptr},
    };
    for (Case const& c : cases)
    {
        TBCMDirectory a, b, o;
        // Only the first pair spells out its type; the braced ones take theirs from it.
        for (auto [directory, entries] : {std::make_pair(&a, &c.a), {&b, &c.b}, {&o, &c.o}})
            for (Entry const& e : *entries)
                ASSERT_EQ(directory->Create(FileDoc(e.document), TBString(e.name)), 0u);
        // Taken before the merge, since AutoMerge works on a in place; a conflict must leave these
        // bytes unchanged.
        std::string const before = StreamHex(a);
        TBTestClearErrors();
        u32 failed = a.AutoMerge(b, o);
        if (c.merged)
        {
            EXPECT_EQ(failed, 0u) << c.what;
            EXPECT_EQ(Listing(a), c.merged) << c.what;
        }
        else
        {
            EXPECT_EQ(failed, 1u) << c.what;
            EXPECT_EQ(TBTestErrorId(), "AutoMerge.CreationConflict") << c.what;
            EXPECT_EQ(TBTestErrorArg(0), c.conflictName) << c.what;
            EXPECT_EQ(StreamHex(a), before) << c.what;
        }
    }
    // Renamed two ways: the one document stands under both new names; its own name is the
    // one entered last.
    TBCMDirectory a, b, o;
    // Listing shows a document once, so the table row for this case can only say "z=1"; the
    // lookups by name below show that "y" is kept too.
    ASSERT_EQ(a.Create(FileDoc(1), TBString(u"y")), 0u);
    ASSERT_EQ(b.Create(FileDoc(1), TBString(u"z")), 0u);
    ASSERT_EQ(o.Create(FileDoc(1), TBString(u"x")), 0u);
    ASSERT_EQ(a.AutoMerge(b, o), 0u);
    EXPECT_TRUE(a.GetDocument(TBString(u"Y")) == FileDoc(1));
    EXPECT_TRUE(a.GetDocument(TBString(u"Z")) == FileDoc(1));
    EXPECT_EQ(a.GetName(FileDoc(1)), u"z");
    TBTestClearErrors();
}
