/*
 * Wraps a recursive pthread mutex: a thread that holds it may lock it again and must unlock it as
 * many times. A failing setup, lock or unlock prints the call and the error text, then aborts the
 * process, so callers get no error code to check.
 */
#include "TBCriticalSection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// A mutex that cannot be set up or used leaves nothing safe to do.
[[noreturn]] void Fatal(char const* call, int code)
{
    char buffer[128];
    fprintf(stderr, "TBCriticalSection: %s failed: %s\n", call, strerror_r(code, buffer, sizeof buffer));
    abort();
}
} // namespace

TBCriticalSection::TBCriticalSection()
{
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc == 0)
        rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0)
        rc = pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0)
        Fatal("pthread_mutex_init", rc);
}

TBCriticalSection::~TBCriticalSection()
{
    pthread_mutex_destroy(&m_mutex);
}

void TBCriticalSection::Lock()
{
    int rc = pthread_mutex_lock(&m_mutex);
    if (rc != 0)
        Fatal("pthread_mutex_lock", rc);
}

bool TBCriticalSection::TryLock()
{
    // Any nonzero code counts as not acquired, including a mutex held by another thread; unlike in
    // Lock, nothing aborts here.
    return pthread_mutex_trylock(&m_mutex) == 0;
}

void TBCriticalSection::Unlock()
{
    int rc = pthread_mutex_unlock(&m_mutex);
    if (rc != 0)
        Fatal("pthread_mutex_unlock", rc);
}
