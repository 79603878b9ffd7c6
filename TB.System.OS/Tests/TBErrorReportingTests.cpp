/*
 * Checks the reports that TBErrorReporting writes for a crash and the copy that AnalyzeLog makes
 * of one. The fixture points the data folder at a temporary directory and clears the variable that
 * names a parent's file, then puts both back. Tests write a report, find it by listing the folder
 * or by its known path, and read it back with the program's own parser, with xmllint as an
 * independent check. The reporting object is reached through GetInstance, so a section added by
 * one test is not tied to that test's fixture.
 */
#include "TBErrorReporting.h"
#include "TBCryptoSHA256.h"
#include "TBEventLog.h"
#include "TBFilePath.h"
#include "TBStreamFile.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "TBTestDataFolder.h"
#include "TBTestProcess.h"

#include <dirent.h>
#include <set>

namespace
{
// Reports go below a temporary data folder, and not to a parent's file.
class TBErrorReportingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both values are saved before either is changed, since TearDown restores from these
        // copies.
        Keep("XDG_DATA_HOME", m_data);
        Keep("TBProcessID", m_processId);
        setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
        unsetenv("TBProcessID");
    }
    void TearDown() override
    {
        Restore("XDG_DATA_HOME", m_data);
        Restore("TBProcessID", m_processId);
    }
    // The flag tells an unset variable from an empty one, so that Restore can unset it again. The
    // text is copied because a later setenv may invalidate the pointer from getenv.
    static void Keep(char const* name, std::pair<bool, std::string>& saved)
    {
        char const* value = getenv(name);
        saved = {value != nullptr, value ? value : ""};
    }
    static void Restore(char const* name, std::pair<bool, std::string> const& saved)
    {
        if (saved.first)
            setenv(name, saved.second.c_str(), 1);
        else
            unsetenv(name);
    }
    std::string ReportFolder() const { return m_dir.File(TBTestProductDataFolder() + "/ErrorReports"); }
    // A folder that does not exist counts as no reports, so a test can check that nothing was
    // written without the folder being there.
    std::set<std::string> Reports() const
    {
        std::set<std::string> names;
        DIR* dir = opendir(ReportFolder().c_str());
        if (dir == nullptr)
            return names;
        while (dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] != '.')
                names.insert(entry->d_name);
        }
        closedir(dir);
        return names;
    }
    // A failure to open or parse is recorded as a test failure but does not stop the test; the
    // caller still gets root, which may then be empty.
    static TBXmlDom Parse(std::string const& path)
    {
        TBXmlDom root;
        TBStreamFile file;
        EXPECT_EQ(file.OpenRead(TBTestString(path)), 0u);
        EXPECT_EQ(TBXmlParser::Parse(file, root), 0u);
        return root;
    }
    // Joins the child names with spaces, so that one string comparison checks presence, order and
    // duplicates together.
    static std::string Names(TBXmlDom const& root)
    {
        std::string names;
        for (i32 i = 0; i < root.children.GetCount(); i++)
            names += (i ? " " : "") + TBTestUTF8(root.children[i].name);
        return names;
    }
    // A program that cannot be started gives -1 from TBTestRun, so without xmllint this is false,
    // not a silent pass.
    static bool WellFormed(std::string const& path)
    {
        std::string output;
        return TBTestRun({"xmllint", "--noout", path}, output) == 0;
    }

    TBTestTempDir m_dir;
    std::pair<bool, std::string> m_data;
    std::pair<bool, std::string> m_processId;
};

int sSectionCalls = 0;
// Adds one element of its own and one whose name the report also uses, to show how the two are
// merged.
void TestSection(TBXmlDom& root)
{
    sSectionCalls++;
    TBXmlDom& child = root.children.Add();
    child.name = u"test-section";
    // A section that adds a later element by name does not get it twice.
    TBXmlDom& host = root.children.Add();
    host.name = u"hostname";
    host.text = u"from-a-section";
}
} // namespace

