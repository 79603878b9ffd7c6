// A small program of the framework for the start and stop tests. It prints its application
// arguments and what the framework options changed, then does what its first argument asks:
//   ok        returns 0                  fail      raises an error and returns 1
//   fail-long raises an error whose text is longer than a console line
//   loop      runs the main loop until "TBProcess::Terminate" quits it
//   loop-ended  the same, and says it ended by the termination request
//   crash     writes through a null pointer on the main thread
//   overflow  overflows the main thread's stack
//   crash-thread, overflow-thread  the same on a worker thread while the main thread waits for it
//   crash-in-report  crashes, and crashes again while the report is made
//   workers   returns 0 while worker threads still take and release the global lock
//   settings  changes a setting and returns 0
#include "TBMain.h"
#include "TBError.h"
#include "TBErrorReporting.h"
#include "TBEventDispatcher.h"
#include "TBEventLog.h"
#include "TBEventSource.h"
#include "TBLocale.h"
#include "TBProcess.h"
#include "TBSettings.h"
#include "TBStartup.h"
#include "TBStreamConsole.h"
#include "TBStreamHttp.h"
#include "TBStreamWriter.h"
#include "TBThread.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void Print(TBString const& line)
{
    (void)TBStreamConsole::GetWriter().Write(line + u"\n");
}

void PrintState(TBTList<TBString> const& arguments)
{
    for (i32 i = 0; i < arguments.GetCount(); i++)
    {
        Print(u"argument [" + arguments[i] + u"]");
    }
    TBTList<TBString> kept;
    (void)TBProcess::GetArguments(kept);
    Print(u"process arguments " + TBString::FromInt(kept.GetCount()));
    Print(u"instrumented " + TBString::FromInt(TBStartup::IsInstrumented() ? 1 : 0));
    char const* local = getenv("TBLocalServer");
    Print(u"local server " + TBString::FromBytes(local ? local : "-", TBString::kEncodingUTF8));
    Print(u"settings read " + TBString::FromInt(TBSettings::IsReading() ? 1 : 0) + u" write " +
          TBString::FromInt(TBSettings::IsWriting() ? 1 : 0));
    TBString language;
    (void)TBLocale::GetLanguage(language);
    Print(u"language " + language);
    TBString hosts;
    (void)TBStreamHttp::GetAuthenticationHosts(hosts);
    Print(u"credentials [" + hosts + u"]");
}

class Handlers : public TBObject
{
    TB_CLASS(Handlers, TBObject)

public:
    void OnTerminate(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        Print(u"terminate requested");
        TBEventSource::SetRunCode(0);
    }
    void OnTerminateEnding(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
    {
        TBStartup::EndByTerminationRequest();
        OnTerminate(source, event, argument);
    }
    void OnEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { Print(u"process end"); }
    // Takes and gives up the global lock until the process ends.
    void Busy(R<TBObject> const&)
    {
        for (;;)
        {
            TBThread::Sleep(1);
        }
    }
    void Crash(R<TBObject> const&)
    {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    void OverflowStack(R<TBObject> const&);
};

// Never reached: the stack ends long before.
volatile int sOverflowLimit = 1 << 30;

// Each frame keeps its whole buffer: a compiler that sees one element used keeps only that one,
// and frames of a few bytes ran out of a sanitizer's shadow call stack before the real stack.
int Overflow(int depth)
{
    if (depth >= sOverflowLimit)
    {
        return 0;
    }
    volatile char frame[1024];
    size_t const at = size_t(depth) % sizeof frame;
    frame[at] = char(depth);
    return Overflow(depth + 1) + frame[at];
}
void Handlers::OverflowStack(R<TBObject> const&)
{
    (void)Overflow(0);
}

// Runs a member on a new thread and waits for it.
int RunOnThread(TBThread::Method method)
{
    R<TBThread> thread;
    static Handlers& handlers = *new Handlers;
    if (TBThread::Create(thread, u"Crash", R<TBObject>(&handlers), method, R<TBObject>(), true, false, false))
    {
        return 1;
    }
    return int(thread->Wait());
}
} // namespace

int TBMain(TBTList<TBString> const& arguments)
{
    PrintState(arguments);
    static Handlers& handlers = *new Handlers;
    TBProcess::GetEventSource().Connect(R<TBObject>(&handlers), TBProcess::EventEnd(), &Handlers::OnEnd,
                                        R<TBObject>());
    {
        TBEventLog entry(u"test", u"started");
    }
    TBString mode = arguments.GetCount() > 0 ? arguments[0] : TBString();
    if (mode == u"fail")
    {
        TBError::Set(__FILE__, __LINE__, "Run.Failed") << TBString(u"as asked");
        return 1;
    }
    if (mode == u"fail-long")
    {
        TBString text;
        for (int i = 0; i < 2000; i++)
        {
            text += u"x";
        }
        TBError::Set(__FILE__, __LINE__, "Run.Failed") << text;
        return 1;
    }
    if (mode == u"loop" || mode == u"loop-ended")
    {
        TBProcess::GetEventSource().Connect(
            R<TBObject>(&handlers), TBProcess::EventTerminate(),
            mode == u"loop" ? &Handlers::OnTerminate : &Handlers::OnTerminateEnding, R<TBObject>());
        Print(u"ready");
        return TBEventSource::RunMainLoop() == 0 ? 0 : 1;
    }
    if (mode == u"crash")
    {
        handlers.Crash(R<TBObject>());
    }
    if (mode == u"crash-in-report")
    {
        (void)TBErrorReporting::GetInstance().AddSection([](TBXmlDom&) { handlers.Crash(R<TBObject>()); });
        handlers.Crash(R<TBObject>());
    }
    if (mode == u"overflow")
    {
        return Overflow(0);
    }
    if (mode == u"crash-thread")
    {
        return RunOnThread(static_cast<TBThread::Method>(&Handlers::Crash));
    }
    if (mode == u"overflow-thread")
    {
        return RunOnThread(static_cast<TBThread::Method>(&Handlers::OverflowStack));
    }
    if (mode == u"settings")
    {
        TBSettings::Get(u"Test", u"Startup")->strings.Set(u"changed", u"yes");
    }
    if (mode == u"workers")
    {
        for (int i = 0; i < 3; i++)
        {
            R<TBThread> thread;
            if (TBThread::Create(thread, u"Busy", R<TBObject>(&handlers), &Handlers::Busy, R<TBObject>(),
                                 true, true, false))
            {
                return 1;
            }
        }
        // The dispatcher's shared worker, waiting for tasks, is alive at exit too.
        static TBEventDispatcher& dispatcher = *new TBEventDispatcher;
        static TBEventSource& source = *new TBEventSource;
        (void)dispatcher.SetTarget(R<TBObject>(&handlers));
        constexpr static char16_t kPing[] = u"TBStartupTestProgram::Ping";
        dispatcher.Connect(R<TBEventSource>(&source), TBEvent(kPing),
                           static_cast<TBEventHandler>(&Handlers::OnEnd), nullptr, nullptr);
        source.Fire(TBEvent(kPing), R<TBObject>());
    }
    return 0;
}
