#include "TBNumericFormat.h"
#include "TBError.h"
#include "TBStringNLS.h"
#include "TBTList.h"
#include "TBUnits.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr char16_t kDomain[] = u"TBUnits";
constexpr char16_t const* kDimensionNames[] = {u"None",  u"Length",  u"Angle", u"Time",
                                               u"Price", u"Surface", u"Ratio"};
constexpr int kDimensionCount = int(sizeof kDimensionNames / sizeof kDimensionNames[0]);

// Decimals -1 shows up to this many, trailing zeros removed.
constexpr int kMaxDecimals = 12;
// A format asking for more places gets these: the digit buffer below holds them.
constexpr int kMaxFixedDecimals = 64;
// Below a blank: blanks and control units, skipped around numbers and words.
constexpr char16_t kFirstVisible = 33;
// Whole units start 0.0005 below the next integer, so that 2.9999 counts as 3.
constexpr double kWholeSlack = 0.0005;
// Rests are taken in thousandths of a unit (or of a base unit for composite units).
constexpr double kThousand = 1000.0;
// Past this, a count of thousandths no longer fits a 64-bit integer with room for a difference.
constexpr double kInt64Limit = 4.0e18;
// Fraction digits beyond this many add nothing to a double.
constexpr int kMaxFractionDigits = 18;

// The composite units, largest first, and the unit of the rest of each.
struct Composite
{
    char16_t const* unit;
    char16_t const* next;
};
constexpr Composite kComposites[] = {
    {u"mile", u"yard"},
    {u"yard", u"foot"},
    {u"foot", u"inch"},
    {u"inch", nullptr},
};
constexpr char16_t kInch[] = u"inch";

TBString NextSmallerUnit(TBString const& unit)
{
    for (Composite const& c : kComposites)
        if (c.next != nullptr && unit == c.unit)
            return TBString(c.next);
    return TBString();
}

// The unit formulas' (i64)(x), in 64 bits and clamped: large values and NaN never reach an
// undefined conversion.
i64 Truncate64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= kInt64Limit)
        return i64(kInt64Limit);
    if (x <= -kInt64Limit)
        return -i64(kInt64Limit);
    return i64(x);
}

TBString DecimalText(u64 n)
{
    char16_t digits[24];
    int i = 24;
    do
    {
        digits[--i] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    return TBString(digits + i, 24 - i);
}

TBString FirstCharacter(TBString const& text)
{
    return text.IsEmpty() ? TBString() : text.Mid(0, 1);
}

TBString ThousandSeparator(int localised)
{
    if (!localised)
        return TBString();
    TBString key(u"ThousandSeparator");
    return FirstCharacter(TBStringNLS(TBString(kDomain), key, TBString()));
}

// Groups of three integer digits apart.
TBString Grouped(TBString const& digits, TBString const& separator)
{
    if (separator.IsEmpty())
        return digits;
    TBString out;
    int n = digits.GetLength();
    for (int i = 0; i < n; i++)
    {
        out += digits.GetChars()[i];
        int after = n - 1 - i;
        if (after > 0 && after % 3 == 0)
            out += separator;
    }
    return out;
}

bool IsBlank(char16_t c)
{
    return c < kFirstVisible;
}

// The first place at or after from where needle stands in the text; -1 when none.
int FindFrom(char16_t const* text, int length, TBString const& needle, int from)
{
    int const n = needle.GetLength();
    for (int i = from; i + n <= length; i++)
        if (TBStringCompareN(text + i, needle.GetChars(), n) == 0)
            return i;
    return -1;
}

TBString Trimmed(TBString text)
{
    text.Trim();
    return text;
}

TBString Rest(TBString const& text, int from)
{
    return text.Mid(from, text.GetLength() - from);
}
} // namespace

TBNumericFormat::TBNumericFormat() : TBNumericFormat(TBUnits::None, TBString(), 0, -1, 0)
{
}

TBNumericFormat::TBNumericFormat(int decimals, u32 unitInFront)
    : TBNumericFormat(TBUnits::None, TBString(), unitInFront, decimals, 0)
{
}

