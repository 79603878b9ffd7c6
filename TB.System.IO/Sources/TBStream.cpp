/*
 * Builds typed values, strings, copies, comparison and text conversion on the raw Read and Write
 * of byte buffers. A raw Read may deliver fewer bytes than asked and shows the end of the stream
 * as success with 0 bytes, so code that needs an exact count loops, often through ReadSafe, which
 * turns an early end into an error. Integers and UTF-16 units are stored little-endian on any
 * machine. Work starts at the streams' present positions, and a failure does not move them back.
 */
#include "TBStream.h"

#include <cstring>

#include "TBError.h"
#include "TBLittleEndian.h"
#include "TBStreamBufferMemory.h"

namespace
{
// Block size of copies and comparisons.
constexpr u32 kCopyChunk = 4096;
// Strings are read in pieces of this many units, so a corrupt length costs
// memory only as the data really arrives.
constexpr u32 kStringChunkUnits = 64 * 1024;
// Strings shorter than this are read without the heap.
constexpr u32 kStringStackUnits = 4096;
// Longest string that TBString can hold (its allocation is computed in int).
constexpr u64 kMaxStringUnits = 0x3FFFFFF0;
// Escape of the u16 length prefix: a u32 length follows.
constexpr u16 kLongStringMark = 0xFFFF;
constexpr u32 kZUnitChunk = 4093;
} // namespace

TBStream::~TBStream() = default;

// Reads exactly n bytes or fails. If 4 are wanted and Read gives 3, the next turn asks for the
// last 1. After a failure the buffer may be partly filled and those bytes are consumed; n of 0
// succeeds without a read.
u32 TBStream::ReadSafe(void* buffer, u32 n)
{
    u8* at = static_cast<u8*>(buffer);
    while (n > 0)
    {
        u32 got = 0;
        if (Read(at, n, &got))
            return 1;
        if (got == 0)
        {
            _RaiseOutOfBound();
            return 1;
        }
        at += got;
        n -= got;
    }
    return 0;
}

u32 TBStream::Write(unsigned char value)
{
    return Write(&value, 1);
}

u32 TBStream::Write(char value)
{
    return Write(&value, 1);
}

u32 TBStream::Write(int value)
{
    // Signed values travel as their unsigned bit pattern: -1 is stored as four bytes FF, and
    // Read(int&) casts it back.
    return Write(static_cast<unsigned int>(value));
}

u32 TBStream::Write(unsigned int value)
{
    u8 bytes[4];
    TBLittleEndian::Put32(bytes, value);
    return Write(bytes, 4);
}

u32 TBStream::Read(unsigned char& value)
{
    return ReadSafe(&value, 1);
}

u32 TBStream::Read(char& value)
{
    return ReadSafe(&value, 1);
}

u32 TBStream::Read(int& value)
{
    unsigned int v = 0;
    if (Read(v))
        return 1;
    value = static_cast<int>(v);
    return 0;
}

u32 TBStream::Read(unsigned int& value)
{
    u8 bytes[4];
    if (ReadSafe(bytes, 4))
        return 1;
    value = TBLittleEndian::Get32(bytes);
    return 0;
}

namespace
{
// Writes count units little-endian, through a bounded buffer.
u32 WriteUnits(TBStream& stream, char16_t const* units, u32 count)
{
    u8 bytes[2 * kStringStackUnits];
    while (count > 0)
    {
        u32 n = count < kStringStackUnits ? count : kStringStackUnits;
        for (u32 i = 0; i < n; i++)
            TBLittleEndian::Put16(bytes + 2 * i, units[i]);
        if (stream.Write(bytes, 2 * n))
            return 1;
        units += n;
        count -= n;
    }
    return 0;
}
} // namespace

// The prefix counts units, not bytes. A text of 3 units takes 2 + 6 = 8 bytes; one of 70000 units
// takes 6 + 140000, as its length goes into the u32 after the mark.
u32 TBStream::WriteString(TBString const& text)
{
    u32 length = static_cast<u32>(text.GetLength());
    u8 prefix[6];
    u32 prefixSize = 2;
    // Strictly less: a length of exactly 65535 must take the long form, because in the short one
    // it would read back as the mark.
    if (length < kLongStringMark)
    {
        TBLittleEndian::Put16(prefix, static_cast<u16>(length));
    }
    else
    {
        TBLittleEndian::Put16(prefix, kLongStringMark);
        TBLittleEndian::Put32(prefix + 2, length);
        prefixSize = 6;
    }
    if (Write(prefix, prefixSize))
        return 1;
    return WriteUnits(*this, text.GetChars(), length);
}

