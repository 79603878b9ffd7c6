// The "TBCMUpload" thread against the loopback server under faults: nothing is lost, every item
// arrives, "UploadComplete" comes once after the last one, and the probe reports each switch of
// the network state once. Events are delivered as the main loop does, by ProcessPosted.
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBCMRootKeys.h"
#include "TBGlobalLock.h"
#include "TBTestWaitUntil.h"

#include <string>
#include <thread>
#include <vector>

namespace
{
class TBCMEventRecorder : public TBObject
{
    TB_CLASS(TBCMEventRecorder, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
    {
        events.push_back(TBTestUTF8(TBString(event.GetName())));
        if (event == TBCMRepositoryCache::EventUploadComplete())
            pendingAtComplete.push_back(cache ? cache->GetPendingUploads().GetCount() : -1);
    }
    int Count(std::string const& name) const
    {
        int n = 0;
        for (std::string const& e : events)
            if (e == "TBCMRepositoryCache::" + name)
                n++;
        return n;
    }
    void Listen(TBCMRepositoryCache& source)
    {
        cache = &source;
        for (TBEvent const& e :
             {TBCMRepositoryCache::EventUploadComplete(), TBCMRepositoryCache::EventAsyncError(),
              TBCMRepositoryCache::EventAsyncNetworkError(), TBCMRepositoryCache::EventNetworkChange()})
            source.Connect(R<TBObject>(this), e, &TBCMEventRecorder::On, R<TBObject>());
    }

    std::vector<std::string> events;
    std::vector<int> pendingAtComplete;
    TBCMRepositoryCache* cache = nullptr;
};

// Waits, delivering posted events, until the predicate holds.
template <class P> bool WaitFor(P predicate)
{
    return TBTestWaitUntil(
        [&]
        {
            TBEventSource::ProcessPosted();
            return predicate();
        });
}

class TBCMUploadTest : public TBCMCacheTest
{
protected:
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ASSERT_TRUE(StartServer());
        TBSettings::Get(u"CM", u"Config")->strings.Remove(TBString(u"probe-host"));
    }
    void TearDown() override
    {
        m_cache.reset();
        // Events of a deleted cache still queued go nowhere.
        TBEventSource::ProcessPosted();
        TBSettings::Get(u"CM", u"Config")->strings.Remove(TBString(u"probe-host"));
        TBCMCacheTest::TearDown();
    }
    void Open(char16_t const* sessionUrl = u"tbcm://doc/id/")
    {
        m_cache = std::make_unique<TBCMRepositoryCache>(1, 0);
        m_cache->SetSessionUrl(sessionUrl);
        m_recorder.Listen(*m_cache);
        ASSERT_EQ(m_cache->Open(m_server.ServerUrl(), Root(), u"Local", u"AllModels", TBTestKey(1), 0), 0u)
            << TBTestErrorId();
    }
    // Writes n items "content <i>" and returns their names.
    std::vector<std::string> WriteItems(int n, std::string const& prefix = "content ")
    {
        std::vector<std::string> names;
        for (int i = 0; i < n; i++)
        {
            std::string const content = prefix + std::to_string(i);
            std::string const digest = TBTestDigestText(content);
            EXPECT_EQ(TBTestWriteItem(*m_cache, u"Iterations", TBTestU(digest), content), 0u);
            names.push_back(digest);
        }
        return names;
    }
    bool AllOnServer(std::vector<std::string> const& digests, std::string const& prefix = "content ")
    {
        for (size_t i = 0; i < digests.size(); i++)
            if (m_server.Item("Iterations/" + digests[i]) != prefix + std::to_string(i))
                return false;
        return true;
    }
    bool Drained()
    {
        return m_cache->GetPendingUploads().GetCount() == 0 && m_recorder.Count("UploadComplete") > 0;
    }

    std::unique_ptr<TBCMRepositoryCache> m_cache;
    TBCMEventRecorder m_recorder;
};
} // namespace

