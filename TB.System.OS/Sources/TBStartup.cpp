#include "TBStartup.h"
#include "TBConfiguration.h"
#include "TBDesktop.h"
#include "TBError.h"
#include "TBErrorReporting.h"
#include "TBEventLog.h"
#include "TBEventSource.h"
#include "TBGlobalLock.h"
#include "TBLocale.h"
#include "TBPlatform.h"
#include "TBProcess.h"
#include "TBSettings.h"
#include "TBSignalStack.h"
#include "TBStreamConsole.h"
#include "TBStreamHttp.h"
#include "TBStreamWriter.h"
#include "TBThread.h"
#include "TBXmlDom.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// The exit code of a process that crashed.
const int kCrashExitCode = 97;
// A crash report that takes longer than this (a crash inside malloc, a lock never freed) gives
// way to the exit code.
const unsigned kCrashReportSeconds = 10;
// A console line holds at most this much of an error's text.
const int kConsoleLineBytes = 1024;

bool sInstrumented = false;
// Written by signal handlers or read by them.
volatile sig_atomic_t sExiting = 0;
// The signal of a termination request not yet made, 0 when none.
volatile sig_atomic_t sTerminateRequested = 0;
// The signal of the last termination request made, and whether the application ended by it.
int sTerminateSignal = 0;
bool sEndedByRequest = false;
// What a shell reports for a process that a signal ended: this plus the signal's number.
const int kSignalExitBase = 128;

// No framework code here: the main loop's next pass makes the request under the global lock.
extern "C" void OnTerminateSignal(int signal)
{
    int saved = errno;
    sTerminateRequested = signal;
    TBPlat::Wake();
    errno = saved;
}

extern "C" void OnCrashReportTimeout(int)
{
    _exit(kCrashExitCode);
}

// Best effort: the report needs the allocator and the global lock, which the crash may have left
// in any state; the alarm ends a report that cannot finish.
extern "C" void OnCrashSignal(int)
{
    if (!sExiting)
    {
        struct sigaction timeout = {};
        timeout.sa_handler = OnCrashReportTimeout;
        sigemptyset(&timeout.sa_mask);
        sigaction(SIGALRM, &timeout, nullptr);
        alarm(kCrashReportSeconds);
        TBGlobalLock::Enter();
        (void)TBErrorReporting::GetInstance().Write(u"Exception");
        (void)TBStreamConsole::GetWriter().Write("\n\n## EXCEPTION ##\n\n");
    }
    _exit(kCrashExitCode);
}

void SetHandler(int signal, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

int RunApplication(TBTList<TBString> const& arguments, TBStartup::Entry entry)
{
    for (i32 i = 0; i + 2 < arguments.GetCount(); i++)
    {
        if (arguments[i] == u"/AnalyzeLog")
        {
            if (TBErrorReporting::GetInstance().AnalyzeLog(arguments[i + 1], arguments[i + 2]))
            {
                return 1;
            }
            // _exit skips the buffers' own flush.
            fflush(stdout);
            _exit(0);
        }
    }
    if (!sInstrumented)
    {
        SetHandler(SIGILL, OnCrashSignal, SA_ONSTACK | SA_RESETHAND);
        SetHandler(SIGBUS, OnCrashSignal, SA_ONSTACK | SA_RESETHAND);
        SetHandler(SIGSEGV, OnCrashSignal, SA_ONSTACK | SA_RESETHAND);
    }
    return entry(arguments);
}
} // namespace

void TBStartup::Main(int argc, char** argv, Entry entry)
{
    // Before any other thread: deferred handlers may use Xlib from the dispatcher's worker, and
    // a termination signal may wake the main loop before its first wait. Without a wake-up
    // channel a signal is still seen, at the loop's next pass.
    (void)TBPlat::Prepare();
    SetHandler(SIGTERM, OnTerminateSignal, SA_RESTART);
    SetHandler(SIGINT, OnTerminateSignal, SA_RESTART);
    SetHandler(SIGPIPE, SIG_IGN, 0);
    // Held until exit: see Main's comment.
    TBGlobalLock::Enter();
    R<TBThread> mainThread;
    TBThread::GetMainThread(mainThread);
    // The process's start time, kept from here on for the statistics and reports.
    (void)TBProcess::GetStartTime();
    TBSignalStack::InstallForever();
    TBError::SetReportHandler(&ConsoleReportHandler);
    TBEventSource::SetPassHook(&_OnLoopPass);

    TBTList<TBString> arguments;
    for (int i = 1; i < argc; i++)
    {
        arguments.Add(TBString::FromBytes(argv[i], TBString::kEncodingUTF8));
    }
    TBTList<TBString> application;
    int code = 1;
    if (TakeOptions(arguments, application))
    {
        // A refused option is shown (or handed to the parent) before the program ends with 1.
        TBError failure = TBError::GetCurrent();
        _HandOver(failure);
    }
    else
    {
        TBProcess::SetArguments(application);
        code = Finish(RunApplication(application, entry));
        if (code == 0 && sEndedByRequest && sTerminateSignal != 0)
        {
            code = kSignalExitBase + sTerminateSignal;
        }
    }
    fflush(stdout);
    exit(code);
}