u32 TBStream::ReadString(TBString& text)
{
    u8 prefix[4];
    if (ReadSafe(prefix, 2))
        return 1;
    u32 length = TBLittleEndian::Get16(prefix);
    if (length == kLongStringMark)
    {
        if (ReadSafe(prefix, 4))
            return 1;
        length = TBLittleEndian::Get32(prefix);
    }
    // Has to come before the casts to int below, which a larger length could overflow.
    if (length > kMaxStringUnits)
    {
        TBError::Set(__FILE__, __LINE__, "ReadString.TooLong") << length;
        return 1;
    }
    if (length < kStringStackUnits)
    {
        u8 bytes[2 * kStringStackUnits];
        if (ReadSafe(bytes, 2 * length))
            return 1;
        char16_t units[kStringStackUnits];
        for (u32 i = 0; i < length; i++)
            units[i] = TBLittleEndian::Get16(bytes + 2 * i);
        text = TBString(units, static_cast<int>(length));
        return 0;
    }
    // Never allocate from the length alone: it may be corrupt. The string grows
    // by one chunk per chunk that really arrived.
    TBString result;
    u32 done = 0;
    u8* bytes = new u8[2 * kStringChunkUnits];
    u32 failed = 0;
    while (done < length)
    {
        // For 100000 units this gives pieces of 65536 and 34464.
        u32 n = length - done < kStringChunkUnits ? length - done : kStringChunkUnits;
        if (ReadSafe(bytes, 2 * n))
        {
            failed = 1;
            break;
        }
        // Relies on GetBuffer keeping the units already there as it grows, since only those from
        // done on are filled in.
        char16_t* units = result.GetBuffer(static_cast<int>(done + n));
        for (u32 i = 0; i < n; i++)
            units[done + i] = TBLittleEndian::Get16(bytes + 2 * i);
        done += n;
    }
    delete[] bytes;
    if (failed)
        return 1;
    // Assigned only once everything has arrived, so a failed read leaves the caller's text as it
    // was.
    text = result;
    return 0;
}

u32 TBStream::WriteStringZ(TBString const& text)
{
    if (WriteUnits(*this, text.GetChars(), static_cast<u32>(text.GetLength())))
        return 1;
    u8 zero[2] = {0, 0};
    return Write(zero, 2);
}

// Takes one unit at a time, so that the stream stands right behind the 0 unit afterwards and
// whatever follows the text can be read next.
u32 TBStream::ReadStringZ(TBString& text)
{
    text = TBString();
    char16_t chunk[kZUnitChunk];
    u32 n = 0;
    for (;;)
    {
        // The end of the stream, also inside a unit, ends the text like a 0 unit.
        u8 bytes[2];
        u32 have = 0;
        while (have < 2)
        {
            u32 got = 0;
            if (Read(bytes + have, 2 - have, &got) || got == 0)
                break;
            have += got;
        }
        char16_t unit = have == 2 ? TBLittleEndian::Get16(bytes) : 0;
        // The full chunk is emptied before the new unit is stored, so chunk[n++] below never runs
        // past the end and no unit is lost.
        if (unit == 0 || n == kZUnitChunk)
        {
            if (n > 0)
                text += TBString(chunk, static_cast<int>(n));
            n = 0;
        }
        if (unit == 0)
            return 0;
        chunk[n++] = unit;
    }
}

u32 TBStream::Copy(TBStream& from, TBStream& to)
{
    u8 buffer[kCopyChunk];
    for (;;)
    {
        u32 got = 0;
        if (from.Read(buffer, kCopyChunk, &got))
            return 1;
        if (got == 0)
            return 0;
        if (to.Write(buffer, got))
            return 1;
    }
}

// Unlike the copy to the end, this one fails when from ends before count bytes. A count of zero or
// less copies nothing.
u32 TBStream::Copy(TBStream& from, TBStream& to, int count)
{
    u8 buffer[kCopyChunk];
    while (count > 0)
    {
        u32 n = static_cast<u32>(count) < kCopyChunk ? static_cast<u32>(count) : kCopyChunk;
        if (from.ReadSafe(buffer, n))
            return 1;
        if (to.Write(buffer, n))
            return 1;
        count -= static_cast<int>(n);
    }
    return 0;
}

