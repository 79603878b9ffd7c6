// The cache's own files, byte by byte: workspace configurations, archives, packets and the
// string-query cache, and what a damaged one costs (a cache is dropped and fetched again, the
// local configuration is moved aside, an archive is refused whole).
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBCMRootKeys.h"
#include "TBCryptoAES.h"
#include "TBGlobalLock.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// A directory value other than 0 makes the key a directory, which is part of what the round trip
// below has to preserve.
TBCMDocument Doc(u32 n, i32 directory = 0)
{
    return TBCMDocument(TBTestKey(n), directory);
}

// Records reports for tests that count them exactly. The list is shared, so it is emptied for each
// test, and the handler is taken off before the base class tears down.
class TBCMCacheFilesTest : public TBCMCacheTest
{
protected:
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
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

TEST_F(TBCMCacheFilesTest, FolderNamesFollowTheServer)
{
    // Colon, slash and dot each become an underscore, so "://" turns into three of them and the
    // address fits in one folder name.
    EXPECT_EQ(TBTestUTF8(TBCMRepositoryCache::GetLocalFolder(TBFilePath(u"/r"), u"http://a.b:8/x")),
              "/r/Local_http___a_b_8_x");
    EXPECT_EQ(TBTestUTF8(TBCMRepositoryCache::GetCacheFolder(TBFilePath(u"/r"), u"http://a.b:8/x", false)),
              "/r/Cache_http___a_b_8_x");
    EXPECT_EQ(TBTestUTF8(TBCMRepositoryCache::GetCacheFolder(TBFilePath(u"/r"), u"http://a.b:8/x", true)),
              "/r/Cache2_http___a_b_8_x");
    // The configured service gets the bare folder names without an address; the last argument of
    // GetCacheFolder still chooses between Cache and Cache2.
    TBString configured;
    TBHttpClient::GetServiceURL(configured, 4);
    EXPECT_EQ(TBTestUTF8(TBCMRepositoryCache::GetLocalFolder(TBFilePath(u"/r"), configured)), "/r/Local");
    EXPECT_EQ(TBTestUTF8(TBCMRepositoryCache::GetCacheFolder(TBFilePath(u"/r"), configured, false)),
              "/r/Cache");
    EXPECT_EQ(TBTestUTF8(TBCMRepositoryCache::GetCacheFolder(TBFilePath(u"/r"), configured, true)),
              "/r/Cache2");
    // A workspace name loses just its slash, which becomes a dash; the equals signs and
    // underscores stay, unlike in the folder names above.
    EXPECT_EQ(TBTestUTF8(TBCMRepositoryCache::GetWorkspaceFileName(u"Wm/Dqw==_Local_ws")),
              "Wm-Dqw==_Local_ws");

    // Under Iterations a name is 64 lower-case hexadecimal digits, with or without .xml; under
    // IterationGraphs it is an identifier that must end in .xml. Open relies on this to tell items
    // from other files.
    EXPECT_TRUE(TBCMRepositoryCache::IsItemName(
        u"Iterations/bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689"));
    EXPECT_TRUE(TBCMRepositoryCache::IsItemName(
        u"Iterations/bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689.xml"));
    EXPECT_TRUE(TBCMRepositoryCache::IsItemName(u"IterationGraphs/070c6891-7f72-bf49-a3c7-909519a6da15.xml"));
    // In order: a temporary name, upper-case digits, a graph without its ending, an unknown
    // folder, and a digest of 63 digits.
    for (char16_t const* bad :
         {u"Iterations/.tb-1234-abcd",
          u"Iterations/BD870EF694A862F437BB297BC55AD617B4C386DDCC830F5F10D2967C76E68689",
          u"IterationGraphs/070c6891-7f72-bf49-a3c7-909519a6da15", u"Other/x",
          u"Iterations/bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e6868"})
        EXPECT_FALSE(TBCMRepositoryCache::IsItemName(bad)) << TBTestUTF8(bad);
}

TEST_F(TBCMCacheFilesTest, ConfigurationsRoundTripInTheirOwnFolders)
{
    auto cache = OpenCache(DeadServer(), 1, TBTestKey(1));
    TBTDictionary<TBCMDocument, TBCMIteration> config;
    config.Set(Doc(1), TBCMIteration(TBTestDigest(1), TBTestKey(11)));
    config.Set(Doc(2, 1), TBCMIteration(TBTestDigest(2), TBTestKey(12)));
    // The same call writes to two places: the workspace name decides whether the file goes to the
    // local folder or to the cache folder.
    ASSERT_EQ(cache->SaveConfig(u"Wm/Dqw==_Local", config), 0u);
    ASSERT_EQ(cache->SaveConfig(u"AllModels", config), 0u);

    std::string const bytes = TBTestReadFile(LocalFile(DeadServer(), "Workspaces/Wm-Dqw==_Local"));
    // A header of 12 bytes (magic, version, count) and 68 bytes for each entry: 148 here. A change
    // to either size makes existing files unreadable.
    ASSERT_EQ(bytes.size(), 12u + 2 * 68);
    EXPECT_EQ(bytes.substr(0, 12), TBTestLe32(0x22052009) + TBTestLe32(1) + TBTestLe32(2));
    EXPECT_EQ(TBTestReadFile(CacheFile(DeadServer(), "Workspaces/AllModels")), bytes);

    TBTDictionary<TBCMDocument, TBCMIteration> read;
    ASSERT_EQ(cache->LoadConfig(u"Wm/Dqw==_Local", read), 0u);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_TRUE(read.Get(Doc(2)) == TBCMIteration(TBTestDigest(2), TBTestKey(12)));
    // Entries come back in the order they were set, so index 1 is the directory added second.
    EXPECT_TRUE(read.GetKey(1).IsDirectory());

    TBTDictionary<TBCMDocument, TBCMIteration> none;
    // A file that does not exist reads as an empty configuration without an error, which sets a
    // first start apart from a damaged file.
    EXPECT_EQ(cache->LoadConfig(u"Missing", none), 0u);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(TBCMCacheFilesTest, DamagedConfigurationsAreRefused)
{
    auto cache = OpenCache(DeadServer(), 1, TBTestKey(1));
    std::string const path = LocalFile(DeadServer(), "Workspaces/W");
    std::string const entry(68, 'x');
    // A file that ends inside the header fails as a read past the end; a count that does not fit
    // the bytes left fails as a bad format. The last case matters for the arithmetic: 0x7fffffff
    // times 68 wraps to -68 in 32 bits, which a plain comparison with the remaining bytes would
    // let through.
    struct Case
    {
        std::string bytes;
        char const* id;
    } const cases[] = {
        {"", "Read.OutOfBound"},
        {TBTestLe32(0x22052009) + "\1", "Read.OutOfBound"},
        {TBTestLe32(0x22052009) + TBTestLe32(1) + TBTestLe32(1) + entry.substr(0, 30),
         "LoadConfig.BadFormat"},
        {TBTestLe32(0x22052008) + TBTestLe32(1) + TBTestLe32(0), "LoadConfig.BadMagic"},
        {TBTestLe32(0x22052009) + TBTestLe32(2) + TBTestLe32(0), "LoadConfig.BadVersion"},
        {TBTestLe32(0x22052009) + TBTestLe32(1) + TBTestLe32(0x80000000u), "LoadConfig.BadFormat"},
        {TBTestLe32(0x22052009) + TBTestLe32(1) + TBTestLe32(0x7fffffff) + entry, "LoadConfig.BadFormat"},
    };
    for (Case const& c : cases)
    {
        TBTestPut(path, c.bytes);
        TBTDictionary<TBCMDocument, TBCMIteration> read;
        // Without this an error of the case before could be taken for the one expected now.
        TBTestClearErrors();
        EXPECT_EQ(cache->LoadConfig(u"W", read), 1u) << c.id;
        EXPECT_EQ(TBTestErrorId(), c.id);
    }
    TBTestPut(path, TBTestLe32(0x22052009) + TBTestLe32(2) + TBTestLe32(0));
    TBTDictionary<TBCMDocument, TBCMIteration> read;
    ASSERT_EQ(cache->LoadConfig(u"W", read), 1u);
    // The arguments are the path, the version found and the version supported. IndexTBA.BadVersion
    // gives the two versions the other way round, as the archive test shows.
    EXPECT_EQ(TBTestErrorArg(0), path);
    EXPECT_EQ(TBTestErrorArg(1), "2");
    EXPECT_EQ(TBTestErrorArg(2), "1");
}

TEST_F(TBCMCacheFilesTest, ACorruptLocalConfigurationIsMovedAsideAndASharedOneDropped)
{
    {
        // Opened and closed once before the files are planted, so the cache under test finds them
        // at its own start.
        auto cache = OpenCache(DeadServer(), 1, TBTestKey(1));
    }
    std::string const local = LocalFile(DeadServer(), "Workspaces/Local");
    std::string const shared = CacheFile(DeadServer(), "Workspaces/AllModels");
    // The header is valid and promises three entries, 204 bytes, but 100 follow: the count gives
    // the damage away, not the magic or version.
    std::string const damaged =
        TBTestLe32(0x22052009) + TBTestLe32(1) + TBTestLe32(3) + std::string(100, 'q');
    TBTestPut(local, damaged);
    TBTestPut(shared, damaged);

    auto cache = OpenCache(DeadServer(), 1, TBTestKey(1));
    EXPECT_EQ(cache->GetLocalConfiguration().GetCount(), 0);
    EXPECT_EQ(cache->GetSharedConfiguration().GetCount(), 0);
    // One record for each of the two files; both losses are recorded, though just the local one
    // keeps its bytes.
    EXPECT_EQ(std::count(TBTestReported().begin(), TBTestReported().end(), "RepositoryCache.CorruptFile"), 2);

    // The local one keeps its bytes beside, for whoever can mend it; the next save writes anew.
    std::vector<std::string> aside;
    for (std::string const& name : TBTestListing(LocalFile(DeadServer(), "Workspaces")))
        if (name.rfind("Local.corrupt-", 0) == 0)
            aside.push_back(name);
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(
        TBTestListing(LocalFile(DeadServer(), "Workspaces")));
    EXPECT_EQ(TBTestReadFile(LocalFile(DeadServer(), "Workspaces/" + aside[0])), damaged);
    EXPECT_FALSE(TBFilePath(TBTestU(shared)).IsFile());
}

TEST_F(TBCMCacheFilesTest, ArchivesAreIndexedByUpperCaseNameAndCheckedWhole)
{
    std::string const item = "bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689";
    {
        auto cache = OpenCache(DeadServer(), 0, TBTestKey(1));
    }
    std::string const cacheFolder = CacheFile(DeadServer(), "");
    // The stored names differ in case from those asked for below, in both directions: ITERATIONS
    // is found as Iterations, and Other/thing as other/THING.
    TBTestPut(cacheFolder + "a.TBA",
              TBTestArchive({{"ITERATIONS/" + item, "abc"}, {"Other/thing", "0123456789"}}));
    // An archive without entries is valid and must not add to the records counted below.
    TBTestPut(cacheFolder + "empty.TBA", TBTestArchive({}));
    std::string const good = TBTestArchive({{"Other/bad", "xyz"}});
    // Made from one sound entry, Other/bad. The short one ends a byte too early; the negative one
    // replaces the last 7 bytes, a 4-byte size and "xyz", with a size of -3. In count.TBA the
    // first entry is whole and the second is missing, so an entry may be taken over only after the
    // entire index has been read.
    struct Case
    {
        std::string name;
        std::string bytes;
        char const* id;
    } const damaged[] = {
        {"version.TBA", TBTestArchive({{"Other/bad", "xyz"}}, 2), "IndexTBA.BadVersion"},
        {"magic.TBA", "XXXX" + good.substr(4), "IndexTBA.BadMagic"},
        {"short.TBA", good.substr(0, good.size() - 1), "IndexTBA.BadFormat"},
        {"negative.TBA", good.substr(0, good.size() - 7) + TBTestLe32(0xfffffffdu) + "xyz",
         "IndexTBA.BadFormat"},
        {"count.TBA", good.substr(0, 8) + TBTestLe32(0x7fffffff) + good.substr(12), "Read.OutOfBound"},
        {"cut.TBA", good.substr(0, 7), "Read.OutOfBound"},
    };
    for (Case const& c : damaged)
        TBTestPut(cacheFolder + c.name, c.bytes);

    auto cache = OpenCache(DeadServer(), 0, TBTestKey(1));
    // The server is dead, so the content can have come from nowhere but the archive.
    EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(item)), "abc");
    EXPECT_EQ(TBTestReadItem(*cache, u"other", u"THING"), "0123456789");
    R<TBStreamCursor> none;
    ASSERT_EQ(cache->FindInArchives(u"Other/bad", none), 0u);
    EXPECT_FALSE(none);
    // Two of the damaged archives, short and negative, have this format error. Open recorded them
    // and went on, as the sound archive beside them is served.
    EXPECT_EQ(std::count(TBTestReported().begin(), TBTestReported().end(), std::string("IndexTBA.BadFormat")),
              2);

