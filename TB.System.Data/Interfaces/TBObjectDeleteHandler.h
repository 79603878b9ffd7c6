// Sole owner of an object.
#pragma once

#include "TBObjectRefBase.h"

// Deletes its object when it goes. Not copyable (two sole owners are a bug); ownership
// moves with a move or with Detach. Giving a handler another object deletes the one it
// owned, so a handler reused as an out-parameter never leaks. Hold one (a "protector")
// across a call that may delete the object from elsewhere: deleting twice is safe, the
// second Delete finds the object gone.
template <class T> class TBObjectDeleteHandler : public TBObjectRefBase
{
public:
    typedef T ObjectType;

    TBObjectDeleteHandler() {}
    explicit TBObjectDeleteHandler(T const* object) { TBObjectRefBase::SetObject(object); }
    TBObjectDeleteHandler(TBObjectDeleteHandler const&) = delete;
    TBObjectDeleteHandler& operator=(TBObjectDeleteHandler const&) = delete;
    TBObjectDeleteHandler(TBObjectDeleteHandler&& other)
    {
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    TBObjectDeleteHandler& operator=(TBObjectDeleteHandler&& other)
    {
        if (&other != this)
        {
            Delete();
            TBObjectRefBase::SetObject(static_cast<TBObject const*>(nullptr));
            m_block = other.m_block;
            other.m_block = nullptr;
        }
        return *this;
    }
    ~TBObjectDeleteHandler() { Delete(); }

    // Owns object from now on; the object owned before is deleted unless it is the same.
    void SetObject(T const* object)
    {
        if (m_block && m_block->object == object)
            return;
        Delete();
        TBObjectRefBase::SetObject(object);
    }
    // Gives up ownership without deleting; the handler becomes empty.
    T* Detach()
    {
        T* object = Get();
        TBObjectRefBase::SetObject(static_cast<TBObject const*>(nullptr));
        return object;
    }

    T* Get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
};
