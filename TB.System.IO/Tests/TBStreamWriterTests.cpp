/*
 * Checks the bytes a text writer puts on its stream in UTF-8, UTF-16 and Windows-1252. A writer is
 * built from a stream pointer and an encoding, and the tests read the result from the memory
 * stream behind it. The static Write takes the target stream directly and produces UTF-8.
 */
#include "TBStreamTestSupport.h"

#include "TBStreamWriter.h"

namespace
{
// write is a plain function pointer, so only lambdas without captures fit, and their write results
// are dropped.
std::string Written(int encoding, void (*write)(TBStreamWriter&))
{
    TBStreamBufferMemory memory;
    TBStreamWriter writer(&memory, encoding);
    write(writer);
    return TBTestBytes(memory);
}
} // namespace

TEST(TBStreamWriter, TextInEachEncoding)
{
    TBString euro(u"a\u20ac");
    struct Case
    {
        int encoding;
        std::string bytes;
    };
    Case const cases[] = {
        {TBString::kEncodingUTF8, "a\xe2\x82\xac"},
        {TBString::kEncodingUTF16, std::string("a\0\xac\x20", 4)},
        {TBString::kEncodingWindows1252, "a\x80"},
    };
    for (Case const& c : cases)
    {
        TBStreamBufferMemory memory;
        TBStreamWriter writer(&memory, c.encoding);
        ASSERT_EQ(writer.Write(euro), 0u);
        EXPECT_EQ(TBTestBytes(memory), c.bytes) << c.encoding;
    }
    EXPECT_EQ(Written(TBString::kEncodingUTF8, [](TBStreamWriter& w) { (void)w.Write(-42); }), "-42");
    // A number goes out as one byte per digit even in a UTF-16 writer. The char string below is
    // decoded instead: the UTF-8 bytes c3 a9 become U+00E9 and are written as e9 00.
    EXPECT_EQ(Written(TBString::kEncodingUTF16, [](TBStreamWriter& w) { (void)w.Write(7); }), "7");
    EXPECT_EQ(Written(TBString::kEncodingUTF8, [](TBStreamWriter& w) { (void)w.Write("caf\xc3\xa9"); }),
              "caf\xc3\xa9");
    EXPECT_EQ(Written(TBString::kEncodingUTF16, [](TBStreamWriter& w) { (void)w.Write("\xc3\xa9"); }),
              std::string("\xe9\0", 2));
    EXPECT_EQ(
        Written(TBString::kEncodingWindows1252, [](TBStreamWriter& w) { (void)w.Write("\xe2\x82\xac"); }),
        "\x80");
}

TEST(TBStreamWriter, LongStringsLeaveTheFixedBuffer)
{
    // 3000 three-byte characters do not fit the 4096-byte buffer.
    TBString text;
    char16_t* units = text.GetBuffer(3000);
    for (int i = 0; i < 3000; i++)
        units[i] = u'\u4e2d';
    std::string expected;
    for (int i = 0; i < 3000; i++)
        expected += "\xe4\xb8\xad";
    TBStreamBufferMemory memory;
    // Three bytes for each of the 3000 units make 9000 bytes.
    ASSERT_EQ(TBStreamWriter::Write(text, memory), 0u);
    EXPECT_EQ(TBTestBytes(memory), expected);

    TBStreamBufferMemory units16;
    TBStreamWriter writer(&units16, TBString::kEncodingUTF16);
    ASSERT_EQ(writer.Write(text), 0u);
    // Two bytes per unit, which is also more than 4096.
    EXPECT_EQ(units16.GetSize64(), 6000u);
}

TEST(TBStreamWriter, AFailingStreamFailsTheWrite)
{
    TBTestFailingWriter failing(1);
    TBStreamWriter writer(&failing, TBString::kEncodingUTF8);
    EXPECT_EQ(writer.Write(TBString(u"x")), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
    // The static form answers 0 all the same.
    EXPECT_EQ(TBStreamWriter::Write(TBString(u"x"), failing), 0u);
}
