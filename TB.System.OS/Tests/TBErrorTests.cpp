/*
 * Exercises the error list that each thread keeps: raising through Set, Add and SetErrno, then
 * reading the records back through GetCurrent. Every record holds a source, a line, an id and
 * arguments streamed in after the raise; its text is looked up by a key made of the source's file
 * name and the id, with a plain fallback when no translation exists. The current error outlives a
 * test, so tests that read it raise with Set first, which discards what an earlier one left.
 * Further tests cover suppression during error handling, copying, the report handler, interned
 * strings and the XML form.
 */
#include "TBError.h"
#include "TBLocale.h"
#include "TBTDictionary.h"
#include "TBXmlDom.h"

#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace
{

// Raises as if from a source file of the given name.
TBStringList& RaiseIn(char const* source, char const* id)
{
    // The list returned belongs to the record just raised, so the caller can append arguments
    // after the raise and they still reach the text.
    return TBError::Set(source, 7, id);
}

// Returns a std::string so that EXPECT_EQ compares characters rather than pointers. The index must
// lie within the current list.
std::string IdAt(int i)
{
    return TBError::GetCurrent().GetErrors()[i].id;
}

} // namespace

TEST(TBError, SetReplacesAddAppends)
{
    TBError::Set(__FILE__, __LINE__, "First.One");
    TBError::Set(__FILE__, __LINE__, "Second.One") << TBString(u"arg");
    // The reference stays bound to this thread's current error, so the Add further down shows
    // through it without a second GetCurrent.
    TBError& e = TBError::GetCurrent();
    ASSERT_EQ(1, e.GetErrors().GetCount());
    EXPECT_EQ("Second.One", IdAt(0));
    ASSERT_EQ(1, e.GetErrors()[0].args.GetCount());
    EXPECT_EQ(TBString(u"arg"), e.GetErrors()[0].args[0]);

    // Kept in a variable because __LINE__ written in the expectation would give that line's own
    // number.
    int line = __LINE__;
    // The integer is stored as text, so the argument reads back as "5".
    TBError::Add(__FILE__, line, "Context.Added") << 5;
    ASSERT_EQ(2, e.GetErrors().GetCount());
    EXPECT_EQ("Second.One", IdAt(0));
    EXPECT_EQ("Context.Added", IdAt(1));
    EXPECT_EQ(line, e.GetErrors()[1].line);
    EXPECT_STREQ(__FILE__, e.GetErrors()[1].source);
    EXPECT_EQ(TBString(u"5"), e.GetErrors()[1].args[0]);
}

TEST(TBError, SourcesAreProjectRelative)
{
    // The build maps the source folder away, so records never carry the machine's paths.
    EXPECT_STREQ("TB.System.OS/Tests/TBErrorTests.cpp", __FILE__);
}

TEST(TBError, UntranslatedTexts)
{
    // Each row pairs a source and its arguments with the expected text and key. The key takes the
    // file name without folders, split at either kind of slash, and drops just the last extension:
    // "a.b/x.y.cpp" gives "x.y", and "TBThread" stays whole.
    struct Case
    {
        char const* source;
        std::vector<TBString> args;
        char16_t const* text;
        char16_t const* key;
    } const cases[] = {
        {"TB.System.OS/Sources/TBThread.cpp",
         {},
         u"Error [TBThread/Error.Wait.Untranslated]",
         u"TBThread/Error.Wait.Untranslated"},
        {"TB.System.OS/Sources/TBThread.cpp",
         {u"a", u"b"},
         u"Error [TBThread/Error.Wait.Untranslated]\nArgument #1 [a]\nArgument #2 [b]",
         u"TBThread/Error.Wait.Untranslated"},
        {"C:\\src\\TBThread.cpp",
         {},
         u"Error [TBThread/Error.Wait.Untranslated]",
         u"TBThread/Error.Wait.Untranslated"},
        {"TBThread", {}, u"Error [TBThread/Error.Wait.Untranslated]", u"TBThread/Error.Wait.Untranslated"},
        {"a.b/x.y.cpp",
         {u""},
         u"Error [x.y/Error.Wait.Untranslated]\nArgument #1 []",
         u"x.y/Error.Wait.Untranslated"},
    };
    for (auto const& c : cases)
    {
        TBStringList& args = RaiseIn(c.source, "Wait.Untranslated");
        for (TBString const& a : c.args)
            args << a;
        TBStringList keys, texts;
        // Keys and texts run in parallel, one entry per record. The arguments were added after the
        // raise, so the text has to be built on request.
        TBError::GetCurrent().GetTexts(keys, texts);
        ASSERT_EQ(1, texts.GetCount());
        EXPECT_EQ(TBString(c.text), texts[0]) << c.source;
        EXPECT_EQ(TBString(c.key), keys[0]) << c.source;
        EXPECT_EQ(TBString(c.text), TBError::GetCurrent().GetMessage());
    }

    // With two records, GetMessages gives both texts in the order raised, while GetMessage gives
    // the first record's alone.
    TBError::Set("x/TBA.cpp", 1, "A.B");
    TBError::Add("x/TBC.cpp", 2, "C.D") << TBString(u"z");
    TBStringList messages;
    TBError::GetCurrent().GetMessages(messages);
    ASSERT_EQ(2, messages.GetCount());
    EXPECT_EQ(TBString(u"Error [TBA/Error.A.B]"), messages[0]);
    EXPECT_EQ(TBString(u"Error [TBC/Error.C.D]\nArgument #1 [z]"), messages[1]);
    EXPECT_EQ(messages[0], TBError::GetCurrent().GetMessage());
}