TEST_F(TBErrorReportingTest, EachCrashGivesItsOwnReportWithTheElementsInOrder)
{
    {
        // The block ends the entry's lifetime before the first report is written.
        TBEventLog entry(u"process", u"start");
    }
    ASSERT_EQ(TBErrorReporting::GetInstance().AddSection(&TestSection), 0u);
    ASSERT_EQ(TBErrorReporting::GetInstance().Write(u"Exception"), 0u);
    ASSERT_EQ(TBErrorReporting::GetInstance().Write(u"Exception"), 0u);
    std::set<std::string> reports = Reports();
    // Two writes with the same text must give two files, so neither overwrites the other.
    ASSERT_EQ(reports.size(), 2u);
    for (std::string const& name : reports)
    {
        SCOPED_TRACE(name);
        // The first 36 characters tell the reports apart and the rest comes from the text given to
        // Write: 36 + 14 makes 50 here.
        ASSERT_EQ(name.size(), 36u + strlen(".Exception.xml"));
        EXPECT_EQ(name.substr(36), ".Exception.xml");
        std::string path = ReportFolder() + "/" + name;
        EXPECT_TRUE(WellFormed(path));
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(TBTestReadFile(path).rfind("<?xml", 0), 0u);
        TBXmlDom root = Parse(path);
        EXPECT_TRUE(root.name == u"Dump");
        ASSERT_EQ(root.attributes.GetCount(), 1);
        EXPECT_TRUE(root.attributes.Get(u"ID") == u"Exception");
        // The section's elements come right after event-log, and hostname appears once although
        // both the section and the report supply it.
        EXPECT_EQ(Names(root),
                  "Time Executable ExecutableSignature Version Workspace event-log test-section "
                  "hostname data-ws project-ws tallowbrook-user deployment-id mem-virtual-size "
                  "mem-resident-size total-virtual-size total-virtual-used cpu-time elapsed-time "
                  "low-memory");
        EXPECT_GT(root.GetChildValue(u"mem-virtual-size").ToInt(), 0);
        EXPECT_GT(root.GetChildValue(u"mem-resident-size").ToInt(), 0);
        EXPECT_TRUE(root.GetChildValue(u"low-memory") == u"false");
        std::string cpu = TBTestUTF8(root.GetChildValue(u"cpu-time"));
        ASSERT_GT(cpu.size(), 7u);
        // The seventh character from the end is the point before six decimals: in "0.012345", of
        // length 8, it is at index 1. The size check above guarantees a digit before it.
        EXPECT_EQ(cpu[cpu.size() - 7], '.');
        EXPECT_TRUE(root.GetChildValue(u"Executable") == TBFilePath::GetExecutablePath().GetName());
        // The system's own digest of the running program's file.
        TBStreamFile self;
        ASSERT_EQ(self.OpenRead(TBFilePath::GetExecutablePath()), 0u);
        TBCryptoSHA256 digest;
        ASSERT_EQ(digest.FromStream(self), 0u);
        TBString text;
        digest.ToString(text);
        EXPECT_TRUE(root.GetChildValue(u"ExecutableSignature") == text);
        // A SHA-256 digest has 32 bytes, written as two hexadecimal digits each.
        EXPECT_EQ(root.GetChildValue(u"ExecutableSignature").GetLength(), 64);
        // Of the two host names the report's own value must win over the section's.
        EXPECT_FALSE(root.GetChildValue(u"hostname") == u"from-a-section");
        EXPECT_FALSE(root.GetChildValue(u"hostname").IsEmpty());
        TBTime time;
        EXPECT_EQ(time.FromString(root.GetChildValue(u"Time")), 0u);
    }
    // The section was added once and Write ran twice, so it is called once per report.
    EXPECT_EQ(sSectionCalls, 2);
}