    for (Case const& c : damaged)
    {
        TBTestClearErrors();
        TBCMRepositoryCache fresh(0, 0);
        // Called directly, on a cache that was not opened, IndexTBA returns its failure to the
        // caller, where Open records it and carries on.
        EXPECT_EQ(fresh.IndexTBA(TBTestU(cacheFolder + c.name)), 1u) << c.name;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.name;
    }
    TBCMRepositoryCache fresh(0, 0);
    ASSERT_EQ(fresh.IndexTBA(TBTestU(cacheFolder + "version.TBA")), 1u);
    EXPECT_EQ(TBTestErrorArg(1), "1");
    EXPECT_EQ(TBTestErrorArg(2), "2");
}

namespace
{
// An archive too large to map (a sparse file past 4 GiB), so that the cache reads it through a
// file stream, and a window on its one entry.
class TBCMLargeArchiveTest : public TBCMCacheFilesTest
{
protected:
    void SetUp() override
    {
        TBCMCacheFilesTest::SetUp();
        // The cache is opened before the archive exists, so the archive is indexed by the explicit
        // call below, after the file has its full size.
        m_cache = OpenCache(DeadServer(), 0, TBTestKey(1));
        std::string const path = CacheFile(DeadServer(), "large.TBA");
        TBTestPut(path, TBTestArchive({{"Other/entry", "abcdef"}}));
        // The cast comes before the shift, since 5 << 30 does not fit an int. The file grows to 5
        // GiB without being written; the zeros behind the entry do not disturb the index, which
        // goes by the count.
        ASSERT_EQ(::truncate(path.c_str(), off_t(5) << 30), 0);
        ASSERT_EQ(m_cache->IndexTBA(TBTestU(path)), 0u) << TBTestErrorId();
        ASSERT_EQ(m_cache->FindInArchives(u"Other/entry", m_window), 0u);
        ASSERT_TRUE(m_window);
    }
    void TearDown() override
    {
        // The window is the test's to delete and may outlive the cache's Close. If SetUp stopped
        // early it is null, and deleting null does nothing.
        delete m_window.Get();
        m_cache.reset();
        TBCMCacheFilesTest::TearDown();
    }
    // Reads on from where the last call stopped, so calls build on one another. The count must not
    // exceed the 16 bytes of the buffer; a failure comes back as text, so one comparison covers
    // both outcomes.
    std::string ReadSome(u32 count)
    {
        char buffer[16] = {};
        u32 got = 0;
        if (m_window->Read(buffer, count, &got))
            return "(failed: " + TBTestErrorId() + ")";
        return std::string(buffer, got);
    }

