/*
 * Checks the console stream by pointing file descriptor 1 at a temporary file and reading it back,
 * and checks that reading is refused.
 */
#include "TBStreamTestSupport.h"

#include <fcntl.h>

#include "TBStreamConsole.h"
#include "TBStreamWriter.h"

TEST(TBStreamConsole, WritesGoToStandardOutput)
{
    TBTestTempDir dir;
    std::string path = dir.File("stdout.txt");
    // Text still buffered must go to the real output, not into the file.
    fflush(stdout);
    int saved = dup(1);
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(dup2(file, 1), 1);
    close(file);

    TBStreamConsole& console = TBStreamConsole::GetInstance();
    u32 results = console.Write("## Error reported:\n", 19);
    results |= TBStreamConsole::GetWriter().Write(TBString(u"caf\u00e9 "));
    // A number is written as its digits, "97", not as the character 'a'.
    results |= TBStreamConsole::GetWriter().Write(97);
    results |= console.Write("", 0);

    // Flushed while descriptor 1 is still the file, or buffered text would miss it.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(results, 0u);
    EXPECT_EQ(TBTestReadFile(path), "## Error reported:\ncaf\xc3\xa9 97");
    EXPECT_EQ(&TBStreamConsole::GetInstance(), &console);
}

TEST(TBStreamConsole, IsWriteOnly)
{
    char buffer[4];
    u32 got = 3;
    EXPECT_EQ(TBStreamConsole::GetInstance().Read(buffer, 4, &got), 1u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(TBTestErrorId(), "Read.WriteOnlyStream");
    EXPECT_EQ(TBStreamConsole::GetInstance().Write(nullptr, 3), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.BadBuffer");
}
