/*
 * Drives the process class from the parent's side and the child's: starting programs, collecting
 * their output and exit codes, handing error records back, and helpers for environment, file
 * search, build information, statistics and events. The usual path is Start, then Wait, which
 * copies the child's output into a stream and delivers the exit code. A failing child may leave
 * XML records in a file under /tmp named by the TBProcessID variable, and Wait merges them into
 * the current error list. That list, the environment variables and the event source outlive a
 * single test, so tests clear, restore or disconnect what they touch.
 */
#include "TBProcess.h"
#include "TBTimer.h"
#include "TBBuildInfo.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBEventSource.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBThread.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"
#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "TBTestString.h"
#include "TBTestWaitUntil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
// Hands over a bare pointer without a length, so a text with an embedded NUL cannot come through
// whole; the texts used here have none.
TBString T(std::string const& s)
{
    return TBString::FromBytes(s.c_str(), TBString::kEncodingUTF8);
}

TBTList<TBString> List(std::vector<std::string> const& items)
{
    TBTList<TBString> list;
    for (std::string const& item : items)
        list.Add(T(item));
    return list;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so do
// not compile in a function that returns a list. A failure is recorded and the list is returned as
// it stands.
TBTList<TBString> OwnEnvironment()
{
    TBTList<TBString> list;
    EXPECT_EQ(TBProcess::GetEnvironment(list), 0u);
    return list;
}

// Gives the ID of the oldest record, which is the original cause when later calls have added
// context. An empty list gives "", so a comparison fails with a readable message instead of
// reading past the end.
std::string FirstId()
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    return errors.GetCount() ? errors[0].id : "";
}

// Runs "/bin/sh -c script" to its end; the output is gathered in a memory stream.
struct ShellRun
{
    // Both results start as failure (0 means success) and the code as -1, so a run that stops
    // early cannot pass for a successful one.
    u32 started = 1;
    u32 waited = 1;
    int code = -1;
    std::string output;
};

// The "sh" after the script becomes $0 of the shell, so the texts in more start at $1. A timeoutMs
// of 0 sets no limit. If Start fails, the run comes back at once, with waited still 1 and no
// output.
ShellRun RunShell(std::string const& script, u32 timeoutMs = 0, std::vector<std::string> const& more = {})
{
    ShellRun run;
    TBProcess process;
    std::vector<std::string> arguments = {"-c", script, "sh"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    run.started = process.Start(u"/bin/sh", List(arguments), OwnEnvironment(), TBFilePath());
    if (run.started)
        return run;
    TBObjectDeleteHandler<TBStreamBufferMemory> buffer(new TBStreamBufferMemory);
    run.waited = process.Wait(run.code, timeoutMs, R<TBStream>(buffer.Get()));
    run.output = TBTestBytes(*buffer.Get());
    return run;
}

// Records the size of every write.
class ChunkRecorder : public TBStream
{
public:
    using TBStream::Read;
    using TBStream::Write;
    // Reports success with zero bytes, which readers take as the end of the stream; the tests use
    // this class for writing.
    u32 Read(void*, u32, u32* got) override
    {
        *got = 0;
        return 0;
    }
    u32 Write(void const* buffer, u32 count) override
    {
        // Keeps sizes and content apart: the sizes show how Wait cuts up the output, the joined
        // bytes show that nothing was lost or reordered.
        sizes.push_back(count);
        bytes.append(static_cast<char const*>(buffer), count);
        return 0;
    }
    std::vector<u32> sizes;
    std::string bytes;
};

// Descriptors a started program may inherit: the standard ones and every open descriptor
// of this process that lacks close-on-exec (a test runner may hand some down).
std::set<std::string> InheritableDescriptors()
{
    // The standard descriptors are listed up front because a started program has them whatever
    // flags this process set on its own.
    std::set<std::string> fds = {"0", "1", "2"};
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return fds;
    while (dirent* entry = readdir(dir))
    {
        int fd = atoi(entry->d_name);
        // The "." and ".." entries have to go because atoi turns them into 0. The descriptor that
        // opendir itself uses is skipped too, as it is gone after closedir.
        if (entry->d_name[0] == '.' || fd == dirfd(dir))
            continue;
        // fcntl gives -1 if the descriptor is no longer open; such an entry is left out rather
        // than having its flags read from -1, where each bit is set.
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fds.insert(entry->d_name);
    }
    closedir(dir);
    return fds;
}

} // namespace

TEST(TBProcessTest, ExitCodesAndSignals)
{
    // A normal end gives the exit status, 0 to 255. An end by signal gives 1000 plus the signal
    // number: SIGTERM is 15 and gives 1015, SIGINT is 2 and gives 1002. The two ranges cannot
    // overlap, so a caller can tell "exit 15" from a SIGTERM. In the scripts, $$ is the shell's
    // own process ID.
    struct Case
    {
        char const* script;
        u32 timeoutMs;
        int code;
    } const cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 0, 3},
        {"exit 255", 0, 255},
        {"kill -TERM $$", 0, 1015},
        {"kill -INT $$", 0, 1002},
        {"kill -KILL $$", 0, TBProcess::kCodeKilled},
        // The time limit kills the child: the code of SIGKILL.
        {"exec sleep 60", 200, TBProcess::kCodeKilled},
        // A limit that is not reached changes nothing.
        {"exit 4", 60000, 4},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.script);
        // Records left by earlier tests or cases would spoil the count of 0 checked at the end of
        // the case.
        TBError::GetCurrent().GetErrors().RemoveAll();
        ShellRun run = RunShell(c.script, c.timeoutMs);
        ASSERT_EQ(run.started, 0u);
        // The exit code alone never makes the wait fail.
        EXPECT_EQ(run.waited, 0u);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    }
}

TEST(TBProcessTest, TimeLimitEndsWaitEvenWhenAGrandchildHoldsThePipe)
{
    u64 before = TBTimer::GetMilliseconds();
    // The background sleep keeps the pipe's write end open long after the child is killed.
    ShellRun run = RunShell("sleep 60 & exec sleep 60", 300);
    ASSERT_EQ(run.started, 0u);
    EXPECT_EQ(run.waited, 0u);
    EXPECT_EQ(run.code, TBProcess::kCodeKilled);
    // The bound lies between the 300 ms limit and the 60 s sleep. A Wait that read on to the end
    // of the pipe would return only when the background sleep ends and miss it, while a slow
    // machine still has ample room.
    EXPECT_LT(TBTimer::GetMilliseconds() - before, 30000u);
}

