// Routes events of many sources to one target object: per connection, one member is called
// at once on the firing thread and up to two more later, one after the other, on the shared
// worker thread "TBEventDispatcher0". The window controller routes widget events through it.
#pragma once

#include "TBEventSource.h"
#include "TBObject.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBThread.h"
#include "TBThreadQueue.h"
#include "TBTypes.h"

// The key of a connection: equal when the same source object and the same event.
struct TBEventDispatcherCBSource
{
    R<TBEventSource> source;
    TBEvent event;

    bool operator==(TBEventDispatcherCBSource const& other) const
    {
        return source == other.source && event == other.event;
    }
    // (address of the source's reference block >> 3) × 23 + the event value.
    u32 GetHash() const { return source.GetHash() + u32(event.GetValue()); }
};
TB_RELOCATABLE(TBEventDispatcherCBSource);

// The target's members of one connection; each may be null.
struct TBEventDispatcherCBTarget
{
    TBEventHandler immediate;
    TBEventHandler firstDeferred;
    TBEventHandler secondDeferred;
};
TB_RELOCATABLE(TBEventDispatcherCBTarget);

class TBEventDispatcher : public TBObject
{
    TB_CLASS(TBEventDispatcher, TBObject)

public:
    typedef TBEventHandler Handler;
    typedef TBEventDispatcherCBSource CBSource;
    typedef TBEventDispatcherCBTarget CBTarget;

    // One deferred call, owned by its task.
    class CBArgs : public TBObject
    {
        TB_CLASS_NAMED(CBArgs, TBObject, u"CBArgs")

    public:
        CBArgs(R<TBObject> const& source_, TBEvent const& event_, Handler first_, Handler second_)
            : source(source_), event(event_), first(first_), second(second_)
        {
        }

        R<TBObject> source;
        TBEvent event;
        Handler first;
        Handler second;
    };

    TBEventDispatcher();
    // Shuts down: waits until no worker runs a task of this dispatcher.
    ~TBEventDispatcher() override;

    // "SetTarget.TargetChanged" when another target is set and still alive; it stays.
    [[nodiscard]] u32 SetTarget(R<TBObject> const& target);
    R<TBObject> const& GetTarget() const { return m_target; }

    // Note the order: (source, event, first deferred, immediate, second deferred). Replaces the
    // handlers of an earlier connection of the same source and event; returns the id of the
    // connection made on the source.
    TBEventSource::CallbackID Connect(R<TBEventSource> const& source, TBEvent const& event,
                                      Handler firstDeferred, Handler immediate, Handler secondDeferred);

    // Waits (polling every 100 ms with the global lock released) until no worker runs a task of
    // this dispatcher; the calling thread itself does not count.
    u32 Shutdown();

    // The shared queue once a deferred handler needed it; null before.
    R<TBThreadQueue> const& GetWorkerQueue() const { return m_queue; }

private:
    void _Relay(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _Work(R<TBObject> const& argument);

    R<TBObject> m_target;
    R<TBThreadQueue> m_queue;
    TBTDictionary<CBSource, CBTarget> m_callbacks;
    TBTHashtable<R<TBThread>> m_threads;
};