    std::unique_ptr<TBCMRepositoryCache> m_cache;
    R<TBStreamCursor> m_window;
};

// Closes the cache on another thread while the window's read has the global lock released.
struct TBCMCloseDuringRead
{
    TBCMRepositoryCache* cache = nullptr;
    pthread_t reader{};
    bool armed = false;
    // Atomic because the closing thread sets it while the hook polls it with the global lock
    // released.
    std::atomic<bool> closed{false};
    std::thread closer;

    static void Hook(void* context)
    {
        TBCMCloseDuringRead& self = *static_cast<TBCMCloseDuringRead*>(context);
        // The hook is installed for the whole process, so releases on other threads, the closer's
        // among them, must pass by.
        if (!self.armed || !pthread_equal(pthread_self(), self.reader))
            return;
        // Disarmed before anything else: a further call on this thread, even from the release
        // below, would assign over a running std::thread, and that ends the process.
        self.armed = false;
        self.closer = std::thread(
            [&self]
            {
                TBGlobalLock lock;
                self.cache->Close();
                self.closed = true;
            });
        // Time for the close to run as far as it may while the read is under way.
        TBGlobalUnlock unlock;
        // At most 50 waits of 10 ms, half a second. The limit is needed: a close that rightly
        // waits for this read cannot finish until the hook returns.
        for (int i = 0; i < 50 && !self.closed; i++)
            ::usleep(10000);
    }
};
} // namespace

