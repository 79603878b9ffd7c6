// Program start and stop of every program of the framework: signals, the global lock, the main
// thread, error reporting, the framework's command-line options, the log-analysis mode, the
// crash handler, and the exit path after the application entry has returned.
#pragma once

#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBError;

class TBStartup
{
public:
    typedef int (*Entry)(TBTList<TBString> const& arguments);

    // The whole run; never returns: the process exits with 0 for success, 1 for failure (97
    // after a crash report; see EndByTerminationRequest). The global lock stays held through
    // exit, so that workers still running find it taken instead of meeting objects that exit
    // destroys.
    [[noreturn]] static void Main(int argc, char** argv, Entry entry);

    // Takes the framework options off arguments (in order; values follow their option) and
    // appends the rest to application. 1 when an option's value is refused
    // ("-ConfigDirectory", "-credential"); its error is on the list.
    [[nodiscard]] static u32 TakeOptions(TBTList<TBString> const& arguments, TBTList<TBString>& application);

    // Report handlers for TBError::SetReportHandler: the console's (installed by Main) and an
    // alert titled "Error" for applications with a window.
    static void ConsoleReportHandler(TBError const& error);
    static void AlertReportHandler(TBError const& error);

    static bool IsInstrumented();

    // Said by an application that ends because of the termination request (SIGTERM, SIGINT) it
    // was given: after the exit path, a run that did not fail ends with 128 + the number of that
    // signal, as a shell reports a process the signal ended, so that a script or a service
    // manager tells it from a finished run.
    static void EndByTerminationRequest();

    // The exit path after the application returned result: event-log entry, the failure handed
    // to the parent process or reported, settings saved, "TBProcess::End". Returns the exit code.
    static int Finish(int result);

private:
    // Hands a failure to the parent process (its error file) or reports it here.
    static void _HandOver(TBError const& failure);
    static void _InstallCrashHandlers();
    static void _OnLoopPass();
};