TEST(TBProcessTest, WaitWithoutChildAndKillAfterEnd)
{
    TBProcess process;
    // Starts at a value that Wait must overwrite, so the 0 checked below shows that Wait sets the
    // code even when there is no child.
    int code = 7;
    EXPECT_EQ(process.Wait(code, 0, R<TBStream>()), 0u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(process.Kill(), 0u);
    EXPECT_EQ(process.GetProcessID(), -1);
    EXPECT_TRUE(process.GetKey().IsNull());

    ASSERT_EQ(process.Start(u"/bin/true", TBTList<TBString>(), OwnEnvironment(), TBFilePath()), 0u);
    EXPECT_GT(process.GetProcessID(), 0);
    EXPECT_FALSE(process.GetKey().IsNull());
    EXPECT_EQ(process.Wait(code, 0, R<TBStream>()), 0u);
    EXPECT_EQ(code, 0);
    // Wait has reaped the child, so the object is back in its state without a process, and the
    // next Wait again reports success with code 0.
    EXPECT_EQ(process.GetProcessID(), -1);
    // Waiting again finds no child.
    code = 5;
    EXPECT_EQ(process.Wait(code, 0, R<TBStream>()), 0u);
    EXPECT_EQ(code, 0);
}

TEST(TBProcessTest, KillFromAnotherReferenceEndsTheWait)
{
    TBProcess process;
    // The exec replaces the shell with sleep, so the signal hits the process that holds the pipe.
    // Without it the sleep could live on as a grandchild and keep the write end open.
    ASSERT_EQ(process.Start(u"/bin/sh", List({"-c", "echo started; exec sleep 60"}), OwnEnvironment(),
                            TBFilePath()),
              0u);
    // The signal may arrive before the shell has run echo, which is why the output is not
    // compared. Kill does not collect the child; the Wait below still does that and gets the code.
    EXPECT_EQ(process.Kill(), 0u);
    int code = 0;
    TBObjectDeleteHandler<TBStreamBufferMemory> out(new TBStreamBufferMemory);
    EXPECT_EQ(process.Wait(code, 0, R<TBStream>(out.Get())), 0u);
    EXPECT_EQ(code, TBProcess::kCodeKilled);
}

// A missing program and a missing working folder both show up as a failed Start, not as an odd
// exit code from Wait. After the failure there is no process ID, and the same object can be used
// for another Start.
TEST(TBProcessTest, StartFailuresAreReportedByStart)
{
    TBProcess process;
    EXPECT_EQ(process.Start(u"/nonexistent/program", TBTList<TBString>(), OwnEnvironment(), TBFilePath()),
              1u);
    EXPECT_EQ(FirstId(), "Start.fork");
    EXPECT_EQ(process.GetProcessID(), -1);

    EXPECT_EQ(process.Start(u"/bin/true", TBTList<TBString>(), OwnEnvironment(), u"/nonexistent/folder"), 1u);
    EXPECT_EQ(FirstId(), "Start.fork");

    // A second Start is refused while the first child has not been waited for. The refusal leaves
    // that child alone: the Wait at the end still collects its code 0.
    ASSERT_EQ(process.Start(u"/bin/true", TBTList<TBString>(), OwnEnvironment(), TBFilePath()), 0u);
    EXPECT_EQ(process.Start(u"/bin/true", TBTList<TBString>(), OwnEnvironment(), TBFilePath()), 1u);
    // Nothing here clears the list after the earlier failures, yet the new ID is at index 0: a
    // failing Start replaces older records instead of adding to them.
    EXPECT_EQ(FirstId(), "Start.AlreadyStarted");
    int code = -1;
    EXPECT_EQ(process.Wait(code, 0, R<TBStream>()), 0u);
    EXPECT_EQ(code, 0);
}

TEST(TBProcessTest, ArgumentsWorkingDirectoryAndLongTexts)
{
    TBTestTempDir dir;
    // Far beyond any fixed buffer, with characters outside ASCII.
    std::string longText(10000, 'x');
    // Adds a two-byte and a three-byte UTF-8 character, which makes 10,005 bytes. With "sh -c
    // script" the next argument is $0, so the long text is printed first and "second" arrives as
    // $1.
    longText += "\xC3\xA9\xE2\x82\xAC";
    TBProcess process;
    ASSERT_EQ(process.Start(u"/bin/sh",
                            List({"-c", "printf '%s|%s|' \"$0\" \"$1\"; pwd", longText, "second"}),
                            OwnEnvironment(), T(dir.Path())),
              0u);
    TBObjectDeleteHandler<TBStreamBufferMemory> out(new TBStreamBufferMemory);
    int code = -1;
    ASSERT_EQ(process.Wait(code, 0, R<TBStream>(out.Get())), 0u);
    EXPECT_EQ(code, 0);
    char real[PATH_MAX];
    // The inherited PWD variable does not name this folder, so the shell asks the system and
    // prints a path with links resolved. The expected path must be resolved as well, or the test
    // would fail where the temporary folder lies behind a link.
    ASSERT_NE(realpath(dir.Path().c_str(), real), nullptr);
    EXPECT_EQ(TBTestBytes(*out.Get()), longText + "|second|" + real + "\n");
}

TEST(TBProcessTest, TheChildReadsTheGivenStandardInput)
{
    TBTestTempDir dir;
    std::string const path = dir.Path() + "/input";
    {
        std::ofstream file(path);
        file << "given input\n";
    }
    // With close-on-exec the child does not also inherit this descriptor under its own number; it
    // gets the file just as its standard input.
    int const input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    // The child gets the same open file: it reads on where the parent left off.
    char skipped[6];
    // Takes the 6 bytes "given " of the 12 in the file. The read position belongs to the open
    // file, not to the descriptor, so cat starts at byte 6 and prints "input\n".
    ASSERT_EQ(read(input, skipped, sizeof skipped), ssize_t(sizeof skipped));
    TBProcess process;
    ASSERT_EQ(process.Start(u"/bin/cat", TBTList<TBString>(), OwnEnvironment(), TBFilePath(), input), 0u);
    TBObjectDeleteHandler<TBStreamBufferMemory> out(new TBStreamBufferMemory);
    int code = -1;
    ASSERT_EQ(process.Wait(code, 0, R<TBStream>(out.Get())), 0u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TBTestBytes(*out.Get()), "input\n");
    close(input);
}

TEST(TBProcessTest, ChildEnvironmentHasExactlyOneProcessID)
{
    for (bool preset : {false, true})
    {
        SCOPED_TRACE(preset ? "replaced" : "added");
        // The entries are out of order on purpose: this is what tells a sorted list from one that
        // kept its order in the output of env.
        TBTList<TBString> environment = List({"ZZZ=last", "AAA=first", "PATH=/usr/bin:/bin"});
        if (preset)
            environment.Add(u"TBProcessID=stale");
        TBProcess process;
        ASSERT_EQ(process.Start(u"/usr/bin/env", TBTList<TBString>(), environment, TBFilePath()), 0u);
        TBObjectDeleteHandler<TBStreamBufferMemory> out(new TBStreamBufferMemory);
        int code = -1;
        ASSERT_EQ(process.Wait(code, 0, R<TBStream>(out.Get())), 0u);
        EXPECT_EQ(code, 0);
        TBString key;
        // The key can still be read after Wait, unlike the process ID, which is -1 by then. Its
        // text is the value the child saw in TBProcessID; in the preset case it has taken the
        // place of "stale".
        process.GetKey().ToString(key);
        ASSERT_EQ(key.GetLength(), TBKey::kTextLength);
        std::string expected = "TBProcessID=" + TBTestUTF8(key) + "\n";
        // Added: the whole list sorted; replaced: the list's own order.
        if (preset)
            expected = "ZZZ=last\nAAA=first\nPATH=/usr/bin:/bin\n" + expected;
        else
            expected = "AAA=first\nPATH=/usr/bin:/bin\n" + expected + "ZZZ=last\n";
        EXPECT_EQ(TBTestBytes(*out.Get()), expected);
    }
}

TEST(TBProcessTest, OutputGoesInChunksOfAtMostSixteenBytes)
{
    // The lines come to 1,690 bytes: 10 of 7, 90 of 8 and 100 of 9. With at most 16 bytes in a
    // write, Wait needs at least 106 writes, so the limit is exercised many times.
    std::string expected;
    for (int i = 0; i < 200; i++)
        expected += "line " + std::to_string(i) + "\n";
    TBProcess process;
    ASSERT_EQ(process.Start(u"/bin/sh",
                            List({"-c", "i=0; while [ $i -lt 200 ]; do echo line $i; i=$((i+1)); done"}),
                            OwnEnvironment(), TBFilePath()),
              0u);
    ChunkRecorder* recorder = new ChunkRecorder;
    TBObjectDeleteHandler<ChunkRecorder> owner(recorder);
    int code = -1;
    ASSERT_EQ(process.Wait(code, 0, R<TBStream>(recorder)), 0u);
    EXPECT_EQ(recorder->bytes, expected);
    ASSERT_FALSE(recorder->sizes.empty());
    for (u32 size : recorder->sizes)
        EXPECT_LE(size, 16u);
}

TEST(TBProcessTest, StandardErrorIsCapturedToo)
{
    ShellRun run = RunShell("echo out; echo err >&2");
    ASSERT_EQ(run.started, 0u);
    // The comparison includes the order: the shell writes to standard output first and to standard
    // error second, and both must arrive in that sequence in the one stream.
    EXPECT_EQ(run.output, "out\nerr\n");
}

TEST(TBProcessTest, FailingOutputStreamFailsTheWaitAtOnce)
{
    // Lives on the heap so that the test decides when the destructor runs, namely while the child
    // has not been waited for successfully.
    TBProcess* process = new TBProcess;
    ASSERT_EQ(process->Start(u"/bin/sh", List({"-c", "echo a long enough output line"}), OwnEnvironment(),
                             TBFilePath()),
              0u);
    TBObjectDeleteHandler<TBTestFailingWriter> failing(new TBTestFailingWriter(1));
    int code = -1;
    EXPECT_EQ(process->Wait(code, 0, R<TBStream>(failing.Get())), 1u);
    // The stream's own error is the first record, so the caller learns the cause and not merely
    // that the wait failed.
    EXPECT_EQ(FirstId(), "Test.WriteFailed");
    // The child is still there; deleting the process reaps it.
    EXPECT_GT(process->GetProcessID(), 0);
    delete process;
}

TEST(TBProcessTest, SlowChildDoesNotHoldAnotherChildsPipe)
{
    // Taken before the first Start. If Start left a pipe end open here without close-on-exec, a
    // later snapshot would count it as inheritable and hide the very leak this test looks for.
    std::set<std::string> inheritable = InheritableDescriptors();
    TBProcess slow;
    ASSERT_EQ(slow.Start(u"/bin/sh", List({"-c", "exec sleep 60"}), OwnEnvironment(), TBFilePath()), 0u);
    u64 before = TBTimer::GetMilliseconds();
    TBProcess fast;
    // The child lists its own descriptors.
    ASSERT_EQ(fast.Start(u"/bin/ls", List({"/proc/self/fd"}), OwnEnvironment(), TBFilePath()), 0u);
    // The children on both sides of fast matter. One started earlier has a pipe that fast could
    // inherit and list; one started later could inherit fast's pipe and hold its write end. In
    // that case the Wait on fast would see no end of output for 60 seconds and miss the 30 second
    // bound.
    TBProcess later;
    ASSERT_EQ(later.Start(u"/bin/sh", List({"-c", "exec sleep 60"}), OwnEnvironment(), TBFilePath()), 0u);
    TBObjectDeleteHandler<TBStreamBufferMemory> out(new TBStreamBufferMemory);
    int code = -1;
    ASSERT_EQ(fast.Wait(code, 0, R<TBStream>(out.Get())), 0u);
    EXPECT_EQ(code, 0);
    EXPECT_LT(TBTimer::GetMilliseconds() - before, 30000u);
    // Besides what it inherits, ls has only the folder it opened itself: no pipe of the other
    // children, nor the read end of its own.
    std::istringstream lines(TBTestBytes(*out.Get()));
    // Written to a pipe, ls puts one name on a line, and reading by words gives the descriptor
    // numbers as texts, the same form the set holds.
    std::string fd;
    std::vector<std::string> extra;
    while (lines >> fd)
    {
        if (inheritable.count(fd) == 0)
            extra.push_back(fd);
    }
    EXPECT_LE(extra.size(), 1u) << TBTestBytes(*out.Get());
    // Both sleepers are killed before either is waited for; without that, each Wait would last for
    // the rest of its 60 seconds.
    EXPECT_EQ(slow.Kill(), 0u);
    EXPECT_EQ(later.Kill(), 0u);
    EXPECT_EQ(slow.Wait(code, 0, R<TBStream>(out.Get())), 0u);
    EXPECT_EQ(code, TBProcess::kCodeKilled);
    EXPECT_EQ(later.Wait(code, 0, R<TBStream>(out.Get())), 0u);
    EXPECT_EQ(code, TBProcess::kCodeKilled);
}

// ---- The child's error file ----

class TBProcessErrorFileTest : public ::testing::Test
{
protected:
    // Runs a child that copies source (or runs script) and ends with exit code 5.
    ShellRun Run(std::string const& script)
    {
        // The tests check the exact records that Wait leaves, so the list must be empty
        // beforehand. This also drops records a test made while preparing its source file.
        TBError::GetCurrent().GetErrors().RemoveAll();
        ShellRun run;
        TBProcess process;
        // The script finds the test folder as $1, and the appended "exit 5" fixes the code
        // whatever the script's last command returned.
        run.started = process.Start(u"/bin/sh", List({"-c", script + "; exit 5", "sh", m_dir.Path()}),
                                    OwnEnvironment(), TBFilePath());
        if (run.started)
            return run;
        // The key is null until Start has succeeded, so the path can be worked out only from here
        // on. It is the same path the scripts write as /tmp/$TBProcessID.
        TBString key;
        process.GetKey().ToString(key);
        m_errorFile = "/tmp/" + TBTestUTF8(key);
        TBObjectDeleteHandler<TBStreamBufferMemory> out(new TBStreamBufferMemory);
        run.waited = process.Wait(run.code, 0, R<TBStream>(out.Get()));
        return run;
    }
    bool ErrorFileLeft() const
    {
        struct stat st;
        // Uses lstat so that a link counts as left behind even if its target is missing; stat
        // would follow the link and report nothing there.
        return lstat(m_errorFile.c_str(), &st) == 0;
    }
    void WriteSource(std::string const& name, std::string const& bytes)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a child gets to copy it.
        std::ofstream(m_dir.File(name), std::ios::binary) << bytes;
    }

    TBTestTempDir m_dir;
    std::string m_errorFile;
};

