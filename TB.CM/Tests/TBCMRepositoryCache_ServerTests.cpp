// The cache against the loopback repository server: every request byte by byte, what each
// read costs in requests, the synchronisation of the shared workspace, and what server faults
// and bad answers do (a failed request, never a bad file).
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBCMRootKeys.h"
#include "TBTestDataFolder.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
// Gives the document's streamed bytes in hex, the form in which the test server takes and logs it.
// The tests build their expected requests from it, so a change to the stream layout moves both
// sides; only the lookup test spells the bytes out in full.
std::string DocHex(TBCMDocument const& document)
{
    TBStreamBufferMemory m;
    EXPECT_EQ(document.Stream(m), 0u);
    return TBTestHex(m);
}

std::string IterHex(TBCMIteration const& iteration)
{
    TBStreamBufferMemory m;
    EXPECT_EQ(iteration.Stream(m), 0u);
    return TBTestHex(m);
}

// Makes an iteration whose digest really is that of the content, so that a test can seed the same
// bytes under "Iterations/" and have them match. The key tells apart iterations that the test
// makes for different documents.
TBCMIteration IterationOf(std::string const& content, u32 key)
{
    TBCryptoSHA256 digest;
    EXPECT_EQ(digest.FromString(TBTestU(TBTestDigestText(content))), 0u);
    return TBCMIteration(digest, TBTestKey(key));
}

// Each test opens its caches as locals on top of the fixture's server. Caches opened with the same
// root name share one folder on disk, which is how a test reopens a cache; a different root name
// gives a cache that has nothing yet.
class TBCMServerTest : public TBCMCacheTest
{
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // server.
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ASSERT_TRUE(StartServer());
    }
    // The result is checked with EXPECT because ASSERT returns from the function without a value,
    // which does not compile where a pointer is returned. A cache that failed to open is therefore
    // still handed back, with the failure recorded.
    std::unique_ptr<TBCMRepositoryCache> Open(int asynchronous, TBKey const& key = GetAppRootKey(),
                                              std::string const& root = "root")
    {
        auto cache = std::make_unique<TBCMRepositoryCache>(asynchronous, 0);
        EXPECT_EQ(
            cache->Open(m_server.ServerUrl(), TBTestU(m_dir.File(root)), u"Local", u"AllModels", key, 1), 0u)
            << TBTestErrorId();
        return cache;
    }
    // Changes the server's workspace behind the cache's back: the body is three lines, the
    // workspace, the document and the iteration. Pairs set earlier stay, which
    // BadLookupAnswersFailTheLookupOnly needs when it asks for its first document at the end.
    void SetShared(TBCMDocument const& document, TBCMIteration const& iteration)
    {
        m_server.Control("setws", "AllModels\n" + DocHex(document) + "\n" + IterHex(iteration));
    }
    // Reads the file straight from the cache folder, so the check costs no request and cannot be
    // answered by the cache's own fallbacks.
    std::string CachedItem(std::string const& name, std::string const& root = "root")
    {
        return TBTestReadFile(TBTestUTF8(TBCMRepositoryCache::GetCacheFolder(TBTestU(m_dir.File(root)),
                                                                             m_server.ServerUrl(), false)) +
                              "/" + name);
    }
    // Asks for the file itself and not for its contents, so that an empty or damaged file left by
    // a failed download counts as cached too.
    bool IsCached(std::string const& name, std::string const& root = "root")
    {
        return TBFilePath(TBTestU(TBTestUTF8(TBCMRepositoryCache::GetCacheFolder(
                                      TBTestU(m_dir.File(root)), m_server.ServerUrl(), false)) +
                                  "/" + name))
            .IsFile();
    }
};
} // namespace

