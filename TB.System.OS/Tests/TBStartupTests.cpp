/*
 * Runs a separate test program in child processes and checks how each run ended, what it printed
 * and which files it left. Most tests call RunProgram, which starts a Child, reads its pipe to the
 * end and then reaps it. The signal test drives Child itself because it must act between the first
 * output and the exit, and the last test starts the program through TBProcess to check the
 * parent's side. The children's data goes below a temporary folder, so reports and settings can be
 * looked for there. The alert test alone runs the code under test in this process, on the headless
 * platform.
 */
#include "TBStartup.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBProcess.h"
#include "TBStreamBufferMemory.h"
#include "TBPlatformTest.h"
#include "TBStreamFile.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "TBTestProcess.h"

#include <dirent.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
// The crash handler allocates by design (its report is best effort): under ThreadSanitizer a
// crashing child would report that and end instead of writing its report.
std::string ChildTsanOptions()
{
    char const* options = getenv("TSAN_OPTIONS");
    // The addition comes last because a later sanitizer option overrides an earlier one; the
    // caller's other options stay in force.
    return std::string(options ? options : "") + " report_signal_unsafe=0";
}

// One run of the framework's test program, its standard output read through a pipe. The
// child's data folder, home and settings go below a temporary folder; it runs headless.
class Child
{
public:
    // Only a hang reaches it.
    static constexpr int kLimitMs = 120 * 1000;

    // A processId makes the child a framework child: it then leaves its failure in /tmp under that
    // name instead of printing it. Without one, errors are expected on standard output.
    Child(TBTestTempDir const& dir, std::vector<std::string> const& arguments,
          std::string const& processId = std::string())
    {
        std::vector<std::string> environment;
        // Variables set again below are dropped first, since a name listed twice would leave it
        // open which value the child sees. TBProcessID and TBLang are dropped too, so that neither
        // a framework parent of this test nor the caller's language changes the outcome.
        for (char** e = environ; *e != nullptr; e++)
        {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            if (name != "XDG_DATA_HOME" && name != "HOME" && name != "TBProcessID" && name != "TBLang" &&
                name != "TB_PLATFORM" && name != "TSAN_OPTIONS")
                environment.push_back(entry);
        }
        environment.push_back("TSAN_OPTIONS=" + ChildTsanOptions());
        environment.push_back("XDG_DATA_HOME=" + dir.Path());
        environment.push_back("HOME=" + dir.Path());
        environment.push_back("TB_PLATFORM=headless");
        if (!processId.empty())
            environment.push_back("TBProcessID=" + processId);
        // The first element is both the path to start and the child's argv[0]; posix_spawn does
        // not search PATH for it.
        std::vector<std::string> argv = {TB_STARTUP_TEST_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Start(argv, environment);
    }
    // Cleans up after a test that returned early on a failed assertion. After Finish m_pid is -1
    // and only the pipe is left to close.
    ~Child()
    {
        // The test for a positive number matters: kill with -1 would signal every process this
        // user may signal.
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out >= 0)
            close(m_out);
    }

