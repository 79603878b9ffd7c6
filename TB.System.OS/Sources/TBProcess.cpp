// Starting child programs and waiting for them; their arguments, environment and events.
#include "TBProcess.h"

#include "TBError.h"
#include "TBEventRegister.h"
#include "TBEventSource.h"
#include "TBGlobalUnlock.h"
#include "TBIOChildDescriptors.h"
#include "TBSpawnAttributes.h"
#include "TBStream.h"
#include "TBSystemDataInternal.h"
#include "TBSystemOSInternal.h"
#include "TBTimer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// The registrations and the Event functions build their events from these same texts, so the two
// cannot drift apart.
constexpr char16_t kEventTerminate[] = u"TBProcess::Terminate";
constexpr char16_t kEventEnd[] = u"TBProcess::End";
constexpr char16_t kEventLowMemory[] = u"TBProcess::LowMemory";
constexpr char16_t kEventCriticalMemory[] = u"TBProcess::CriticalMemory";
const TBEventRegister kRegisterTerminate(u"TBProcess", u"Terminate", TBEvent(kEventTerminate));
const TBEventRegister kRegisterEnd(u"TBProcess", u"End", TBEvent(kEventEnd));
const TBEventRegister kRegisterLowMemory(u"TBProcess", u"LowMemory", TBEvent(kEventLowMemory));
const TBEventRegister kRegisterCriticalMemory(u"TBProcess", u"CriticalMemory", TBEvent(kEventCriticalMemory));

// GetErrorFilePath reads this same name in the child; both must change together.
constexpr char16_t kProcessIDVariable[] = u"TBProcessID";
// Output is copied in chunks of this size at most.
constexpr size_t kChunkSize = 16;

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
} // namespace

// An m_pid of 0 or more means a child was started and not yet reaped; -1 in either field means
// there is none.
TBProcess::TBProcess() : m_pid(-1), m_pipe(-1)
{
}

// May block for as long as the child runs: a timeout of 0 sets no deadline, and without a stream
// the remaining output goes to the own standard output.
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
        // Makes a second call do nothing; the closed number may by then belong to another file.
        m_pipe = -1;
    }
}

