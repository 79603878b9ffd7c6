/*
 * Keeps a stream's bytes in one heap block that it owns, grows by doubling and frees on
 * destruction.
 */
#include "TBStreamBufferMemory.h"

#include <cstdlib>
#include <cstring>

#include "TBError.h"

TBStreamBufferMemory::~TBStreamBufferMemory()
{
    m_position = 0;
    free(m_data);
}

u32 TBStreamBufferMemory::Resize64(u64 size)
{
    if (size > kMaxSize)
    {
        TBError::Set(__FILE__, __LINE__, "Resize.MemoryAllocation");
        return 1;
    }
    if (size > m_capacity)
    {
        u32 capacity = _GrowCapacity(m_capacity, kFirstCapacity, size);
        // A failed realloc leaves the old block valid, so m_data is replaced only after success
        // and the contents survive.
        u8* data = static_cast<u8*>(realloc(m_data, capacity));
        if (!data)
        {
            TBError::Set(__FILE__, __LINE__, "Resize.MemoryAllocation");
            return 1;
        }
        m_data = data;
        m_capacity = capacity;
    }
    // Bytes gained read as 0, never as what the block held before.
    if (size > m_size)
        memset(m_data + m_size, 0, size - m_size);
    m_size = static_cast<u32>(size);
    return 0;
}

// Keeps the block and its capacity for reuse.
void TBStreamBufferMemory::Clear()
{
    m_size = 0;
    m_position = 0;
}
