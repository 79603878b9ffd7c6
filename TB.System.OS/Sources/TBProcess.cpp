#include "TBProcess.h"
#include "TBBuildInfo.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBEventSource.h"
#include "TBGlobalUnlock.h"
#include "TBIOChildDescriptors.h"
#include "TBSpawnAttributes.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBSystemDataInternal.h"
#include "TBSystemOSInternal.h"
#include "TBThread.h"
#include "TBTimer.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr char16_t kEventTerminate[] = u"TBProcess::Terminate";
constexpr char16_t kEventEnd[] = u"TBProcess::End";
constexpr char16_t kEventLowMemory[] = u"TBProcess::LowMemory";
constexpr char16_t kEventCriticalMemory[] = u"TBProcess::CriticalMemory";
const TBEventRegister kRegisterTerminate(u"TBProcess", u"Terminate", TBEvent(kEventTerminate));
const TBEventRegister kRegisterEnd(u"TBProcess", u"End", TBEvent(kEventEnd));
const TBEventRegister kRegisterLowMemory(u"TBProcess", u"LowMemory", TBEvent(kEventLowMemory));
const TBEventRegister kRegisterCriticalMemory(u"TBProcess", u"CriticalMemory", TBEvent(kEventCriticalMemory));

constexpr char16_t kProcessIDVariable[] = u"TBProcessID";
constexpr char kErrorFolder[] = "/tmp";
// Output is copied in chunks of this size at most.
constexpr size_t kChunkSize = 16;
// An error file is a list of records or a crash report; anything larger is not read.
constexpr size_t kMaxErrorFileSize = 16 * 1024 * 1024;
constexpr u32 kSearchBufferSize = 4096;
constexpr u64 kMaxPosition = 0xFFFFFFFFull;
// The element of the build information; its tags are put together at run time, so that the
// program's own file holds them only inside the real fragment.
constexpr char kBuildInfoElement[] = "TBMN";
// Fields of "/proc/<pid>/stat", counted from 0 (the process id).
constexpr int kStatUserTimeField = 13;
constexpr int kStatSystemTimeField = 14;

enum MemoryState
{
    MemoryNormal = 0,
    MemoryCriticalReported = 1,
    MemoryReserveUsed = 2
};

// Changed by the allocation-failure handler, which may run on any thread without the lock.
std::atomic<int> sMemoryState(MemoryNormal);
std::atomic<bool> sLowMemory(false);
std::atomic<void*> sMemoryReserve(nullptr);
// Under the global lock.
bool sReserveMade = false;

TBTList<TBString>& Arguments()
{
    static TBTList<TBString>& arguments = *new TBTList<TBString>;
    return arguments;
}

// Taken by this unit's initialiser at the latest: the process start, whatever asks first.
const TBTime kStartTime = TBProcess::GetStartTime();

int CompareEntries(TBString const& a, TBString const& b, int const&)
{
    return a.Compare(b);
}

// Reads a whole small file with plain calls (the caller has released the global lock).
// Returns 0, or the errno of the failing call.
int ReadSmallFile(char const* path, std::string& bytes)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[4096];
    int error = 0;
    for (;;)
    {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    close(fd);
    return error;
}