// Starts the child with its standard output and error joined in one pipe, whose read end is kept
// for Wait. A negative input leaves standard input as inherited. On success m_pid and m_pipe are
// set together; on failure both descriptors are closed again and the error is recorded.
u32 TBProcess::Start(TBFilePath const& executable, TBTList<TBString> const& arguments,
                     TBTList<TBString> const& environment, TBFilePath const& workingDirectory, int input)
{
    if (m_pid >= 0)
    {
        // The running child's pipe and exit status would be lost.
        TBError::Set(__FILE__, __LINE__, "Start.AlreadyStarted") << executable;
        return 1;
    }
    _ClosePipe();
    int fds[2];
    // Close-on-exec keeps both original ends out of started programs. The copies made by dup2 for
    // descriptors 1 and 2 do not carry the flag, so those stay open in the child.
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        TBError::SetErrno(__FILE__, __LINE__, "Start.pipe");
        return 1;
    }
    // A new key for each start ties the error file to this one child.
    m_key.Generate();
    TBString keyText;
    m_key.ToString(keyText);

    // Everything the child needs is built here: the child itself only runs the file actions.
    std::string path = executable.ToUTF8();
    std::vector<std::string> argumentBytes;
    argumentBytes.push_back(TBStringToUTF8(executable.GetName()));
    for (i32 i = 0; i < arguments.GetCount(); i++)
        argumentBytes.push_back(TBStringToUTF8(arguments[i]));
    // Works on a copy, so the caller's list does not receive the key. A key this process got from
    // its own parent, if it is in the list, is overwritten here.
    TBTList<TBString> childEnvironment(environment);
    SetEnvironmentVariable(childEnvironment, kProcessIDVariable, keyText);
    std::vector<std::string> environmentBytes;
    for (i32 i = 0; i < childEnvironment.GetCount(); i++)
        environmentBytes.push_back(TBStringToUTF8(childEnvironment[i]));
    std::vector<char*> argv;
    // Pointers are taken only after the vector is complete: growing it would move the strings and
    // leave the earlier pointers dangling.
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
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    // Descriptors some component keeps without close-on-exec.
    for (TBIODescriptorRecord* r = GetListedDescriptors(); r; r = r->next)
        if (r->descriptor > 2 && r->descriptor != fds[1])
            posix_spawn_file_actions_addclose(&actions, r->descriptor);
    for (TBIODescriptorRecord* r = GetListedStreamDescriptors(); r; r = r->next)
        if (r->descriptor > 2 && r->descriptor != fds[1])
            posix_spawn_file_actions_addclose(&actions, r->descriptor);
    // File actions run in order before the program is executed, so a relative executable path is
    // resolved against this directory. An empty one keeps the parent's directory.
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    TBSpawnAttributes attributes;
    pid_t child = -1;
    // The call returns the error number itself, which is why it is passed on explicitly instead of
    // being read from errno.
    int error = posix_spawn(&child, path.c_str(), &actions, attributes.Get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, the read in Wait would never see the end of the output.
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

// Copies the child's output until it ends, then reaps the child and turns its status into a code.
// A timeout kills the child but is no error by itself: it shows in the code. The deadline covers
// the reading only; the wait for the exit has no limit. A non-zero exit code alone also returns 0.
u32 TBProcess::Wait(int& code, u32 timeoutMs, R<TBStream> const& output)
{
    if (m_pid < 0 || m_pipe < 0)
    {
        code = 0;
        return 0;
    }
    // 0 stands for no deadline, and then poll waits without limit.
    u64 deadline = timeoutMs ? TBTimer::GetMilliseconds() + timeoutMs : 0;
    int fd = m_pipe;
    for (;;)
    {
        u8 chunk[kChunkSize];
        ssize_t got = 0;
        bool timedOut = false;
        {
            // Other threads can take the global lock while this one blocks in poll or read. It is
            // held again before the chunk is handed on.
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
                    // poll takes an int: 3000000000 ms are cut to 2147483647, and the loop polls
                    // again for the rest.
                    limit = remaining > u64(INT_MAX) ? INT_MAX : int(remaining);
                }
                pollfd p = {fd, POLLIN, 0};
                int ready = poll(&p, 1, limit);
                if (ready < 0 && errno != EINTR)
                {
                    got = -1;
                    break;
                }
                // An interrupted or expired poll goes back to the top, where the remaining time is
                // computed anew and the deadline is tested.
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
        // End of output and a read error both end the copying; the exit status is still collected
        // below.
        if (got <= 0)
            break;
        if (!!output)
        {
            // The process id and the pipe stay set on this return, so a later Wait or the
            // destructor still collects the child.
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
        // Saved inside the scope, because taking the global lock again at its end may change
        // errno.
        error = errno;
    }
    int status = 0;
    if (result == 0)
    {
        // The child has already ended, so this returns at once although the global lock is held.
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
        code = kCodeWaitFailed;
        return 1;
    }
    // From here on Kill does nothing and Start may be called again.
    m_pid = -1;
    // An exit with 3 gives 3, SIGKILL gives kCodeKilled, and signal 11 gives kCodeSignalBase + 11.
    if (WIFSIGNALED(status))
        code = WTERMSIG(status) == SIGKILL ? kCodeKilled : kCodeSignalBase + WTERMSIG(status);
    else
        code = WEXITSTATUS(status);
    // An error file makes the call fail even when the exit code is 0.
    return _ReadErrorFile(code);
}

// Only sends the signal. The id stays set, so Wait must still reap the child and read its code.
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

// Appends to the list without clearing it first. Entries without an equals sign are left out,
// since they have no name and value to look up.
u32 TBProcess::GetEnvironment(TBTList<TBString>& list)
{
    for (char** entry = environ; entry && *entry; entry++)
    {
        if (strchr(*entry, '='))
            list.Add(TBString::FromBytes(*entry, TBString::kEncodingUTF8));
    }
    return 0;
}

// The first match counts. A missing variable and one with an empty value both give an empty
// string.
void TBProcess::GetEnvironmentVariable(TBString& out, TBTList<TBString> const& list, TBString const& name)
{
    // With the equals sign in the prefix, PATH does not match an entry such as PATHS=x. For the
    // name A and the entry A=xy, the prefix is 2 long and the 2 characters after it are the value.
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

// Replaces the first entry of that name in place, or adds one and sorts the whole list. Adding B=2
// to A=1, C=3 gives A=1, B=2, C=3.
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
