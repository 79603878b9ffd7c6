// A 16-byte unique key with a 36-character text form.
#pragma once

#include "TBTypes.h"

class TBString;

// Bytes as a GUID: u32, u16, u16 (little-endian), then 8 bytes. Copied bytewise; all
// zero is the null key. New keys come from the system's UUID generator.
class TBKey
{
public:
    static constexpr int kTextLength = 36;

    TBKey();

    static TBKey const& GetNull();

    bool IsNull() const;
    void Generate();

    // By the four 32-bit words in memory order (little-endian), as unsigned numbers:
    // -1, 0 or 1. Not the order of the text form.
    int Compare(TBKey const& other) const;
    static int Compare(TBKey const& a, TBKey const& b) { return a.Compare(b); }
    bool operator==(TBKey const& other) const { return Compare(other) == 0; }
    bool operator!=(TBKey const& other) const { return Compare(other) != 0; }

    // h = h * 23 + byte over the 16 bytes, from 0.
    u32 GetHashCode() const;

    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case; the first three groups are the
    // little-endian integers printed most significant digit first.
    void ToString(TBString& out) const;
    // The inverse. Upper-case digits are accepted; any other unit in a digit place counts
    // as 0. A text that is not 36 units long or lacks a "-" at 8, 13, 18 or 23 raises
    // "FromString" (the text), returns 1 and leaves the key unchanged.
    [[nodiscard]] u32 FromString(TBString const& text);
    [[nodiscard]] u32 FromString(char16_t const* text, int length);

    u8 const* GetBytes() const { return m_bytes; }
    // The 16 bytes of the memory form, as binary records carry them.
    void SetBytes(u8 const* bytes);

private:
    u8 m_bytes[16];
};
