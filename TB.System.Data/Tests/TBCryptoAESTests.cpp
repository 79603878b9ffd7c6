/*
 * Tests a stream that enciphers with AES-256 on the way to an inner stream and deciphers on the
 * way back. Encipher and Decipher run data through it in pieces of a chosen size, while OpenSSL
 * and FillerModel rebuild the expected bytes without it. Raw mode puts 16 data bytes in a block
 * and fills up the last one with spaces; otherwise an 8-byte header is followed by blocks of up to
 * 15 data bytes and a count byte. The output is complete once the enciphering stream is closed or
 * dropped. The failure tests clear the error records before a call and then compare the id it
 * leaves.
 */
#include "TBCryptoAES.h"
#include "TBCryptoSHA256.h"
#include "TBLittleEndian.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBTestBytes.h"
#include "TBTestProcess.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"

#include <random>
#include <string>
#include <vector>

namespace
{

struct Key
{
    u8 bytes[TBCryptoAES::kKeyBytes];
    // Copies kKeyBytes bytes without looking at the length of raw, so the caller must pass at
    // least that many.
    explicit Key(std::string const& raw) { memcpy(bytes, raw.data(), sizeof(bytes)); }
    std::string Hex() const
    {
        return TBTestHex(std::string(reinterpret_cast<char const*>(bytes), sizeof(bytes)));
    }
};

// Enciphers data into a memory stream, written in pieces of the given size.
std::string Encipher(Key const& key, std::string const& data, u32 raw, size_t piece = 7)
{
    // Declared before the cipher stream and so destroyed after it, since a cipher stream that is
    // dropped may still write to its inner stream.
    TBStreamBufferMemory out;
    TBCryptoAES aes;
    EXPECT_EQ(aes.OpenEncrypt(key.bytes, R<TBStream>(&out), raw), 0u);
    // The default piece of 7 divides neither 15 nor 16, so writes straddle block ends: 20 bytes go
    // in as 7, 7 and 6. Empty data skips the loop, and the file then comes from the open and the
    // close alone.
    for (size_t at = 0; at < data.size(); at += piece)
        EXPECT_EQ(aes.Write(data.data() + at, u32(std::min(piece, data.size() - at))), 0u);
    // Writes the last block, so it has to come before the bytes are taken from out.
    EXPECT_EQ(aes.Close(), 0u);
    return TBTestBytes(out);
}

// Everything the stream delivers, asked for in pieces of the given size; 1 on a failure.
u32 Decipher(Key const& key, std::string const& file, u32 raw, std::string& data, u32 piece = 4096)
{
    // Callers reuse one string over several calls. After a failed read it holds what was delivered
    // up to then.
    data.clear();
    TBStreamBufferConst in(file.data(), u32(file.size()));
    TBCryptoAES aes;
    if (aes.OpenDecrypt(key.bytes, R<TBStream>(&in), raw))
        return 1;
    std::vector<char> buffer(piece);
    // A read may deliver less than asked for; a successful read of 0 bytes is what marks the end.
    for (;;)
    {
        u32 got = 0;
        if (aes.Read(buffer.data(), piece, &got))
            return 1;
        if (got == 0)
            break;
        data.append(buffer.data(), got);
    }
    return aes.Close();
}

// openssl's AES-256 without chaining or padding over whole blocks.
std::string OpenSSL(Key const& key, std::string const& input, bool decipher)
{
    TBTestTempDir dir;
    TBTestWriteFile(dir.File("in"), input);
    // With -nopad openssl refuses input that is not a multiple of 16 bytes, so callers pass whole
    // blocks. The key goes in as hex digits, the form that -K takes.
    std::vector<std::string> argv = {"openssl", "enc", "-aes-256-ecb", "-nopad", "-K",
                                     key.Hex(), "-in", dir.File("in"), "-out",   dir.File("out")};
    if (decipher)
        argv.push_back("-d");
    std::string output;
    // The tool's output is shown if it fails. The expectation does not stop the function, so the
    // file is still read afterwards.
    EXPECT_EQ(TBTestRun(argv, output), 0) << output;
    return TBTestReadFile(dir.File("out"));
}

// The filler generator as the format defines it.
struct FillerModel
{
    u8 g;
    // Folds all 32 key bytes into one byte modulo 256. For a key starting 00 01 02 03 the state
    // runs 0, 1, 1 * 23 + 2 = 25, then 25 * 23 + 3 = 578, which is 66.
    explicit FillerModel(Key const& key) : g(key.bytes[0])
    {
        for (int i = 1; i < 32; i++)
            g = u8(u8(g * 23) + key.bytes[i]);
    }
    // Steps first and returns the new state, so the seed itself is not handed out. From 1 the
    // bytes are 23, then 529 modulo 256 = 17.
    u8 Next() { return g = u8(g * 23); }
};

Key const FipsKey(TBTestUnhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));

} // namespace

