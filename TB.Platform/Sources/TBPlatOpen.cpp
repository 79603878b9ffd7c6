// Opening locations with the desktop's programs: each started without a shell, waited for a
// bounded time, and reaped by a thread of its own whenever it ends.
#include "TBPlatBackend.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TBPlat
{

namespace
{

constexpr char kOpener[] = "xdg-open";
constexpr char kBrowserVariable[] = "BROWSER";
constexpr char kBrowser[] = "x-www-browser";
constexpr char kNullDevice[] = "/dev/null";
constexpr size_t kReaperStack = size_t(1) << 20;
constexpr char kReaperName[] = "TBPlatReaper";
// A program ended by a signal reports 128 + the signal, as shells do.
constexpr int32_t kSignalStatus = 128;
constexpr int64_t kNsPerMs = 1000000;

std::atomic<int64_t> g_openWaitMs{kOpenWaitMs};

std::string ErrnoText(int error)
{
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

// What the reaper hands to the thread that started the child, which may have stopped waiting.
struct Exit
{
    int fd = -1; // an eventfd, written once the child has ended
    std::atomic<bool> ended{false};
    std::atomic<int32_t> status{0};
    ~Exit()
    {
        if (fd >= 0)
            close(fd);
    }
};

struct Reaping
{
    pid_t child;
    std::shared_ptr<Exit> exit;
};

int32_t StatusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return kSignalStatus + WTERMSIG(raw);
    return 1;
}

void* Reap(void* argument)
{
    std::unique_ptr<Reaping> const reaping(static_cast<Reaping*>(argument));
    int raw = 0;
    pid_t got;
    while ((got = waitpid(reaping->child, &raw, 0)) < 0 && errno == EINTR)
    {
    }
    reaping->exit->status.store(got == reaping->child ? StatusOf(raw) : 1);
    reaping->exit->ended.store(true, std::memory_order_release);
    uint64_t const one = 1;
    // Only a full counter fails, and that already says "ended".
    ssize_t const written = write(reaping->exit->fd, &one, sizeof one);
    (void)written;
    return nullptr;
}

// A detached thread waits for the child, so that a program that runs long blocks nobody and
// leaves no zombie.
void StartReaper(pid_t child, std::shared_ptr<Exit> const& exit)
{
    Reaping* reaping = new Reaping{child, exit};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kReaperStack);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, Reap, reaping) == 0)
        pthread_setname_np(thread, kReaperName);
    else
        Reap(reaping); // no thread: wait here rather than leave a zombie
    pthread_attr_destroy(&attributes);
}

// posix_spawnp of program with one argument (none when null), detached from our session and
// terminal, every signal at its default and none blocked. 0, or the errno of the start.
int Spawn(std::string const& program, std::string const* argument, pid_t& child)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; fd++)
        posix_spawn_file_actions_addopen(&actions, fd, kNullDevice, fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    std::string name(program);
    std::string value(argument != nullptr ? *argument : std::string());
    char* argv[] = {&name[0], argument != nullptr ? &value[0] : nullptr, nullptr};
    int const error = posix_spawnp(&child, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Starts the program and waits up to waitMs for its end: 0 when it exited with 0 or still runs.
uint32_t Run(std::string const& program, std::string const* argument, int64_t waitMs, int32_t& status)
{
    std::shared_ptr<Exit> const exit = std::make_shared<Exit>();
    exit->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (exit->fd < 0)
    {
        status = errno;
        SetLastError("eventfd: " + ErrnoText(status));
        return 1;
    }
    pid_t child = -1;
    int const error = Spawn(program, argument, child);
    if (error != 0)
    {
        status = error;
        SetLastError("cannot start \"" + program + "\": " + ErrnoText(error));
        return 1;
    }
    StartReaper(child, exit);

    TBPlatKeptWake const kept;
    int64_t const deadline = NowNs() + waitMs * kNsPerMs;
    while (!exit->ended.load(std::memory_order_acquire))
    {
        int64_t const left = deadline - NowNs();
        // A poll that fails leaves the program to run, as one past the bound would.
        if (left <= 0 || WaitReadable(exit->fd, (left + kNsPerMs - 1) / kNsPerMs) != 0)
            break;
    }
    if (!exit->ended.load(std::memory_order_acquire))
    {
        status = 0;
        return 0;
    }
    status = exit->status.load();
    if (status == 0)
        return 0;
    SetLastError("\"" + program + "\" ended with status " + std::to_string(status));
    return 1;
}

uint32_t Refuse(std::string const& why, int32_t& status)
{
    status = EINVAL;
    SetLastError(why);
    return 1;
}

uint32_t RefuseText(std::string const& text, int32_t& status)
{
    if (text.empty())
        return Refuse("there is no text to open", status);
    if (text[0] == '-')
        return Refuse("a text to open that starts with \"-\" would be read as an option", status);
    return Refuse("a text to open holds a NUL byte", status);
}

} // namespace

bool CanOpen(std::string const& text)
{
    return !text.empty() && text[0] != '-' && text.find('\0') == std::string::npos;
}

uint32_t OpenWithSystem(std::string const& text, int32_t& status)
{
    if (!CanOpen(text))
        return RefuseText(text, status);
    return Run(kOpener, &text, g_openWaitMs.load(), status);
}

uint32_t OpenWithBrowser(std::string const& text, int32_t& status)
{
    if (!CanOpen(text))
        return RefuseText(text, status);
    char const* variable = getenv(kBrowserVariable);
    std::string const programs = variable != nullptr ? variable : "";
    for (size_t start = 0; start < programs.size();)
    {
        size_t end = programs.find(':', start);
        if (end == std::string::npos)
            end = programs.size();
        std::string const program = programs.substr(start, end - start);
        start = end + 1;
        if (!program.empty() && Run(program, &text, g_openWaitMs.load(), status) == 0)
            return 0;
    }
    return Run(kBrowser, &text, g_openWaitMs.load(), status);
}

uint32_t StartDetached(std::string const& path, int32_t& status)
{
    if (path.find('/') == std::string::npos || path.find('\0') != std::string::npos)
        return Refuse("a program to start is named by its path, \"" + path + "\" is none", status);
    return Run(path, nullptr, 0, status);
}

namespace Test
{

void SetOpenWait(int64_t ms)
{
    g_openWaitMs.store(ms);
}

} // namespace Test

} // namespace TBPlat
