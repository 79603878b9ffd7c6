// A plain value boxed as an object.
#pragma once

#include "TBBoxingBase.h"

// Box makes a new box and returns an observer to it: the box is not owned by the
// reference. The code that calls Box keeps a TBObjectDeleteHandler on it across the
// call that passes it on; receivers copy the value and never delete the box.
template <class T> class TBBoxing : public TBBoxingBase
{
public:
    explicit TBBoxing(T const& value) : m_value(value) {}

    void const* GetBoxType() const override { return _TypeId(); }

    T const& GetValue() const { return m_value; }
    T& GetValue() { return m_value; }

    static R<TBObject> Box(T const& value) { return R<TBObject>(new TBBoxing<T>(value)); }

    // The boxed value; the empty value of T for a null or dead reference, or for a box
    // that holds another type.
    static T const& Unbox(R<TBObject> const& box)
    {
        R<TBBoxingBase> base;
        base.SafeSet(box);
        if (!base || base->GetBoxType() != _TypeId())
            return _Empty();
        return static_cast<TBBoxing<T>*>(base.Get())->m_value;
    }

private:
    static void const* _TypeId()
    {
        static char tag;
        return &tag;
    }
    static T const& _Empty()
    {
        static T const& empty = *new T();
        return empty;
    }

    T m_value;
};
