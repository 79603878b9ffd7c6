#include "TBEventSource.h"
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBPlatform.h"
#include "TBThread.h"
#include "TBTimer.h"

namespace
{
// The first connection of a process gets 4096.
const u32 kFirstCallbackID = 0x1000;

u32 sNextCallbackID = kFirstCallbackID;
TBTList<TBEventSource::Event>* sMainQueue = nullptr;
TBEventSource::WakeFunction sWake = nullptr;

// Read and written under the global lock.
i32 sRunCode = TBEventSource::kRunCodeRunning;
TBEventSource::PassHook sPassHook = nullptr;

const int64_t kWaitWithoutLimit = -1;

// What a loop that ended with a code other than 0 leaves as the caller's error. Never destroyed.
TBError& SavedQuitError()
{
    static TBError& error = *new TBError;
    return error;
}

// The layer calls these around its blocking poll only: timers and events are taken, and timer
// procs run, with the lock held. The pair spans the layer's call, beyond the analysis's view.
void SuspendGlobalLock(void*) TB_NO_THREAD_SAFETY_ANALYSIS
{
    TBGlobalUnlock::Suspend();
}

void ResumeGlobalLock(void*) TB_NO_THREAD_SAFETY_ANALYSIS
{
    TBGlobalUnlock::Resume();
}
} // namespace

TBEventSource::TBEventSource()
{
}

TBEventSource::~TBEventSource()
{
}

TBEventSource::CallbackID TBEventSource::Connect(R<TBObject> const& target, TBEvent const& event,
                                                 Handler method, R<TBObject> const& context)
{
    for (int i = m_callbacks.GetCount() - 1; i >= 0; i--)
    {
        if (!m_callbacks[i].target)
        {
            m_callbacks.Remove(i);
        }
    }
    Callback& callback = m_callbacks.Add();
    callback.id = sNextCallbackID++;
    callback.event = event;
    callback.target = target;
    callback.method = method;
    callback.context = context;
    return callback.id;
}

void TBEventSource::Disconnect(CallbackID id)
{
    for (int i = m_callbacks.GetCount() - 1; i >= 0; i--)
    {
        if (m_callbacks[i].id == id)
        {
            m_callbacks.Remove(i);
        }
    }
}

void TBEventSource::Fire(TBEvent const& event, R<TBObject> const& argument)
{
    _Fire(event, argument, false);
}

void TBEventSource::FireReverse(TBEvent const& event, R<TBObject> const& argument)
{
    _Fire(event, argument, true);
}

void TBEventSource::_Fire(TBEvent const& event, R<TBObject> const& argument, bool reverse)
{
    // Handlers may connect, disconnect or delete this source while the copy is walked.
    R<TBObject> self(this);
    TBTList<Callback> callbacks(m_callbacks);
    int count = callbacks.GetCount();
    for (int n = 0; n < count; n++)
    {
        Callback& callback = callbacks[reverse ? count - 1 - n : n];
        if (callback.event == event && callback.method != nullptr && !!callback.target)
        {
            (callback.target.Get()->*callback.method)(self, event, argument);
            if (!self)
            {
                return;
            }
        }
    }
}

void TBEventSource::Post(TBEvent const& event, R<TBObject> const& argument, bool unique)
{
    R<TBThread> thread;
    TBThread::GetCurrent(thread);
    if (!!thread && thread->IsCollecting())
    {
        thread->HoldEvent(R<TBEventSource>(this), event, argument, unique);
        return;
    }
    PostMain(event, argument, unique);
}

void TBEventSource::PostMain(TBEvent const& event, R<TBObject> const& argument, bool unique)
{
    if (unique && sMainQueue != nullptr)
    {
        for (int i = 0; i < sMainQueue->GetCount(); i++)
        {
            Event const& queued = (*sMainQueue)[i];
            if (queued.event == event && queued.source.Get() == this)
            {
                return;
            }
        }
    }
    if (sMainQueue == nullptr)
    {
        sMainQueue = new TBTList<Event>();
    }
    Event& queued = sMainQueue->Add();
    queued.source = R<TBEventSource>(this);
    queued.argument = argument;
    queued.event = event;
    if (sWake != nullptr)
    {
        sWake();
    }
}

bool TBEventSource::HasPosted()
{
    return sMainQueue != nullptr && sMainQueue->GetCount() > 0;
}

void TBEventSource::ProcessPosted()
{
    TBTimer::StampClock();
    if (!HasPosted())
    {
        return;
    }
    TBTList<Event> events(*sMainQueue);
    sMainQueue->RemoveAll();
    for (int i = 0; i < events.GetCount(); i++)
    {
        Event& e = events[i];
        if (!!e.source)
        {
            e.source->Fire(e.event, e.argument);
        }
    }
}

void TBEventSource::SetWakeFunction(WakeFunction wake)
{
    sWake = wake;
}

i32 TBEventSource::RunMainLoop()
{
    // Handlers and timers run under the lock even when the caller had released it; nested in
    // the caller's own guard this costs nothing.
    TBGlobalLock lock;
    TBPlat::SetWaitHooks(&SuspendGlobalLock, &ResumeGlobalLock, nullptr);
    SetWakeFunction(&TBPlat::Wake);
    // A record from an earlier run that failed must not stand for this run's end.
    SavedQuitError() = TBError();

    for (;;)
    {
        TBTimer::StampClock();
        if (sPassHook != nullptr)
        {
            sPassHook();
        }
        // Platform events (and due timers) always go before posted events. After a quit the
        // posted events are delivered once, so that one that posts itself again cannot keep the
        // loop from ending.
        while (HasPosted() && !TBPlat::HasPending())
        {
            ProcessPosted();
            if (sRunCode != kRunCodeRunning)
            {
                break;
            }
        }
        if (sRunCode != kRunCodeRunning)
        {
            break;
        }

        TBPlat::Event event;
        u32 result = TBPlat::Wait(event, kWaitWithoutLimit);
        if (result == TBPlat::kWaitFailed)
        {
            TBError::Set(__FILE__, __LINE__, "RunMainLoop.Wait")
                << TBString::FromBytes(TBPlat::LastError().c_str(), TBString::kEncodingUTF8);
            SavedQuitError() = TBError::GetCurrent();
            break;
        }
        if (result == TBPlat::kWaitEvent)
        {
            TBPlat::Dispatch(event);
        }
    }

    if (sRunCode == 0)
    {
        return 0;
    }
    TBError::GetCurrent() = SavedQuitError();
    return sRunCode;
}

void TBEventSource::SetRunCode(i32 code)
{
    sRunCode = code;
    if (sWake != nullptr)
    {
        sWake();
    }
}

i32 TBEventSource::GetRunCode()
{
    return sRunCode;
}

void TBEventSource::SetPassHook(PassHook hook)
{
    sPassHook = hook;
}
