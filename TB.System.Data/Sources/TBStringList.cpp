/*
 * Appends texts, and numbers in decimal form, to the list; each operator returns the list itself,
 * so that several values can be chained.
 */
#include "TBStringList.h"

#include <cstdio>

TBStringList& TBStringList::operator<<(TBString const& s)
{
    Add(s);
    return *this;
}

TBStringList& TBStringList::operator<<(int value)
{
    Add(TBString::FromInt(value));
    return *this;
}

TBStringList& TBStringList::operator<<(unsigned int value)
{
    char digits[16];
    int n = snprintf(digits, sizeof digits, "%u", value);
    char16_t units[16];
    for (int i = 0; i < n; i++)
        units[i] = char16_t(digits[i]);
    Add(TBString(units, n));
    return *this;
}