TBNumericFormat::TBNumericFormat(u32 dimension, u32 fraction, TBString const& unit)
    : TBNumericFormat(dimension, unit, 0, 0, fraction)
{
}

TBNumericFormat::TBNumericFormat(u32 dimension, TBString const& unit, u32 unitInFront, i32 decimals,
                                 u32 fraction)
    : m_dimension(dimension), m_unit(unit), m_unitInFront(unitInFront), m_decimals(decimals),
      m_fraction(fraction)
{
}

bool TBNumericFormat::operator==(TBNumericFormat const& other) const
{
    return m_dimension == other.m_dimension && m_unit == other.m_unit && m_decimals == other.m_decimals;
}

TBString TBNumericFormat::GetDecimalSeparator(int localised)
{
    if (!localised)
        return TBString(u".");
    TBString key(u"DecimalSeparator");
    TBString separator = FirstCharacter(TBStringNLS(TBString(kDomain), key, TBString(u".")));
    return separator.IsEmpty() ? TBString(u".") : separator;
}

u32 TBNumericFormat::Create(TBString const& text, TBNumericFormat& out)
{
    TBNumericFormat format;
    TBTList<TBString> fields;
    text.Split(fields, u',');
    if (fields.GetCount() >= 1)
    {
        int dimension = 0;
        while (dimension < kDimensionCount && fields[0] != kDimensionNames[dimension])
            dimension++;
        if (dimension == kDimensionCount)
        {
            TBError::Set(__FILE__, __LINE__, "Create.UnknownDimension") << fields[0];
            return 1;
        }
        format.m_dimension = u32(dimension);
    }
    if (fields.GetCount() >= 2)
    {
        if (fields[1] == u"fract16" || fields[1] == u"fract32")
        {
            format.m_fraction = fields[1] == u"fract16" ? 16 : 32;
            format.m_decimals = 0;
        }
        else
            format.m_decimals = fields[1].ToInt();
    }
    if (fields.GetCount() >= 3)
    {
        TBTList<TBString> units;
        if (TBUnits::GetUnits(int(format.m_dimension), units) != 0)
            return 1;
        if (!units.Contains(fields[2]))
        {
            TBError::Set(__FILE__, __LINE__, "Create.UnknownUnit") << fields[2];
            return 1;
        }
        format.m_unit = fields[2];
    }
    if (fields.GetCount() >= 4)
        format.m_unitInFront = u32(fields[3].ToInt());
    out = format;
    return 0;
}

double TBNumericFormat::_UnitFactor() const
{
    TBString unit = m_unit.IsEmpty() ? TBUnits::GetDefaultUnit(int(m_dimension)) : m_unit;
    if (unit.IsEmpty())
        return 1.0;
    double factor = TBUnits::GetFactor(int(m_dimension), unit);
    return factor == 0.0 ? 1.0 : factor;
}

TBNumericFormat TBNumericFormat::_SubFormat(TBString const& unit) const
{
    if (m_fraction != 0)
        return TBNumericFormat(TBUnits::Length, m_fraction, unit);
    return TBNumericFormat(TBUnits::Length, unit, m_unitInFront, m_decimals, 0);
}

void TBNumericFormat::Format(TBString& out, double value, int localised) const
{
    out = _Format(value, localised);
}

TBString TBNumericFormat::_Format(double value, int localised) const
{
    TBString unit = m_unit.IsEmpty() ? TBUnits::GetDefaultUnit(int(m_dimension)) : m_unit;
    // A unit outside the dimension has no factor; it shows the value as it is.
    double factor = _UnitFactor();
    double x = value / factor;

    TBString next = NextSmallerUnit(unit);
    if (!next.IsEmpty())
    {
        double n = std::floor(x + kWholeSlack);
        i64 rest = Truncate64(value * kThousand + 0.5) - Truncate64(factor * n * kThousand + 0.5);
        float r = float(rest > 0 ? rest : 0) / float(kThousand);
        return _FormatPlain(n, 0, unit, localised) + u" " + _SubFormat(next)._Format(r, localised);
    }
    if (m_fraction != 0)
        return _FormatFraction(x);
    return _FormatPlain(x, m_decimals, unit, localised);
}

