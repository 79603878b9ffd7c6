#include "TBConstantString.h"

#include "TBString.h"

TBConstantString::TBConstantString(char16_t const* text) : _text(text), _hash(0)
{
    if (text)
        for (char16_t const* p = text; *p; p++)
            _hash = _hash * 23 + *p;
}

bool TBConstantString::operator==(TBConstantString const& other) const
{
    return _text == other._text || TBStringCompare(_text, other._text) == 0;
}
