// Publishing from an asynchronous cache: a shared commit sends the contents it names before the
// "/ConfSet" (others must never see a version the server cannot serve), and an upload the server
// refuses for good is reported once while the item waits, nothing lost.
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBCMRootKeys.h"
#include "TBTestWaitUntil.h"

#include <string>
#include <vector>

namespace
{
class TBCMErrorCounter : public TBObject
{
    TB_CLASS(TBCMErrorCounter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
    {
        if (event == TBCMRepositoryCache::EventAsyncError())
            errors++;
        else if (event == TBCMRepositoryCache::EventUploadComplete())
            completes++;
    }
    int errors = 0;
    int completes = 0;
};

class TBCMPublishTest : public TBCMCacheTest
{
protected:
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ASSERT_TRUE(StartServer());
    }
    void TearDown() override
    {
        m_cache.reset();
        TBEventSource::ProcessPosted();
        TBCMCacheTest::TearDown();
    }
    void Open(char16_t const* sessionUrl)
    {
        m_cache = std::make_unique<TBCMRepositoryCache>(1, 0);
        m_cache->SetSessionUrl(sessionUrl);
        for (TBEvent const& e :
             {TBCMRepositoryCache::EventAsyncError(), TBCMRepositoryCache::EventUploadComplete()})
            m_cache->Connect(R<TBObject>(&m_counter), e, &TBCMErrorCounter::On, R<TBObject>());
        ASSERT_EQ(m_cache->Open(m_server.ServerUrl(), Root(), u"Local", u"AllModels", GetAppRootKey(), 0), 0u)
            << TBTestErrorId();
    }
    TBCMIteration Store(std::string const& content)
    {
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
        TBCMIteration out;
        EXPECT_EQ(m_cache->StoreIteration(in, u"made here", TBTime(), out, false), 0u) << TBTestErrorId();
        return out;
    }
    static TBCMTransaction SharedChange(TBCMDocument const& document, TBCMIteration const& iteration)
    {
        TBCMTransaction transaction;
        int found = 0;
        transaction.changes.GetCreate(u"AllModels", found).Set(document, iteration);
        return transaction;
    }
    // The requests of the log that start with one of the prefixes, by their prefix.
    std::vector<std::string> Kinds(std::vector<std::string> const& prefixes)
    {
        std::vector<std::string> kinds;
        for (std::string const& line : m_server.Log())
            for (std::string const& prefix : prefixes)
                if (line.compare(0, prefix.size(), prefix) == 0)
                    kinds.push_back(prefix);
        return kinds;
    }

    std::unique_ptr<TBCMRepositoryCache> m_cache;
    TBCMErrorCounter m_counter;
};
} // namespace

TEST_F(TBCMPublishTest, ASharedCommitSendsItsContentsBeforeTheChange)
{
    // The thread sends nothing of its own for this session: only the commit can.
    Open(u"tbcm://app/");
    TBCMDocument const document(TBTestKey(3), 0);
    TBCMIteration const iteration = Store("the model's bytes");
    ASSERT_EQ(m_cache->GetPendingUploads().GetCount(), 2);
    m_server.ClearLog();
    ASSERT_EQ(m_cache->Commit(SharedChange(document, iteration)), 0u) << TBTestErrorId();
    EXPECT_EQ(
        Kinds({"POST /Upload/Iterations/", "POST /ConfSet"}),
        (std::vector<std::string>{"POST /Upload/Iterations/", "POST /Upload/Iterations/", "POST /ConfSet"}));
    TBString digest;
    iteration.GetDigest().ToString(digest);
    EXPECT_EQ(m_server.Item("Iterations/" + TBTestUTF8(digest)), "the model's bytes");
    EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 0);
    TBCMIteration shared;
    ASSERT_EQ(m_cache->GetDocument(u"AllModels", document, shared, nullptr), 0u);
    EXPECT_TRUE(shared == iteration);
}

TEST_F(TBCMPublishTest, AContentUploadThatFailsFailsTheCommitBeforeTheChange)
{
    Open(u"tbcm://app/");
    TBCMDocument const document(TBTestKey(4), 0);
    TBCMIteration const iteration = Store("bytes the server refuses at first");
    m_server.Fault("POST", "^/Upload/", 0, "status=500");
    m_server.ClearLog();
    EXPECT_EQ(m_cache->Commit(SharedChange(document, iteration)), 1u);
    TBTestClearErrors();
    EXPECT_EQ(m_server.Count("POST /ConfSet"), 0);
    EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 2);
    TBCMIteration shared;
    ASSERT_EQ(m_cache->GetDocument(u"AllModels", document, shared, nullptr), 0u);
    EXPECT_TRUE(shared == TBCMIteration::GetNull());

    m_server.Control("faults");
    ASSERT_EQ(m_cache->Commit(SharedChange(document, iteration)), 0u) << TBTestErrorId();
    EXPECT_EQ(m_server.Count("POST /ConfSet"), 1);
    EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 0);
}

TEST_F(TBCMPublishTest, ARefusedUploadIsReportedOnceAndKept)
{
    Open(u"tbcm://doc/id/");
    m_server.Fault("POST", "^/Upload/", 0, "status=400");
    std::string const content = "refused for now";
    std::string const digest = TBTestDigestText(content);
    ASSERT_EQ(TBTestWriteItem(*m_cache, u"Iterations", TBTestU(digest), content), 0u);
    // Three refusals: the first after writing, then after one and two seconds of back-off.
    ASSERT_TRUE(TBTestWaitUntil([&] { return m_server.Count("POST /Upload/") >= 3; }));
    ASSERT_TRUE(TBTestWaitUntil(
        [&]
        {
            TBEventSource::ProcessPosted();
            return m_counter.errors > 0;
        }));
    TBEventSource::ProcessPosted();
    EXPECT_EQ(m_counter.errors, 1);
    EXPECT_EQ(m_counter.completes, 0);
    EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 1);
    // Kept under its own name: back there as soon as the refusal has come back.
    EXPECT_TRUE(TBTestWaitUntil(
        [&]
        { return TBFilePath(TBTestU(LocalFile(m_server.ServerUrl(), "Iterations/" + digest))).IsFile(); }));

    // Accepted again: it goes, and the cache keeps it.
    m_server.Control("faults");
    ASSERT_EQ(m_cache->DrainPendingUploads(), 0u) << TBTestErrorId();
    EXPECT_EQ(m_server.Item("Iterations/" + digest), content);
    EXPECT_EQ(m_cache->GetPendingUploads().GetCount(), 0);
    EXPECT_FALSE(TBFilePath(TBTestU(LocalFile(m_server.ServerUrl(), "Iterations/" + digest))).IsFile());
    TBEventSource::ProcessPosted();
    EXPECT_EQ(m_counter.errors, 1);
}
