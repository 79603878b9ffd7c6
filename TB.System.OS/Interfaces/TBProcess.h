// A child program with its output captured, and the services around the own process: its
// arguments and environment, its build information, memory statistics and watch, and the
// process events.
#pragma once

#include "TBEvent.h"
#include "TBFilePath.h"
#include "TBKey.h"
#include "TBObject.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTime.h"
#include "TBTypes.h"

#include <string>

class TBEventSource;
class TBStream;
class TBStreamCursor;
class TBXmlDom;

struct TBProcessStats
{
    u64 virtualSize = 0;
    u64 residentSize = 0;
    // The machine's memory and swap, and how much of it is in use.
    u64 totalVirtualSize = 0;
    u64 totalVirtualUsed = 0;
    u64 virtualMinusResident = 0;
    float processorTime = 0;
    i32 threadCount = 0;
    TBTime startTime;
};

class TBProcess : public TBObject
{
    TB_CLASS(TBProcess, TBObject)

public:
    // Exit codes of Wait besides the child's own exit status (0-255).
    static constexpr int kCodeKilled = 99;
    static constexpr int kCodeSignalBase = 1000;
    static constexpr int kCodeWaitFailed = 999;
    static constexpr int kMaxPatternLength = 1024;
    // Resident size above which the memory watch reports critical memory.
    static constexpr u64 kCriticalResidentSize = 1300ull * 1024 * 1024;
    static constexpr size_t kMemoryReserveSize = 10 * 1024 * 1024;

    TBProcess();
    // Waits for a running child as Wait does without a time limit, its output going to the own
    // standard output.
    ~TBProcess() override;

    // Starts executable with arguments (argv[0] is the executable's file name) and the given
    // environment plus "TBProcessID"; standard output and error go to one pipe. An empty
    // working directory keeps the own. The child's standard input is input when it is not -1
    // (the same open file, with whatever lock it holds), else the own. A missing executable or
    // folder fails here.
    [[nodiscard]] u32 Start(TBFilePath const& executable, TBTList<TBString> const& arguments,
                            TBTList<TBString> const& environment, TBFilePath const& workingDirectory,
                            int input = -1);
    // Copies the child's output to output (null: the own standard output) in chunks of at most
    // 16 bytes until the pipe ends, then reaps the child. With timeoutMs not 0 the child is
    // killed at the time limit. code: the exit status, 1000 + signal, 99 for SIGKILL, 0 when no
    // child runs. An error file the child left makes the wait fail with its records.
    [[nodiscard]] u32 Wait(int& code, u32 timeoutMs, R<TBStream> const& output);
    // Sends SIGKILL to a running child; a running Wait still reaps it. 0.
    u32 Kill();

    TBKey const& GetKey() const { return m_key; }
    i32 GetProcessID() const { return m_pid; }

    // The application's arguments (those that are not framework options); main sets them.
    static u32 GetArguments(TBTList<TBString>& list);
    static void SetArguments(TBTList<TBString> const& list);

    // Appends each "name=value" entry of the own environment. 0.
    static u32 GetEnvironment(TBTList<TBString>& list);
    // The text after name + "=" of the first entry that starts with it; empty when none.
    static void GetEnvironmentVariable(TBString& out, TBTList<TBString> const& list, TBString const& name);
    // Replaces the first entry of name, or appends it and sorts the list. 0.
    static u32 SetEnvironmentVariable(TBTList<TBString>& list, TBString const& name, TBString const& value);

    // Finds the first occurrence of pattern at or after start; found = its position. A length
    // below 1 finds start at once; 1 when the stream ends first.
    [[nodiscard]] static u32 SearchInFile(TBStreamCursor& stream, u8 const* pattern, int length, u32 start,
                                          u32& found);
    // The "TBMN" build information of an executable; the running program's needs no file.
    [[nodiscard]] static u32 ReadBuildInfo(TBFilePath const& executable, TBXmlDom& dom);
    [[nodiscard]] static u32 GetVersion(TBString& out, TBFilePath const& executable);
    // The running program's version.
    [[nodiscard]] static u32 GetVersion(TBString& out);
    [[nodiscard]] static u32 GetWorkspace(TBString& out, TBFilePath const& executable);

    [[nodiscard]] static u32 GetStats(TBProcessStats& stats);
    static TBTime GetStartTime();

    // The memory watch: fires "TBProcess::CriticalMemory" at most once per process.
    [[nodiscard]] static u32 CheckMemory();
    // Frees the memory reserve (once) and marks memory as low; CheckMemory reports it. Installed
    // as the allocation-failure handler by the first CheckMemory.
    static void ReleaseMemoryReserve();
    static bool IsLowMemory();

    static TBEventSource& GetEventSource();
    static TBEvent EventTerminate();
    static TBEvent EventEnd();
    static TBEvent EventLowMemory();
    static TBEvent EventCriticalMemory();
    // Fire "TBProcess::Terminate" / "TBProcess::End", last connected handler first.
    static void RequestTerminate();
    static void FireEnd();

    // The child side of the error file: "/tmp/" + the value of "TBProcessID"; empty when the
    // program was not started by a framework parent (or the value is not a plain file name).
    static TBFilePath GetErrorFilePath();
    // Writes root as XML text with declaration into the error file: created with mode 0600 and
    // never through a link.
    [[nodiscard]] static u32 WriteErrorFile(TBXmlDom const& root);

    // The build information found in the bytes of an executable.
    [[nodiscard]] static u32 _ReadBuildInfo(TBStreamCursor& stream, TBXmlDom& dom);
    // Processor ticks (user + system) of a "/proc/<pid>/stat" line.
    [[nodiscard]] static u32 _ParseStatLine(std::string const& line, u64& ticks);

private:
    // Reads back and removes the child's error file after it ended with code.
    [[nodiscard]] u32 _ReadErrorFile(int code);
    void _ClosePipe();

    TBKey m_key;
    i32 m_pid;
    int m_pipe;
};
