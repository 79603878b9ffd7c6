/*
 * Connects events of a source to methods of a target through a dispatcher and checks where, when
 * and whether each method runs. An immediate handler runs inside Fire on the firing thread and
 * gets the argument; the two deferred ones run later on a worker queue that dispatchers share,
 * with a null argument. Tests call SetTarget, then Connect, then Fire, and wait on the target's
 * counters before they read its log, since the worker writes to it. The dispatcher does not keep
 * its target alive, so the later tests delete targets and dispatchers while tasks are queued or
 * running.
 */
#include "TBEventDispatcher.h"
#include "TBError.h"
#include "TBMutex.h"
#include "TBStringList.h"
#include "TBTestCounter.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

namespace
{
constexpr char16_t kDispatchEventA[] = u"TBEventDispatcherTestSource::A";
constexpr char16_t kDispatchEventB[] = u"TBEventDispatcherTestSource::B";
// Events are built from their names, and the names turn up in the log entries that the tests
// compare.
const TBEvent kDispatchA(kDispatchEventA);
const TBEvent kDispatchB(kDispatchEventB);

class DispatchSource : public TBEventSource
{
    TB_CLASS(DispatchSource, TBEventSource)
};

// Has no content of its own; a non-null argument is enough to tell "arg" from "-" in the log.
class Payload : public TBObject
{
    TB_CLASS(Payload, TBObject)
};

// Logs each call as "member:event:thread:argument", argument "-" when null.
class Target : public TBObject
{
    TB_CLASS(Target, TBObject)

public:
    TBStringList log;
    // Counts finished calls of First and Second. Immediate calls are not counted.
    TBTestCounter deferred;
    // Counts entries into First, before it can block on the gate.
    TBTestCounter started;
    // Holds the first deferred call of event A while set.
    TBMutex* gate = nullptr;

    void Note(char16_t const* member, TBEvent const& event, R<TBObject> const& argument)
    {
        // Asks for the thread at the time of the call, so the entry shows whether the member ran
        // on Main or on the worker.
        R<TBThread> thread;
        TBThread::GetCurrent(thread);
        log << TBString(member) + u":" + TBString(event.GetName()) + u":" + thread->GetName() + u":" +
                   (!argument ? TBString(u"-") : TBString(u"arg"));
    }
    void Immediate(R<TBObject> const&, TBEvent const& event, R<TBObject> const& argument)
    {
        Note(u"immediate", event, argument);
    }
    void First(R<TBObject> const&, TBEvent const& event, R<TBObject> const& argument)
    {
        // Counted before the gate, so a test can tell that the worker has arrived there while it
        // is still held.
        started.Add();
        if (gate != nullptr && event == kDispatchA)
        {
            // Locking and unlocking at once just waits until the test lets go of the mutex.
            gate->Lock();
            gate->Unlock();
        }
        Note(u"first", event, argument);
        // Comes after the log entry, so once WaitFor returns, the entry it waited for is there.
        deferred.Add();
    }
    void Second(R<TBObject> const&, TBEvent const& event, R<TBObject> const& argument)
    {
        Note(u"second", event, argument);
        deferred.Add();
    }
};

// The cast is needed because a pointer to a derived class's member does not convert to the base
// class's form by itself. Such a handler may be called only on an object of the class it came
// from.
TBEventHandler const kImmediate = static_cast<TBEventHandler>(&Target::Immediate);
TBEventHandler const kFirst = static_cast<TBEventHandler>(&Target::First);
TBEventHandler const kSecond = static_cast<TBEventHandler>(&Target::Second);

// Joins the entries with single spaces. The entries hold no spaces themselves, so each word of the
// result is one call.
std::string LogWords(TBStringList const& list)
{
    std::string out;
    for (i32 i = 0; i < list.GetCount(); i++)
    {
        out += (i ? " " : "") + TBTestUTF8(list[i]);
    }
    return out;
}
} // namespace

