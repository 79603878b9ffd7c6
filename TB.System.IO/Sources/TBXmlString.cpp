#include "TBXmlString.h"

#include <cstring>

bool TBXmlString::operator==(TBXmlString const& other) const
{
    if (_length != other._length)
        return false;
    return _length == 0 || memcmp(_chars, other._chars, size_t(_length) * sizeof(char16_t)) == 0;
}
