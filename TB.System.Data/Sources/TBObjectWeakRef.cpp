#include "TBObjectWeakRef.h"

#include <cstdio>
#include <cstdlib>

#include "TBGlobalLock.h"
#include "TBObject.h"
#include "TBObjectWeakRefCS.h"

namespace
{

struct Chunk
{
    Chunk* previous;
    TBObjectWeakRef blocks[TBObjectWeakRef::kChunkBlocks];
};

// Guarded by TBObjectWeakRefCS; never destroyed (chunks are not returned).
struct Pool
{
    Chunk* current = nullptr;
    u32 used = 0; // blocks of the current chunk handed out at least once
    u32 chunks = 0;
    u32 freeBlocks = 0;
    TBObjectWeakRef* freeList = nullptr;
};

Pool& GetPool()
{
    static Pool& pool = *new Pool;
    return pool;
}

class CSLock
{
public:
    CSLock() : m_cs(TBObjectWeakRef::GetCS()) { m_cs.Enter(); }
    ~CSLock() { m_cs.Leave(); }

private:
    TBObjectWeakRefCS& m_cs;
};

} // namespace

TBObjectWeakRefCS& TBObjectWeakRef::GetCS()
{
    static TBObjectWeakRefCS& cs = *new TBObjectWeakRefCS;
    return cs;
}

void TBObjectWeakRef::CheckLocked()
{
#ifndef NDEBUG
    if (!TBGlobalLock::IsHeld())
    {
        fputs("TBObjectWeakRef: a reference was counted without the global lock\n", stderr);
        abort();
    }
#endif
}

TBObjectWeakRef* TBObjectWeakRef::Take(TBObject* object)
{
    TBObjectWeakRef* block;
    {
        CSLock lock;
        Pool& pool = GetPool();
        if (pool.freeList)
        {
            block = pool.freeList;
            pool.freeList = block->nextFree;
            pool.freeBlocks--;
        }
        else
        {
            if (!pool.current || pool.used == kChunkBlocks)
            {
                Chunk* chunk = static_cast<Chunk*>(malloc(sizeof(Chunk)));
                if (!chunk)
                {
                    // Nothing can observe an object without a block; going on would
                    // write through null.
                    fputs("TBObjectWeakRef: out of memory\n", stderr);
                    abort();
                }
                chunk->previous = pool.current;
                pool.current = chunk;
                pool.used = 0;
                pool.chunks++;
            }
            block = &pool.current->blocks[pool.used++];
        }
    }
    block->object = object;
    block->strong = 0;
    block->total = 1;
    return block;
}

void TBObjectWeakRef::_Free(TBObjectWeakRef* block)
{
    block->strong = 0;
    block->total = 0;
    CSLock lock;
    Pool& pool = GetPool();
    block->nextFree = pool.freeList;
    pool.freeList = block;
    pool.freeBlocks++;
}

// The block stays while any reference holds it; the living object's own hold alone
// does not keep it (the object gets a fresh block with its next reference).
void TBObjectWeakRef::_ReleaseIfUnused(TBObjectWeakRef* block)
{
    if (block->strong != 0)
        return;
    if (block->object)
    {
        if (block->total != 1)
            return;
        block->object->m_weakRef = nullptr;
        block->object = nullptr;
    }
    else if (block->total != 0)
        return;
    _Free(block);
}

void TBObjectWeakRef::WeakRelease(TBObjectWeakRef* block)
{
    if (!block)
        return;
    CheckLocked();
    block->total--;
    _ReleaseIfUnused(block);
}

void TBObjectWeakRef::HardRelease(TBObjectWeakRef* block)
{
    if (!block)
        return;
    CheckLocked();
    block->strong--;
    if (block->strong == 0 && block->object)
        delete block->object; // its destructor drops the object's own hold
    block->total--;
    _ReleaseIfUnused(block);
}

TBObjectWeakRef::PoolState TBObjectWeakRef::GetPoolState()
{
    CSLock lock;
    Pool& pool = GetPool();
    PoolState state;
    state.chunks = pool.chunks;
    state.freeBlocks = pool.freeBlocks;
    state.untouched = pool.current ? kChunkBlocks - pool.used : 0;
    return state;
}
