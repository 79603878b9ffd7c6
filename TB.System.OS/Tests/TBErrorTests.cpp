#include "TBError.h"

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
    return TBError::Set(source, 7, id);
}

std::string IdAt(int i)
{
    return TBError::GetCurrent().GetErrors()[i].id;
}

} // namespace

TEST(TBError, SetReplacesAddAppends)
{
    TBError::Set(__FILE__, __LINE__, "First.One");
    TBError::Set(__FILE__, __LINE__, "Second.One") << TBString(u"arg");
    TBError& e = TBError::GetCurrent();
    ASSERT_EQ(1, e.GetErrors().GetCount());
    EXPECT_EQ("Second.One", IdAt(0));
    ASSERT_EQ(1, e.GetErrors()[0].args.GetCount());
    EXPECT_EQ(TBString(u"arg"), e.GetErrors()[0].args[0]);

    int line = __LINE__;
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
    struct Case
    {
        char const* source;
        std::vector<TBString> args;
        char16_t const* text;
        char16_t const* key;
    } const cases[] = {
        {"TB.System.OS/Sources/TBThread.cpp",
         {},
         u"Error [TBThread/Error.Wait.Self]",
         u"TBThread/Error.Wait.Self"},
        {"TB.System.OS/Sources/TBThread.cpp",
         {u"a", u"b"},
         u"Error [TBThread/Error.Wait.Self]\nArgument #1 [a]\nArgument #2 [b]",
         u"TBThread/Error.Wait.Self"},
        {"C:\\src\\TBThread.cpp", {}, u"Error [TBThread/Error.Wait.Self]", u"TBThread/Error.Wait.Self"},
        {"TBThread", {}, u"Error [TBThread/Error.Wait.Self]", u"TBThread/Error.Wait.Self"},
        {"a.b/x.y.cpp", {u""}, u"Error [x.y/Error.Wait.Self]\nArgument #1 []", u"x.y/Error.Wait.Self"},
    };
    for (auto const& c : cases)
    {
        TBStringList& args = RaiseIn(c.source, "Wait.Self");
        for (TBString const& a : c.args)
            args << a;
        TBStringList keys, texts;
        TBError::GetCurrent().GetTexts(keys, texts);
        ASSERT_EQ(1, texts.GetCount());
        EXPECT_EQ(TBString(c.text), texts[0]) << c.source;
        EXPECT_EQ(TBString(c.key), keys[0]) << c.source;
        EXPECT_EQ(TBString(c.text), TBError::GetCurrent().GetMessage());
    }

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
    TBError empty;
    TBStringList keys, texts;
    empty.GetTexts(keys, texts);
    EXPECT_EQ(0, keys.GetCount());
    EXPECT_EQ(0, texts.GetCount());
    EXPECT_EQ(TBString(u"Unknown error"), empty.GetMessage());
}

TEST(TBError, SetErrnoKeepsTheSavedErrno)
{
    errno = ENOENT;
    TBError::SetErrno(__FILE__, __LINE__, "Open.Failed") << TBString(u"/no/such");
    TBError::Error const& e = TBError::GetCurrent().GetErrors()[0];
    ASSERT_EQ(2, e.args.GetCount());
    char buffer[256];
    EXPECT_EQ(TBString::FromBytes(strerror_r(ENOENT, buffer, sizeof buffer), TBString::EncodingUTF8),
              e.args[0]);
    EXPECT_EQ(TBString(u"/no/such"), e.args[1]);
}

TEST(TBError, SuppressionKeepsTheErrorBeingHandled)
{
    TBError::Set(__FILE__, __LINE__, "Original.Error") << TBString(u"kept");
    {
        TBError::ReentryProtection guard;
        EXPECT_EQ(1, TBError::GetSuppression());
        TBError::Set(__FILE__, __LINE__, "Inner.Set") << TBString(u"lost");
        TBError::Add(__FILE__, __LINE__, "Inner.Add") << 1;
        errno = EACCES;
        TBError::SetErrno(__FILE__, __LINE__, "Inner.Errno");

        // Another thread raises normally meanwhile.
        std::string otherId;
        TBGlobalUnlock unlock;
        std::thread other(
            [&]
            {
                {
                    TBGlobalLock lock;
                    TBError::Set(__FILE__, __LINE__, "Other.Thread");
                    otherId = TBError::GetCurrent().GetErrors()[0].id;
                }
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
    TBError copy = TBError::GetCurrent();
    TBError::Set(__FILE__, __LINE__, "Other.Error");
    ASSERT_EQ(1, copy.GetErrors().GetCount());
    EXPECT_STREQ("Copy.Me", copy.GetErrors()[0].id);
    EXPECT_EQ(TBString(u"a"), copy.GetErrors()[0].args[0]);
    TBError& alias = copy;
    copy = alias;
    EXPECT_EQ(1, copy.GetErrors().GetCount());
}
