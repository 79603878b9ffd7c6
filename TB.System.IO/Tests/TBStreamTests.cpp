/*
 * Checks the byte-level contract of the stream base class: gathering reads, typed values, two
 * string formats, copying, comparing, Base64 and whole-stream decoding. Data is written to a
 * memory stream and read back, often through a source that hands out small pieces, so code that
 * expects one read to fill its buffer shows up. Calls answer 0 for success and 1 for failure, and
 * a failure also leaves an error record whose id the tests look at next.
 */
#include "TBStreamTestSupport.h"

#include <malloc.h>

#include "TBStream.h"
#include "TBStreamBufferConst.h"

namespace
{
// Repeats seven consecutive unit values, so a unit lost in the middle changes what follows: from
// 'a' the units run a to g and start again.
TBString Units(u32 count, char16_t first)
{
    TBString s;
    if (count == 0)
        return s;
    char16_t* units = s.GetBuffer(static_cast<int>(count));
    for (u32 i = 0; i < count; i++)
        units[i] = static_cast<char16_t>(first + i % 7);
    return s;
}

std::string Hex(std::string const& bytes, size_t limit)
{
    std::string out;
    char piece[4];
    for (size_t i = 0; i < bytes.size() && i < limit; i++)
    {
        // Without the cast a byte such as 0xAB would be negative where char is signed and print as
        // ffffffab, cut to "fff" by the size of piece.
        snprintf(piece, sizeof(piece), "%02x", static_cast<unsigned char>(bytes[i]));
        out += piece;
    }
    return out;
}
} // namespace

TEST(TBStream, ReadSafeGathersPiecesAndFailsAtTheEnd)
{
    TBTestPieceStream stream("abcdefgh", 3);
    char buffer[8] = {};
    ASSERT_EQ(stream.ReadSafe(buffer, 0), 0u);
    // At three bytes a read, seven bytes have to be gathered from several reads, and one byte is
    // left for the next call.
    ASSERT_EQ(stream.ReadSafe(buffer, 7), 0u);
    EXPECT_EQ(std::string(buffer, 7), "abcdefg");
    // The last byte arrives and stays in the buffer; then the stream ends.
    memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(stream.ReadSafe(buffer, 2), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
    // Its source is the stream interface, whose translations hold its text.
    ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].source, "TB.System.IO/Interfaces/TBStream.h");
    EXPECT_EQ(buffer[0], 'h');
    // n = 0 at the end still succeeds.
    EXPECT_EQ(stream.ReadSafe(buffer, 0), 0u);
}

