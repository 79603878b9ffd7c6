#include "TBStreamTestSupport.h"

#include "TBStreamReader.h"

#include <algorithm>
#include <cstdint>

namespace
{
// How far below a test's frame the stack is cleared and scanned: the reader's and the
// conversion's frames lie well within it.
constexpr size_t kScannedStack = 64 * 1024;

// Zeroes the stack below the caller, so that what is found there later was left by what ran since.
__attribute__((noinline)) void ClearStackBelow()
{
    unsigned char area[kScannedStack];
    explicit_bzero(area, sizeof area);
}

// Whether the bytes of the frames that ended below top hold the needle. They lie outside every
// object, so the sanitizer is kept from checking the read.
__attribute__((noinline, no_sanitize("address"))) bool StackBelowHolds(uintptr_t top,
                                                                       std::string const& needle)
{
    unsigned char const volatile* bytes =
        reinterpret_cast<unsigned char const volatile*>(top - kScannedStack);
    std::string copy(kScannedStack, '\0');
    for (size_t i = 0; i < kScannedStack; i++)
        copy[i] = char(bytes[i]);
    return std::search(copy.begin(), copy.end(), needle.begin(), needle.end()) != copy.end();
}

// The last line of the text as the reader reads it, the reader and its stream gone at the end.
__attribute__((noinline)) TBString ReadLastLine(std::string const& text, int encoding)
{
    TBTestPieceStream source(text, 4096);
    TBStreamReader reader(encoding);
    reader.SetStream(R<TBStream>(&source));
    TBString line;
    TBString last;
    while (reader.ReadLine(line) == 0)
        last = line;
    return last;
}

// Every line until ReadLine answers 1, each as UTF-8 in brackets.
std::string Lines(std::string const& text, u32 piece, TBStreamReader* keep = nullptr)
{
    TBTestPieceStream source(text, piece);
    TBStreamReader local(TBString::kEncodingUTF8);
    TBStreamReader& reader = keep ? *keep : local;
    reader.SetStream(R<TBStream>(&source));
    std::string out;
    TBString line;
    for (int guard = 0; guard < 10000 && reader.ReadLine(line) == 0; guard++)
        out += "[" + TBTestUTF8(line) + "]";
    return out;
}
} // namespace

TEST(TBStreamReader, LineEndTable)
{
    struct Case
    {
        std::string text;
        std::string lines;
    };
    Case const cases[] = {
        {"", ""},
        {"a", "[a]"},
        {"a\n", "[a]"},
        {"a\r", "[a]"},
        {"a\r\n", "[a]"},
        {"a\n\r", "[a]"},
        {"a\n\nb", "[a][b]"},
        {"a\r\rb", "[a][b]"},
        {"a\nb", "[a][b]"},
        {"a\rb", "[a][b]"},
        {"a\r\nb\n\nc", "[a][b][c]"},
        {"a\n\n\nb", "[a][][b]"},
        {"a\r\n\r\nb", "[a][][b]"},
        {"\nb", "[][b]"},
        {"\n\nb", "[][b]"},
        {"\n\n\nb", "[][][b]"},
        {"last line without a break", "[last line without a break]"},
        {"x\n\n", "[x]"},
        {"x\n\n\n", "[x][]"},
        {std::string("a\0b", 3), "[a][b]"},
        {std::string("a\n\0", 3), "[a]"},
        {std::string("\0", 1), ""},
        {"caf\xc3\xa9\n", "[caf\xc3\xa9]"},
    };
    for (Case const& c : cases)
    {
        // Whole, and byte by byte so that the peek after a line end has to refill.
        for (u32 piece : {4096u, 1u})
            EXPECT_EQ(Lines(c.text, piece), c.lines) << "piece " << piece << " text [" << c.text << "]";
    }
}

TEST(TBStreamReader, LongLinesComeInPiecesOf4095Bytes)
{
    std::string text(5000, 'x');
    text += "\nend";
    std::string expected = "[" + std::string(4095, 'x') + "][" + std::string(905, 'x') + "][end]";
    EXPECT_EQ(Lines(text, 4096), expected);
    EXPECT_EQ(Lines(text, 333), expected);
    // A line of exactly 4095 bytes keeps its line end: no empty line follows.
    std::string exact(4095, 'y');
    for (u32 piece : {4096u, 4095u, 1000u})
    {
        EXPECT_EQ(Lines(exact + "\nz", piece), "[" + exact + "][z]");
        EXPECT_EQ(Lines(exact + "\r\nz", piece), "[" + exact + "][z]");
        EXPECT_EQ(Lines(exact + "\n\n\nz", piece), "[" + exact + "][][z]");
        EXPECT_EQ(Lines(exact + exact + "\n", piece), "[" + exact + "][" + exact + "]");
    }
}

