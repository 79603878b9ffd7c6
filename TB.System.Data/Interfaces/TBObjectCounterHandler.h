// Counted shared owner.
#pragma once

#include "TBObjectStrongRefBase.h"

// Shared ownership: copies add a hold, and the last holder to go deletes the object.
template <class T> class TBObjectCounterHandler : public TBObjectStrongRefBase
{
public:
    // TBEnableIfRefTo reads this typedef to decide which other references convert to this one.
    typedef T ObjectType;

    TBObjectCounterHandler() {}
    TBObjectCounterHandler(T const* object) { TBObjectStrongRefBase::SetObject(object); }
    TBObjectCounterHandler(TBObjectCounterHandler const& other) : TBObjectStrongRefBase(other) {}
    // Takes an R or another owner whose ObjectType* converts to T*: a reference to a derived class
    // compiles, one to a base class of T does not.
    template <class Ref, class = TBEnableIfRefTo<Ref, T>> TBObjectCounterHandler(Ref const& other)
    {
        TBObjectStrongRefBase::SetObject(other);
    }

    TBObjectCounterHandler& operator=(TBObjectCounterHandler const& other)
    {
        TBObjectStrongRefBase::SetObject(other);
        return *this;
    }
    TBObjectCounterHandler& operator=(T const* object)
    {
        TBObjectStrongRefBase::SetObject(object);
        return *this;
    }

    // These two overloads hide the base's SetObject, so an untyped TBObjectRefBase is rejected at
    // compile time; Get's unchecked cast relies on that.
    void SetObject(T const* object) { TBObjectStrongRefBase::SetObject(object); }
    template <class Ref, class = TBEnableIfRefTo<Ref, T>> void SetObject(Ref const& other)
    {
        TBObjectStrongRefBase::SetObject(other);
    }

    // Null when empty or once the object has been deleted, so test before using -> or *.
    T* Get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
};