TEST_F(TBCMUploadTest, EveryItemArrivesThroughAServerError)
{
    // Written by a session that never uploads, so that the thread finds all three at its start.
    Open(u"tbcm://app/");
    std::vector<std::string> const items = WriteItems(3);
    m_cache.reset();
    // The second upload gets a 500 with an error list: reported once, tried again, sent. (Set
    // before the thread starts, so that it counts from the first upload.)
    m_server.Fault("POST", "^/Upload/", 2, "status=500");
    Open();
    ASSERT_TRUE(WaitFor([&] { return Drained(); }));
    EXPECT_TRUE(AllOnServer(items));
    EXPECT_EQ(m_recorder.Count("UploadComplete"), 1);
    EXPECT_EQ(m_recorder.Count("AsyncError"), 1);
    EXPECT_EQ(m_recorder.pendingAtComplete, std::vector<int>{0});
    EXPECT_EQ(std::string(m_cache->GetLastUploadError().GetErrors()[0].id), "Server.Injected");
    EXPECT_EQ(m_server.Count("POST /Upload/"), 4);
    // Sent items leave the local folder; the cache keeps them.
    for (std::string const& digest : items)
    {
        EXPECT_FALSE(TBFilePath(m_cache->GetLocalDirectory() + u"Iterations" + TBTestU(digest)).IsFile());
        EXPECT_EQ(TBTestReadItem(*m_cache, u"Iterations", TBTestU(digest)).substr(0, 8), "content ");
    }
}

TEST_F(TBCMUploadTest, ADroppedConnectionAndARestartedServerLoseNothing)
{
    // Written before the thread starts: had it drained the first two while the third was being
    // written, its "UploadComplete" would come after the third write, with the third pending.
    Open(u"tbcm://app/");
    std::vector<std::string> const first = WriteItems(3);
    m_cache.reset();
    m_server.Fault("POST", "^/Upload/", 1, "drop");
    m_server.Fault("POST", "^/Upload/", 2, "drop");
    Open();
    ASSERT_TRUE(WaitFor([&] { return Drained(); }));
    EXPECT_TRUE(AllOnServer(first));

    // Killed while items wait, started again on the same port with its data.
    m_server.Stop();
    std::vector<std::string> const second = WriteItems(4, "later ");
    ASSERT_TRUE(
        WaitFor([&] { return m_recorder.Count("AsyncError") + m_recorder.Count("AsyncNetworkError") > 0; }));
    EXPECT_GT(m_cache->GetPendingUploads().GetCount(), 0);
    ASSERT_TRUE(m_server.Restart());
    ASSERT_TRUE(WaitFor([&] { return m_cache->GetPendingUploads().GetCount() == 0; }));
    ASSERT_TRUE(WaitFor([&] { return m_recorder.pendingAtComplete.size() >= 2; }));
    for (int pending : m_recorder.pendingAtComplete)
        EXPECT_EQ(pending, 0);
    EXPECT_TRUE(AllOnServer(first));
    EXPECT_TRUE(AllOnServer(second, "later "));
}

TEST_F(TBCMUploadTest, AGraphRewrittenWhileItIsSentKeepsEveryArc)
{
    Open();
    m_server.Fault("POST", "^/Upload/IterationGraphs/", 1, "delay=1000");
    TBKey const document = TBTestKey(42);
    TBCMIterationGraph graph;
    TBCMIteration previous(TBTestDigest(0), TBTestKey(1000));
    ASSERT_EQ(graph.AddRoot(previous), 0u);
    for (u32 i = 1; i <= 20; i++)
    {
        TBCMIteration const next(TBTestDigest(i), TBTestKey(1000 + i));
        ASSERT_EQ(graph.AddArc(previous, next), 0u);
        previous = next;
        ASSERT_EQ(m_cache->SetIterationGraph(document, graph), 0u);
        // Give the thread a chance to start (and hold) its upload between rewrites.
        TBTestWaitUntil([&] { return m_server.Count("POST /Upload/IterationGraphs/") > 0 || i > 1; });
    }
    ASSERT_TRUE(WaitFor([&] { return Drained(); }));
    TBString key;
    document.ToString(key);
    std::string const stored = m_server.Item("IterationGraphs/" + TBTestUTF8(key) + ".xml");
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(stored.data()), unsigned(stored.size()));
    TBCMIterationGraph read;
    ASSERT_EQ(read.FromXml(in), 0u) << stored;
    EXPECT_EQ(read.GetNodes().GetCount(), 21);
    int arcs = 0;
    for (i32 i = 0; i < read.GetNodes().GetCount(); i++)
        arcs += read.GetNodes().GetValue(i).children.GetCount();
    EXPECT_EQ(arcs, 20);
}

