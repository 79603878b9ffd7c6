/*
 * Wraps a default pthread mutex, so a thread must Leave before entering again.
 */
#include "TBObjectWeakRefCS.h"

TBObjectWeakRefCS::TBObjectWeakRefCS()
{
    pthread_mutex_init(&m_mutex, nullptr);
}

void TBObjectWeakRefCS::Enter()
{
    pthread_mutex_lock(&m_mutex);
}

void TBObjectWeakRefCS::Leave()
{
    pthread_mutex_unlock(&m_mutex);
}
