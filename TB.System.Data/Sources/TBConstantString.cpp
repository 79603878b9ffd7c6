/*
 * Holds a character pointer without copying the text, hashes it with factor 23 (null gives 0) and
 * compares by content.
 */
#include "TBConstantString.h"

#include "TBString.h"

TBConstantString::TBConstantString(char16_t const* text) : m_text(text), m_hash(0)
{
    if (text)
        for (char16_t const* p = text; *p; p++)
            m_hash = m_hash * 23 + *p;
}

bool TBConstantString::operator==(TBConstantString const& other) const
{
    return m_text == other.m_text || TBStringCompare(m_text, other.m_text) == 0;
}
