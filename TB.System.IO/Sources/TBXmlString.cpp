/*
 * Compares lengths first, then the UTF-16 units; empty strings match without touching m_chars.
 */
#include "TBXmlString.h"

#include <cstring>

bool TBXmlString::operator==(TBXmlString const& other) const
{
    if (m_length != other.m_length)
        return false;
    return m_length == 0 || memcmp(m_chars, other.m_chars, size_t(m_length) * sizeof(char16_t)) == 0;
}