TEST_F(TBProcessErrorFileTest, RecordsOfTheChildComeBackWithTheExitCode)
{
    TBError child;
    // Set begins a new list and Add appends to it, so the child's file holds two records, the
    // cause first and its context second.
    TBError::Set("Child/TBChild.cpp", 12, "Work.Failed") << u"first" << u"second";
    TBError::Add("Child/TBChild.cpp", 20, "Outer.Context");
    child = TBError::GetCurrent();
    TBXmlDom dom;
    ASSERT_EQ(child.ToXml(dom), 0u);
    TBStreamBufferMemory text;
    ASSERT_EQ(TBXmlParser::Write(dom, text, TBXmlParser::kLayoutIndented, true), 0u);
    WriteSource("error.xml", TBTestBytes(text));

    ShellRun run = Run("cp \"$1/error.xml\" /tmp/$TBProcessID");
    ASSERT_EQ(run.started, 0u);
    // Records from the child make Wait return 1, but the exit code is delivered all the same. A
    // caller must not take a failed Wait to mean that the code is unset.
    EXPECT_EQ(run.waited, 1u);
    EXPECT_EQ(run.code, 5);
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    ASSERT_EQ(errors.GetCount(), 3);
    EXPECT_STREQ(errors[0].id, "Work.Failed");
    EXPECT_STREQ(errors[0].source, "Child/TBChild.cpp");
    EXPECT_EQ(errors[0].line, 12);
    ASSERT_EQ(errors[0].args.GetCount(), 2);
    EXPECT_EQ(errors[0].args[1], u"second");
    EXPECT_STREQ(errors[1].id, "Outer.Context");
    // Wait appends its own record after the child's two, which makes three, with the exit code as
    // its argument. The child's original cause stays at index 0.
    EXPECT_STREQ(errors[2].id, "Wait.ProcessExceptionWithReturnCode");
    ASSERT_EQ(errors[2].args.GetCount(), 1);
    EXPECT_EQ(errors[2].args[0], u"5");
    EXPECT_FALSE(ErrorFileLeft());
}