TEST_F(TBCMServerTest, LookupRequestIsByteExactAndItsAnswerIsCachedByPacket)
{
    TBCMDocument const appRoot(GetAppRootKey(), 1);
    TBCMIteration const abc = IterationOf("abc", 5);
    m_server.Seed("Iterations/" + TBTestDigestText("abc"), "abc");
    SetShared(appRoot, abc);
    {
        auto cache = Open(0);
        TBCMIteration out;
        // Starts at a value the cache does not report, so that the 0 below must come from the
        // call.
        int cached = -1;
        ASSERT_EQ(cache->GetDocument(u"AllModels", appRoot, out, &cached), 0u) << TBTestErrorId();
        EXPECT_TRUE(out == abc);
        EXPECT_EQ(cached, 0);
        std::vector<std::string> const log = m_server.Log();
        ASSERT_EQ(log.size(), 1u);
        // The request in order: four magic bytes, version 1, the length 9 as two bytes,
        // "AllModels" as nine two-byte characters, the count 1, then the document as its number 1
        // and its 16-byte key. The last 32 bytes are zero. The numbers are little-endian, so 1
        // reads 01000000.
        EXPECT_EQ(log[0], "POST /ConfGet "
                          "09200216010000000900"
                          "41006c006c004d006f00640065006c007300"
                          "0100000001000000070c68917f72bf49a3c7909519a6da15" +
                              std::string(64, '0'));
        // Known now: no second request.
        ASSERT_EQ(cache->GetDocument(u"Local", appRoot, out, &cached), 0u);
        // The question named "Local", where nothing was committed, so the answer comes from the
        // shared pair learnt by the first lookup.
        EXPECT_EQ(cached, 1);
        EXPECT_EQ(m_server.Log().size(), 1u);
        ASSERT_EQ(cache->GetPackets().GetCount(), 1);
    }
    // The packet of {app root, digest of "abc"} and its digest as both sides work it out.
    TBStreamBufferMemory digested;
    // The packet's digest covers the document's 20 bytes and the eight 32-bit words of the
    // iteration's digest, 52 bytes in all. The iteration's key is left out, so the 5 given to
    // "abc" above has no influence on it.
    ASSERT_EQ(appRoot.Stream(digested), 0u);
    for (int i = 0; i < 8; i++)
        ASSERT_EQ(digested.Write(abc.GetDigest().GetWord(i)), 0u);
    TBCryptoSHA256 packet;
    // Rewinds first, because writing left the position at the end and the digest is read from the
    // current position. The calls return 0 on success, so the chain is 0 only if both worked.
    ASSERT_EQ(digested.SetPos64(0) || packet.FromStream(digested), 0u);
    TBString packetText;
    packet.ToString(packetText);
    // A literal and not a second calculation: a change to the document's layout or to the order of
    // the words shows here even when the code that writes and the code that reads change together.
    EXPECT_EQ(TBTestUTF8(packetText), "66d9e818359f691027e27792eb8c28712032c201ddb2e5aaffdb693e0b149908");

    // Reopened: one "/ConfHash" confirms the packet, and the iteration comes without "/ConfGet".
    m_server.ClearLog();
    {
        // The first cache was closed at the end of its block, so this one knows only what was left
        // on disk under the same root.
        auto cache = Open(0);
        TBCMIteration out;
        int cached = 0;
        ASSERT_EQ(cache->GetDocument(u"AllModels", appRoot, out, &cached), 0u);
        EXPECT_TRUE(out == abc);
        EXPECT_EQ(cached, 1);
        EXPECT_EQ(m_server.Count("POST /ConfHash "), 1);
        EXPECT_EQ(m_server.Count("POST /ConfGet"), 0);
    }
    // Changed on the server: the packet is dropped and asked for once more.
    TBCMIteration const xyz = IterationOf("xyz", 6);
    m_server.Seed("Iterations/" + TBTestDigestText("xyz"), "xyz");
    // The change is made while no cache is open, so the next one can learn of it only by comparing
    // its stored packet with the server.
    SetShared(appRoot, xyz);
    m_server.ClearLog();
    {
        auto cache = Open(0);
        // No lookup has been made yet: Open itself must not bring the stale pair back into the
        // shared configuration.
        EXPECT_EQ(cache->GetSharedConfiguration().GetCount(), 0);
        TBCMIteration out;
        ASSERT_EQ(cache->GetDocument(u"AllModels", appRoot, out, nullptr), 0u);
        EXPECT_TRUE(out == xyz);
        ASSERT_EQ(cache->GetDocument(u"AllModels", appRoot, out, nullptr), 0u);
        // Two lookups but one request: the fresh answer is kept in place of the dropped packet.
        EXPECT_EQ(m_server.Count("POST /ConfGet"), 1);
    }
}

// One cache goes through all the faults, so the test also shows that a failed lookup does not
// spoil the ones after it.
TEST_F(TBCMServerTest, BadLookupAnswersFailTheLookupOnly)
{
    TBCMDocument const document(TBTestKey(4), 0);
    SetShared(document, IterationOf("abc", 1));
    auto cache = Open(0);
    // The fault is the name the test server knows. A null id means that the test asks only for a
    // failure and does not fix which error is reported.
    struct Case
    {
        char const* fault;
        char const* id;
    } const cases[] = {
        {"version2", "GetDocument.BadServerVersion"},
        {"badmagic", "GetDocument.BadServerAnswer"},
        {"hugecount", "Read.OutOfBound"},
        {"negcount", "GetDocument.BadServerAnswer"},
        {"longstring", "ReadString.TooLong"},
        {"cut", nullptr},
        {"status=500", "Server.Injected"},
        {"html=500", nullptr},
        {"drop", nullptr},
    };
    // The loop counts up before use, so its nine documents take the keys 101 to 109 and stay clear
    // of 4, asked for after the loop, and of 99, which the server must not know.
    u32 n = 100;
    for (Case const& c : cases)
    {
        // A document of its own each time: what a cut answer had set before it stays.
        TBCMDocument const asked(TBTestKey(++n), 0);
        SetShared(asked, IterationOf("abc", n));
        // A connection dropped is tried again once by the transport: drop it every time.
        bool const drop = std::string(c.fault) == "drop";
        // A count of 1 spoils one request; 0 spoils every matching request until the faults are
        // cleared.
        m_server.Fault("POST", "^/ConfGet$", drop ? 0 : 1, c.fault);
        TBTestClearErrors();
        TBCMIteration out;
        EXPECT_EQ(cache->GetDocument(u"AllModels", asked, out, nullptr), 1u) << c.fault;
        // Clears the fault before the next round, above all the "drop" one, which would otherwise
        // never run out.
        m_server.Control("faults");
        if (c.id)
        {
            EXPECT_EQ(TBTestErrorId(), c.id) << c.fault;
        }
        // The first argument is the version the server answered with, the second the one this
        // cache speaks, the same 1 that follows the magic in its requests.
        if (std::string(c.fault) == "version2")
        {
            EXPECT_EQ(TBTestErrorArg(0), "2");
            EXPECT_EQ(TBTestErrorArg(1), "1");
        }
    }
    // A document the server does not know: success with the null iteration.
    TBCMIteration out = IterationOf("q", 1);
    // The iteration passed in is not null, so IsNull shows that the call overwrote it and did not
    // merely leave it alone.
    ASSERT_EQ(cache->GetDocument(u"AllModels", TBCMDocument(TBTestKey(99), 0), out, nullptr), 0u);
    EXPECT_TRUE(out.IsNull());
    // This document was never asked for in the loop, so its answer has to come from the server,
    // through the same cache that has just failed nine times.
    ASSERT_EQ(cache->GetDocument(u"AllModels", document, out, nullptr), 0u);
    EXPECT_TRUE(out == IterationOf("abc", 1));
}