TEST_F(TBCMLargeArchiveTest, AWindowHeldPastTheCacheReadsNothingMore)
{
    EXPECT_EQ(ReadSome(2), "ab");
    // The window remains a usable object after this, but its stream is gone: the next read has to
    // fail with a record instead of returning "cd".
    m_cache->Close();
    EXPECT_EQ(ReadSome(2), "(failed: Read.NoStream)");
}

TEST_F(TBCMLargeArchiveTest, ClosingWaitsForAReadUnderWay)
{
    TBCMCloseDuringRead during;
    during.cache = m_cache.get();
    during.reader = pthread_self();
    during.armed = true;
    TBGlobalUnlock::SetReleaseHookForTesting(&TBCMCloseDuringRead::Hook, &during);
    std::string const first = ReadSome(3);
    TBGlobalUnlock::SetReleaseHookForTesting(nullptr, nullptr);
    // Shows that the hook ran, and so that the read did release the global lock; without that the
    // test would prove nothing about closing meanwhile.
    ASSERT_TRUE(during.closer.joinable());
    {
        // The closer may still be waiting for the global lock; joining while holding it would
        // block both threads for good.
        TBGlobalUnlock unlock;
        during.closer.join();
    }
    // The read that was under way gets its full three bytes; the close takes effect from the next
    // one on.
    EXPECT_EQ(first, "abc");
    EXPECT_EQ(ReadSome(3), "(failed: Read.NoStream)");
}