TEST_F(TBProcessErrorFileTest, FileWithoutRecordsFailsWithNoContent)
{
    // The sources differ in where reading stops: the first is well-formed XML with another root,
    // the second has the right root but no record, the third breaks off inside a tag. With the
    // empty and the oversized file they lead to the same single error.
    WriteSource("dump.xml", "<?xml version='1.0'?><Dump><Reason>SIGSEGV</Reason></Dump>");
    WriteSource("list.xml", "<TBError></TBError>");
    WriteSource("broken.xml", "<TBError><Error ID=");
    struct Case
    {
        char const* name;
        std::string script;
    } const cases[] = {
        {"empty", ": > /tmp/$TBProcessID"},
        {"crash report", "cp \"$1/dump.xml\" /tmp/$TBProcessID"},
        {"empty list", "cp \"$1/list.xml\" /tmp/$TBProcessID"},
        {"unparsable", "cp \"$1/broken.xml\" /tmp/$TBProcessID"},
        // Beyond what is read of an error file (16 MB).
        {"oversized", "head -c 17000000 /dev/zero > /tmp/$TBProcessID"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShellRun run = Run(c.script);
        ASSERT_EQ(run.started, 0u);
        EXPECT_EQ(run.waited, 1u);
        EXPECT_EQ(run.code, 5);
        // Exactly one record is expected, so a parse failure on the way must not leave a record of
        // its own next to the one that Wait reports.
        ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
        EXPECT_EQ(FirstId(), "Wait.ProcessExceptionErrorFileWithNoContent");
        EXPECT_EQ(TBError::GetCurrent().GetErrors()[0].args[0], u"5");
        EXPECT_FALSE(ErrorFileLeft());
    }
}

TEST_F(TBProcessErrorFileTest, LinkInPlaceOfTheFileIsNeitherFollowedNorItsTargetDeleted)
{
    // The link's target holds a valid record. If Wait followed the link, it would return 1 and
    // "Not.Mine" would appear in the list; that makes the 0 and the empty list below meaningful.
    TBError::Set("Other/TBOther.cpp", 1, "Not.Mine");
    TBXmlDom dom;
    ASSERT_EQ(TBError::GetCurrent().ToXml(dom), 0u);
    TBStreamBufferMemory text;
    ASSERT_EQ(TBXmlParser::Write(dom, text, TBXmlParser::kLayoutCompact, true), 0u);
    WriteSource("target.xml", TBTestBytes(text));

    ShellRun run = Run("ln -s \"$1/target.xml\" /tmp/$TBProcessID");
    ASSERT_EQ(run.started, 0u);
    EXPECT_EQ(run.waited, 0u);
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    // The link itself is removed, while the comparison after this shows that the target still has
    // its bytes.
    EXPECT_FALSE(ErrorFileLeft());
    EXPECT_EQ(TBTestReadFile(m_dir.File("target.xml")), TBTestBytes(text));
}

TEST_F(TBProcessErrorFileTest, FifoInPlaceOfTheFileDoesNotBlock)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and none comes here. Run
    // sets no time limit, so a blocking open inside Wait would hang the test instead of failing
    // it.
    ShellRun run = Run("mkfifo /tmp/$TBProcessID");
    ASSERT_EQ(run.started, 0u);
    EXPECT_EQ(run.waited, 0u);
    EXPECT_EQ(run.code, 5);
    EXPECT_FALSE(ErrorFileLeft());
}

