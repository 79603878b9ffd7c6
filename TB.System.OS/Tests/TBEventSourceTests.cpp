#include "TBEventSource.h"
#include "TBEventRegister.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBStringList.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
constexpr char16_t kEventA[] = u"TBEventSourceTestSource::A";
constexpr char16_t kEventB[] = u"TBEventSourceTestSource::B";
const TBEvent kA(kEventA);
const TBEvent kB(kEventB);

class Source : public TBEventSource
{
    TB_CLASS(Source, TBEventSource)
};

// Records every call in a shared log: "name:event".
class Handler : public TBObject
{
    TB_CLASS(Handler, TBObject)

public:
    Handler(char16_t const* name_, TBStringList& log_) : name(name_), log(log_) {}

    TBString name;
    TBStringList& log;
    // What the handler does besides logging.
    std::function<void()> action;
    R<TBObject> lastSource;
    R<TBObject> lastArgument;

    void On(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
    {
        log << name + u":" + event.GetName();
        lastSource = source;
        lastArgument = argument;
        if (action)
        {
            action();
        }
    }
};

TBString Joined(TBStringList const& log)
{
    TBString text;
    for (int i = 0; i < log.GetCount(); i++)
    {
        if (i > 0)
        {
            text += u",";
        }
        text += log[i];
    }
    return text;
}

struct Fixture : ::testing::Test
{
    Fixture()
    {
        // Leftovers of another test in this process must not show up here.
        TBEventSource::ProcessPosted();
    }
    TBStringList log;
};
} // namespace

typedef Fixture TBEventSourceTest;

TEST_F(TBEventSourceTest, ConnectionIdsAreConsecutiveFrom4096)
{
    Source source;
    Handler h(u"h", log);
    u32 first = source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    u32 second = source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    EXPECT_GE(first, 4096u);
    EXPECT_EQ(second, first + 1);
}

TEST_F(TBEventSourceTest, FireCallsMatchingHandlersInOrderAndReverse)
{
    Source source;
    Handler h1(u"1", log), h2(u"2", log), h3(u"3", log);
    source.Connect(R<TBObject>(&h1), kA, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(&h2), kB, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(&h3), kA, &Handler::On, R<TBObject>());
    Source argument;
    source.Fire(kA, R<TBObject>(&argument));
    EXPECT_TRUE(Joined(log) == u"1:TBEventSourceTestSource::A,3:TBEventSourceTestSource::A");
    EXPECT_TRUE(h1.lastSource == R<TBObject>(&source));
    EXPECT_TRUE(h1.lastArgument == R<TBObject>(&argument));
    log.RemoveAll();
    source.FireReverse(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"3:TBEventSourceTestSource::A,1:TBEventSourceTestSource::A");
}

TEST_F(TBEventSourceTest, ConnectingAndDisconnectingDuringFireDoNotChangeThatFire)
{
    Source source;
    Handler h1(u"1", log), h2(u"2", log), late(u"late", log);
    u32 id1 = source.Connect(R<TBObject>(&h1), kA, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(&h2), kA, &Handler::On, R<TBObject>());
    h1.action = [&]
    {
        source.Disconnect(id1);
        source.Connect(R<TBObject>(&late), kA, &Handler::On, R<TBObject>());
    };
    source.Fire(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"1:TBEventSourceTestSource::A,2:TBEventSourceTestSource::A");
    log.RemoveAll();
    source.Fire(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"2:TBEventSourceTestSource::A,late:TBEventSourceTestSource::A");
}

TEST_F(TBEventSourceTest, HandlerDeletingTheSourceEndsTheFire)
{
    Source* source = new Source;
    Handler h1(u"1", log), h2(u"2", log);
    source->Connect(R<TBObject>(&h1), kA, &Handler::On, R<TBObject>());
    source->Connect(R<TBObject>(&h2), kA, &Handler::On, R<TBObject>());
    h1.action = [&] { delete source; };
    source->Fire(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"1:TBEventSourceTestSource::A");
}

TEST_F(TBEventSourceTest, HandlerDeletingALaterTargetSkipsIt)
{
    Source source;
    Handler h1(u"1", log);
    Handler* h2 = new Handler(u"2", log);
    Handler h3(u"3", log);
    source.Connect(R<TBObject>(&h1), kA, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(h2), kA, &Handler::On, R<TBObject>());
    source.Connect(R<TBObject>(&h3), kA, &Handler::On, R<TBObject>());
    h1.action = [&] { delete h2; };
    source.Fire(kA, R<TBObject>());
    EXPECT_TRUE(Joined(log) == u"1:TBEventSourceTestSource::A,3:TBEventSourceTestSource::A");
    // The next Connect prunes the connection whose target is gone.
    EXPECT_EQ(source.GetCallbackCount(), 3);
    source.Connect(R<TBObject>(&h1), kB, &Handler::On, R<TBObject>());
    EXPECT_EQ(source.GetCallbackCount(), 3);
}