// Counts the requests for two kinds of item. An iteration is named by its digest, so a cached copy
// cannot go out of date and costs nothing to read again; a graph keeps its name while its content
// changes, so each read has to ask whether the copy is still current.
TEST_F(TBCMServerTest, ReadsCostWhatTheyMust)
{
    std::string const content = "some content";
    std::string const digest = TBTestDigestText(content);
    {
        // Synchronous: the upload goes at once and the cache keeps a copy.
        auto writer = Open(0, TBTestKey(1), "writer");
        // The writer has a root of its own; with the shared one, the reading cache below would
        // find the files on disk and the download counts would prove nothing.
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
        TBCMIteration iteration;
        ASSERT_EQ(writer->StoreIteration(in, u"c", TBTime(), iteration, false), 0u) << TBTestErrorId();
        EXPECT_EQ(m_server.Item("Iterations/" + digest), content);
        EXPECT_EQ(CachedItem("Iterations/" + digest, "writer"), content);
        ASSERT_EQ(TBTestWriteItem(*writer, u"IterationGraphs", u"070c6891-7f72-bf49-a3c7-909519a6da15.xml",
                                  "<IterationGraph>\n</IterationGraph>"),
                  0u);
    }
    auto cache = Open(0, TBTestKey(1));
    m_server.ClearLog();
    EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), content);
    EXPECT_EQ(m_server.Count("GET /Download/Iterations/" + digest), 1);
    EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), content);
    // The whole log is counted, not only the downloads, so a "/Hash/" request for an iteration
    // would fail the test as well.
    EXPECT_EQ(m_server.Log().size(), 1u);

    // A graph: downloaded once, then one "/Hash/" per read while it stays the same.
    TBString const graph(u"070c6891-7f72-bf49-a3c7-909519a6da15.xml");
    std::string const graphName = "IterationGraphs/" + TBTestUTF8(graph);
    EXPECT_EQ(TBTestReadItem(*cache, u"IterationGraphs", graph), "<IterationGraph>\n</IterationGraph>");
    m_server.ClearLog();
    EXPECT_EQ(TBTestReadItem(*cache, u"IterationGraphs", graph), "<IterationGraph>\n</IterationGraph>");
    // Compares the whole log, so that a download or a second "/Hash/" would show.
    EXPECT_EQ(m_server.Log(), std::vector<std::string>{"GET /Hash/" + graphName});
    std::string const changed = "<IterationGraph>\n  <Iteration ID=\"" + digest + "\"/>\n</IterationGraph>";
    m_server.Seed(graphName, changed);
    m_server.ClearLog();
    // The changed graph has another digest, so the "/Hash/" answer no longer matches the cached
    // copy and one download follows it.
    EXPECT_EQ(TBTestReadItem(*cache, u"IterationGraphs", graph), changed);
    EXPECT_EQ(m_server.Log(),
              (std::vector<std::string>{"GET /Hash/" + graphName, "GET /Download/" + graphName}));

    // "/Hash/" failing or short: the cached copy serves, nothing is downloaded.
    for (char const* fault : {"status=500", "shorthash", "drop"})
    {
        // The transport tries a dropped connection once more, so a single drop would be hidden by
        // the second attempt; hence 0, which drops every one.
        m_server.Fault("GET", "^/Hash/", std::string(fault) == "drop" ? 0 : 1, fault);
        m_server.ClearLog();
        EXPECT_EQ(TBTestReadItem(*cache, u"IterationGraphs", graph), changed) << fault;
        EXPECT_EQ(m_server.Count("GET /Download/"), 0) << fault;
        m_server.Control("faults");
    }
    // A wrong digest downloads again.
    m_server.Fault("GET", "^/Hash/", 1, "wronghash");
    m_server.ClearLog();
    EXPECT_EQ(TBTestReadItem(*cache, u"IterationGraphs", graph), changed);
    EXPECT_EQ(m_server.Count("GET /Download/"), 1);
}

