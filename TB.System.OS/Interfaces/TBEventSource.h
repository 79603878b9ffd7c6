// Base of every object that emits named events: handlers connect to it, Fire calls them at once
// on the firing thread, Post defers an event to the main thread.
#pragma once

#include "TBTypes.h"
#include "TBObject.h"
#include "TBEvent.h"
#include "TBTList.h"

class TBEventSource;

// The handler of an event: target->*method(source, event, argument).
typedef void (TBObject::*TBEventHandler)(R<TBObject> const& source, TBEvent const& event,
                                         R<TBObject> const& argument);

// One connection of TBEventSource.
struct TBEventSourceCallback
{
    u32 id;
    TBEvent event;
    R<TBObject> target;
    TBEventHandler method;
    // Kept for the connection's lifetime; never passed to the handler.
    R<TBObject> context;
};
TB_RELOCATABLE(TBEventSourceCallback);

// One queued deferred event.
struct TBEventSourceEvent
{
    R<TBEventSource> source;
    R<TBObject> argument;
    TBEvent event;
};
TB_RELOCATABLE(TBEventSourceEvent);

class TBEventSource : public TBObject
{
    TB_CLASS(TBEventSource, TBObject)

public:
    typedef TBEventHandler Handler;
    typedef u32 CallbackID;

    typedef TBEventSourceCallback Callback;
    typedef TBEventSourceEvent Event;

    TBEventSource();
    ~TBEventSource() override;

    // Returns the connection id; ids are process-wide and start at 4096.
    CallbackID Connect(R<TBObject> const& target, TBEvent const& event, Handler method,
                       R<TBObject> const& context);
    template <class T>
    CallbackID Connect(R<TBObject> const& target, TBEvent const& event,
                       void (T::*method)(R<TBObject> const&, TBEvent const&, R<TBObject> const&),
                       R<TBObject> const& context)
    {
        return Connect(target, event, static_cast<Handler>(method), context);
    }
    // An unknown id does nothing.
    void Disconnect(CallbackID id);

    // Synchronous delivery over a copy of the handler list, first connected first; ends when a
    // handler deletes the source.
    void Fire(TBEvent const& event, R<TBObject> const& argument);
    // The same, last connected first.
    void FireReverse(TBEvent const& event, R<TBObject> const& argument);

    // Deferred delivery on the main thread; a collecting thread holds the event until its body
    // has ended. With unique set, an event already queued for this source is not queued again.
    void Post(TBEvent const& event, R<TBObject> const& argument, bool unique);
    // Queues on the main queue directly.
    void PostMain(TBEvent const& event, R<TBObject> const& argument, bool unique);

    static bool HasPosted();
    // Delivers the queued events; the main loop calls it on the main thread. Events posted during
    // the delivery wait for the next call.
    static void ProcessPosted();

    // The main loop sets the function that ends its wait; it is called after every queued post,
    // with the global lock held, and must be callable from any thread.
    typedef void (*WakeFunction)();
    static void SetWakeFunction(WakeFunction wake);

    // The main event loop, run by the application on the main thread. Each pass stamps the loop
    // clock, calls the pass hook, delivers the posted events while the platform has none waiting,
    // and then waits for the next platform event (or a wake-up, or a timer) with the global lock
    // released only around the blocking poll; platform events go to the layer's handler chains.
    // It runs while the run code is kRunCodeRunning and returns the code once it changes: 0, or
    // another code with the saved quit error as the calling thread's error. A failed wait ends it
    // with kRunCodeRunning and its reason ("RunMainLoop.Wait") as that error. Entered again after
    // a quit, it delivers the posted events once and returns without waiting.
    static i32 RunMainLoop();

    static constexpr i32 kRunCodeRunning = -1;
    // The toolkit's quit sets 0. Any thread under the global lock: a waiting loop wakes up.
    static void SetRunCode(i32 code);
    static i32 GetRunCode();

    // Called at the top of every pass, on the main thread under the global lock, before posted
    // events are delivered: where the program checks what must not run in a signal handler (a
    // termination request). A signal handler sets its flag and calls TBPlat::Wake(), which is
    // async-signal-safe, so that a waiting loop makes the next pass at once. Null: none.
    typedef void (*PassHook)();
    static void SetPassHook(PassHook hook);

    int GetCallbackCount() const { return m_callbacks.GetCount(); }

private:
    void _Fire(TBEvent const& event, R<TBObject> const& argument, bool reverse);

    TBTList<Callback> m_callbacks;
};