// Raw mode enciphers each block by itself, which is why published single-block and ECB vectors can
// be compared with the front of the file.
TEST(TBCryptoAES, KnownAnswersThroughRawMode)
{
    struct Case
    {
        char const* key;
        char const* plain;
        char const* cipher;
    };
    // FIPS-197 C.3, then the ECB-AES256 vectors of NIST SP 800-38A F.1.5.
    Case const cases[] = {
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    };
    for (Case const& c : cases)
    {
        Key key(TBTestUnhex(c.key));
        std::string plain = TBTestUnhex(c.plain);
        std::string file = Encipher(key, plain, 1);
        // Data of whole blocks is followed by one block of spaces.
        ASSERT_EQ(file.size(), plain.size() + 16);
        EXPECT_EQ(TBTestHex(file.substr(0, plain.size())), c.cipher);
        // The block after the data is deciphered by openssl, so a fault shared by both directions
        // of the stream cannot hide here.
        EXPECT_EQ(OpenSSL(key, file.substr(plain.size()), true), std::string(16, ' '));

        std::string back;
        // The published cipher text has no block of spaces at its end, so the plain text comes
        // back exactly. Reads of 5 bytes take each 16-byte block apart.
        ASSERT_EQ(Decipher(key, TBTestUnhex(c.cipher), 1, back, 5), 0u);
        EXPECT_EQ(TBTestHex(back), c.plain);
    }
}

TEST(TBCryptoAES, RawModeAgreesWithOpenSSL)
{
    Key key(TBTestRandomBytes(32, 1));
    // Lengths on both sides of a block's end, no data at all, and a longer run.
    for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(1000)})
    {
        std::string data = TBTestRandomBytes(n, u32(n) + 5);
        std::string file = Encipher(key, data, 1);
        // Between 1 and 16 spaces are added: 15 bytes get 1, 17 get 15, and 0 or 16 get a whole
        // block of 16.
        std::string padded = data + std::string(16 - data.size() % 16, ' ');
        EXPECT_EQ(file, OpenSSL(key, padded, false)) << n << " bytes";
        std::string back;
        ASSERT_EQ(Decipher(key, file, 1, back), 0u);
        // The reader cannot tell the spaces from data.
        EXPECT_EQ(back, padded) << n << " bytes";
    }
}

