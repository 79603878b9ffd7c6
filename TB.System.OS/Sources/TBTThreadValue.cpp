#include "TBTThreadValue.h"
#include "TBThread.h"

TBThreadValueBase::TBThreadValueBase(CreateFunction create, DestroyFunction destroy, bool freeAtThreadEnd)
    : m_freeAtThreadEnd(freeAtThreadEnd ? 1 : 0), m_create(create), m_destroy(destroy)
{
    pthread_key_create(&m_key, nullptr);
}

TBThreadValueBase::~TBThreadValueBase()
{
    m_cs.Lock();
    for (int i = 0; i < m_values.GetCount(); i++)
    {
        m_destroy(m_values.GetKey(i));
    }
    m_values.RemoveAll();
    pthread_key_delete(m_key);
    m_cs.Unlock();
}

void* TBThreadValueBase::_Value()
{
    // Only the calling thread writes its own slot, so the hit needs no lock.
    void* value = pthread_getspecific(m_key);
    if (value != nullptr)
    {
        return value;
    }
    m_cs.Lock();
    value = m_create();
    m_values.Insert(value);
    pthread_setspecific(m_key, value);
    m_cs.Unlock();
    // Values of the main thread and of threads the framework did not start stay until the
    // process ends: those threads never fire End.
    TBThread* thread = m_freeAtThreadEnd ? TBThread::_GetOwnThread() : nullptr;
    if (thread != nullptr)
    {
        thread->Connect(R<TBObject>(this), TBThread::EventEnd(), &TBThreadValueBase::OnThreadEnd,
                        R<TBObject>());
    }
    return value;
}

void TBThreadValueBase::Cleanup()
{
    m_cs.Lock();
    void* value = pthread_getspecific(m_key);
    if (value != nullptr)
    {
        m_values.Remove(value);
        pthread_setspecific(m_key, nullptr);
    }
    m_cs.Unlock();
    // The value belongs to this thread alone; it is destroyed outside the mutex.
    if (value != nullptr)
    {
        m_destroy(value);
    }
}

void TBThreadValueBase::OnThreadEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (m_freeAtThreadEnd)
    {
        Cleanup();
    }
}
