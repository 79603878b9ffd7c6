/*
 * Checks the resource stream from three sides: the resources linked into the program, blobs made
 * by running the packer script on small folders, and blocks built or damaged by hand. The
 * program's own resources are compared with the source tree, so the tests need that tree and a
 * Python interpreter while they run. Blobs go through Parse, which takes the block out and indexes
 * it; Entry then cuts one entry's bytes out of the block by its position. Failures are told apart
 * by the id, and in places the argument, of the error record the failing call leaves.
 */
#include "TBStreamTestSupport.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include "TBFilePath.h"
#include "TBLittleEndian.h"
#include "TBStreamBufferConst.h"
#include "TBTDictionary.h"
#include "TBTList.h"

// The array is declared without a length, so sizeof cannot give its size; it has to come from
// TBResourceBlobSize.
extern unsigned char const TBResourceBlob[];
extern std::size_t const TBResourceBlobSize;

namespace
{
std::string ResourceDir()
{
    return TBTestSourceDir() + "/Resources";
}

// Changes ASCII letters only ('a' is 97, and 97 - 32 = 65 is 'A') and leaves other bytes, such as
// those of UTF-8 sequences, as they are. The tests use it to turn file names into the names the
// index holds.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return text;
}

// Entries of a folder in the source tree: files or folders, by their names as
// they are, sorted as resource names.
std::vector<std::string> Listing(std::string const& folder, bool folders)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened looks empty. For the top resource folder that would leave
    // nothing to compare, which the count of checked folders in ListingsAgreeWithTheResourceFolder
    // catches.
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        // Drops "." and "..", with which the walk over sub-folders would not end, and hidden
        // names, which the packer leaves out too.
        if (name[0] == '.')
            continue;
        struct stat info;
        // stat follows links, so a link counts as what it points to. An entry whose stat fails is
        // in neither listing.
        if (stat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode) == folders)
            names.push_back(name);
    }
    closedir(dir);
    // The raw names would sort differently: '_' (95) comes before 'a' (97) but after 'A' (65), so
    // "a_b" is before "aab" as a file name and after it as a resource name.
    std::sort(names.begin(), names.end(),
              [](std::string const& a, std::string const& b) { return Upper(a) < Upper(b); });
    return names;
}

std::vector<std::string> Strings(TBTList<TBFilePath> const& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); i++)
        out.push_back(TBTestUTF8(list[i]));
    return out;
}

// Runs the packer on a folder. It writes the blob to the given path and a C++ source to the same
// path with ".cpp" added. The tests take 0 as success; error output is dropped because several of
// them make the packer fail on purpose.
int Pack(std::string const& folder, std::string const& blob)
{
    std::string tool = TBTestSourceDir() + "/tools/TBResourcePack.py";
    return TBTestTempDir::Run(TBTestPython() + " " + tool + " '" + folder + "' '" + blob + ".cpp' --blob '" +
                              blob + "' 2>/dev/null");
}

// What Parse gives. The index holds offsets into block, so the two belong together. Unpacked bytes
// have to live in holder: tests hand Parse a temporary blob and read entries after it is gone.
struct Parsed
{
    TBStreamBufferMemory holder;
    u8 const* block = nullptr;
    u32 size = 0;
    TBStreamBufferRsc::Index index;
};

// Loads in two steps: the block out of the blob, then the index out of the block. When the first
// step fails the index is not touched; else the result is that of ParseBlock.
u32 Parse(std::string const& blob, Parsed& parsed)
{
    if (TBStreamBufferRsc::ParseBlob(blob.data(), blob.size(), parsed.holder, parsed.block, parsed.size))
        return 1;
    return TBStreamBufferRsc::ParseBlock(parsed.block, parsed.size, parsed.index);
}

