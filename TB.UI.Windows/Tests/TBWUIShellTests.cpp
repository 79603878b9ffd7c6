// The shell: the opener gets the text as one argument, in a session of its own, with no shell
// reading it; the browser stands in when there is no opener or it fails; with neither an alert
// and a record; texts that would read as options reach no program. The programs are small
// scripts on a path of the test's own.
#include "TBWUIShell.h"
#include "TBError.h"
#include "TBPlatformTest.h"
#include "TBStreamTestSupport.h"
#include "TBTestEnvironment.h"
#include "TBTestWaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Writes, with shell builtins only (the path holds nothing else): its session, its process
// number, the count of its arguments and each argument, all ended by NUL bytes, then "END".
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
    "printf '%s\\0' \"$session\" \"$$\" \"$#\" \"$@\" END > \"$TB_SHELL_TEST_OUT\"\n";

// Each test puts small scripts into a temporary folder that is the whole PATH, calls OpenFile, and
// then checks either the record file a script wrote or the error list and the alert log. SetUp and
// TearDown empty the error list, because the tests count its entries exactly.
class TBWUIShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shutting down first lets Init start afresh even if a backend was still up from earlier.
        TBPlat::Shutdown();
        ASSERT_EQ(TBPlat::Init(TBPlat::Backend::Headless), 0u) << TBPlat::LastError();
        TBPlat::Test::ClearAlertLog();
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
    void TearDown() override
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBPlat::Shutdown();
    }

    std::string Output() const { return m_folder.File("record"); }

    void Program(std::string const& name, char const* script = kRecorder)
    {
        std::string const path = m_folder.File(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the script can be started.
        std::ofstream(path) << script;
        // A file made by ofstream has no execute permission, and the script could not be started
        // without it.
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    // The fields the program wrote, once it has written them all.
    std::vector<std::string> Record()
    {
        std::vector<std::string> fields;
        // The program runs on its own and may not have written yet when OpenFile returns, so the
        // file is read again until the record is whole.
        bool const complete = TBTestWaitUntil(
            [&]
            {
                std::ifstream in(Output(), std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                std::string const all = bytes.str();
                // Each try parses the file from its start, so the fields of a shorter earlier read
                // must go.
                fields.clear();
                size_t start = 0;
                // Only text ended by a NUL counts as a field, so a half-written tail is left out.
                // A full record for one argument gives five fields: session, process number, "1",
                // the argument and "END".
                for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
                    fields.push_back(all.substr(start, end - start));
                // "END" is written last, so seeing it means the rest is there. The test for empty
                // comes first because back() on an empty vector is undefined, and a missing file
                // gives no fields.
                return !fields.empty() && fields.back() == "END";
            });
        EXPECT_TRUE(complete);
        return fields;
    }

    // Must stay declared before m_path and m_output: members are built in this order, and both of
    // those ask the folder for a path.
    TBTestTempDir m_folder;
    // Nothing of the machine's own: only the test's programs can be found.
    TBTestEnvironment m_path{"PATH", m_folder.Path().c_str()};
    TBTestEnvironment m_browser{"BROWSER", nullptr};
    TBTestEnvironment m_output{"TB_SHELL_TEST_OUT", Output().c_str()};
};
} // namespace

TEST_F(TBWUIShellTest, OpenerGetsTheTextAsOneArgumentInItsOwnSession)
{
    Program("xdg-open");
    struct Case
    {
        char const* text;
        char const* argument;
    };
    std::string const marker = m_folder.File("substituted");
    // Holds spaces, both forms of command substitution, a semicolon, both quotes and a letter
    // outside ASCII. A shell reading it would split or change it, and the recorded argument would
    // no longer equal the text.
    std::string const hostile = "file:///tmp/a b/$(touch " + marker + ")`touch " + marker + "`;é'\"";
    Case const cases[] = {
        {"https://example.org/a?b=c&d=e", "https://example.org/a?b=c&d=e"},
        {hostile.c_str(), hostile.c_str()},
    };
    for (Case const& c : cases)
    {
        // Without this, Record would find the "END" of the previous case at once and return the
        // old fields.
        unlink(Output().c_str());
        ASSERT_EQ(TBWUIShell::OpenFile(TBTestString(c.text)), 0u) << c.text;
        std::vector<std::string> const fields = Record();
        // A text split at its space would give more than five fields.
        ASSERT_EQ(fields.size(), 5u) << c.text;
        // A session's number is the process number of the process that created it, so the two are
        // equal only for a session leader.
        EXPECT_EQ(fields[0], fields[1]) << "the opener leads its own session";
        EXPECT_EQ(fields[2], "1");
        EXPECT_EQ(fields[3], c.argument);
    }
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "a shell read the text";
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
}

TEST_F(TBWUIShellTest, BrowserStandsInForAMissingOpener)
{
    // There is no xdg-open in the folder, and this name is not one that OpenFile looks for by
    // itself, so the script can only be reached through $BROWSER.
    Program("named-browser");
    m_browser.Set(m_folder.File("named-browser").c_str());
    ASSERT_EQ(TBWUIShell::OpenFile(u"https://example.org/"), 0u);
    std::vector<std::string> fields = Record();
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[3], "https://example.org/");

    // Without $BROWSER: the system's default browser by its name.
    m_browser.Set(nullptr);
    unlink(Output().c_str());
    Program("x-www-browser");
    ASSERT_EQ(TBWUIShell::OpenFile(u"https://example.org/two"), 0u);
    fields = Record();
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[3], "https://example.org/two");
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
}

