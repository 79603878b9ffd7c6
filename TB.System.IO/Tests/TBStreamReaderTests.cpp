#include "TBStreamTestSupport.h"

#include "TBStreamReader.h"

namespace
{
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
