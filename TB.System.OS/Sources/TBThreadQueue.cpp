/*
 * Runs queued method calls on a set of worker threads. Add appends a task and releases the wake-up
 * latch; a worker takes one task at a time, runs it and deletes it. Workers use the task list and
 * the stop flag under the global lock, while the worker count has a mutex of its own, so that a
 * stopping thread can wait for it with the global lock released.
 */
#include "TBThreadQueue.h"
#include "TBGlobalUnlock.h"

#include <cerrno>
#include <ctime>

namespace
{
const i64 kNanosPerSecond = 1000000000;
} // namespace

TBThreadQueue::Task::Task(R<TBObject> const& target_, Method method_, R<TBObject> const& argument_)
    : target(target_), method(method_), argument(argument_)
{
}

TBThreadQueue::Task::~Task()
{
    // The task owns its argument: whether it was run or dropped, the argument object goes with it,
    // so a caller must not rely on it after Add.
    argument.Delete();
}

TBThreadQueue::TBThreadQueue(TBString const& name, bool newestFirst)
    : m_newestFirst(newestFirst ? 1 : 0), m_wakeUp(true), m_stop(0), m_running(0), m_name(name),
      m_executing(0)
{
    pthread_mutex_init(&m_doneMutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // The same clock as the deadline in _WaitForWorkers, so a change of the wall time cannot
    // stretch or cut a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_done, &attr);
    pthread_condattr_destroy(&attr);
}

TBThreadQueue::~TBThreadQueue()
{
    // Even after a Stop that timed out: the workers run on this object until they have left.
    m_stop = 1;
    if (GetRunningWorkers() > 0)
    {
        m_wakeUp.Unlock();
        _WaitForWorkers(-1.0f);
    }
    RemoveAll();
    pthread_cond_destroy(&m_done);
    pthread_mutex_destroy(&m_doneMutex);
}

u32 TBThreadQueue::Start(int workers, bool start)
{
    m_stop = 0;
    pthread_mutex_lock(&m_doneMutex);
    // Counted before the threads exist, so a Stop that comes before a worker first runs still
    // waits for it.
    m_running += workers;
    pthread_mutex_unlock(&m_doneMutex);
    u32 result = 0;
    for (int i = 0; i < workers; i++)
    {
        R<TBThread> thread;
        if (TBThread::Create(thread, m_name + TBString::FromInt(i), R<TBObject>(this),
                             &TBThreadQueue::_Worker, R<TBObject>(), start, true, false))
        {
            pthread_mutex_lock(&m_doneMutex);
            m_running--;
            pthread_mutex_unlock(&m_doneMutex);
            result = 1;
        }
    }
    return result;
}

u32 TBThreadQueue::Add(R<TBObject> const& target, Method method, R<TBObject> const& argument)
{
    m_tasks.Add(R<Task>(new Task(target, method, argument)));
    m_wakeUp.Unlock();
    return 0;
}

u32 TBThreadQueue::RemoveAll()
{
    // Works on a copy, since deleting an argument can run code that changes m_tasks.
    TBTList<R<Task>> tasks(m_tasks);
    m_tasks.RemoveAll();
    for (int i = 0; i < tasks.GetCount(); i++)
    {
        tasks[i].Delete();
    }
    return 0;
}

u32 TBThreadQueue::Stop(float timeoutMilliseconds)
{
    if (m_stop)
    {
        return 0;
    }
    m_stop = 1;
    if (GetRunningWorkers() == 0)
    {
        return 0;
    }
    // One release wakes one waiting worker; each worker that leaves passes it on.
    m_wakeUp.Unlock();
    if (timeoutMilliseconds == 0.0f)
    {
        return 0;
    }
    bool done = _WaitForWorkers(timeoutMilliseconds);
    return !done && timeoutMilliseconds > 0.0f ? 1 : 0;
}

int TBThreadQueue::GetRunningWorkers()
{
    pthread_mutex_lock(&m_doneMutex);
    int running = m_running;
    pthread_mutex_unlock(&m_doneMutex);
    return running;
}

void TBThreadQueue::_Worker(R<TBObject> const&)
{
    while (!m_stop)
    {
        int count = m_tasks.GetCount();
        if (count == 0)
        {
            m_wakeUp.Lock();
            continue;
        }
        int index = m_newestFirst ? count - 1 : 0;
        R<Task> task = m_tasks[index];
        // Taken out before the call, so no other worker picks the same task if the method gives up
        // the global lock.
        m_tasks.Remove(index);
        if (!!task && !!task->target && task->method != nullptr)
        {
            m_executing++;
            (task->target.Get()->*(task->method))(task->argument);
            m_executing--;
        }
        task.Delete();
    }
    m_wakeUp.Unlock();
    pthread_mutex_lock(&m_doneMutex);
    m_running--;
    pthread_cond_broadcast(&m_done);
    pthread_mutex_unlock(&m_doneMutex);
}

bool TBThreadQueue::_WaitForWorkers(float timeoutMilliseconds)
{
    timespec deadline;
    if (timeoutMilliseconds >= 0.0f)
    {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // With 600000000 ns on the clock and a timeout of 1500 ms the sum is 2100000000: 2 s are
        // carried and 100000000 ns stay, as tv_nsec must remain below one second.
        i64 nanos = deadline.tv_nsec + (i64)((double)timeoutMilliseconds * 1000000.0);
        deadline.tv_sec += (time_t)(nanos / kNanosPerSecond);
        deadline.tv_nsec = (long)(nanos % kNanosPerSecond);
    }
    // Only the count and the condition are touched while the lock is released.
    TBGlobalUnlock unlock;
    pthread_mutex_lock(&m_doneMutex);
    while (m_running > 0)
    {
        if (timeoutMilliseconds < 0.0f)
        {
            pthread_cond_wait(&m_done, &m_doneMutex);
        }
        else if (pthread_cond_timedwait(&m_done, &m_doneMutex, &deadline) == ETIMEDOUT)
        {
            break;
        }
    }
    // Judged by the count, not by the timeout, so a worker that leaves right at the deadline still
    // counts as done.
    bool done = m_running == 0;
    pthread_mutex_unlock(&m_doneMutex);
    return done;
}