TEST(TBStreamReader, AFailingReadEndsTheLinesAndIsRemembered)
{
    std::string text = "one\ntwo\nthree\n";
    TBTestPieceStream source(text, 4, 3);
    TBStreamReader reader(TBString::kEncodingUTF8);
    reader.SetStream(R<TBStream>(&source));
    TBString line;
    ASSERT_EQ(reader.ReadLine(line), 0u);
    EXPECT_TRUE(line == u"one");
    EXPECT_FALSE(reader.HasFailed());
    // The third read fails while peeking behind "two": the line is whole, and
    // the text ends there, also for later calls.
    ASSERT_EQ(reader.ReadLine(line), 0u);
    EXPECT_TRUE(line == u"two");
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(TBTestErrorId(), "Test.ReadFailed");
    EXPECT_EQ(reader.ReadLine(line), 1u);
    EXPECT_EQ(source.Reads(), 3);

    // A failure inside a line ends it with what came before.
    TBTestPieceStream cut("abcdef\n", 2, 3);
    TBStreamReader cutReader(TBString::kEncodingUTF8);
    cutReader.SetStream(R<TBStream>(&cut));
    ASSERT_EQ(cutReader.ReadLine(line), 0u);
    EXPECT_TRUE(line == u"abcd");
    EXPECT_EQ(cutReader.ReadLine(line), 1u);
    EXPECT_TRUE(cutReader.HasFailed());

    TBStreamReader orphan(TBString::kEncodingUTF8);
    EXPECT_EQ(orphan.ReadLine(line), 1u);
    EXPECT_TRUE(orphan.HasFailed());
    EXPECT_EQ(TBTestErrorId(), "Read.NoStream");
    TBStreamReader clean(TBString::kEncodingUTF8);
    EXPECT_EQ(Lines("a\nb", 1, &clean), "[a][b]");
    EXPECT_FALSE(clean.HasFailed());
}

TEST(TBStreamReader, LinesDecodeWithTheReadersEncoding)
{
    std::string text = "\x80\n";
    TBTestPieceStream source(text, 10);
    TBStreamReader reader(TBString::kEncodingWindows1252);
    reader.SetStream(R<TBStream>(&source));
    TBString line;
    ASSERT_EQ(reader.ReadLine(line), 0u);
    EXPECT_TRUE(line == u"\u20ac");
}

TEST(TBStreamReader, BufferedReadAndWrite)
{
    std::string text(10000, '\0');
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<char>(i);
    TBTestPieceStream source(text, 100000);
    TBStreamReader reader(TBString::kEncodingUTF8);
    char buffer[16];
    u32 got = 3;
    EXPECT_EQ(reader.Read(buffer, 16, &got), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.NoStream");
    EXPECT_EQ(reader.Write("x", 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.NoStream");

    reader.SetStream(R<TBStream>(&source));
    // One refill holds 4096 bytes; a read never goes beyond what is buffered.
    ASSERT_EQ(reader.Read(buffer, 10, &got), 0u);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(source.Reads(), 1);
    TBStreamBufferMemory rest;
    ASSERT_EQ(TBStream::Copy(reader, rest), 0u);
    EXPECT_EQ(TBTestBytes(rest), text.substr(10));
    EXPECT_EQ(reader.Read(buffer, 16, &got), 0u);
    EXPECT_EQ(got, 0u);

    ASSERT_EQ(reader.Write("out", 3), 0u);
    EXPECT_EQ(source.Written(), "out");
}

TEST(TBStreamReader, AReadKeyLeavesNoCopyOnTheStack)
{
    // Unique to this run, so that no other copy of it stands anywhere by chance.
    std::string const key = "wJalrXUtnFEMI/K7MDENG+" + std::to_string(getpid()) + "/bPxRfiCYEXAMPLEKEY";
    std::string utf16;
    for (char c : key)
        utf16 += std::string{c, '\0'};
    struct Case
    {
        char const* name;
        std::string text;
        int encoding;
    };
    Case const cases[] = {
        {"the key alone", key + "\n", TBString::kEncodingUTF8},
        {"after its ID, as an access file holds it", "AKIAIOSFODNN7EXAMPLE\n" + key + "\n",
         TBString::kEncodingUTF8},
        {"without a line end", key, TBString::kEncodingUTF8},
        {"in a code page", key + "\r\n", TBString::kEncodingWindows1252},
    };
    for (Case const& c : cases)
    {
        unsigned char here = 0;
        uintptr_t const top = reinterpret_cast<uintptr_t>(&here);
        ClearStackBelow();
        TBString line = ReadLastLine(c.text, c.encoding);
        // The premise: the key was read, in UTF-16 units.
        ASSERT_EQ(line.GetLength(), int(key.size())) << c.name;
        bool const left = StackBelowHolds(top, utf16);
        EXPECT_FALSE(left) << c.name << ": a UTF-16 copy of the key stayed on the stack";
        EXPECT_FALSE(StackBelowHolds(top, key)) << c.name << ": a UTF-8 copy of the key stayed on the stack";
        EXPECT_EQ(TBTestUTF8(line), key) << c.name;
    }
}
