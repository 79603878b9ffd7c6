// A thread that runs one member function of one object, with one argument, under the global
// lock, and fires "TBThread::End" when the body has returned.
#pragma once

#include "TBTypes.h"
#include "TBEventSource.h"
#include "TBMutex.h"
#include "TBString.h"
#include "TBTList.h"

#include <pthread.h>

// An event posted by a collecting thread, held until its body has ended.
struct TBThreadEventLog
{
    R<TBEventSource> source;
    R<TBObject> argument;
    TBEvent event;
    i32 unique;
};
TB_RELOCATABLE(TBThreadEventLog);

class TBThread : public TBEventSource
{
    TB_CLASS(TBThread, TBEventSource)

public:
    typedef void (TBObject::*Method)(R<TBObject> const& argument);

    typedef TBThreadEventLog EventLog;

    TBThread(TBString const& name, R<TBObject> const& target, Method method, R<TBObject> const& argument,
             bool autoDelete, bool collecting);
    // Waits for a running body (with the global lock released) unless it runs on the thread itself.
    ~TBThread() override;

    // Makes a thread object and starts it; on a failed start the object is deleted again and 1
    // returned. The flags have no defaults on purpose.
    [[nodiscard]] static u32 Create(R<TBThread>& out, TBString const& name, R<TBObject> const& target,
                                    Method method, R<TBObject> const& argument, bool start, bool autoDelete,
                                    bool collecting);
    template <class T>
    [[nodiscard]] static u32 Create(R<TBThread>& out, TBString const& name, R<TBObject> const& target,
                                    void (T::*method)(R<TBObject> const&), R<TBObject> const& argument,
                                    bool start, bool autoDelete, bool collecting)
    {
        return Create(out, name, target, static_cast<Method>(method), argument, start, autoDelete,
                      collecting);
    }

    [[nodiscard]] u32 Start(bool start);
    // Returns once the body has returned (at once when it is not running).
    [[nodiscard]] u32 Wait();

    // Keeps the system thread joinable after the body instead of detaching it, for an owner that
    // must know when nothing of the thread runs any more: the per-thread exit handlers of the
    // libraries it used run after the object is gone, and must not meet the clean-up of exit.
    // For a running thread, under the global lock; the handle for Join, 0 when it is not running.
    pthread_t KeepJoinable();
    // Waits, with the global lock released, until the system thread of a KeepJoinable handle has
    // ended; each handle once. Nothing for 0.
    static void Join(pthread_t handle);

    TBString const& GetName() const { return m_name; }
    bool IsRunning() const { return m_handle != 0; }
    bool IsCollecting() const { return m_collecting != 0; }
    // Holds an event posted while collecting.
    void HoldEvent(R<TBEventSource> const& source, TBEvent const& event, R<TBObject> const& argument,
                   bool unique);

    // The calling thread's object; threads the framework did not start get the main thread's.
    static void GetCurrent(R<TBThread>& out);
    static void GetMainThread(R<TBThread>& out);
    static TBEvent EventEnd();
    static void Sleep(u32 milliseconds);
    static u32 GetProcessorCount();
    // The number of thread objects alive, starting at 1 for the main thread.
    static i32 GetThreadCount();

    // The object of a thread the framework started, or null; no fallback to the main thread.
    static TBThread* _GetOwnThread();

private:
    static void* _Entry(void* context);
    void _RunBody();

    R<TBObject> m_target;
    R<TBObject> m_argument;
    Method m_method;
    TBMutex m_completion;
    i32 m_startFlag;
    pthread_t m_handle;
    TBString m_name;
    i32 m_collecting;
    TBTList<EventLog> m_heldEvents;
    i32 m_autoDelete;
    // Set while another thread runs the destructor, so the entry does not delete it too.
    i32 m_deleting;
    // Set once a body has released the completion latch; a restart closes it again.
    i32 m_completionOpen;
};