    // Reads until marker has appeared; false when the output ended or the limit passed.
    bool ReadUntil(std::string const& marker)
    {
        // The whole output is searched each time, so a marker split between two reads is still
        // found. Text read past the marker stays in m_output for later checks.
        while (m_output.find(marker) == std::string::npos)
        {
            // Waiting for the child can take long, so the global lock is not kept meanwhile.
            TBGlobalUnlock unlock;
            pollfd p = {m_out, POLLIN, 0};
            // The limit applies to each wait for data, not to the whole call: a child that keeps
            // writing starts it afresh.
            if (poll(&p, 1, kLimitMs) <= 0 || !ReadSome())
                return false;
        }
        return true;
    }
    // Reads to the end and reaps the child: "exit N" or "signal N"; "hangs" when the output has
    // not ended within the limit (the child is killed then).
    std::string Finish()
    {
        bool ended = true;
        {
            // The enclosing block ends this unlock before Wait opens its own.
            TBGlobalUnlock unlock;
            for (;;)
            {
                pollfd p = {m_out, POLLIN, 0};
                if (poll(&p, 1, kLimitMs) <= 0)
                {
                    ended = false;
                    break;
                }
                // False here normally means end of file: no process holds the write end any more,
                // so all the output has been collected.
                if (!ReadSome())
                    break;
            }
        }
        if (!ended)
        {
            // The kill must come first, because waitpid in Wait has no time limit.
            kill(m_pid, SIGKILL);
            Wait();
            return "hangs";
        }
        return Wait();
    }
    // Call it only while the child is running. After Finish or a failed start m_pid is -1, which
    // kill takes as a broadcast.
    void Signal(int signal) { kill(m_pid, signal); }
    std::string const& Output() const { return m_output; }

private:
    // Separate from the constructor because the ASSERT macros return from the function and so need
    // one that returns void. A failure ends only this function; the object still exists, and
    // Finish then answers "not started".
    void Start(std::vector<std::string> const& argv, std::vector<std::string> const& environment)
    {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy made as descriptor 1 does not inherit close-on-exec, while both original ends
        // do close in the child. Standard error is not redirected, so it does not appear in
        // Output.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // These arrays only point into the strings of argv and environment, which must stay
        // unchanged until posix_spawn returns. Both need a closing null pointer.
        std::vector<char*> args, env;
        for (std::string const& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string const& e : environment)
            env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        int started = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its write end; while it stayed open, reading would never reach
        // end of file, even after the child had exited.
        close(fds[1]);
        m_out = fds[0];
        // After a failed start the process number is unspecified; -1 keeps Wait and the destructor
        // from using it.
        if (started != 0)
            m_pid = -1;
        ASSERT_EQ(started, 0);
    }
    bool ReadSome()
    {
        char buffer[4096];
        ssize_t n = read(m_out, buffer, sizeof buffer);
        if (n > 0)
            m_output.append(buffer, size_t(n));
        // True means that reading can go on: data came, or a signal interrupted the call before
        // any did. End of file and other errors give false.
        return n > 0 || (n < 0 && errno == EINTR);
    }
    // Reaps the child and turns its status into the text the tests compare, such as "exit 97" for
    // a normal end with that code.
    std::string Wait()
    {
        if (m_pid <= 0)
            return "not started";
        int status = 0;
        {
            TBGlobalUnlock unlock;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
        // Once reaped, the number may be given to another process, so it is forgotten here. A
        // second call then answers "not started".
        m_pid = -1;
        if (WIFEXITED(status))
            return "exit " + std::to_string(WEXITSTATUS(status));
        return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "stopped";
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
};

// Replaces the content of output instead of adding to it, so one string can serve several runs.
std::string RunProgram(TBTestTempDir const& dir, std::vector<std::string> const& arguments,
                       std::string& output, std::string const& processId = std::string())
{
    Child child(dir, arguments, processId);
    std::string outcome = child.Finish();
    output = child.Output();
    return outcome;
}

// The names of the files in a folder.
std::vector<std::string> Files(std::string const& folder)
{
    // A folder that cannot be opened gives an empty list, just like an empty folder. The tests
    // rely on this where the folder was never made, or where a plain file stands in its place.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Failures are recorded without ending the test, and the caller still gets a document, so its own
// checks may fail as well.
TBXmlDom ParseFile(std::string const& path)
{
    TBXmlDom root;
    TBStreamFile file;
    EXPECT_EQ(file.OpenRead(TBTestString(path)), 0u) << path;
    EXPECT_EQ(TBXmlParser::Parse(file, root), 0u) << path;
    return root;
}

// Joins the names in document order, so that one comparison covers which elements exist and how
// they are ordered.
std::string ChildNames(TBXmlDom const& root)
{
    std::string names;
    for (i32 i = 0; i < root.children.GetCount(); i++)
        names += (i ? " " : "") + TBTestUTF8(root.children[i].name);
    return names;
}

// Asks xmllint, a parser independent of the framework, so that a mistake shared by the framework's
// writer and parser would still show.
bool WellFormed(std::string const& path)
{
    std::string output;
    return TBTestRun({"xmllint", "--noout", path}, output) == 0;
}

// The order counts: event-log is the sixth name, which is why the crash test reads children[5].
// The pieces join into one string, so each but the last needs its trailing space.
const char kReportElements[] =
    "Time Executable ExecutableSignature Version Workspace event-log data-ws project-ws tallowbrook-user "
    "deployment-id hostname mem-virtual-size mem-resident-size total-virtual-size total-virtual-used "
    "cpu-time "
    "elapsed-time low-memory";
} // namespace

// Each case is one run of the program. All texts in shown must occur and none in notShown; a text
// with several lines also proves that those lines follow one another directly.
TEST(TBStartupTest, CommandLinesAndTheirOutcomes)
{
    TBTestTempDir dir;
    std::string report = dir.File("report.xml");
    // The smallest input for /AnalyzeLog here: a Dump root with a single Time child, which is
    // checked again in the rewritten file.
    TBTestWriteFile(report, "<?xml version='1.0'?><Dump ID=\"Exception\"><Time>x</Time></Dump>");
    struct Case
    {
        char const* name;
        std::vector<std::string> arguments;
        char const* outcome;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    // The UTF-8 literals are split before the "e" because a hex escape takes every hex digit that
    // follows, and "e" is one.
    Case const cases[] = {
        {"a successful run",
         {"ok"},
         "exit 0",
         {"argument [ok]\nprocess arguments 1\ninstrumented 0\nlocal server -\nsettings read 1 write 1\n",
          "process end\n"},
         {"## Error reported:"}},
        {"a failing run reports its error before the process end event",
         {"fail"},
         "exit 1",
         {"## Error reported:\n0 Error [TBStartupTestProgram/Error.Run.Failed]\nArgument #1 [as "
          "asked]\nprocess end\n"},
         {}},
        {"an option without its value is an argument",
         {"x", "-Locale"},
         "exit 0",
         {"argument [x]\nargument [-Locale]\nprocess arguments 2\n"},
         {}},
        {"a credential with two values is three arguments",
         {"-credential", "http://h/", "u"},
         "exit 0",
         {"argument [-credential]\nargument [http://h/]\nargument [u]\nprocess arguments 3\n",
          "credentials []"},
         {}},
        {"a credential takes three values and leaves the fourth",
         {"-credential", "http://h/", "u", "p", "ok"},
         "exit 0",
         {"argument [ok]\nprocess arguments 1\n", "credentials [http://h/]"},
         {}},
        {"the switches",
         {"-Instrumented", "-TBLocalServer", "-SettingsNoRead", "-SettingsNoWrite", "-Locale", "French",
          "ok"},
         "exit 0",
         {"argument [ok]\nprocess arguments 1\ninstrumented 1\nlocal server true\nsettings read 0 write 0\n"
          "language French\n"},
         {}},
        {"options match exactly",
         {"-instrumented", "ok"},
         "exit 0",
         {"argument [-instrumented]\nargument [ok]\nprocess arguments 2\ninstrumented 0\n"},
         {}},
        {"arguments are decoded from UTF-8",
         {"ok", "Gr\xc3\xbc\xc3\x9f"
                "e"},
         "exit 0",
         {"argument [Gr\xc3\xbc\xc3\x9f"
          "e]\n"},
         {}},
        {"/AnalyzeLog with one text runs the application",
         {"/AnalyzeLog", "only"},
         "exit 0",
         {"argument [/AnalyzeLog]\nargument [only]\n"},
         {}},
        {"/AnalyzeLog of a missing report fails through the tail",
         {"/AnalyzeLog", dir.File("missing.xml"), dir.File("out1.xml")},
         "exit 1",
         {"## Error reported:\n0 "},
         {"argument ["}},
        {"/AnalyzeLog of a report ends the process with 0",
         {"x", "/AnalyzeLog", report, dir.File("out2.xml")},
         "exit 0",
         {},
         {"argument [", "## Error reported:"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(RunProgram(dir, c.arguments, output), c.outcome);
        for (std::string const& text : c.shown)
            EXPECT_NE(output.find(text), std::string::npos) << "missing: " << text << "\nin:\n" << output;
        for (std::string const& text : c.notShown)
            EXPECT_EQ(output.find(text), std::string::npos) << "unexpected: " << text << "\nin:\n" << output;
    }
    // Written by the last case of the loop. An exit code of 0 alone would not show that the report
    // was really read and rewritten.
    TBXmlDom rewritten = ParseFile(dir.File("out2.xml"));
    EXPECT_TRUE(rewritten.name == u"Dump");
    EXPECT_EQ(ChildNames(rewritten), "Time");
}

TEST(TBStartupTest, AnErrorTextIsCutToOneConsoleLine)
{
    TBTestTempDir dir;
    std::string output;
    EXPECT_EQ(RunProgram(dir, {"fail-long"}, output), "exit 1");
    std::string start = "## Error reported:\n0 ";
    size_t from = output.find(start);
    // This newline ends the error text, so the difference below counts the text without it and
    // without the leading "0 ".
    size_t to = output.find("\nprocess end\n");
    ASSERT_NE(from, std::string::npos) << output;
    ASSERT_NE(to, std::string::npos) << output;
    // 1,024 bytes with the terminator.
    EXPECT_EQ(to - (from + start.size()), 1023u);
    // The heading with its newline is 6 + 39 + 1 = 46 characters, so this shows that the cut
    // removed the end of the text, not its start.
    EXPECT_EQ(output.substr(from + start.size(), 46), "Error [TBStartupTestProgram/Error.Run.Failed]\n");
}

TEST(TBStartupTest, AFailureOfAChildGoesToTheFileItsParentReads)
{
    TBTestTempDir dir;
    // The process number keeps test programs running at the same time from sharing a file in /tmp.
    std::string name = "TBStartupTest." + std::to_string(getpid()) + ".fail";
    std::string path = "/tmp/" + name;
    // A file left by an earlier run must not pass for the one this child writes.
    unlink(path.c_str());
    std::string output;
    EXPECT_EQ(RunProgram(dir, {"fail"}, output, name), "exit 1");
    EXPECT_EQ(output.find("## Error reported:"), std::string::npos) << output;
    ASSERT_TRUE(WellFormed(path));
    TBXmlDom list = ParseFile(path);
    unlink(path.c_str());
    EXPECT_TRUE(list.name == u"TBError");
    // Reading the list back into a TBError checks that the id and the argument survive the trip
    // through the file.
    TBError error;
    ASSERT_EQ(error.FromXml(list), 0u);
    ASSERT_EQ(error.GetErrors().GetCount(), 1);
    EXPECT_STREQ(error.GetErrors()[0].id, "Run.Failed");
    ASSERT_EQ(error.GetErrors()[0].args.GetCount(), 1);
    EXPECT_TRUE(error.GetErrors()[0].args[0] == u"as asked");
}

TEST(TBStartupTest, ACrashWritesAReportThatAnalyzeLogReadsBack)
{
    // A plain crash and a stack overflow, each in two variants. Every mode has a new folder, so
    // exactly one report may be found in it.
    for (char const* mode : {"crash", "overflow", "crash-thread", "overflow-thread"})
    {
        SCOPED_TRACE(mode);
        TBTestTempDir dir;
        std::string output;
        // An exit code instead of "signal N" shows that the handler ran to its end and ended the
        // process itself.
        EXPECT_EQ(RunProgram(dir, {mode}, output), "exit 97");
        EXPECT_NE(output.find("\n\n## EXCEPTION ##\n\n"), std::string::npos) << output;
        // Only the last part of this process's data directory is taken and put below the child's
        // XDG_DATA_HOME, because the two processes have different data roots.
        std::string folder =
            TBTestUTF8(TBFilePath(TBTestString(dir.Path())) +
                       TBFilePath::GetApplicationDataDirectory(u"Tallowbrook").GetName() + u"ErrorReports");
        std::vector<std::string> reports = Files(folder);
        ASSERT_EQ(reports.size(), 1u) << folder;
        // Only the length is checked: 36 characters and the 14 of the suffix, 50 in all.
        EXPECT_EQ(reports[0].size(), 36u + strlen(".Exception.xml"));
        std::string path = folder + "/" + reports[0];
        EXPECT_TRUE(WellFormed(path));
        TBXmlDom root = ParseFile(path);
        EXPECT_TRUE(root.attributes.Get(u"ID") == u"Exception");
        // The elements are read by their place below.
        ASSERT_EQ(ChildNames(root), kReportElements);
        EXPECT_TRUE(root.GetChildValue(u"Executable") == u"TBStartupTestProgram");
        EXPECT_GT(root.GetChildValue(u"mem-virtual-size").ToInt(), 0);
        // The entry the program recorded before it crashed.
        TBXmlDom const& log = root.children[5];
        ASSERT_GE(log.children.GetCount(), 1);
        EXPECT_TRUE(log.children[log.children.GetCount() - 1].text == u"started");

        std::string copy = dir.File("analyzed.xml");
        // The second run must accept what the first one wrote. The copy is then compared with the
        // original by its element order, signature and number of log entries.
        EXPECT_EQ(RunProgram(dir, {"/AnalyzeLog", path, copy}, output), "exit 0");
        EXPECT_TRUE(WellFormed(copy));
        TBXmlDom analyzed = ParseFile(copy);
        ASSERT_EQ(ChildNames(analyzed), kReportElements);
        EXPECT_TRUE(analyzed.GetChildValue(u"ExecutableSignature") ==
                    root.GetChildValue(u"ExecutableSignature"));
        EXPECT_TRUE(analyzed.children[5].children.GetCount() == log.children.GetCount());
    }
}

// A report that cannot be finished (here another fault while it is made) leaves no file: an
// empty one would pass for a report that cannot be read.
TEST(TBStartupTest, AReportCutShortLeavesNoFile)
{
    TBTestTempDir dir;
    std::string output;
    // The run ends by the signal itself, not with 97, because the handler never got to its normal
    // end.
    EXPECT_EQ(RunProgram(dir, {"crash-in-report"}, output), "signal " + std::to_string(SIGSEGV)) << output;
    std::string folder =
        TBTestUTF8(TBFilePath(TBTestString(dir.Path())) +
                   TBFilePath::GetApplicationDataDirectory(u"Tallowbrook").GetName() + u"ErrorReports");
    EXPECT_TRUE(Files(folder).empty()) << folder;
}

TEST(TBStartupTest, ACrashOfAChildReplacesItsErrorFile)
{
    TBTestTempDir dir;
    std::string name = "TBStartupTest." + std::to_string(getpid()) + ".crash";
    std::string path = "/tmp/" + name;
    // An existing error list is put there first. If the crash report did not replace it, the root
    // read below would still be TBError and not Dump.
    TBTestWriteFile(path, "<TBError/>");
    std::string output;
    EXPECT_EQ(RunProgram(dir, {"crash"}, output, name), "exit 97");
    ASSERT_TRUE(WellFormed(path));
    TBXmlDom root = ParseFile(path);
    unlink(path.c_str());
    EXPECT_TRUE(root.name == u"Dump");
    EXPECT_EQ(ChildNames(root), kReportElements);
}

// The counterpart of the crash test: with -Instrumented there must be no exit code 97, no
// exception text and no report file.
TEST(TBStartupTest, AnInstrumentedRunLeavesCrashesToTheTools)
{
    TBTestTempDir dir;
    std::string output;
    // Killed by the signal, or ended by a sanitizer's own handler: never the report's code.
    EXPECT_NE(RunProgram(dir, {"-Instrumented", "crash"}, output), "exit 97");
    EXPECT_EQ(output.find("## EXCEPTION ##"), std::string::npos);
    std::string folder =
        TBTestUTF8(TBFilePath(TBTestString(dir.Path())) +
                   TBFilePath::GetApplicationDataDirectory(u"Tallowbrook").GetName() + u"ErrorReports");
    EXPECT_TRUE(Files(folder).empty());
}

// A program that ends its loop at the request exits with 0, unless it says it ended by the
// request: then with 128 + the signal's number, as a shell reports a process the signal ended.
TEST(TBStartupTest, TerminationSignalsEndTheMainLoop)
{
    for (char const* mode : {"loop", "loop-ended"})
        for (int signal : {SIGTERM, SIGINT})
        {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(signal));
            TBTestTempDir dir;
            Child child(dir, {mode});
            // The signal may only be sent after this line of output; one that came before the
            // program was prepared for it could end the process by its default action.
            ASSERT_TRUE(child.ReadUntil("ready\n")) << child.Output();
            child.Signal(signal);
            // With "loop" both signals give 0. With "loop-ended" SIGINT, which is 2, gives 130 and
            // SIGTERM, which is 15, gives 143.
            EXPECT_EQ(child.Finish(),
                      "exit " + std::to_string(std::string(mode) == "loop" ? 0 : 128 + signal));
            EXPECT_NE(child.Output().find("ready\nterminate requested\n"), std::string::npos)
                << child.Output();
            EXPECT_NE(child.Output().find("process end\n"), std::string::npos) << child.Output();
        }
}

TEST(TBStartupTest, RepeatedRunsWithWorkersStillRunningAllExitWithZero)
{
    TBTestTempDir dir;
    // Enough to catch an exit-path race now and then; a soak run raises it.
    const int kRuns = 20;
    // Counting by outcome lets a failure name each other way the runs ended and how often, instead
    // of stopping at the first.
    std::map<std::string, int> outcomes;
    for (int i = 0; i < kRuns; i++)
    {
        std::string output;
        outcomes[RunProgram(dir, {"workers"}, output)]++;
    }
    // Indexing adds the key with a count of 0 if no run ended so; the loop below accepts that
    // entry and reports the others.
    EXPECT_EQ(outcomes["exit 0"], kRuns);
    for (auto const& outcome : outcomes)
        EXPECT_EQ(outcome.first, "exit 0") << outcome.second << " runs";
}

TEST(TBStartupTest, TheAlertHandlerShowsTheFirstTextInABoxTitledError)
{
    // Ends whatever platform an earlier test may have left running, so that Init starts afresh.
    TBPlat::Shutdown();
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
    TBPlat::Test::ClearAlertLog();
    // An error without records shows nothing.
    TBStartup::AlertReportHandler(TBError());
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());

    // Queued before the handler runs, since nobody is there to press the button of a headless box.
    ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(0));
    // Two records are made, yet one box with the text of the first is expected.
    TBError::Set("TB.System.OS/Sources/TBThread.cpp", 1, "Wait.Self");
    TBError::Add("TB.System.OS/Sources/TBMutex.cpp", 2, "Lock.Context");
    TBError error = TBError::GetCurrent();
    TBStartup::AlertReportHandler(error);
    std::vector<TBPlat::Test::AlertRecord> log = TBPlat::Test::AlertLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].spec.title, "Error");
    // The record was made from a path, a line and an id only, so this sentence had to be looked
    // up. The box shows neither the id nor the second record.
    EXPECT_EQ(log[0].spec.text, "A task cannot wait for its own end.");
    EXPECT_EQ(log[0].spec.buttons, std::vector<std::string>{"Ok"});
    // The handler must return with the global lock held, as its caller goes on under it.
    EXPECT_TRUE(TBGlobalLock::IsHeld());
    TBPlat::Shutdown();
}