TEST_F(TBProcessErrorFileTest, NoFileMeansTheExitCodeAlone)
{
    // The script writes no file, so a nonzero exit code stands alone: Wait returns 0 and adds no
    // record. It is then up to the caller to look at the code.
    ShellRun run = Run("true");
    ASSERT_EQ(run.started, 0u);
    EXPECT_EQ(run.waited, 0u);
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST(TBProcessChildSideTest, ErrorFilePathComesFromTheVariable)
{
    // The variable's value becomes a file name directly under /tmp. An unset or empty variable and
    // values that would lead out of that folder give an empty path.
    struct Case
    {
        char const* value;
        char const* path;
    } const cases[] = {
        {nullptr, ""},
        {"", ""},
        {"0b6a1c1e-2f00-4d53-9a55-5b1d1e0a9f42", "/tmp/0b6a1c1e-2f00-4d53-9a55-5b1d1e0a9f42"},
        {"../etc/passwd", ""},
        {"..", ""},
    };
    char const* saved = getenv("TBProcessID");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv or
    // unsetenv has run.
    std::string keep = saved ? saved : "";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("TBProcessID", c.value, 1);
        else
            unsetenv("TBProcessID");
        EXPECT_EQ(TBTestUTF8(TBProcess::GetErrorFilePath()), c.path);
    }
    // Tests saved rather than the copied text, so a variable that was unset before becomes unset
    // again and not merely empty.
    if (saved)
        setenv("TBProcessID", keep.c_str(), 1);
    else
        unsetenv("TBProcessID");
}

TEST(TBProcessChildSideTest, WrittenErrorFileIsPrivateAndReadBackByTheParent)
{
    TBTestTempDir dir;
    // This test program plays the child: it writes the file under a name of its own choosing,
    // as a child started by a framework parent would.
    TBKey key;
    key.Generate();
    TBString keyText;
    key.ToString(keyText);
    std::string name = TBTestUTF8(keyText);
    char const* saved = getenv("TBProcessID");
    std::string keep = saved ? saved : "";
    setenv("TBProcessID", name.c_str(), 1);

    TBError::Set("Child/TBChild.cpp", 3, "Child.Failed") << u"why";
    TBXmlDom dom;
    ASSERT_EQ(TBError::GetCurrent().ToXml(dom), 0u);
    // With the current list emptied, the record read back below can only have come from the
    // document passed to WriteErrorFile.
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(TBProcess::WriteErrorFile(dom), 0u);
    std::string path = "/tmp/" + name;
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TBXmlDom back;
    std::string bytes = TBTestReadFile(path);
    // rfind with position 0 looks at the start of the text alone, so this checks that the file
    // begins with an XML declaration.
    EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
    TBStreamBufferConst stream(bytes.data(), u32(bytes.size()));
    ASSERT_EQ(TBXmlParser::Parse(stream, back), 0u);
    TBError read;
    ASSERT_EQ(read.FromXml(back), 0u);
    ASSERT_EQ(read.GetErrors().GetCount(), 1);
    EXPECT_STREQ(read.GetErrors()[0].id, "Child.Failed");
    // Frees the name: symlink fails if the path already exists.
    unlink(path.c_str());

    // A link planted under the name is not written through.
    std::string target = dir.File("victim");
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    // The write must fail as a whole. The ID shows that it stopped at opening the file, and the
    // target's unchanged text shows that nothing went through the link.
    EXPECT_EQ(TBProcess::WriteErrorFile(dom), 1u);
    EXPECT_EQ(FirstId(), "WriteErrorFile.open");
    EXPECT_EQ(TBTestReadFile(target), "keep");
    unlink(path.c_str());

    unsetenv("TBProcessID");
    EXPECT_EQ(TBProcess::WriteErrorFile(dom), 1u);
    EXPECT_EQ(FirstId(), "WriteErrorFile.NoParent");
    // No else branch is needed, since the variable has already been unset above.
    if (saved)
        setenv("TBProcessID", keep.c_str(), 1);
}

// ---- Arguments and environment ----

TEST(TBProcessTest, ArgumentsRoundTrip)
{
    TBTList<TBString> list;
    // The empty last argument is there because it is easily lost; it has to come back as a third,
    // empty entry.
    TBProcess::SetArguments(List({"/cm-ws", "Dev_1", ""}));
    EXPECT_EQ(TBProcess::GetArguments(list), 0u);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[1], u"Dev_1");
    EXPECT_TRUE(list[2].IsEmpty());
    TBProcess::SetArguments(TBTList<TBString>());
    // The list still holds three entries from the first call, so a count of 0 shows that
    // GetArguments replaces the content instead of appending.
    EXPECT_EQ(TBProcess::GetArguments(list), 0u);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(TBProcessTest, EnvironmentHelpers)
{
    // The value contains a "=" itself, so name and value must be split at the first one, and its
    // non-ASCII character must survive the conversion.
    setenv("TB_PROCESS_TEST", "v\xC3\xA9=x", 1);
    TBTList<TBString> own = OwnEnvironment();
    TBString value;
    TBProcess::GetEnvironmentVariable(value, own, u"TB_PROCESS_TEST");
    EXPECT_EQ(TBTestUTF8(value), "v\xC3\xA9=x");
    unsetenv("TB_PROCESS_TEST");

    // "AB" stands before "A", so a lookup that compares just the beginning of an entry would
    // return "prefix" for "A". The second "A" entry shows that the first match wins. Names that
    // are absent or empty give an empty value.
    TBTList<TBString> list = List({"B=2", "AB=prefix", "A=1", "A=second"});
    struct Case
    {
        char16_t const* name;
        char16_t const* value;
    } const lookups[] = {{u"A", u"1"}, {u"B", u"2"}, {u"AB", u"prefix"}, {u"C", u""}, {u"", u""}};
    for (Case const& c : lookups)
    {
        TBProcess::GetEnvironmentVariable(value, list, c.name);
        EXPECT_EQ(value, c.value) << TBTestUTF8(c.name);
    }
    // Replacing keeps the order; only the first entry changes.
    EXPECT_EQ(TBProcess::SetEnvironmentVariable(list, u"A", u"9"), 0u);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[2], u"A=9");
    EXPECT_EQ(list[3], u"A=second");
    // Adding sorts the whole list.
    EXPECT_EQ(TBProcess::SetEnvironmentVariable(list, u"AA", u"new"), 0u);
    std::vector<std::string> sorted;
    for (int i = 0; i < list.GetCount(); i++)
        sorted.push_back(TBTestUTF8(list[i]));
    EXPECT_EQ(sorted, (std::vector<std::string>{"A=9", "A=second", "AA=new", "AB=prefix", "B=2"}));
}

