/*
 * Tests the on-disk dictionary TBBigDico through its typed front, checking the bytes of the file
 * as well as the results of the calls. Typically a test writes a file in a temporary directory,
 * closes it so that the bytes are complete, then reads or patches fields at fixed offsets or runs
 * a Python checker on it. The numbers rest on this layout: a 512-byte header area, the root node
 * at 512, nodes of 40-byte slots (8-byte offset, 32-byte digest) and 48-byte entries (8-byte link,
 * 20-byte key, 20-byte value). Other tests cover damaged files, path locking and failing I/O.
 */
#include "TBBigDico.h"
#include "TBKey.h"
#include "TBLittleEndian.h"
#include "TBTBigDico.h"
#include "TBTestProcess.h"
#include "TBTestWaitUntil.h"
#include "TBThread.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"

#include <atomic>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace
{

// 20 bytes like the repository's documents: hash and order are those of the leading key.
struct DocKey
{
    TBKey key;
    // Fills the key up to 20 bytes but takes no part in hash or order, so two keys that differ
    // here alone are equal.
    u32 extra;
    u32 GetHashCode() const { return key.GetHashCode(); }
    int Compare(DocKey const& other) const { return key.Compare(other.key); }
    bool operator==(DocKey const& other) const { return Compare(other) == 0; }
};

struct Value
{
    u8 bytes[20];
    bool operator==(Value const& other) const { return memcmp(bytes, other.bytes, sizeof(bytes)) == 0; }
};

// A key whose hash the test chooses; ordered by its five words.
struct HashKey
{
    // The first word is the hash, so a test picks the slot; the others keep keys with equal hashes
    // apart.
    u32 words[5];
    u32 GetHashCode() const { return words[0]; }
    int Compare(HashKey const& other) const
    {
        for (int i = 0; i < 5; i++)
            if (words[i] != other.words[i])
                return words[i] < other.words[i] ? -1 : 1;
        return 0;
    }
    bool operator==(HashKey const& other) const { return Compare(other) == 0; }
};

typedef TBTBigDico<DocKey, Value> DocDico;
typedef TBTBigDico<HashKey, Value> HashDico;

// Draws 17 numbers per key, so a fixed seed yields the same keys in the same order on each run.
DocKey MakeDocKey(std::mt19937& random)
{
    DocKey key;
    u8 bytes[16];
    for (u8& b : bytes)
        b = u8(random());
    // The text form carries the bytes without a setter of raw bytes.
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; i++)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    EXPECT_EQ(key.key.FromString(TBTestString(text)), 0u);
    key.extra = random();
    return key;
}

Value MakeValue(u32 seed)
{
    Value value;
    // Each byte depends on the seed modulo 256: seeds s and s + 100000 differ by 96 in each byte,
    // since 100000 * 31 is 96 modulo 256.
    for (int i = 0; i < 20; i++)
        value.bytes[i] = u8(seed * 31 + u32(i) * 7);
    return value;
}

HashKey MakeHashKey(u32 hash, u32 id)
{
    return HashKey{{hash, id, id * 3, 0, 7}};
}

struct Header
{
    u32 magic, version, fanOut, depth, count, collisions, digests;
    u64 freeNodes, freeEntries;
};

Header ReadHeader(std::string const& file)
{
    std::string bytes = TBTestReadFile(file);
    Header h = {};
    // The last field ends at 40 + 4 = 44; a shorter file reads as all zeros instead of being read
    // past its end.
    if (bytes.size() < 44)
        return h;
    char const* p = bytes.data();
    h.magic = TBLittleEndian::Get32(p);
    h.version = TBLittleEndian::Get32(p + 4);
    h.fanOut = TBLittleEndian::Get32(p + 8);
    h.depth = TBLittleEndian::Get32(p + 12);
    h.count = TBLittleEndian::Get32(p + 16);
    h.collisions = TBLittleEndian::Get32(p + 20);
    h.freeNodes = TBLittleEndian::Get64(p + 24);
    h.freeEntries = TBLittleEndian::Get64(p + 32);
    h.digests = TBLittleEndian::Get32(p + 40);
    return h;
}

// Rewrites the whole file, so call it while no dictionary has the file open; the file must hold at
// least at + 4 bytes.
void Patch32(std::string const& file, size_t at, u32 value)
{
    std::string bytes = TBTestReadFile(file);
    TBLittleEndian::Put32(&bytes[at], value);
    TBTestWriteFile(file, bytes);
}

