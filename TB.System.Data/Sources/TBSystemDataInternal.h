// Helpers that the foundation's sources share (strings, units and UTF-8 at the boundary with
// the system); no interface of the framework.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// No text of the system comes near 2^31 units; a length past that would wrap every int
// index, so it stops the process instead.
[[noreturn]] inline void TBStringTooLong()
{
    fprintf(stderr, "TBString: text longer than 2^31 units\n");
    abort();
}

[[noreturn]] inline void TBStringOutOfMemory()
{
    fprintf(stderr, "TBString: out of memory\n");
    abort();
}

inline int TBStringCheckedLength(i64 n)
{
    if (n > INT_MAX)
        TBStringTooLong();
    return int(n);
}

inline bool TBIsHighSurrogate(u32 unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool TBIsLowSurrogate(u32 unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// 0..15, or kTBNotHex. Units above 0xFF are never digits.
constexpr u32 kTBNotHex = 0xFF;
inline u32 TBHexDigit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return kTBNotHex;
}

// The text's UTF-8 bytes for a system call or a library; a text beyond what an int counts is
// cut.
inline std::string TBStringToUTF8(TBString const& text)
{
    int const units = text.GetLength();
    // At most 3 bytes per unit (a surrogate pair takes 4 for 2 units).
    u64 const size = u64(units) * 3 + 1;
    int const capped = size > u64(INT_MAX) ? INT_MAX : int(size);
    std::string out(size_t(capped), '\0');
    int const written = TBStringUTF16_UTF8(text.GetChars(), units, &out[0], capped);
    out.resize(size_t(written));
    return out;
}

inline TBString TBStringFromUTF8(std::string const& bytes)
{
    return TBString::FromBytes(bytes.c_str(), TBString::kEncodingUTF8);
}

// A growable run of UTF-16 units: a string put together piece by piece, or a conversion
// buffer that is reused.
class TBUnitBuffer
{
public:
    TBUnitBuffer() : m_units(nullptr), m_length(0), m_capacity(0) {}
    ~TBUnitBuffer() { free(m_units); }
    TBUnitBuffer(TBUnitBuffer const&) = delete;
    TBUnitBuffer& operator=(TBUnitBuffer const&) = delete;

    // Room for n units in all; false when memory runs out, the units kept.
    [[nodiscard]] bool Reserve(size_t n)
    {
        if (n <= m_capacity)
            return true;
        size_t grown = m_capacity ? m_capacity : kFirstCapacity;
        while (grown < n)
            grown *= 2;
        void* p = realloc(m_units, grown * sizeof(char16_t));
        if (!p)
            return false;
        m_units = static_cast<char16_t*>(p);
        m_capacity = grown;
        return true;
    }

    // Appending stops the process when memory runs out, as strings do.
    void Append(char16_t unit) { Append(&unit, 1); }

    void Append(char16_t const* units, size_t n)
    {
        if (n == 0)
            return;
        if (!Reserve(m_length + n))
            TBStringOutOfMemory();
        memcpy(m_units + m_length, units, n * sizeof(char16_t));
        m_length += n;
    }

    void Append(TBString const& s) { Append(s.GetChars(), size_t(s.GetLength())); }

    char16_t* GetUnits() { return m_units; }
    size_t GetCapacity() const { return m_capacity; }
    size_t GetLength() const { return m_length; }
    // At most the capacity.
    void SetLength(size_t n) { m_length = n < m_capacity ? n : m_capacity; }

    TBString ToString() const { return TBString(m_units, TBStringCheckedLength(i64(m_length))); }

private:
    static constexpr size_t kFirstCapacity = 64;

    char16_t* m_units;
    size_t m_length;
    size_t m_capacity;
};