TBString TBNumericFormat::_FormatFraction(double x) const
{
    // Negative values show their sign before the magnitude: floor would otherwise make -1.5
    // read "1/2" (whole part -2 is not shown).
    bool negative = x < 0;
    double magnitude = std::fabs(x);
    double n = std::floor(magnitude + kWholeSlack);
    i64 thousandths = Truncate64(magnitude * kThousand + 0.5) - Truncate64(n * kThousand + 0.5);
    float f = float(thousandths > 0 ? thousandths : 0) / float(kThousand);
    i64 d = m_fraction;
    i64 k = Truncate64(double(d) * double(f) + 0.5);
    if (k >= 1)
    {
        i64 divisor = k < d ? k : d;
        while (k % divisor != 0 || d % divisor != 0)
            divisor--;
        k /= divisor;
        d /= divisor;
    }
    TBString whole = DecimalText(u64(Truncate64(n)));
    TBString text;
    if (k < 1)
        text = whole;
    else
    {
        if (n > 0)
            text = whole + u" ";
        text += DecimalText(u64(k)) + u"/" + DecimalText(u64(d));
    }
    if (negative && (n > 0 || k >= 1))
        text = u"-" + text;
    // Fractions serve inches, whatever the format's unit.
    return text + TBUnits::GetAbbreviation(TBString(kInch));
}

TBString TBNumericFormat::_FormatPlain(double x, i32 decimals, TBString const& unit, int localised) const
{
    TBString integer;
    TBString fraction;
    bool negative = false;
    if (!std::isfinite(x))
    {
        negative = x < 0;
        integer = std::isnan(x) ? u"nan" : u"inf";
        decimals = 0;
    }
    else if (decimals == 0 && std::fabs(x) < kInt64Limit)
    {
        // Single precision, halves away from zero (exact up to 2^24).
        long rounded = lroundf(float(x));
        negative = rounded < 0;
        integer = DecimalText(negative ? u64(-(rounded + 1)) + 1 : u64(rounded));
    }
    else
    {
        // Also whole numbers too large for lroundf: they have no fraction left to round.
        int count = decimals < 0 ? kMaxDecimals : decimals;
        // fcvt_r: digits of x rounded to count places, the decimal point's position and the
        // sign. Its own buffer: fcvt's is shared. 309 integer digits at most, plus the places.
        char digits[400];
        int point = 0;
        int sign = 0;
        if (count > kMaxFixedDecimals)
            count = kMaxFixedDecimals;
        if (fcvt_r(x, count, &point, &sign, digits, sizeof digits) != 0)
            digits[0] = '\0';
        int length = int(strlen(digits));
        int split = point < 0 ? 0 : point < length ? point : length;
        for (int i = 0; i < split; i++)
            integer += char16_t(digits[i]);
        for (int i = point; i < 0 && fraction.GetLength() < count; i++)
            fraction += u'0';
        for (int i = split; i < length && fraction.GetLength() < count; i++)
            fraction += char16_t(digits[i]);
        while (fraction.GetLength() < count)
            fraction += u'0';
        negative = sign != 0 && strspn(digits, "0") != size_t(length);
    }
    if (integer.IsEmpty())
        integer = u"0";
    if (decimals < 0)
    {
        int keep = fraction.GetLength();
        while (keep > 0 && fraction.GetChars()[keep - 1] == u'0')
            keep--;
        fraction = fraction.Mid(0, keep);
    }

    TBString abbreviation = TBUnits::GetAbbreviation(unit);
    TBString text;
    if (m_unitInFront)
        text += abbreviation;
    if (negative)
        text += u"-";
    text += Grouped(integer, ThousandSeparator(localised));
    if (decimals != 0 && !fraction.IsEmpty())
        text += GetDecimalSeparator(localised) + fraction;
    if (!m_unitInFront)
        text += abbreviation;
    return text;
}

