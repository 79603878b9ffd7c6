// Little-endian fields of binary formats, read and written one byte at a time
// so that neither the host's order nor alignment matters.
#pragma once

#include "TBTypes.h"

// Builds unsigned integers from bytes stored least significant first and splits them back, the
// 64-bit forms working as two 32-bit halves, low half first. No length is checked: the caller must
// supply 2, 4 or 8 accessible bytes.
class TBLittleEndian
{
public:
    static u16 Get16(void const* at)
    {
        u8 const* p = static_cast<u8 const*>(at);
        return static_cast<u16>(p[0] | (p[1] << 8));
    }
    static u32 Get32(void const* at)
    {
        u8 const* p = static_cast<u8 const*>(at);
        // Widened before shifting, because a top byte of 0x80 or more shifted by 24 would overflow
        // a promoted int.
        return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
               (static_cast<u32>(p[3]) << 24);
    }
    static u64 Get64(void const* at)
    {
        u8 const* p = static_cast<u8 const*>(at);
        // Widened first, since shifting a u32 by 32 is undefined.
        return static_cast<u64>(Get32(p)) | (static_cast<u64>(Get32(p + 4)) << 32);
    }
    static void Put16(void* at, u16 value)
    {
        u8* p = static_cast<u8*>(at);
        // The cast keeps the low 8 bits: 0x1234 is stored as 34 12.
        p[0] = static_cast<u8>(value);
        p[1] = static_cast<u8>(value >> 8);
    }
    static void Put32(void* at, u32 value)
    {
        u8* p = static_cast<u8*>(at);
        p[0] = static_cast<u8>(value);
        p[1] = static_cast<u8>(value >> 8);
        p[2] = static_cast<u8>(value >> 16);
        p[3] = static_cast<u8>(value >> 24);
    }
    static void Put64(void* at, u64 value)
    {
        u8* p = static_cast<u8*>(at);
        Put32(p, static_cast<u32>(value));
        Put32(p + 4, static_cast<u32>(value >> 32));
    }
};