void Patch64(std::string const& file, size_t at, u64 value)
{
    std::string bytes = TBTestReadFile(file);
    TBLittleEndian::Put64(&bytes[at], value);
    TBTestWriteFile(file, bytes);
}

// The independent reader's verdict: its output, "" when it found a fault.
std::string Check(std::string const& file, int keyWords)
{
    std::string output;
    // The two 20s are the key and value sizes in bytes. The callers pass 4 words for DocKey files
    // and 5 for HashKey files, as many leading words as their Compare looks at.
    int code =
        TBTestRun({TBTestPython(), TBTestSourceDir() + "/TB.System.Data/Tests/Python/TBBigDicoCheck.py", file,
                   "20", "20", std::to_string(keyWords)},
                  output);
    EXPECT_EQ(code, 0) << output;
    // Empty on failure, so a caller's find or its comparison with "" fails as well.
    return code == 0 ? output : std::string();
}

} // namespace

// The depth grows by one at 2 * 16^n: 31 still gets one level, 32 two and 512 three, and 2^30,
// which is past 2 * 16^7 = 2^29, gets eight.
TEST(TBBigDico, DepthFollowsTheExpectedCount)
{
    struct Case
    {
        int expected;
        u32 depth;
    };
    // Below 2 there would be no level at all; one level keeps Set working.
    Case const cases[] = {{-5, 1}, {0, 1},   {1, 1},   {2, 1},   {20, 1},    {31, 1},
                          {32, 2}, {100, 2}, {511, 2}, {512, 3}, {10000, 4}, {1 << 30, 8}};
    for (Case const& c : cases)
        EXPECT_EQ(TBBigDico::DepthFor(c.expected), c.depth) << c.expected;
}

TEST(TBBigDico, CreateWritesHeaderAndRootAndSetGrowsAlongOnePath)
{
    TBTestTempDir dir;
    std::string file = dir.File("dico");
    DocDico dico;
    ASSERT_EQ(dico.Create(TBTestString(file), 10000), 0u);
    EXPECT_EQ(dico.GetDepth(), 4u);
    EXPECT_EQ(dico.GetFanOut(), 16u);
    ASSERT_EQ(dico.EnableDigests(1), 0u); // already on: nothing happens
    std::mt19937 random(1);
    DocKey key = MakeDocKey(random);
    Value value = MakeValue(1), got = {};
    // Starts at 1 so that the 0 below must come from Get: a missing key is no error, just found 0.
    u32 found = 1;
    ASSERT_EQ(dico.Get(key, got, found), 0u);
    EXPECT_EQ(found, 0u);
    ASSERT_EQ(dico.Close(), 0u);
    std::string bytes = TBTestReadFile(file);
    ASSERT_EQ(bytes.size(), 1152u);
    Header h = ReadHeader(file);
    EXPECT_EQ(h.magic, 0x13561609u);
    EXPECT_EQ(h.version, 4u);
    EXPECT_EQ(h.fanOut, 16u);
    EXPECT_EQ(h.depth, 4u);
    EXPECT_EQ(h.count, 0u);
    EXPECT_EQ(h.collisions, 0u);
    EXPECT_EQ(h.freeNodes, 0u);
    EXPECT_EQ(h.freeEntries, 0u);
    EXPECT_EQ(h.digests, 1u);
    EXPECT_EQ(bytes.substr(44), std::string(1152 - 44, '\0'));

    // One entry: three index nodes below the root and one 48-byte entry.
    ASSERT_EQ(dico.Open(TBTestString(file)), 0u);
    ASSERT_EQ(dico.Set(key, value), 0u);
    ASSERT_EQ(dico.Close(), 0u);
    // Depth 4 means three nodes under the root: 1152 + 3 * 640 + 48 = 3120.
    EXPECT_EQ(TBTestReadFile(file).size(), 3120u);
    EXPECT_EQ(ReadHeader(file).count, 1u);
    // The same key again replaces the value in place.
    Value other = MakeValue(2);
    ASSERT_EQ(dico.Open(TBTestString(file)), 0u);
    ASSERT_EQ(dico.Set(key, other), 0u);
    ASSERT_EQ(dico.Get(key, got, found), 0u);
    EXPECT_EQ(found, 1u);
    EXPECT_TRUE(got == other);
    ASSERT_EQ(dico.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(file).size(), 3120u);
    EXPECT_EQ(ReadHeader(file).count, 1u);
    EXPECT_EQ(ReadHeader(file).collisions, 0u);
    EXPECT_NE(Check(file, 4), "");
}

