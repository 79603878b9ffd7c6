#include "TBWUIShell.h"
#include "TBDesktop.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBGlobalUnlock.h"
#include "TBSpawnAttributes.h"
#include "TBPlatform.h"
#include "TBStringNLS.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr char kOpener[] = "xdg-open";
constexpr char kBrowserVariable[] = "BROWSER";
constexpr char kBrowser[] = "x-www-browser";
constexpr char kNullDevice[] = "/dev/null";
constexpr size_t kReaperStack = size_t(4) << 20;
constexpr char kReaperName[] = "TBShellReaper";
constexpr char kAlertButton[] = "OK";

// Never destroyed: the exit path may still read it.
TBString& Clipboard()
{
    static TBString& clipboard = *new TBString;
    return clipboard;
}

void* Reap(void* argument)
{
    pid_t const child = pid_t(reinterpret_cast<intptr_t>(argument));
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return nullptr;
}

// A detached thread waits for the child, so that a program that runs for a long time blocks
// nobody and leaves no zombie. Touches no framework object.
void StartReaper(pid_t child)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kReaperStack);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, Reap, reinterpret_cast<void*>(intptr_t(child))) == 0)
        pthread_setname_np(thread, kReaperName);
    else
        Reap(reinterpret_cast<void*>(intptr_t(child))); // no thread: wait here rather than leak
    pthread_attr_destroy(&attributes);
}

// posix_spawnp of program with one argument (none when null), detached from our session and
// terminal; 0 or the error of the start (a program that is not on the path included). A program
// named with a "/" is run as named, never looked up.
int StartDetached(char const* program, std::string const* argument)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; fd++)
        posix_spawn_file_actions_addopen(&actions, fd, kNullDevice, fd == 0 ? O_RDONLY : O_WRONLY, 0);
    TBSpawnAttributes attributes;
    posix_spawnattr_t* raw = const_cast<posix_spawnattr_t*>(attributes.Get());
    short flags = 0;
    posix_spawnattr_getflags(raw, &flags);
    posix_spawnattr_setflags(raw, short(flags | POSIX_SPAWN_SETSID));
    std::string name(program);
    std::string value(argument ? *argument : std::string());
    char* argv[] = {&name[0], argument ? &value[0] : nullptr, nullptr};
    pid_t child = -1;
    int error = posix_spawnp(&child, program, &actions, raw, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0)
        StartReaper(child);
    return error;
}
} // namespace

u32 TBWUIShell::OpenFile(TBString const& url)
{
    // A text that begins with "-" is no URL (schemes begin with a letter): a relative path,
    // which must not read as an option of the opener.
    TBFilePath const text = url.StartsWith(u"-") ? TBFilePath(u"./" + url) : TBFilePath(url);
    std::string const argument = text.ToUTF8();
    int error;
    {
        TBGlobalUnlock unlock;
        error = StartDetached(kOpener, &argument);
        if (error != 0)
        {
            char const* browser = getenv(kBrowserVariable);
            if (browser && *browser)
                error = StartDetached(browser, &argument);
        }
        if (error != 0)
            error = StartDetached(kBrowser, &argument);
    }
    if (error == 0)
        return 0;

    TBString failedKey(u"Failed/Launch/Safari");
    TBString titleKey(u"Error");
    TBPlat::AlertSpec spec;
    spec.level = TBPlat::AlertLevel::Stop;
    spec.title = TBFilePath(TBStringNLS(u"TBWUIShell", titleKey)).ToUTF8();
    spec.text = TBFilePath(TBStringNLS(u"TBWUIShell", failedKey)).ToUTF8();
    spec.buttons.push_back(kAlertButton);
    spec.parent = TBDesktop::GetMainWindow();
    {
        TBGlobalUnlock unlock;
        int32_t pressed = -1;
        // Nothing to do with the answer, and an alert that cannot show changes nothing: the
        // record below says what failed.
        (void)TBPlat::Alert(spec, pressed);
    }
    TBError::Set(__FILE__, __LINE__, "OpenFile.LSOpenFromURLSpec") << url << error;
    return 1;
}

u32 TBWUIShell::StartProgram(TBFilePath const& program)
{
    std::string const path = program.ToUTF8();
    if (path.find('/') == std::string::npos)
    {
        TBError::Set(__FILE__, __LINE__, "StartProgram.NotAPath") << program;
        return 1;
    }
    int error;
    {
        TBGlobalUnlock unlock;
        error = StartDetached(path.c_str(), nullptr);
    }
    if (error == 0)
        return 0;
    TBError::Set(__FILE__, __LINE__, "StartProgram.posix_spawn") << program << error;
    return 1;
}

u32 TBWUIShell::SetClipboard(TBString const& text)
{
    Clipboard() = text;
    return 0;
}

u32 TBWUIShell::GetClipboard(TBString& out)
{
    out = Clipboard();
    return 0;
}
