// A non-owning view of UTF-16 units: what the XML callbacks hand to their receivers.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBXmlString
{
public:
    TBXmlString() : _chars(nullptr), _length(0) {}
    // A 0-terminated text; null gives the empty view.
    TBXmlString(char16_t const* text) : _chars(text), _length(TBStringLength(text)) {}
    TBXmlString(char16_t const* chars, int length) : _chars(chars), _length(length) {}

    char16_t const* GetChars() const { return _chars; }
    int GetLength() const { return _length; }

    TBString ToString() const { return TBString(_chars, _length); }
    double ToDouble() const { return ToString().ToDouble(); }

    bool operator==(TBXmlString const& other) const;
    bool operator!=(TBXmlString const& other) const { return !(*this == other); }

private:
    char16_t const* _chars;
    int _length;
};
