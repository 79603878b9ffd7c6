/*
 * Relays events from sources to one target object, partly at once and partly on a shared worker
 * queue. Connect files the handlers under source and event; when the source fires, _Relay runs the
 * immediate handler on the firing thread and queues one task in which _Work runs the deferred
 * handlers. Handlers may delete the dispatcher, so both methods hold a reference that turns null
 * and test it before touching members again. Shutdown waits until no other thread is inside _Work.
 */
#include "TBEventDispatcher.h"
#include "TBError.h"

namespace
{
const u32 kShutdownPollMilliseconds = 100;

// Created and started on first need; never destroyed, since its worker may still run at exit.
TBThreadQueue& SharedQueue()
{
    static TBThreadQueue* queue = nullptr;
    if (queue == nullptr)
    {
        queue = new TBThreadQueue(u"TBEventDispatcher", false);
        // A failed start leaves the tasks pending; nothing better can be done here.
        (void)queue->Start(1, true);
    }
    return *queue;
}
} // namespace

TBEventDispatcher::TBEventDispatcher()
{
}

TBEventDispatcher::~TBEventDispatcher()
{
    Shutdown();
}

u32 TBEventDispatcher::SetTarget(R<TBObject> const& target)
{
    if (target == m_target)
    {
        return 0;
    }
    // While the current target lives, a different one is refused with an error; once the reference
    // is null a new one can be set.
    if (!!m_target)
    {
        TBError::Set(__FILE__, __LINE__, "SetTarget.TargetChanged");
        return 1;
    }
    m_target = target;
    return 0;
}

TBEventSource::CallbackID TBEventDispatcher::Connect(R<TBEventSource> const& source, TBEvent const& event,
                                                     Handler firstDeferred, Handler immediate,
                                                     Handler secondDeferred)
{
    TBEventSource::CallbackID id =
        source->Connect(R<TBObject>(this), event, &TBEventDispatcher::_Relay, R<TBObject>());
    CBSource key{source, event};
    // Stored with the immediate handler first, unlike the parameter order of Connect.
    CBTarget handlers{immediate, firstDeferred, secondDeferred};
    m_callbacks.Set(key, handlers);
    return id;
}

u32 TBEventDispatcher::Shutdown()
{
    // A handler running in _Work may delete the dispatcher; if its own thread stayed in the set,
    // the wait below would never end.
    R<TBThread> self;
    TBThread::GetCurrent(self);
    m_threads.Remove(self);
    while (m_threads.GetCount() > 0)
    {
        TBThread::Sleep(kShutdownPollMilliseconds);
    }
    return 0;
}

void TBEventDispatcher::_Relay(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
{
    if (!m_target)
    {
        return;
    }
    int found = 0;
    // A copy, so it stays valid if the immediate handler changes or destroys m_callbacks.
    CBTarget const handlers = m_callbacks.Get(CBSource{R<TBEventSource>(source), event}, found);
    if (!found)
    {
        return;
    }
    if (handlers.immediate != nullptr)
    {
        // The handler may delete this dispatcher or its target.
        R<TBEventDispatcher> self(this);
        (m_target.Get()->*handlers.immediate)(source, event, argument);
        if (!self || !m_target)
        {
            return;
        }
    }
    if (handlers.firstDeferred == nullptr && handlers.secondDeferred == nullptr)
    {
        return;
    }
    if (!m_queue)
    {
        m_queue = R<TBThreadQueue>(&SharedQueue());
    }
    (void)m_queue->Add(
        R<TBObject>(this), &TBEventDispatcher::_Work,
        R<TBObject>(new CBArgs(source, event, handlers.firstDeferred, handlers.secondDeferred)));
}

void TBEventDispatcher::_Work(R<TBObject> const& argument)
{
    R<TBThread> thread;
    TBThread::GetCurrent(thread);
    m_threads.Insert(thread);
    // A handler may delete this dispatcher; its destructor then skips this thread.
    R<TBEventDispatcher> self(this);
    R<CBArgs> args;
    args.SafeSet(argument);
    if (!!args)
    {
        // Deferred handlers get an empty argument: CBArgs is built without the event's own.
        if (!!m_target && args->first != nullptr)
        {
            (m_target.Get()->*args->first)(args->source, args->event, R<TBObject>());
        }
        // self is tested first because m_target is gone with a deleted dispatcher.
        if (!!self && !!args && !!m_target && args->second != nullptr)
        {
            (m_target.Get()->*args->second)(args->source, args->event, R<TBObject>());
        }
    }
    args.Delete();
    if (!!self)
    {
        m_threads.Remove(thread);
    }
}