TEST(TBCryptoAES, BlocksHoldPayloadCountAndTheGeneratorsFiller)
{
    Key key(TBTestRandomBytes(32, 2));
    // Lengths around the 15 payload bytes of a block, where the number of blocks changes.
    for (size_t n :
         {size_t(0), size_t(1), size_t(14), size_t(15), size_t(16), size_t(29), size_t(30), size_t(301)})
    {
        std::string data = TBTestRandomBytes(n, u32(n) + 9);
        std::string file = Encipher(key, data, 0, 4);
        // A block that is not full ends the data, so a multiple of 15 gets one more block with
        // count 0: 14 bytes make 1 block, 15 make 2, 30 make 3 and 301 make 21.
        size_t blocks = n / 15 + 1;
        ASSERT_EQ(file.size(), 8 + 16 * blocks) << n << " bytes";
        EXPECT_EQ(TBLittleEndian::Get32(file.data()), 0xABFC4567u);
        EXPECT_EQ(TBLittleEndian::Get32(file.data() + 4), 1u);

        // Every block, deciphered by openssl, is exactly what the format prescribes.
        std::string plain = OpenSSL(key, file.substr(8), true);
        // One generator serves the whole file; its state runs on from block to block and must not
        // be restarted inside the loop.
        FillerModel filler(key);
        std::string expected;
        for (size_t b = 0; b < blocks; b++)
        {
            // For 16 bytes the counts are 15 and 1; for 15 bytes they are 15 and 0. The
            // subtraction cannot go below zero because b is at most n / 15.
            size_t count = std::min<size_t>(15, n - 15 * b);
            std::string block = data.substr(15 * b, count);
            for (size_t i = count; i < 15; i++)
                block += char(filler.Next());
            // The last byte takes its high half from the generator and its low half from the
            // count, so a drawn 0x9C with count 1 gives 0x91. Full blocks draw for this byte too,
            // which moves the generator one step.
            block += char((filler.Next() & 0xF0) | count);
            expected += block;
        }
        EXPECT_EQ(TBTestHex(plain), TBTestHex(expected)) << n << " bytes";

        // Enciphering again, one stream at a time, repeats the file byte for byte.
        EXPECT_EQ(Encipher(key, data, 0, 1000), file);
        // Reads of single bytes, of part of a block, of exactly one payload, and of more than the
        // longest data.
        for (u32 piece : {1u, 7u, 15u, 4096u})
        {
            std::string back;
            ASSERT_EQ(Decipher(key, file, 0, back, piece), 0u);
            EXPECT_EQ(back, data) << n << " bytes in reads of " << piece;
        }
    }
}

TEST(TBCryptoAES, ReadsBlocksThatOpenSSLEnciphered)
{
    // Filler that no generator made: readers look at the count's low half only.
    Key key(TBTestRandomBytes(32, 3));
    std::string data = TBTestRandomBytes(40, 4);
    std::string plain;
    // The counts add up to the 40 bytes of data; the last one, below 15, tells the reader to stop.
    size_t const counts[] = {15, 15, 10};
    size_t at = 0;
    for (size_t count : counts)
    {
        plain += data.substr(at, count) + TBTestRandomBytes(15 - count, u32(at) + 77);
        // The high half is the same in every block here, giving 0xAF for a full block and 0xAA for
        // the last.
        plain += char(0xA0 | count);
        at += count;
    }
    // The magic 0xABFC4567 in little-endian order, then version 0. The zeros need their explicit
    // length, since a plain literal would end at the first of them.
    std::string file = "\x67\x45\xFC\xAB" + std::string("\0\0\0\0", 4) + OpenSSL(key, plain, false);
    std::string back;
    ASSERT_EQ(Decipher(key, file, 0, back, 3), 0u);
    EXPECT_EQ(back, data);
    // Version 1 reads the same.
    file[4] = 1;
    ASSERT_EQ(Decipher(key, file, 0, back), 0u);
    EXPECT_EQ(back, data);
}

