// One entry of the in-memory event log: notable happenings (the process end, every reported
// error) with a category, an event text, arguments, a level and a time. An active entry is
// recorded when it is destroyed; the log keeps the last 128 for the "event-log" section of
// error reports.
#pragma once

#include "TBString.h"
#include "TBStringList.h"
#include "TBTime.h"
#include "TBTypes.h"

class TBError;
class TBXmlDom;

class TBEventLog
{
public:
    static constexpr i32 kLevelInfo = 0;
    static constexpr i32 kLevelWarning = 1;
    static constexpr i32 kLevelError = 2;
    // Entries kept in the ring.
    static constexpr i32 kRingSize = 128;

    // Inactive: records nothing.
    TBEventLog();
    // Active, level info, no arguments.
    TBEventLog(TBString const& category, TBString const& event);
    // Active, level error: category "module/Error.id" and event the display text of the first
    // record ("Unknown" for both when the error has none).
    explicit TBEventLog(TBError const& error);
    // Records an active entry.
    ~TBEventLog();
    // One entry is one happening: a copy would record it twice.
    TBEventLog(TBEventLog const&) = delete;
    TBEventLog& operator=(TBEventLog const&) = delete;

    TBStringList arguments;
    i32 active;
    i32 level;
    TBString category;
    TBString event;
    TBTime time;

    // The text form of a key made with the first entry; the same for every entry of the process.
    static TBString const& GetRunKey();
    // Adds the "event-log" element with the recorded entries, oldest first.
    static void WriteSection(TBXmlDom& root);
};