u32 TBNumericFormat::Parse(TBString const& text, double& value, int localised) const
{
    // Composite texts ("1 mi 200 yd 2' 3"") are read piece by piece, each piece in the next
    // smaller unit: a loop, so that no text nests the reading deeper. Each abbreviation's next
    // place is searched again only once the reading has passed it, so that a long text is read
    // in one pass.
    constexpr int kCount = int(sizeof kComposites / sizeof kComposites[0]);
    constexpr int kUnsearched = -2;
    TBString abbreviations[kCount];
    int nextAt[kCount];
    for (int c = 0; c < kCount; c++)
    {
        abbreviations[c] = Trimmed(TBUnits::GetAbbreviation(TBString(kComposites[c].unit)));
        nextAt[c] = kUnsearched;
    }
    // The text's length is counted once: a string does not store it.
    char16_t const* const chars = text.GetChars();
    int const length = text.GetLength();
    TBNumericFormat format = *this;
    int position = 0;
    double total = 0.0;
    value = 0.0;
    for (;;)
    {
        int found = -1;
        // Only lengths have composite units; an abbreviation that is empty matches nothing.
        if (format.m_dimension == TBUnits::Length)
            for (int c = 0; c < kCount && found < 0; c++)
            {
                if (abbreviations[c].IsEmpty())
                    continue;
                if (nextAt[c] == kUnsearched || (nextAt[c] >= 0 && nextAt[c] < position))
                    nextAt[c] = FindFrom(chars, length, abbreviations[c], position);
                if (nextAt[c] >= 0)
                    found = c;
            }
        TBString next = found < 0 ? TBString() : NextSmallerUnit(TBString(kComposites[found].unit));
        if (next.IsEmpty())
        {
            double piece = 0.0;
            TBString unit = found < 0 ? TBString() : TBString(kComposites[found].unit);
            u32 result = format._ParseSimple(Rest(text, position), unit, piece, localised);
            value = total + piece;
            return result;
        }
        int end = nextAt[found] + abbreviations[found].GetLength();
        double number = 0.0;
        double factor = 1.0;
        if (format._Parse(TBString(chars + position, end - position), number, factor, localised, true) != 0)
        {
            value = total;
            return 1;
        }
        total += number * factor;
        position = end;
        while (position < length && IsBlank(chars[position]))
            position++;
        if (position == length)
        {
            value = total;
            return 0;
        }
        format = format._SubFormat(next);
    }
}

u32 TBNumericFormat::_ParseSimple(TBString const& text, TBString const& unit, double& value,
                                  int localised) const
{
    double number = 0.0;
    double factor = 1.0;
    if (m_fraction == 0)
    {
        u32 result = _Parse(text, number, factor, localised, true);
        value = number * factor;
        return result;
    }

    // "whole numerator/denominator", "whole" or "numerator/denominator".
    int start = 0;
    while (start < text.GetLength() && IsBlank(text.GetChars()[start]))
        start++;
    TBString rest = Rest(text, start);
    TBString whole;
    TBString fraction;
    int space = rest.Find(u' ');
    if (space >= 0)
    {
        whole = rest.Mid(0, space);
        fraction = Rest(rest, space + 1);
    }
    else if (rest.Find(u'/') < 0)
    {
        whole = rest;
        fraction = u"0";
    }
    else
    {
        whole = u"0";
        fraction = rest;
    }
    double wholeNumber = 0.0;
    if (_Parse(whole, wholeNumber, factor, localised, true) != 0)
        return 1;
    int slash = fraction.Find(u'/');
    TBString numeratorText = slash >= 0 ? fraction.Mid(0, slash) : fraction;
    TBString denominatorText = slash >= 0 ? Rest(fraction, slash + 1) : TBString();
    // What the parts hold counts; their errors are not reported.
    double numerator = 0.0;
    double denominator = 0.0;
    (void)_Parse(numeratorText, numerator, factor, localised, false);
    (void)_Parse(denominatorText, denominator, factor, localised, false);
    double part = denominator == 0.0 ? 0.0 : numerator / denominator;
    // An inch found in the text decides the unit; otherwise the format's own.
    double scale = _UnitFactor();
    if (!unit.IsEmpty())
    {
        double unitFactor = TBUnits::GetFactor(int(m_dimension), unit);
        scale = unitFactor == 0.0 ? scale : unitFactor;
    }
    value = (wholeNumber + part) * scale;
    return 0;
}

