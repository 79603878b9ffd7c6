/*
 * Checks the process-wide ring of log entries through the XML section that WriteSection makes from
 * it. Tests create an entry in an inner scope, since it is recorded when that scope ends, and then
 * read the ring back and compare text and attributes. Nothing clears the ring between tests, so
 * they look at the last child or fill the ring first. Errors reach the ring either through an
 * entry built from a TBError or through TBError::ReportCurrent, which calls the report handler
 * before it records.
 */
#include "TBEventLog.h"
#include "TBError.h"
#include "TBErrorReporting.h"
#include "TBTestString.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Searches direct children only and returns the first match, or null. The pointer leads into root,
// so root must outlive it.
TBXmlDom const* FindChild(TBXmlDom const& root, char16_t const* name)
{
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        if (root.children[i].name == name)
        {
            return &root.children[i];
        }
    }
    return nullptr;
}

// The recorded entries as the section writes them.
TBXmlDom Section()
{
    TBXmlDom root;
    TBEventLog::WriteSection(root);
    // WriteSection adds the section as a child of the element it is given, so the section is
    // root's first child and not root itself.
    return root.children[0];
}

// Lets a failed comparison print the text, where EXPECT_TRUE would only say false.
std::string Utf8(TBString const& text)
{
    return TBTestUTF8(text);
}
} // namespace

TEST(TBEventLogTest, TheRingKeepsTheLast128OldestFirst)
{
    // 129 entries push out whatever earlier tests left and also entry 1, so the start state does
    // not matter.
    for (int n = 1; n <= 129; n++)
    {
        TBEventLog entry(u"ring", TBString::FromInt(n));
    }
    TBXmlDom section = Section();
    EXPECT_TRUE(section.name == u"event-log");
    // Must stop the test on failure, because the loop below indexes 128 children.
    ASSERT_EQ(section.children.GetCount(), 128);
    // The 129th overwrote the first: entries 2 to 129, oldest first.
    for (int n = 0; n < 128; n++)
    {
        EXPECT_EQ(Utf8(section.children[n].text), std::to_string(n + 2));
    }
}

TEST(TBEventLogTest, AnEntryWritesItsAttributesInOrderAndItsArgumentsAfterTheText)
{
    {
        TBEventLog entry(u"settings", u"Saved");
        entry.arguments << TBString(u"a") << TBString(u"b");
        // Arguments and level are set after construction and still count, because the entry is
        // recorded only at the closing brace.
        entry.level = TBEventLog::kLevelWarning;
    }
    TBXmlDom section = Section();
    // A reference into section, so the section has to stay in a local variable while it is used.
    TBXmlDom const& last = section.children[section.children.GetCount() - 1];
    EXPECT_TRUE(last.name == u"event");
    EXPECT_EQ(Utf8(last.text), "Saved [a] [b]");
    // The attributes are read by index because their order is under test; this check keeps the
    // indexes in range.
    ASSERT_EQ(last.attributes.GetCount(), 4);
    EXPECT_TRUE(last.attributes.GetKey(0) == u"category");
    EXPECT_TRUE(last.attributes.GetKey(1) == u"id");
    EXPECT_TRUE(last.attributes.GetKey(2) == u"level");
    EXPECT_TRUE(last.attributes.GetKey(3) == u"time");
    EXPECT_TRUE(last.attributes.GetValue(0) == u"settings");
    EXPECT_TRUE(last.attributes.GetValue(1) == TBEventLog::GetRunKey());
    EXPECT_TRUE(last.attributes.GetValue(2) == u"warning");
    TBTime time;
    ASSERT_EQ(time.FromString(last.attributes.GetValue(3)), 0u);
    EXPECT_FALSE(time.IsNull());
}

TEST(TBEventLogTest, TheRunKeyIsOneKeyForTheProcess)
{
    TBString key = TBEventLog::GetRunKey();
    EXPECT_EQ(key.GetLength(), 36);
    {
        TBEventLog entry(u"a", u"b");
    }
    EXPECT_TRUE(TBEventLog::GetRunKey() == key);
    TBXmlDom section = Section();
    // Includes entries left by earlier tests, which must carry the same key.
    for (i32 i = 0; i < section.children.GetCount(); i++)
    {
        EXPECT_TRUE(section.children[i].attributes.Get(u"id") == key);
    }
}