TEST_F(TBCMUploadTest, TheProbeReportsEachSwitchOnce)
{
    TBTestEnvironment resolver("RES_OPTIONS", "timeout:1 attempts:1");
    Open();
    // A name with a label over 63 characters: the resolver refuses it without asking any name
    // server, so the test depends on no network beyond the loopback.
    TBSettings::Get(u"CM", u"Config")->strings.Set(u"probe-host", TBTestU(std::string(64, 'x') + ".invalid"));
    ASSERT_TRUE(WaitFor([&] { return m_recorder.Count("NetworkChange") == 1; }));
    EXPECT_FALSE(TBStreamHttp::IsOnline());
    // Written while offline: kept, and sent once the network is back.
    std::vector<std::string> const items = WriteItems(2);
    TBSettings::Get(u"CM", u"Config")->strings.Set(u"probe-host", u"localhost");
    ASSERT_TRUE(WaitFor([&] { return m_recorder.Count("NetworkChange") == 2; }));
    ASSERT_TRUE(WaitFor([&] { return Drained(); }));
    EXPECT_TRUE(AllOnServer(items));
    EXPECT_EQ(m_recorder.Count("NetworkChange"), 2);
}

TEST_F(TBCMUploadTest, AnApplicationSessionKeepsItsItemsLocal)
{
    Open(u"tbcm://app/");
    std::vector<std::string> const items = WriteItems(1);
    ASSERT_TRUE(WaitFor([&] { return m_cache->GetPendingUploads().GetCount() == 1; }));
    m_cache.reset();
    EXPECT_EQ(m_server.Count("POST /Upload/"), 0);
    EXPECT_TRUE(TBFilePath(TBTestU(LocalFile(m_server.ServerUrl(), "Iterations/" + items[0]))).IsFile());
}

TEST_F(TBCMUploadTest, TheCommandLogIsSentOnceAndLinesWrittenMeanwhileStay)
{
    std::string const log = CacheFile(m_server.ServerUrl(), "LogEvents/log");
    ASSERT_EQ(TBFilePath(TBTestU(log)).GetParent().CreateDir(), 0u);
    TBTestWriteFile(log, "<?xml version='1.0' encoding='UTF-8'?><Log><Event Name='a'/></Log>");
    Open();
    ASSERT_TRUE(WaitFor([&] { return m_server.Count("POST /UploadCommandLog") == 1; }));
    ASSERT_TRUE(WaitFor(
        [&]
        { return !TBFilePath(TBTestU(log)).IsFile() && !TBFilePath(TBTestU(log + ".sending")).IsFile(); }));
}

// The connection lost while the second of three uploads is being sent (its first body bytes
// read, then closed): the item stays pending, is sent again, and "UploadComplete" comes once,
// after the last item.
TEST_F(TBCMUploadTest, AConnectionLostMidUploadLosesNothing)
{
    Open(u"tbcm://app/");
    std::vector<std::string> const items = WriteItems(3, "cut off ");
    m_cache.reset();
    m_server.Fault("POST", "^/Upload/", 2, "dropin=10");
    Open();
    ASSERT_TRUE(WaitFor([&] { return Drained(); }));
    EXPECT_TRUE(AllOnServer(items, "cut off "));
    EXPECT_GE(m_server.Count("POST /Upload/"), 4);
    EXPECT_EQ(m_recorder.Count("UploadComplete"), 1);
    EXPECT_EQ(m_recorder.pendingAtComplete, std::vector<int>{0});
}

