// A non-owning wrapper of a static UTF-16 literal with its hash: the key of registries.
#pragma once

#include "TBTypes.h"

class TBConstantString
{
public:
    TBConstantString() : m_text(nullptr), m_hash(0) {}
    // text is not copied: it must outlive the object (normally a literal).
    TBConstantString(char16_t const* text);

    char16_t const* GetChars() const { return m_text; }
    // h = h * 23 + unit over the units; 0 for a null or empty text.
    u32 GetHash() const { return m_hash; }

    bool operator==(TBConstantString const& other) const;
    bool operator!=(TBConstantString const& other) const { return !(*this == other); }

private:
    char16_t const* m_text;
    u32 m_hash;
};
