/*
 * Keeps a point in time as a 64-bit tick count split over two 32-bit words, and converts it from
 * Unix seconds, to calendar fields, and to and from hexadecimal text. The field getters all go
 * through _Split, which rebases the count to 1970 and leaves the calendar to the C library. A tick
 * is 100 ns, as the factor 1e-7 in the subtraction shows.
 */
#include "TBTime.h"

#include <cstdio>
#include <ctime>

#include "TBError.h"
#include "TBString.h"

namespace
{

int const kTextLength = 16;

} // namespace

void TBTime::_SetTicks(u64 ticks)
{
    m_low = u32(ticks);
    m_high = u32(ticks >> 32);
}

TBTime TBTime::FromTimeT(long const& seconds)
{
    TBTime time;
    // Unsigned wrapping keeps seconds before 1970 right: -1 becomes 2^64 - kTicksPerSecond, and
    // adding the epoch lands one second below it.
    time._SetTicks(u64(i64(seconds)) * kTicksPerSecond + kUnixEpochTicks);
    return time;
}

TBTime TBTime::Now()
{
    return FromTimeT(long(time(nullptr)));
}

void TBTime::_Split(bool local, int& year, int& month, int& day, int& weekday, int& hour, int& minute,
                    int& second) const
{
    // Signed: the null time and other times before 1970 must not wrap.
    time_t seconds = time_t(i64(_GetTicks() - kUnixEpochTicks) / i64(kTicksPerSecond));
    struct tm fields;
    struct tm* done = local ? localtime_r(&seconds, &fields) : gmtime_r(&seconds, &fields);
    if (!done)
    {
        // The C library refuses a year that does not fit tm_year; a month and day of 0 then mark
        // the result as no real date.
        year = month = day = weekday = hour = minute = second = 0;
        return;
    }
    year = fields.tm_year + 1900;
    month = fields.tm_mon + 1;
    day = fields.tm_mday;
    weekday = fields.tm_wday;
    hour = fields.tm_hour;
    minute = fields.tm_min;
    second = fields.tm_sec;
}

void TBTime::GetLocal(int& year, int& month, int& day, int& weekday, int& hour, int& minute,
                      int& second) const
{
    _Split(true, year, month, day, weekday, hour, minute, second);
}

void TBTime::GetLocal(int& year, int& month, int& day, int& hour, int& minute, int& second) const
{
    int weekday;
    _Split(true, year, month, day, weekday, hour, minute, second);
}

void TBTime::GetUTC(int& year, int& month, int& day, int& weekday, int& hour, int& minute, int& second) const
{
    _Split(false, year, month, day, weekday, hour, minute, second);
}

void TBTime::GetUTC(int& year, int& month, int& day, int& hour, int& minute, int& second) const
{
    int weekday;
    _Split(false, year, month, day, weekday, hour, minute, second);
}

TBString TBTime::ToDisplayString() const
{
    int year, month, day, hour, minute, second;
    GetLocal(year, month, day, hour, minute, second);
    char text[64];
    // Day first, in local time: 5 March 2024, 9:07 gives "05|03|2024 09:07".
    snprintf(text, sizeof text, "%.2d|%.2d|%.4d %.2d:%.2d", day, month, year, hour, minute);
    return TBString::FromBytes(text, TBString::kEncodingUTF8);
}

TBString TBTime::ToString() const
{
    // The low word comes first, so sorting these texts does not sort the times.
    return TBString::Hex32(m_low) + TBString::Hex32(m_high);
}

u32 TBTime::FromString(TBString const& text)
{
    // Cleared first, so a failed parse leaves the null time and not the old value.
    m_low = 0;
    m_high = 0;
    if (text.GetLength() != kTextLength)
    {
        TBError::Set(__FILE__, __LINE__, "FromString") << text;
        return 1;
    }
    unsigned int low, high;
    // Both halves go to locals, so a bad second half cannot leave half a time behind.
    if (text.Mid(0, kTextLength / 2).ParseHex(low) ||
        text.Mid(kTextLength / 2, kTextLength / 2).ParseHex(high))
        return 1;
    m_low = low;
    m_high = high;
    return 0;
}

float TBTime::operator-(TBTime const& other) const
{
    // The difference of the full counts: subtracting the words apart as u32 would wrap
    // across a carry.
    return float(double(i64(_GetTicks() - other._GetTicks())) * 1e-7);
}