u32 TBStartup::TakeOptions(TBTList<TBString> const& arguments, TBTList<TBString>& application)
{
    application.RemoveAll();
    i32 count = arguments.GetCount();
    for (i32 i = 0; i < count; i++)
    {
        TBString const& argument = arguments[i];
        i32 values = count - 1 - i;
        if (argument == u"-Instrumented")
        {
            sInstrumented = true;
        }
        else if (argument == u"-TBLocalServer")
        {
            setenv("TBLocalServer", "true", 1);
        }
        else if (argument == u"-ConfigDirectory" && values >= 1)
        {
            if (TBConfiguration::SetDirectory(arguments[++i]))
            {
                return 1;
            }
        }
        else if (argument == u"-SettingsNoRead")
        {
            TBSettings::SetReading(false);
        }
        else if (argument == u"-SettingsNoWrite")
        {
            TBSettings::SetWriting(false);
        }
        else if (argument == u"-Locale" && values >= 1)
        {
            // Setting a language does not fail.
            (void)TBLocale::SetLanguage(arguments[++i]);
        }
        else if (argument == u"-credential" && values >= 3)
        {
            if (TBStreamHttp::SetAuthentication(arguments[i + 1], arguments[i + 2], arguments[i + 3]))
            {
                return 1;
            }
            i += 3;
        }
        else
        {
            application.Add(argument);
        }
    }
    return 0;
}

void TBStartup::ConsoleReportHandler(TBError const& error)
{
    TBStringList texts;
    error.GetMessages(texts);
    TBStreamWriter& console = TBStreamConsole::GetWriter();
    // The console is the last place to show an error: a failing write has nowhere to go.
    (void)console.Write("## Error reported:\n");
    for (i32 i = 0; i < texts.GetCount(); i++)
    {
        char text[kConsoleLineBytes];
        texts[i].ToBytes(text, sizeof text, TBString::kEncodingUTF8);
        (void)console.Write(i);
        (void)console.Write(" ");
        (void)console.Write(text);
        (void)console.Write("\n");
    }
}

void TBStartup::AlertReportHandler(TBError const& error)
{
    TBStringList texts;
    error.GetMessages(texts);
    if (texts.GetCount() == 0)
    {
        return;
    }
    // The box releases the global lock while it is up.
    (void)TBDesktop::MessageBox(nullptr, u"Error", texts[0], 1);
}

bool TBStartup::IsInstrumented()
{
    return sInstrumented;
}

int TBStartup::Finish(int result)
{
    sExiting = 1;
    {
        TBEventLog end(u"process", u"end");
    }
    if (result != 0)
    {
        static TBError& saved = *new TBError;
        saved = TBError::GetCurrent();
        {
            TBEventLog failure(saved);
        }
        _HandOver(saved);
    }
    if (TBSettings::SaveAll())
    {
        // Settings that could not be saved are lost: say so, whatever the result.
        TBError::ReportCurrent();
    }
    TBProcess::FireEnd();
    return result != 0 ? 1 : 0;
}

void TBStartup::_HandOver(TBError const& failure)
{
    if (!TBProcess::GetErrorFilePath().IsEmpty())
    {
        TBXmlDom list;
        (void)failure.ToXml(list);
        if (TBProcess::WriteErrorFile(list) == 0)
        {
            return;
        }
    }
    TBError::GetCurrent() = failure;
    TBError::ReportCurrent();
}

void TBStartup::_OnLoopPass()
{
    int const signal = sTerminateRequested;
    if (signal != 0)
    {
        sTerminateRequested = 0;
        sTerminateSignal = signal;
        TBProcess::RequestTerminate();
    }
}

void TBStartup::EndByTerminationRequest()
{
    sEndedByRequest = true;
}