TEST_F(TBWUIShellTest, NoProgramShowsAStopAlertAndFails)
{
    ASSERT_EQ(TBWUIShell::OpenFile(u"https://example.org/"), 1u);
    ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    TBError::Error const& e = TBError::GetCurrent().GetErrors()[0];
    EXPECT_STREQ(e.id, "OpenFile.LSOpenFromURLSpec");
    ASSERT_EQ(e.args.GetCount(), 2);
    EXPECT_EQ(e.args[0], TBString(u"https://example.org/"));
    // The second argument is the error number as text: ENOENT, since the folder holds no program
    // at all.
    EXPECT_EQ(e.args[1], TBString::FromInt(ENOENT));
    std::vector<TBPlat::Test::AlertRecord> const alerts = TBPlat::Test::AlertLog();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].spec.level, TBPlat::AlertLevel::Stop);
    EXPECT_EQ(alerts[0].spec.title, "Error");
    EXPECT_EQ(alerts[0].spec.text, "No program could be started to open this location.");
}

TEST_F(TBWUIShellTest, FailingProgramsGiveOneAlertAndTheLastStatus)
{
    // The two scripts exit with different statuses, so the record shows which one ran last: 6
    // means that the browser was tried after the opener had failed with 4. Two failures still
    // leave one error and one alert.
    Program("xdg-open", "#!/bin/sh\nexit 4\n");
    Program("x-www-browser", "#!/bin/sh\nexit 6\n");
    ASSERT_EQ(TBWUIShell::OpenFile(u"https://example.org/f"), 1u);
    ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    TBError::Error const& e = TBError::GetCurrent().GetErrors()[0];
    EXPECT_STREQ(e.id, "OpenFile.LSOpenFromURLSpec");
    ASSERT_EQ(e.args.GetCount(), 2);
    EXPECT_EQ(e.args[0], TBString(u"https://example.org/f"));
    EXPECT_EQ(e.args[1], TBString::FromInt(6));
    EXPECT_EQ(TBPlat::Test::AlertLog().size(), 1u);
}

TEST_F(TBWUIShellTest, TextsThatWouldReadAsOptionsReachNoProgram)
{
    // Both programs are present, so a refusal cannot come from a missing one. That would be
    // recorded as ENOENT, not EINVAL.
    Program("xdg-open");
    Program("x-www-browser");
    for (char16_t const* text : {u"", u"-x", u"--version"})
    {
        // Each round expects exactly one error, so the one from the round before is removed.
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(TBWUIShell::OpenFile(text), 1u);
        ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
        TBError::Error const& e = TBError::GetCurrent().GetErrors()[0];
        EXPECT_STREQ(e.id, "OpenFile.LSOpenFromURLSpec");
        ASSERT_EQ(e.args.GetCount(), 2);
        EXPECT_EQ(e.args[0], TBString(text));
        EXPECT_EQ(e.args[1], TBString::FromInt(EINVAL));
    }
    struct stat st;
    EXPECT_NE(stat(Output().c_str(), &st), 0) << "a program was started";
    // A refused text leaves only the error record, unlike a missing or failing program, which also
    // shows an alert.
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
}

TEST_F(TBWUIShellTest, ClipboardKeepsTheLastTextInTheProcess)
{
    // Starts with text of its own, so a GetClipboard that left it untouched would be noticed.
    TBString out(u"stale");
    EXPECT_EQ(TBWUIShell::SetClipboard(u"first"), 0u);
    // This character takes two UTF-16 units, and both must come back.
    EXPECT_EQ(TBWUIShell::SetClipboard(u"second \U0001F600"), 0u);
    EXPECT_EQ(TBWUIShell::GetClipboard(out), 0u);
    EXPECT_EQ(out, TBString(u"second \U0001F600"));
    // An empty text is a valid value: it replaces the earlier one, and reading it succeeds and
    // clears what out held.
    EXPECT_EQ(TBWUIShell::SetClipboard(TBString()), 0u);
    EXPECT_EQ(TBWUIShell::GetClipboard(out), 0u);
    EXPECT_TRUE(out.IsEmpty());
}