// ---- Searching and build information ----

TEST(TBProcessSearchTest, FindsEveryOccurrenceThatANaiveRestartMisses)
{
    // found is the offset of the match from the start of the data, even when start is not 0: "abc"
    // in "abcabc" from 1 gives 3. For "aab" in "aaab" the comparison fails at offset 2; a search
    // that began afresh behind that byte would miss the match at 1. An empty pattern matches at
    // start itself.
    struct Case
    {
        std::string data;
        std::string pattern;
        u32 start;
        u32 result;
        u32 found;
    } const cases[] = {
        // (Not the build element's tags: this program's own file must hold them only once.)
        {"xx<<TAG>yy", "<TAG>", 0, 0, 3}, {"aaab", "aab", 0, 0, 1},   {"abababc", "ababc", 0, 0, 2},
        {"pattern", "pattern", 0, 0, 0},  {"abcabc", "abc", 1, 0, 3}, {"abcabc", "abc", 4, 1, 4},
        {"abc", "abcd", 0, 1, 0},         {"", "a", 0, 1, 0},         {"abc", "", 2, 0, 2},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.data + " / " + c.pattern);
        TBStreamBufferConst stream(c.data.data(), u32(c.data.size()));
        u32 found = 12345;
        u32 result = TBProcess::SearchInFile(stream, (u8 const*)c.pattern.data(), int(c.pattern.size()),
                                             c.start, found);
        EXPECT_EQ(result, c.result);
        // On failure the offset is not checked, so the found values in the failing cases mean
        // nothing.
        if (result == 0)
        {
            EXPECT_EQ(found, c.found);
        }
    }
}

TEST(TBProcessSearchTest, PatternLengthLimitAndBufferBoundaries)
{
    // A 1,024-byte pattern that straddles the read buffers at 4,096 and 8,192.
    std::string pattern;
    for (int i = 0; i < TBProcess::kMaxPatternLength; i++)
        pattern += char('a' + i % 7);
    // A false start comes first: 1,000 pattern bytes from 3,996 on cross offset 4,096 and then
    // break off at the "!". The search has to drop a long partial match that began in the buffer
    // before.
    std::string data(4096 - 100, '.');
    data += pattern.substr(0, 1000) + "!";
    // Fills up to 8,182, ten bytes short of 8,192. The real match therefore begins in one buffer
    // and ends in the next, and 8,182 is the offset expected.
    data += std::string(8192 - data.size() - 10, '.');
    u32 expected = u32(data.size());
    data += pattern + std::string(50, '.');
    TBStreamBufferConst stream(data.data(), u32(data.size()));
    u32 found = 0;
    ASSERT_EQ(TBProcess::SearchInFile(stream, (u8 const*)pattern.data(), int(pattern.size()), 0, found), 0u);
    EXPECT_EQ(found, expected);

    // One byte over the limit, 1,025 in all. It is refused with its length as the error's argument
    // instead of being cut to fit.
    std::string tooLong = pattern + "x";
    EXPECT_EQ(TBProcess::SearchInFile(stream, (u8 const*)tooLong.data(), int(tooLong.size()), 0, found), 1u);
    EXPECT_EQ(FirstId(), "SearchInFile.PatternTooLong");
    EXPECT_EQ(TBError::GetCurrent().GetErrors()[0].args[0], u"1025");
}

namespace
{
// Puts the tag together at run time so that the finished tag does not stand as a literal in this
// program's file, which the build information tests search. "</%s>" becomes "</TBMN>", well within
// the 32 bytes.
std::string Tag(char const* format)
{
    char text[32];
    snprintf(text, sizeof text, format, "TBMN");
    return text;
}
} // namespace

TEST(TBProcessBuildInfoTest, RunningProgramAndOtherExecutables)
{
    TBString version;
    ASSERT_EQ(TBProcess::GetVersion(version), 0u);
    EXPECT_EQ(version, TBBuildInfo::GetValue(u"Version"));
    EXPECT_FALSE(version.IsEmpty());
    TBString viaPath;
    // Given the running program's own path, the result must equal that of the call without a path.
    ASSERT_EQ(TBProcess::GetVersion(viaPath, TBFilePath::GetExecutablePath()), 0u);
    EXPECT_EQ(viaPath, version);

    TBTestTempDir dir;
    // The running program under another name: read from its file.
    std::string link = dir.File("copy");
    ASSERT_EQ(symlink(TBFilePath::GetExecutablePath().ToUTF8().c_str(), link.c_str()), 0);
    TBString fromFile, workspace;
    ASSERT_EQ(TBProcess::GetVersion(fromFile, T(link)), 0u);
    EXPECT_EQ(fromFile, version);
    ASSERT_EQ(TBProcess::GetWorkspace(workspace, T(link)), 0u);
    EXPECT_EQ(workspace, TBBuildInfo::GetValue(u"Workspace"));

    // An executable whose fragment follows a stray "<" and lacks a workspace.
    std::string other = dir.File("other");
    // The length of 7 is needed because the text contains NUL bytes, which would otherwise end it.
    // The literal is split after "\x7f" because the E that follows is a hex digit and would be
    // read as part of the escape. The last "<" stands directly before the opening tag, giving
    // "<<TBMN>", so the search must recover from a false start.
    std::ofstream(other, std::ios::binary)
        << std::string("\x7f"
                       "ELF\0\0<",
                       7)
        << Tag("<%s>") << "<Version>7.1</Version>" << Tag("</%s>") << "junk";
    TBXmlDom dom;
    ASSERT_EQ(TBProcess::ReadBuildInfo(T(other), dom), 0u);
    EXPECT_EQ(dom.name, u"TBMN");
    ASSERT_EQ(TBProcess::GetVersion(fromFile, T(other)), 0u);
    EXPECT_EQ(fromFile, u"7.1");
    EXPECT_EQ(TBProcess::GetWorkspace(workspace, T(other)), 1u);
    // The fragment was read and parsed, but has no workspace. GetWorkspace reports this under the
    // same ID that carries the name of GetVersion.
    EXPECT_EQ(FirstId(), "GetVersion.Unknown");

    std::string none = dir.File("none");
    std::ofstream(none) << "no build text here";
    EXPECT_EQ(TBProcess::ReadBuildInfo(T(none), dom), 1u);
    EXPECT_EQ(TBProcess::ReadBuildInfo(T(dir.File("missing")), dom), 1u);
    std::string broken = dir.File("broken");
    // Both outer tags are present, so the fragment is found, but its content is not well-formed;
    // parsing has to fail and be passed on as 1.
    std::ofstream(broken) << Tag("<%s>") << "<Version>1</Vers" << Tag("</%s>");
    EXPECT_EQ(TBProcess::ReadBuildInfo(T(broken), dom), 1u);
}