TEST(TBStream, ReadSafePassesTheFailingReadsError)
{
    TBTestPieceStream stream("abcdefgh", 2, 2);
    char buffer[8];
    // Six bytes in pieces of two need several reads, so the source fails while ReadSafe is
    // gathering; its own id must come through and not turn into Read.OutOfBound.
    EXPECT_EQ(stream.ReadSafe(buffer, 6), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.ReadFailed");
}

TEST(TBStream, TypedValuesAreLittleEndian)
{
    TBStreamBufferMemory memory;
    // The argument's type picks the overload and so the width: 1, 1, 4 and 4 bytes. -2 is
    // 0xFFFFFFFE and goes out as fe ff ff ff.
    ASSERT_EQ(memory.Write(static_cast<unsigned char>(0xAB)), 0u);
    ASSERT_EQ(memory.Write('z'), 0u);
    ASSERT_EQ(memory.Write(-2), 0u);
    ASSERT_EQ(memory.Write(0x01020304u), 0u);
    EXPECT_EQ(Hex(TBTestBytes(memory), 64), "ab7afeffffff04030201");

    ASSERT_EQ(memory.SetPos64(0), 0u);
    unsigned char b = 0;
    char c = 0;
    int i = 0;
    unsigned int u = 0;
    ASSERT_EQ(memory.Read(b), 0u);
    ASSERT_EQ(memory.Read(c), 0u);
    ASSERT_EQ(memory.Read(i), 0u);
    ASSERT_EQ(memory.Read(u), 0u);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(i, -2);
    EXPECT_EQ(u, 0x01020304u);
    // A value cut short fails instead of reading garbage.
    ASSERT_EQ(memory.SetPos64(8), 0u);
    // Ten bytes were written, so position 8 leaves two of the four that u needs.
    EXPECT_EQ(memory.Read(u), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
}

// Lengths up to 65534 are a 16-bit count; from 65535 on, the marker 0xFFFF is followed by a 32-bit
// count. 65535 itself needs the long form because its short form would equal the marker. 200000 is
// 0x00030D40 and so gives ffff 400d0300.
TEST(TBStream, StringPrefixAtThe65535UnitBoundary)
{
    struct Case
    {
        u32 length;
        std::string prefix;
    };
    Case const cases[] = {
        {0, "0000"},
        {1, "0100"},
        {65534, "feff"},
        {65535, "ffffffff0000"},
        {65536, "ffff00000100"},
        {200000, "ffff400d0300"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.length);
        TBString text = Units(c.length, u'\x3A9');
        TBStreamBufferMemory memory;
        ASSERT_EQ(memory.WriteString(text), 0u);
        std::string bytes = TBTestBytes(memory);
        ASSERT_EQ(bytes.size(), c.prefix.size() / 2 + 2 * c.length);
        EXPECT_EQ(Hex(bytes, c.prefix.size() / 2), c.prefix);
        if (c.length > 0)
        {
            EXPECT_EQ(Hex(bytes.substr(c.prefix.size() / 2, 2), 2), "a903");
        }
        // Read back through small pieces, so the chunked read is exercised.
        TBTestPieceStream source(bytes, 1000);
        TBString back(u"old");
        ASSERT_EQ(source.ReadString(back), 0u);
        EXPECT_EQ(back.GetLength(), static_cast<int>(c.length));
        EXPECT_TRUE(back == text);
    }
}

// Ten units take 2 + 20 = 22 bytes, so the cuts are 1, 11 and 21: inside the prefix, inside the
// text and one byte before the end. The target must keep its former value each time, so ReadString
// may change it only once all the data has arrived.
TEST(TBStream, ShortStringDataFailsAndKeepsTheString)
{
    for (u32 length : {10u, 70000u})
    {
        TBStreamBufferMemory memory;
        ASSERT_EQ(memory.WriteString(Units(length, u'a')), 0u);
        std::string bytes = TBTestBytes(memory);
        for (size_t cut : {size_t(1), bytes.size() / 2, bytes.size() - 1})
        {
            TBStreamBufferConst source(bytes.data(), static_cast<u32>(cut));
            TBString text(u"kept");
            EXPECT_EQ(source.ReadString(text), 1u);
            EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
            EXPECT_TRUE(text == u"kept");
        }
    }
}

namespace
{
// Reports the heap in use at each read: a reader that trusted a corrupt length
// would have asked for gigabytes before the first data read.
class HeapProbeStream : public TBTestPieceStream
{
public:
    using TBTestPieceStream::TBTestPieceStream;
    // Samples before delegating, so memory that a reader claimed ahead of this read is counted.
    u32 Read(void* buffer, u32 count, u32* got) override
    {
        struct mallinfo2 info = mallinfo2();
        // Blocks that malloc maps separately are in hblkhd and not in uordblks, so a large buffer
        // shows up only in the sum.
        size_t inUse = info.uordblks + info.hblkhd;
        if (inUse > m_peak)
            m_peak = inUse;
        return TBTestPieceStream::Read(buffer, count, got);
    }
    size_t m_peak = 0;
};
} // namespace

TEST(TBStream, ReadStringNeverAllocatesFromACorruptLength)
{
    // 0xFFFF, then a u32 length of 0xFFFFFFF0 units (8 GB), then 100 bytes.
    std::string bytes("\xff\xff\xf0\xff\xff\x0f", 6);
    // The count bytes f0 ff ff 0f are 0x0FFFFFF0, or 268435440 units of two bytes, about 512 MB;
    // only these 100 bytes follow.
    bytes += std::string(100, 'x');
    struct mallinfo2 before = mallinfo2();
    HeapProbeStream source(bytes, 4096);
    TBString text;
    EXPECT_EQ(source.ReadString(text), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
    // Allows 16 MB over the starting level, far below the announced size.
    EXPECT_LT(source.m_peak, before.uordblks + before.hblkhd + (16u << 20));
    EXPECT_TRUE(text.IsEmpty());

    // A length that no string can hold is refused before any data is read.
    std::string huge("\xff\xff\xff\xff\xff\xff", 6);
    TBStreamBufferConst hugeSource(huge.data(), static_cast<u32>(huge.size()));
    EXPECT_EQ(hugeSource.ReadString(text), 1u);
    EXPECT_EQ(TBTestErrorId(), "ReadString.TooLong");
}

TEST(TBStream, StringZ)
{
    TBStreamBufferMemory memory;
    ASSERT_EQ(memory.WriteStringZ(TBString(u"ab")), 0u);
    ASSERT_EQ(memory.WriteStringZ(TBString()), 0u);
    EXPECT_EQ(Hex(TBTestBytes(memory), 16), "6100620000000000");

    // 5000 units cross the 4093-unit chunks; the stream ends without a 0 unit,
    // and an odd last byte is dropped.
    TBString longText = Units(5000, u'A');
    TBStreamBufferMemory tail;
    ASSERT_EQ(tail.WriteStringZ(longText), 0u);
    std::string bytes = TBTestBytes(tail);
    // 5000 units and the terminator are 10002 bytes; without the terminator and with one stray
    // byte 10001 are left. Pieces of 3 bytes also split units between reads.
    bytes.resize(bytes.size() - 2);
    bytes += 'Q';
    TBTestPieceStream source(bytes, 3);
    TBString a, b, c;
    EXPECT_EQ(source.ReadStringZ(a), 0u);
    EXPECT_TRUE(a == longText);
    // At the end of the stream a further read succeeds with an empty string, so the result code
    // alone does not tell a caller that the data is over.
    EXPECT_EQ(source.ReadStringZ(b), 0u);
    EXPECT_TRUE(b.IsEmpty());

    ASSERT_EQ(memory.SetPos64(0), 0u);
    EXPECT_EQ(memory.ReadStringZ(a), 0u);
    EXPECT_TRUE(a == u"ab");
    EXPECT_EQ(memory.ReadStringZ(c), 0u);
    EXPECT_TRUE(c.IsEmpty());
}

TEST(TBStream, CopyAllAndCopyCount)
{
    std::string data;
    // Steps of 7 modulo 256 run through all 256 byte values, as 7 is odd, so zero bytes and high
    // bytes are copied too.
    for (int i = 0; i < 10000; i++)
        data += static_cast<char>(i * 7);
    TBTestPieceStream source(data, 1500);
    TBStreamBufferMemory all;
    ASSERT_EQ(TBStream::Copy(source, all), 0u);
    EXPECT_EQ(TBTestBytes(all), data);

    TBStreamBufferConst counted(data.data(), static_cast<u32>(data.size()));
    TBStreamBufferMemory part;
    // An explicit count of zero or less copies nothing and succeeds; the whole stream is copied
    // when the count is left out.
    ASSERT_EQ(TBStream::Copy(counted, part, 0), 0u);
    ASSERT_EQ(TBStream::Copy(counted, part, -5), 0u);
    EXPECT_EQ(part.GetSize64(), 0u);
    ASSERT_EQ(TBStream::Copy(counted, part, 5000), 0u);
    EXPECT_EQ(TBTestBytes(part), data.substr(0, 5000));
    EXPECT_EQ(TBStream::Copy(counted, part, 5001), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");

    TBTestPieceStream failing(data, 100, 3);
    TBStreamBufferMemory target;
    EXPECT_EQ(TBStream::Copy(failing, target), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.ReadFailed");
    TBStreamBufferConst again(data.data(), static_cast<u32>(data.size()));
    TBTestFailingWriter writer(2);
    EXPECT_EQ(TBStream::Copy(again, writer), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
}

TEST(TBStream, CompareOrdersLikeBytes)
{
    std::string big(10000, 'q');
    std::string bigOther = big;
    bigOther[9999] = 'r';
    struct Case
    {
        std::string a, b;
        // Expected result. A string that is a prefix of the other sorts before it; big and
        // bigOther differ only in byte 9999, beyond the first piece of 4096.
        int sign;
    };
    Case const cases[] = {
        {"", "", 0},    {"ab", "abc", -1},   {"abc", "ab", 1},   {"abc", "abd", -1},
        {"b", "ab", 1}, {"ab", "b", -1},     {"", "a", -1},      {"a", "", 1},
        {big, big, 0},  {big, bigOther, -1}, {bigOther, big, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.a.substr(0, 8) + " / " + c.b.substr(0, 8));
        // b delivers in odd pieces, so chunks of a and b never line up.
        TBTestPieceStream a(c.a, 4096);
        TBTestPieceStream b(c.b, 7);
        // A start value outside -1 to 1 shows that Compare sets the result.
        int result = 99;
        ASSERT_EQ(TBStream::Compare(a, b, result), 0u);
        EXPECT_EQ(result, c.sign);
    }
    TBTestPieceStream a("abc", 10);
    TBTestPieceStream b("abc", 10, 1);
    int result = 0;
    EXPECT_EQ(TBStream::Compare(a, b, result), 1u);
}

TEST(TBStream, Base64FollowsRfc4648)
{
    struct Case
    {
        std::string in, out;
    };
    Case const cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (Case const& c : cases)
    {
        // One byte per read makes the encoder collect its groups of three across reads; padding
        // after each read would turn the f of foo into Zg==.
        TBTestPieceStream source(c.in, 1);
        TBStreamBufferMemory out;
        ASSERT_EQ(TBStream::EncodeBase64(source, out), 0u);
        EXPECT_EQ(TBTestBytes(out), c.out) << c.in;
    }
    TBTestPieceStream failing("foobar", 1, 2);
    TBStreamBufferMemory out;
    EXPECT_EQ(TBStream::EncodeBase64(failing, out), 1u);
}

TEST(TBStream, ReadAllDecodesTheWholeStream)
{
    std::string utf8 = "caf\xc3\xa9\n\xe2\x82\xac";
    TBStreamBufferConst source(utf8.data(), static_cast<u32>(utf8.size()));
    TBString text;
    ASSERT_EQ(TBStream::ReadAll(source, text, TBString::kEncodingUTF8), 0u);
    EXPECT_TRUE(text == u"caf\u00e9\n\u20ac");

    // UTF-16 units, with an odd byte at the end that must not run the text on.
    std::string units("h\0i\0!", 5);
    TBStreamBufferConst unitSource(units.data(), static_cast<u32>(units.size()));
    // The odd byte 0x21 is completed with a zero high byte and becomes the unit for '!', so five
    // bytes give three units.
    ASSERT_EQ(TBStream::ReadAll(unitSource, text, TBString::kEncodingUTF16), 0u);
    EXPECT_TRUE(text == u"hi!");

    TBStreamBufferConst empty(nullptr, 0);
    // text still holds "hi!" here, so an empty stream has to clear it.
    ASSERT_EQ(TBStream::ReadAll(empty, text, TBString::kEncodingUTF16), 0u);
    EXPECT_TRUE(text.IsEmpty());

    TBTestPieceStream failing("abc", 1, 2);
    EXPECT_EQ(TBStream::ReadAll(failing, text, TBString::kEncodingUTF8), 1u);
}
