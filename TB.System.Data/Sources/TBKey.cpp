/*
 * Implements a 16-byte key that can be generated as a UUID, compared, hashed and converted to and
 * from dashed hexadecimal text. ToString and FromString share one position table, so text written
 * by the first reads back to the same bytes. A new key is all zeros, the state IsNull tests for.
 */
#include "TBKey.h"

#include <cstring>

#include <uuid/uuid.h>

#include "TBError.h"
#include "TBString.h"

namespace
{

char16_t const kDigits[] = u"0123456789abcdef";

// Positions of the "-" separators, and of each byte's two digits in the text, in the
// order of the bytes in memory.
int const kDashes[] = {8, 13, 18, 23};
// The first three groups show their bytes in reverse: bytes 78 56 34 12 in memory read "12345678".
// Each entry places the high digit, and the low one follows it.
int const BytePositions[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};

// Digit values of units 0..255; any other unit of these counts as 0.
struct DigitTable
{
    u8 values[256];
    DigitTable()
    {
        memset(values, 0, sizeof values);
        for (int i = 0; i < 10; i++)
            values['0' + i] = u8(i);
        for (int i = 0; i < 6; i++)
        {
            values['a' + i] = u8(10 + i);
            values['A' + i] = u8(10 + i);
        }
    }
};

u8 DigitValue(char16_t unit)
{
    // Never freed, so it stays usable while other static objects are destroyed.
    static DigitTable const& table = *new DigitTable;
    // Units above 255 never index the table: they count as 0 like any other non-digit.
    return unit < 256 ? table.values[unit] : 0;
}

u32 ReadWord(u8 const* bytes)
{
    return u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
}

} // namespace

TBKey::TBKey()
{
    memset(m_bytes, 0, sizeof m_bytes);
}

TBKey const& TBKey::GetNull()
{
    static TBKey const& null = *new TBKey;
    return null;
}

bool TBKey::IsNull() const
{
    for (u8 byte : m_bytes)
        if (byte)
            return false;
    return true;
}

void TBKey::Generate()
{
    memset(m_bytes, 0, sizeof m_bytes);
    uuid_t uuid;
    uuid_generate(uuid);
    static_assert(sizeof(uuid_t) == sizeof m_bytes, "a UUID is 16 bytes");
    memcpy(m_bytes, uuid, sizeof m_bytes);
}

// Orders by four little-endian words, not byte by byte: a key starting 00 01 00 00 (256) comes
// after one starting 01 00 00 00 (1), the opposite of memcmp.
int TBKey::Compare(TBKey const& other) const
{
    for (int i = 0; i < 16; i += 4)
    {
        u32 a = ReadWord(m_bytes + i);
        u32 b = ReadWord(other.m_bytes + i);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

void TBKey::SetBytes(u8 const* bytes)
{
    memcpy(m_bytes, bytes, sizeof m_bytes);
}

u32 TBKey::GetHashCode() const
{
    u32 hash = 0;
    for (u8 byte : m_bytes)
        hash = hash * 23u + byte;
    return hash;
}

void TBKey::ToString(TBString& out) const
{
    char16_t* text = out.GetBuffer(kTextLength);
    for (int dash : kDashes)
        text[dash] = u'-';
    for (int i = 0; i < 16; i++)
    {
        text[BytePositions[i]] = kDigits[m_bytes[i] >> 4];
        text[BytePositions[i] + 1] = kDigits[m_bytes[i] & 15];
    }
}

u32 TBKey::FromString(TBString const& text)
{
    return FromString(text.GetChars(), text.GetLength());
}

u32 TBKey::FromString(char16_t const* text, int length)
{
    // Null and length are tested first, so the dash loop never reads outside the text. A malformed
    // text leaves the key unchanged.
    bool shaped = text && length == kTextLength;
    for (int i = 0; shaped && i < 4; i++)
        shaped = text[kDashes[i]] == u'-';
    if (!shaped)
    {
        TBError::Set(__FILE__, __LINE__, "FromString") << TBString(text, length > 0 ? length : 0);
        return 1;
    }
    for (int i = 0; i < 16; i++)
        m_bytes[i] = u8(DigitValue(text[BytePositions[i]]) << 4 | DigitValue(text[BytePositions[i] + 1]));
    return 0;
}