std::string Entry(Parsed const& parsed, std::string const& name)
{
    int found = 0;
    // The reference is used only after found is checked. The "(missing)" below keeps an absent
    // entry apart from an empty one, which gives "".
    TBStreamBufferRsc::Position const& at = parsed.index.Get(TBTestString(name), found);
    if (!found)
        return "(missing)";
    return std::string(reinterpret_cast<char const*>(parsed.block + at.offset), at.size);
}

// Builds a block by hand: a 32-bit count, then for each entry a 32-bit offset, a 32-bit size and a
// name in 16-bit units, then the data. Offsets count from the start of the block: with "alpha" and
// "beta" the first is 4 + 2 * kEntrySize and the second 5 more. A nonzero badOffset replaces the
// offset of the second entry only. Names must be ASCII and have at most 256 units.
std::string MakeBlock(std::vector<std::pair<std::string, std::string>> const& entries, u32 badOffset = 0)
{
    // Filled with zeros, so a name shorter than its field is ended by a 0 unit without one being
    // written.
    std::string index(4 + TBStreamBufferRsc::kEntrySize * entries.size(), '\0');
    TBLittleEndian::Put32(&index[0], static_cast<u32>(entries.size()));
    std::string data;
    u32 offset = static_cast<u32>(index.size());
    for (size_t i = 0; i < entries.size(); i++)
    {
        char* entry = &index[4 + TBStreamBufferRsc::kEntrySize * i];
        TBLittleEndian::Put32(entry, badOffset && i == 1 ? badOffset : offset);
        TBLittleEndian::Put32(entry + 4, static_cast<u32>(entries[i].second.size()));
        for (size_t c = 0; c < entries[i].first.size(); c++)
            TBLittleEndian::Put16(entry + 8 + 2 * c, static_cast<u16>(entries[i].first[c]));
        data += entries[i].second;
        offset += static_cast<u32>(entries[i].second.size());
    }
    return index + data;
}
} // namespace