// A cache that remembers which files it has checked must notice when one changes afterwards. The
// test makes the damage hard to see: same path, same size, and a time that still looks old.
TEST_F(TBCMServerTest, ACachedItemDamagedInPlaceAfterAGoodReadIsStillFetchedAgain)
{
    std::string const content = "content long enough to damage in place";
    std::string const digest = TBTestDigestText(content);
    {
        // Uses the same root as the reading cache below, so that the item is already on disk there
        // and the first reads need no download.
        auto writer = Open(0, TBTestKey(1));
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
        TBCMIteration iteration;
        ASSERT_EQ(writer->StoreIteration(in, u"c", TBTime(), iteration, false), 0u) << TBTestErrorId();
    }
    std::string const path = TBTestUTF8(TBCMRepositoryCache::GetCacheFolder(TBTestU(m_dir.File("root")),
                                                                            m_server.ServerUrl(), false)) +
                             "/Iterations/" + digest;
    ASSERT_EQ(TBTestReadFile(path), content);
    // Times far back, so that a good read may remember the file as checked.
    auto setTime = [&](time_t seconds)
    {
        // utimensat takes the access time first and the modification time second; both are set to
        // the same second.
        timespec const times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    setTime(time(nullptr) - 86400);
    auto cache = Open(0, TBTestKey(1));
    m_server.ClearLog();
    // The first read may check the digest and remember the file, and the second may rely on that,
    // so both paths are passed before the damage.
    for (int read = 0; read < 2; read++)
        EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), content);
    EXPECT_EQ(m_server.Count("GET /Download/"), 0);

    // The same size, the same file, only its bytes and time changed.
    {
        // Opened with "r+b", which overwrites in place; "wb" would empty the file first and change
        // its size. The content starts with 'c', so an 'X' there really alters it.
        FILE* f = fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fputc('X', f), 'X');
        ASSERT_EQ(fclose(f), 0);
    }
    // Writing gave the file the present time. Two days back makes it old again but different from
    // the one day seen by the good reads, so the changed time, not a recent one, must cause the
    // new check.
    setTime(time(nullptr) - 2 * 86400);
    EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), content);
    EXPECT_EQ(m_server.Count("GET /Download/Iterations/" + digest), 1);
    // The good bytes must also have replaced the damaged file, not only been returned to the
    // reader.
    EXPECT_EQ(TBTestReadFile(path), content);
}

// Faults in the transfer, in the status and in the bytes all have to end the same way: a failed
// read and no file under the item's name.
TEST_F(TBCMServerTest, ABadDownloadWritesNothing)
{
    std::string const content(5000, 'z');
    std::string const digest = TBTestDigestText(content);
    m_server.Seed("Iterations/" + digest, content);
    auto cache = Open(0, TBTestKey(1));
    for (char const* fault :
         {"zflip", "bomb", "wrong", "cut", "dropafter=10", "status=502", "html=500", "drop"})
    {
        m_server.Fault("GET", "^/Download/", std::string(fault) == "drop" ? 0 : 1, fault);
        TBTestClearErrors();
        // "(failed)" is the text the reading helper gives back for a read that did not succeed, so
        // it can be compared like content.
        EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), "(failed)") << fault;
        m_server.Control("faults");
        EXPECT_FALSE(IsCached("Iterations/" + digest)) << fault;
    }
    std::vector<std::string> names;
    TBTList<TBFilePath> files;
    // Looks for every name in the folder: a partial or temporary file left behind would escape
    // IsCached, which asks only for the final name.
    ASSERT_EQ(TBFilePath(cache->GetCacheDirectory() + u"Iterations").GetFiles(files, u"*"), 0u);
    EXPECT_EQ(files.GetCount(), 0);
    // With the faults gone the same cache gets the item, so the eight failures before it were not
    // remembered against it.
    EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), content);
}