std::string FirstLine(std::string const& text)
{
    size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// Splits at single blanks, as the kernel writes these files.
std::vector<std::string> SplitBlanks(std::string const& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        size_t end = line.find(' ', start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// "name: value kB" lines of /proc/meminfo, in bytes; 0 when absent.
u64 MemInfoValue(std::string const& text, char const* name)
{
    std::string key = std::string("\n") + name + ":";
    std::string all = "\n" + text;
    size_t at = all.find(key);
    if (at == std::string::npos)
        return 0;
    return u64(strtoull(all.c_str() + at + key.size(), nullptr, 10)) * 1024u;
}

// Positions are 32-bit: a match beyond them could not be reported.
u32 PositionTooLarge(u32 start)
{
    TBError::Set(__FILE__, __LINE__, "SearchInFile.PositionTooLarge") << start;
    return 1;
}

void NewHandler()
{
    // The allocation is retried after the reserve went; the next failure ends the process.
    std::set_new_handler(nullptr);
    TBProcess::ReleaseMemoryReserve();
}
} // namespace

TBProcess::TBProcess() : m_pid(-1), m_pipe(-1)
{
}

TBProcess::~TBProcess()
{
    int code = 0;
    if (m_pid >= 0)
    {
        // A failure of the child stays on the error list; nobody is left to take it.
        (void)Wait(code, 0, R<TBStream>());
    }
    _ClosePipe();
}

void TBProcess::_ClosePipe()
{
    if (m_pipe >= 0)
    {
        close(m_pipe);
        m_pipe = -1;
    }
}

u32 TBProcess::Start(TBFilePath const& executable, TBTList<TBString> const& arguments,
                     TBTList<TBString> const& environment, TBFilePath const& workingDirectory)
{
    if (m_pid >= 0)
    {
        // The running child's pipe and exit status would be lost.
        TBError::Set(__FILE__, __LINE__, "Start.AlreadyStarted") << executable;
        return 1;
    }
    _ClosePipe();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        TBError::SetErrno(__FILE__, __LINE__, "Start.pipe");
        return 1;
    }
    m_key.Generate();
    TBString keyText;
    m_key.ToString(keyText);

    // Everything the child needs is built here: the child itself only runs the file actions.
    std::string path = executable.ToUTF8();
    std::vector<std::string> argumentBytes;
    argumentBytes.push_back(TBStringToUTF8(executable.GetName()));
    for (i32 i = 0; i < arguments.GetCount(); i++)
        argumentBytes.push_back(TBStringToUTF8(arguments[i]));
    TBTList<TBString> childEnvironment(environment);
    SetEnvironmentVariable(childEnvironment, kProcessIDVariable, keyText);
    std::vector<std::string> environmentBytes;
    for (i32 i = 0; i < childEnvironment.GetCount(); i++)
        environmentBytes.push_back(TBStringToUTF8(childEnvironment[i]));
    std::vector<char*> argv;
    for (std::string& a : argumentBytes)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environmentBytes)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string directory = workingDirectory.ToUTF8();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // Descriptors some component keeps without close-on-exec.
    for (TBIODescriptorRecord* r = GetListedDescriptors(); r; r = r->next)
        if (r->descriptor > 2 && r->descriptor != fds[1])
            posix_spawn_file_actions_addclose(&actions, r->descriptor);
    for (TBIODescriptorRecord* r = GetListedStreamDescriptors(); r; r = r->next)
        if (r->descriptor > 2 && r->descriptor != fds[1])
            posix_spawn_file_actions_addclose(&actions, r->descriptor);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    TBSpawnAttributes attributes;
    pid_t child = -1;
    int error = posix_spawn(&child, path.c_str(), &actions, attributes.Get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (error != 0)
    {
        close(fds[0]);
        TBRaiseErrno(__FILE__, __LINE__, "Start.fork", error) << executable;
        return 1;
    }
    m_pid = i32(child);
    m_pipe = fds[0];
    return 0;
}

u32 TBProcess::Wait(int& code, u32 timeoutMs, R<TBStream> const& output)
{
    if (m_pid < 0 || m_pipe < 0)
    {
        code = 0;
        return 0;
    }
    u64 deadline = timeoutMs ? TBTimer::GetMilliseconds() + timeoutMs : 0;
    int fd = m_pipe;
    for (;;)
    {
        u8 chunk[kChunkSize];
        ssize_t got = 0;
        bool timedOut = false;
        {
            TBGlobalUnlock unlock;
            for (;;)
            {
                int limit = -1;
                if (deadline)
                {
                    u64 now = TBTimer::GetMilliseconds();
                    if (now >= deadline)
                    {
                        timedOut = true;
                        break;
                    }
                    u64 remaining = deadline - now;
                    limit = remaining > u64(INT_MAX) ? INT_MAX : int(remaining);
                }
                pollfd p = {fd, POLLIN, 0};
                int ready = poll(&p, 1, limit);
                if (ready < 0 && errno != EINTR)
                {
                    got = -1;
                    break;
                }
                if (ready <= 0)
                    continue;
                got = read(fd, chunk, sizeof chunk);
                if (got < 0 && errno == EINTR)
                    continue;
                break;
            }
        }
        if (timedOut)
        {
            // A grandchild may hold the pipe open: stop reading once the child is killed.
            kill(pid_t(m_pid), SIGKILL);
            break;
        }
        if (got <= 0)
            break;
        if (!!output)
        {
            if (output->Write(chunk, u32(got)))
                return 1;
        }
        else
        {
            // The own standard output may be closed; the child's output is then dropped.
            u64 written = 0;
            (void)TBWriteAll(1, chunk, u64(got), written);
        }
    }
    _ClosePipe();

    // Wait without reaping first: until the child is reaped under the lock, its id cannot be
    // reused by another process that a Kill on another thread would hit.
    siginfo_t info;
    int result;
    int error = 0;
    pid_t child = pid_t(m_pid);
    {
        TBGlobalUnlock unlock;
        do
        {
            memset(&info, 0, sizeof info);
            result = waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT);
        } while (result < 0 && errno == EINTR);
        error = errno;
    }
    int status = 0;
    if (result == 0)
    {
        do
            result = int(waitpid(child, &status, 0));
        while (result < 0 && errno == EINTR);
        error = errno;
    }
    if (result < 0)
    {
        // The child is gone for good (reaped elsewhere): there is nothing left to wait for.
        m_pid = -1;
        TBRaiseErrno(__FILE__, __LINE__, "Wait.waitpid", error) << i32(child);
        code = CodeWaitFailed;
        return 1;
    }
    m_pid = -1;
    if (WIFSIGNALED(status))
        code = WTERMSIG(status) == SIGKILL ? CodeKilled : CodeSignalBase + WTERMSIG(status);
    else
        code = WEXITSTATUS(status);
    return _ReadErrorFile(code);
}

