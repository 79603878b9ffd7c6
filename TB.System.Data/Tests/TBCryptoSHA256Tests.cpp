/*
 * Tests SHA-256 over memory, in pieces, over streams and as HMAC, and the digest's text form and
 * use as a key. Expected values come from published vectors, from sha256sum, from a Python script,
 * or from another compression path on the same input. The fixture runs its tests once on the
 * portable path and once on the SHA instructions. That choice of path outlasts a test, so whoever
 * changes it must put it back. Streams have two digests, the standard one, equal to the memory
 * digest, and a variant with values of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBStreamBufferConst.h"
#include "TBStreamCursor.h"
#include "TBStreamFile.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "TBTestBytes.h"
#include "TBTestErrors.h"
#include "TBTestProcess.h"
#include "TBTestString.h"

namespace
{

std::string HashHex(std::string const& data)
{
    u8 digest[32];
    TBCryptoSHA256::Hash(data.data(), data.size(), digest);
    return TBTestHex(digest, 32);
}

// The same data fed in pieces of the given size.
std::string HashInPieces(std::string const& data, size_t piece)
{
    TBCryptoSHA256::Context context;
    TBCryptoSHA256::Init(context);
    // Empty data makes no call to Update, so Final then follows Init directly.
    for (size_t at = 0; at < data.size(); at += piece)
        TBCryptoSHA256::Update(context, data.data() + at, std::min(piece, data.size() - at));
    u8 digest[32];
    TBCryptoSHA256::Final(context, digest);
    return TBTestHex(digest, 32);
}

// outLength is the length of the MAC in bytes and must not exceed the 32 of the buffer; the text
// has two digits for each byte.
std::string HmacHex(std::string const& key, std::string const& data, u32 outLength = 32)
{
    u8 mac[32];
    TBCryptoSHA256::HMAC(key.data(), key.size(), data.data(), data.size(), mac, outLength);
    return TBTestHex(mac, outLength);
}

std::string DigestText(TBCryptoSHA256 const& digest)
{
    TBString text;
    digest.ToString(text);
    return TBTestUTF8(text);
}

// A cursor over bytes whose size may claim more than it holds and whose read number failAt
// (1-based; 0 = never) fails; it counts the reads it is asked for.
class TestCursor : public TBStreamCursor
{
public:
    using TBStreamCursor::Read;
    using TBStreamCursor::Write;

    // The claimed size is given apart from the data, so a test can make the stream end before its
    // size says.
    TestCursor(std::string data, u64 size, int failAt = 0)
        : m_data(std::move(data)), m_size(size), m_failAt(failAt)
    {
    }
    // Like a real stream it may deliver less than asked for and still succeed, down to 0 bytes at
    // the end. Noticing that is up to the caller.
    u32 Read(void* buffer, u32 count, u32* got) override
    {
        *got = 0;
        // Counts before comparing, so the first read is number 1 and a failAt of 0 matches none. A
        // failing read is counted too.
        if (++m_reads == m_failAt)
        {
            TBError::Set(__FILE__, __LINE__, "Test.ReadFailed");
            return 1;
        }
        size_t n = std::min<size_t>(count, m_data.size() - m_at);
        memcpy(buffer, m_data.data() + m_at, n);
        m_at += n;
        *got = u32(n);
        return 0;
    }
    // Hashing needs the size, the position and reads; writing, resizing and moving report failure.
    u32 Write(void const*, u32) override { return 1; }
    u64 GetSize64() override { return m_size; }
    u32 Resize64(u64) override { return 1; }
    u32 SetPos64(u64) override { return 1; }
    u32 GetPos64(u64& position) override
    {
        position = m_at;
        return 0;
    }
    int Reads() const { return m_reads; }

private:
    std::string m_data;
    size_t m_at = 0;
    // What GetSize64 answers, whatever m_data holds.
    u64 m_size;
    int m_failAt;
    int m_reads = 0;
};

std::string StreamDigest(std::string const& data, bool standard)
{
    // The stream is built over the string's own bytes, so data must outlive it; here both last
    // until the digest is done.
    TBStreamBufferConst stream(data.data(), u32(data.size()));
    TBCryptoSHA256 digest;
    u32 failed = standard ? digest.FromStreamStandard(stream) : digest.FromStream(stream);
    EXPECT_EQ(failed, 0u);
    return DigestText(digest);
}

std::string SourceDir()
{
    // The environment variable wins over the path compiled in, even when it is set to an empty
    // text.
    char const* dir = getenv("TB_SOURCE_DIR");
    return dir ? dir : TB_SOURCE_DIR;
}

// Whitespace-separated words of a tool's output.
std::vector<std::string> Words(std::string const& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    // Skips separators, so runs of them make no empty words: "ab  c\n" gives "ab" and "c". Tabs do
    // not separate.
    while ((at = text.find_first_not_of(" \n", at)) != std::string::npos)
    {
        // For a last word with nothing behind it this is npos; substr then takes the rest, and the
        // next search ends the loop.
        size_t end = text.find_first_of(" \n", at);
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Runs every memory-block test on the portable path and, where the processor has them, on the
// SHA instructions.
class TBCryptoSHA256Paths : public ::testing::TestWithParam<bool>
{
protected:
    // The call answers which path is now in use. Asking for the SHA instructions on a processor
    // without them skips the test, while asking for the portable path has to succeed.
    void SetUp() override
    {
        bool hardware = TBCryptoSHA256::SetHardwareForTesting(GetParam());
        if (GetParam() && !hardware)
            GTEST_SKIP() << "the processor has no SHA instructions";
        ASSERT_EQ(hardware, GetParam());
    }
    // Later tests share the setting and would otherwise stay on the portable path.
    void TearDown() override { TBCryptoSHA256::SetHardwareForTesting(true); }
};

} // namespace

TEST_P(TBCryptoSHA256Paths, PublishedVectors)
{
    struct Case
    {
        std::string data;
        char const* digest;
    };
    // 56 bytes are the first length whose padding, one byte and an 8-byte length, no longer fits
    // the same block: 56 + 9 = 65. The million bytes exercise long runs of blocks.
    Case const cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrs"
         "tnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(HashHex(c.data), c.digest) << c.data.size() << " bytes";
        // Pieces just below, at and above a block of 64, single bytes that fill it slowly, and
        // 1000 for several whole blocks in one call.
        for (size_t piece : {1, 3, 55, 63, 64, 65, 1000})
            EXPECT_EQ(HashInPieces(c.data, piece), c.digest)
                << c.data.size() << " bytes in pieces of " << piece;
    }
}

TEST_P(TBCryptoSHA256Paths, BothPathsAgreeAroundBlockBoundaries)
{
    // The other path's results, computed first, are the reference.
    std::vector<std::string> inputs;
    std::vector<std::string> other;
    // Covers the block ends at 64, 128, 192 and 256, and the lengths before them where the padding
    // needs another block.
    for (size_t n = 0; n <= 300; n++)
        inputs.push_back(TBTestRandomBytes(n, u32(n)));
    inputs.push_back(TBTestRandomBytes(1 << 20, 7));
    bool hardware = GetParam();
    // If the setting did not change, there is no second path, and the comparison would set a path
    // against itself.
    if (TBCryptoSHA256::SetHardwareForTesting(!hardware) == hardware)
        GTEST_SKIP() << "only one path on this processor";
    for (std::string const& data : inputs)
        other.push_back(HashHex(data));
    // Back to the path under test; from here on the results are compared with those of the other
    // one.
    TBCryptoSHA256::SetHardwareForTesting(hardware);
    for (size_t i = 0; i < inputs.size(); i++)
    {
        EXPECT_EQ(HashHex(inputs[i]), other[i]) << inputs[i].size() << " bytes";
        EXPECT_EQ(HashInPieces(inputs[i], 7), other[i]) << inputs[i].size() << " bytes";
    }
}

TEST_P(TBCryptoSHA256Paths, LengthFieldKeepsThirtyTwoBits)
{
    // Two contexts in the same state whose byte counts differ by 2^29: their bit counts agree
    // modulo 2^32, so the length fields and the digests do too. A third, 64 bytes further,
    // must differ (the check can fail).
    std::string tail = TBTestRandomBytes(17, 3);
    TBCryptoSHA256::Context a, b, c;
    TBCryptoSHA256::Init(a);
    TBCryptoSHA256::Update(a, tail.data(), tail.size());
    // A context is a plain copyable value, so all three go on from the same state and the same
    // pending bytes.
    b = a;
    c = a;
    b.compressed += u64(1) << 29;
    c.compressed += 64;
    u8 da[32], db[32], dc[32];
    TBCryptoSHA256::Final(a, da);
    TBCryptoSHA256::Final(b, db);
    TBCryptoSHA256::Final(c, dc);
    EXPECT_EQ(TBTestHex(da, 32), TBTestHex(db, 32));
    EXPECT_NE(TBTestHex(da, 32), TBTestHex(dc, 32));
}

TEST_P(TBCryptoSHA256Paths, HmacPublishedVectors)
{
    struct Case
    {
        std::string key;
        std::string data;
        u32 outLength;
        char const* mac;
    };
    // The key of bytes 1 to 25 that one of the vectors uses.
    std::string counting;
    for (int i = 1; i <= 25; i++)
        counting += char(i);
    // Keys shorter than a block and keys of 131 bytes, which are hashed first; one vector gives
    // just the first 16 bytes of its MAC.
    Case const cases[] = {
        {std::string(20, '\x0b'), "Hi There", 32,
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", 32,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), 32,
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {counting, std::string(50, '\xcd'), 32,
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation", 16, "a3b6167473100ee06e0c796c2955552b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", 32,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to be "
         "hashed before being used by the HMAC algorithm.",
         32, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(HmacHex(c.key, c.data, c.outLength), c.mac) << c.data;
        // The two-step form, the data in small pieces.
        TBCryptoSHA256::HMACContext context;
        TBCryptoSHA256::HMACStart(context, c.key.data(), c.key.size());
        // Pieces of 5 do not divide 64, so longer data crosses block ends inside a piece.
        for (size_t at = 0; at < c.data.size(); at += 5)
            TBCryptoSHA256::HMACUpdate(context, c.data.data() + at, std::min<size_t>(5, c.data.size() - at));
        u8 mac[32];
        // For the truncated vector 16 bytes are asked for, and the comparison below looks at no
        // more than those.
        TBCryptoSHA256::HMACFinish(context, mac, c.outLength);
        EXPECT_EQ(TBTestHex(mac, c.outLength), c.mac) << c.data;
    }
}

TEST_P(TBCryptoSHA256Paths, HmacKeyLengthRules)
{
    std::string data = "message";
    // Longer than a block: the key's digest stands for it.
    std::string key65 = TBTestRandomBytes(65, 65);
    // The 32-byte digest used as a key is itself shorter than a block and gets padded with zeros,
    // so both calls end up with the same padded key.
    EXPECT_EQ(HmacHex(key65, data), HmacHex(TBTestUnhex(HashHex(key65)), data));
    // Exactly a block: used as it is, so it differs from the digest form.
    std::string key64 = TBTestRandomBytes(64, 64);
    EXPECT_NE(HmacHex(key64, data), HmacHex(TBTestUnhex(HashHex(key64)), data));
    // Shorter keys are padded with zeros: an explicit zero tail changes nothing, and the empty
    // key equals a key of 64 zeros (the published value, from Python's hmac).
    EXPECT_EQ(HmacHex("key", data), HmacHex(std::string("key") + std::string(61, '\0'), data));
    EXPECT_EQ(HmacHex("", ""), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    EXPECT_EQ(HmacHex(std::string(64, '\0'), ""), HmacHex("", ""));
    // A truncated MAC is the MAC's first bytes.
    EXPECT_EQ(HmacHex(key65, data, 5), HmacHex(key65, data).substr(0, 10));
}

TEST_P(TBCryptoSHA256Paths, StreamDigestsOfPublishedValues)
{
    EXPECT_EQ(StreamDigest("", true), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(StreamDigest("abc", true), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The variant gives other values than the standard digest, even for empty input. These two pin
    // it down.
    EXPECT_EQ(StreamDigest("", false), "de5c4195c21e7e70e6a365c277f6bc03f651e23a6fb9b88a1decb688d6fddf1f");
    EXPECT_EQ(StreamDigest("abc", false), "bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689");
    // The standard stream digest is the memory digest, around every block boundary.
    for (size_t n = 0; n <= 200; n++)
    {
        std::string data = TBTestRandomBytes(n, u32(1000 + n));
        EXPECT_EQ(StreamDigest(data, true), HashHex(data)) << n << " bytes";
    }
    // 12293 bytes, which is 192 blocks and 5 bytes.
    std::string large = TBTestRandomBytes(64 * 64 * 3 + 5, 11); // several whole reads and a rest
    EXPECT_EQ(StreamDigest(large, true), HashHex(large));
}

TEST_P(TBCryptoSHA256Paths, VariantAgreesWithTheReference)
{
    // An independent reference in Python, itself checked against hashlib on the same files.
    TBTestTempDir dir;
    // 55 and 119 are the longest lengths whose padding still fits their last block, since 55 + 9 =
    // 64 and 119 + 9 = 128; 56 and 120 need one block more.
    std::vector<size_t> const lengths = {0,  1,   3,   55,  56,  57,  63,   64,
                                         65, 119, 120, 127, 128, 129, 1000, 100000};
    // The script gets the file paths as its arguments, in the order of lengths.
    std::vector<std::string> args = {"/usr/bin/python3",
                                     SourceDir() + "/TB.System.Data/Tests/Python/TBCryptoSHA256Variant.py"};
    std::vector<std::string> data;
    for (size_t n : lengths)
    {
        data.push_back(TBTestRandomBytes(n, u32(n) * 7 + 1));
        args.push_back(dir.File(std::to_string(n)));
        TBTestWriteFile(args.back(), data.back());
    }
    std::string output;
    ASSERT_EQ(TBTestRun(args, output), 0);
    std::vector<std::string> words = Words(output);
    // The script prints two words for each file, the standard digest and then the variant, so file
    // i has words 2 * i and 2 * i + 1.
    ASSERT_EQ(words.size(), 2 * lengths.size());
    for (size_t i = 0; i < lengths.size(); i++)
    {
        // Comparing the standard digest as well shows that the script and this code hashed the
        // same bytes.
        EXPECT_EQ(StreamDigest(data[i], true), words[2 * i]) << lengths[i] << " bytes";
        EXPECT_EQ(StreamDigest(data[i], false), words[2 * i + 1]) << lengths[i] << " bytes";
    }
}

TEST_P(TBCryptoSHA256Paths, StandardStreamAgreesWithSha256sum)
{
    TBTestTempDir dir;
    std::vector<size_t> const lengths = {0, 55, 56, 63, 64, 65, (size_t(3) << 20) + 17};
    // The tool's name takes place 0, so file i is args[i + 1].
    std::vector<std::string> args = {"sha256sum"};
    for (size_t n : lengths)
    {
        args.push_back(dir.File(std::to_string(n)));
        TBTestWriteFile(args.back(), TBTestRandomBytes(n, u32(n) + 99));
    }
    std::string output;
    ASSERT_EQ(TBTestRun(args, output), 0);
    std::vector<std::string> words = Words(output);
    // sha256sum prints a digest and a name for each file. This splits correctly as long as the
    // paths contain no spaces.
    ASSERT_EQ(words.size(), 2 * lengths.size());
    for (size_t i = 0; i < lengths.size(); i++)
    {
        // Reads from a file on disk, unlike most stream tests here, which use memory.
        TBStreamFile file;
        ASSERT_EQ(file.OpenRead(TBTestString(args[i + 1])), 0u);
        TBCryptoSHA256 digest;
        ASSERT_EQ(digest.FromStreamStandard(file), 0u);
        EXPECT_EQ(DigestText(digest), words[2 * i]) << lengths[i] << " bytes";
        // The name confirms that the digest compared above belongs to this file.
        EXPECT_EQ(words[2 * i + 1], args[i + 1]);
    }
}

// Tests of the suite that are defined further down are covered too, because GoogleTest puts the
// instances together when the program starts to run them. The lambda makes the names end in
// Portable or Hardware.
INSTANTIATE_TEST_SUITE_P(Compression, TBCryptoSHA256Paths, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info)
                         { return info.param ? "Hardware" : "Portable"; });

// Memory streams are hashed in place, other cursors through a buffer: same digest, and the
// position ends where the reads would leave it, around the block and chunk sizes.
TEST_P(TBCryptoSHA256Paths, MemoryStreamsHashInPlaceLikeReadStreams)
{
    for (size_t n : {size_t(0), size_t(63), size_t(64), size_t(65), size_t(4095), size_t(4096), size_t(4097),
                     size_t(70000)})
    {
        std::string const data = TBTestRandomBytes(n, u32(n) + 7);
        for (bool standard : {true, false})
        {
            TBStreamBufferConst memory(data.data(), u32(data.size()));
            // Holds the same bytes and claims their true size, but is not a memory stream, so the
            // digest has to go through Read.
            TestCursor cursor(data, data.size());
            TBCryptoSHA256 a, b;
            ASSERT_EQ(standard ? a.FromStreamStandard(memory) : a.FromStream(memory), 0u) << n;
            ASSERT_EQ(standard ? b.FromStreamStandard(cursor) : b.FromStream(cursor), 0u) << n;
            EXPECT_EQ(DigestText(a), DigestText(b)) << n << (standard ? " standard" : " variant");
            // Hashing in place calls no reads that would move the position, so the digest has to
            // set it to the end itself.
            u64 position = 0;
            ASSERT_EQ(memory.GetPos64(position), 0u);
            EXPECT_EQ(position, u64(n));
        }
    }
}

// Every compression path this processor has, over lengths around the block boundaries, odd and
// even block counts (the 256-bit path takes blocks in pairs), several megabytes' worth of random
// lengths and starts off alignment: the standard digest at once and in pieces, and the variant.
// The plain path is checked against the published digests and every other path against it.
TEST(TBCryptoSHA256Tests, EveryPathGivesTheSameDigests)
{
    // Puts the path back on every way out. A failed ASSERT returns from the middle of the test,
    // and a plain TEST has no TearDown of its own.
    struct Restore
    {
        ~Restore() { TBCryptoSHA256::SetHardwareForTesting(true); }
    } restore;
    using Path = TBCryptoSHA256::Path;
    std::vector<size_t> lengths = {0, 1, 3, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 191, 192, 193, 1000};
    // The constant seed gives the same lengths on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    for (int i = 0; i < 4; i++)
        lengths.push_back(std::uniform_int_distribution<size_t>(1, 1 << 20)(random));
    // At least as long as the largest random length, 1 << 20, so that substr below does not come
    // out short.
    std::string const pool = TBTestRandomBytes((1 << 20) + 8, 4242);
    // A null digest means that no published value is at hand. Such inputs are compared between
    // forms and paths alone.
    struct Input
    {
        std::string label;
        std::string data;
        char const* known;
        char const* knownVariant;
    };
    std::vector<Input> inputs = {
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", nullptr},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", nullptr},
    };
    for (size_t n : lengths)
        inputs.push_back(
            {std::to_string(n) + " bytes", pool.substr(0, n),
             n == 0 ? "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" : nullptr,
             n == 0 ? "de5c4195c21e7e70e6a365c277f6bc03f651e23a6fb9b88a1decb688d6fddf1f" : nullptr});

    // Each input at starts 0, 1 and 3 bytes past an aligned address.
    auto digests = [&inputs]()
    {
        // Gets nine entries for each input: for each of the three starts the digest at once, in
        // pieces, and the variant. The loops below rely on this order.
        std::vector<std::string> out;
        std::vector<u64> room;
        for (Input const& input : inputs)
            for (size_t offset : {0, 1, 3})
            {
                // Words of 8 bytes make the start aligned before the offset is added. The size
                // leaves at least 9 bytes over: 7 bytes of data get 16, and at offset 3 they need
                // 10. The address is taken after assign, which may move the memory.
                room.assign(input.data.size() / 8 + 2, 0);
                u8* start = reinterpret_cast<u8*>(room.data()) + offset;
                memcpy(start, input.data.data(), input.data.size());
                u8 digest[32];
                TBCryptoSHA256::Hash(start, input.data.size(), digest);
                out.push_back(TBTestHex(digest, 32));
                // Pieces of three blocks and a byte: runs of whole blocks, odd and even.
                TBCryptoSHA256::Context context;
                TBCryptoSHA256::Init(context);
                // The first piece is 3 blocks and 1 byte. The second gives 63 bytes to complete
                // the open block and leaves 130, which is 2 blocks and 2 bytes.
                for (size_t at = 0; at < input.data.size(); at += 193)
                    TBCryptoSHA256::Update(context, start + at,
                                           std::min<size_t>(193, input.data.size() - at));
                TBCryptoSHA256::Final(context, digest);
                out.push_back(TBTestHex(digest, 32));
                TBStreamBufferConst stream(start, u32(input.data.size()));
                TBCryptoSHA256 variant;
                EXPECT_EQ(variant.FromStream(stream), 0u);
                out.push_back(DigestText(variant));
            }
        return out;
    };

    // The plain path must exist on every processor, so its absence fails the test instead of
    // skipping it.
    ASSERT_TRUE(TBCryptoSHA256::SetPathForTesting(Path::Scalar));
    std::vector<std::string> const reference = digests();
    // Moves by 3 for each start, so at, at + 1 and at + 2 are the three forms of one start. For
    // the second input it begins at 9.
    size_t at = 0;
    for (Input const& input : inputs)
        for (int offset = 0; offset < 3; offset++, at += 3)
        {
            // The remaining inputs have just their forms compared here; the other paths are then
            // held against these values.
            if (input.known)
            {
                EXPECT_EQ(reference[at], input.known) << input.label;
            }
            EXPECT_EQ(reference[at + 1], reference[at]) << input.label << " in pieces";
            if (input.knownVariant)
            {
                EXPECT_EQ(reference[at + 2], input.knownVariant) << input.label << " variant";
            }
        }

    struct Other
    {
        Path path;
        char const* name;
    };
    // Counts the paths that were really compared, since a path the processor lacks does not fail
    // the test.
    int ran = 0;
    for (Other const& other :
         {Other{Path::Vector128, "128-bit vectors"}, Other{Path::Vector256, "256-bit vectors"},
          Other{Path::Hardware, "SHA instructions"}})
    {
        // A refusal means that the processor cannot run this path; hashing on would repeat some
        // other path under the wrong name.
        if (!TBCryptoSHA256::SetPathForTesting(other.path))
        {
            printf("the processor lacks the path of %s\n", other.name);
            continue;
        }
        ran++;
        std::vector<std::string> const got = digests();
        // Has to hold before the loops index both lists with the same position.
        ASSERT_EQ(got.size(), reference.size());
        at = 0;
        for (Input const& input : inputs)
            for (int offset : {0, 1, 3})
                for (char const* form : {"at once", "in pieces", "variant"})
                {
                    EXPECT_EQ(got[at], reference[at])
                        << other.name << ", " << input.label << ", offset " << offset << ", " << form;
                    at++;
                }
    }
    // Shows in the log how much was compared, which can be 0 on a processor without any of the
    // three.
    printf("%d paths compared with the plain one\n", ran);
}

// A digest that was given no value is null, has hash code 0, equals another such digest and prints
// as 64 zeros.
TEST(TBCryptoSHA256Tests, NullValue)
{
    TBCryptoSHA256 digest;
    EXPECT_TRUE(digest.IsNull());
    EXPECT_EQ(digest.GetHashCode(), 0u);
    EXPECT_EQ(DigestText(digest), std::string(64, '0'));
    EXPECT_TRUE(digest == TBCryptoSHA256());
}

TEST(TBCryptoSHA256Tests, TextFormRoundTripAndHash)
{
    // Contains words with leading zeros, which the text form must keep, and a word with all bits
    // set.
    char const* text = "0123456789abcdeffedcba9876543210000000010000000000000000ffffffff";
    TBCryptoSHA256 digest;
    ASSERT_EQ(digest.FromString(TBTestString(text)), 0u);
    EXPECT_FALSE(digest.IsNull());
    EXPECT_EQ(DigestText(digest), text);

    // Words in host order: the memory bytes are each word least significant byte first.
    u8 const expected[8] = {0x67, 0x45, 0x23, 0x01, 0xef, 0xcd, 0xab, 0x89};
    EXPECT_EQ(memcmp(digest.GetBytes(), expected, 8), 0);
    // The hash code runs over all 32 bytes with the factor 23, modulo 2^32. It uses the bytes as
    // they lie in memory, so their order inside each word matters.
    u32 hash = 0;
    for (int i = 0; i < 32; i++)
        hash = hash * 23u + digest.GetBytes()[i];
    EXPECT_EQ(digest.GetHashCode(), hash);

    TBCryptoSHA256 copy(digest);
    EXPECT_TRUE(copy == digest);
    TBCryptoSHA256 other;
    // Differs from the first text in its first digit alone.
    ASSERT_EQ(
        other.FromString(TBTestString("1123456789abcdeffedcba9876543210000000010000000000000000ffffffff")),
        0u);
    EXPECT_TRUE(other != digest);

    // As a dictionary key.
    TBTDictionary<TBCryptoSHA256, int> byDigest;
    byDigest.Set(digest, 1);
    byDigest.Set(other, 2);
    // Looked up through a copy, so the key is found by its value and not by its address.
    EXPECT_EQ(byDigest.Get(copy), 1);
    EXPECT_EQ(byDigest.Get(other), 2);
}

TEST(TBCryptoSHA256Tests, BadTextsFail)
{
    std::string good = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = good;
    for (char& c : upper)
        c = char(toupper(c));
    // Upper-case digits, one digit too few, one too many, no text, a letter after f, and a space
    // between digits. Digits are accepted in lower case only.
    std::string const bad[] = {
        upper, good.substr(0, 63),       good + "0",
        "",    good.substr(0, 63) + "g", good.substr(0, 10) + " " + good.substr(11),
    };
    for (std::string const& text : bad)
    {
        TBCryptoSHA256 digest;
        // Starts from a valid value, so that IsNull below shows a failed parse clearing the old
        // digest and not just leaving a new one empty.
        ASSERT_EQ(digest.FromString(TBTestString(good)), 0u);
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(digest.FromString(TBTestString(text)), 1u) << text;
        EXPECT_TRUE(digest.IsNull()) << text;
        ASSERT_EQ(TBTestLastErrorId(), "FromString") << text;
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        // The record carries the rejected text as its first argument.
        EXPECT_EQ(TBTestUTF8(errors[0].args[0]), text);
        // The source is a path; comparing the part after the last slash makes the check
        // independent of the build directory.
        EXPECT_STREQ(strrchr(errors[0].source, '/') + 1, "TBCryptoSHA256.cpp");
    }
    // A unit above 8 bits in a digit place.
    std::u16string wide(64, u'a');
    // The low byte of this unit is 0x61, the code of the letter a, so a parser that cut units to 8
    // bits would accept it as a digit.
    wide[5] = u'\u0661';
    TBCryptoSHA256 digest;
    EXPECT_EQ(digest.FromString(TBString(wide.c_str())), 1u);
}

TEST(TBCryptoSHA256Tests, StreamFailures)
{
    for (bool standard : {true, false})
    {
        SCOPED_TRACE(standard ? "standard" : "variant");
        // Clears the records first, because the id checked after each run must come from that run.
        auto run = [standard](TBStreamCursor& stream)
        {
            TBError::GetCurrent().GetErrors().RemoveAll();
            TBCryptoSHA256 digest;
            return standard ? digest.FromStreamStandard(stream) : digest.FromStream(stream);
        };
        // A stream shorter than its size fails instead of hashing zeros: in the whole blocks and
        // in the rest.
        TestCursor shortBlocks(TBTestRandomBytes(100, 1), 300);
        EXPECT_EQ(run(shortBlocks), 1u);
        EXPECT_EQ(TBTestLastErrorId(), "Read.OutOfBound");
        // Both whole blocks, 128 bytes, are there; of the rest of 3 bytes one is lacking.
        TestCursor shortRest(TBTestRandomBytes(130, 1), 131);
        EXPECT_EQ(run(shortRest), 1u);
        EXPECT_EQ(TBTestLastErrorId(), "Read.OutOfBound");
        // A failing read fails the digest with the read's own record.
        TestCursor failing(TBTestRandomBytes(10000, 2), 10000, 2);
        EXPECT_EQ(run(failing), 1u);
        EXPECT_EQ(TBTestLastErrorId(), "Test.ReadFailed");
        // 4 GiB and more does not fit the byte count: nothing is read.
        TestCursor huge("", u64(1) << 32);
        EXPECT_EQ(run(huge), 1u);
        // The id starts with the method's name, so the two digests report the same refusal under
        // different ids.
        EXPECT_EQ(TBTestLastErrorId(), standard ? "FromStreamStandard.TooLarge" : "FromStream.TooLarge");
        EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetErrors()[0].args[0]), "4294967296");
        // The size has to be checked before the first read, even one that would deliver nothing.
        EXPECT_EQ(huge.Reads(), 0);
    }
}
