/*
 * Checks that events registered by static objects can be found again by name. The registrars below
 * fill a shared registry before the tests run. One test reads it by full "Class::Event" name; the
 * other calls Find, which starts at a class record and climbs to its parents. The two test classes
 * exist to give Find a parent to climb to.
 */
#include "TBEventRegister.h"
#include "TBEventSource.h"
#include "TBThread.h"

#include <gtest/gtest.h>

namespace
{
constexpr char16_t kEventPing[] = u"TBEventRegisterTestBase::Ping";
constexpr char16_t kEventPong[] = u"TBEventRegisterTestDerived::Pong";
// The class name and the event name joined by "::" form the registry key, here
// "TBEventRegisterTestBase::Ping".
const TBEventRegister kRegisterPing(u"TBEventRegisterTestBase", u"Ping", TBEvent(kEventPing));
const TBEventRegister kRegisterPong(u"TBEventRegisterTestDerived", u"Pong", TBEvent(kEventPong));

class TBEventRegisterTestBase : public TBEventSource
{
    TB_CLASS(TBEventRegisterTestBase, TBEventSource)
};

class TBEventRegisterTestDerived : public TBEventRegisterTestBase
{
    TB_CLASS(TBEventRegisterTestDerived, TBEventRegisterTestBase)
};
} // namespace

TEST(TBEventRegisterTest, StaticRegistrarsFillTheRegistry)
{
    int found = 0;
    TBEvent event = TBEventRegister::GetRegistry().Get(u"TBEventRegisterTestBase::Ping", found);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(event == TBEvent(kEventPing));
    EXPECT_TRUE(TBEventRegister::GetRegistry().Get(u"TBThread::End") == TBThread::EventEnd());
    EXPECT_TRUE(TBEventRegister::GetRegistry().Contains(u"ThreadJumper::Jump"));
}

TEST(TBEventRegisterTest, FindWalksUpTheClassRecords)
{
    struct Case
    {
        TBType const* type;
        char16_t const* name;
        TBEvent expected;
    };
    const Case cases[] = {
        {TBEventRegisterTestBase::GetClassType(), u"Ping", TBEvent(kEventPing)},
        // The subclass registers no Ping of its own: its parent's is found.
        {TBEventRegisterTestDerived::GetClassType(), u"Ping", TBEvent(kEventPing)},
        {TBEventRegisterTestDerived::GetClassType(), u"Pong", TBEvent(kEventPong)},
        // Parents never find their subclasses' events.
        {TBEventRegisterTestBase::GetClassType(), u"Pong", TBEvent()},
        {TBThread::GetClassType(), u"End", TBThread::EventEnd()},
        {TBThread::GetClassType(), u"Nothing", TBEvent()},
    };
    for (Case const& c : cases)
    {
        // A miss is an empty TBEvent and not an error: "Nothing" is registered neither for
        // TBThread nor for its parents.
        EXPECT_TRUE(TBEventRegister::Find(c.type, c.name) == c.expected);
    }
}