TEST(TBError, EmptyListIsUnknownError)
{
    // An error without records has no keys or texts; the "Unknown error" wording comes from
    // GetMessage alone.
    TBError empty;
    TBStringList keys, texts;
    empty.GetTexts(keys, texts);
    EXPECT_EQ(0, keys.GetCount());
    EXPECT_EQ(0, texts.GetCount());
    EXPECT_EQ(TBString(u"Unknown error"), empty.GetMessage());
}

TEST(TBError, SetErrnoKeepsTheSavedErrno)
{
    // errno is set directly before the raise, since a library call in between could change it.
    errno = ENOENT;
    TBError::SetErrno(__FILE__, __LINE__, "Open.Failed") << TBString(u"/no/such");
    TBError::Error const& e = TBError::GetCurrent().GetErrors()[0];
    ASSERT_EQ(2, e.args.GetCount());
    char buffer[256];
    // The system's message becomes argument 0, ahead of the streamed ones. The return value is
    // used, not the buffer, because this form of strerror_r may return a static string and leave
    // the buffer untouched.
    EXPECT_EQ(TBString::FromBytes(strerror_r(ENOENT, buffer, sizeof buffer), TBString::kEncodingUTF8),
              e.args[0]);
    EXPECT_EQ(TBString(u"/no/such"), e.args[1]);
}

TEST(TBError, SuppressionKeepsTheErrorBeingHandled)
{
    TBError::Set(__FILE__, __LINE__, "Original.Error") << TBString(u"kept");
    {
        // While the guard lives, raises on this thread leave the current error alone. Streaming
        // into such a raise still works, but its arguments are dropped with it.
        TBError::ReentryProtection guard;
        EXPECT_EQ(1, TBError::GetSuppression());
        TBError::Set(__FILE__, __LINE__, "Inner.Set") << TBString(u"lost");
        TBError::Add(__FILE__, __LINE__, "Inner.Add") << 1;
        errno = EACCES;
        TBError::SetErrno(__FILE__, __LINE__, "Inner.Errno");

        // Another thread raises normally meanwhile.
        std::string otherId;
        // Gives up the global lock until the scope ends. Without this the other thread would wait
        // for the lock while join waits for that thread.
        TBGlobalUnlock unlock;
        std::thread other(
            [&]
            {
                {
                    TBGlobalLock lock;
                    TBError::Set(__FILE__, __LINE__, "Other.Thread");
                    // Copied into a string while the lock is held; the main thread reads it after
                    // join, so the two never touch it at once.
                    otherId = TBError::GetCurrent().GetErrors()[0].id;
                }
                // Runs after the inner block has released the lock.
                TBGlobalLock::FreeThreadStack();
            });
        other.join();
        EXPECT_EQ("Other.Thread", otherId);
    }
    EXPECT_EQ(0, TBError::GetSuppression());
    ASSERT_EQ(1, TBError::GetCurrent().GetErrors().GetCount());
    EXPECT_EQ("Original.Error", IdAt(0));
    EXPECT_EQ(TBString(u"kept"), TBError::GetCurrent().GetErrors()[0].args[0]);
}

