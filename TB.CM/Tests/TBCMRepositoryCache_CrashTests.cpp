// Crash consistency: this test program runs itself as a child that works on a cache against
// the loopback server (stores, graph writes, local and shared commits, in asynchronous mode
// with the upload thread sending meanwhile, or synchronously) and prints a line for every call
// that returned 0; the child is killed with SIGKILL at a seeded random time or at the Nth file
// it opens for writing, and the test reopens the cache in the same folders and checks that
// nothing acknowledged was lost and nothing half-written survived or reached the server.
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBGlobalUnlock.h"
#include "TBIOListener.h"
#include "TBStreamFile.h"

#include <signal.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace
{
char const* const kRootVariable = "TB_CM_CRASH_ROOT";
char const* const kKillAtVariable = "TB_CM_CRASH_KILL_AT_WRITE";
char const* const kServerVariable = "TB_CM_CRASH_SERVER";
char const* const kModeVariable = "TB_CM_CRASH_ASYNCHRONOUS";

// Kills its own process at the Nth file opened for writing.
class TBCMKillAtWrite : public TBIOListener
{
    TB_CLASS(TBCMKillAtWrite, TBIOListener)
public:
    explicit TBCMKillAtWrite(int n) : m_left(n) {}
    u32 OnOpenRead(TBFilePath const&, u32) override { return 0; }
    u32 OnOpenWrite(TBFilePath const&, u32) override
    {
        if (--m_left == 0)
            ::raise(SIGKILL);
        return 0;
    }

private:
    int m_left;
};

TBTestChild StartChild(std::string const& root, std::string const& server, int asynchronous, int killAtWrite)
{
    return TBTestStartChild("TBCMCrashChild.DISABLED_Workload",
                            {std::string(kRootVariable) + "=" + root,
                             std::string(kServerVariable) + "=" + server,
                             std::string(kModeVariable) + "=" + std::to_string(asynchronous),
                             std::string(kKillAtVariable) + "=" + std::to_string(killAtWrite)});
}

std::vector<std::string> TemporaryFiles(TBFilePath const& folder)
{
    std::vector<std::string> found;
    TBTList<TBFilePath> files;
    if (folder.IsDirectory() && folder.GetFilesRecursive(files, u".tb-*", 0) == 0)
        for (i32 i = 0; i < files.GetCount(); i++)
            found.push_back(TBTestUTF8(files[i]));
    TBTestClearErrors();
    return found;
}
} // namespace

// The child's workload: never run by itself (disabled); the crash test starts it.
TEST(TBCMCrashChild, DISABLED_Workload)
{
    char const* root = getenv(kRootVariable);
    char const* server = getenv(kServerVariable);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(server, nullptr);
    int const asynchronous = atoi(getenv(kModeVariable) ? getenv(kModeVariable) : "1");
    int const killAt = atoi(getenv(kKillAtVariable) ? getenv(kKillAtVariable) : "0");
    TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
    TBCMKillAtWrite* killer = killAt > 0 ? new TBCMKillAtWrite(killAt) : nullptr;
    if (killer)
        TBIOListener::GetListeners().LocateInsert(R<TBIOListener>(killer));
    TBCMRepositoryCache cache(asynchronous, 0);
    // The upload thread sends while the workload writes.
    cache.SetSessionUrl(u"tbcm://doc/id/");
    ASSERT_EQ(cache.Open(TBTestU(server), TBTestU(root), u"Local", u"AllModels", TBTestKey(1), 0), 0u)
        << TBTestErrorId();
    // The graphs as the last run left them: each run extends them, as a session does.
    TBCMIterationGraph graph, single;
    if (cache.GetIterationGraph(TBTestKey(77), graph) || cache.GetIterationGraph(TBTestKey(78), single))
        TBTestClearErrors();
    TBCMIteration previous;
    for (int i = 0; i < 100000; i++)
    {
        std::string const content = "content " + std::to_string(getpid()) + " " + std::to_string(i);
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
        TBCMIteration iteration;
        if (cache.StoreIteration(in, u"crash", TBTime(), iteration, false))
            continue;
        TBString digest;
        iteration.GetDigest().ToString(digest);
        printf("STORED %s\n", TBTestUTF8(digest).c_str());
        fflush(stdout);

        for (TBCMIterationGraph* g : {&graph, &single})
        {
            if (previous.IsNull())
                (void)g->AddRoot(iteration);
            else
                (void)g->AddArc(previous, iteration);
        }
        previous = iteration;
        if (i % 3 == 2)
        {
            // A graph written by itself, between commits.
            if (cache.SetIterationGraph(TBTestKey(78), single))
                TBTestClearErrors();
            continue;
        }
        TBCMTransaction transaction;
        int found = 0;
        bool const shared = i % 5 == 1;
        TBCMDocument const document(TBTestKey(u32(shared ? 20 + i % 3 : i % 7)), 0);
        transaction.changes.GetCreate(shared ? u"AllModels" : u"Local", found).Set(document, iteration);
        transaction.graphs.Set(TBCMDocument(TBTestKey(77), 0), graph);
        if (cache.Commit(transaction) == 0)
        {
            TBStreamBufferMemory d, it;
            EXPECT_EQ(document.Stream(d) || iteration.Stream(it), 0u);
            printf("%s %s %s\n", shared ? "SHARED" : "LOCAL", TBTestHex(d).c_str(), TBTestHex(it).c_str());
            fflush(stdout);
        }
        else
        {
            fprintf(stderr, "commit failed: %s %s %s\n", TBTestErrorId().c_str(), TBTestErrorArg(0).c_str(),
                    TBTestErrorArg(1).c_str());
            TBTestClearErrors();
        }
    }
}

