/*
 * Empties the object's shared block before dropping the object's own hold on it, so surviving
 * references find null instead of freed memory.
 */
#include "TBObject.h"

TBObject::~TBObject()
{
    if (m_weakRef)
    {
        TBObjectWeakRef* block = m_weakRef;
        block->object = nullptr;
        m_weakRef = nullptr;
        TBObjectWeakRef::WeakRelease(block);
    }
}

TBType const* TBObject::GetClassType()
{
    static TBType const* const type = new TBType(u"TBObject", TBType::GetSentinel());
    return type;
}

TBType const* TBObject::GetType() const
{
    return GetClassType();
}