TEST(TBCryptoAES, MakeKeyIsTheDigestOfBothPassPhrasesAroundTheText)
{
    // Checks that both phrases have the declared length and consist of printable characters other
    // than the space.
    for (int i = 0; i < 2; i++)
    {
        std::string phrase(TBCryptoAES::GetPassPhraseForTesting(i));
        ASSERT_EQ(phrase.size(), size_t(TBCryptoAES::kPassPhraseLength));
        for (char c : phrase)
            EXPECT_TRUE(c > ' ' && c < 127) << int(c);
    }
    // Were they equal, the digest below could not show that they stand in the right order.
    EXPECT_NE(std::string(TBCryptoAES::GetPassPhraseForTesting(0)),
              std::string(TBCryptoAES::GetPassPhraseForTesting(1)));

    TBTestTempDir dir;
    std::string seen;
    // An empty text, a plain one, and one with characters outside ASCII. The message file holds
    // the text's UTF-8 bytes, so the key has to be made from those and not from 16-bit units.
    for (std::string text : {std::string(""), std::string("cache"), std::string("clé \xE2\x82\xAC 1")})
    {
        u8 key[32];
        ASSERT_EQ(TBCryptoAES::MakeKey(key, TBTestString(text)), 0u);
        // The standard digest from openssl; the key holds each of its 32-bit words byte-reversed.
        TBTestWriteFile(dir.File("message"), TBCryptoAES::GetPassPhraseForTesting(0) + text +
                                                 TBCryptoAES::GetPassPhraseForTesting(1));
        std::string output;
        ASSERT_EQ(TBTestRun({"openssl", "dgst", "-sha256", "-r", dir.File("message")}, output), 0);
        // With -r the line starts with the digest, whose 32 bytes take 64 hex digits.
        std::string digest = TBTestUnhex(output.substr(0, 64));
        std::string expected;
        // Takes the digest's bytes in the order 3, 2, 1, 0, 7, 6, 5, 4 and so on.
        for (int w = 0; w < 8; w++)
            for (int b = 3; b >= 0; b--)
                expected += digest[size_t(4 * w + b)];
        EXPECT_EQ(TBTestHex(std::string(reinterpret_cast<char*>(key), 32)), TBTestHex(expected)) << text;
        // Each key must differ from the one before it, so a key that ignored the text would fail.
        EXPECT_NE(TBTestHex(expected), seen);
        seen = TBTestHex(expected);
    }
}