namespace
{
// Per document, the acknowledged iterations in order: what the configuration holds is the
// last one, or a later one whose acknowledgement the kill cut off, never an earlier one.
using TBCMHistory = std::map<std::string, std::vector<std::string>>;

std::string HistoryCheck(TBCMHistory const& history, std::string const& document,
                         std::string const& iteration)
{
    auto const expected = history.find(document);
    if (expected == history.end())
        return std::string();
    std::vector<std::string> const& acknowledged = expected->second;
    auto const at = std::find(acknowledged.begin(), acknowledged.end(), iteration);
    return at == acknowledged.end() || at + 1 == acknowledged.end() ? std::string()
                                                                    : "an earlier iteration of " + document;
}

std::string DigestTextOfFile(TBFilePath const& path)
{
    TBStreamFile file;
    TBCryptoSHA256 digest;
    TBString text;
    if (file.OpenRead(path) || digest.FromStream(file) || file.Close())
        return "(unreadable)";
    digest.ToString(text);
    return TBTestUTF8(text);
}

class TBCMCrashTest : public TBCMCacheTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ASSERT_TRUE(StartServer());
        TBTestReported().clear();
        TBError::SetReportHandler(TBTestRecordReport);
    }
    void TearDown() override
    {
        TBError::SetReportHandler(nullptr);
        TBCMCacheTest::TearDown();
    }
};
} // namespace