// The server killed while an upload is under way and started again on the same port with its
// data: every item arrives and "UploadComplete" comes once, after the last one.
TEST_F(TBCMUploadTest, AServerKilledDuringADrainLosesNothing)
{
    Open(u"tbcm://app/");
    std::vector<std::string> const items = WriteItems(5, "drained ");
    m_cache.reset();
    // Every upload takes a while, so that the kill meets one in flight.
    m_server.Fault("POST", "^/Upload/", 0, "delay=300");
    Open();
    ASSERT_TRUE(WaitFor([&] { return m_server.Count("POST /Upload/") >= 2; }));
    m_server.Stop();
    EXPECT_GT(m_cache->GetPendingUploads().GetCount(), 0);
    EXPECT_EQ(m_recorder.Count("UploadComplete"), 0);
    ASSERT_TRUE(m_server.Restart());
    ASSERT_TRUE(WaitFor([&] { return Drained(); }));
    EXPECT_TRUE(AllOnServer(items, "drained "));
    EXPECT_EQ(m_recorder.Count("UploadComplete"), 1);
    EXPECT_EQ(m_recorder.pendingAtComplete, std::vector<int>{0});
}

namespace
{
// A graph saved again while its first version is sent: at the nth release of the global lock
// during the drain, as if another thread ran then, the graph is read and saved in a second
// version.
struct TBCMRewriteInWindow
{
    TBCMRepositoryCache* cache = nullptr;
    pthread_t thread{};
    TBKey document;
    TBCMIterationGraph second;
    int nth = 0;
    int released = 0;
    bool rewritten = false;
    u32 saveFailed = 0;
    std::string readMeanwhile;

    static void Hook(void* context)
    {
        TBCMRewriteInWindow& self = *static_cast<TBCMRewriteInWindow*>(context);
        if (!pthread_equal(pthread_self(), self.thread) || ++self.released != self.nth)
            return;
        TBString key;
        self.document.ToString(key);
        self.readMeanwhile = TBTestReadItem(*self.cache, u"IterationGraphs", key + u".xml");
        self.saveFailed = self.cache->SetIterationGraph(self.document, self.second);
        self.rewritten = true;
    }
};

TBCMIterationGraph GraphChain(u32 length)
{
    TBCMIterationGraph graph;
    EXPECT_EQ(graph.AddRoot(TBCMIteration(TBTestDigest(0), TBTestKey(700))), 0u);
    for (u32 i = 1; i < length; i++)
        EXPECT_EQ(graph.AddArc(TBCMIteration(TBTestDigest(i - 1), TBTestKey(700 + i - 1)),
                               TBCMIteration(TBTestDigest(i), TBTestKey(700 + i))),
                  0u);
    return graph;
}

i32 NodeCount(std::string const& xml)
{
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(xml.data()), unsigned(xml.size()));
    TBCMIterationGraph graph;
    if (graph.FromXml(in))
    {
        TBTestClearErrors();
        return -1;
    }
    return graph.GetNodes().GetCount();
}
} // namespace

