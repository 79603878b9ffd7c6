// Runs queued tasks on a fixed set of worker threads, one task at a time per worker.
#pragma once

#include "TBTypes.h"
#include "TBObject.h"
#include "TBMutex.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBThread.h"

#include <pthread.h>

class TBThreadQueue : public TBObject
{
    TB_CLASS(TBThreadQueue, TBObject)

public:
    typedef TBThread::Method Method;

    // One queued call. A task owns its argument: deleting the task deletes the argument object.
    class Task : public TBObject
    {
        TB_CLASS_NAMED(Task, TBObject, u"Task")

    public:
        Task(R<TBObject> const& target, Method method, R<TBObject> const& argument);
        ~Task() override;

        R<TBObject> target;
        Method method;
        R<TBObject> argument;
    };

    // With newestFirst, workers take the most recently added task first.
    TBThreadQueue(TBString const& name, bool newestFirst);
    // Stops the workers and waits until every one has left, then deletes the pending tasks.
    ~TBThreadQueue() override;

    // Starts the workers named after the queue: name + "0" .. name + (n - 1).
    [[nodiscard]] u32 Start(int workers, bool start);
    [[nodiscard]] u32 Add(R<TBObject> const& target, Method method, R<TBObject> const& argument);
    template <class T>
    [[nodiscard]] u32 Add(R<TBObject> const& target, void (T::*method)(R<TBObject> const&),
                          R<TBObject> const& argument)
    {
        return Add(target, static_cast<Method>(method), argument);
    }
    // Deletes every pending task (and with it its argument).
    u32 RemoveAll();
    // Asks the workers to leave after their current task and waits for them: a negative timeout
    // waits without limit. Returns 1 when a positive timeout passed with workers still running.
    u32 Stop(float timeoutMilliseconds);

    TBString const& GetName() const { return m_name; }
    int GetPendingCount() const { return m_tasks.GetCount(); }
    int GetExecutingCount() const { return m_executing; }
    int GetRunningWorkers();

private:
    void _Worker(R<TBObject> const& argument);
    // Returns true when no worker runs any more.
    bool _WaitForWorkers(float timeoutMilliseconds);

    i32 m_newestFirst;
    TBTList<R<Task>> m_tasks;
    TBMutex m_wakeUp;
    i32 m_stop;
    // Guarded by m_doneMutex: Stop reads it with the global lock released.
    i32 m_running;
    TBString m_name;
    i32 m_executing;
    pthread_mutex_t m_doneMutex;
    pthread_cond_t m_done;
};