TEST(TBBigDico, WrittenReopenedAndReadBackWithIndependentDigests)
{
    TBTestTempDir dir;
    std::string file = dir.File("cache.dico");
    std::mt19937 random(2);
    std::vector<DocKey> keys;
    for (int i = 0; i < 1500; i++)
        keys.push_back(MakeDocKey(random));
    {
        // No Close here: leaving the scope has to write the file out and give the path back, or
        // the reading and reopening below would fail.
        DocDico dico;
        ASSERT_EQ(dico.Create(TBTestString(file), 10000), 0u);
        for (size_t i = 0; i < keys.size(); i++)
            ASSERT_EQ(dico.Set(keys[i], MakeValue(u32(i))), 0u);
        // Half of them again with new values.
        for (size_t i = 0; i < keys.size(); i += 2)
            ASSERT_EQ(dico.Set(keys[i], MakeValue(u32(i) + 100000)), 0u);
    }
    Header h = ReadHeader(file);
    // Of the 2250 Set calls 750 hit keys already present, and those must not raise the count.
    EXPECT_EQ(h.count, 1500u);
    std::string verdict = Check(file, 4);
    EXPECT_NE(verdict.find("entries 1500 collisions " + std::to_string(h.collisions)), std::string::npos)
        << verdict;

    DocDico dico;
    ASSERT_EQ(dico.Open(TBTestString(file)), 0u);
    EXPECT_EQ(dico.GetDepth(), 4u);
    for (size_t i = 0; i < keys.size(); i++)
    {
        Value got = {};
        u32 found = 0;
        ASSERT_EQ(dico.Get(keys[i], got, found), 0u);
        EXPECT_EQ(found, 1u);
        EXPECT_TRUE(got == MakeValue(u32(i) + (i % 2 == 0 ? 100000 : 0))) << i;
    }
    for (int i = 0; i < 50; i++)
    {
        Value got;
        u32 found = 1;
        ASSERT_EQ(dico.Get(MakeDocKey(random), got, found), 0u);
        EXPECT_EQ(found, 0u);
    }
}

TEST(TBBigDico, KeysOnOneSlotShareAChainAndItsDigestIgnoresTheirOrder)
{
    TBTestTempDir dir;
    // Depth 2: hashes equal in their lowest 8 bits take the same slot at both levels.
    std::vector<HashKey> keys = {MakeHashKey(0x105, 9), MakeHashKey(0x205, 1), MakeHashKey(0x7705, 5),
                                 MakeHashKey(0x105, 3)};
    // With 4 bits per level, 0x7705 takes slot 5 in the root and slot 0 one level down, like the
    // other three. Two keys share the full hash 0x105 and differ by id alone.
    for (HashKey const& k : keys)
        ASSERT_EQ(k.GetHashCode() & 0xFF, 0x05u);
    std::string files[2] = {dir.File("forward"), dir.File("backward")};
    for (int f = 0; f < 2; f++)
    {
        HashDico dico;
        ASSERT_EQ(dico.Create(TBTestString(files[f]), 100), 0u);
        ASSERT_EQ(dico.GetDepth(), 2u);
        for (size_t i = 0; i < keys.size(); i++)
        {
            // The second file gets the same pairs in reverse; the value goes with k, not with the
            // order of insertion, so both files hold equal contents.
            size_t k = f == 0 ? i : keys.size() - 1 - i;
            ASSERT_EQ(dico.Set(keys[k], MakeValue(u32(k))), 0u);
        }
        for (size_t k = 0; k < keys.size(); k++)
        {
            Value got;
            u32 found = 0;
            ASSERT_EQ(dico.Get(keys[k], got, found), 0u);
            EXPECT_EQ(found, 1u);
            EXPECT_TRUE(got == MakeValue(u32(k)));
        }
        ASSERT_EQ(dico.Close(), 0u);
        EXPECT_EQ(ReadHeader(files[f]).count, 4u);
        EXPECT_EQ(ReadHeader(files[f]).collisions, 3u);
        // Root, one node below it, four entries.
        EXPECT_EQ(TBTestReadFile(files[f]).size(), 512u + 640 + 640 + 4 * 48);
        EXPECT_NE(Check(files[f], 5), "");
    }
    // The root's slot 5 and the last-level slot 0 of the node below carry the same digests.
    std::string a = TBTestReadFile(files[0]), b = TBTestReadFile(files[1]);
    // The + 8 skips the slot's offset and leaves its 32 digest bytes, which must agree although
    // the entries lie at different places in the two files.
    EXPECT_EQ(a.substr(512 + 5 * 40 + 8, 32), b.substr(512 + 5 * 40 + 8, 32));
    // Two equal runs of zeros would prove nothing, so the digest must also be non-zero.
    EXPECT_NE(a.substr(512 + 5 * 40 + 8, 32), std::string(32, '\0'));
    EXPECT_EQ(a.substr(1152 + 0 * 40 + 8, 32), b.substr(1152 + 0 * 40 + 8, 32));
}