u32 TBProcess::_ReadErrorFile(int code)
{
    TBString keyText;
    m_key.ToString(keyText);
    std::string path = std::string(kErrorFolder) + "/" + TBStringToUTF8(keyText);
    std::string bytes;
    bool exists = false;
    bool readable = false;
    {
        TBGlobalUnlock unlock;
        // Never through a link, never blocking on a fifo, and only a file of our own user:
        // anyone may create names in the folder.
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
        {
            exists = true;
            struct stat st;
            // An oversized file of the child is its failure all the same, without records.
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
                readable = true;
            if (readable && u64(st.st_size) <= kMaxErrorFileSize)
            {
                char buffer[4096];
                for (;;)
                {
                    ssize_t n = read(fd, buffer, sizeof buffer);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0)
                        bytes.clear();
                    if (n <= 0)
                        break;
                    if (bytes.size() + size_t(n) > kMaxErrorFileSize)
                    {
                        bytes.clear();
                        break;
                    }
                    bytes.append(buffer, size_t(n));
                }
            }
            close(fd);
        }
        else
        {
            exists = errno != ENOENT;
        }
        if (exists)
            unlink(path.c_str());
    }
    if (!exists || !readable)
        return 0;

    TBXmlDom root;
    u32 parsed;
    {
        TBError::ReentryProtection quiet;
        TBStreamBufferConst stream(bytes.data(), u32(bytes.size()));
        parsed = TBXmlParser::Parse(stream, root);
    }
    TBError records;
    if (parsed == 0 && root.name == u"TBError")
        (void)records.FromXml(root);
    if (records.GetErrors().GetCount() > 0)
    {
        TBError::GetCurrent() = records;
        TBError::Add(__FILE__, __LINE__, "Wait.ProcessExceptionWithReturnCode") << code;
    }
    else
    {
        TBError::Set(__FILE__, __LINE__, "Wait.ProcessExceptionErrorFileWithNoContent") << code;
    }
    return 1;
}

u32 TBProcess::Kill()
{
    if (m_pid >= 0)
        kill(pid_t(m_pid), SIGKILL);
    return 0;
}

u32 TBProcess::GetArguments(TBTList<TBString>& list)
{
    list = Arguments();
    return 0;
}

void TBProcess::SetArguments(TBTList<TBString> const& list)
{
    Arguments() = list;
}

