#include "TBMutex.h"
#include "TBGlobalUnlock.h"

#include <cerrno>
#include <ctime>

namespace
{
const i64 kNanosPerSecond = 1000000000;
const i64 kNanosPerMilli = 1000000;

void InitCondition(pthread_cond_t* condition)
{
    // Monotonic, so that timed waits ignore changes of the wall clock.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attr);
    pthread_condattr_destroy(&attr);
}
} // namespace

TBMutex::TBMutex(bool locked) : mCount(1), mBlocked(0), mHandOvers(0), mDestroying(0)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mMutex, &attr);
    pthread_mutexattr_destroy(&attr);
    InitCondition(&mCondition);
    InitCondition(&mDrained);
    if (!locked)
    {
        Unlock();
    }
}

TBMutex::~TBMutex()
{
    pthread_mutex_lock(&mMutex);
    mDestroying = 1;
    while (mCount > 0)
    {
        _Release();
    }
    // Every waiter now has its hand-over; the condition may only go once they have left it.
    while (mBlocked > 0)
    {
        pthread_cond_wait(&mDrained, &mMutex);
    }
    pthread_mutex_unlock(&mMutex);
    pthread_cond_destroy(&mDrained);
    pthread_cond_destroy(&mCondition);
    pthread_mutex_destroy(&mMutex);
}

void TBMutex::Lock()
{
    if (_Enter())
    {
        TBGlobalUnlock unlock;
        _Wait(nullptr);
    }
}

void TBMutex::Lock(u32 milliseconds)
{
    if (_Enter())
    {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        i64 nanos = deadline.tv_nsec + (i64)milliseconds * kNanosPerMilli;
        deadline.tv_sec += (time_t)(nanos / kNanosPerSecond);
        deadline.tv_nsec = (long)(nanos % kNanosPerSecond);
        TBGlobalUnlock unlock;
        _Wait(&deadline);
    }
}

void TBMutex::Unlock()
{
    pthread_mutex_lock(&mMutex);
    _Release();
    pthread_mutex_unlock(&mMutex);
}

bool TBMutex::_Enter()
{
    // The caller is counted before it gives up the global lock: whatever runs as soon as the
    // lock is free (an Unlock, even the destruction of this mutex by an ending thread) already
    // knows this waiter and leaves it a hand-over.
    pthread_mutex_lock(&mMutex);
    bool wait = mCount++ > 0;
    if (wait)
    {
        mBlocked++;
    }
    pthread_mutex_unlock(&mMutex);
    return wait;
}

void TBMutex::_Wait(timespec const* deadline)
{
    pthread_mutex_lock(&mMutex);
    while (mHandOvers == 0)
    {
        if (deadline == nullptr)
        {
            pthread_cond_wait(&mCondition, &mMutex);
        }
        else if (pthread_cond_timedwait(&mCondition, &mMutex, deadline) == ETIMEDOUT && mHandOvers == 0)
        {
            // Timed out: the count keeps this caller as a holder.
            break;
        }
    }
    if (mHandOvers > 0)
    {
        mHandOvers--;
    }
    mBlocked--;
    if (mDestroying && mBlocked == 0)
    {
        pthread_cond_signal(&mDrained);
    }
    // Nothing of this object is touched after this: it may be destroyed right away.
    pthread_mutex_unlock(&mMutex);
}

void TBMutex::_Release()
{
    if (mCount >= 2)
    {
        mCount--;
        // Only threads really blocked get a hand-over; timed-out holders are just counted.
        if (mBlocked > mHandOvers)
        {
            mHandOvers++;
            pthread_cond_signal(&mCondition);
        }
    }
    else if (mCount == 1)
    {
        mCount = 0;
    }
}

i32 TBMutex::_GetCount()
{
    pthread_mutex_lock(&mMutex);
    i32 count = mCount;
    pthread_mutex_unlock(&mMutex);
    return count;
}

i32 TBMutex::_GetBlocked()
{
    pthread_mutex_lock(&mMutex);
    i32 blocked = mBlocked;
    pthread_mutex_unlock(&mMutex);
    return blocked;
}

void TBMutex::_SpuriousWakeUp()
{
    pthread_mutex_lock(&mMutex);
    pthread_cond_broadcast(&mCondition);
    pthread_mutex_unlock(&mMutex);
}