TEST(TBBigDico, DigestsSwitchedOffStayAndSwitchedOnAreRecomputed)
{
    TBTestTempDir dir;
    std::string file = dir.File("dico");
    std::mt19937 random(3);
    DocDico dico;
    ASSERT_EQ(dico.Create(TBTestString(file), 300), 0u);
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(dico.Set(MakeDocKey(random), MakeValue(u32(i))), 0u);
    // From here on Set leaves the digests alone, so they no longer match the contents once the
    // 41st entry is in.
    ASSERT_EQ(dico.EnableDigests(0), 0u);
    EXPECT_EQ(dico.GetDigests(), 0u);
    // Read with the dictionary still open, so the root's digests must have reached the file by
    // now.
    std::string before = TBTestReadFile(file);
    ASSERT_EQ(dico.Set(MakeDocKey(random), MakeValue(99)), 0u);
    ASSERT_EQ(dico.Close(), 0u);
    EXPECT_EQ(ReadHeader(file).digests, 0u);
    // The root node's digests did not move.
    std::string after = TBTestReadFile(file);
    for (int s = 0; s < 16; s++)
        EXPECT_EQ(after.substr(512 + 40 * s + 8, 32), before.substr(512 + 40 * s + 8, 32));

    ASSERT_EQ(dico.Open(TBTestString(file)), 0u);
    EXPECT_EQ(dico.GetDigests(), 0u);
    ASSERT_EQ(dico.EnableDigests(1), 0u);
    ASSERT_EQ(dico.Close(), 0u);
    EXPECT_EQ(ReadHeader(file).digests, 1u);
    // The 40 entries plus the one set while digests were off; the trailing space keeps 410 from
    // matching.
    EXPECT_NE(Check(file, 4).find("entries 41 "), std::string::npos);
}

TEST(TBBigDico, OldVersionsGetTheirDigestsRecomputed)
{
    TBTestTempDir dir;
    std::string file = dir.File("dico");
    std::mt19937 random(4);
    std::vector<DocKey> keys;
    {
        DocDico dico;
        ASSERT_EQ(dico.Create(TBTestString(file), 1000), 0u);
        // Off before the first Set, so the entries go in without digests and the recomputation
        // below has work to do.
        ASSERT_EQ(dico.EnableDigests(0), 0u);
        for (int i = 0; i < 30; i++)
        {
            keys.push_back(MakeDocKey(random));
            ASSERT_EQ(dico.Set(keys.back(), MakeValue(u32(i))), 0u);
        }
    }
    // Version 3 keeps its digests and takes the flag as on; version 2 recomputes them.
    Patch32(file, 4, 3);
    {
        DocDico dico;
        ASSERT_EQ(dico.Open(TBTestString(file)), 0u);
        // The flag in the file is 0 at this point, so the 1 comes from the version and not from
        // the field.
        EXPECT_EQ(dico.GetDigests(), 1u);
    }
    EXPECT_EQ(ReadHeader(file).version, 3u);
    Patch32(file, 4, 2);
    DocDico dico;
    ASSERT_EQ(dico.Open(TBTestString(file)), 0u);
    ASSERT_EQ(dico.Close(), 0u);
    EXPECT_EQ(ReadHeader(file).version, 4u);
    EXPECT_EQ(ReadHeader(file).digests, 1u);
    EXPECT_NE(Check(file, 4).find("entries 30 "), std::string::npos);
}

