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
    argument.Delete();
}

TBThreadQueue::TBThreadQueue(TBString const& name, bool newestFirst)
    : mNewestFirst(newestFirst ? 1 : 0), mWakeUp(true), mStop(0), mRunning(0), mName(name), mExecuting(0)
{
    pthread_mutex_init(&mDoneMutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&mDone, &attr);
    pthread_condattr_destroy(&attr);
}

TBThreadQueue::~TBThreadQueue()
{
    // Even after a Stop that timed out: the workers run on this object until they have left.
    mStop = 1;
    if (GetRunningWorkers() > 0)
    {
        mWakeUp.Unlock();
        _WaitForWorkers(-1.0f);
    }
    RemoveAll();
    pthread_cond_destroy(&mDone);
    pthread_mutex_destroy(&mDoneMutex);
}

u32 TBThreadQueue::Start(int workers, bool start)
{
    mStop = 0;
    pthread_mutex_lock(&mDoneMutex);
    mRunning += workers;
    pthread_mutex_unlock(&mDoneMutex);
    u32 result = 0;
    for (int i = 0; i < workers; i++)
    {
        R<TBThread> thread;
        if (TBThread::Create(thread, mName + TBString::FromInt(i), R<TBObject>(this), &TBThreadQueue::_Worker,
                             R<TBObject>(), start, true, false))
        {
            pthread_mutex_lock(&mDoneMutex);
            mRunning--;
            pthread_mutex_unlock(&mDoneMutex);
            result = 1;
        }
    }
    return result;
}

u32 TBThreadQueue::Add(R<TBObject> const& target, Method method, R<TBObject> const& argument)
{
    mTasks.Add(R<Task>(new Task(target, method, argument)));
    mWakeUp.Unlock();
    return 0;
}

u32 TBThreadQueue::RemoveAll()
{
    TBTList<R<Task>> tasks(mTasks);
    mTasks.RemoveAll();
    for (int i = 0; i < tasks.GetCount(); i++)
    {
        tasks[i].Delete();
    }
    return 0;
}

u32 TBThreadQueue::Stop(float timeoutMilliseconds)
{
    if (mStop)
    {
        return 0;
    }
    mStop = 1;
    if (GetRunningWorkers() == 0)
    {
        return 0;
    }
    // One release wakes one waiting worker; each worker that leaves passes it on.
    mWakeUp.Unlock();
    if (timeoutMilliseconds == 0.0f)
    {
        return 0;
    }
    bool done = _WaitForWorkers(timeoutMilliseconds);
    return !done && timeoutMilliseconds > 0.0f ? 1 : 0;
}

int TBThreadQueue::GetRunningWorkers()
{
    pthread_mutex_lock(&mDoneMutex);
    int running = mRunning;
    pthread_mutex_unlock(&mDoneMutex);
    return running;
}

void TBThreadQueue::_Worker(R<TBObject> const&)
{
    while (!mStop)
    {
        int count = mTasks.GetCount();
        if (count == 0)
        {
            mWakeUp.Lock();
            continue;
        }
        int index = mNewestFirst ? count - 1 : 0;
        R<Task> task = mTasks[index];
        mTasks.Remove(index);
        if (!!task && !!task->target && task->method != nullptr)
        {
            mExecuting++;
            (task->target.Get()->*(task->method))(task->argument);
            mExecuting--;
        }
        task.Delete();
    }
    mWakeUp.Unlock();
    pthread_mutex_lock(&mDoneMutex);
    mRunning--;
    pthread_cond_broadcast(&mDone);
    pthread_mutex_unlock(&mDoneMutex);
}

bool TBThreadQueue::_WaitForWorkers(float timeoutMilliseconds)
{
    timespec deadline;
    if (timeoutMilliseconds >= 0.0f)
    {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        i64 nanos = deadline.tv_nsec + (i64)((double)timeoutMilliseconds * 1000000.0);
        deadline.tv_sec += (time_t)(nanos / kNanosPerSecond);
        deadline.tv_nsec = (long)(nanos % kNanosPerSecond);
    }
    // Only the count and the condition are touched while the lock is released.
    TBGlobalUnlock unlock;
    pthread_mutex_lock(&mDoneMutex);
    while (mRunning > 0)
    {
        if (timeoutMilliseconds < 0.0f)
        {
            pthread_cond_wait(&mDone, &mDoneMutex);
        }
        else if (pthread_cond_timedwait(&mDone, &mDoneMutex, &deadline) == ETIMEDOUT)
        {
            break;
        }
    }
    bool done = mRunning == 0;
    pthread_mutex_unlock(&mDoneMutex);
    return done;
}