namespace
{
// Whenever the global lock comes back on the closing thread, a reader on a thread of its own
// takes it and reads the window, as any thread may then; the outcome of each read, in order.
struct TBCMReadWhileClosing
{
    pthread_t closer{};
    R<TBStreamCursor> window;
    std::vector<std::string> reads;

    static void Hook(void* context)
    {
        TBCMReadWhileClosing& self = *static_cast<TBCMReadWhileClosing*>(context);
        // The reader below takes and releases the global lock too. Without this check its own
        // releases would start readers in turn.
        if (!pthread_equal(pthread_self(), self.closer))
            return;
        std::string outcome;
        std::thread reader(
            [&]
            {
                TBGlobalLock lock;
                char buffer[16] = {};
                u32 got = 0;
                // Back to the start each time, so a successful read gives the whole entry however
                // many came before it.
                if (self.window->SetPos64(0) || self.window->Read(buffer, sizeof(buffer), &got))
                    outcome = "(failed: " + TBTestErrorId() + ")";
                else
                    outcome = std::string(buffer, got);
                TBTestClearErrors();
            });
        {
            // The reader has to take the global lock, so it is released for as long as the join
            // lasts. The join also makes outcome ready to be read here.
            TBGlobalUnlock unlock;
            reader.join();
        }
        self.reads.push_back(outcome);
    }
};
} // namespace

