#include "TBUIImageData.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "Support/TBTestImages.h"
#include "Support/TBTestPng.h"

#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Samples of every channel from a fixed sequence, so that the cases differ per pixel.
class Samples
{
public:
    explicit Samples(u32 seed) : m_state(seed) {}
    u16 Next(int bitDepth)
    {
        m_state = m_state * 1103515245u + 12345u;
        return u16((m_state >> 8) & ((1u << bitDepth) - 1));
    }

private:
    u32 m_state;
};

struct Case
{
    int colorType;
    int bitDepth;
    bool interlaced;
    bool transparency;
};

// An odd size, so that the interlace passes end in partial blocks.
TBTestPngImage MakeImage(Case const& c, int width = 13, int height = 11)
{
    TBTestPngImage image;
    image.width = width;
    image.height = height;
    image.colorType = c.colorType;
    image.bitDepth = c.bitDepth;
    image.interlaced = c.interlaced;
    Samples samples(u32(c.colorType * 100 + c.bitDepth + (c.interlaced ? 7 : 0)));
    int const channels = TBTestPngChannels(c.colorType);
    int const paletteSize = 7;
    for (int i = 0; i < width * height * channels; i++)
        image.samples.push_back(c.colorType == 3 ? u16(samples.Next(8) % paletteSize)
                                                 : samples.Next(c.bitDepth));
    if (c.colorType == 3)
        for (int i = 0; i < 3 * paletteSize; i++)
            image.palette.push_back(u8(samples.Next(8)));
    if (c.transparency)
    {
        if (c.colorType == 3)
        {
            image.trns = {0, 128, 255, 7}; // entries past the fourth are opaque
            image.samples[0] = 0;
        }
        else
            // The first pixel's own samples, so that some pixels turn transparent.
            for (int i = 0; i < TBTestPngChannels(c.colorType); i++)
            {
                image.trns.push_back(u8(image.samples[size_t(i)] >> 8));
                image.trns.push_back(u8(image.samples[size_t(i)]));
            }
    }
    return image;
}

std::vector<u32> Expected(TBTestPngImage const& image)
{
    std::vector<u32> out;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            out.push_back(TBTestPngExpected(image, x, y));
    return out;
}

std::string SourceOfFirstError()
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    return errors.GetCount() ? std::string(errors[0].source) : std::string();
}

// Saves through a file stream and returns the file's bytes.
std::string SaveToFile(TBUIImageData const& image, std::string const& path)
{
    TBStreamFile stream;
    EXPECT_EQ(stream.OpenWrite(TBTestString(path)), 0u);
    EXPECT_EQ(image.SavePNG(stream), 0u);
    EXPECT_EQ(stream.Close(), 0u);
    return TBTestReadFile(path);
}

// Counts the reads and records how deep the calling thread's lock levels were at each, and
// whether the lock was held.
class WatchedStream : public TBStream
{
    TB_CLASS(WatchedStream, TBStream)
public:
    using TBStream::Read;
    using TBStream::Write;
    explicit WatchedStream(std::string const& data)
        : m_data(data), m_inner(m_data.data(), unsigned(m_data.size()))
    {
    }
    u32 Write(void const*, u32) override { return 1; }
    u32 Read(void* buffer, u32 count, u32* got) override
    {
        depths.push_back(TBGlobalLock::_GetStack().depth);
        allHeld = allHeld && TBGlobalLock::IsHeld();
        return m_inner.Read(buffer, count, got);
    }
    std::vector<u32> depths;
    bool allHeld = true;

private:
    std::string const m_data;
    TBStreamBufferConst m_inner;
};

class TBUIImageDataPngTest : public ::testing::Test
{
protected:
    void SetUp() override { TBTestClearErrors(); }
    TBTestTempDir folder;
};
} // namespace

