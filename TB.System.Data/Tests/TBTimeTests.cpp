/*
 * Checks TBTime against known instants: Unix seconds go in, and ticks, stored text, UTC and local
 * fields, display text and differences in seconds come out. The exact tick checks read the count
 * back from ToString, so they depend on the stored format of two eight-digit hex words. Tests of
 * local time change the TZ of the whole process, and the tests of bad texts read and empty the
 * current error list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "TBError.h"
#include "TBString.h"
#include "TBTime.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"

namespace
{

// Sets the process's time zone for one test and puts the old one back.
class ZoneScope
{
public:
    explicit ZoneScope(char const* zone)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv gave.
        // m_had keeps an unset TZ apart from an empty one, so the destructor can restore either.
        char const* old = getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        // The C library may keep using the zone it read earlier until tzset reads TZ again.
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    std::string m_old;
};

// The tick count, read back from the stored text (low word first).
u64 Ticks(TBTime const& time)
{
    // For example "d53e8000019db1de" splits into low 0xd53e8000 and high 0x019db1de, joined as
    // 0x019db1ded53e8000, which is 116444736000000000, the tick count of the Unix epoch.
    std::string text = TBTestUTF8(time.ToString());
    u64 low = strtoull(text.substr(0, 8).c_str(), nullptr, 16);
    u64 high = strtoull(text.substr(8, 8).c_str(), nullptr, 16);
    return high << 32 | low;
}

TBTime FromWords(char const* text)
{
    TBTime time;
    EXPECT_EQ(time.FromString(TBTestString(text)), 0u) << text;
    return time;
}

// The newest error, or null when there is none. The pointer leads into the list, so use it before
// the list changes.
TBErrorRecord const* LastError()
{
    TBTList<TBErrorRecord> const& errors = TBError::GetCurrent().GetErrors();
    return errors.GetCount() ? &errors[errors.GetCount() - 1] : nullptr;
}

} // namespace

TEST(TBTimeTests, NullTimeAndNow)
{
    TBTime null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(null.ToString() == u"0000000000000000");
    TBTime now = TBTime::Now();
    EXPECT_FALSE(now.IsNull());
    EXPECT_TRUE(now != null);
    EXPECT_GT(Ticks(now), TBTime::kUnixEpochTicks);
    // Now gives whole seconds: no fraction is left over after the epoch's ticks are taken off.
    EXPECT_EQ((Ticks(now) - TBTime::kUnixEpochTicks) % TBTime::kTicksPerSecond, 0u);
}

// Unix seconds -> stored text and UTC fields: the epochs, leap days (2000 and 2024 are
// leap years, 2100 is not), the first second past signed 32 bits.
TEST(TBTimeTests, ConversionTable)
{
    struct Case
    {
        // Seconds from the Unix epoch, negative before 1970. The row for 1601 comes to tick 0, the
        // same stored text as a null time. Weekdays count from Sunday as 0, so 1 January 1970, a
        // Thursday, has 4.
        long seconds;
        char const* text; // null: not checked
        int year, month, day, weekday, hour, minute, second;
    } const cases[] = {
        {0, "d53e8000019db1de", 1970, 1, 1, 4, 0, 0, 0},
        {1700000000, "c66d000001da1747", 2023, 11, 14, 2, 22, 13, 20},
        {-11644473600L, "0000000000000000", 1601, 1, 1, 1, 0, 0, 0},
        {-1, nullptr, 1969, 12, 31, 3, 23, 59, 59},
        {951782400, nullptr, 2000, 2, 29, 2, 0, 0, 0},
        {951868800, nullptr, 2000, 3, 1, 3, 0, 0, 0},
        {1709164800, nullptr, 2024, 2, 29, 4, 0, 0, 0},
        {4107456000L, nullptr, 2100, 2, 28, 0, 0, 0, 0},
        {4107542400L, nullptr, 2100, 3, 1, 1, 0, 0, 0},
        {2147483647L, nullptr, 2038, 1, 19, 2, 3, 14, 7},
        {2147483648L, nullptr, 2038, 1, 19, 2, 3, 14, 8},
    };
    for (Case const& c : cases)
    {
        TBTime time = TBTime::FromTimeT(c.seconds);
        EXPECT_EQ(Ticks(time), u64(i64(c.seconds) * 10000000 + 116444736000000000LL)) << c.seconds;
        if (c.text)
        {
            EXPECT_EQ(TBTestUTF8(time.ToString()), c.text) << c.seconds;
        }
        int year, month, day, weekday, hour, minute, second;
        time.GetUTC(year, month, day, weekday, hour, minute, second);
        EXPECT_EQ(year, c.year) << c.seconds;
        EXPECT_EQ(month, c.month) << c.seconds;
        EXPECT_EQ(day, c.day) << c.seconds;
        EXPECT_EQ(weekday, c.weekday) << c.seconds;
        EXPECT_EQ(hour, c.hour) << c.seconds;
        EXPECT_EQ(minute, c.minute) << c.seconds;
        EXPECT_EQ(second, c.second) << c.seconds;

        // The overload without a weekday must agree with the other. Date and time are each packed
        // into one number: 2023-11-14 22:13:20 gives 20231114 and 80000.
        int y6, mo6, d6, h6, mi6, s6;
        time.GetUTC(y6, mo6, d6, h6, mi6, s6);
        EXPECT_EQ(y6 * 10000 + mo6 * 100 + d6, c.year * 10000 + c.month * 100 + c.day) << c.seconds;
        EXPECT_EQ(h6 * 3600 + mi6 * 60 + s6, c.hour * 3600 + c.minute * 60 + c.second) << c.seconds;

        TBTime back;
        EXPECT_EQ(back.FromString(time.ToString()), 0u);
        EXPECT_TRUE(back == time) << c.seconds;
    }
}

TEST(TBTimeTests, LocalFieldsAndDisplayText)
{
    {
        // EST5 is five hours behind UTC with no summer time, so second 0 falls at 19:00 on
        // Wednesday, 31 December 1969. The inner block ends this scope before the next one saves
        // TZ; the UTC scope then restores the value from before the test.
        ZoneScope zone("EST5");
        int year, month, day, weekday, hour, minute, second;
        TBTime::FromTimeT(0).GetLocal(year, month, day, weekday, hour, minute, second);
        EXPECT_EQ(year * 10000 + month * 100 + day, 19691231);
        EXPECT_EQ(weekday, 3);
        EXPECT_EQ(hour, 19);
        EXPECT_EQ(TBTestUTF8(TBTime::FromTimeT(1299488700).ToDisplayString()), "07|03|2011 04:05");
    }
    ZoneScope zone("UTC0");
    EXPECT_EQ(TBTestUTF8(TBTime::FromTimeT(1299488700).ToDisplayString()), "07|03|2011 09:05");
    EXPECT_EQ(TBTestUTF8(TBTime::FromTimeT(1299488759).ToDisplayString()), "07|03|2011 09:05"); // no seconds
    EXPECT_EQ(TBTestUTF8(TBTime().ToDisplayString()), "01|01|1601 00:00");
    // 1 March shows as 01|03, so the day comes before the month.
    EXPECT_EQ(TBTestUTF8(TBTime::FromTimeT(4107542400L).ToDisplayString()), "01|03|2100 00:00");
}

TEST(TBTimeTests, FromStringAcceptsUpperCaseAndRejectsBadTexts)
{
    EXPECT_TRUE(FromWords("D53E8000019DB1DE") == TBTime::FromTimeT(0));

    struct Case
    {
        // A text that is not 16 characters long is reported whole by FromString. One of the right
        // length fails in ParseHex, which reports just the eight-character word at fault: a bad
        // last digit gives "019db1dg". A space or a plus sign is refused too, though strtoul would
        // accept a leading one.
        char const* text;
        char const* id;
        char const* argument;
    } const cases[] = {
        {"d53e8000019db1d", "FromString", "d53e8000019db1d"},
        {"d53e8000019db1de0", "FromString", "d53e8000019db1de0"},
        {"", "FromString", ""},
        {"d53e8000019db1dg", "ParseHex.BadFormat", "019db1dg"},
        {"d53e 000019db1de", "ParseHex.BadFormat", "d53e 000"},
        {"+53e8000019db1de", "ParseHex.BadFormat", "+53e8000"},
    };
    for (Case const& c : cases)
    {
        // Starts from a time that is not null, so the IsNull check below proves that a failed
        // parse resets it.
        TBTime time = TBTime::Now();
        // Emptied for each text, so that LastError cannot return the record of the row before.
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(time.FromString(TBTestString(c.text)), 1u) << c.text;
        EXPECT_TRUE(time.IsNull()) << c.text;
        TBErrorRecord const* error = LastError();
        ASSERT_NE(error, nullptr) << c.text;
        EXPECT_STREQ(error->id, c.id) << c.text;
        ASSERT_GE(error->args.GetCount(), 1) << c.text;
        EXPECT_EQ(TBTestUTF8(error->args[0]), c.argument) << c.text;
    }
    TBError::GetCurrent().GetErrors().RemoveAll();
}

// One second apart gives 1.0 whether or not the low word carries into the high one.
TEST(TBTimeTests, DifferenceInSeconds)
{
    // Stored texts put the low word first.
    TBTime carry = FromWords("0000000000000001");  // high word 1, low word 0
    TBTime before = FromWords("ff67698000000000"); // 2^32 - 10^7 ticks
    // The low words alone, 0 against 0xff676980, would give a negative difference. With the high
    // word counted, 2^32 - (2^32 - 10^7) leaves 10^7 ticks, one second.
    EXPECT_EQ(carry - before, 1.0f);
    EXPECT_EQ(before - carry, -1.0f);
    TBTime plain = TBTime::FromTimeT(1700000001);
    EXPECT_EQ(plain - TBTime::FromTimeT(1700000000), 1.0f);
    EXPECT_EQ(TBTime::FromTimeT(1700000000) - plain, -1.0f);
    // A float holds 86400 exactly, so plain equality works here.
    EXPECT_EQ(TBTime::FromTimeT(86400) - TBTime::FromTimeT(0), 86400.0f);
    EXPECT_EQ(plain - plain, 0.0f);
}