TEST_F(TBCMServerTest, CommitsPublishOrKeepLocal)
{
    TBCMDocument const a(TBTestKey(1), 0), b(TBTestKey(2), 0);
    TBCMIteration const abc = IterationOf("abc", 11), xyz = IterationOf("xyz", 12);
    // Both contents are on the server beforehand, because in strict mode it records a violation
    // for a "/ConfSet" that names content it does not hold.
    m_server.Seed("Iterations/" + TBTestDigestText("abc"), "abc");
    m_server.Seed("Iterations/" + TBTestDigestText("xyz"), "xyz");
    SetShared(a, abc);
    auto cache = Open(0, TBTestKey(1));
    TBCMIteration out;
    // This read teaches the cache the shared pair of a, which the local commit below needs in
    // order to see that its own pair is equal.
    ASSERT_EQ(cache->GetDocument(u"AllModels", a, out, nullptr), 0u);

    // Local only: a pair equal to the shared one is pruned, the rest written.
    {
        TBCMTransaction transaction;
        int found = 0;
        auto& local = transaction.changes.GetCreate(u"Local", found);
        local.Set(a, abc);
        local.Set(b, xyz);
        m_server.ClearLog();
        ASSERT_EQ(cache->Commit(transaction), 0u);
        EXPECT_EQ(m_server.Log().size(), 0u);
        // Of the two pairs only b is left: a already has abc in the shared workspace, so a local
        // pair would say nothing new.
        EXPECT_EQ(cache->GetLocalConfiguration().GetCount(), 1);
        EXPECT_TRUE(cache->GetLocalConfiguration().Contains(b));
    }
    std::string const localFile = TBTestUTF8(cache->GetLocalDirectory()) + "/Workspaces/Local";
    std::string const before = TBTestReadFile(localFile);
    // A 12-byte header and one pair of 68 bytes: 20 for the document, 48 for the iteration. Had
    // the pair of a been kept, the file would have 12 + 136 = 148 bytes.
    ASSERT_EQ(before.size(), 12u + 68);

    // Shared: one "/ConfSet" with the pairs; the local file stays as it was.
    {
        TBCMTransaction transaction;
        int found = 0;
        transaction.changes.GetCreate(u"AllModels", found).Set(b, xyz);
        m_server.ClearLog();
        ASSERT_EQ(cache->Commit(transaction), 0u)
            << TBTestErrorId() << TBTestErrorArg(0) << TBTestErrorArg(1) << m_server.Violations();
        // The request starts like a lookup, followed by the count 1 and the pair. The name is
        // given with its length of 18 because a plain C string would end at the first zero byte.
        EXPECT_EQ(m_server.Log(),
                  std::vector<std::string>{"POST /ConfSet 09200216010000000900" +
                                           TBTestHex(std::string("A\0l\0l\0M\0o\0d\0e\0l\0s\0", 18)) +
                                           "01000000" + DocHex(b) + IterHex(xyz)});
        EXPECT_EQ(TBTestReadFile(localFile), before);
        ASSERT_EQ(cache->GetDocument(u"AllModels", b, out, nullptr), 0u);
        EXPECT_TRUE(out == xyz);
    }
    // A refused change fails the commit and sets nothing.
    {
        TBCMTransaction transaction;
        int found = 0;
        transaction.changes.GetCreate(u"AllModels", found).Set(a, xyz);
        m_server.Fault("POST", "^/ConfSet$", 1, "status=500");
        // The commit must not enter the pair before the server has accepted it; otherwise the
        // lookup below would give xyz.
        EXPECT_EQ(cache->Commit(transaction), 1u);
        ASSERT_EQ(cache->GetDocument(u"AllModels", a, out, nullptr), 0u);
        EXPECT_TRUE(out == abc);
    }
    TBCMTransaction simulation(TBCMTransaction::kModeSimulation);
    int found = 0;
    simulation.changes.GetCreate(u"AllModels", found).Set(a, xyz);
    m_server.ClearLog();
    // A simulated commit reports success for the same change without sending anything, so it does
    // not show whether the server would accept it.
    EXPECT_EQ(cache->Commit(simulation), 0u);
    EXPECT_EQ(m_server.Log().size(), 0u);
}

TEST_F(TBCMServerTest, AsynchronousWritesSendNothingUntilTheThreadDoes)
{
    auto cache = Open(1, TBTestKey(1));
    m_server.ClearLog();
    ASSERT_EQ(TBTestWriteItem(*cache, u"Iterations", TBTestU(TBTestDigestText("abc")), "abc"), 0u);
    EXPECT_EQ(m_server.Log().size(), 0u);
    EXPECT_EQ(cache->GetPendingUploads().GetCount(), 1);
    // Read back before any upload: the pending copy in the local folder serves it, as the still
    // empty log shows.
    EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(TBTestDigestText("abc"))), "abc");
    EXPECT_EQ(m_server.Log().size(), 0u);
    // Drained on demand: the item reaches the server and leaves the local folder.
    ASSERT_EQ(cache->DrainPendingUploads(), 0u) << TBTestErrorId();
    EXPECT_EQ(m_server.Item("Iterations/" + TBTestDigestText("abc")), "abc");
    EXPECT_EQ(cache->GetPendingUploads().GetCount(), 0);
    EXPECT_FALSE(
        TBFilePath(cache->GetLocalDirectory() + u"Iterations" + TBTestU(TBTestDigestText("abc"))).IsFile());
    // The item has moved from the local folder to the cache folder, so later reads need no
    // download.
    EXPECT_EQ(CachedItem("Iterations/" + TBTestDigestText("abc")), "abc");
}

TEST_F(TBCMServerTest, Thumbnails)
{
    auto cache = Open(0, TBTestKey(1));
    TBCryptoSHA256 const digest = TBTestDigestOfAbc();
    EXPECT_EQ(cache->HasThumbnail(u"w=64", u"my model", digest), 0u);
    TBStreamBufferMemory png;
    ASSERT_EQ(cache->GetThumbnail(u"w=64", u"my model", digest, png), 0u) << TBTestErrorId();
    // A PNG file starts with a byte that is not text, followed by the letters "PNG", hence the
    // offset 1.
    EXPECT_EQ(TBTestBytes(png).substr(1, 3), "PNG");
    EXPECT_EQ(cache->HasThumbnail(u"w=64", u"my model", digest), 1u);
    std::vector<std::string> const log = m_server.Log();
    ASSERT_EQ(log.size(), 1u);
    // The options go into the path as Base64, "w=64" giving "dz02NA==", and the space in the name
    // as "%20". A log of one line also shows that neither HasThumbnail call sent a request.
    EXPECT_EQ(log[0], "GET /Rendering/Thumbnail/dz02NA==/my%20model/" + TBTestUTF8(
                                                                            [&]
                                                                            {
                                                                                TBString t;
                                                                                digest.ToString(t);
                                                                                return t;
                                                                            }()));
    TBStreamBufferMemory again;
    ASSERT_EQ(cache->GetThumbnail(u"w=64", u"my model", digest, again), 0u);
    EXPECT_EQ(m_server.Log().size(), 1u);
}

