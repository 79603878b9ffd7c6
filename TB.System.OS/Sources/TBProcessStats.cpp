// The process's statistics, read from /proc.
#include "TBProcess.h"

#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBProcessSource.h"
#include "TBSystemDataInternal.h"
#include "TBSystemOSInternal.h"
#include "TBThread.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Fields of "/proc/<pid>/stat", counted from 0 (the process id).
constexpr int kStatUserTimeField = 13;
constexpr int kStatSystemTimeField = 14;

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
        // An interrupted read is simply repeated. Other errors end the loop with the errno kept
        // before close can change it, and the bytes read so far stay in the string.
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
    // Two blanks in a row give an empty field between them, and an empty line gives one empty
    // field, so the result holds at least one entry.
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
    // The newline put before both key and text ties the match to the start of a line, the first
    // one included. strtoull then skips the padding and stops at " kB": "MemTotal:   2048 kB"
    // gives 2097152.
    std::string key = std::string("\n") + name + ":";
    std::string all = "\n" + text;
    size_t at = all.find(key);
    if (at == std::string::npos)
        return 0;
    return u64(strtoull(all.c_str() + at + key.size(), nullptr, 10)) * 1024u;
}
} // namespace

TBTime TBProcess::GetStartTime()
{
    // Fixed by the first call, so that call must come early; TBStartup::Main makes it before the
    // application runs.
    static const TBTime start = TBTime::Now();
    return start;
}

u32 TBProcess::_ParseStatLine(std::string const& line, u64& ticks)
{
    // The command name (field 1) is in parentheses and may hold blanks and ")".
    size_t close = line.rfind(')');
    // Searching from the right copes with a name such as "a) b": in "7 (a) b) S 1" the last ")" is
    // found, and skipping two characters starts the split at "S".
    std::vector<std::string> fields;
    if (close != std::string::npos && close + 2 <= line.size())
        fields = SplitBlanks(line.substr(close + 2));
    // The fields after the name start with field 2.
    const int kFirst = 2;
    // Field 14 sits at index 12 of the split rest, so at least 13 fields are needed; with 12, 12 +
    // 2 <= 14 raises the error.
    if (close == std::string::npos || int(fields.size()) + kFirst <= kStatSystemTimeField)
    {
        TBError::Set(TBProcessSource, __LINE__, "GetStats.MissingFields") << TBStringFromUTF8(line);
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
        // The file reads run without the global lock. The errnos are kept in locals, and errors
        // are raised only after this scope has taken the lock back.
        TBGlobalUnlock unlock;
        statmError = ReadSmallFile((folder + "/statm").c_str(), statm);
        statError = ReadSmallFile((folder + "/stat").c_str(), stat);
        (void)ReadSmallFile("/proc/meminfo", meminfo);
    }
    if (statmError)
    {
        TBRaiseErrno(TBProcessSource, __LINE__, "GetStats.statm", statmError);
        return 1;
    }
    std::string line = FirstLine(statm);
    std::vector<std::string> fields = SplitBlanks(line);
    if (fields.size() < 2)
    {
        TBError::Set(TBProcessSource, __LINE__, "GetStats.MissingFields") << TBStringFromUTF8(line);
        return 1;
    }
    // statm counts in pages: 300 resident pages of 4096 bytes make 1228800 bytes.
    u64 page = u64(sysconf(_SC_PAGESIZE));
    stats.virtualSize = strtoull(fields[0].c_str(), nullptr, 10) * page;
    stats.residentSize = strtoull(fields[1].c_str(), nullptr, 10) * page;
    stats.virtualMinusResident =
        stats.virtualSize > stats.residentSize ? stats.virtualSize - stats.residentSize : 0;
    // If meminfo could not be read its text is empty, each value is 0, and both totals become 0
    // without failing the call.
    u64 total = MemInfoValue(meminfo, "MemTotal") + MemInfoValue(meminfo, "SwapTotal");
    u64 available = MemInfoValue(meminfo, "MemAvailable") + MemInfoValue(meminfo, "SwapFree");
    stats.totalVirtualSize = total;
    stats.totalVirtualUsed = total > available ? total - available : 0;
    stats.threadCount = TBThread::GetThreadCount();
    stats.startTime = GetStartTime();
    // An unreadable stat file only leaves processorTime at its initial value, whereas a malformed
    // line fails the call after the other members were filled.
    if (statError == 0)
    {
        u64 ticks = 0;
        if (_ParseStatLine(FirstLine(stat), ticks))
            return 1;
        // Ticks to seconds: 250 ticks at 100 per second give 2.5.
        stats.processorTime = float(double(ticks) / double(sysconf(_SC_CLK_TCK)));
    }
    return 0;
}