TEST_F(TBEventSourceTest, DisconnectOfAnUnknownIdDoesNothing)
{
    Source source;
    Handler h(u"h", log);
    u32 id = source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    source.Disconnect(id + 1000);
    EXPECT_EQ(source.GetCallbackCount(), 1);
    source.Disconnect(id);
    EXPECT_EQ(source.GetCallbackCount(), 0);
}

TEST_F(TBEventSourceTest, UniquePostsAreQueuedOnce)
{
    struct Case
    {
        bool unique;
        int delivered;
    };
    for (Case c : {Case{true, 1}, Case{false, 2}})
    {
        Source source;
        Handler h(u"h", log);
        log.RemoveAll();
        source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
        source.Post(kA, R<TBObject>(), c.unique);
        source.Post(kA, R<TBObject>(), c.unique);
        EXPECT_TRUE(TBEventSource::HasPosted());
        TBEventSource::ProcessPosted();
        EXPECT_EQ(log.GetCount(), c.delivered) << (c.unique ? "unique" : "not unique");
        EXPECT_FALSE(TBEventSource::HasPosted());
    }
}

TEST_F(TBEventSourceTest, UniqueOnlyCoalescesTheSameSourceAndEvent)
{
    Source s1, s2;
    Handler h(u"h", log);
    s1.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    s1.Connect(R<TBObject>(&h), kB, &Handler::On, R<TBObject>());
    s2.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    s1.Post(kA, R<TBObject>(), true);
    s1.Post(kB, R<TBObject>(), true);
    s2.Post(kA, R<TBObject>(), true);
    s1.Post(kA, R<TBObject>(), true);
    TBEventSource::ProcessPosted();
    EXPECT_TRUE(Joined(log) ==
                u"h:TBEventSourceTestSource::A,h:TBEventSourceTestSource::B,h:TBEventSourceTestSource::A");
}

TEST_F(TBEventSourceTest, PostedEventsOfDeletedSourcesAreDroppedAndDeletedArgumentsArriveNull)
{
    Source* gone = new Source;
    Source kept;
    Source* argument = new Source;
    Handler h(u"h", log);
    gone->Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    kept.Connect(R<TBObject>(&h), kB, &Handler::On, R<TBObject>());
    gone->Post(kA, R<TBObject>(), false);
    kept.Post(kB, R<TBObject>(argument), false);
    delete gone;
    delete argument;
    TBEventSource::ProcessPosted();
    EXPECT_TRUE(Joined(log) == u"h:TBEventSourceTestSource::B");
    EXPECT_TRUE(!h.lastArgument);
}

TEST_F(TBEventSourceTest, EventsPostedDuringDeliveryWaitForTheNextPass)
{
    Source source;
    Handler h(u"h", log);
    source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    h.action = [&] { source.Post(kA, R<TBObject>(), false); };
    source.Post(kA, R<TBObject>(), false);
    TBEventSource::ProcessPosted();
    EXPECT_EQ(log.GetCount(), 1);
    EXPECT_TRUE(TBEventSource::HasPosted());
    h.action = nullptr;
    TBEventSource::ProcessPosted();
    EXPECT_EQ(log.GetCount(), 2);
}

namespace
{
int sWakes = 0;
void CountWake()
{
    sWakes++;
}
} // namespace

TEST_F(TBEventSourceTest, QueuedPostsWakeTheMainLoopAndCoalescedOnesDoNot)
{
    Source source;
    TBEventSource::SetWakeFunction(&CountWake);
    sWakes = 0;
    source.Post(kA, R<TBObject>(), true);
    source.Post(kA, R<TBObject>(), true);
    source.Post(kB, R<TBObject>(), false);
    TBEventSource::SetWakeFunction(nullptr);
    EXPECT_EQ(sWakes, 2);
    TBEventSource::ProcessPosted();
}

TEST_F(TBEventSourceTest, PostFromAThreadTheFrameworkDidNotStartReachesTheMainQueue)
{
    Source source;
    Handler h(u"h", log);
    source.Connect(R<TBObject>(&h), kA, &Handler::On, R<TBObject>());
    std::thread foreign(
        [&]
        {
            TBGlobalLock lock;
            source.Post(kA, R<TBObject>(), false);
        });
    {
        TBGlobalUnlock unlock;
        foreign.join();
    }
    TBEventSource::ProcessPosted();
    EXPECT_EQ(log.GetCount(), 1);
}