// The content-delivery address the configuration names, its host led to a stand-in over HTTPS
// (a test authority): a good copy there costs the server nothing; a 404, an error page or bad
// bytes fall back to "/Download/"; bad bytes from both write nothing.
TEST_F(TBCMServerTest, IterationsComeFromTheContentDeliveryAddressFirst)
{
    std::string const cdn = TBTestCdnHostAndPort();
    ASSERT_FALSE(cdn.empty());
    TBHttpTest::TBHttpTestCA ca;
    // The certificate is made for the host alone, so the port is cut off: all before the colon, or
    // the whole text when there is none.
    ASSERT_TRUE(ca.Make(cdn.substr(0, cdn.find(':'))));
    TBCMTestServer delivery;
    ASSERT_TRUE(delivery.Start(m_dir.File("delivery"), 0, ca.GetCertFile(), ca.GetKeyFile()));
    TBTestEnvironment trust("TB_HTTP_CA_BUNDLE", ca.GetCaFile().c_str());
    TBTestEnvironment connect("TB_HTTP_CONNECT_TO", (cdn + ":" + std::to_string(delivery.GetPort())).c_str());
    auto cache = Open(0, TBTestKey(1));

    struct Case
    {
        char const* fault;
        bool there;
        int downloads;
    } const cases[] = {
        {"", true, 0},           {"", false, 1},           {"html=404", true, 1}, {"html=200", true, 1},
        {"status=502", true, 1}, {"wrong", true, 1},       {"zflip", true, 1},    {"bomb", true, 1},
        {"cut", true, 1},        {"dropafter=9", true, 1}, {"drop", true, 1},
    };
    int n = 0;
    for (Case const& c : cases)
    {
        // The running number gives each case new content and so a new digest; otherwise the copy
        // cached by the case before would answer without a request.
        std::string const content = "delivered " + std::to_string(++n) + std::string(3000, 'd');
        std::string const digest = TBTestDigestText(content);
        m_server.Seed("Iterations/" + digest, content);
        if (c.there)
            delivery.Seed("Iterations/" + digest, content);
        // The delivery address serves an item under its bare digest, 64 hex digits right after the
        // slash, with no "/Download/Iterations/" before it.
        if (*c.fault)
            delivery.Fault("GET", "^/[0-9a-f]{64}$", std::string(c.fault) == "drop" ? 0 : 1, c.fault);
        m_server.ClearLog();
        delivery.ClearLog();
        EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), content) << c.fault;
        delivery.Control("faults");
        // At least one and not exactly one, since the transport repeats a dropped request.
        EXPECT_GE(delivery.Count("GET /" + digest), 1) << c.fault;
        EXPECT_EQ(m_server.Count("GET /Download/Iterations/" + digest), c.downloads) << c.fault;
        EXPECT_EQ(CachedItem("Iterations/" + digest), content) << c.fault;
        // Cached now: no request anywhere.
        m_server.ClearLog();
        delivery.ClearLog();
        EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), content) << c.fault;
        EXPECT_EQ(m_server.Log().size() + delivery.Log().size(), 0u) << c.fault;
    }

    // Wrong bytes from both: the read fails and nothing is written.
    std::string const content = "twice wrong";
    std::string const digest = TBTestDigestText(content);
    m_server.Seed("Iterations/" + digest, content);
    delivery.Seed("Iterations/" + digest, content);
    // One fault on each side uses up both sources of a single read, so there is nothing left to
    // fall back to.
    delivery.Fault("GET", "^/[0-9a-f]{64}$", 1, "wrong");
    m_server.Fault("GET", "^/Download/", 1, "zflip");
    EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), "(failed)");
    EXPECT_FALSE(IsCached("Iterations/" + digest));
    TBTestClearErrors();
    EXPECT_EQ(delivery.Violations(), "");
}

namespace
{
// The parent test and its child share these names: the parent puts the values into the child's
// environment, and the child reads them back with getenv.
char const* const kStorageServer = "TB_CM_STORAGE_SERVER";
char const* const kStorageRoot = "TB_CM_STORAGE_ROOT";
char const* const kStorageItems = "TB_CM_STORAGE_ITEMS";
char const* const kBucketHost = "tallowbrook-models.s3.eu-west-1.amazonaws.com";
char const* const kStorageAccess = "TBTESTACCESS0001";
char const* const kStorageSecret = "tb/test/secret/key/0001";
} // namespace