TEST(TBEventDispatcherTest, OnlyAnImmediateHandlerNeverStartsTheWorker)
{
    DispatchSource source;
    Target target;
    TBEventDispatcher dispatcher;
    ASSERT_EQ(dispatcher.SetTarget(R<TBObject>(&target)), 0u);
    // The handlers are passed as first deferred, immediate, second deferred; null leaves that step
    // out.
    dispatcher.Connect(R<TBEventSource>(&source), kDispatchA, nullptr, kImmediate, nullptr);
    Payload payload;
    source.Fire(kDispatchA, R<TBObject>(&payload));
    // Event B has no connection here, so it adds nothing to the log.
    source.Fire(kDispatchB, R<TBObject>(&payload));
    EXPECT_EQ(LogWords(target.log), "immediate:TBEventDispatcherTestSource::A:Main:arg");
    // With no deferred handler there is nothing to queue, so the dispatcher holds no worker queue.
    EXPECT_FALSE(dispatcher.GetWorkerQueue());
}

TEST(TBEventDispatcherTest, DeferredHandlersRunInFiringOrderOnTheSharedWorker)
{
    DispatchSource source;
    Target target;
    TBEventDispatcher dispatcher;
    ASSERT_EQ(dispatcher.SetTarget(R<TBObject>(&target)), 0u);
    TBEventSource::CallbackID id =
        dispatcher.Connect(R<TBEventSource>(&source), kDispatchA, kFirst, kImmediate, kSecond);
    EXPECT_GE(id, 0x1000u);
    dispatcher.Connect(R<TBEventSource>(&source), kDispatchB, nullptr, nullptr, kSecond);
    Payload payload;
    source.Fire(kDispatchA, R<TBObject>(&payload));
    source.Fire(kDispatchB, R<TBObject>(&payload));
    // Event A brings two deferred calls and event B one, which makes three; the immediate call
    // does not count.
    ASSERT_TRUE(target.deferred.WaitFor(3));
    // The deferred members get a null argument; the OS keeps a cut name, the thread the full one.
    EXPECT_EQ(LogWords(target.log), "immediate:TBEventDispatcherTestSource::A:Main:arg "
                                    "first:TBEventDispatcherTestSource::A:TBEventDispatcher0:- "
                                    "second:TBEventDispatcherTestSource::A:TBEventDispatcher0:- "
                                    "second:TBEventDispatcherTestSource::B:TBEventDispatcher0:-");
    ASSERT_TRUE(dispatcher.GetWorkerQueue());
    EXPECT_TRUE(dispatcher.GetWorkerQueue()->GetName() == u"TBEventDispatcher");
    // Every dispatcher shares the one queue.
    TBEventDispatcher other;
    Target otherTarget;
    ASSERT_EQ(other.SetTarget(R<TBObject>(&otherTarget)), 0u);
    other.Connect(R<TBEventSource>(&source), kDispatchA, kFirst, nullptr, nullptr);
    // The first dispatcher is still connected to event A and reacts as well, so the wait is on the
    // other target's counter.
    source.Fire(kDispatchA, R<TBObject>());
    ASSERT_TRUE(otherTarget.deferred.WaitFor(1));
    EXPECT_TRUE(other.GetWorkerQueue() == dispatcher.GetWorkerQueue());
}

TEST(TBEventDispatcherTest, ConnectingTheSameSourceAndEventAgainReplacesTheHandlers)
{
    DispatchSource source;
    Target target;
    TBEventDispatcher dispatcher;
    ASSERT_EQ(dispatcher.SetTarget(R<TBObject>(&target)), 0u);
    TBEventSource::CallbackID first =
        dispatcher.Connect(R<TBEventSource>(&source), kDispatchA, kFirst, nullptr, nullptr);
    TBEventSource::CallbackID second =
        dispatcher.Connect(R<TBEventSource>(&source), kDispatchA, nullptr, kImmediate, nullptr);
    // Connecting again gives a new id, one above the old, instead of reusing it.
    EXPECT_EQ(second, first + 1);
    // The old id no longer stands for a connection, so disconnecting it leaves the new one in
    // place and the fire below still reaches the immediate handler.
    source.Disconnect(first);
    source.Fire(kDispatchA, R<TBObject>());
    EXPECT_EQ(LogWords(target.log), "immediate:TBEventDispatcherTestSource::A:Main:-");
}