TEST(TBError, CopiesShareNothingButTexts)
{
    TBError::Set(__FILE__, __LINE__, "Copy.Me") << TBString(u"a");
    // The copy has its own record list, so the Set that follows replaces the current error and
    // leaves the copy's record as it was.
    TBError copy = TBError::GetCurrent();
    TBError::Set(__FILE__, __LINE__, "Other.Error");
    ASSERT_EQ(1, copy.GetErrors().GetCount());
    EXPECT_STREQ("Copy.Me", copy.GetErrors()[0].id);
    EXPECT_EQ(TBString(u"a"), copy.GetErrors()[0].args[0]);
    // Assigns the object to itself through a reference. An assignment that emptied its list before
    // copying would lose the record here.
    TBError& alias = copy;
    copy = alias;
    EXPECT_EQ(1, copy.GetErrors().GetCount());
}

TEST(TBError, TranslatedTextIsExpandedWithTheArguments)
{
    // The dictionary is named after the source's file name without extension, and the entry is
    // "Error." plus the id. %1 and %2 stand for the first and second argument.
    TBLocale::GetDictionary(u"TBErrorTestModule")->Set(u"Error.Load.Failed", u"Cannot load %1 (%2)");
    TBError error;
    // The record is filled by hand, so the lookup is shown to work on a separate error object and
    // not just on the thread's current one.
    TBError::Error& e = error.GetErrors().Add();
    e.source = "x/TBErrorTestModule.cpp";
    e.line = 7;
    e.id = "Load.Failed";
    e.args << u"file.txt" << u"denied";
    EXPECT_TRUE(error.GetMessage() == u"Cannot load file.txt (denied)");
    TBStringList keys, texts;
    error.GetTexts(keys, texts);
    EXPECT_TRUE(keys[0] == u"TBErrorTestModule/Error.Load.Failed");
}

namespace
{
// The handler is a plain function with no context argument, so it leaves its findings in these
// variables.
int sReports = 0;
// Starts at a value that is neither 0 nor 1, so a handler that never ran cannot pass for one that
// did.
int sSuppressionInHandler = -1;
TBString sReported;
void RecordReport(TBError const& error)
{
    sReports++;
    sSuppressionInHandler = TBError::GetSuppression();
    sReported = error.GetMessage();
    // A failure while reporting does not replace the error being reported.
    TBError::Set("r.cpp", 1, "Report.Failed");
}
} // namespace

TEST(TBError, ReportCallsTheHandlerUnderProtection)
{
    // The handler stays installed until it is replaced; setting null further down also unhooks it
    // for later tests.
    TBError::SetReportHandler(&RecordReport);
    TBError::Set("TB.System.OS/Sources/TBThread.cpp", 1, "Wait.Untranslated");
    TBError::ReportCurrent();
    EXPECT_EQ(sReports, 1);
    EXPECT_EQ(sSuppressionInHandler, 1);
    EXPECT_TRUE(sReported == u"Error [TBThread/Error.Wait.Untranslated]");
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "Wait.Untranslated");
    // A null handler reports nothing.
    TBError::SetReportHandler(nullptr);
    TBError::ReportCurrent();
    EXPECT_EQ(sReports, 1);
}

TEST(TBError, InternKeepsOneCopyOfTheWholeText)
{
    // An empty text gives a null pointer, not a pointer to an empty string.
    EXPECT_EQ(TBError::Intern(TBString()), nullptr);
    char const* a = TBError::Intern(u"TB.System.OS/Sources/TBThread.cpp");
    // Joined at run time from two pieces, so the input is a different buffer; equal pointers show
    // that the lookup goes by content.
    char const* b = TBError::Intern(TBString(u"TB.System.OS/Sources/") + u"TBThread.cpp");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "TB.System.OS/Sources/TBThread.cpp");
    // The copy is UTF-8: U+00E9 becomes the two bytes C3 A9.
    EXPECT_STREQ(TBError::Intern(u"caf\u00e9"), "caf\xc3\xa9");
    // No cut at 1,024 bytes.
    TBString longText;
    for (int i = 0; i < 3000; i++)
    {
        longText += u"\u20ac";
    }
    char const* interned = TBError::Intern(longText);
    // The euro sign takes three bytes in UTF-8, so 3000 of them make 9000 bytes.
    EXPECT_EQ(strlen(interned), 9000u);
    EXPECT_TRUE(TBString::FromBytes(interned, TBString::kEncodingUTF8) == longText);
}