// Run by IterationsComeFromObjectStorageFirst in a process of its own, so that the bootstrap
// document (read once per process) names the object storage: reads each item and prints
// "READ <item> <digest of what it read, or failed>".
TEST(TBCMObjectStorageChild, DISABLED_Read)
{
    // Set before the first request, so that the transport does not repeat failed requests in this
    // process.
    TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
    TBString access, secret, endPoint;
    ASSERT_EQ(TBConfiguration::GetS3Credentials(access, secret, endPoint), 0u);
    // Lets the parent see that the child really read the bootstrap document written for it, and
    // not another one or none.
    printf("ACCESS %s\n", TBTestUTF8(access).c_str());
    TBCMRepositoryCache cache(0, 0);
    ASSERT_EQ(cache.Open(TBTestU(getenv(kStorageServer)), TBTestU(getenv(kStorageRoot)), u"Local",
                         u"AllModels", TBTestKey(1), 0),
              0u);
    // The parent must have set the variable: a std::string cannot be made from the null pointer
    // that getenv gives for a missing one.
    std::string const items = getenv(kStorageItems);
    // Each step is 64 hex digits and a comma. Three digests make 194 characters, so the loop reads
    // at 0, 65 and 130 and stops at 195; the last one needs no comma after it.
    for (size_t at = 0; at < items.size(); at += 65)
    {
        std::string const item = items.substr(at, 64);
        std::string const read = TBTestReadItem(cache, u"Iterations", TBTestU(item));
        // Prints the digest of the bytes that were read, so the parent compares content and not
        // just a report of success.
        printf("READ %s %s\n", item.c_str(), read == "(failed)" ? "failed" : TBTestDigestText(read).c_str());
    }
    fflush(stdout);
}

// With all four storage values configured, an iteration comes from the object storage (the
// signature-checking stand-in under the bucket's host name, a test authority); an HTML error
// page stored there, or an object it does not have, falls back to "/Download/".
TEST_F(TBCMServerTest, IterationsComeFromObjectStorageFirst)
{
    TBHttpTest::TBHttpTestCA ca;
    ASSERT_TRUE(ca.Make(kBucketHost));
    std::string const bucket = m_dir.File("bucket");
    ASSERT_EQ(TBFilePath(TBTestU(bucket)).CreateDir(), 0u);
    TBHttpTest::TBHttpTestServer storage;
    ASSERT_TRUE(storage.StartScript("TB.System.IO/Tests/Python/TBS3TestServer.py",
                                    {"--cert", ca.GetCertFile(), "--key", ca.GetKeyFile(), "--root", bucket,
                                     "--host", kBucketHost, "--region", "eu-west-1", "--access",
                                     kStorageAccess, "--secret", kStorageSecret}));
    std::string const data = m_dir.File("storage-data");
    ASSERT_EQ(TBFilePath(TBTestU(data + "/" + TBTestProductDataFolder())).CreateDir(), 0u);
    // The child finds this file because its XDG_DATA_HOME is the folder above. The end point
    // begins with a dot: the bucket's name goes in front of it, which gives kBucketHost.
    TBTestWriteFile(
        data + "/" + TBTestProductDataFolder() + "/Bootstrap.xml",
        std::string("<bootstrap serial='1000'><cdn>https://cdn.tallowbrook.test/</cdn><accessKey>") +
            kStorageAccess + "</accessKey><secretKey>" + kStorageSecret +
            "</secretKey><endPoint>.s3.eu-west-1.amazonaws.com/</endPoint></bootstrap>");

    // The order matters to the checks at the end: the first is stored properly, the second has an
    // error page in its place, the third is missing from the bucket.
    std::vector<std::string> contents = {"stored " + std::string(2000, 's'), "behind an error page",
                                         "not in the bucket"};
    std::vector<std::string> digests;
    for (std::string const& content : contents)
    {
        digests.push_back(TBTestDigestText(content));
        // All three are on the repository server, so a fallback succeeds, and its download count
        // tells which items needed one.
        m_server.Seed("Iterations/" + digests.back(), content);
    }
    {
        TBStreamBufferConst plain(reinterpret_cast<u8 const*>(contents[0].data()),
                                  unsigned(contents[0].size()));
        TBStreamBufferMemory blob;
        // The object is stored compressed, the form in which items travel, while its name is the
        // digest of the plain bytes.
        ASSERT_EQ(TBStreamCursor::Compress(plain, blob, TBStreamCursor::kCompressDefault), 0u);
        TBTestWriteFile(bucket + "/" + digests[0], TBTestBytes(blob));
    }
    // Stored as an ordinary object, the page is served like any other, so only its bytes can tell
    // the cache that it is not the item.
    TBTestWriteFile(bucket + "/" + digests[1],
                    "<html><head><title>503 Service Unavailable</title></head><body>Try later</body></html>");

    TBTestChild const child = TBTestStartChild(
        "TBCMObjectStorageChild.DISABLED_Read",
        {"XDG_DATA_HOME=" + data, "TB_HTTP_CA_BUNDLE=" + ca.GetCaFile(),
         "TB_HTTP_CONNECT_TO=" + std::string(kBucketHost) + ":443:" + std::to_string(storage.GetPort()),
         std::string(kStorageServer) + "=" + m_server.Url(),
         std::string(kStorageRoot) + "=" + m_dir.File("root"),
         std::string(kStorageItems) + "=" + digests[0] + "," + digests[1] + "," + digests[2]});
    ASSERT_GT(child.pid, 0);
    std::string const output = TBTestRunChild(child, 60000);
    EXPECT_NE(output.find(std::string("ACCESS ") + kStorageAccess + "\n"), std::string::npos) << output;
    for (size_t i = 0; i < digests.size(); i++)
    {
        // The digest appears twice: as the item asked for and as the digest of what was read. They
        // are equal only if the right bytes arrived.
        EXPECT_NE(output.find("READ " + digests[i] + " " + digests[i] + "\n"), std::string::npos) << output;
        // Only the first item came from the storage; the other two each cost exactly one download.
        EXPECT_EQ(m_server.Count("GET /Download/Iterations/" + digests[i]), i == 0 ? 0 : 1) << i;
        EXPECT_EQ(CachedItem("Iterations/" + digests[i]), contents[i]);
    }
}