TEST_P(TBCMCrashTest, AKilledWriterLosesNothingAcknowledged)
{
    int const asynchronous = GetParam();
    std::string const root = m_dir.File("root");
    TBString const server = m_server.ServerUrl();
    std::mt19937 random(20261213u + u32(asynchronous));
    // Kills at random times, then at the Nth file opened for writing.
    std::vector<std::pair<int, int>> rounds;
    for (int i = 0; i < 12; i++)
        rounds.push_back({int(random() % 1500) + 50, 0});
    for (int n : {1, 2, 3, 5, 8, 13, 21, 40})
        rounds.push_back({10000, n});

    TBCMHistory localExpected, sharedExpected;
    std::vector<std::string> stored;
    for (auto const& [milliseconds, killAt] : rounds)
    {
        SCOPED_TRACE("after " + std::to_string(milliseconds) + " ms, kill at write " +
                     std::to_string(killAt));
        TBTestChild const child = StartChild(root, m_server.Url(), asynchronous, killAt);
        ASSERT_GT(child.pid, 0);
        std::string const output = TBTestRunChild(child, milliseconds);
        std::istringstream lines(output);
        std::string kind, a, b;
        std::vector<std::string> storedNow;
        while (lines >> kind)
        {
            if (kind == "STORED" && lines >> a)
                storedNow.push_back(a);
            else if (kind == "LOCAL" && lines >> a >> b)
                localExpected[a].push_back(b);
            else if (kind == "SHARED" && lines >> a >> b)
                sharedExpected[a].push_back(b);
        }
        stored.insert(stored.end(), storedNow.begin(), storedNow.end());

        // Reopened asynchronously, whatever the child's mode: it reads the local folder too.
        TBTestReported().clear();
        TBCMRepositoryCache cache(1, 0);
        ASSERT_EQ(cache.Open(server, Root(), u"Local", u"AllModels", TBTestKey(1), 0), 0u) << TBTestErrorId();
        TBFilePath const localFolder = TBCMRepositoryCache::GetLocalFolder(Root(), server);
        EXPECT_EQ(TemporaryFiles(localFolder), std::vector<std::string>());
        EXPECT_EQ(TemporaryFiles(cache.GetCacheDirectory()), std::vector<std::string>());

        // The local configuration holds every acknowledged local commit, or it was set aside
        // with a record.
        std::vector<std::string> const workspaces = TBTestListing(TBTestUTF8(localFolder) + "/Workspaces");
        bool const setAside =
            std::any_of(workspaces.begin(), workspaces.end(),
                        [](std::string const& name) { return name.rfind("Local.corrupt-", 0) == 0; }) &&
            std::count(TBTestReported().begin(), TBTestReported().end(), "RepositoryCache.CorruptFile") > 0;
        TBTDictionary<TBCMDocument, TBCMIteration> const& local = cache.GetLocalConfiguration();
        std::map<std::string, std::string> localHeld;
        for (i32 i = 0; i < local.GetCount(); i++)
        {
            TBStreamBufferMemory d, it;
            ASSERT_EQ(local.GetKey(i).Stream(d) || local.GetValue(i).Stream(it), 0u);
            localHeld[TBTestHex(d)] = TBTestHex(it);
            EXPECT_EQ(HistoryCheck(localExpected, TBTestHex(d), TBTestHex(it)), "");
        }
        if (!setAside)
        {
            for (auto const& [document, history] : localExpected)
                EXPECT_EQ(localHeld.count(document), 1u) << document;
        }
        // Every pending entry is a whole item.
        TBTHashtable<TBString> const& pending = cache.GetPendingUploads();
        for (i32 i = 0; i < pending.GetCount(); i++)
            EXPECT_TRUE(TBCMRepositoryCache::IsItemName(pending.GetKey(i))) << TBTestUTF8(pending.GetKey(i));
        // Every cached iteration has the digest it is named after.
        TBTList<TBFilePath> cachedFiles;
        TBFilePath const cachedIterations = cache.GetCacheDirectory() + u"Iterations";
        if (cachedIterations.IsDirectory())
        {
            ASSERT_EQ(cachedIterations.GetFiles(cachedFiles, u"*"), 0u);
        }
        for (i32 i = 0; i < cachedFiles.GetCount(); i++)
        {
            std::string const name = TBTestUTF8(cachedFiles[i].GetName());
            if (TBCMRepositoryCache::IsItemName(TBTestU("Iterations/" + name)) && name.size() == 64)
            {
                EXPECT_EQ(DigestTextOfFile(cachedFiles[i]), name);
            }
        }

        // Drained: the server holds every item acknowledged in this round, and every upload it
        // saw named a whole item.
        ASSERT_EQ(cache.DrainPendingUploads(), 0u) << TBTestErrorId();
        for (std::string const& digest : storedNow)
            EXPECT_EQ(m_server.Item("Iterations/" + digest).substr(0, 8), "content ") << digest;
        for (std::string const& line : m_server.Log())
        {
            if (line.rfind("POST /Upload/", 0) != 0)
                continue;
            std::string const item = line.substr(13, line.rfind('/') - 13);
            EXPECT_TRUE(TBCMRepositoryCache::IsItemName(TBTestU(item))) << line;
        }
        m_server.ClearLog();
        // Acknowledged shared commits are on the server.
        for (auto const& [document, history] : sharedExpected)
        {
            TBStreamBufferMemory bytes;
            TBTestFromHex(bytes, document);
            ASSERT_EQ(bytes.SetPos64(0), 0u);
            TBCMDocument d;
            ASSERT_EQ(d.Unstream(bytes), 0u);
            TBCMIteration out;
            ASSERT_EQ(cache.GetDocument(u"AllModels", d, out, nullptr), 0u) << TBTestErrorId();
            TBStreamBufferMemory it;
            ASSERT_EQ(out.Stream(it), 0u);
            EXPECT_EQ(HistoryCheck(sharedExpected, document, TBTestHex(it)), "");
            EXPECT_FALSE(out.IsNull()) << document;
        }
        // Every acknowledged item reads back with its digest.
        for (std::string const& digest : storedNow)
        {
            TBCryptoSHA256 d;
            ASSERT_EQ(d.FromString(TBTestU(digest)), 0u);
            TBStreamBufferMemory content;
            ASSERT_EQ(cache.ReadIteration(d, content), 0u) << digest;
            ASSERT_EQ(content.SetPos64(0), 0u);
            TBCryptoSHA256 read;
            ASSERT_EQ(read.FromStream(content), 0u);
            EXPECT_TRUE(read == d) << digest;
        }
    }
    EXPECT_GT(stored.size(), 0u);
    EXPECT_GT(localExpected.size(), 0u);
    EXPECT_GT(sharedExpected.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, TBCMCrashTest, ::testing::Values(1, 0),
                         [](::testing::TestParamInfo<int> const& info)
                         { return info.param ? std::string("Asynchronous") : std::string("Synchronous"); });
