// One value of type T per thread. A thread's value is made on its first use and, unless the
// owner says otherwise, freed when the thread fires "TBThread::End".
#pragma once

#include "TBTypes.h"
#include "TBObject.h"
#include "TBEvent.h"
#include "TBCriticalSection.h"
#include "TBTHashtable.h"

#include <pthread.h>

// The type-independent part: the key, the set of values and their lifetimes.
class TBThreadValueBase : public TBObject
{
    TB_CLASS(TBThreadValueBase, TBObject)

public:
    // Frees the calling thread's value; the next use makes a fresh one.
    void Cleanup();
    // "TBThread::End" handler: Cleanup when values are freed at thread end.
    void OnThreadEnd(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

protected:
    typedef void* (*CreateFunction)();
    typedef void (*DestroyFunction)(void*);

    TBThreadValueBase(CreateFunction create, DestroyFunction destroy, bool freeAtThreadEnd);
    ~TBThreadValueBase() override;

    void* _Value();
    void* _Find() const { return pthread_getspecific(m_key); }

private:
    i32 m_freeAtThreadEnd;
    pthread_key_t m_key;
    TBTHashtable<TBPointer> m_values;
    // Guards the key and the set: Value() may run before the thread holds the global lock.
    TBCriticalSection m_cs;
    CreateFunction m_create;
    DestroyFunction m_destroy;
};

template <class T> class TBTThreadValue : public TBThreadValueBase
{
public:
    explicit TBTThreadValue(bool freeAtThreadEnd = true)
        : TBThreadValueBase(&_Create, &_Destroy, freeAtThreadEnd)
    {
    }

    // The calling thread's value, default-constructed on its first use.
    T& Value() { return *static_cast<T*>(_Value()); }
    // The calling thread's value, or null when it has none; makes nothing.
    T* Find() const { return static_cast<T*>(_Find()); }

private:
    static void* _Create() { return new T(); }
    static void _Destroy(void* value) { delete static_cast<T*>(value); }
};
