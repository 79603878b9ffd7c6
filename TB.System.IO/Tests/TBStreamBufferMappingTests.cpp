#include "TBStreamTestSupport.h"

#include <sys/stat.h>

#include "TBStreamBufferConst.h"
#include "TBTestReleasePoints.h"

#include <functional>

namespace
{
long FileSize(std::string const& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

std::string LetterPattern(size_t n)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; i++)
        data[i] = static_cast<char>('a' + i % 26);
    return data;
}
} // namespace

TEST(TBStreamBufferMapping, ReadOnlyWholeFileThenGrowAndTruncateOnClose)
{
    TBTestTempDir dir;
    std::string path = dir.File("data.bin");
    std::string data = LetterPattern(10000);
    TBTestWriteFile(path, data);

    TBStreamBufferMapping mapping;
    ASSERT_EQ(mapping.Open(TBTestString(path), 0, 0), 0u);
    EXPECT_EQ(mapping.GetSize64(), 10000u);
    EXPECT_EQ(mapping.GetCapacity(), 10000u);
    EXPECT_EQ(TBTestBytes(mapping), data);

    ASSERT_EQ(mapping.Resize64(10001), 0u);
    EXPECT_EQ(mapping.GetCapacity(), 20000u);
    EXPECT_EQ(mapping.GetSize64(), 10001u);
    EXPECT_EQ(FileSize(path), 20000);
    ASSERT_EQ(mapping.SetPos64(10000), 0u);
    ASSERT_EQ(mapping.Write("!", 1), 0u);
    ASSERT_EQ(mapping.Close(), 0u);
    EXPECT_EQ(FileSize(path), 10001);
    EXPECT_EQ(TBTestReadFile(path), data + "!");
    EXPECT_EQ(mapping.GetData(), nullptr);
    EXPECT_EQ(mapping.GetSize64(), 0u);
}