// Every colour type and depth of 8 or 16 bits, with and without interlace and transparency
// chunk, from real files: each pixel as its samples define it.
TEST_F(TBUIImageDataPngTest, LoadsEveryColourTypeAndDepthFromFiles)
{
    std::vector<Case> cases;
    for (bool interlaced : {false, true})
    {
        for (int depth : {8, 16})
        {
            for (int type : {0, 2})
                for (bool trns : {false, true})
                    cases.push_back({type, depth, interlaced, trns});
            cases.push_back({4, depth, interlaced, false});
            cases.push_back({6, depth, interlaced, false});
        }
        cases.push_back({3, 8, interlaced, false});
        cases.push_back({3, 8, interlaced, true});
    }
    for (Case const& c : cases)
    {
        SCOPED_TRACE("colour type " + std::to_string(c.colorType) + ", depth " + std::to_string(c.bitDepth) +
                     (c.interlaced ? ", interlaced" : "") + (c.transparency ? ", tRNS" : ""));
        TBTestPngImage const png = MakeImage(c);
        std::string const path = folder.File("in.png");
        TBTestWriteFile(path, TBTestPngEncode(png));
        TBUIImageData image;
        ASSERT_EQ(image.LoadFile(TBTestString(path)), 0u) << TBTestErrorId();
        ASSERT_EQ(image.GetWidth(), png.width);
        ASSERT_EQ(image.GetHeight(), png.height);
        EXPECT_EQ(Pixels(image), Expected(png));
        if (c.transparency)
        {
            EXPECT_EQ(image.GetPixels()[0].GetAlpha(), 0u);
        }
    }
}

// A one-pixel image and a wide one with a single row: the interlace passes that are empty.
TEST_F(TBUIImageDataPngTest, LoadsTinyInterlacedImages)
{
    for (auto size : {std::pair<int, int>(1, 1), {9, 1}, {1, 9}, {2, 3}})
    {
        TBTestPngImage const png = MakeImage({6, 8, true, false}, size.first, size.second);
        std::string const data = TBTestPngEncode(png);
        TBStreamBufferConst stream(data.data(), unsigned(data.size()));
        TBUIImageData image;
        ASSERT_EQ(image.LoadPNG(stream), 0u) << TBTestErrorId();
        EXPECT_EQ(Pixels(image), Expected(png));
    }
}

TEST_F(TBUIImageDataPngTest, SixteenBitRgbGivesHighBytesAndOpaqueAlpha)
{
    TBTestPngImage png;
    png.width = 2;
    png.height = 1;
    png.colorType = 2;
    png.bitDepth = 16;
    png.samples = {0x12FF, 0x3400, 0x56AB, 0xFFFF, 0x0001, 0x8080};
    std::string const data = TBTestPngEncode(png);
    TBStreamBufferConst stream(data.data(), unsigned(data.size()));
    TBUIImageData image;
    ASSERT_EQ(image.LoadPNG(stream), 0u);
    EXPECT_EQ(Pixels(image), (std::vector<u32>{0xFF123456u, 0xFFFF0080u}));
}

// Depths below 8 are refused from the header's own value, palette and grey alike.
TEST_F(TBUIImageDataPngTest, LowDepthsAreRefused)
{
    struct
    {
        int colorType, bitDepth;
    } const cases[] = {{3, 4}, {3, 1}, {3, 2}, {0, 1}, {0, 2}, {0, 4}};
    for (auto const& c : cases)
    {
        TBTestPngImage png;
        png.width = 5;
        png.height = 3;
        png.colorType = c.colorType;
        png.bitDepth = c.bitDepth;
        png.samples.assign(15, 1);
        if (c.colorType == 3)
            png.palette.assign(3u << c.bitDepth, 0x40);
        std::string const data = TBTestPngEncode(png);
        TBStreamBufferConst stream(data.data(), unsigned(data.size()));
        TBUIImageData image;
        EXPECT_EQ(image.LoadPNG(stream), 1u);
        EXPECT_EQ(TBTestErrorId(), "LoadPNG.UnsupportedBitDepth");
        EXPECT_EQ(TBTestErrorArg(0), std::to_string(c.bitDepth));
        EXPECT_EQ(image.GetPixels(), nullptr);
    }
    // The record names the PNG source, whose translations explain it.
    EXPECT_NE(SourceOfFirstError().find("TBUIImageData_png.cpp"), std::string::npos) << SourceOfFirstError();
    std::string const message = TBTestUTF8(TBError::GetCurrent().GetMessage());
    EXPECT_NE(message.find("PNG images of 4 bits per sample are not supported."), std::string::npos)
        << message;
}