TEST(TBStreamBufferRsc, OpensTheProgramsResourcesByNormalisedName)
{
    std::string expected = TBTestReadFile(ResourceDir() + "/NLS/TBStream.txt");
    ASSERT_FALSE(expected.empty());
    // The spellings differ in letter case and separator, and each has to reach the entry stored as
    // NLS/TBSTREAM.TXT.
    for (char16_t const* name : {u"NLS/TBSTREAM.TXT", u"nls\\TBStream.txt", u"Nls/tbstream.TXT"})
    {
        TBStreamBufferRsc stream;
        ASSERT_EQ(stream.Open(TBString(name)), 0u) << TBTestUTF8(TBString(name));
        TBStreamBufferMemory copy;
        ASSERT_EQ(TBStream::Copy(stream, copy), 0u);
        EXPECT_EQ(TBTestBytes(copy), expected);
        // The copy has already read the stream to its end; its bytes must still come back whole.
        EXPECT_EQ(TBTestBytes(stream), expected);
    }

    TBStreamBufferRsc stream;
    ASSERT_EQ(stream.Open(TBString(u"nls/TBStream.txt")), 0u);
    // A failed open on an open stream also drops what was open, so the size is 0 afterwards. The
    // error carries the name as the caller wrote it, not the normalised one.
    EXPECT_EQ(stream.Open(TBString(u"Nls\\NoSuchFile.txt")), 1u);
    EXPECT_EQ(TBTestErrorId(), "Open.NotFound");
    EXPECT_EQ(TBTestErrorArg(0), "Nls\\NoSuchFile.txt");
    EXPECT_EQ(stream.GetSize64(), 0u);
    EXPECT_EQ(stream.Write("x", 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.ReadOnlyStream");
    EXPECT_EQ(stream.Resize64(0), 1u);
    EXPECT_EQ(TBTestErrorId(), "Resize.ReadOnlyStream");
}

TEST(TBStreamBufferRsc, StatsAndFolders)
{
    TBStreamBufferRsc::Stats stats;
    ASSERT_EQ(TBStreamBufferRsc::GetStats(TBString(u"nls\\tbstream.txt"), stats), 0u);
    EXPECT_TRUE(stats.name == u"NLS/TBSTREAM.TXT");
    EXPECT_EQ(stats.size, TBTestReadFile(ResourceDir() + "/NLS/TBStream.txt").size());
    // stats still holds the values of the hit above. A miss has to reset the size, so that the old
    // one is not taken for the missing entry's, and yet fill in the normalised name.
    EXPECT_EQ(TBStreamBufferRsc::GetStats(TBString(u"nls/none"), stats), 1u);
    EXPECT_EQ(TBTestErrorId(), "GetStats.NotFound");
    EXPECT_EQ(stats.size, 0u);
    EXPECT_TRUE(stats.name == u"NLS/NONE");

    EXPECT_EQ(TBStreamBufferRsc::IsFolder(TBString(u"nls")), 1u);
    EXPECT_EQ(TBStreamBufferRsc::IsFolder(TBString(u"NLS/")), 1u);
    // "NL" begins "NLS/..." as text, but a folder has to match right up to a "/".
    EXPECT_EQ(TBStreamBufferRsc::IsFolder(TBString(u"NL")), 0u);
    EXPECT_EQ(TBStreamBufferRsc::IsFolder(TBString(u"NLS/TBSTREAM.TXT")), 0u);

    // The top is no folder: no entry name begins with "/".
    TBTList<TBFilePath> top;
    ASSERT_EQ(TBStreamBufferRsc::GetStreams(TBString(), top), 0u);
    EXPECT_EQ(top.GetCount(), 0);
    ASSERT_EQ(TBStreamBufferRsc::GetFolders(TBString(), top), 0u);
    EXPECT_EQ(top.GetCount(), 0);
}

TEST(TBStreamBufferRsc, ListingsAgreeWithTheResourceFolder)
{
    // Every folder of the source tree's resource folder, below the top.
    std::vector<std::pair<std::string, std::string>> pending; // (path, resource name)
    for (std::string const& sub : Listing(ResourceDir(), true))
        pending.push_back({ResourceDir() + "/" + sub, Upper(sub)});
    int checked = 0;
    // Each folder taken off the list adds its own sub-folders, so the walk reaches every level and
    // ends when the list is empty.
    while (!pending.empty())
    {
        std::pair<std::string, std::string> folder = pending.back();
        pending.pop_back();
        SCOPED_TRACE(folder.second);
        std::vector<std::string> files;
        std::vector<std::string> subs;
        for (std::string const& name : Listing(folder.first, false))
            files.push_back(folder.second + "/" + Upper(name));
        for (std::string const& name : Listing(folder.first, true))
        {
            subs.push_back(folder.second + "/" + Upper(name));
            pending.push_back({folder.first + "/" + name, subs.back()});
        }
        TBString name = TBTestString(folder.second);
        // The index names files only, so a folder is known by the entries below it. Each folder of
        // the source tree therefore needs a packed file somewhere below it.
        EXPECT_EQ(TBStreamBufferRsc::IsFolder(name), 1u);
        TBTList<TBFilePath> streams;
        TBTList<TBFilePath> folders;
        ASSERT_EQ(TBStreamBufferRsc::GetStreams(name, streams), 0u);
        ASSERT_EQ(TBStreamBufferRsc::GetFolders(name, folders), 0u);
        std::vector<std::string> listedFiles = Strings(streams);
        std::vector<std::string> listedFolders = Strings(folders);
        // The order in which GetStreams and GetFolders list is not checked: both sides are sorted
        // before they are compared.
        std::sort(listedFiles.begin(), listedFiles.end());
        std::sort(listedFolders.begin(), listedFolders.end());
        EXPECT_EQ(listedFiles, files);
        EXPECT_EQ(listedFolders, subs);
        checked++;
    }
    EXPECT_GT(checked, 0);
}

TEST(TBStreamBufferRsc, TheCompiledBlockIsTheCurrentResourceFolder)
{
    TBTestTempDir dir;
    ASSERT_EQ(Pack(ResourceDir(), dir.File("blob")), 0);
    std::string packed = TBTestReadFile(dir.File("blob"));
    std::string compiled(reinterpret_cast<char const*>(TBResourceBlob), TBResourceBlobSize);
    // This relies on the packer giving the same bytes for the same folder, which the next test
    // checks. The comparison sits inside EXPECT_TRUE so that a mismatch prints the message and not
    // two binary strings.
    EXPECT_TRUE(packed == compiled) << "the build did not repack a changed resource";
}

TEST(TBStreamBufferRsc, PackerSortsUpperCasesAndJoinsWithSlashes)
{
    TBTestTempDir dir;
    std::string root = dir.File("res");
    ASSERT_EQ(
        TBTestTempDir::Run("mkdir -p '" + root + "/Icons/Small' '" + root + "/nls' '" + root + "/.hidden'"),
        0);
    TBTestWriteFile(root + "/zeta.xml", "<z/>");
    TBTestWriteFile(root + "/Bootstrap.xml", "<b/>");
    // The length is given because a 0 among the bytes would end a plain literal: 0x89, P, N, G, 0
    // and 1 make 6.
    TBTestWriteFile(root + "/Icons/Small/Up.png", std::string("\x89PNG\0\1", 6));
    TBTestWriteFile(root + "/Icons/Big.png", "big");
    TBTestWriteFile(root + "/Icons/Small/Down.png", "down");
    TBTestWriteFile(root + "/nls/Empty.txt", "");
    // A leading dot hides a file as well as a whole folder: 8 files are written here, and 6 are
    // expected in the index.
    TBTestWriteFile(root + "/.hidden/skip.txt", "no");
    TBTestWriteFile(root + "/.gitkeep", "");

    // Packing to two paths shows that neither the blob nor the C++ source depends on the output's
    // name.
    ASSERT_EQ(Pack(root, dir.File("one")), 0);
    ASSERT_EQ(Pack(root, dir.File("two")), 0);
    std::string blob = TBTestReadFile(dir.File("one"));
    EXPECT_TRUE(blob == TBTestReadFile(dir.File("two")));
    EXPECT_TRUE(TBTestReadFile(dir.File("one.cpp")) == TBTestReadFile(dir.File("two.cpp")));

    Parsed parsed;
    ASSERT_EQ(Parse(blob, parsed), 0u);
    std::vector<std::string> names;
    for (int i = 0; i < parsed.index.GetCount(); i++)
        names.push_back(TBTestUTF8(parsed.index.GetKey(i)));
    std::vector<std::string> expected = {"BOOTSTRAP.XML",      "ICONS/BIG.PNG", "ICONS/SMALL/DOWN.PNG",
                                         "ICONS/SMALL/UP.PNG", "NLS/EMPTY.TXT", "ZETA.XML"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Entry(parsed, "ICONS/SMALL/UP.PNG"), std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(Entry(parsed, "ZETA.XML"), "<z/>");
    EXPECT_EQ(Entry(parsed, "NLS/EMPTY.TXT"), "");
    // The blob is flag 1, then a compressed blob that any zlib reads.
    EXPECT_EQ(TBLittleEndian::Get32(blob.data()), 1u);
    // Bytes 4 to 7 hold the unpacked size and the zlib stream starts at byte 8, so uncompress gets
    // exactly the room the block needs.
    EXPECT_EQ(TBLittleEndian::Get32(blob.data() + 4), parsed.size);
    uLongf size = parsed.size;
    std::vector<Bytef> raw(size);
    ASSERT_EQ(uncompress(raw.data(), &size, reinterpret_cast<Bytef const*>(blob.data() + 8), blob.size() - 8),
              Z_OK);
    EXPECT_EQ(0, memcmp(raw.data(), parsed.block, parsed.size));
}

TEST(TBStreamBufferRsc, PackerRejectsNamesOf256Units)
{
    TBTestTempDir dir;
    // "D/" and 253 characters: 255 units, the longest name an entry holds.
    std::string root = dir.File("res");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + root + "/d'"), 0);
    TBTestWriteFile(root + "/d/" + std::string(253, 'n'), "ok");
    ASSERT_EQ(Pack(root, dir.File("fits")), 0);
    Parsed parsed;
    ASSERT_EQ(Parse(TBTestReadFile(dir.File("fits")), parsed), 0u);
    EXPECT_EQ(Entry(parsed, "D/" + std::string(253, 'N')), "ok");

    // This makes 2 + 254 = 256 units, which leaves no place for the 0 unit. The file that fits
    // stays in the folder, so only the new one can cause the failure.
    TBTestWriteFile(root + "/d/" + std::string(254, 'm'), "too long");
    EXPECT_NE(Pack(root, dir.File("long")), 0);

    // Two files whose names differ only in case would be one entry.
    std::string twins = dir.File("twins");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + twins + "'"), 0);
    TBTestWriteFile(twins + "/a.txt", "1");
    TBTestWriteFile(twins + "/A.txt", "2");
    EXPECT_NE(Pack(twins, dir.File("twins")), 0);
}

