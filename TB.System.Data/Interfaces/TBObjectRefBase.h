// Observer references: TBObjectRefBase and the typed R<T>.
#pragma once

#include <type_traits>

#include "TBThreadSafety.h"
#include "TBTypes.h"
#include "TBObjectWeakRef.h"

class TBObject;
class TBType;

// One pointer to the object's shared block (null = empty reference). A reference
// observes: it never keeps its object alive, and it reads null once the object has
// been deleted. References are made, copied and released under the global lock.
class TBObjectRefBase
{
public:
    TBObjectRefBase() TB_UNDER_GLOBAL_LOCK : m_block(nullptr) {}
    TBObjectRefBase(TBObjectRefBase const& other) TB_UNDER_GLOBAL_LOCK : m_block(nullptr)
    {
        SetObject(other);
    }
    TBObjectRefBase& operator=(TBObjectRefBase const& other) TB_UNDER_GLOBAL_LOCK
    {
        SetObject(other);
        return *this;
    }
    ~TBObjectRefBase() TB_UNDER_GLOBAL_LOCK;

    void SetObject(TBObject const* object) TB_UNDER_GLOBAL_LOCK;
    void SetObject(TBObjectRefBase const& other) TB_UNDER_GLOBAL_LOCK;

    // True when empty or when the object has been deleted.
    bool operator!() const TB_UNDER_GLOBAL_LOCK { return !m_block || !m_block->object; }
    explicit operator bool() const TB_UNDER_GLOBAL_LOCK { return !!*this; }
    // Same block; a reference to a deleted object equals an empty one.
    bool operator==(TBObjectRefBase const& other) const TB_UNDER_GLOBAL_LOCK;
    bool operator!=(TBObjectRefBase const& other) const TB_UNDER_GLOBAL_LOCK { return !(*this == other); }

    // Deletes the object (every reference then reads null); nothing when it is gone.
    void Delete() const TB_UNDER_GLOBAL_LOCK;

    TBObject* GetObject() const TB_UNDER_GLOBAL_LOCK { return m_block ? m_block->object : nullptr; }
    TBObjectWeakRef* GetBlock() const TB_UNDER_GLOBAL_LOCK { return m_block; }
    // Dictionary hash: (block address >> 3) * 23, 32-bit.
    u32 GetHash() const TB_UNDER_GLOBAL_LOCK;

    // The object's block, made on first use; null for null.
    static TBObjectWeakRef* GetWeakRef(TBObject const* object) TB_UNDER_GLOBAL_LOCK;

protected:
    // object when its class record is target's or derives from it, else null.
    static TBObject* _CheckedObject(TBObject const* object, TBType const* target);

    TBObjectWeakRef* m_block;

private:
    void _Observe(TBObjectWeakRef* block);
};

// True when Ref is a reference type whose objects are T's (R<U>, the owners of U).
template <class Ref, class T>
using TBEnableIfRefTo =
    typename std::enable_if<std::is_base_of<TBObjectRefBase, Ref>::value &&
                            std::is_convertible<typename Ref::ObjectType*, T*>::value>::type;

// Typed observer. Converts implicitly from any reference to T or a class derived from
// T; a down-cast goes through SafeSet (checked) or the explicit constructor (not
// checked: the caller knows the class).
template <class T> class R : public TBObjectRefBase
{
public:
    typedef T ObjectType;

    R() TB_UNDER_GLOBAL_LOCK {}
    R(T const* object) TB_UNDER_GLOBAL_LOCK { TBObjectRefBase::SetObject(object); }
    R(R const& other) TB_UNDER_GLOBAL_LOCK : TBObjectRefBase(other) {}
    template <class Ref, class = TBEnableIfRefTo<Ref, T>> R(Ref const& other) TB_UNDER_GLOBAL_LOCK
    {
        TBObjectRefBase::SetObject(other);
    }
    explicit R(TBObjectRefBase const& other) TB_UNDER_GLOBAL_LOCK { TBObjectRefBase::SetObject(other); }

    R& operator=(R const& other) TB_UNDER_GLOBAL_LOCK
    {
        TBObjectRefBase::SetObject(other);
        return *this;
    }
    template <class Ref, class = TBEnableIfRefTo<Ref, T>> R& operator=(Ref const& other) TB_UNDER_GLOBAL_LOCK
    {
        TBObjectRefBase::SetObject(other);
        return *this;
    }
    R& operator=(T const* object) TB_UNDER_GLOBAL_LOCK
    {
        TBObjectRefBase::SetObject(object);
        return *this;
    }

    void SetObject(T const* object) TB_UNDER_GLOBAL_LOCK { TBObjectRefBase::SetObject(object); }
    template <class Ref, class = TBEnableIfRefTo<Ref, T>>
    void SetObject(Ref const& other) TB_UNDER_GLOBAL_LOCK
    {
        TBObjectRefBase::SetObject(other);
    }

    // Checked down-cast: the object when it is a T (by class record), else null.
    void SafeSet(TBObject const* object) TB_UNDER_GLOBAL_LOCK
    {
        TBObjectRefBase::SetObject(_CheckedObject(object, T::GetClassType()));
    }
    void SafeSet(TBObjectRefBase const& other) TB_UNDER_GLOBAL_LOCK { SafeSet(other.GetObject()); }

    T* Get() const TB_UNDER_GLOBAL_LOCK { return static_cast<T*>(GetObject()); }
    T* operator->() const TB_UNDER_GLOBAL_LOCK { return Get(); }
    T& operator*() const TB_UNDER_GLOBAL_LOCK { return *Get(); }
};
