// Numbers to text and back, always in the C locale.
#include "TBString.h"

#include "TBError.h"
#include "TBStringSource.h"
#include "TBSystemDataInternal.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace
{
// Number parsing works on this many UTF-8 bytes of the text (with the terminator).
constexpr int kNumberBytes = 256;

// Formatting and parsing of numbers always follow the C locale, whatever the process's
// locale is. The locale object lives until exit.
locale_t CLocale()
{
    static locale_t const c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

TBString FromAscii(char const* text)
{
    char16_t units[64];
    int n = 0;
    while (text[n] && n < 63)
    {
        units[n] = char16_t(u8(text[n]));
        n++;
    }
    return TBString(units, n);
}

// printf in the C locale on this thread, whatever the process's locale is.
template <class V> TBString FormatC(char const* format, V value)
{
    char buffer[64];
    locale_t old = uselocale(CLocale());
    snprintf(buffer, sizeof buffer, format, value);
    uselocale(old);
    return FromAscii(buffer);
}
} // namespace

TBString TBString::FromInt(int value)
{
    return FormatC("%d", value);
}

TBString TBString::FromFloat(float value)
{
    return FormatC("%f", double(value));
}

TBString TBString::Hex32(unsigned int value)
{
    static char16_t const digits[] = u"0123456789abcdef";
    constexpr int kDigits = 8;
    char16_t text[kDigits];
    for (int i = kDigits - 1; i >= 0; i--)
    {
        text[i] = digits[value & 0xF];
        value >>= 4;
    }
    return TBString(text, kDigits);
}

u32 TBString::ParseHex(unsigned int& value) const
{
    constexpr int kMaxDigits = 8;
    value = 0;
    char16_t const* text = GetChars();
    for (int i = 0; text[i]; i++)
    {
        u32 digit = TBHexDigit(text[i]);
        if (i >= kMaxDigits || digit == kTBNotHex)
        {
            TBError::Set(TBStringSource, __LINE__, "ParseHex.BadFormat") << *this;
            return 1;
        }
        value = value * 16 + digit;
    }
    return 0;
}

int TBString::ToInt() const
{
    if (IsEmpty())
        return 0;
    // Saturates like a 32-bit strtol.
    long v = TBStringToLong(GetChars(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

double TBString::ToDouble() const
{
    if (IsEmpty())
        return 0.0;
    return TBStringToDouble(GetChars(), nullptr);
}

float TBString::ToFloat() const
{
    return float(ToDouble());
}

namespace
{
// Runs a C parser over the text's first bytes in UTF-8; end receives the unit where it
// stopped. Only ASCII is ever consumed, so bytes and units agree.
template <class V, class Parse> V ParseNumber(char16_t const* text, char16_t const** end, Parse parse)
{
    if (!text)
    {
        if (end)
            *end = nullptr;
        return V(0);
    }
    char bytes[kNumberBytes];
    int units = 0;
    while (units < kNumberBytes - 1 && text[units])
        units++;
    TBStringUTF16_UTF8(text, units, bytes, kNumberBytes);
    char* stop = bytes;
    V v = parse(bytes, &stop);
    if (end)
        *end = text + (stop - bytes);
    return v;
}
} // namespace

long TBStringToLong(char16_t const* text, char16_t const** end, int base)
{
    return ParseNumber<long>(
        text, end, [base](char const* s, char** stop) { return strtol_l(s, stop, base, CLocale()); });
}

double TBStringToDouble(char16_t const* text, char16_t const** end)
{
    return ParseNumber<double>(text, end,
                               [](char const* s, char** stop) { return strtod_l(s, stop, CLocale()); });
}