TEST(TBStreamBufferRsc, PackerAddsTheListedStandIns)
{
    TBTestTempDir dir;
    std::string root = dir.File("res");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + root + "/Fonts'"), 0);
    TBTestWriteFile(root + "/Fonts/Own.txt", "own");
    TBTestWriteFile(dir.File("system.bin"), "from the system");
    // A line is a resource name, "=" and the file that supplies the bytes; comments and blank
    // lines are skipped. The name is upper-cased like that of a file, and .standins itself is not
    // packed, hence the 2 entries below.
    TBTestWriteFile(root + "/.standins", "# comment\n\nFonts/Stand-In.otf=" + dir.File("system.bin") + "\n");
    ASSERT_EQ(Pack(root, dir.File("blob")), 0);
    Parsed parsed;
    ASSERT_EQ(Parse(TBTestReadFile(dir.File("blob")), parsed), 0u);
    EXPECT_EQ(Entry(parsed, "FONTS/STAND-IN.OTF"), "from the system");
    EXPECT_EQ(Entry(parsed, "FONTS/OWN.TXT"), "own");
    EXPECT_EQ(parsed.index.GetCount(), 2);

    // A missing file, a line without "=", or a name that a file of the folder has, fail.
    for (std::string const& line : {"Fonts/X.otf=" + dir.File("missing.bin"), std::string("Fonts/X.otf"),
                                    "Fonts/own.txt=" + dir.File("system.bin")})
    {
        // Each case replaces the whole list with one bad line. Fonts/own.txt clashes with
        // Fonts/Own.txt because both become FONTS/OWN.TXT.
        TBTestWriteFile(root + "/.standins", line + "\n");
        EXPECT_NE(Pack(root, dir.File("bad")), 0) << line;
    }
}

