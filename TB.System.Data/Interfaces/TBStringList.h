// A list of strings with chaining adders: the arguments of errors and formatted texts.
#pragma once

#include "TBString.h"
#include "TBTList.h"

class TBStringList : public TBTList<TBString>
{
public:
    TBStringList& operator<<(TBString const& s);
    TBStringList& operator<<(int value);
    // Decimal without sign: 0xFFFFFFFF reads 4294967295, not -1.
    TBStringList& operator<<(unsigned int value);

    TBTList<TBString>& GetList() { return *this; }
    TBTList<TBString> const& GetList() const { return *this; }
};

TB_RELOCATABLE(TBStringList);