// ---- Statistics and the memory watch ----

TEST(TBProcessStatsTest, OwnProcessFigures)
{
    TBProcessStats stats;
    ASSERT_EQ(TBProcess::GetStats(stats), 0u);
    EXPECT_GT(stats.residentSize, 0u);
    EXPECT_GE(stats.virtualSize, stats.residentSize);
    EXPECT_EQ(stats.virtualMinusResident, stats.virtualSize - stats.residentSize);
    EXPECT_GT(stats.totalVirtualSize, 0u);
    EXPECT_LE(stats.totalVirtualUsed, stats.totalVirtualSize);
    EXPECT_EQ(stats.threadCount, TBThread::GetThreadCount());
    EXPECT_FALSE(stats.startTime.IsNull());
    EXPECT_EQ(stats.startTime, TBProcess::GetStartTime());
    EXPECT_GE(stats.processorTime, 0.0f);

    // Resident size follows memory the process touches.
    const size_t kTouched = 64 * 1024 * 1024;
    // Filling the block with 1 writes to its pages, which makes the system back them with real
    // memory; memory merely reserved would not show in the resident size.
    std::vector<char> block(kTouched, 1);
    TBProcessStats after;
    ASSERT_EQ(TBProcess::GetStats(after), 0u);
    // The 1 MiB on the left is slack for other memory of the process that may be given back
    // between the two measurements.
    EXPECT_GE(after.residentSize + 1024 * 1024, stats.residentSize + kTouched);
    // Reads the block after the second measurement, so it is still in use while the figures are
    // taken.
    EXPECT_EQ(block[kTouched - 1], 1);
}

TEST(TBProcessStatsTest, StatLineParsing)
{
    // The result is the sum of the 14th and 15th fields, user and system time in ticks: 7 + 5 = 12
    // in the first line, 30 + 12 = 42 in the second. The third line ends after the 14th field, and
    // the fourth has no ")" to count from; both are errors.
    struct Case
    {
        std::string line;
        u32 result;
        u64 ticks;
    } const cases[] = {
        {"42 (prog) S 1 42 42 0 -1 4194304 100 0 0 0 7 5 0 0 20 0 1 0 100", 0, 12},
        // The name may hold blanks and parentheses: fields count after the last ")".
        {"42 (a b) c) S 1 42 42 0 -1 4194304 100 0 0 0 30 12 0 0 20 0 1 0 100", 0, 42},
        {"42 (prog) S 1 42 42 0 -1 4194304 100 0 0 0 7", 1, 0},
        {"no parentheses here at all 1 2 3 4 5 6 7 8 9 10 11 12 13", 1, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.line);
        u64 ticks = 0;
        EXPECT_EQ(TBProcess::_ParseStatLine(c.line, ticks), c.result);
        if (c.result == 0)
        {
            EXPECT_EQ(ticks, c.ticks);
        }
        else
        {
            EXPECT_EQ(FirstId(), "GetStats.MissingFields");
        }
    }
}

namespace
{
// Writes "name:event" into a list that several handlers can share, so one comparison shows which
// handler ran, for which event and in what order. The list is held by reference and must outlive
// the handler.
class EventCounter : public TBObject
{
public:
    void OnEvent(R<TBObject> const&, TBEvent const& event, R<TBObject> const& argument)
    {
        order.push_back(name + ":" + TBTestUTF8(event.GetName()));
        // A non-null argument gets an entry of its own, so the exact lists expected by the tests
        // also show that none was passed.
        if (!!argument)
            order.push_back("argument");
    }
    std::string name;
    std::vector<std::string>& order;
    EventCounter(std::string n, std::vector<std::string>& o) : name(std::move(n)), order(o) {}
};
} // namespace