// Sets result to -1, 0 or 1 by the first differing byte; when one stream is a prefix of the other,
// the shorter sorts first.
u32 TBStream::Compare(TBStream& a, TBStream& b, int& result)
{
    result = 0;
    u8 chunkA[kCopyChunk];
    u8 chunkB[kCopyChunk];
    for (;;)
    {
        u32 n = 0;
        if (a.Read(chunkA, kCopyChunk, &n))
            return 1;
        if (n == 0)
        {
            // a has ended, so a single further byte of b is enough to make a the smaller one.
            u32 got = 0;
            if (b.Read(chunkB, 1, &got))
                return 1;
            result = got > 0 ? -1 : 0;
            return 0;
        }
        u32 m = 0;
        // b may deliver its bytes in other portions than a, so it is read until it matches a's n
        // bytes or ends. Otherwise a short read would pass for the end of b.
        while (m < n)
        {
            u32 got = 0;
            if (b.Read(chunkB + m, n - m, &got))
                return 1;
            if (got == 0)
                break;
            m += got;
        }
        // A shorter b still sorts by its bytes first: "ab" comes before "b".
        int order = memcmp(chunkA, chunkB, m);
        if (order != 0)
        {
            result = order < 0 ? -1 : 1;
            return 0;
        }
        if (m < n)
        {
            // b ended inside this chunk with equal bytes so far: for "abc" and "ab", n is 3 and m
            // is 2, so a is greater.
            result = 1;
            return 0;
        }
    }
}

u32 TBStream::EncodeBase64(TBStream& from, TBStream& to)
{
    static char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (;;)
    {
        u8 group[3] = {0, 0, 0};
        u32 have = 0;
        // Fills the group across short reads, as only the last group may be padded.
        while (have < 3)
        {
            u32 got = 0;
            if (from.Read(group + have, 3 - have, &got))
                return 1;
            if (got == 0)
                break;
            have += got;
        }
        if (have == 0)
            return 0;
        u32 bits = (static_cast<u32>(group[0]) << 16) | (static_cast<u32>(group[1]) << 8) | group[2];
        char out[4] = {alphabet[(bits >> 18) & 63], alphabet[(bits >> 12) & 63], alphabet[(bits >> 6) & 63],
                       alphabet[bits & 63]};
        // The missing bytes were encoded as zeros, and '=' replaces the characters that hold none
        // of the input: "Ma" gives "TWE=", and "M" gives "TQ==".
        if (have < 3)
            out[3] = '=';
        if (have < 2)
            out[2] = '=';
        if (to.Write(out, 4))
            return 1;
        if (have < 3)
            return 0;
    }
}

// Decodes whatever arrived even when the copy failed, and then returns that failure, so text can
// hold the part that was read.
u32 TBStream::ReadAll(TBStream& stream, TBString& text, int encoding)
{
    TBStreamBufferMemory memory;
    u32 result = Copy(stream, memory);
    if (encoding == TBString::kEncodingUTF16)
    {
        // A whole 0 unit ends the text, also after an odd byte count.
        u8 zeros[3] = {0, 0, 0};
        // Copy left memory at its end, so the zeros go behind the data. 5 bytes get 3 more, making
        // 4 units: the odd byte is completed by the first zero and a whole 0 unit follows.
        u32 pad = memory.GetSize64() % 2 ? 3 : 2;
        if (memory.Write(zeros, pad))
            return 1;
        u8 const* data = memory.GetData();
        u32 units = static_cast<u32>(memory.GetSize64() / 2);
        u32 length = 0;
        while (length < units && TBLittleEndian::Get16(data + 2 * length) != 0)
            length++;
        TBString decoded;
        if (length > 0)
        {
            char16_t* out = decoded.GetBuffer(static_cast<int>(length));
            for (u32 i = 0; i < length; i++)
                out[i] = TBLittleEndian::Get16(data + 2 * i);
        }
        text = decoded;
        return result;
    }
    // FromBytes is given no length, so the data needs a 0 byte to end it.
    if (memory.Write(static_cast<unsigned char>(0)))
        return 1;
    text = TBString::FromBytes(reinterpret_cast<char const*>(memory.GetData()), encoding);
    return result;
}