u32 TBProcess::GetEnvironment(TBTList<TBString>& list)
{
    for (char** entry = environ; entry && *entry; entry++)
    {
        if (strchr(*entry, '='))
            list.Add(TBString::FromBytes(*entry, TBString::EncodingUTF8));
    }
    return 0;
}

void TBProcess::GetEnvironmentVariable(TBString& out, TBTList<TBString> const& list, TBString const& name)
{
    TBString prefix = name + u"=";
    for (i32 i = 0; i < list.GetCount(); i++)
    {
        if (list[i].StartsWith(prefix))
        {
            out = list[i].Mid(prefix.GetLength(), list[i].GetLength() - prefix.GetLength());
            return;
        }
    }
    out = TBString();
}

u32 TBProcess::SetEnvironmentVariable(TBTList<TBString>& list, TBString const& name, TBString const& value)
{
    TBString prefix = name + u"=";
    for (i32 i = 0; i < list.GetCount(); i++)
    {
        if (list[i].StartsWith(prefix))
        {
            list[i] = prefix + value;
            return 0;
        }
    }
    list.Add(prefix + value);
    list.QuickSort(CompareEntries, 0);
    return 0;
}

u32 TBProcess::SearchInFile(TBStreamCursor& stream, u8 const* pattern, int length, u32 start, u32& found)
{
    found = start;
    if (length < 1)
        return 0;
    if (length > MaxPatternLength)
    {
        TBError::Set(__FILE__, __LINE__, "SearchInFile.PatternTooLong") << length;
        return 1;
    }
    if (stream.SetPos64(start))
        return 1;
    // Longest proper prefix of the pattern that is also a suffix, per matched length: after a
    // mismatch the match goes on from there, so no occurrence is skipped ("<<TAG>", "aab" in
    // "aaab").
    std::vector<int> fallback(size_t(length) + 1, 0);
    for (int i = 1, k = 0; i < length; i++)
    {
        while (k > 0 && pattern[i] != pattern[k])
            k = fallback[size_t(k)];
        if (pattern[i] == pattern[k])
            k++;
        fallback[size_t(i) + 1] = k;
    }
    u8 buffer[kSearchBufferSize];
    u64 position = start;
    int matched = 0;
    for (;;)
    {
        u32 got = 0;
        if (stream.Read(buffer, sizeof buffer, &got))
            return 1;
        if (got == 0)
        {
            // The end of the stream: the record a read past it leaves.
            u8 byte;
            (void)stream.ReadSafe(&byte, 1);
            return 1;
        }
        for (u32 i = 0; i < got; i++, position++)
        {
            while (matched > 0 && buffer[i] != pattern[matched])
                matched = fallback[size_t(matched)];
            if (buffer[i] == pattern[matched])
                matched++;
            if (matched == length)
            {
                u64 first = position + 1 - u64(length);
                if (first > kMaxPosition)
                    return PositionTooLarge(start);
                found = u32(first);
                return 0;
            }
        }
        if (position > kMaxPosition + u64(length))
            return PositionTooLarge(start);
    }
}

u32 TBProcess::ReadBuildInfo(TBFilePath const& executable, TBXmlDom& dom)
{
    if (executable == TBFilePath::GetExecutablePath())
    {
        TBStreamBufferConst text(TBBuildInfo::Text, u32(strlen(TBBuildInfo::Text)));
        return TBXmlParser::Parse(text, dom);
    }
    TBStreamFile file;
    if (file.OpenRead(executable))
        return 1;
    return _ReadBuildInfo(file, dom);
}

u32 TBProcess::_ReadBuildInfo(TBStreamCursor& stream, TBXmlDom& dom)
{
    char startTag[sizeof kBuildInfoElement + 3];
    char endTag[sizeof kBuildInfoElement + 4];
    snprintf(startTag, sizeof startTag, "<%s>", kBuildInfoElement);
    snprintf(endTag, sizeof endTag, "</%s>", kBuildInfoElement);
    u32 begin = 0;
    u32 end = 0;
    if (SearchInFile(stream, (u8 const*)startTag, int(strlen(startTag)), 0, begin))
        return 1;
    if (SearchInFile(stream, (u8 const*)endTag, int(strlen(endTag)), begin, end))
        return 1;
    u64 count = u64(end) + strlen(endTag) - begin;
    if (stream.SetPos64(begin))
        return 1;
    TBStreamBufferMemory fragment;
    if (count > u64(INT_MAX) || TBStream::Copy(stream, fragment, int(count)))
        return 1;
    if (fragment.SetPos64(0))
        return 1;
    return TBXmlParser::Parse(fragment, dom);
}

