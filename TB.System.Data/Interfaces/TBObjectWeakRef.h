// The control block shared by an object and its references.
#pragma once

#include "TBTypes.h"

class TBObject;
class TBObjectWeakRefCS;

// {object, strong, total}: total counts every reference of any kind plus one for the
// object itself while it lives; strong counts the owning holds. Blocks come from a
// process-wide pool of 512-block chunks; freed blocks are reused first, and chunks
// are never returned.
class TBObjectWeakRef
{
public:
    static constexpr u32 kChunkBlocks = 512;

    union
    {
        TBObject* object;          // null once the object is deleted
        TBObjectWeakRef* nextFree; // while on the free list
    };
    u32 strong;
    u32 total;

    // A block {object, 0, 1}. Takes the pool lock.
    static TBObjectWeakRef* Take(TBObject* object);
    // Drops one reference; frees the block when no reference of either kind is left.
    static void WeakRelease(TBObjectWeakRef* block);
    // Drops one owning hold: the last one deletes the object; then as WeakRelease.
    static void HardRelease(TBObjectWeakRef* block);

    static TBObjectWeakRefCS& GetCS();

    // Counts are plain and change only under the global lock: debug builds stop the
    // process when the calling thread does not hold it.
    static void CheckLocked();

    // What the pool holds, for tests and diagnostics.
    struct PoolState
    {
        u32 chunks;     // chunks taken so far
        u32 freeBlocks; // blocks on the free list
        u32 untouched;  // blocks of the newest chunk never handed out
    };
    static PoolState GetPoolState();

private:
    static void _ReleaseIfUnused(TBObjectWeakRef* block);
    static void _Free(TBObjectWeakRef* block);
};