TEST(TBStreamBufferRsc, DamagedBlocksAreRejected)
{
    std::string block = MakeBlock({{"A.TXT", "alpha"}, {"B.TXT", "beta"}, {"C.TXT", "gamma"}});
    {
        Parsed parsed;
        ASSERT_EQ(TBStreamBufferRsc::ParseBlock(reinterpret_cast<u8 const*>(block.data()),
                                                static_cast<u32>(block.size()), parsed.index),
                  0u);
        EXPECT_EQ(parsed.index.GetCount(), 3);
    }
    // Stored blobs (flag 0) carry the block as it is.
    std::string stored = std::string("\0\0\0\0", 4) + block;
    {
        Parsed parsed;
        ASSERT_EQ(Parse(stored, parsed), 0u);
        EXPECT_EQ(Entry(parsed, "C.TXT"), "gamma");
    }
    // An entry reaching past the block is refused; the one before it stays.
    std::string outside = MakeBlock({{"A.TXT", "alpha"}, {"B.TXT", "beta"}}, 0xFFFFFFF0u);
    {
        // B.TXT claims 4 bytes at 0xFFFFFFF0, an end at 0xFFFFFFF4, far behind the block.
        TBStreamBufferRsc::Index index;
        EXPECT_EQ(TBStreamBufferRsc::ParseBlock(reinterpret_cast<u8 const*>(outside.data()),
                                                static_cast<u32>(outside.size()), index),
                  1u);
        EXPECT_EQ(TBTestErrorId(), "Load.BadEntry");
        EXPECT_EQ(TBTestErrorArg(0), "B.TXT");
        EXPECT_EQ(index.GetCount(), 1);
    }
    // A block cut inside its index: the first entry's bytes are gone, and
    // further in, the index itself.
    {
        TBStreamBufferRsc::Index index;
        // An entry takes 8 bytes for offset and size and 512 for the name, so the first one ends
        // at 4 + 520 = 524 and the data starts at 4 + 3 * 520 = 1564. 600 bytes hold the first
        // entry but not its data; 300 end inside its name, which is why the second error is one of
        // reading.
        EXPECT_EQ(TBStreamBufferRsc::ParseBlock(reinterpret_cast<u8 const*>(block.data()), 600, index), 1u);
        EXPECT_EQ(TBTestErrorId(), "Load.BadEntry");
        EXPECT_EQ(TBTestErrorArg(0), "A.TXT");
        EXPECT_EQ(TBStreamBufferRsc::ParseBlock(reinterpret_cast<u8 const*>(block.data()), 300, index), 1u);
        EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
        EXPECT_EQ(index.GetCount(), 0);
    }
    // A count of entries far beyond the block.
    std::string count = block;
    TBLittleEndian::Put32(&count[0], 0x7FFFFFFF);
    {
        // Only three entries follow the count, so parsing has to stop where the bytes end and not
        // where the count says.
        TBStreamBufferRsc::Index index;
        EXPECT_EQ(TBStreamBufferRsc::ParseBlock(reinterpret_cast<u8 const*>(count.data()),
                                                static_cast<u32>(count.size()), index),
                  1u);
        EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
    }
    // A name without its 0 unit is taken whole (256 units), never read past its field.
    std::string unended = MakeBlock({{std::string(256, 'Q'), "q"}});
    {
        Parsed parsed;
        ASSERT_EQ(TBStreamBufferRsc::ParseBlock(reinterpret_cast<u8 const*>(unended.data()),
                                                static_cast<u32>(unended.size()), parsed.index),
                  0u);
        // The data follows the name field directly, so a reader that went on looking for a 0 unit
        // would give a longer name.
        EXPECT_EQ(parsed.index.GetKey(0).GetLength(), 256);
    }
    // Compressed blobs: cut short, or with an unknown flag.
    TBTestTempDir dir;
    std::string root = dir.File("res");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + root + "'"), 0);
    TBTestWriteFile(root + "/x.txt", std::string(3000, 'x'));
    ASSERT_EQ(Pack(root, dir.File("blob")), 0);
    std::string blob = TBTestReadFile(dir.File("blob"));
    {
        Parsed parsed;
        // A zlib stream ends with a 4-byte Adler-32, so losing 3 bytes damages the check value and
        // not the data. That alone must fail the load.
        EXPECT_EQ(Parse(blob.substr(0, blob.size() - 3), parsed), 1u);
        EXPECT_EQ(TBTestErrorId(), "Read.ZError");
    }
    {
        std::string flagged = blob;
        // The flag is little-endian, so its first byte alone turns 1 into 7, which is neither
        // stored (0) nor compressed (1).
        flagged[0] = 7;
        Parsed parsed;
        EXPECT_EQ(Parse(flagged, parsed), 1u);
        EXPECT_EQ(TBTestErrorId(), "Load.BadFormat");
    }
    {
        Parsed parsed;
        // Two bytes do not even hold the 4-byte flag.
        EXPECT_EQ(Parse(blob.substr(0, 2), parsed), 1u);
        EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
    }
}