TEST(TBBigDico, CorruptHeadersFailToOpenAndReleaseThePath)
{
    TBTestTempDir dir;
    std::string good = dir.File("good");
    {
        HashDico dico;
        // One entry at depth 2 makes 512 + 640 + 640 + 48 = 1840 bytes, the size against which the
        // cases below are out of range.
        ASSERT_EQ(dico.Create(TBTestString(good), 100), 0u);
        ASSERT_EQ(dico.Set(MakeHashKey(1, 1), MakeValue(1)), 0u);
    }
    std::string bytes = TBTestReadFile(good);
    struct Case
    {
        char const* name;
        size_t at;
        u64 value;
        int width; // 4 or 8 bytes; 0: cut the file to value bytes
        char const* id;
    };
    // Each row damages one field or cuts the file. Fan-out 256 needs a root of 256 * 40 = 10240
    // bytes and 1000 entries need 48000, both more than the file has; offset 8 lies in the header;
    // a cut at 600 falls inside the root, which runs to 1152.
    Case const cases[] = {
        {"magic", 0, 0x13561608, 4, "Open.InvalidStream"},
        {"version 5", 4, 5, 4, "Open.UnsupportedVersion"},
        {"fan-out 0", 8, 0, 4, "Open.InvalidStream"},
        {"fan-out 1", 8, 1, 4, "Open.InvalidStream"},
        {"fan-out 257", 8, 257, 4, "Open.InvalidStream"},
        {"fan-out beyond the file", 8, 256, 4, "Open.InvalidStream"},
        {"depth 0", 12, 0, 4, "Open.InvalidStream"},
        {"depth 33", 12, 33, 4, "Open.InvalidStream"},
        {"count beyond the file", 16, 1000, 4, "Open.InvalidStream"},
        {"collisions above count", 20, 2, 4, "Open.InvalidStream"},
        {"free nodes outside", 24, 1u << 20, 8, "Open.InvalidStream"},
        {"free entries in the header", 32, 8, 8, "Open.InvalidStream"},
        {"no header", 0, 30, 0, "Open.InvalidStream"},
        {"no root", 0, 600, 0, "Open.InvalidStream"},
        {"empty", 0, 0, 0, "Open.InvalidStream"},
    };
    for (Case const& c : cases)
    {
        std::string file = dir.File(c.name);
        std::string patched = bytes;
        if (c.width == 4)
            TBLittleEndian::Put32(&patched[c.at], u32(c.value));
        else if (c.width == 8)
            TBLittleEndian::Put64(&patched[c.at], c.value);
        else
            patched.resize(size_t(c.value));
        TBTestWriteFile(file, patched);
        HashDico dico;
        TBTestClearErrors();
        EXPECT_EQ(dico.Open(TBTestString(file)), 1u) << c.name;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.name;
        EXPECT_TRUE(dico.GetPath().IsEmpty()) << c.name;
        EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(TBTestString(file)), 0) << c.name;
        TBTestClearErrors();
        Value got;
        u32 found;
        EXPECT_EQ(dico.Get(MakeHashKey(1, 1), got, found), 1u);
        EXPECT_EQ(TBTestErrorId(), "Get.NoStream");
        TBTestClearErrors();
        EXPECT_EQ(dico.Set(MakeHashKey(1, 1), got), 1u);
        EXPECT_EQ(TBTestErrorId(), "Set.NoStream");
    }
    // The loop left this file behind. The error's arguments give the file's version first, then
    // the supported one.
    std::string file = dir.File("version 5");
    HashDico dico;
    TBTestClearErrors();
    ASSERT_EQ(dico.Open(TBTestString(file)), 1u);
    EXPECT_EQ(TBTestErrorArg(0), "5");
    EXPECT_EQ(TBTestErrorArg(1), "4");
}