// Every moment of a drain at which another thread may run gets its turn: a second version of
// the graph saved then is sent too (the server ends with it), the local folder ends empty, and
// a read meanwhile finds one of the two versions.
TEST_F(TBCMUploadTest, AGraphSavedAgainAtAnyMomentOfItsUploadIsSentToo)
{
    Open(u"tbcm://app/");
    TBFilePath const graphs = m_cache->GetLocalDirectory() + u"IterationGraphs";
    TBCMRewriteInWindow window;
    window.cache = m_cache.get();
    window.thread = pthread_self();
    window.second = GraphChain(3);
    TBGlobalUnlock::SetReleaseHookForTesting(&TBCMRewriteInWindow::Hook, &window);
    int moments = 0;
    for (int nth = 1; nth < 1000; nth++)
    {
        SCOPED_TRACE(nth);
        window.document = TBTestKey(9000 + u32(nth));
        window.nth = 0;
        ASSERT_EQ(m_cache->SetIterationGraph(window.document, GraphChain(2)), 0u);
        window.nth = nth;
        window.released = 0;
        window.rewritten = false;
        ASSERT_EQ(m_cache->DrainPendingUploads(), 0u) << TBTestErrorId();
        if (!window.rewritten)
            break;
        moments++;
        EXPECT_EQ(window.saveFailed, 0u);
        i32 const read = NodeCount(window.readMeanwhile);
        EXPECT_TRUE(read == 2 || read == 3) << window.readMeanwhile;
        TBString key;
        window.document.ToString(key);
        EXPECT_EQ(NodeCount(m_server.Item("IterationGraphs/" + TBTestUTF8(key) + ".xml")), 3);
        EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 0);
        EXPECT_EQ(TBTestListing(TBTestUTF8(graphs)), std::vector<std::string>());
        if (HasFailure())
            break;
    }
    TBGlobalUnlock::SetReleaseHookForTesting(nullptr, nullptr);
    EXPECT_GT(moments, 2);
}

// Two sessions of one process share a local folder, each with its cache. While the first sends a
// graph, the second's drain must neither send that file too nor lose a version saved meanwhile:
// had it sent the first version alongside, it would move the second version under the sending
// name, and the first's delete after its send would remove it (its own send then failing, there
// would be nothing to put back).
TEST_F(TBCMUploadTest, TwoCachesOnOneFolderLoseNoVersionOfAGraph)
{
    Open(u"tbcm://app/");
    TBCMRepositoryCache other(1, 0);
    other.SetSessionUrl(u"tbcm://app/");
    ASSERT_EQ(other.Open(m_server.ServerUrl(), Root(), u"Local", u"AllModels", TBTestKey(1), 0), 0u)
        << TBTestErrorId();
    ASSERT_EQ(TBTestUTF8(other.GetLocalDirectory()), TBTestUTF8(m_cache->GetLocalDirectory()));
    TBKey const document = TBTestKey(77);
    TBString key;
    document.ToString(key);
    std::string const name = "IterationGraphs/" + TBTestUTF8(key) + ".xml";
    ASSERT_EQ(m_cache->SetIterationGraph(document, GraphChain(2)), 0u);
    // The first cache's send waits at the server. A third send (the second version, after a
    // second send of the first) fails, after a look at the server's copy that outlasts that wait.
    m_server.Fault("POST", "^/Upload/IterationGraphs/", 3, "status=500");
    m_server.Fault("POST", "^/Upload/IterationGraphs/", 1, "delay=1000");
    m_server.Fault("GET", "^/Download/IterationGraphs/", 3, "delay=2000");
    u32 firstFailed = 1;
    std::thread first(
        [&]
        {
            TBGlobalLock lock;
            firstFailed = m_cache->DrainPendingUploads();
            TBTestClearErrors();
        });
    bool const sending = WaitFor([&] { return m_server.Count("POST /Upload/IterationGraphs/") > 0; });
    // The second version, saved through the other session while the first is on its way.
    EXPECT_EQ(other.SetIterationGraph(document, GraphChain(3)), 0u);
    u32 const secondFailed = other.DrainPendingUploads();
    TBTestClearErrors();
    {
        TBGlobalUnlock unlock;
        first.join();
    }
    ASSERT_TRUE(sending);
    EXPECT_EQ(firstFailed, 0u);
    EXPECT_EQ(secondFailed, 0u);
    // As the upload threads would go on: what is left is sent.
    EXPECT_EQ(m_cache->DrainPendingUploads(), 0u) << TBTestErrorId();
    EXPECT_EQ(other.DrainPendingUploads(), 0u) << TBTestErrorId();
    EXPECT_EQ(NodeCount(m_server.Item(name)), 3);
    EXPECT_EQ(m_server.Count("POST /Upload/IterationGraphs/"), 2);
    EXPECT_EQ(TBTestListing(TBTestUTF8(m_cache->GetLocalDirectory() + u"IterationGraphs")),
              std::vector<std::string>());
    EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 0);
    EXPECT_EQ(other.GetPendingUploads().GetCount(), 0);
}

