/*
 * Keeps the latest log entries in a ring in memory and writes them into error reports. An active
 * TBEventLog object gathers its fields while it lives, and its destructor copies them into the
 * next slot, so a change made before the end of its scope is still recorded. The first recorded
 * entry adds WriteSection to TBErrorReporting, which calls it when a report is built. The entries
 * of a process share one generated run key.
 */
#include "TBEventLog.h"
#include "TBError.h"
#include "TBErrorReporting.h"
#include "TBKey.h"
#include "TBXmlDom.h"

namespace
{
// One recorded entry. The ring and the run key are touched only under the global lock; the crash
// report reads them as they are.
struct Slot
{
    TBStringList arguments;
    i32 level = TBEventLog::kLevelInfo;
    TBString category;
    TBString event;
    TBTime time;
};

struct Ring
{
    Slot slots[TBEventLog::kRingSize];
    i32 next = 0;
    bool sectionAdded = false;
};

// Never destroyed: a worker or the crash handler may record or read at exit.
Ring& GetRing()
{
    static Ring& ring = *new Ring;
    return ring;
}

TBString& RunKey()
{
    static TBString& key = *new TBString;
    return key;
}

char16_t const* LevelName(i32 level)
{
    switch (level)
    {
    case TBEventLog::kLevelWarning:
        return u"warning";
    case TBEventLog::kLevelError:
        return u"error";
    default:
        return u"info";
    }
}
} // namespace

TBEventLog::TBEventLog() : active(0), level(kLevelInfo)
{
}

TBEventLog::TBEventLog(TBString const& category_, TBString const& event_)
    : active(1), level(kLevelInfo), category(category_), event(event_), time(TBTime::Now())
{
    // Makes the key if there is none yet, so it exists before the entry is recorded.
    GetRunKey();
}

TBEventLog::TBEventLog(TBError const& error) : active(1), level(kLevelError), time(TBTime::Now())
{
    GetRunKey();
    TBStringList keys;
    TBStringList texts;
    error.GetTexts(keys, texts);
    // Only the first error record is logged; GetTexts has already worked its arguments into the
    // text. An error without records is logged as Unknown.
    category = keys.GetCount() > 0 ? keys[0] : TBString(u"Unknown");
    event = texts.GetCount() > 0 ? texts[0] : TBString(u"Unknown");
}

TBEventLog::~TBEventLog()
{
    if (!active)
    {
        return;
    }
    Ring& ring = GetRing();
    if (!ring.sectionAdded)
    {
        ring.sectionAdded = true;
        (void)TBErrorReporting::GetInstance().AddSection(&TBEventLog::WriteSection);
    }
    Slot& slot = ring.slots[ring.next];
    slot.arguments = arguments;
    slot.level = level;
    slot.category = category;
    slot.event = event;
    slot.time = time;
    // Wraps at the end, so a full ring overwrites its oldest entry.
    ring.next = (ring.next + 1) % kRingSize;
}

TBString const& TBEventLog::GetRunKey()
{
    TBString& key = RunKey();
    if (key.IsEmpty())
    {
        TBKey run;
        run.Generate();
        run.ToString(key);
    }
    return key;
}

void TBEventLog::WriteSection(TBXmlDom& root)
{
    Ring& ring = GetRing();
    TBXmlDom& log = root.children.Add();
    log.name = u"event-log";
    for (i32 n = 0; n < kRingSize; n++)
    {
        // Once the ring is full, next is the oldest slot: with 4 slots and next at 2, the order is
        // 2, 3, 0, 1.
        Slot const& slot = ring.slots[(ring.next + n) % kRingSize];
        // A slot not yet filled has an empty category; an entry recorded with an empty one is
        // skipped too.
        if (slot.category.IsEmpty())
        {
            continue;
        }
        TBXmlDom& entry = log.children.Add();
        entry.name = u"event";
        entry.attributes.Set(u"category", slot.category);
        entry.attributes.Set(u"id", GetRunKey());
        entry.attributes.Set(u"level", LevelName(slot.level));
        entry.attributes.Set(u"time", slot.time.ToString());
        TBString text = slot.event;
        for (i32 a = 0; a < slot.arguments.GetCount(); a++)
        {
            text += u" [" + slot.arguments[a] + u"]";
        }
        entry.text = text;
    }
}
