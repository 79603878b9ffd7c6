// A point in time: 100-nanosecond ticks since 1601-01-01 00:00:00 UTC.
#pragma once

#include "TBTypes.h"

class TBString;

// A plain value; 0 is the null time. Times made from the clock or from Unix time
// have whole seconds.
class TBTime
{
public:
    static constexpr u64 kTicksPerSecond = 10000000ull;
    // Ticks from 1601-01-01 to the Unix epoch 1970-01-01.
    static constexpr u64 kUnixEpochTicks = 116444736000000000ull;

    TBTime() : m_low(0), m_high(0) {}

    // Unix seconds, 64 bits wide: times from 2038 on stay right.
    static TBTime FromTimeT(long const& seconds);
    static TBTime Now();

    bool IsNull() const { return m_low == 0 && m_high == 0; }
    bool operator==(TBTime const& other) const { return m_low == other.m_low && m_high == other.m_high; }
    bool operator!=(TBTime const& other) const { return !(*this == other); }

    // Calendar fields: month 1..12, day 1..31, weekday 0 = Sunday, hour 0..23.
    void GetLocal(int& year, int& month, int& day, int& weekday, int& hour, int& minute, int& second) const;
    void GetLocal(int& year, int& month, int& day, int& hour, int& minute, int& second) const;
    void GetUTC(int& year, int& month, int& day, int& weekday, int& hour, int& minute, int& second) const;
    void GetUTC(int& year, int& month, int& day, int& hour, int& minute, int& second) const;

    // Local time as "dd|mm|yyyy hh:mm".
    TBString ToDisplayString() const;
    // The stored form: 16 lower-case hex digits, the low word's 8 then the high word's.
    TBString ToString() const;
    // Reads the stored form. On failure the time is null: "FromString" (the text) for a
    // text that is not 16 units long, "ParseHex.BadFormat" for a bad digit.
    [[nodiscard]] u32 FromString(TBString const& text);

    // this - other in seconds.
    float operator-(TBTime const& other) const;

private:
    u64 _GetTicks() const { return (u64(m_high) << 32) | m_low; }
    void _SetTicks(u64 ticks);
    void _Split(bool local, int& year, int& month, int& day, int& weekday, int& hour, int& minute,
                int& second) const;

    // Stored low word first, as the stored text puts it.
    u32 m_low;
    u32 m_high;
};