TEST(TBStartupTest, SettingsAreSavedAtTheEndAndAFailedSaveIsShown)
{
    struct Case
    {
        char const* name;
        bool blocked;
        std::vector<std::string> arguments;
        bool saved;
        bool shown;
    };
    Case const cases[] = {
        {"saved", false, {"settings"}, true, false},
        {"not saved under -SettingsNoWrite", false, {"-SettingsNoWrite", "settings"}, false, false},
        {"a failed save is shown, the result stays", true, {"settings"}, false, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBTestTempDir dir;
        // The same folder the child will work out from its XDG_DATA_HOME, so it can be prepared
        // before the child starts.
        std::string product =
            dir.File(TBTestUTF8(TBFilePath::GetApplicationDataDirectory(u"Tallowbrook").GetName()));
        std::string settings = product + "/Settings";
        if (c.blocked)
        {
            ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + product + "'"), 0);
            // A file where the settings folder belongs.
            TBTestWriteFile(settings, "x");
        }
        std::string output;
        // All cases expect 0: a save that fails at the end is printed but does not change the
        // program's result.
        EXPECT_EQ(RunProgram(dir, c.arguments, output), "exit 0");
        // In the blocked case Settings is a plain file, which Files cannot open as a folder, so
        // the list is empty as expected.
        EXPECT_EQ(!Files(settings).empty(), c.saved) << settings;
        EXPECT_EQ(output.find("## Error reported:") != std::string::npos, c.shown) << output;
    }
}

