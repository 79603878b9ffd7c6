// Observer references: TBObjectRefBase and the typed R<T>.
#pragma once

#include <type_traits>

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
    TBObjectRefBase() : m_block(nullptr) {}
    TBObjectRefBase(TBObjectRefBase const& other) : m_block(nullptr) { SetObject(other); }
    TBObjectRefBase& operator=(TBObjectRefBase const& other)
    {
        SetObject(other);
        return *this;
    }
    ~TBObjectRefBase();

    void SetObject(TBObject const* object);
    void SetObject(TBObjectRefBase const& other);

    // True when empty or when the object has been deleted.
    bool operator!() const { return !m_block || !m_block->object; }
    explicit operator bool() const { return !!*this; }
    // Same block; a reference to a deleted object equals an empty one.
    bool operator==(TBObjectRefBase const& other) const;
    bool operator!=(TBObjectRefBase const& other) const { return !(*this == other); }

    // Deletes the object (every reference then reads null); nothing when it is gone.
    void Delete() const;

    TBObject* GetObject() const { return m_block ? m_block->object : nullptr; }
    TBObjectWeakRef* GetBlock() const { return m_block; }
    // Dictionary hash: (block address >> 3) * 23, 32-bit.
    u32 GetHash() const;

    // The object's block, made on first use; null for null.
    static TBObjectWeakRef* GetWeakRef(TBObject const* object);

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

    R() {}
    R(T const* object) { TBObjectRefBase::SetObject(object); }
    R(R const& other) : TBObjectRefBase(other) {}
    template <class Ref, class = TBEnableIfRefTo<Ref, T>> R(Ref const& other)
    {
        TBObjectRefBase::SetObject(other);
    }
    explicit R(TBObjectRefBase const& other) { TBObjectRefBase::SetObject(other); }

    R& operator=(R const& other)
    {
        TBObjectRefBase::SetObject(other);
        return *this;
    }
    template <class Ref, class = TBEnableIfRefTo<Ref, T>> R& operator=(Ref const& other)
    {
        TBObjectRefBase::SetObject(other);
        return *this;
    }
    R& operator=(T const* object)
    {
        TBObjectRefBase::SetObject(object);
        return *this;
    }

    void SetObject(T const* object) { TBObjectRefBase::SetObject(object); }
    template <class Ref, class = TBEnableIfRefTo<Ref, T>> void SetObject(Ref const& other)
    {
        TBObjectRefBase::SetObject(other);
    }

    // Checked down-cast: the object when it is a T (by class record), else null.
    void SafeSet(TBObject const* object)
    {
        TBObjectRefBase::SetObject(_CheckedObject(object, T::GetClassType()));
    }
    void SafeSet(TBObjectRefBase const& other) { SafeSet(other.GetObject()); }

    T* Get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
};