// Strict mode notices what a faulty client would send: a temporary file, an item whose bytes are
// not its digest's or are cut, a change naming content the server lacks, a graph that does not
// parse, has a cycle or drops an arc the server had.
TEST_F(TBCMServerTest, StrictModeRecordsWhatAFaultyClientSends)
{
    // Packs content as an upload carries it. The requests below are built by hand and posted
    // directly, because the cache itself is not meant to send such things.
    auto blob = [](std::string const& content)
    {
        TBStreamBufferConst plain(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
        TBStreamBufferMemory out;
        EXPECT_EQ(TBStreamCursor::Compress(plain, out, TBStreamCursor::kCompressDefault), 0u);
        return TBTestBytes(out);
    };
    TBString keyText;
    TBTestKey(1).ToString(keyText);
    // An upload path ends with a key after the item's name, so the hand-made requests need one
    // too.
    std::string const session = "/" + TBTestUTF8(keyText);
    std::string const graph = "/Upload/IterationGraphs/070c6891-7f72-bf49-a3c7-909519a6da15.xml" + session;
    std::string const abc = TBTestDigestText("abc");
    std::string change;
    {
        TBStreamBufferMemory request;
        // Builds a "/ConfSet" body field by field, in the cache's own layout, so that the only
        // thing wrong with it is the content it names, which was never seeded.
        ASSERT_EQ(request.Write(TBCMRepositoryCache::kLookupMagic) || request.Write(u32(1)) ||
                      request.WriteString(u"AllModels") || request.Write(int(1)) ||
                      TBCMDocument(TBTestKey(2), 0).Stream(request) ||
                      IterationOf("not held", 3).Stream(request),
                  0u);
        change = TBTestBytes(request);
    }
    std::string const arc =
        "<IterationGraph><Iteration ID=\"a\"><Child ID=\"b\"/></Iteration></IterationGraph>";
    // Each row has one thing wrong: a name that is not a digest, bytes of "abd" under the digest
    // of "abc", a stream cut after nine bytes, content not held, XML that stops early, or arcs a
    // -> b and b -> a.
    struct Case
    {
        std::string path;
        std::string body;
        char const* violation;
    } const cases[] = {
        {"/Upload/Iterations/.tb-0011-abcd" + session, blob("abc"), "not an item name"},
        {"/Upload/Iterations/" + abc + ".tmp" + session, blob("abc"), "not an item name"},
        {"/Upload/Iterations/" + abc + session, blob("abd"), "its digest is"},
        {"/Upload/Iterations/" + abc + session, blob("abc").substr(0, 9), "not a complete zlib stream"},
        {"/ConfSet", change, "ConfSet names content the server does not hold"},
        {graph, blob("<IterationGraph><Iteration"), "does not parse"},
        {graph,
         blob("<IterationGraph><Iteration ID=\"a\"><Child ID=\"b\"/></Iteration>"
              "<Iteration ID=\"b\"><Child ID=\"a\"/></Iteration></IterationGraph>"),
         "has a cycle"},
    };
    for (Case const& c : cases)
    {
        TBStreamBufferConst body(reinterpret_cast<u8 const*>(c.body.data()), unsigned(c.body.size()));
        TBStreamBufferMemory answer;
        (void)TBHttpClient::Post(TBTestU(m_server.Url(c.path)), body, answer);
        TBTestClearErrors();
        // Only the recorded violation is checked. What the server answers to such a request is
        // left open, which is why the result of the post is dropped.
        EXPECT_NE(m_server.Violations().find(c.violation), std::string::npos) << c.path;
        // Starts the next case with an empty record; otherwise a text left by an earlier case
        // could satisfy its check.
        m_server.Control("reset");
    }
    // A graph that drops an arc the server has.
    for (std::string const& content :
         {arc, std::string("<IterationGraph><Iteration ID=\"a\"/></IterationGraph>")})
    {
        std::string const bytes = blob(content);
        TBStreamBufferConst request(reinterpret_cast<u8 const*>(bytes.data()), unsigned(bytes.size()));
        TBStreamBufferMemory answer;
        // Both uploads are answered with success, so a client would not learn of the dropped arc;
        // it shows only in the server's record.
        EXPECT_EQ(TBHttpClient::Post(TBTestU(m_server.Url(graph)), request, answer), 0u);
    }
    EXPECT_NE(m_server.Violations().find("drops the arc a -> b"), std::string::npos);
    // The server keeps the union.
    EXPECT_NE(
        m_server.Item("IterationGraphs/070c6891-7f72-bf49-a3c7-909519a6da15.xml").find("<Child ID=\"b\"/>"),
        std::string::npos);
    m_server.Control("reset");
}
