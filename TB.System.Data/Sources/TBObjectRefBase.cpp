/*
 * Weak references reach their object through one shared block, which GetWeakRef makes on the first
 * reference to that object. Each reference counts itself in the block's total, and the block
 * outlives the object while a reference remains.
 */
#include "TBObjectRefBase.h"

#include "TBObject.h"
#include "TBTHash.h"

TBObjectRefBase::~TBObjectRefBase()
{
    TBObjectWeakRef* block = m_block;
    m_block = nullptr;
    TBObjectWeakRef::WeakRelease(block);
}

TBObjectWeakRef* TBObjectRefBase::GetWeakRef(TBObject const* object)
{
    if (!object)
        return nullptr;
    // A fresh block starts with a total of 1, the object's own hold; _Observe adds the
    // reference's.
    if (!object->m_weakRef)
        object->m_weakRef = TBObjectWeakRef::Take(const_cast<TBObject*>(object));
    return object->m_weakRef;
}

void TBObjectRefBase::SetObject(TBObject const* object)
{
    _Observe(GetWeakRef(object));
}

void TBObjectRefBase::SetObject(TBObjectRefBase const& other)
{
    _Observe(other.m_block);
}

void TBObjectRefBase::_Observe(TBObjectWeakRef* block)
{
    if (block == m_block)
        return;
    // Hold the new block before letting go of the old one.
    if (block)
    {
        TBObjectWeakRef::CheckLocked();
        block->total++;
    }
    TBObjectWeakRef* old = m_block;
    m_block = block;
    TBObjectWeakRef::WeakRelease(old);
}

bool TBObjectRefBase::operator==(TBObjectRefBase const& other) const
{
    // With two blocks the blocks decide, even if both objects are gone. Against an empty
    // reference, one whose object is gone compares equal.
    if (m_block && other.m_block)
        return m_block == other.m_block;
    if (!m_block)
        return !other.GetObject();
    return !GetObject();
}

void TBObjectRefBase::Delete() const
{
    if (m_block && m_block->object)
        delete m_block->object;
}

u32 TBObjectRefBase::GetHash() const
{
    return TBTHashAddress(m_block);
}

TBObject* TBObjectRefBase::_CheckedObject(TBObject const* object, TBType const* target)
{
    if (!object || !object->GetType()->IsKindOf(target))
        return nullptr;
    return const_cast<TBObject*>(object);
}