// The cache closes a mapped archive with the global lock released: a window read meanwhile gets
// its entry while the archive is open, and a record once it closes, never the pages unmapped.
TEST_F(TBCMCacheFilesTest, AWindowReadWhileTheCacheClosesGetsItsEntryOrARecord)
{
    auto cache = OpenCache(DeadServer(), 0, TBTestKey(1));
    std::string const path = CacheFile(DeadServer(), "mapped.TBA");
    TBTestPut(path, TBTestArchive({{"Other/entry", "abcdef"}}));
    ASSERT_EQ(cache->IndexTBA(TBTestU(path)), 0u) << TBTestErrorId();
    TBCMReadWhileClosing during;
    during.closer = pthread_self();
    // Found before the hook is installed, so the recorded reads begin with the close and not with
    // the lookup.
    ASSERT_EQ(cache->FindInArchives(u"Other/entry", during.window), 0u);
    ASSERT_TRUE(during.window);
    TBGlobalUnlock::SetReleaseHookForTesting(&TBCMReadWhileClosing::Hook, &during);
    cache->Close();
    TBGlobalUnlock::SetReleaseHookForTesting(nullptr, nullptr);
    // The last release is the archive's own, after it closed.
    ASSERT_GE(during.reads.size(), 2u);
    // The first release comes before the archive closes and the last one after, so both outcomes
    // must occur; how many reads fall between is left open.
    EXPECT_EQ(during.reads.front(), "abcdef");
    EXPECT_EQ(during.reads.back(), "(failed: Read.NoStream)");
    for (std::string const& read : during.reads)
        EXPECT_TRUE(read == "abcdef" || read == "(failed: Read.NoStream)") << read;
    during.reads.clear();
    // Called by hand on the same thread, which passes the hook's check, for one more read after
    // Close has returned.
    TBCMReadWhileClosing::Hook(&during);
    EXPECT_EQ(during.reads, std::vector<std::string>{"(failed: Read.NoStream)"});
    delete during.window.Get();
}

TEST_F(TBCMCacheFilesTest, PacketsAndStringQueriesRoundTrip)
{
    {
        auto cache = OpenCache(DeadServer(), 1, GetAppRootKey());
        cache->GetStringQueries().Set(u"question", u"answer");
        cache->GetStringQueries().Set(u"q2", u"a2");
        ASSERT_EQ(cache->SavePackets(), 0u);
    }
    std::string const packets = TBTestReadFile(CacheFile(DeadServer(), "Workspaces/AllModels.packets"));
    // Without packets the file is just a count of 0, four bytes with neither magic nor version.
    EXPECT_EQ(packets, TBTestLe32(0));
    std::string const queries = CacheFile(DeadServer(), "Network/string.queries");
    std::string const encrypted = TBTestReadFile(queries);
    ASSERT_GE(encrypted.size(), 8u);
    EXPECT_EQ(encrypted.substr(0, 4), TBTestLe32(TBCryptoAES::kMagic));
    EXPECT_EQ(encrypted.find("question"), std::string::npos);

    {
        auto cache = OpenCache(DeadServer(), 1, GetAppRootKey());
        ASSERT_EQ(cache->GetStringQueries().GetCount(), 2);
        EXPECT_EQ(cache->GetStringQueries().Get(TBString(u"q2")), u"a2");
    }

    // N = 5 holds two pairs; a damaged file reads as an empty table and is dropped.
    u8 key[TBCryptoAES::kKeyBytes];
    ASSERT_EQ(TBCryptoAES::MakeKey(key, u"MrSwzjeqftixGmjppu_qxryemp_yfuuduo"), 0u);
    TBStreamBufferMemory made;
    {
        TBCryptoAES aes;
        ASSERT_EQ(aes.OpenEncrypt(key, R<TBStream>(&made), 0), 0u);
        // The count is of strings, not pairs: 5 gives 5 / 2 = 2 pairs, and k3, which has no value,
        // is left out without the file being refused.
        ASSERT_EQ(aes.Write(5), 0u);
        for (char16_t const* s : {u"k1", u"v1", u"k2", u"v2", u"k3"})
            ASSERT_EQ(aes.WriteString(s), 0u);
        ASSERT_EQ(aes.Close(), 0u);
    }
    TBTestPut(queries, TBTestBytes(made));
    {
        auto cache = OpenCache(DeadServer(), 1, GetAppRootKey());
        EXPECT_EQ(cache->GetStringQueries().GetCount(), 2);
    }
    // Cut in the cipher text. Half a table is not kept: the count is 0 and the file is gone, so
    // the next save starts afresh.
    TBTestPut(queries, encrypted.substr(0, encrypted.size() / 2));
    {
        auto cache = OpenCache(DeadServer(), 1, GetAppRootKey());
        EXPECT_EQ(cache->GetStringQueries().GetCount(), 0);
        EXPECT_FALSE(TBFilePath(TBTestU(queries)).IsFile());
    }
}

