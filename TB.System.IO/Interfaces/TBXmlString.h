// A non-owning view of UTF-16 units: what the XML callbacks hand to their receivers.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBXmlString
{
public:
    TBXmlString() : m_chars(nullptr), m_length(0) {}
    // A 0-terminated text; null gives the empty view.
    TBXmlString(char16_t const* text) : m_chars(text), m_length(TBStringLength(text)) {}
    TBXmlString(char16_t const* chars, int length) : m_chars(chars), m_length(length) {}

    char16_t const* GetChars() const { return m_chars; }
    int GetLength() const { return m_length; }

    TBString ToString() const { return TBString(m_chars, m_length); }
    double ToDouble() const { return ToString().ToDouble(); }

    bool operator==(TBXmlString const& other) const;
    bool operator!=(TBXmlString const& other) const { return !(*this == other); }

private:
    char16_t const* m_chars;
    int m_length;
};