// The saved file, read back with zlib alone: RGBA, 8 bits, not interlaced, every row
// unfiltered with the exact bytes; it loads again to the same pixels.
TEST_F(TBUIImageDataPngTest, SavedFileHoldsUnfilteredRgbaRowsAndLoadsBack)
{
    TBUIImageData image;
    ASSERT_EQ(image.Create(37, 5), 0u);
    for (int i = 0; i < 37 * 5; i++)
        image.GetPixels()[i] = TBUIColor(u32(i) * 0x01030507u + 0x00102030u);
    std::string const path = folder.File("out.png");
    std::string const file = SaveToFile(image, path);

    std::vector<TBTestPngChunkRead> const chunks = TBTestPngChunks(file);
    ASSERT_GE(chunks.size(), 3u);
    for (auto const& c : chunks)
        EXPECT_TRUE(c.crcOk) << c.type;
    ASSERT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    std::string const& ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(TBTestPngGetU32(ihdr, 0), 37u);
    EXPECT_EQ(TBTestPngGetU32(ihdr, 4), 5u);
    EXPECT_EQ(ihdr.substr(8), std::string("\x08\x06\x00\x00\x00", 5));

    std::string const raw = TBTestPngInflate(chunks, 5 * (1 + 37 * 4));
    ASSERT_FALSE(raw.empty());
    for (int y = 0; y < 5; y++)
    {
        EXPECT_EQ(raw[size_t(y) * (1 + 37 * 4)], '\0') << "row " << y;
        for (int x = 0; x < 37; x++)
        {
            u32 const v = image.GetPixels()[y * 37 + x].GetValue();
            std::string const bytes = raw.substr(size_t(y) * (1 + 37 * 4) + 1 + 4 * size_t(x), 4);
            ASSERT_EQ(bytes, std::string({char(v >> 16), char(v >> 8), char(v), char(v >> 24)}))
                << x << "," << y;
        }
    }

    TBUIImageData again;
    ASSERT_EQ(again.LoadFile(TBTestString(path)), 0u);
    EXPECT_EQ(Pixels(again), Pixels(image));
}

TEST_F(TBUIImageDataPngTest, EightBitRgbaLoadsExactlyAndSavesBackTheSame)
{
    TBTestPngImage const png = MakeImage({6, 8, false, false}, 31, 17);
    std::string const path = folder.File("rgba.png");
    TBTestWriteFile(path, TBTestPngEncode(png));
    TBUIImageData image;
    ASSERT_EQ(image.LoadFile(TBTestString(path)), 0u);
    ASSERT_EQ(Pixels(image), Expected(png));
    SaveToFile(image, folder.File("again.png"));
    TBUIImageData again;
    ASSERT_EQ(again.LoadFile(TBTestString(folder.File("again.png"))), 0u);
    EXPECT_EQ(Pixels(again), Expected(png));
}

// libpng cannot write an image without pixels: the save fails with a record and writes
// nothing instead of jumping through a return point that was never set.
TEST_F(TBUIImageDataPngTest, EmptyImageIsNotSaved)
{
    TBUIImageData image;
    TBStreamBufferMemory stream;
    EXPECT_EQ(image.SavePNG(stream), 1u);
    EXPECT_EQ(TBTestErrorId(), "SavePNG.png_error");
    EXPECT_EQ(stream.GetSize64(), 0u);
    EXPECT_TRUE(TBGlobalLock::IsHeld());
}

// A stream that stops accepting bytes fails the save with its own record.
TEST_F(TBUIImageDataPngTest, FailingWriteEndsTheSave)
{
    class Full : public TBStream
    {
    public:
        using TBStream::Read;
        using TBStream::Write;
        u32 Write(void const*, u32 count) override
        {
            if (written + count > limit)
            {
                TBError::Set(__FILE__, __LINE__, "Write.DiskFull");
                return 1;
            }
            written += count;
            return 0;
        }
        u32 Read(void*, u32, u32* got) override
        {
            *got = 0;
            return 0;
        }
        u32 written = 0;
        u32 limit = 0;
    };
    TBUIImageData image;
    MakeFilled(image, 40, 40, 0x80102030u);
    for (u32 limit : {0u, 8u, 40u, 100u})
    {
        Full stream;
        stream.limit = limit;
        EXPECT_EQ(image.SavePNG(stream), 1u);
        EXPECT_EQ(TBTestErrorId(), "Write.DiskFull");
    }
}

