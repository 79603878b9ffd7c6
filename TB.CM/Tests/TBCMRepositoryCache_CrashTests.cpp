// Crash consistency: this test program runs itself as a child that works on a cache (stores,
// graph writes, local commits) and prints a line for every call that returned 0; the child is
// killed with SIGKILL at a seeded random time or at the Nth file it opens for writing, and the
// test reopens the cache in the same folders and checks that nothing acknowledged was lost.
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBGlobalUnlock.h"
#include "TBIOListener.h"

#include <signal.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace
{
char const* const kRootVariable = "TB_CM_CRASH_ROOT";
char const* const kKillAtVariable = "TB_CM_CRASH_KILL_AT_WRITE";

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

std::string Hex(TBStreamBufferMemory& m)
{
    return TBTestHex(m);
}

TBTestChild StartChild(std::string const& root, int killAtWrite)
{
    return TBTestStartChild("TBCMCrashChild.DISABLED_Workload",
                            {std::string(kRootVariable) + "=" + root,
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
    ASSERT_NE(root, nullptr);
    int const killAt = atoi(getenv(kKillAtVariable) ? getenv(kKillAtVariable) : "0");
    TBCMKillAtWrite* killer = killAt > 0 ? new TBCMKillAtWrite(killAt) : nullptr;
    if (killer)
        TBIOListener::GetListeners().LocateInsert(R<TBIOListener>(killer));
    TBCMRepositoryCache cache(1, 0);
    ASSERT_EQ(cache.Open(u"http://127.0.0.1:9", TBTestU(root), u"Local", u"AllModels", TBTestKey(1), 0), 0u)
        << TBTestErrorId();
    TBCMIterationGraph graph;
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

        TBCMTransaction transaction;
        int found = 0;
        TBCMDocument const document(TBTestKey(u32(i % 7)), 0);
        transaction.changes.GetCreate(u"Local", found).Set(document, iteration);
        if (previous.IsNull())
            (void)graph.AddRoot(iteration);
        else
            (void)graph.AddArc(previous, iteration);
        previous = iteration;
        transaction.graphs.Set(TBCMDocument(TBTestKey(77), 0), graph);
        if (cache.Commit(transaction) == 0)
        {
            TBStreamBufferMemory d, it;
            EXPECT_EQ(document.Stream(d) || iteration.Stream(it), 0u);
            printf("LOCAL %s %s\n", Hex(d).c_str(), Hex(it).c_str());
            fflush(stdout);
        }
    }
}

TEST_F(TBCMCacheTest, AKilledWriterLosesNothingAcknowledged)
{
    std::string const root = m_dir.File("root");
    std::mt19937 random(20261213u);
    // Kills at random times, then at the Nth file opened for writing.
    std::vector<std::pair<int, int>> rounds;
    for (int i = 0; i < 12; i++)
        rounds.push_back({int(random() % 120) + 5, 0});
    for (int n : {1, 2, 3, 4, 5, 6, 7, 9, 12, 17})
        rounds.push_back({5000, n});

    // Per document, the acknowledged iterations in order: the configuration holds the last one,
    // or a later one whose acknowledgement the kill cut off, never an earlier one or none.
    std::map<std::string, std::vector<std::string>> localExpected;
    std::vector<std::string> stored;
    for (auto const& [milliseconds, killAt] : rounds)
    {
        TBTestChild const child = StartChild(root, killAt);
        ASSERT_GT(child.pid, 0);
        std::string const output = TBTestRunChild(child, milliseconds);
        std::istringstream lines(output);
        std::string kind, a, b;
        while (lines >> kind)
        {
            if (kind == "STORED" && lines >> a)
                stored.push_back(a);
            else if (kind == "LOCAL" && lines >> a >> b)
                localExpected[a].push_back(b);
        }

        TBCMRepositoryCache cache(1, 0);
        ASSERT_EQ(cache.Open(DeadServer(), Root(), u"Local", u"AllModels", TBTestKey(1), 0), 0u)
            << TBTestErrorId() << " after " << milliseconds << " ms, kill at " << killAt;
        EXPECT_EQ(TemporaryFiles(TBCMRepositoryCache::GetLocalFolder(Root(), DeadServer())),
                  std::vector<std::string>());
        EXPECT_EQ(TemporaryFiles(cache.GetCacheDirectory()), std::vector<std::string>());
        // Every acknowledged item reads back with its digest.
        for (std::string const& digest : stored)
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
        // Every acknowledged local commit is in the local configuration.
        TBTDictionary<TBCMDocument, TBCMIteration> const& local = cache.GetLocalConfiguration();
        for (i32 i = 0; i < local.GetCount(); i++)
        {
            TBStreamBufferMemory d, it;
            ASSERT_EQ(local.GetKey(i).Stream(d) || local.GetValue(i).Stream(it), 0u);
            auto const expected = localExpected.find(Hex(d));
            if (expected == localExpected.end())
                continue;
            std::vector<std::string> const& history = expected->second;
            auto const at = std::find(history.begin(), history.end(), Hex(it));
            EXPECT_TRUE(at == history.end() || at + 1 == history.end())
                << "an earlier iteration after " << milliseconds << " ms, kill at " << killAt;
        }
        EXPECT_EQ(local.GetCount(), i32(localExpected.size()))
            << "after " << milliseconds << " ms, kill at " << killAt;
        // Every pending item is a whole item.
        TBTHashtable<TBString> const& pending = cache.GetPendingUploads();
        for (i32 i = 0; i < pending.GetCount(); i++)
            EXPECT_TRUE(TBCMRepositoryCache::IsItemName(pending.GetKey(i))) << TBTestUTF8(pending.GetKey(i));
    }
    EXPECT_GT(stored.size(), 0u);
}