TEST(TBError, XmlRoundTrip)
{
    // The three records cover one argument, a negative line with an empty argument, and no
    // arguments at all.
    TBError::Set("TB.System.OS/Sources/TBThread.cpp", 12, "Start.AlreadStarted") << TBString(u"Worker");
    TBError::Add("TB.System.IO/Sources/TBStreamFile.cpp", -3, "Open.open") << TBString(u"a") << TBString(u"");
    TBError::Add("x.cpp", 0, "No.Args");
    TBXmlDom node;
    // The stale name and text show that ToXml overwrites what the node held.
    node.name = u"Stale";
    node.text = u"stale";
    ASSERT_EQ(0u, TBError::GetCurrent().ToXml(node));
    EXPECT_EQ(TBString(u"TBError"), node.name);
    EXPECT_TRUE(node.text.IsEmpty());
    ASSERT_EQ(3, node.children.GetCount());
    TBXmlDom const& first = node.children[0];
    EXPECT_EQ(TBString(u"Error"), first.name);
    // Attributes in the order Source, Line, ID.
    ASSERT_EQ(3, first.attributes.GetCount());
    EXPECT_EQ(TBString(u"Source"), first.attributes.GetKey(0));
    EXPECT_EQ(TBString(u"Line"), first.attributes.GetKey(1));
    EXPECT_EQ(TBString(u"ID"), first.attributes.GetKey(2));
    EXPECT_EQ(TBString(u"12"), first.attributes.Get(u"Line"));
    ASSERT_EQ(1, first.children.GetCount());
    EXPECT_EQ(TBString(u"Arg"), first.children[0].name);
    EXPECT_EQ(TBString(u"Worker"), first.children[0].text);

    TBError back;
    ASSERT_EQ(0u, back.FromXml(node));
    TBTList<TBError::Error> const& original = TBError::GetCurrent().GetErrors();
    ASSERT_EQ(original.GetCount(), back.GetErrors().GetCount());
    for (int i = 0; i < original.GetCount(); i++)
    {
        TBError::Error const& a = original[i];
        TBError::Error const& b = back.GetErrors()[i];
        EXPECT_STREQ(a.source, b.source);
        EXPECT_STREQ(a.id, b.id);
        EXPECT_EQ(a.line, b.line);
        ASSERT_EQ(a.args.GetCount(), b.args.GetCount());
        for (int n = 0; n < a.args.GetCount(); n++)
            EXPECT_EQ(a.args[n], b.args[n]);
    }
    // Interned: equal texts share one copy, which outlives the node.
    EXPECT_EQ(TBError::Intern(u"TB.System.OS/Sources/TBThread.cpp"), back.GetErrors()[0].source);
    EXPECT_EQ(TBError::GetCurrent().GetMessage(), back.GetMessage());

    TBError empty;
    // The node still holds three children from above, so an empty error has to clear them.
    ASSERT_EQ(0u, empty.ToXml(node));
    EXPECT_EQ(TBString(u"TBError"), node.name);
    EXPECT_EQ(0, node.children.GetCount());
}

TEST(TBError, FromXmlSkipsOtherChildrenAndToleratesMissingAttributes)
{
    TBXmlDom node;
    // The root's name is not checked; FromXml picks out the children named "Error".
    node.name = u"AnyRoot";
    // Each child is filled before the next Add on the same list, as a growing list may move its
    // elements.
    TBXmlDom& other = node.children.Add();
    other.name = u"Note";
    TBXmlDom& bare = node.children.Add();
    bare.name = u"Error";
    TBXmlDom& junk = bare.children.Add();
    junk.name = u"Junk";
    junk.text = u"skipped";
    TBXmlDom& arg = bare.children.Add();
    arg.name = u"Arg";
    arg.text = u"kept";
    TBError error;
    // Gives the error a record beforehand, to show that FromXml replaces the list instead of
    // appending to it.
    TBError::Set("x.cpp", 1, "Replaced.Record");
    error = TBError::GetCurrent();
    ASSERT_EQ(0u, error.FromXml(node));
    ASSERT_EQ(1, error.GetErrors().GetCount());
    TBError::Error const& e = error.GetErrors()[0];
    // Missing Source and ID attributes become empty strings, not null, and a missing Line becomes
    // 0.
    EXPECT_STREQ("", e.source);
    EXPECT_STREQ("", e.id);
    EXPECT_EQ(0, e.line);
    ASSERT_EQ(1, e.args.GetCount());
    EXPECT_EQ(TBString(u"kept"), e.args[0]);
    // Empty source and id leave just the fixed parts of the key, "/Error.".
    EXPECT_EQ(TBString(u"Error [/Error.]\nArgument #1 [kept]"), error.GetMessage());
}