// Every cut of a file fails with a record, leaves the buffer empty and the lock held: in
// the header, in the image data (rows decoded with the lock released) and before the end.
TEST_F(TBUIImageDataPngTest, TruncatedFilesFail)
{
    TBTestPngImage const png = MakeImage({6, 16, false, false}, 64, 48);
    std::string const data = TBTestPngEncode(png);
    ASSERT_GT(data.size(), 20000u);
    for (size_t length : {size_t(0), size_t(3), size_t(8), size_t(20), size_t(33), size_t(41), size_t(5000),
                          data.size() / 2, data.size() - 13, data.size() - 12, data.size() - 1})
    {
        SCOPED_TRACE(length);
        TBTestClearErrors();
        std::string const path = folder.File("cut.png");
        TBTestWriteFile(path, data.substr(0, length));
        TBUIImageData image;
        ASSERT_EQ(image.Create(2, 2), 0u);
        EXPECT_EQ(image.LoadFile(TBTestString(path)), 1u);
        EXPECT_NE(TBTestErrorId(), "(no error)");
        EXPECT_EQ(image.GetPixels(), nullptr);
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_TRUE(TBGlobalLock::IsHeld());
    }
    // Cut inside the image data, the stream's own record stands.
    TBStreamBufferConst stream(data.data(), unsigned(data.size() / 2));
    TBUIImageData image;
    EXPECT_EQ(image.LoadPNG(stream), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
}

TEST_F(TBUIImageDataPngTest, CorruptFilesFail)
{
    TBTestPngImage const png = MakeImage({2, 8, false, false}, 20, 20);
    std::string const good = TBTestPngEncode(png);
    size_t const idatData = 8 + 25 + 8;

    std::string badHeaderCrc = good;
    badHeaderCrc[16] ^= 0x01; // in the width
    std::string badSignature = good;
    badSignature[1] = 'Q';
    // Deflate data broken, its chunk's CRC made right again: zlib finds the damage.
    std::string badDeflate = good;
    badDeflate[idatData + 2] = char(0xFF);
    badDeflate[idatData + 3] = char(0xFF);
    badDeflate[idatData + 4] = char(0xFF);
    u32 const idatLength = TBTestPngGetU32(good, idatData - 8);
    u32 const crc =
        u32(crc32(0, reinterpret_cast<Bytef const*>(badDeflate.data() + idatData - 4), idatLength + 4));
    std::string fixedCrc;
    TBTestPngPutU32(fixedCrc, crc);
    badDeflate.replace(idatData + idatLength, 4, fixedCrc);

    for (std::string const* data : {&badHeaderCrc, &badSignature, &badDeflate})
    {
        TBTestClearErrors();
        TBStreamBufferConst stream(data->data(), unsigned(data->size()));
        TBUIImageData image;
        EXPECT_EQ(image.LoadPNG(stream), 1u);
        EXPECT_EQ(TBTestErrorId(), "LoadPNG.png_error");
        EXPECT_NE(TBTestErrorArg(0), "");
        EXPECT_EQ(image.GetPixels(), nullptr);
        EXPECT_TRUE(TBGlobalLock::IsHeld());
    }
}

// Declared sizes that no memory holds are refused from the header, before the pixels are
// allocated: by libpng's own limit per side, and by the reader's limit on the pixel count.
TEST_F(TBUIImageDataPngTest, HugeDeclaredSizesAreRefusedBeforeAllocation)
{
    struct
    {
        u32 width, height;
        char const* id;
    } const cases[] = {
        {1000000, 1000000, "LoadPNG.ImageTooLarge"},
        {20000, 20000, "LoadPNG.ImageTooLarge"},
        {0x7FFFFFFF, 1, "LoadPNG.png_error"},
        {3000000, 2, "LoadPNG.png_error"},
    };
    for (auto const& c : cases)
    {
        TBTestClearErrors();
        TBTestPngImage png = MakeImage({6, 8, false, false}, 1, 1);
        std::string data = TBTestPngEncode(png);
        // The header rewritten with the huge size and its CRC made right.
        std::string header = data.substr(12, 4 + 13);
        std::string size;
        TBTestPngPutU32(size, c.width);
        TBTestPngPutU32(size, c.height);
        header.replace(4, 8, size);
        std::string crc;
        TBTestPngPutU32(crc,
                        u32(crc32(0, reinterpret_cast<Bytef const*>(header.data()), uInt(header.size()))));
        data.replace(12, 17, header);
        data.replace(29, 4, crc);
        TBStreamBufferConst stream(data.data(), unsigned(data.size()));
        TBUIImageData image;
        EXPECT_EQ(image.LoadPNG(stream), 1u);
        EXPECT_EQ(TBTestErrorId(), c.id) << c.width << " x " << c.height << ": " << TBTestErrorArg(0);
        EXPECT_EQ(image.GetPixels(), nullptr);
    }
}

// The header is read under the lock; the rows decode on a released level, and each stream
// read there takes the lock back around itself.
TEST_F(TBUIImageDataPngTest, RowsDecodeWithTheLockReleasedAndReadUnderIt)
{
    TBTestPngImage const png = MakeImage({6, 16, false, false}, 64, 64);
    WatchedStream stream(TBTestPngEncode(png));
    u32 const depth = TBGlobalLock::_GetStack().depth;
    TBUIImageData image;
    ASSERT_EQ(image.LoadPNG(stream), 0u);
    EXPECT_EQ(Pixels(image), Expected(png));
    EXPECT_TRUE(stream.allHeld);
    ASSERT_FALSE(stream.depths.empty());
    EXPECT_EQ(stream.depths.front(), depth);
    EXPECT_NE(std::find(stream.depths.begin(), stream.depths.end(), depth + 2), stream.depths.end());
    EXPECT_EQ(TBGlobalLock::_GetStack().depth, depth);
}

// Threads decode at once, each taking the lock back for its reads while the others decode:
// every image comes out whole, and truncated ones fail on their own thread.
TEST_F(TBUIImageDataPngTest, ThreadsDecodeAtOnce)
{
    constexpr int kThreads = 3;
    constexpr int kRounds = 8;
    TBTestPngImage const png = MakeImage({6, 16, true, false}, 96, 64);
    std::string const data = TBTestPngEncode(png);
    std::vector<u32> const expected = Expected(png);
    std::vector<int> good(kThreads, 0);
    std::vector<int> refused(kThreads, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; i++)
        workers.emplace_back(
            [&, i]
            {
                TBGlobalLock lock;
                for (int round = 0; round < kRounds; round++)
                {
                    size_t const length = round % 2 ? data.size() / 2 : data.size();
                    TBStreamBufferConst stream(data.data(), unsigned(length));
                    TBUIImageData image;
                    u32 const failed = image.LoadPNG(stream);
                    if (!failed && Pixels(image) == expected)
                        good[size_t(i)]++;
                    if (failed && TBTestErrorId() == "Read.OutOfBound" && !image.GetPixels())
                        refused[size_t(i)]++;
                }
            });
    {
        TBGlobalUnlock unlock;
        for (std::thread& t : workers)
            t.join();
    }
    for (int i = 0; i < kThreads; i++)
    {
        EXPECT_EQ(good[size_t(i)], kRounds / 2) << i;
        EXPECT_EQ(refused[size_t(i)], kRounds / 2) << i;
    }
}

// The format is chosen by the first bytes of any stream; what is neither PNG nor JPEG fails.
TEST_F(TBUIImageDataPngTest, LoadPicksTheFormatBySignature)
{
    TBTestPngImage const png = MakeImage({2, 8, false, true}, 6, 4);
    std::string const data = TBTestPngEncode(png);
    struct
    {
        std::string bytes;
        u32 result;
        char const* id;
    } const cases[] = {
        {data, 0, "(no error)"},
        {std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'j'), 1, "LoadJPEG.NotSupported"},
        {"GIF89a" + std::string(100, 'g'), 1, "Load.UnknownFormat"},
        {"GIF", 1, "Read.OutOfBound"},
        {"", 1, "Read.OutOfBound"},
    };
    for (auto const& c : cases)
    {
        TBTestClearErrors();
        TBStreamBufferConst stream(c.bytes.data(), unsigned(c.bytes.size()));
        TBUIImageData image;
        ASSERT_EQ(image.Create(1, 1), 0u);
        EXPECT_EQ(image.Load(stream), c.result);
        EXPECT_EQ(TBTestErrorId(), c.id);
        if (c.result)
        {
            EXPECT_EQ(image.GetPixels(), nullptr);
        }
        else
        {
            EXPECT_EQ(Pixels(image), Expected(png));
        }
    }
}

TEST_F(TBUIImageDataPngTest, JpegIsNotSupported)
{
    TBUIImageData image;
    MakeFilled(image, 2, 2, 0xFFFFFFFFu);
    for (int format :
         {TBUIImageData::kFormatJPEG, TBUIImageData::kFormatJPEGHigh, TBUIImageData::kFormatJPEGLow, 9})
    {
        TBStreamBufferMemory stream;
        EXPECT_EQ(image.Save(stream, format), 1u);
        EXPECT_EQ(TBTestErrorId(), "SaveJPEG.NotSupported");
        EXPECT_EQ(stream.GetSize64(), 0u);
    }
    TBStreamBufferMemory stream;
    EXPECT_EQ(image.Save(stream, TBUIImageData::kFormatPNG), 0u);
    EXPECT_GT(stream.GetSize64(), 8u);
}

TEST_F(TBUIImageDataPngTest, MissingFileFailsWithTheFileError)
{
    TBUIImageData image;
    EXPECT_EQ(image.LoadFile(TBTestString(folder.File("none.png"))), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenRead.open");
}