TEST(TBEventLogTest, EntriesFromErrorsAndInactiveEntries)
{
    struct Case
    {
        char const* name;
        bool raise;
        char const* category;
        char const* event;
    };
    Case const cases[] = {
        {"an error without records", false, "Unknown", "Unknown"},
        {"the first record's key and text", true, "TBThread/Error.Wait.Self",
         "A task cannot wait for its own end."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBError error;
        if (c.raise)
        {
            TBError::Set("TB.System.OS/Sources/TBThread.cpp", 1, "Wait.Self");
            // Only the first record counts: TBThread.cpp with "Wait.Self" gives
            // "TBThread/Error.Wait.Self", and this second record does not show in the entry.
            TBError::Add("TB.System.OS/Sources/TBMutex.cpp", 2, "Lock.Context");
            error = TBError::GetCurrent();
        }
        {
            TBEventLog entry(error);
            EXPECT_EQ(entry.level, TBEventLog::kLevelError);
        }
        TBXmlDom section = Section();
        TBXmlDom const& last = section.children[section.children.GetCount() - 1];
        EXPECT_EQ(Utf8(last.attributes.Get(u"category")), c.category);
        EXPECT_EQ(Utf8(last.text), c.event);
        EXPECT_TRUE(last.attributes.Get(u"level") == u"error");
    }
    // An inactive entry leaves the ring as it was.
    TBXmlDom before = Section();
    {
        TBEventLog entry;
        entry.category = u"never";
    }
    TBXmlDom after = Section();
    // The count alone proves little, since a full ring stays at 128 even when an entry is added.
    // The last text is compared for that reason.
    ASSERT_EQ(after.children.GetCount(), before.children.GetCount());
    EXPECT_TRUE(after.children[after.children.GetCount() - 1].text ==
                before.children[before.children.GetCount() - 1].text);
}

TEST(TBEventLogTest, EveryReportedErrorIsRecordedAfterItsHandler)
{
    // Static, because the handler lambda captures nothing and can reach only variables of this
    // kind.
    static int handled = 0;
    // Never destroyed: strings are counted under the global lock, which exit does not hold.
    static TBString& lastInHandler = *new TBString;
    TBError::SetReportHandler(
        [](TBError const&)
        {
            handled++;
            TBXmlDom section = Section();
            lastInHandler = section.children[section.children.GetCount() - 1].text;
        });
    // Fill the ring so that a new entry shows as a new last entry.
    for (int n = 0; n < 128; n++)
    {
        TBEventLog entry(u"fill", u"x");
    }
    TBError::Set("TB.System.OS/Sources/TBThread.cpp", 1, "Wait.Self") << TBString(u"arg");
    TBError::ReportCurrent();
    TBError::SetReportHandler(nullptr);
    EXPECT_EQ(handled, 1);
    // Not yet recorded while the handler ran.
    EXPECT_TRUE(lastInHandler == u"x");
    TBXmlDom section = Section();
    // 128 "x" entries filled the ring, so the error takes index 127 and the newest "x" moves to
    // 126.
    TBXmlDom const& last = section.children[127];
    EXPECT_EQ(Utf8(last.attributes.Get(u"category")), "TBThread/Error.Wait.Self");
    EXPECT_TRUE(last.attributes.Get(u"level") == u"error");
    EXPECT_TRUE(section.children[126].text == u"x");
}

// EXPECT_EXIT runs the block in a child process whose memory the parent cannot see, so both
// findings go into the exit code: 0 only if the section was absent before the entry and held just
// that entry after it.
TEST(TBEventLogTest, TheSectionIsRegisteredWithTheFirstRecordedEntry)
{
    // A fresh process: no entry has been recorded there yet.
    EXPECT_EXIT(
        {
            TBXmlDom before;
            TBErrorReporting::GetInstance().Build(u"Exception", before);
            bool noneBefore = FindChild(before, u"event-log") == nullptr;
            {
                TBEventLog entry(u"process", u"start");
            }
            TBXmlDom after;
            TBErrorReporting::GetInstance().Build(u"Exception", after);
            TBXmlDom const* log = FindChild(after, u"event-log");
            bool listed =
                log != nullptr && log->children.GetCount() == 1 && log->children[0].text == u"start";
            exit(noneBefore && listed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
