// A graph written offline may hold only its newest arcs: before its upload the cache joins it
// with the server's copy, so that the server (strict: an upload keeps every arc it had) and the
// cache both end with every arc. The drains run on the test's thread: the session's address is
// not a document address, so the upload thread sends nothing of its own.
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBCMRootKeys.h"
#include "TBStreamBufferMemory.h"

#include <set>
#include <string>
#include <utility>

namespace
{
using Arcs = std::set<std::pair<std::string, std::string>>;

TBCMIteration Node(u32 n)
{
    return TBCMIteration(TBTestDigest(n), TBTestKey(500 + n));
}

// A graph of a chain of nodes first .. last.
TBCMIterationGraph Chain(u32 first, u32 last)
{
    TBCMIterationGraph graph;
    EXPECT_EQ(graph.AddRoot(Node(first)), 0u);
    for (u32 n = first; n < last; n++)
        EXPECT_EQ(graph.AddArc(Node(n), Node(n + 1)), 0u);
    return graph;
}

std::string GraphXml(TBCMIterationGraph const& graph)
{
    TBStreamBufferMemory out;
    EXPECT_EQ(graph.ToXml(out), 0u);
    return TBTestBytes(out);
}

// The arcs of a graph's XML, or one ("unreadable", the text) when it does not parse.
Arcs ArcsOf(std::string const& xml)
{
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(xml.data()), unsigned(xml.size()));
    TBCMIterationGraph graph;
    if (graph.FromXml(in))
    {
        TBTestClearErrors();
        return Arcs{{"unreadable", xml}};
    }
    Arcs arcs;
    TBTDictionary<TBCMIteration, TBCMIterationGraph::Node> const& nodes = graph.GetNodes();
    for (i32 i = 0; i < nodes.GetCount(); i++)
        for (i32 c = 0; c < nodes.GetValue(i).children.GetCount(); c++)
            arcs.insert({TBTestUTF8(nodes.GetKey(i).ToString()),
                         TBTestUTF8(nodes.GetValue(i).children.GetKey(c).ToString())});
    return arcs;
}

bool HasError(char const* id)
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    for (i32 i = 0; i < errors.GetCount(); i++)
        if (std::string(errors[i].id) == id)
            return true;
    return false;
}

Arcs ChainArcs(u32 first, u32 last)
{
    return ArcsOf(GraphXml(Chain(first, last)));
}

class TBCMGraphMergeTest : public TBCMCacheTest
{
protected:
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ASSERT_TRUE(StartServer());
        m_cache = std::make_unique<TBCMRepositoryCache>(1, 0);
        m_cache->SetSessionUrl(u"tbcm://app/");
        ASSERT_EQ(m_cache->Open(m_server.ServerUrl(), Root(), u"Local", u"AllModels", GetAppRootKey(), 0), 0u)
            << TBTestErrorId();
        m_document.ToString(m_item);
        m_item += u".xml";
        m_name = "IterationGraphs/" + TBTestUTF8(m_item);
    }
    void TearDown() override
    {
        m_cache.reset();
        TBEventSource::ProcessPosted();
        TBCMCacheTest::TearDown();
    }
    std::string CachedGraph() { return TBTestReadFile(CacheFile(m_server.ServerUrl(), m_name)); }

    TBKey const m_document = TBTestKey(77);
    TBString m_item;
    std::string m_name;
    std::unique_ptr<TBCMRepositoryCache> m_cache;
};
} // namespace

TEST_F(TBCMGraphMergeTest, AnOfflineGraphJoinsTheServersCopyBeforeItsUpload)
{
    // The server knows 1 -> 2 -> 3; offline only 3 -> 4 was written.
    m_server.Seed(m_name, GraphXml(Chain(1, 3)));
    ASSERT_EQ(m_cache->SetIterationGraph(m_document, Chain(3, 4)), 0u);
    m_server.ClearLog();
    ASSERT_EQ(m_cache->DrainPendingUploads(), 0u) << TBTestErrorId();

    Arcs const every = ChainArcs(1, 4);
    EXPECT_EQ(ArcsOf(m_server.Item(m_name)), every);
    // What was sent is what the cache keeps: the union, not the offline part.
    EXPECT_EQ(ArcsOf(CachedGraph()), every);
    TBCMIterationGraph read;
    ASSERT_EQ(m_cache->GetIterationGraph(m_document, read), 0u) << TBTestErrorId();
    EXPECT_EQ(ArcsOf(GraphXml(read)), every);
    std::vector<std::string> const log = m_server.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "GET /Download/" + m_name);
    std::string const upload = "POST /Upload/" + m_name + "/";
    EXPECT_EQ(log[1].substr(0, upload.size()), upload);
    EXPECT_FALSE(TBFilePath(TBTestU(LocalFile(m_server.ServerUrl(), m_name))).IsFile());
}

TEST_F(TBCMGraphMergeTest, AGraphTheServerDoesNotHaveGoesAsItIs)
{
    ASSERT_EQ(m_cache->SetIterationGraph(m_document, Chain(5, 7)), 0u);
    ASSERT_EQ(m_cache->DrainPendingUploads(), 0u) << TBTestErrorId();
    EXPECT_EQ(ArcsOf(m_server.Item(m_name)), ChainArcs(5, 7));
    EXPECT_EQ(ArcsOf(CachedGraph()), ChainArcs(5, 7));
    EXPECT_EQ(m_server.Count("GET /Download/IterationGraphs/"), 1);
    EXPECT_EQ(m_server.Count("POST /Upload/IterationGraphs/"), 1);
}

TEST_F(TBCMGraphMergeTest, WithoutTheServersCopyNothingIsSentAndTheGraphWaits)
{
    m_server.Seed(m_name, GraphXml(Chain(1, 3)));
    ASSERT_EQ(m_cache->SetIterationGraph(m_document, Chain(3, 4)), 0u);
    // The server's copy cannot be fetched, or arrives damaged: sending ours would drop its arcs.
    for (char const* fault : {"status=500", "zflip", "cut"})
    {
        m_server.Fault("GET", "^/Download/IterationGraphs/", 1, fault);
        EXPECT_EQ(m_cache->DrainPendingUploads(), 1u) << fault;
        EXPECT_TRUE(HasError("UploadThread.UploadStream")) << TBTestErrorId();
        TBTestClearErrors();
        EXPECT_EQ(m_server.Count("POST /Upload/"), 0) << fault;
        EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 1);
        EXPECT_TRUE(TBFilePath(TBTestU(LocalFile(m_server.ServerUrl(), m_name))).IsFile());
    }
    ASSERT_EQ(m_cache->DrainPendingUploads(), 0u) << TBTestErrorId();
    EXPECT_EQ(ArcsOf(m_server.Item(m_name)), ChainArcs(1, 4));
    EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 0);
}

TEST_F(TBCMGraphMergeTest, ALocalGraphThatDoesNotParseIsNeverSent)
{
    m_server.Seed(m_name, GraphXml(Chain(1, 3)));
    ASSERT_EQ(TBTestWriteItem(*m_cache, u"IterationGraphs", m_item, "<IterationGraph><Iteration"), 0u);
    EXPECT_EQ(m_cache->DrainPendingUploads(), 1u);
    EXPECT_TRUE(HasError("UploadThread.BadGraph")) << TBTestErrorId();
    TBTestClearErrors();
    EXPECT_EQ(m_server.Count("POST /Upload/"), 0);
    EXPECT_EQ(ArcsOf(m_server.Item(m_name)), ChainArcs(1, 3));
    EXPECT_TRUE(TBFilePath(TBTestU(LocalFile(m_server.ServerUrl(), m_name))).IsFile());
}