// CheckMemory does nothing while memory use is low. Once the reserve has been released, the next
// check fires LowMemory and then CriticalMemory; further checks and a second release add nothing,
// so the list stays at two entries. Failed expectations inside the child process are not seen by
// the parent, which is why the child turns them into exit code 1.
TEST(TBProcessEventsTest, CriticalMemoryFiresOnceAfterTheReserveWasUsed)
{
    // In a child: the reserve goes once per process, and the low-memory mark it leaves would
    // show in every later test's crash report.
    EXPECT_EXIT(
        {
            std::vector<std::string> order;
            TBObjectDeleteHandler<EventCounter> handler(new EventCounter("h", order));
            TBEventSource& source = TBProcess::GetEventSource();
            auto a = source.Connect(R<TBObject>(handler.Get()), TBProcess::EventCriticalMemory(),
                                    &EventCounter::OnEvent, R<TBObject>());
            auto b = source.Connect(R<TBObject>(handler.Get()), TBProcess::EventLowMemory(),
                                    &EventCounter::OnEvent, R<TBObject>());
            // This test program stays far below the limit.
            EXPECT_EQ(TBProcess::CheckMemory(), 0u);
            EXPECT_TRUE(order.empty());
            EXPECT_FALSE(TBProcess::IsLowMemory());
            TBProcess::ReleaseMemoryReserve();
            EXPECT_TRUE(TBProcess::IsLowMemory());
            EXPECT_EQ(TBProcess::CheckMemory(), 0u);
            EXPECT_EQ(order,
                      (std::vector<std::string>{"h:TBProcess::LowMemory", "h:TBProcess::CriticalMemory"}));
            EXPECT_EQ(TBProcess::CheckMemory(), 0u);
            TBProcess::ReleaseMemoryReserve();
            EXPECT_EQ(TBProcess::CheckMemory(), 0u);
            EXPECT_EQ(order.size(), 2u);
            source.Disconnect(a);
            source.Disconnect(b);
            exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TBProcessEventsTest, TerminateAndEndCallTheLastConnectedFirst)
{
    std::vector<std::string> order;
    TBObjectDeleteHandler<EventCounter> first(new EventCounter("first", order));
    TBObjectDeleteHandler<EventCounter> second(new EventCounter("second", order));
    TBEventSource& source = TBProcess::GetEventSource();
    // Collects four connections, two handlers for each of two events, so that they can be undone
    // at the end.
    std::vector<TBEventSource::CallbackID> ids;
    for (TBEvent event : {TBProcess::EventTerminate(), TBProcess::EventEnd()})
    {
        ids.push_back(source.Connect(R<TBObject>(first.Get()), event, &EventCounter::OnEvent, R<TBObject>()));
        ids.push_back(
            source.Connect(R<TBObject>(second.Get()), event, &EventCounter::OnEvent, R<TBObject>()));
    }
    TBProcess::RequestTerminate();
    TBProcess::FireEnd();
    // Within an event the handler connected last runs first, as with nested set-up and tear-down.
    // Each event appears twice, so firing one does not reach the connections of the other.
    EXPECT_EQ(order, (std::vector<std::string>{"second:TBProcess::Terminate", "first:TBProcess::Terminate",
                                               "second:TBProcess::End", "first:TBProcess::End"}));
    // The event source outlives this test, but the handlers and the list are local. A connection
    // left behind would call into destroyed objects the next time the event fires.
    for (auto id : ids)
        source.Disconnect(id);
}

// Looking an event up by its text must give the same event that the accessor returns; the names
// are those EventCounter logs.
TEST(TBProcessEventsTest, EventsAreRegisteredByName)
{
    TBTDictionary<TBString, TBEvent>& registry = TBEventRegister::GetRegistry();
    EXPECT_EQ(registry.Get(u"TBProcess::Terminate"), TBProcess::EventTerminate());
    EXPECT_EQ(registry.Get(u"TBProcess::End"), TBProcess::EventEnd());
    EXPECT_EQ(registry.Get(u"TBProcess::LowMemory"), TBProcess::EventLowMemory());
    EXPECT_EQ(registry.Get(u"TBProcess::CriticalMemory"), TBProcess::EventCriticalMemory());
}

TEST(TBProcessTextsTest, ErrorsOfTheClassHaveTexts)
{
    // Fixes the language of the messages, since the test compares English wording.
    setenv("TBLang", "English", 1);
    std::string pattern(1025, 'p');
    // The data is shorter than the pattern, so the search would return 1 even without a length
    // limit. It is the message that shows the limit was the reason.
    TBStreamBufferConst stream("x", 1);
    u32 found = 0;
    ASSERT_EQ(TBProcess::SearchInFile(stream, (u8 const*)pattern.data(), int(pattern.size()), 0, found), 1u);
    std::string message = TBTestUTF8(TBError::GetCurrent().GetMessage());
    EXPECT_NE(message.find("The search pattern is 1025 bytes long"), std::string::npos) << message;

    TBProcess process;
    ASSERT_EQ(process.Start(u"/nonexistent/program", TBTList<TBString>(), OwnEnvironment(), TBFilePath()),
              1u);
    message = TBTestUTF8(TBError::GetCurrent().GetMessage());
    // The message has to carry both the program's path and the system's reason, so the cause of
    // the failed start reaches the parent in readable form.
    EXPECT_NE(message.find("The program \"/nonexistent/program\" could not be started: No such file"),
              std::string::npos)
        << message;
    unsetenv("TBLang");
}

namespace
{
// Kills the child from its own thread once the child has said something.
class Killer : public TBObject
{
public:
    // Keeps references only, so the process and the buffer must outlive the thread that runs this
    // object.
    Killer(TBProcess& process, TBStreamBufferMemory& output) : m_process(process), m_output(output) {}
    void Run(R<TBObject> const&)
    {
        // The buffer is filled by Wait, so the first byte in it proves that Wait is already
        // running in the other thread. Killing earlier would test the simpler case of a Kill
        // before Wait.
        sawOutput = TBTestWaitUntil([this]() { return m_output.GetSize64() > 0; });
        killed = m_process.Kill() == 0;
    }
    bool sawOutput = false;
    bool killed = false;

private:
    TBProcess& m_process;
    TBStreamBufferMemory& m_output;
};
} // namespace

TEST(TBProcessThreadTest, KillFromAnotherThreadEndsARunningWait)
{
    TBProcess process;
    ASSERT_EQ(process.Start(u"/bin/sh", List({"-c", "echo started; exec sleep 60"}), OwnEnvironment(),
                            TBFilePath()),
              0u);
    TBObjectDeleteHandler<TBStreamBufferMemory> out(new TBStreamBufferMemory);
    TBObjectDeleteHandler<Killer> killer(new Killer(process, *out.Get()));
    R<TBThread> thread;
    // The thread has to exist before Wait is called, because Wait blocks this thread until the
    // child has been killed.
    ASSERT_EQ(TBThread::Create(thread, u"Killer", R<TBObject>(killer.Get()), &Killer::Run, R<TBObject>(),
                               true, false, false),
              0u);
    int code = -1;
    EXPECT_EQ(process.Wait(code, 0, R<TBStream>(out.Get())), 0u);
    EXPECT_EQ(code, TBProcess::kCodeKilled);
    // The output can be compared in full here, since the kill waited until it had arrived.
    EXPECT_EQ(TBTestBytes(*out.Get()), "started\n");
    // The thread must have ended before its two flags are read and before the local objects it
    // refers to go away. Wait on the process may return while Run is still storing its result.
    ASSERT_EQ(thread->Wait(), 0u);
    EXPECT_TRUE(killer->sawOutput);
    EXPECT_TRUE(killer->killed);
    thread.Delete();
}