TEST(TBBigDico, CorruptOffsetsAndLoopingChainsFailInsteadOfHanging)
{
    TBTestTempDir dir;
    std::string good = dir.File("good");
    // All three hash to slot 3. The absent key forces a walk along the whole chain; a stored one
    // could be found before the damage is met.
    HashKey first = MakeHashKey(3, 1), second = MakeHashKey(3, 2), absent = MakeHashKey(3, 9);
    {
        HashDico dico;
        ASSERT_EQ(dico.Create(TBTestString(good), 20), 0u);
        ASSERT_EQ(dico.Set(first, MakeValue(1)), 0u);
        ASSERT_EQ(dico.Set(second, MakeValue(2)), 0u);
    }
    // Depth 1: the root's slot 3 holds the chain; its second entry is the file's last 48 bytes.
    std::string bytes = TBTestReadFile(good);
    ASSERT_EQ(bytes.size(), 1152u + 2 * 48);
    // Slot 3 has its offset at 632; it leads to the entry at 1152, which links to the one at 1200,
    // and that one ends the 1248-byte file.
    u64 slot = 512 + 3 * 40;
    u64 secondEntry = 1152 + 48;
    ASSERT_EQ(TBLittleEndian::Get64(&bytes[1152]), secondEntry);
    struct Case
    {
        char const* name;
        u64 at;
        u64 value;
    };
    // The first two make a loop, the others lead away from the real entries: size - 20 = 1228 is
    // inside the file but leaves 20 of the 48 bytes an entry needs.
    Case const cases[] = {
        {"entry pointing at itself", secondEntry, secondEntry},
        {"entry pointing back", secondEntry, 1152},
        {"chain into the header", slot, 16},
        {"chain beyond the end", slot, 1u << 20},
        {"entry reaching past the end", slot, bytes.size() - 20},
    };
    for (Case const& c : cases)
    {
        std::string file = dir.File(c.name);
        TBTestWriteFile(file, bytes);
        Patch64(file, c.at, c.value);
        HashDico dico;
        // The header is intact, so Open succeeds; the damage shows once the chain is walked.
        ASSERT_EQ(dico.Open(TBTestString(file)), 0u) << c.name;
        Value got;
        u32 found;
        TBTestClearErrors();
        EXPECT_EQ(dico.Get(absent, got, found), 1u) << c.name;
        EXPECT_EQ(TBTestErrorId(), "Get.InvalidStream") << c.name;
        TBTestClearErrors();
        EXPECT_EQ(dico.Set(absent, got), 1u) << c.name;
        EXPECT_EQ(TBTestErrorId(), "Set.InvalidStream") << c.name;
        TBTestClearErrors();
        // Switching on does nothing while digests are on, so they go off first to force a
        // recomputation over the bad chain.
        EXPECT_EQ(dico.EnableDigests(0), 0u);
        EXPECT_EQ(dico.EnableDigests(1), 1u) << c.name;
        EXPECT_EQ(TBTestErrorId(), "EnableDigests.InvalidStream") << c.name;
    }

    // Every slot of every level pointing at one node: a walk of all digests would visit
    // 256^31 nodes; it stops once it has seen more nodes than the file holds.
    std::string shared(512 + 2 * 256 * 40, '\0');
    TBLittleEndian::Put32(&shared[0], TBBigDico::kMagic);
    // Version 2 makes Open recompute the digests, which starts the walk. The count stays 0, and
    // both nodes of 256 * 40 = 10240 bytes fit in the file.
    TBLittleEndian::Put32(&shared[4], 2);
    TBLittleEndian::Put32(&shared[8], 256);
    TBLittleEndian::Put32(&shared[12], 32);
    for (size_t s = 0; s < 2 * 256; s++)
        TBLittleEndian::Put64(&shared[512 + 40 * s], 512 + 256 * 40);
    std::string file = dir.File("shared");
    TBTestWriteFile(file, shared);
    HashDico dico;
    TBTestClearErrors();
    EXPECT_EQ(dico.Open(TBTestString(file)), 1u);
    EXPECT_EQ(TBTestErrorId(), "Open.InvalidStream");
}

TEST(TBBigDico, FreeListsServeNewItems)
{
    TBTestTempDir dir;
    std::string file = dir.File("dico");
    {
        HashDico dico;
        ASSERT_EQ(dico.Create(TBTestString(file), 100), 0u);
    }
    // A free node and a free entry behind the root, the entry's successor 0.
    std::string bytes = TBTestReadFile(file);
    // The filler stands for what a used item leaves behind: a reused node has to be cleared, or
    // its other slots would read as offsets.
    bytes += std::string(640 + 48, '\x5A');
    TBLittleEndian::Put64(&bytes[1152], 0);
    TBLittleEndian::Put64(&bytes[1152 + 640], 0);
    TBLittleEndian::Put64(&bytes[24], 1152);
    TBLittleEndian::Put64(&bytes[32], 1152 + 640);
    TBTestWriteFile(file, bytes);
    HashDico dico;
    ASSERT_EQ(dico.Open(TBTestString(file)), 0u);
    // Hash 0x42 takes slot 2 in the root and slot 4 in the node below, the two slots read back at
    // the end.
    ASSERT_EQ(dico.Set(MakeHashKey(0x42, 1), MakeValue(7)), 0u);
    ASSERT_EQ(dico.Close(), 0u);
    // The size is unchanged because both items came from the free lists, which are then empty, as
    // the items' links were 0.
    EXPECT_EQ(TBTestReadFile(file).size(), bytes.size());
    Header h = ReadHeader(file);
    EXPECT_EQ(h.freeNodes, 0u);
    EXPECT_EQ(h.freeEntries, 0u);
    std::string after = TBTestReadFile(file);
    EXPECT_EQ(TBLittleEndian::Get64(&after[512 + 2 * 40]), 1152u);
    EXPECT_EQ(TBLittleEndian::Get64(&after[1152 + 4 * 40]), 1152u + 640);
    EXPECT_NE(Check(file, 5).find("entries 1 "), std::string::npos);
}