TEST(TBEventDispatcherTest, ASecondLiveTargetIsRefused)
{
    // Allocated on the heap because it has to die in the middle of the test.
    Target* first = new Target;
    Target second;
    TBEventDispatcher dispatcher;
    ASSERT_EQ(dispatcher.SetTarget(R<TBObject>(first)), 0u);
    // Setting the target it already has counts as success. A different one is refused with 1 and a
    // raised error, and the first target stays.
    EXPECT_EQ(dispatcher.SetTarget(R<TBObject>(first)), 0u);
    EXPECT_EQ(dispatcher.SetTarget(R<TBObject>(&second)), 1u);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "SetTarget.TargetChanged");
    EXPECT_TRUE(dispatcher.GetTarget().Get() == first);
    // Once the first is gone, another target is taken.
    delete first;
    EXPECT_EQ(dispatcher.SetTarget(R<TBObject>(&second)), 0u);
    EXPECT_TRUE(dispatcher.GetTarget().Get() == &second);
}

TEST(TBEventDispatcherTest, ADeferredCallWhoseTargetHasGoneIsSkipped)
{
    DispatchSource source;
    Target holder;
    // Created already locked by this thread, so the worker blocks in First until the Unlock near
    // the end.
    TBMutex gate(true);
    holder.gate = &gate;
    Target* doomed = new Target;
    TBEventDispatcher blocker;
    TBEventDispatcher dispatcher;
    ASSERT_EQ(blocker.SetTarget(R<TBObject>(&holder)), 0u);
    ASSERT_EQ(dispatcher.SetTarget(R<TBObject>(doomed)), 0u);
    blocker.Connect(R<TBEventSource>(&source), kDispatchA, kFirst, nullptr, nullptr);
    dispatcher.Connect(R<TBEventSource>(&source), kDispatchB, kFirst, nullptr, kSecond);
    // The worker holds on the first task while the second waits behind it.
    source.Fire(kDispatchA, R<TBObject>());
    // Makes sure the worker is inside the first task, so the fire of B queues behind it and cannot
    // run before the target is deleted.
    ASSERT_TRUE(holder.started.WaitFor(1));
    source.Fire(kDispatchB, R<TBObject>());
    // Both deferred members of this target are now due for an object that has gone; the dispatcher
    // must notice this when the task runs.
    delete doomed;
    // A later task on the same queue runs after the skipped one.
    blocker.Connect(R<TBEventSource>(&source), kDispatchB, nullptr, nullptr, kSecond);
    source.Fire(kDispatchB, R<TBObject>());
    gate.Unlock();
    // The two calls are First for event A and Second for event B. As the queue keeps its order,
    // the doomed target's task has been passed by then.
    ASSERT_TRUE(holder.deferred.WaitFor(2));
    EXPECT_EQ(LogWords(holder.log), "first:TBEventDispatcherTestSource::A:TBEventDispatcher0:- "
                                    "second:TBEventDispatcherTestSource::B:TBEventDispatcher0:-");
}

