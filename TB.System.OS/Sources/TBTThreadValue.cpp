#include "TBTThreadValue.h"
#include "TBThread.h"

TBThreadValueBase::TBThreadValueBase(CreateFunction create, DestroyFunction destroy, bool freeAtThreadEnd)
    : mFreeAtThreadEnd(freeAtThreadEnd ? 1 : 0), mCreate(create), mDestroy(destroy)
{
    pthread_key_create(&mKey, nullptr);
}

TBThreadValueBase::~TBThreadValueBase()
{
    mCS.Lock();
    for (int i = 0; i < mValues.GetCount(); i++)
    {
        mDestroy(mValues.GetKey(i));
    }
    mValues.RemoveAll();
    pthread_key_delete(mKey);
    mCS.Unlock();
}

void* TBThreadValueBase::_Value()
{
    // Only the calling thread writes its own slot, so the hit needs no lock.
    void* value = pthread_getspecific(mKey);
    if (value != nullptr)
    {
        return value;
    }
    mCS.Lock();
    value = mCreate();
    mValues.Insert(value);
    pthread_setspecific(mKey, value);
    mCS.Unlock();
    // Values of the main thread and of threads the framework did not start stay until the
    // process ends: those threads never fire End.
    TBThread* thread = mFreeAtThreadEnd ? TBThread::_GetOwnThread() : nullptr;
    if (thread != nullptr)
    {
        thread->Connect(R<TBObject>(this), TBThread::EventEnd(), &TBThreadValueBase::OnThreadEnd,
                        R<TBObject>());
    }
    return value;
}

void TBThreadValueBase::Cleanup()
{
    mCS.Lock();
    void* value = pthread_getspecific(mKey);
    if (value != nullptr)
    {
        mValues.Remove(value);
        pthread_setspecific(mKey, nullptr);
    }
    mCS.Unlock();
    // The value belongs to this thread alone; it is destroyed outside the mutex.
    if (value != nullptr)
    {
        mDestroy(value);
    }
}

void TBThreadValueBase::OnThreadEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (mFreeAtThreadEnd)
    {
        Cleanup();
    }
}
