// Shows TBString values as UTF-8 in test failure messages.
#pragma once

#include "TBString.h"

#include <ostream>
#include <string>

inline std::string TBTestUTF8(TBString const& s)
{
    std::string out(size_t(s.GetLength()) * 3 + 1, '\0');
    int n = TBStringUTF16_UTF8(s.GetChars(), s.GetLength(), &out[0], int(out.size()));
    out.resize(size_t(n));
    return out;
}

inline void PrintTo(TBString const& s, std::ostream* os)
{
    *os << '"' << TBTestUTF8(s) << '"';
}