TEST(TBStartupTest, AFrameworkParentReadsBackTheFailureOrCrashOfItsChild)
{
    struct Case
    {
        char const* mode;
        u32 result;
        int code;
        std::vector<std::string> ids;
    };
    // For "fail" the child's own record comes first and the one added by the waiting parent
    // follows. For "crash" there is only the parent's record, as no list can be read.
    Case const cases[] = {
        {"ok", 0, 0, {}},
        {"fail", 1, 1, {"Run.Failed", "Wait.ProcessExceptionWithReturnCode"}},
        // A crash report in the error file has no error list.
        {"crash", 1, 97, {"Wait.ProcessExceptionErrorFileWithNoContent"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode);
        TBTestTempDir dir;
        TBTList<TBString> environment;
        // Starts from this process's own environment; the three variables set next send the
        // child's data to the temporary folder and keep it headless.
        ASSERT_EQ(TBProcess::GetEnvironment(environment), 0u);
        (void)TBProcess::SetEnvironmentVariable(environment, u"XDG_DATA_HOME", TBTestString(dir.Path()));
        (void)TBProcess::SetEnvironmentVariable(environment, u"TB_PLATFORM", u"headless");
        (void)TBProcess::SetEnvironmentVariable(environment, u"TSAN_OPTIONS",
                                                TBTestString(ChildTsanOptions()));
        TBTList<TBString> arguments;
        arguments.Add(TBTestString(c.mode));
        TBProcess child;
        ASSERT_EQ(child.Start(TBFilePath(TBTestString(TB_STARTUP_TEST_PROGRAM)), arguments, environment,
                              TBFilePath()),
                  0u);
        TBStreamBufferMemory* output = new TBStreamBufferMemory;
        TBObjectDeleteHandler<TBStreamBufferMemory> owner(output);
        // Not a code that any case expects, so the check below proves that Wait filled it in.
        int code = -1;
        // Records from earlier work would spoil the exact count below, so the list must be empty
        // before Wait.
        TBTestClearErrors();
        EXPECT_EQ(child.Wait(code, 0, R<TBStream>(output)), c.result);
        EXPECT_EQ(code, c.code);
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        ASSERT_EQ(size_t(errors.GetCount()), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); i++)
            EXPECT_STREQ(errors[i32(i)].id, c.ids[i].c_str());
        // Built with an explicit size, because the buffer's data need not end in a zero.
        std::string printed(reinterpret_cast<char const*>(output->GetData()), size_t(output->GetSize64()));
        // Handed to the parent, not shown by the child.
        EXPECT_EQ(printed.find("## Error reported:"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("## EXCEPTION ##") != std::string::npos, c.code == 97) << printed;
        std::string reports =
            TBTestUTF8(TBFilePath(TBTestString(dir.Path())) +
                       TBFilePath::GetApplicationDataDirectory(u"Tallowbrook").GetName() + u"ErrorReports");
        // Holds for the crash too: its report went into the parent's error file, not into this
        // folder.
        EXPECT_TRUE(Files(reports).empty());
    }
}