TEST_F(TBCMCacheFilesTest, OpenTakesTheLocalFolderForOneProcessAndOnlyItsItems)
{
    auto cache = OpenCache(DeadServer(), 1, TBTestKey(1));
    // Another process holds its lock on an open file of its own.
    int const other = ::open(LocalFile(DeadServer(), ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    // A second cache of this process (another session) shares the folder.
    auto second = std::make_unique<TBCMRepositoryCache>(1, 0);
    EXPECT_EQ(second->Open(DeadServer(), Root(), u"Projects", u"Other", TBTestKey(1), 0), 0u)
        << TBTestErrorId();
    // The folder stays taken while one cache of the process is left; the lock is free after the
    // last has gone, as the next two attempts show.
    cache.reset();
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    second.reset();
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    auto refused = std::make_unique<TBCMRepositoryCache>(1, 0);
    // With the lock held elsewhere, Open fails at once with an error of its own and does not wait.
    EXPECT_EQ(refused->Open(DeadServer(), Root(), u"Local", u"AllModels", TBTestKey(1), 0), 1u);
    EXPECT_EQ(TBTestErrorId(), "Open.InUse");
    // The refused cache goes and the other descriptor is closed before the folder is used again;
    // otherwise the next OpenCache would be refused too.
    refused.reset();
    ::close(other);

    // What an interrupted run left: temporary files go, items are queued, strangers stay.
    std::string const digest = TBTestDigestText("abc");
    std::string const graph = "IterationGraphs/070c6891-7f72-bf49-a3c7-909519a6da15.xml";
    TBTestPut(LocalFile(DeadServer(), "Iterations/" + digest), "abc");
    TBTestPut(LocalFile(DeadServer(), "Iterations/.tb-0011-abcd"), "ab");
    TBTestPut(LocalFile(DeadServer(), graph), "<G/>");
    TBTestPut(LocalFile(DeadServer(), "IterationGraphs/notes.txt"), "mine");
    TBTestPut(CacheFile(DeadServer(), "Workspaces/.tb-99-AllModels"), "x");

    cache = OpenCache(DeadServer(), 1, TBTestKey(1));
    TBTHashtable<TBString> const& pending = cache->GetPendingUploads();
    // The digest and the graph are queued because their names pass as item names. The temporary
    // file and notes.txt do not count.
    EXPECT_EQ(pending.GetCount(), 2);
    EXPECT_TRUE(pending.Contains(TBTestU("Iterations/" + digest)));
    EXPECT_TRUE(pending.Contains(TBTestU(graph)));
    // An exact listing: the item stays in place while it waits, and the temporary file beside it
    // is gone.
    EXPECT_EQ(TBTestListing(LocalFile(DeadServer(), "Iterations")), std::vector<std::string>{digest});
    EXPECT_TRUE(TBFilePath(TBTestU(LocalFile(DeadServer(), "IterationGraphs/notes.txt"))).IsFile());
    // Temporary files are cleared from the cache folder as well, not just from the local one.
    for (std::string const& name : TBTestListing(CacheFile(DeadServer(), "Workspaces")))
        EXPECT_NE(name.rfind(".tb-", 0), 0u) << name;
}