namespace
{
// Its deferred member outlasts the dispatcher's deletion on the main thread.
class SlowTarget : public TBObject
{
    TB_CLASS(SlowTarget, TBObject)

public:
    TBTestCounter started;
    // Set as the handler's last step, so a 1 shows that the handler ran to its end.
    int finished = 0;
    void Slow(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        started.Add();
        // Gives up the global lock, so the main thread reaches the destructor meanwhile.
        TBThread::Sleep(300);
        finished = 1;
    }
    void DeleteDispatcher(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        // Runs on the worker, within a task of the very dispatcher it deletes. The destructor must
        // not wait for that task, or it would wait for itself.
        delete dispatcher;
        dispatcher = nullptr;
        finished = 1;
    }
    TBEventDispatcher* dispatcher = nullptr;
};
} // namespace

TEST(TBEventDispatcherTest, TheDestructorWaitsForARunningTask)
{
    DispatchSource source;
    SlowTarget target;
    TBEventDispatcher* dispatcher = new TBEventDispatcher;
    ASSERT_EQ(dispatcher->SetTarget(R<TBObject>(&target)), 0u);
    dispatcher->Connect(R<TBEventSource>(&source), kDispatchA, static_cast<TBEventHandler>(&SlowTarget::Slow),
                        nullptr, nullptr);
    source.Fire(kDispatchA, R<TBObject>());
    // Without this wait the delete could meet a task that is still queued instead of a running
    // one.
    ASSERT_TRUE(target.started.WaitFor(1));
    delete dispatcher;
    // Slow sets this after its 300 ms sleep, so it is 1 here only if the delete waited for the
    // handler to return.
    EXPECT_EQ(target.finished, 1);
}

TEST(TBEventDispatcherTest, ADeferredHandlerMayDeleteItsDispatcher)
{
    DispatchSource source;
    SlowTarget target;
    // The handler deletes this dispatcher, so the test must neither delete it nor use it after the
    // fire.
    target.dispatcher = new TBEventDispatcher;
    ASSERT_EQ(target.dispatcher->SetTarget(R<TBObject>(&target)), 0u);
    TBEventHandler deleter = static_cast<TBEventHandler>(&SlowTarget::DeleteDispatcher);
    // The second member is not called once the dispatcher has gone.
    target.dispatcher->Connect(R<TBEventSource>(&source), kDispatchA, deleter, nullptr,
                               static_cast<TBEventHandler>(&SlowTarget::Slow));
    source.Fire(kDispatchA, R<TBObject>());
    // The deleted dispatcher cannot be asked about its progress. A probe on the same queue runs
    // after its task, so once the probe has been called that task is over.
    Target probe;
    TBEventDispatcher after;
    ASSERT_EQ(after.SetTarget(R<TBObject>(&probe)), 0u);
    after.Connect(R<TBEventSource>(&source), kDispatchB, kFirst, nullptr, nullptr);
    source.Fire(kDispatchB, R<TBObject>());
    ASSERT_TRUE(probe.deferred.WaitFor(1));
    EXPECT_EQ(target.finished, 1);
    EXPECT_EQ(target.dispatcher, nullptr);
    // Slow would have counted itself here; 0 shows that the second member was skipped.
    EXPECT_EQ(target.started.Get(), 0);
}

TEST(TBEventDispatcherTest, TheKeyHashesTheSourceBlockAndTheEvent)
{
    DispatchSource source;
    TBEventDispatcher::CBSource key{R<TBEventSource>(&source), kDispatchA};
    // The low three address bits are dropped, then the rest is multiplied by 23 and the event's
    // value added, wrapping at 32 bits. A block at 0x1000 and an event value of 5 give 512 * 23 +
    // 5 = 11781.
    u32 expected = u32(uintptr_t(key.source.GetBlock()) >> 3) * 23u + u32(kDispatchA.GetValue());
    EXPECT_EQ(key.GetHash(), expected);
    // Two keys built separately are equal when source and event both match; the same source with
    // another event is a different key.
    EXPECT_TRUE(key == (TBEventDispatcher::CBSource{R<TBEventSource>(&source), kDispatchA}));
    EXPECT_FALSE(key == (TBEventDispatcher::CBSource{R<TBEventSource>(&source), kDispatchB}));
}