TEST(TBBigDico, CreateOverALongerFileKeepsItsTail)
{
    TBTestTempDir dir;
    std::string file = dir.File("dico");
    // Longer than the 1152 bytes Create writes, so the filler behind them shows whether the file
    // was cut.
    TBTestWriteFile(file, std::string(5000, '\x77'));
    HashDico dico;
    ASSERT_EQ(dico.Create(TBTestString(file), 20), 0u);
    ASSERT_EQ(dico.Set(MakeHashKey(1, 1), MakeValue(1)), 0u);
    ASSERT_EQ(dico.Close(), 0u);
    std::string bytes = TBTestReadFile(file);
    ASSERT_EQ(bytes.size(), 5000u + 48);
    EXPECT_EQ(bytes.substr(1152, 5000 - 1152), std::string(5000 - 1152, '\x77'));
    // New items go to the end of the file, not behind the root: slot 1, at 552, holds 5000.
    EXPECT_EQ(TBLittleEndian::Get64(&bytes[512 + 40]), 5000u);
    Value got;
    u32 found = 0;
    ASSERT_EQ(dico.Open(TBTestString(file)), 0u);
    ASSERT_EQ(dico.Get(MakeHashKey(1, 1), got, found), 0u);
    EXPECT_EQ(found, 1u);
}

TEST(TBBigDico, TheSameThreadOpeningAPathTwiceFails)
{
    TBTestTempDir dir;
    TBString path = TBTestString(dir.File("dico"));
    HashDico first, second;
    ASSERT_EQ(first.Create(path, 100), 0u);
    TBTestClearErrors();
    // A thread waiting for a lock it holds itself would never wake, so the second open must report
    // an error instead.
    EXPECT_EQ(second.Open(path), 1u);
    EXPECT_EQ(TBTestErrorId(), "Open.RentryOpen");
    EXPECT_EQ(TBTestErrorArg(0), TBTestUTF8(path));
    EXPECT_TRUE(second.GetPath().IsEmpty());
    TBTestClearErrors();
    EXPECT_EQ(second.Create(path, 100), 1u);
    EXPECT_EQ(TBTestErrorId(), "Open.RentryOpen");
    // The first keeps the path and the file.
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(path), 1);
    ASSERT_EQ(first.Set(MakeHashKey(1, 1), MakeValue(1)), 0u);
    // Reopening through the holder itself closes first.
    ASSERT_EQ(first.Open(path), 0u);
    ASSERT_EQ(first.Close(), 0u);
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(path), 0);
    ASSERT_EQ(second.Open(path), 0u);
    Value got;
    u32 found = 0;
    ASSERT_EQ(second.Get(MakeHashKey(1, 1), got, found), 0u);
    EXPECT_EQ(found, 1u);
}

namespace
{
// Opens and reads the dictionary on a worker thread and leaves the results in its fields. Those
// are plain, so the test reads them after Wait; done is atomic because it is read while the worker
// may still run.
class DicoUser : public TBObject
{
    TB_CLASS(DicoUser, TBObject)
public:
    TBString path;
    std::atomic<int> done{0};
    // Starts as a failure, so a Run that never happened cannot pass.
    u32 opened = 1;
    u32 found = 0;
    Value value = {};
    void Run(R<TBObject> const&)
    {
        HashDico dico;
        opened = dico.Open(path);
        if (opened == 0 && dico.Get(MakeHashKey(5, 5), value, found) == 0)
            (void)dico.Close();
        done = 1;
    }
};
} // namespace