namespace
{
u32 BuildInfoValue(TBXmlDom const& dom, char16_t const* name, TBString& out)
{
    for (i32 i = 0; i < dom.children.GetCount(); i++)
    {
        if (dom.children[i].name == name)
        {
            out = dom.children[i].text;
            return 0;
        }
    }
    TBError::Set(__FILE__, __LINE__, "GetVersion.Unknown");
    return 1;
}
} // namespace

u32 TBProcess::GetVersion(TBString& out, TBFilePath const& executable)
{
    TBXmlDom dom;
    if (ReadBuildInfo(executable, dom))
        return 1;
    return BuildInfoValue(dom, u"Version", out);
}

u32 TBProcess::GetVersion(TBString& out)
{
    TBXmlDom dom;
    TBStreamBufferConst text(TBBuildInfo::Text, u32(strlen(TBBuildInfo::Text)));
    if (TBXmlParser::Parse(text, dom))
        return 1;
    return BuildInfoValue(dom, u"Version", out);
}

u32 TBProcess::GetWorkspace(TBString& out, TBFilePath const& executable)
{
    TBXmlDom dom;
    if (ReadBuildInfo(executable, dom))
        return 1;
    return BuildInfoValue(dom, u"Workspace", out);
}

TBTime TBProcess::GetStartTime()
{
    static const TBTime start = TBTime::Now();
    return start;
}

u32 TBProcess::_ParseStatLine(std::string const& line, u64& ticks)
{
    // The command name (field 1) is in parentheses and may hold blanks and ")".
    size_t close = line.rfind(')');
    std::vector<std::string> fields;
    if (close != std::string::npos && close + 2 <= line.size())
        fields = SplitBlanks(line.substr(close + 2));
    // The fields after the name start with field 2.
    const int kFirst = 2;
    if (close == std::string::npos || int(fields.size()) + kFirst <= kStatSystemTimeField)
    {
        TBError::Set(__FILE__, __LINE__, "GetStats.MissingFields") << TBStringFromUTF8(line);
        return 1;
    }
    ticks = strtoull(fields[size_t(kStatUserTimeField - kFirst)].c_str(), nullptr, 10) +
            strtoull(fields[size_t(kStatSystemTimeField - kFirst)].c_str(), nullptr, 10);
    return 0;
}

u32 TBProcess::GetStats(TBProcessStats& stats)
{
    stats = TBProcessStats();
    std::string folder = "/proc/" + std::to_string(getpid());
    std::string statm, stat, meminfo;
    int statmError, statError;
    {
        TBGlobalUnlock unlock;
        statmError = ReadSmallFile((folder + "/statm").c_str(), statm);
        statError = ReadSmallFile((folder + "/stat").c_str(), stat);
        (void)ReadSmallFile("/proc/meminfo", meminfo);
    }
    if (statmError)
    {
        TBRaiseErrno(__FILE__, __LINE__, "GetStats.statm", statmError);
        return 1;
    }
    std::string line = FirstLine(statm);
    std::vector<std::string> fields = SplitBlanks(line);
    if (fields.size() < 2)
    {
        TBError::Set(__FILE__, __LINE__, "GetStats.MissingFields") << TBStringFromUTF8(line);
        return 1;
    }
    u64 page = u64(sysconf(_SC_PAGESIZE));
    stats.virtualSize = strtoull(fields[0].c_str(), nullptr, 10) * page;
    stats.residentSize = strtoull(fields[1].c_str(), nullptr, 10) * page;
    stats.virtualMinusResident =
        stats.virtualSize > stats.residentSize ? stats.virtualSize - stats.residentSize : 0;
    u64 total = MemInfoValue(meminfo, "MemTotal") + MemInfoValue(meminfo, "SwapTotal");
    u64 available = MemInfoValue(meminfo, "MemAvailable") + MemInfoValue(meminfo, "SwapFree");
    stats.totalVirtualSize = total;
    stats.totalVirtualUsed = total > available ? total - available : 0;
    stats.threadCount = TBThread::GetThreadCount();
    stats.startTime = GetStartTime();
    if (statError == 0)
    {
        u64 ticks = 0;
        if (_ParseStatLine(FirstLine(stat), ticks))
            return 1;
        stats.processorTime = float(double(ticks) / double(sysconf(_SC_CLK_TCK)));
    }
    return 0;
}