TEST_F(TBErrorReportingTest, AChildWritesItsReportToTheFileItsParentReads)
{
    // The process id keeps test programs that run at the same time from sharing a file in /tmp.
    std::string name = "TBErrorReportingTest." + std::to_string(getpid());
    std::string path = "/tmp/" + name;
    // The file starts with a different root element, so that content left over from before would
    // show in the checks below.
    TBTestWriteFile(path, "<TBError><Error Source=\"a.cpp\" Line=\"1\" ID=\"A.B\"/></TBError>");
    // The variable carries only the file name; the path checked next shows that /tmp is put before
    // it.
    setenv("TBProcessID", name.c_str(), 1);
    EXPECT_TRUE(TBErrorReporting::GetReportPath() == TBTestString(path));
    ASSERT_EQ(TBErrorReporting::GetInstance().Write(u"Exception"), 0u);
    // The report goes to the parent's file instead of the report folder, not to both.
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(WellFormed(path));
    TBXmlDom root = Parse(path);
    // The file lies outside the fixture's temporary directory, so the test removes it itself,
    // before the checks on the parsed copy.
    unlink(path.c_str());
    // Replaced, not appended to: the root is the report's, with no "Error" children.
    EXPECT_TRUE(root.name == u"Dump");
    for (i32 i = 0; i < root.children.GetCount(); i++)
        EXPECT_FALSE(root.children[i].name == u"Error");
}

TEST_F(TBErrorReportingTest, AReportThatCannotBeWrittenIsSkipped)
{
    // The data folder is a file: neither folder can be made.
    std::string blocked = m_dir.File("blocked");
    TBTestWriteFile(blocked, "x");
    // Replaces the folder that SetUp chose; TearDown still restores the value from before the
    // test.
    setenv("XDG_DATA_HOME", blocked.c_str(), 1);
    // Starts from an empty record list, so that the count below speaks for Write alone.
    TBTestClearErrors();
    EXPECT_EQ(TBErrorReporting::GetInstance().Write(u"Exception"), 0u);
    // Nothing is raised over the error being handled.
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST_F(TBErrorReportingTest, AnalyzeLogReadsAReportAndWritesItAgain)
{
    std::string input = m_dir.File("in.xml");
    std::string output = m_dir.File("out.xml");
    // The brackets and the escaped ampersand are there to show that text passes through reading
    // and writing unchanged.
    TBTestWriteFile(input,
                    "<?xml version=\"1.0\"?>\n<Dump ID=\"Exception\"><Time>0011223344556677</Time>"
                    "<CallStack><Call><Module>TBTest</Module><Address>0x401000</Address>"
                    "<Symbol>[Unknown]</Symbol></Call></CallStack><event-log><event category=\"c\" "
                    "id=\"k\" level=\"info\" time=\"t\">Saved [a] &amp; [b]</event></event-log></Dump>");
    ASSERT_EQ(TBErrorReporting::GetInstance().AnalyzeLog(TBTestString(input), TBTestString(output)), 0u);
    EXPECT_TRUE(WellFormed(output));
    EXPECT_EQ(TBTestReadFile(output).rfind("<?xml", 0), 0u);
    TBXmlDom out = Parse(output);
    // Only the input's elements come back, in their order; nothing about the running process, such
    // as hostname, is added.
    EXPECT_EQ(Names(out), "Time CallStack event-log");
    // Child 1 is CallStack and its child 0 the Call; child 2, used below, is event-log.
    TBXmlDom const& call = out.children[1].children[0];
    EXPECT_EQ(Names(call), "Module Address Symbol");
    EXPECT_TRUE(call.GetChildValue(u"Symbol") == u"[Unknown]");
    // The parser turns the entity into a plain ampersand. As the output is well formed and reads
    // back the same, it was escaped again on writing.
    EXPECT_TRUE(out.children[2].children[0].text == u"Saved [a] & [b]");
    EXPECT_TRUE(out.children[2].children[0].attributes.Get(u"level") == u"info");

    struct Case
    {
        char const* name;
        std::string input;
        std::string output;
    };
    // Time is still open when Dump is closed, which makes the input malformed.
    TBTestWriteFile(m_dir.File("bad.xml"), "<Dump><Time></Dump>");
    // Each case breaks one thing only: the last one reuses the good input, so just the missing
    // output folder can make it fail.
    Case const failures[] = {
        {"a missing input", m_dir.File("missing.xml"), m_dir.File("o1.xml")},
        {"an input that is not XML", m_dir.File("bad.xml"), m_dir.File("o2.xml")},
        {"an output that cannot be opened", input, m_dir.File("no/such/folder/o3.xml")},
    };
    for (Case const& c : failures)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TBErrorReporting::GetInstance().AnalyzeLog(TBTestString(c.input), TBTestString(c.output)),
                  1u);
    }
}
