/*
 * Checks the compressed format, a 32-bit little-endian size followed by a zlib stream, and the
 * stream class that writes and reads it. Python's zlib is the independent side: it makes blobs for
 * Uncompress and checks those of Compress, with files in a temporary folder between the two. Other
 * tests cut or change a small blob byte by byte, use TBStreamCompressor directly, or give Compress
 * a target that fails or a source that is too large. Shared inputs come from Samples, whose order
 * matters because tests pick the long text by its index 3.
 */
#include "TBStreamTestSupport.h"

#include <zlib.h>

#include "TBStreamBufferConst.h"
#include "TBStreamCompressor.h"

namespace
{
// Inputs from empty to a few megabytes: text, runs, and bytes that barely compress.
std::vector<std::string> Samples()
{
    std::vector<std::string> samples;
    samples.push_back("");
    samples.push_back("a");
    samples.push_back("hello, hello, hello");
    std::string text;
    for (int i = 0; i < 50000; i++)
        text += "line " + std::to_string(i) + " of the download list\n";
    samples.push_back(text);
    std::string noise(3 << 20, '\0');
    // A fixed seed gives the same noise in each run. The arithmetic wraps at 32 bits, and the top
    // byte is taken because the low bits of such a generator repeat after short periods.
    u32 state = 12345;
    for (char& c : noise)
    {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    samples.push_back(noise);
    samples.push_back(std::string(5000000, 'z'));
    return samples;
}

std::string CompressWithUs(std::string const& data, int mode)
{
    TBStreamBufferConst source(data.data(), static_cast<u32>(data.size()));
    TBStreamBufferMemory blob;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that gives one. After a failure the caller gets whatever was written.
    EXPECT_EQ(TBStreamCursor::Compress(source, blob, mode), 0u);
    return TBTestBytes(blob);
}

// 0 and the data, or 1.
u32 UncompressWithUs(std::string const& blob, std::string& data, u32 piece = 4096)
{
    // piece sets the portions in which the blob is copied into whole; Uncompress then reads from
    // the memory stream. The copy leaves whole at its end, so it is set back to the size field
    // first.
    TBTestPieceStream raw(blob, piece);
    TBStreamBufferMemory whole;
    EXPECT_EQ(TBStream::Copy(raw, whole), 0u);
    (void)whole.SetPos64(0);
    TBStreamBufferMemory out;
    u32 result = TBStreamCursor::Uncompress(whole, out);
    // Taken on failure as well, so data then has what was unpacked before the error and nothing of
    // its earlier content.
    data = TBTestBytes(out);
    return result;
}

// Kept small because its users unpack it again for each byte, and CorruptBytesNeverReadAsOtherData
// three times for each.
std::string SmallBlob()
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "entry " + std::to_string(i * 37) + "\n";
    return CompressWithUs(text, 0);
}
} // namespace

TEST(TBStreamCompressor, BlobsOfPythonsZlibInflate)
{
    TBTestTempDir dir;
    std::vector<std::string> samples = Samples();
    for (size_t i = 0; i < samples.size(); i++)
        TBTestWriteFile(dir.File("in" + std::to_string(i)), samples[i]);
    // For each sample the script writes one blob per level, with the size packed as '<I', the same
    // little-endian field that Compress writes. Level 0 stores without compressing, so Uncompress
    // meets stored data too.
    std::string script = "import struct, sys, zlib\n"
                         "d = sys.argv[1]\n"
                         "for i in range(" +
                         std::to_string(samples.size()) +
                         "):\n"
                         "    data = open('%s/in%d' % (d, i), 'rb').read()\n"
                         "    for level in (0, 1, 6, 9):\n"
                         "        blob = struct.pack('<I', len(data)) + zlib.compress(data, level)\n"
                         "        open('%s/py%d_%d' % (d, i, level), 'wb').write(blob)\n";
    TBTestWriteFile(dir.File("make.py"), script);
    ASSERT_EQ(TBTestTempDir::Run(TBTestPython() + " " + dir.File("make.py") + " " + dir.Path()), 0);
    for (size_t i = 0; i < samples.size(); i++)
    {
        for (int level : {0, 1, 6, 9})
        {
            SCOPED_TRACE("sample " + std::to_string(i) + " level " + std::to_string(level));
            std::string blob =
                TBTestReadFile(dir.File("py" + std::to_string(i) + "_" + std::to_string(level)));
            ASSERT_GE(blob.size(), 4u);
            std::string data;
            // Samples with an odd index are copied in pieces of 1000 bytes, the others in pieces
            // of 4096.
            ASSERT_EQ(UncompressWithUs(blob, data, i % 2 ? 1000 : 4096), 0u);
            EXPECT_TRUE(data == samples[i]);
        }
    }
}