TEST(TBStreamBufferMapping, ReadOnlyNeverReachesPastTheEnd)
{
    TBTestTempDir dir;
    std::string path = dir.File("short.bin");
    TBTestWriteFile(path, "tiny");
    TBStreamBufferMapping mapping;
    // A size beyond the file is clamped: touching a page past the end would
    // raise SIGBUS.
    ASSERT_EQ(mapping.Open(TBTestString(path), 0, 100000), 0u);
    EXPECT_EQ(mapping.GetSize64(), 4u);
    EXPECT_EQ(mapping.GetCapacity(), 4u);
    TBStreamBufferMemory copy;
    ASSERT_EQ(TBStream::Copy(mapping, copy), 0u);
    EXPECT_EQ(TBTestBytes(copy), "tiny");
    // The file itself is left alone.
    ASSERT_EQ(mapping.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(path), "tiny");

    // Writing inside a read-only mapping would fault: it fails instead.
    ASSERT_EQ(mapping.Open(TBTestString(path), 0, 0), 0u);
    EXPECT_EQ(mapping.Write("T", 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.ReadOnlyStream");
    ASSERT_EQ(mapping.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(path), "tiny");
}

TEST(TBStreamBufferMapping, EmptyFiles)
{
    TBTestTempDir dir;
    std::string path = dir.File("empty.bin");
    TBTestWriteFile(path, "");
    {
        TBStreamBufferMapping mapping;
        ASSERT_EQ(mapping.Open(TBTestString(path), 0, 0), 0u);
        EXPECT_EQ(mapping.GetSize64(), 0u);
        EXPECT_EQ(mapping.GetCapacity(), 0u);
        char buffer[8];
        u32 got = 3;
        ASSERT_EQ(mapping.Read(buffer, 8, &got), 0u);
        EXPECT_EQ(got, 0u);
        ASSERT_EQ(mapping.Close(), 0u);
        EXPECT_EQ(FileSize(path), 0);
    }
    {
        // Writable with nothing written: the page mapped for it must not stay
        // in the file as 4096 zeros.
        TBStreamBufferMapping mapping;
        ASSERT_EQ(mapping.Open(TBTestString(path), 1, 0), 0u);
        EXPECT_EQ(mapping.GetSize64(), 0u);
        ASSERT_EQ(mapping.Close(), 0u);
        EXPECT_EQ(FileSize(path), 0);
    }
}

TEST(TBStreamBufferMapping, WritableCreatesAndGrowsTheFile)
{
    TBTestTempDir dir;
    std::string path = dir.File("new.bin");
    std::string data = LetterPattern(9000);
    {
        TBStreamBufferMapping mapping;
        ASSERT_EQ(mapping.Open(TBTestString(path), 1, 0), 0u);
        for (size_t at = 0; at < data.size(); at += 1000)
            ASSERT_EQ(mapping.Write(data.data() + at, 1000), 0u);
        EXPECT_EQ(mapping.GetCapacity(), 16384u);
        // The destructor closes and truncates.
    }
    EXPECT_EQ(TBTestReadFile(path), data);

    // A given size sets a writable file to that size.
    TBStreamBufferMapping mapping;
    ASSERT_EQ(mapping.Open(TBTestString(path), 1, 100), 0u);
    EXPECT_EQ(mapping.GetSize64(), 100u);
    ASSERT_EQ(mapping.SetPos64(50), 0u);
    ASSERT_EQ(mapping.Write("##", 2), 0u);
    ASSERT_EQ(mapping.Close(), 0u);
    std::string expected = data.substr(0, 100);
    expected.replace(50, 2, "##");
    EXPECT_EQ(TBTestReadFile(path), expected);
}

TEST(TBStreamBufferMapping, FailuresLeaveTheStreamClosed)
{
    TBTestTempDir dir;
    TBStreamBufferMapping mapping;
    EXPECT_EQ(mapping.Open(TBTestString(dir.File("missing.bin")), 0, 0), 1u);
    EXPECT_EQ(TBTestErrorId(), "MapFile.open");
    EXPECT_EQ(TBTestErrorArg(1), dir.File("missing.bin"));
    EXPECT_EQ(mapping.GetData(), nullptr);
    EXPECT_EQ(mapping.GetSize64(), 0u);

    // A folder in a writable spot cannot be mapped as a file.
    EXPECT_EQ(mapping.Open(TBTestString(dir.Path()), 1, 0), 1u);
    EXPECT_EQ(TBTestErrorId(), "MapFile.open");

    // A path longer than the system takes fails whole instead of being cut.
    std::string longPath = dir.Path() + "/" + std::string(5000, 'p');
    EXPECT_EQ(mapping.Open(TBTestString(longPath), 1, 0), 1u);
    EXPECT_EQ(TBTestErrorId(), "MapFile.open");
    EXPECT_EQ(mapping.Resize64(0x100000000ull), 1u);
    EXPECT_EQ(mapping.GetData(), nullptr);
    u32 got = 1;
    char c;
    ASSERT_EQ(mapping.Read(&c, 1, &got), 0u);
    EXPECT_EQ(got, 0u);
}

// Unmapping releases the global lock: a reader that takes it then (closing, or growing into a new
// mapping) finds the bytes or an empty stream, never the pages going away.
TEST(TBStreamBufferMapping, AReadWhileTheLockIsReleasedNeverReachesUnmappedPages)
{
    TBTestTempDir dir;
    std::string const path = dir.File("data.bin");
    std::string const data = LetterPattern(100);
    struct Case
    {
        char const* name;
        int mode;
        std::function<u32(TBStreamBufferMapping&)> step;
    } const cases[] = {
        {"closing a read-only mapping", 0, [](TBStreamBufferMapping& m) { return m.Close(); }},
        {"closing a writable mapping", 1, [](TBStreamBufferMapping& m) { return m.Close(); }},
        {"growing past the capacity", 1,
         [](TBStreamBufferMapping& m) { return m.Resize64(2 * TBStreamBufferMapping::kPageSize); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBStreamBufferMapping mapping;
        std::vector<std::string> reads;
        TBTestReleasePoints points;
        int const changed = points.AtEvery(
            [&]
            {
                TBTestWriteFile(path, data);
                ASSERT_EQ(mapping.Open(TBTestString(path), c.mode, 0), 0u) << TBTestErrorId();
                ASSERT_EQ(c.step(mapping), 0u) << TBTestErrorId();
                ASSERT_EQ(mapping.Close(), 0u) << TBTestErrorId();
            },
            [&]
            {
                char buffer[sizeof(u64) * 32] = {};
                u32 got = 0;
                EXPECT_EQ(mapping.Read(buffer, sizeof(buffer), &got), 0u) << TBTestErrorId();
                reads.push_back(std::string(buffer, got));
                // Back where the step left it; a read of nothing stays at 0.
                EXPECT_EQ(mapping.SetPos64(0), 0u);
            });
        EXPECT_GE(changed, 2);
        EXPECT_EQ(reads.size(), size_t(changed));
        for (std::string const& read : reads)
            EXPECT_TRUE(read.empty() || read == data) << read;
    }
}
