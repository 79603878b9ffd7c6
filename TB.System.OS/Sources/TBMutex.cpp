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

TBMutex::TBMutex(bool locked) : m_count(1), m_blocked(0), m_handOvers(0), m_destroying(0)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    InitCondition(&m_condition);
    InitCondition(&m_drained);
    if (!locked)
    {
        Unlock();
    }
}

TBMutex::~TBMutex()
{
    pthread_mutex_lock(&m_mutex);
    m_destroying = 1;
    while (m_count > 0)
    {
        _Release();
    }
    // Every waiter now has its hand-over; the condition may only go once they have left it.
    while (m_blocked > 0)
    {
        pthread_cond_wait(&m_drained, &m_mutex);
    }
    pthread_mutex_unlock(&m_mutex);
    pthread_cond_destroy(&m_drained);
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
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
    pthread_mutex_lock(&m_mutex);
    _Release();
    pthread_mutex_unlock(&m_mutex);
}

bool TBMutex::_Enter()
{
    // The caller is counted before it gives up the global lock: whatever runs as soon as the
    // lock is free (an Unlock, even the destruction of this mutex by an ending thread) already
    // knows this waiter and leaves it a hand-over.
    pthread_mutex_lock(&m_mutex);
    bool wait = m_count++ > 0;
    if (wait)
    {
        m_blocked++;
    }
    pthread_mutex_unlock(&m_mutex);
    return wait;
}

void TBMutex::_Wait(timespec const* deadline)
{
    pthread_mutex_lock(&m_mutex);
    while (m_handOvers == 0)
    {
        if (deadline == nullptr)
        {
            pthread_cond_wait(&m_condition, &m_mutex);
        }
        else if (pthread_cond_timedwait(&m_condition, &m_mutex, deadline) == ETIMEDOUT && m_handOvers == 0)
        {
            // Timed out: the count keeps this caller as a holder.
            break;
        }
    }
    if (m_handOvers > 0)
    {
        m_handOvers--;
    }
    m_blocked--;
    if (m_destroying && m_blocked == 0)
    {
        pthread_cond_signal(&m_drained);
    }
    // Nothing of this object is touched after this: it may be destroyed right away.
    pthread_mutex_unlock(&m_mutex);
}

void TBMutex::_Release()
{
    if (m_count >= 2)
    {
        m_count--;
        // Only threads really blocked get a hand-over; timed-out holders are just counted.
        if (m_blocked > m_handOvers)
        {
            m_handOvers++;
            pthread_cond_signal(&m_condition);
        }
    }
    else if (m_count == 1)
    {
        m_count = 0;
    }
}

i32 TBMutex::GetCountForTesting()
{
    pthread_mutex_lock(&m_mutex);
    i32 count = m_count;
    pthread_mutex_unlock(&m_mutex);
    return count;
}

i32 TBMutex::GetBlockedForTesting()
{
    pthread_mutex_lock(&m_mutex);
    i32 blocked = m_blocked;
    pthread_mutex_unlock(&m_mutex);
    return blocked;
}

void TBMutex::SpuriousWakeUpForTesting()
{
    pthread_mutex_lock(&m_mutex);
    pthread_cond_broadcast(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}
