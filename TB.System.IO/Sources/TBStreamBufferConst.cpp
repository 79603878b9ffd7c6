/*
 * Serves a caller's memory block as a read-only stream without copying it, so the block must
 * outlive the stream; Write and Resize64 always fail.
 */
#include "TBStreamBufferConst.h"

#include "TBError.h"

TBStreamBufferConst::TBStreamBufferConst(void const* data, unsigned int size)
    : m_data(static_cast<u8 const*>(data)), m_size(size)
{
}

TBStreamBufferConst::~TBStreamBufferConst()
{
    m_data = nullptr;
    m_size = 0;
}

u32 TBStreamBufferConst::Write(void const*, u32)
{
    TBError::Set(__FILE__, __LINE__, "Write.ReadOnlyStream");
    return 1;
}

u32 TBStreamBufferConst::Resize64(u64)
{
    TBError::Set(__FILE__, __LINE__, "Resize.ReadOnlyStream");
    return 1;
}