TEST(TBCryptoAES, KeyFromATextRoundTripsThroughAFile)
{
    TBTestTempDir dir;
    u8 key[32];
    ASSERT_EQ(TBCryptoAES::MakeKey(key, u"network cache"), 0u);
    std::string data = TBTestRandomBytes(10000, 6);
    {
        TBStreamFile file;
        ASSERT_EQ(file.OpenWrite(TBTestString(dir.File("cache.bin"))), 0u);
        TBCryptoAES aes;
        ASSERT_EQ(aes.OpenEncrypt(key, R<TBStream>(&file), 0), 0u);
        ASSERT_EQ(aes.Write(data.data(), u32(data.size())), 0u);
        // The cipher stream closes first, because that writes its last block into the file.
        ASSERT_EQ(aes.Close(), 0u);
        ASSERT_EQ(file.Close(), 0u);
    }
    // 10000 bytes make 666 full blocks and one of 10 bytes, so the file has 8 + 16 * 667 = 10680
    // bytes.
    EXPECT_EQ(TBTestReadFile(dir.File("cache.bin")).size(), 8 + 16 * (10000 / 15 + 1));
    TBStreamFile file;
    ASSERT_EQ(file.OpenRead(TBTestString(dir.File("cache.bin"))), 0u);
    TBCryptoAES aes;
    ASSERT_EQ(aes.OpenDecrypt(key, R<TBStream>(&file), 0), 0u);
    std::string back(data.size(), '\0');
    ASSERT_EQ(aes.ReadSafe(&back[0], u32(back.size())), 0u);
    EXPECT_EQ(back, data);
    // After the last block: the end, without a record.
    TBTestClearErrors();
    char more;
    // Starts at 1 so that a read which left the count untouched would be noticed. The second read
    // checks that the end stays the end.
    u32 got = 1;
    EXPECT_EQ(aes.Read(&more, 1, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(aes.Read(&more, 1, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(TBTestErrorId(), "(no error)");
}

TEST(TBCryptoAES, FailuresRaiseTheirRecords)
{
    Key key(TBTestRandomBytes(32, 7));
    // The 31 characters make blocks of 15, 15 and 1 after the header, 56 bytes in all. Cut to 8 +
    // 32 bytes, two full blocks remain, and a full block promises another after it.
    std::string good = Encipher(key, "some data that spans two blocks", 0);
    struct Case
    {
        char const* name;
        std::string file;
        u32 raw;
        char const* id;
    };
    std::string wrongMagic = good;
    wrongMagic[0] ^= 1;
    std::string version2 = good;
    // Byte 4 is the lowest byte of the little-endian version.
    version2[4] = 2;
    Case const cases[] = {
        {"wrong magic", wrongMagic, 0, "OpenDecrypt.InvalidFormat"},
        {"version 2", version2, 0, "OpenDecrypt.UnsupportedVersion"},
        {"no header", std::string("\x67\x45", 2), 0, "Read.OutOfBound"},
        {"cut in a block", good.substr(0, good.size() - 5), 0, "Read.OutOfBound"},
        {"last block missing", good.substr(0, 8 + 32), 0, "Read.OutOfBound"},
        {"raw, cut in a block", Encipher(key, "0123456789abcdef0123", 1).substr(0, 24), 1,
         "ReadChunk.ReadOutOfBound"},
    };
    for (Case const& c : cases)
    {
        // Without this a record from the case before could be taken for this one's.
        TBTestClearErrors();
        std::string back;
        // Decipher gives 1 for a failed open as well as for a failed read; the id has to tell what
        // went wrong.
        EXPECT_EQ(Decipher(key, c.file, c.raw, back), 1u) << c.name;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.name;
    }
    TBTestClearErrors();
    std::string back;
    ASSERT_EQ(Decipher(key, version2, 0, back), 1u);
    // The arguments are the version found in the file and then 1, the version that the writer puts
    // into its header.
    EXPECT_EQ(TBTestErrorArg(0), "2");
    EXPECT_EQ(TBTestErrorArg(1), "1");

    // This stream is not opened successfully anywhere below, so the write and the read also show
    // that a failed open leaves it unusable. Reading then is an error and not an end with 0 bytes,
    // while closing succeeds.
    TBCryptoAES aes;
    TBTestClearErrors();
    EXPECT_EQ(aes.OpenEncrypt(key.bytes, R<TBStream>(), 0), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenEncrypt.NoOutput");
    TBTestClearErrors();
    EXPECT_EQ(aes.OpenDecrypt(key.bytes, R<TBStream>(), 0), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenDecrypt.NoOutput");
    TBTestClearErrors();
    EXPECT_EQ(aes.Write("x", 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.NoOutput");
    TBTestClearErrors();
    char c;
    u32 got;
    EXPECT_EQ(aes.Read(&c, 1, &got), 1u);
    EXPECT_EQ(TBTestErrorId(), "ReadChunk.EndOfFile");
    EXPECT_EQ(aes.Close(), 0u);
}

// Raw mode expects a whole 16-byte block from one read of the inner stream and takes a shorter one
// for a cut file.
TEST(TBCryptoAES, RawBlocksArrivingInPiecesFail)
{
    Key key(TBTestRandomBytes(32, 8));
    std::string file = Encipher(key, "0123456789abcdef", 1);
    for (u32 piece : {1u, 8u, 15u})
    {
        TBTestPieceStream in(file, piece);
        TBCryptoAES aes;
        ASSERT_EQ(aes.OpenDecrypt(key.bytes, R<TBStream>(&in), 1), 0u);
        TBTestClearErrors();
        char buffer[32];
        u32 got;
        EXPECT_EQ(aes.Read(buffer, sizeof(buffer), &got), 1u);
        EXPECT_EQ(TBTestErrorId(), "ReadChunk.ReadOutOfBound");
    }
    // Outside raw mode pieces are gathered.
    std::string data = TBTestRandomBytes(50, 9);
    // 50 bytes make 4 blocks, a file of 72 bytes. Pieces of 3 fit neither the 8-byte header nor a
    // block, so both have to be put together from several reads.
    TBTestPieceStream in(Encipher(key, data, 0), 3);
    TBCryptoAES aes;
    ASSERT_EQ(aes.OpenDecrypt(key.bytes, R<TBStream>(&in), 0), 0u);
    std::string back(50, '\0');
    ASSERT_EQ(aes.ReadSafe(&back[0], 50), 0u);
    EXPECT_EQ(back, data);
}

TEST(TBCryptoAES, InnerStreamFailuresPassUp)
{
    Key key(TBTestRandomBytes(32, 10));
    // One stream is used throughout, so each open also has to work after the failure before it.
    TBCryptoAES aes;
    {
        TBTestFailingWriter header(1);
        TBTestClearErrors();
        EXPECT_EQ(aes.OpenEncrypt(key.bytes, R<TBStream>(&header), 0), 1u);
        EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
    }
    // The header and the first block pass; the second block fails on its flush.
    TBTestFailingWriter blocks(4);
    ASSERT_EQ(aes.OpenEncrypt(key.bytes, R<TBStream>(&blocks), 0), 0u);
    EXPECT_EQ(aes.Write("0123456789abcde", 15), 0u);
    TBTestClearErrors();
    EXPECT_EQ(aes.Write("0123456789abcde", 15), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
    TBTestClearErrors();
    // The close reports the failure but still leaves the stream closed, as the next close shows.
    EXPECT_EQ(aes.Close(), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
    // Closed now: closing again does nothing.
    EXPECT_EQ(aes.Close(), 0u);

    std::string file = Encipher(key, TBTestRandomBytes(100, 11), 0);
    // The file has 7 blocks, and one read asks for all 100 bytes, so the inner failure falls in
    // the middle of that read.
    TBTestPieceStream in(file, 16, 3);
    ASSERT_EQ(aes.OpenDecrypt(key.bytes, R<TBStream>(&in), 0), 0u);
    char buffer[100];
    u32 got;
    TBTestClearErrors();
    EXPECT_EQ(aes.Read(buffer, sizeof(buffer), &got), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.ReadFailed");
}

TEST(TBCryptoAES, DroppingAnEncipheringStreamWritesTheLastBlock)
{
    Key key(TBTestRandomBytes(32, 12));
    std::string data = TBTestRandomBytes(20, 13);
    TBStreamBufferMemory out;
    {
        // Leaves scope without a close. Of the 20 bytes, 15 fill the first block and the other 5
        // reach the output only if the destructor writes them.
        TBCryptoAES aes;
        ASSERT_EQ(aes.OpenEncrypt(key.bytes, R<TBStream>(&out), 0), 0u);
        ASSERT_EQ(aes.Write(data.data(), u32(data.size())), 0u);
    }
    std::string back;
    ASSERT_EQ(Decipher(key, TBTestBytes(out), 0, back), 0u);
    EXPECT_EQ(back, data);

    // With its inner stream gone, closing writes nothing and succeeds.
    TBCryptoAES aes;
    {
        // Destroyed while the cipher stream is still open and holds 5 bytes that have not been
        // written.
        TBStreamBufferMemory gone;
        ASSERT_EQ(aes.OpenEncrypt(key.bytes, R<TBStream>(&gone), 0), 0u);
        ASSERT_EQ(aes.Write(data.data(), 5), 0u);
    }
    TBTestClearErrors();
    EXPECT_EQ(aes.Close(), 0u);
    EXPECT_EQ(TBTestErrorId(), "(no error)");

    // An open on an enciphering stream closes it first, flushing its last block.
    TBStreamBufferMemory first, second;
    ASSERT_EQ(aes.OpenEncrypt(key.bytes, R<TBStream>(&first), 0), 0u);
    ASSERT_EQ(aes.Write(data.data(), 3), 0u);
    ASSERT_EQ(aes.OpenEncrypt(key.bytes, R<TBStream>(&second), 0), 0u);
    ASSERT_EQ(aes.Close(), 0u);
    ASSERT_EQ(Decipher(key, TBTestBytes(first), 0, back), 0u);
    EXPECT_EQ(back, data.substr(0, 3));
    // The second output holds no data: the 3 bytes of the first must not turn up in it.
    ASSERT_EQ(Decipher(key, TBTestBytes(second), 0, back), 0u);
    EXPECT_EQ(back, "");
}