u32 TBNumericFormat::_Parse(TBString const& text, double& number, double& factor, int localised,
                            bool report) const
{
    number = 0.0;
    factor = _UnitFactor();
    char16_t const* t = text.GetChars();
    int const length = text.GetLength();
    int i = 0;
    while (i < length && IsBlank(t[i]))
        i++;
    // A format with the unit in front writes the abbreviation first; read it back the same way.
    TBTList<TBString> units;
    int const kind = int(m_dimension);
    // Only the dimension's own units: minute and metre share "m".
    if (!TBUnits::GetDefaultUnit(kind).IsEmpty() && TBUnits::GetUnits(kind, units) != 0)
        units.RemoveAll();
    if (m_unitInFront)
    {
        int longest = 0;
        for (i32 u = 0; u < units.GetCount(); u++)
        {
            TBString abbreviation = Trimmed(TBUnits::GetAbbreviation(units[u]));
            int n = abbreviation.GetLength();
            if (n > longest && i + n <= length && TBStringCompareN(t + i, abbreviation.GetChars(), n) == 0)
            {
                longest = n;
                factor = TBUnits::GetFactor(kind, units[u]);
            }
        }
        i += longest;
        while (i < length && IsBlank(t[i]))
            i++;
    }
    bool negative = false;
    if (i < length && (t[i] == u'+' || t[i] == u'-'))
    {
        negative = t[i] == u'-';
        i++;
    }
    if (i >= length)
    {
        if (report)
            TBError::Set(__FILE__, __LINE__, "_Parse.SyntaxError") << text;
        return 1;
    }

    TBString thousands = ThousandSeparator(localised);
    char16_t const thousandsUnit = thousands.IsEmpty() ? 0 : thousands.GetChars()[0];
    double integer = 0.0;
    for (; i < length; i++)
    {
        if (t[i] >= u'0' && t[i] <= u'9')
            integer = integer * 10.0 + (t[i] - u'0');
        else if (!IsBlank(t[i]) && (thousandsUnit == 0 || t[i] != thousandsUnit))
            break;
    }
    // The digits after the separator are a decimal fraction: "1.05" is 1 + 5/100.
    double fraction = 0.0;
    TBString separator = GetDecimalSeparator(localised);
    int const separatorLength = separator.GetLength();
    if (i + separatorLength <= length && separatorLength > 0 &&
        TBStringCompareN(t + i, separator.GetChars(), separatorLength) == 0)
    {
        i += separatorLength;
        u64 digits = 0;
        double scale = 1.0;
        for (int kept = 0; i < length && t[i] >= u'0' && t[i] <= u'9'; i++)
            if (kept < kMaxFractionDigits)
            {
                digits = digits * 10 + u64(t[i] - u'0');
                scale *= 10.0;
                kept++;
            }
        fraction = double(digits) / scale;
    }

    while (i < length && IsBlank(t[i]))
        i++;
    int wordEnd = i;
    while (wordEnd < length && !IsBlank(t[wordEnd]))
        wordEnd++;
    if (wordEnd > i)
    {
        TBString word(t + i, wordEnd - i);
        bool matched = false;
        for (i32 u = 0; u < units.GetCount() && !matched; u++)
            if (Trimmed(TBUnits::GetAbbreviation(units[u])) == word)
            {
                factor = TBUnits::GetFactor(kind, units[u]);
                matched = true;
            }
        if (!matched)
        {
            if (report)
                TBError::Set(__FILE__, __LINE__, "_Parse.UnknownUnitAbreviation") << word;
            number = negative ? -(integer + fraction) : integer + fraction;
            return 1;
        }
    }
    number = negative ? -(integer + fraction) : integer + fraction;
    return 0;
}