TEST(TBStreamCompressor, PythonsZlibInflatesOurBlobs)
{
    TBTestTempDir dir;
    std::vector<std::string> samples = Samples();
    for (size_t i = 0; i < samples.size(); i++)
    {
        TBTestWriteFile(dir.File("in" + std::to_string(i)), samples[i]);
        // 7 is no known mode; its blob has to be as valid as the others.
        for (int mode : {0, 1, 2, 7})
            TBTestWriteFile(dir.File("tb" + std::to_string(i) + "_" + std::to_string(mode)),
                            CompressWithUs(samples[i], mode));
    }
    // Checks the size field, the whole zlib stream and that nothing trails it.
    std::string script = "import struct, sys, zlib\n"
                         "d = sys.argv[1]\n"
                         "bad = 0\n"
                         "for i in range(" +
                         std::to_string(samples.size()) +
                         "):\n"
                         "    data = open('%s/in%d' % (d, i), 'rb').read()\n"
                         "    for mode in (0, 1, 2, 7):\n"
                         "        blob = open('%s/tb%d_%d' % (d, i, mode), 'rb').read()\n"
                         "        z = zlib.decompressobj()\n"
                         "        out = z.decompress(blob[4:]) + z.flush()\n"
                         "        ok = struct.unpack('<I', blob[:4])[0] == len(data) and out == data\n"
                         "        ok = ok and z.eof and not z.unused_data\n"
                         "        if not ok:\n"
                         "            print('mismatch', i, mode); bad = 1\n"
                         "sys.exit(bad)\n";
    // The script goes on after a mismatch, so one run prints each bad pair of sample and mode, and
    // its exit code carries the result.
    TBTestWriteFile(dir.File("check.py"), script);
    EXPECT_EQ(TBTestTempDir::Run(TBTestPython() + " " + dir.File("check.py") + " " + dir.Path()), 0);
}

TEST(TBStreamCompressor, ModesPickZlibLevels)
{
    // A mode is not a level: mode 1 is the best compression (level 9) and mode 2 the fastest
    // (level 1). Values outside 0 to 2 fall back to the default and do not fail.
    EXPECT_EQ(TBStreamCompressor::GetLevel(0), Z_DEFAULT_COMPRESSION);
    EXPECT_EQ(TBStreamCompressor::GetLevel(1), 9);
    EXPECT_EQ(TBStreamCompressor::GetLevel(2), 1);
    EXPECT_EQ(TBStreamCompressor::GetLevel(-1), Z_DEFAULT_COMPRESSION);
    EXPECT_EQ(TBStreamCompressor::GetLevel(3), Z_DEFAULT_COMPRESSION);
    // Best really compresses better than fastest.
    std::string text = Samples()[3];
    // Uses the text because noise barely compresses at any level and would hardly show a
    // difference.
    EXPECT_LT(CompressWithUs(text, 1).size(), CompressWithUs(text, 2).size());
}