u32 TBProcess::CheckMemory()
{
    if (!sReserveMade)
    {
        sReserveMade = true;
        sMemoryReserve = malloc(MemoryReserveSize);
        std::set_new_handler(NewHandler);
    }
    if (sMemoryState == MemoryCriticalReported)
        return 0;
    if (sMemoryState == MemoryReserveUsed)
    {
        sMemoryState = MemoryCriticalReported;
        GetEventSource().Fire(EventLowMemory(), R<TBObject>());
        GetEventSource().Fire(EventCriticalMemory(), R<TBObject>());
        return 0;
    }
    TBProcessStats stats;
    if (GetStats(stats))
        return 1;
    // The resident size: on 64 bits the address space says little (every thread's malloc
    // arena reserves 64 MB).
    if (stats.residentSize > CriticalResidentSize)
    {
        sMemoryState = MemoryCriticalReported;
        GetEventSource().Fire(EventCriticalMemory(), R<TBObject>());
    }
    return 0;
}

void TBProcess::ReleaseMemoryReserve()
{
    free(sMemoryReserve.exchange(nullptr));
    sLowMemory = true;
    int normal = MemoryNormal;
    sMemoryState.compare_exchange_strong(normal, MemoryReserveUsed);
}

bool TBProcess::IsLowMemory()
{
    return sLowMemory;
}

TBEventSource& TBProcess::GetEventSource()
{
    static TBEventSource& source = *new TBEventSource;
    return source;
}

TBEvent TBProcess::EventTerminate()
{
    return TBEvent(kEventTerminate);
}

TBEvent TBProcess::EventEnd()
{
    return TBEvent(kEventEnd);
}

TBEvent TBProcess::EventLowMemory()
{
    return TBEvent(kEventLowMemory);
}

TBEvent TBProcess::EventCriticalMemory()
{
    return TBEvent(kEventCriticalMemory);
}

void TBProcess::RequestTerminate()
{
    GetEventSource().FireReverse(EventTerminate(), R<TBObject>());
}

void TBProcess::FireEnd()
{
    GetEventSource().FireReverse(EventEnd(), R<TBObject>());
}

TBFilePath TBProcess::GetErrorFilePath()
{
    char const* value = getenv("TBProcessID");
    // The value names a file in the folder, nothing else.
    if (value == nullptr || *value == 0 || strchr(value, '/') != nullptr || strcmp(value, ".") == 0 ||
        strcmp(value, "..") == 0)
        return TBFilePath();
    TBString name;
    if (!TBFilePath::FromUTF8(value, strlen(value), name))
        return TBFilePath();
    return TBFilePath(TBString::FromBytes(kErrorFolder, TBString::EncodingUTF8)) + name;
}

u32 TBProcess::WriteErrorFile(TBXmlDom const& root)
{
    TBFilePath path = GetErrorFilePath();
    if (path.IsEmpty())
    {
        TBError::Set(__FILE__, __LINE__, "WriteErrorFile.NoParent");
        return 1;
    }
    TBStreamBufferMemory text;
    if (TBXmlParser::Write(root, text, TBXmlParser::LayoutCompact, true))
        return 1;
    std::string name = path.ToUTF8();
    int error = 0;
    {
        TBGlobalUnlock unlock;
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            error = errno;
        }
        else
        {
            u64 written = 0;
            error = TBWriteAll(fd, text.GetData(), text.GetSize64(), written);
            if (close(fd) != 0 && error == 0)
                error = errno;
        }
    }
    if (error)
    {
        TBRaiseErrno(__FILE__, __LINE__, "WriteErrorFile.open", error) << path;
        return 1;
    }
    return 0;
}
