// Shows TBString values as UTF-8 in test failure messages, and their units for comparing.
#pragma once

#include "TBString.h"
#include "TBTList.h"

#include <ostream>
#include <string>
#include <vector>

inline std::string TBTestUTF8(TBString const& s)
{
    // A UTF-16 unit needs at most three UTF-8 bytes: U+20AC is one unit and three bytes, a
    // surrogate pair two units and four. The extra byte keeps the buffer from being empty when the
    // string is.
    std::string out(size_t(s.GetLength()) * 3 + 1, '\0');
    int n = TBStringUTF16_UTF8(s.GetChars(), s.GetLength(), &out[0], int(out.size()));
    out.resize(size_t(n));
    return out;
}

inline std::vector<std::string> TBTestUTF8List(TBTList<TBString> const& list)
{
    std::vector<std::string> out;
    for (i32 i = 0; i < list.GetCount(); i++)
        out.push_back(TBTestUTF8(list[i]));
    return out;
}

inline std::u16string TBTestUTF16(TBString const& s)
{
    return std::u16string(s.GetChars(), size_t(s.GetLength()));
}

// GoogleTest finds this overload through the argument's namespace, so it must stay in the one that
// holds TBString.
inline void PrintTo(TBString const& s, std::ostream* os)
{
    *os << '"' << TBTestUTF8(s) << '"';
}