TEST(TBStreamCompressor, EmptySourceGivesSizeZeroAndAnEmptyStream)
{
    std::string blob = CompressWithUs("", 0);
    ASSERT_GE(blob.size(), 4u);
    EXPECT_EQ(blob.substr(0, 4), std::string(4, '\0'));
    // Even without data a complete zlib stream follows the size, so that reading finds a proper
    // end. The length 8 is given because the literal contains zeros.
    EXPECT_EQ(blob.substr(4), std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    std::string data = "junk";
    EXPECT_EQ(UncompressWithUs(blob, data), 0u);
    EXPECT_EQ(data, "");
}

TEST(TBStreamCompressor, CompressTakesTheRestFromThePosition)
{
    std::string text = "skip this|keep this";
    TBStreamBufferConst source(text.data(), static_cast<u32>(text.size()));
    // "skip this|" has 10 characters, so 9 of the 19 remain. The size field has to say 9, the
    // bytes taken, and not the size of the source.
    ASSERT_EQ(source.SetPos64(10), 0u);
    TBStreamBufferMemory blob;
    ASSERT_EQ(TBStreamCursor::Compress(source, blob, 0), 0u);
    std::string bytes = TBTestBytes(blob);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x09\0\0\0", 4));
    std::string data;
    ASSERT_EQ(UncompressWithUs(bytes, data), 0u);
    EXPECT_EQ(data, "keep this");
}

TEST(TBStreamCompressor, EveryTruncationFails)
{
    std::string blob = SmallBlob();
    std::string full;
    ASSERT_EQ(UncompressWithUs(blob, full), 0u);
    // Below 4 the size field itself is incomplete, which is a reading error. From 4 on the zlib
    // stream has no end, even when only bytes of its check value are gone, and that must not pass
    // as success.
    for (size_t cut = 0; cut < blob.size(); cut++)
    {
        SCOPED_TRACE(cut);
        std::string data;
        EXPECT_EQ(UncompressWithUs(blob.substr(0, cut), data), 1u);
        std::string id = TBTestErrorId();
        EXPECT_TRUE(id == (cut < 4 ? "Read.OutOfBound" : "Read.ZError")) << id;
    }
}

TEST(TBStreamCompressor, CorruptBytesNeverReadAsOtherData)
{
    std::string blob = SmallBlob();
    std::string original;
    ASSERT_EQ(UncompressWithUs(blob, original), 0u);
    int failures = 0;
    // Starts behind the size field, so only the zlib stream is damaged. The flips change the
    // lowest bit, the highest bit and all bits of a byte.
    for (size_t at = 4; at < blob.size(); at++)
    {
        for (unsigned char flip : {0x01, 0x80, 0xFF})
        {
            std::string bad = blob;
            bad[at] = static_cast<char>(bad[at] ^ flip);
            std::string data;
            // Cleared for each attempt, so the id checked below belongs to this one.
            TBTestClearErrors();
            if (UncompressWithUs(bad, data))
            {
                failures++;
                EXPECT_EQ(TBTestErrorId(), "Read.ZError");
            }
            else
            {
                // Success is only allowed when the change did not matter.
                EXPECT_TRUE(data == original) << "byte " << at << " flip " << int(flip);
            }
        }
    }
    // Without this the test would also pass if no change were ever noticed.
    EXPECT_GT(failures, 0);
}

TEST(TBStreamCompressor, DirectUse)
{
    TBStreamCompressor closed;
    char buffer[16];
    // A value other than 0, to show that the failing Read sets it.
    u32 got = 5;
    TBTestClearErrors();
    // Without an inner stream: 1 and no record.
    EXPECT_EQ(closed.Read(buffer, 16, &got), 1u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(closed.Write("x", 1), 1u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_EQ(closed.Close(), 0u);

    // Write through a compressor, then read it back through another one.
    TBStreamBufferMemory packed;
    {
        TBStreamCompressor writer;
        ASSERT_EQ(writer.OpenWrite(R<TBStream>(&packed), 1), 0u);
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(writer.Write("0123456789", 10), 0u);
        // An empty write succeeds and adds nothing: the total read back below is 1000 * 10 = 10000
        // bytes.
        ASSERT_EQ(writer.Write("", 0), 0u);
        // Close writes what is still held back and the end of the zlib stream. Rewinding and
        // reading before it would meet a stream cut short.
        ASSERT_EQ(writer.Close(), 0u);
    }
    ASSERT_EQ(packed.SetPos64(0), 0u);
    TBStreamCompressor reader;
    ASSERT_EQ(reader.OpenRead(R<TBStream>(&packed)), 0u);
    std::string out;
    for (;;)
    {
        // 7 does not divide 10000: after 1428 full reads (9996 bytes) the last one gives 4. The
        // end is a success with got 0, not a failure.
        ASSERT_EQ(reader.Read(buffer, 7, &got), 0u);
        if (got == 0)
            break;
        out.append(buffer, got);
    }
    EXPECT_EQ(out.size(), 10000u);
    EXPECT_EQ(out.substr(9990), "0123456789");
    // After the end it keeps answering the end.
    EXPECT_EQ(reader.Read(buffer, 7, &got), 0u);
    EXPECT_EQ(got, 0u);

    // A target that fails its writes fails the compression, at the latest on Close.
    TBTestFailingWriter failing(1);
    TBStreamCompressor writer;
    ASSERT_EQ(writer.OpenWrite(R<TBStream>(&failing), 0), 0u);
    // Three bytes may stay in the compressor until Close, so either call may be the one that
    // fails. Their results are joined, and 1 from one or both passes.
    u32 result = writer.Write("abc", 3);
    result |= writer.Close();
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
}

TEST(TBStreamCompressor, CompressReportsAFailingTarget)
{
    std::string text = Samples()[3];
    TBStreamBufferConst source(text.data(), static_cast<u32>(text.size()));
    for (int failAt : {1, 2, 5})
    {
        // Compress starts at the current position, and the round before has moved it; without this
        // a later round could find too little left to reach the failing write.
        ASSERT_EQ(source.SetPos64(0), 0u);
        TBTestFailingWriter target(failAt);
        EXPECT_EQ(TBStreamCursor::Compress(source, target, 0), 1u);
        EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
    }
}

namespace
{
// Claims 4 GiB without holding them: Compress must refuse before reading.
class HugeCursor : public TBStreamCursor
{
public:
    using TBStream::Read;
    using TBStream::Write;

    u32 Write(void const*, u32) override { return 1; }
    u32 Read(void*, u32, u32* got) override
    {
        *got = 0;
        // Counted so that the test can tell that nothing was read.
        reads++;
        return 0;
    }
    // 2^32, one more than the largest size the 32-bit field can hold (4294967295).
    u64 GetSize64() override { return 0x100000000ull; }
    u32 Resize64(u64) override { return 1; }
    u32 SetPos64(u64) override { return 0; }
    u32 GetPos64(u64& position) override
    {
        position = 0;
        return 0;
    }
    int reads = 0;
};
} // namespace

TEST(TBStreamCompressor, SourcesOf4GiBAreRefused)
{
    HugeCursor source;
    TBStreamBufferMemory blob;
    EXPECT_EQ(TBStreamCursor::Compress(source, blob, 0), 1u);
    EXPECT_EQ(TBTestErrorId(), "Compress.TooLarge");
    // The refusal has to come before the size field is written, so the target stays empty.
    EXPECT_EQ(blob.GetSize64(), 0u);
    EXPECT_EQ(source.reads, 0);
}
