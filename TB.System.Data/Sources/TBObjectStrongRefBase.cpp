#include "TBObjectStrongRefBase.h"

#include "TBObject.h"

TBObjectStrongRefBase::~TBObjectStrongRefBase()
{
    TBObjectWeakRef* block = m_block;
    m_block = nullptr;
    TBObjectWeakRef::HardRelease(block);
}

void TBObjectStrongRefBase::SetObject(TBObject const* object)
{
    _Hold(GetWeakRef(object));
}

void TBObjectStrongRefBase::SetObject(TBObjectRefBase const& other)
{
    _Hold(other.GetBlock());
}

void TBObjectStrongRefBase::_Hold(TBObjectWeakRef* block)
{
    if (block == m_block)
        return;
    // Hold the new block first: releasing the old object may delete the new one
    // (an owner that owns it), and the block must outlive that.
    if (block)
    {
        TBObjectWeakRef::CheckLocked();
        block->strong++;
        block->total++;
    }
    TBObjectWeakRef* old = m_block;
    m_block = block;
    TBObjectWeakRef::HardRelease(old);
}