TEST(TBBigDico, AnotherThreadWaitsUntilThePathIsClosed)
{
    TBTestTempDir dir;
    DicoUser user;
    user.path = TBTestString(dir.File("dico"));
    HashDico dico;
    ASSERT_EQ(dico.Create(user.path, 100), 0u);
    R<TBThread> thread;
    ASSERT_EQ(TBThread::Create(thread, u"DicoUser", R<TBObject>(&user), &DicoUser::Run, R<TBObject>(), true,
                               false, false),
              0u);
    // The worker blocks on the path's lock, with the global lock released.
    ASSERT_TRUE(TBTestWaitUntil([&]() { return TBBigDico::GetPathLockWaitersForTesting(user.path) == 1; }));
    // One waiter is registered and done is still 0, so the worker's open is blocked rather than
    // refused.
    EXPECT_EQ(user.done.load(), 0);
    // Stored while the worker waits; it must see this value, since it gets the file after the
    // Close.
    ASSERT_EQ(dico.Set(MakeHashKey(5, 5), MakeValue(55)), 0u);
    // Close has to come before Wait: the other way round both threads would wait for each other.
    ASSERT_EQ(dico.Close(), 0u);
    ASSERT_EQ(thread->Wait(), 0u);
    EXPECT_EQ(user.done.load(), 1);
    EXPECT_EQ(user.opened, 0u);
    EXPECT_EQ(user.found, 1u);
    EXPECT_TRUE(user.value == MakeValue(55));
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(user.path), 0);
    thread.Delete();
}

TEST(TBBigDico, AFailedCloseStillReleasesThePath)
{
    TBTestTempDir dir;
    TBString path = TBTestString(dir.File("dico"));
    HashDico dico;
    // A file-size limit stands for a full disk: the buffered header reaches the file on close.
    auto old = signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The soft limit alone drops, so it can be raised again. With SIGXFSZ ignored, a write past 64
    // bytes fails instead of killing the process.
    rlimit limit = {64, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    u32 created = dico.Create(path, 100);
    TBTestClearErrors();
    u32 closed = dico.Close();
    // The limit and the signal handler go back before created and closed are checked, so a failed
    // check does not pass them on to later tests.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, old);
    ASSERT_EQ(created, 0u);
    EXPECT_EQ(closed, 1u);
    EXPECT_NE(TBTestErrorId(), "(no error)");
    EXPECT_TRUE(dico.GetPath().IsEmpty());
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(path), 0);
    // The same thread takes the path again without waiting on itself.
    ASSERT_EQ(dico.Create(path, 100), 0u);
    ASSERT_EQ(dico.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(dir.File("dico")).size(), 1152u);
}

TEST(TBBigDico, AFileThatCannotBeOpenedLeavesThePathFree)
{
    TBTestTempDir dir;
    // The directory is missing, so neither Create nor Open can get a file; which error is raised
    // is left open, as long as there is one.
    TBString path = TBTestString(dir.File("missing/dico"));
    HashDico dico;
    TBTestClearErrors();
    EXPECT_EQ(dico.Create(path, 100), 1u);
    EXPECT_NE(TBTestErrorId(), "(no error)");
    EXPECT_TRUE(dico.GetPath().IsEmpty());
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(path), 0);
    EXPECT_EQ(dico.Open(path), 1u);
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(path), 0);
    TBTestClearErrors();
    EXPECT_EQ(dico.Open(TBString()), 1u);
    EXPECT_NE(TBTestErrorId(), "(no error)");
}

TEST(TBBigDico, TypedFrontCollectsKeysAndEntries)
{
    HashDico dico;
    HashKey a = MakeHashKey(1, 2), b = MakeHashKey(1, 3);
    EXPECT_EQ(dico.GetHashCode(&a), 1u);
    EXPECT_LT(dico.Compare(&a, &b), 0);
    EXPECT_GT(dico.Compare(&b, &a), 0);
    EXPECT_EQ(dico.Compare(&a, &a), 0);
    EXPECT_TRUE(dico.Equals(&a, &a));
    EXPECT_FALSE(dico.Equals(&a, &b));
    TBTHashtable<HashKey> keys;
    dico.AddKey(&a, &keys);
    // A repeated key is collected once, so three calls leave two keys.
    dico.AddKey(&a, &keys);
    dico.AddKey(&b, &keys);
    EXPECT_EQ(keys.GetCount(), 2);
    TBTDictionary<HashKey, Value> entries;
    Value one = MakeValue(1), two = MakeValue(2);
    dico.AddEntry(&a, &one, &entries);
    // The same key with a new value: the later one wins and the count stays 1.
    dico.AddEntry(&a, &two, &entries);
    EXPECT_EQ(entries.GetCount(), 1);
    EXPECT_TRUE(entries.Get(a) == two);
}