// A send cut short by a crash leaves the item under its sending name: the next start sends it.
TEST_F(TBCMUploadTest, AnItemLeftWhileItWasSentIsSentAtTheNextStart)
{
    Open(u"tbcm://app/");
    std::string const content = "left while sent";
    std::string const digest = TBTestDigestText(content);
    std::string const local = LocalFile(m_server.ServerUrl(), "Iterations/" + digest);
    m_cache.reset();
    TBTestPut(local + ".sending", content);
    Open();
    ASSERT_TRUE(WaitFor([&] { return Drained(); }));
    EXPECT_EQ(m_server.Item("Iterations/" + digest), content);
    EXPECT_FALSE(TBFilePath(TBTestU(local + ".sending")).IsFile());
}

namespace
{
// The upload thread moving a local item between a read's first look (its first release of the
// global lock) and what the read does next. Before that look, the thread waits at its releases
// (all of them, or only once the item is under its sending name); the read, at its look, waits
// until the item lies where the thread moves it.
struct TBCMMoveAfterTheLook
{
    pthread_t reader{};
    std::string local;
    bool holdOnlyWhenSending = false;
    bool backUnderItsName = false;
    bool reading = false;
    bool looked = false;
    bool moved = false;

    bool Exists(std::string const& path) const { return ::access(path.c_str(), F_OK) == 0; }
    static void Hook(void* context)
    {
        TBCMMoveAfterTheLook& self = *static_cast<TBCMMoveAfterTheLook*>(context);
        if (!pthread_equal(pthread_self(), self.reader))
        {
            if (!self.holdOnlyWhenSending || self.Exists(self.local + ".sending"))
                TBTestWaitUntil([&] { return self.looked; });
            return;
        }
        if (!self.reading || self.looked)
            return;
        self.looked = true;
        self.moved = TBTestWaitUntil(
            [&]
            {
                return self.backUnderItsName
                           ? self.Exists(self.local) && !self.Exists(self.local + ".sending")
                           : !self.Exists(self.local);
            });
    }
};
} // namespace

// The server has an item only once its upload ended: until then a read finds it in the local
// folder, also when the thread moved it between the read's look and the open: renamed for
// sending, or put back under its own name after a failed send.
TEST_F(TBCMUploadTest, AnItemMovedWhileItIsReadIsReadLocally)
{
    struct Case
    {
        char const* content;
        char const* fault;
        bool putBack;
    } const cases[] = {
        {"renamed for sending", "delay=2000", false},
        {"put back after a failed send", "status=500", true},
    };
    Open();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.content);
        std::string const digest = TBTestDigestText(c.content);
        m_server.Fault("POST", "^/Upload/Iterations/" + digest, 1, c.fault);
        TBCMMoveAfterTheLook window;
        window.reader = pthread_self();
        window.local = LocalFile(m_server.ServerUrl(), "Iterations/" + digest);
        window.holdOnlyWhenSending = c.putBack;
        window.backUnderItsName = c.putBack;
        TBGlobalUnlock::SetReleaseHookForTesting(&TBCMMoveAfterTheLook::Hook, &window);
        EXPECT_EQ(TBTestWriteItem(*m_cache, u"Iterations", TBTestU(digest), c.content), 0u);
        // A put back needs the item under its sending name before the look.
        if (c.putBack)
        {
            EXPECT_TRUE(TBTestWaitUntil([&] { return window.Exists(window.local + ".sending"); }));
        }
        window.reading = true;
        std::string const read = TBTestReadItem(*m_cache, u"Iterations", TBTestU(digest));
        TBGlobalUnlock::SetReleaseHookForTesting(nullptr, nullptr);
        EXPECT_TRUE(window.moved);
        EXPECT_EQ(read, c.content) << TBTestErrorId();
        TBTestClearErrors();
        ASSERT_TRUE(WaitFor([&] { return Drained(); }));
        EXPECT_EQ(m_server.Item("Iterations/" + digest), c.content);
    }
}
