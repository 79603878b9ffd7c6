// Every file of the cache damaged in every way that applies to it: a cache (shared
// configuration, packets, string queries, cached item or graph) is dropped with a record and
// fetched again, the local configuration is moved aside with a record, an archive is refused
// whole, a damaged pending item is never uploaded, and nothing crashes.
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBCMRootKeys.h"
#include "TBCryptoAES.h"
#include "TBTestWaitUntil.h"

#include <algorithm>

namespace
{
// The values double as indices: Cases counts from 0 up to PendingItem and FileName looks its name
// up by value. A new file therefore needs a name at the same place in that table, and the loop
// bound in Cases moves if it goes last.
enum class File
{
    LocalConfiguration,
    SharedConfiguration,
    Packets,
    StringQueries,
    Archive,
    CachedItem,
    CachedGraph,
    PendingItem,
};

// Numbered from 0 like File, with NegativeCount as the loop bound in Cases and DamageName indexed
// by value. The first six apply to any file, as they need no header; the last four need a header
// word to overwrite.
enum class Damage
{
    Empty,
    OneByte,
    SevenBytes,
    ElevenBytes,
    Half,
    FlippedByte,
    WrongMagic,
    Version2,
    HugeCount,
    NegativeCount,
};

// Offsets start at 0, and 0 is a real place here (the count of Packets), so the mark for "has no
// such word" has to be negative.
constexpr int kNone = -1;

// Where a file keeps its header words, and the byte whose flip must be noticed.
struct Layout
{
    int magicAt;
    int versionAt;
    int countAt;
    int flipAt; // kNone: the middle byte
};

// At 300 bytes the item is longer than the short cuts of 1, 7 and 11 bytes, and its half is still
// 150 bytes, so each cut gives different content.
std::string const kItem(300, 'i');
std::string const kGraph =
    "<IterationGraph>\n  <Iteration ID=\"" + std::string(64, 'a') + "\"/>\n</IterationGraph>";
// Named by an identifier rather than by a digest of the content, so the name says nothing about
// whether the bytes are intact.
char16_t const kGraphItem[] = u"070c6891-7f72-bf49-a3c7-909519a6da15.xml";

// Offsets are in bytes from the start of the file. The header words are 32 bits, low byte first,
// so the high byte of a word at 8 is at 11: flipping its top bit turns a count of 1 into
// 0x80000001, which is negative as a signed number.
Layout LayoutOf(File file)
{
    switch (file)
    {
    case File::LocalConfiguration:
    case File::SharedConfiguration:
        // The count's high byte: a flip elsewhere changes a key, which no format can tell.
        return {0, 4, 8, 11};
    case File::Packets:
        return {kNone, kNone, 0, 3};
    // The 0 for the count is no offset. It merely differs from kNone, so that Applies lets both
    // count damages through; Damaged then builds a new table instead of overwriting bytes.
    case File::StringQueries:
        // The count lies inside the cipher text: written by an encryption of its own.
        return {0, 4, 0, kNone};
    // Twelve header bytes, a 2-byte field, the name at two bytes a character, then the 4-byte
    // size. With a 64-digit digest the name has 75 characters, so the size lies at 164 to 167 and
    // the flip hits 167: 300 becomes 0x8000012c.
    case File::Archive:
        // The high byte of the first entry's size: the entry would end past the file.
        return {0, 4, 8, 12 + 2 + 2 * int(("Iterations/" + TBTestDigestText(kItem)).size()) + 3};
    // Items and graphs are bare content without a header, so just the cuts and the flipped byte
    // are left for them.
    default:
        return {kNone, kNone, kNone, kNone};
    }
}

// Keeps out combinations with no word to overwrite, so Overwrite is not handed kNone as an offset.
// Ten damages remain for the configurations, the string queries and the archive, eight for the
// packets and six for each of the three bare items: 66 cases.
bool Applies(File file, Damage damage)
{
    Layout const layout = LayoutOf(file);
    switch (damage)
    {
    case Damage::WrongMagic:
        return layout.magicAt != kNone;
    case Damage::Version2:
        return layout.versionAt != kNone;
    case Damage::HugeCount:
    case Damage::NegativeCount:
        return layout.countAt != kNone;
    default:
        return true;
    }
}

std::string Overwrite(std::string bytes, int at, u32 value)
{
    // Keeps the replace below in range by padding with zeros. The test demands more than 12 bytes,
    // and the highest offset used is 8, so the files here keep their length.
    if (bytes.size() < size_t(at) + 4)
        bytes.resize(size_t(at) + 4);
    bytes.replace(size_t(at), 4, TBTestLe32(value));
    return bytes;
}

// The string-query table encrypted with a count of its own and two strings.
std::string StringQueriesWithCount(int count)
{
    u8 key[TBCryptoAES::kKeyBytes];
    // This has to be the key the cache itself uses for the table. With another one the read would
    // stop at the cipher, and the count would go untested.
    EXPECT_EQ(TBCryptoAES::MakeKey(key, u"MrSwzjeqftixGmjppu_qxryemp_yfuuduo"), 0u);
    TBStreamBufferMemory made;
    TBCryptoAES aes;
    EXPECT_EQ(aes.OpenEncrypt(key, R<TBStream>(&made), 0), 0u);
    EXPECT_EQ(aes.Write(count), 0u);
    EXPECT_EQ(aes.WriteString(u"question") || aes.WriteString(u"answer"), 0u);
    EXPECT_EQ(aes.Close(), 0u);
    return TBTestBytes(made);
}

// Works on a copy, so the caller can compare the result with the good bytes. A flip needs the byte
// to exist: the file must not be empty and must reach past flipAt.
std::string Damaged(File file, Damage damage, std::string const& good)
{
    Layout const layout = LayoutOf(file);
    switch (damage)
    {
    case Damage::Empty:
        return std::string();
    case Damage::OneByte:
        return good.substr(0, 1);
    case Damage::SevenBytes:
        return good.substr(0, 7);
    // One byte short of a 12-byte header, as SevenBytes is one short of magic and version
    // together: both cuts end in the middle of a word.
    case Damage::ElevenBytes:
        return good.substr(0, 11);
    // Leaves a header that promises more than follows. A configuration with one entry has 12 + 68
    // = 80 bytes; its half keeps the count of 1 but 28 of the entry's 68 bytes.
    case Damage::Half:
        return good.substr(0, good.size() / 2);
    case Damage::FlippedByte:
    {
        std::string bytes = good;
        size_t const at = layout.flipAt == kNone ? bytes.size() / 2 : size_t(layout.flipAt);
        // An exclusive or with 0x80 changes the byte whatever it was: 'i', 0x69, becomes 0xe9.
        bytes[at] = char(bytes[at] ^ 0x80);
        return bytes;
    }
    case Damage::WrongMagic:
        return Overwrite(good, layout.magicAt, 0x12345678);
    case Damage::Version2:
        return Overwrite(good, layout.versionAt, 2);
    case Damage::HugeCount:
        return file == File::StringQueries ? StringQueriesWithCount(0x7fffffff)
                                           : Overwrite(good, layout.countAt, 0x7fffffff);
    case Damage::NegativeCount:
        return file == File::StringQueries ? StringQueriesWithCount(-1)
                                           : Overwrite(good, layout.countAt, 0xffffffffu);
    }
    // Reached when a damage has no case above. The test's check that bad differs from good then
    // fails, so such a damage cannot pass unnoticed.
    return good;
}

char const* FileName(File file)
{
    static char const* const names[] = {
        "LocalConfiguration", "SharedConfiguration", "Packets",    "StringQueries", "Archive",
        "CachedItem",         "CachedGraph",         "PendingItem"};
    return names[int(file)];
}

char const* DamageName(Damage damage)
{
    static char const* const names[] = {"Empty",     "OneByte",      "SevenBytes", "ElevenBytes",
                                        "Half",      "FlippedByte",  "WrongMagic", "Version2",
                                        "HugeCount", "NegativeCount"};
    return names[int(damage)];
}

// The pairs come file by file, in the order of the enums, which is also the order in which the
// tests are numbered.
std::vector<std::pair<File, Damage>> Cases()
{
    std::vector<std::pair<File, Damage>> cases;
    for (int f = 0; f <= int(File::PendingItem); f++)
        for (int d = 0; d <= int(Damage::NegativeCount); d++)
            if (Applies(File(f), Damage(d)))
                cases.push_back({File(f), Damage(d)});
    return cases;
}

class TBCMDamageTest : public TBCMCacheTest, public ::testing::WithParamInterface<std::pair<File, Damage>>
{
protected:
    // The server gets the item, the graph and the AllModels configuration before any cache is
    // opened, so whatever a cache drops can be fetched again. The record list is shared between
    // tests and is emptied before the handler starts to fill it.
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ASSERT_TRUE(StartServer());
        TBTestReported().clear();
        TBError::SetReportHandler(TBTestRecordReport);
        m_server.Seed("Iterations/" + m_itemDigest, kItem);
        m_server.Seed("IterationGraphs/" + TBTestUTF8(kGraphItem), kGraph);
        TBCryptoSHA256 digest;
        ASSERT_EQ(digest.FromString(TBTestU(m_itemDigest)), 0u);
        // The iteration carries the digest of kItem, so the configuration points at an item the
        // server really holds.
        m_iteration = TBCMIteration(digest, TBTestKey(50));
        TBStreamBufferMemory document, iteration;
        ASSERT_EQ(m_document.Stream(document) || m_iteration.Stream(iteration), 0u);
        m_server.Control("setws", "AllModels\n" + TBTestHex(document) + "\n" + TBTestHex(iteration));
    }
    void TearDown() override
    {
        // The handler goes first, so nothing the base class does while it tears down lands in the
        // shared list.
        TBError::SetReportHandler(nullptr);
        TBCMCacheTest::TearDown();
    }

    // Each call makes a new cache that has to read its state back from disk, as after a restart.
    // It uses EXPECT since a function that returns a value cannot hold an ASSERT.
    std::unique_ptr<TBCMRepositoryCache> Open(int asynchronous, char16_t const* session = u"")
    {
        auto cache = std::make_unique<TBCMRepositoryCache>(asynchronous, 0);
        cache->SetSessionUrl(session);
        EXPECT_EQ(cache->Open(m_server.ServerUrl(), Root(), u"Local", u"AllModels", GetAppRootKey(), 1), 0u)
            << TBTestErrorId();
        return cache;
    }
    std::string Local(std::string const& name) const { return LocalFile(m_server.ServerUrl(), name); }
    std::string Cached(std::string const& name) const { return CacheFile(m_server.ServerUrl(), name); }
    int CorruptReports() const
    {
        return int(
            std::count(TBTestReported().begin(), TBTestReported().end(), "RepositoryCache.CorruptFile"));
    }
    // The names in a folder that start with a prefix and the ".corrupt-" mark.
    std::vector<std::string> SetAside(std::string const& folder, std::string const& name) const
    {
        std::vector<std::string> found;
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test; the part after the mark differs from run to run and is left open.
        for (std::string const& entry : TBTestListing(folder))
            if (entry.rfind(name + ".corrupt-", 0) == 0)
                found.push_back(entry);
        return found;
    }

    // Makes the file through the cache itself; its path.
    std::string Prepare(File file)
    {
        // The cache of each case is gone before the path reaches the caller, so no open cache can
        // write over the bytes the test damages next.
        switch (file)
        {
        case File::LocalConfiguration:
        {
            auto cache = Open(1);
            TBCMTransaction transaction;
            int found = 0;
            transaction.changes.GetCreate(u"Local", found).Set(TBCMDocument(TBTestKey(5), 0), m_iteration);
            EXPECT_EQ(cache->Commit(transaction), 0u);
            return Local("Workspaces/Local");
        }
        case File::SharedConfiguration:
        case File::Packets:
        {
            auto cache = Open(0);
            TBCMIteration out;
            EXPECT_EQ(cache->GetDocument(u"AllModels", m_document, out, nullptr), 0u);
            return Cached(file == File::Packets ? "Workspaces/AllModels.packets" : "Workspaces/AllModels");
        }
        case File::StringQueries:
        {
            auto cache = Open(1);
            cache->GetStringQueries().Set(u"question", u"answer");
            // SavePackets writes the string queries along with the packets; setting a pair changes
            // just the table in memory.
            EXPECT_EQ(cache->SavePackets(), 0u);
            return Cached("Network/string.queries");
        }
        case File::Archive:
        {
            // Opened and gone before the archive is put in place, so the next Open is the first to
            // meet it.
            Open(0);
            std::string const path = Cached("shipped.TBA");
            TBTestPut(path, TBTestArchive({{"Iterations/" + m_itemDigest, kItem}}));
            return path;
        }
        case File::CachedItem:
        {
            auto cache = Open(0);
            EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(m_itemDigest)), kItem);
            return Cached("Iterations/" + m_itemDigest);
        }
        case File::CachedGraph:
        {
            auto cache = Open(0);
            EXPECT_EQ(TBTestReadItem(*cache, u"IterationGraphs", kGraphItem), kGraph);
            return Cached("IterationGraphs/" + TBTestUTF8(kGraphItem));
        }
        case File::PendingItem:
        {
            // Not on the server: only the local folder has it.
            m_itemDigest = TBTestDigestText(kItem + "local");
            auto cache = Open(1);
            EXPECT_EQ(TBTestWriteItem(*cache, u"Iterations", TBTestU(m_itemDigest), kItem + "local"), 0u);
            return Local("Iterations/" + m_itemDigest);
        }
        }
        return std::string();
    }

    std::string m_itemDigest = TBTestDigestText(kItem);
    TBCMDocument const m_document{TBTestKey(4), 0};
    TBCMIteration m_iteration;
};
} // namespace

TEST_P(TBCMDamageTest, IsNoticedAndCostsOnlyTheCache)
{
    File const file = GetParam().first;
    Damage const damage = GetParam().second;
    std::string const path = Prepare(file);
    std::string const good = TBTestReadFile(path);
    ASSERT_GT(good.size(), 12u) << path;
    std::string const bad = Damaged(file, damage, good);
    // A damage that changed nothing would let the case pass without testing anything.
    ASSERT_NE(bad, good);
    TBTestPut(path, bad);
    // Cleared after Prepare, whose own requests and records would otherwise count: the exact
    // numbers below belong to the second cache alone.
    TBTestReported().clear();
    m_server.ClearLog();

    switch (file)
    {
    case File::LocalConfiguration:
    {
        // Moved aside, never overwritten: the bytes stay for whoever can mend them.
        auto cache = Open(1);
        EXPECT_EQ(cache->GetLocalConfiguration().GetCount(), 0);
        EXPECT_EQ(CorruptReports(), 1);
        std::vector<std::string> const aside = SetAside(Local("Workspaces"), "Local");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(TBTestReadFile(Local("Workspaces/" + aside[0])), bad);
        EXPECT_FALSE(TBFilePath(TBTestU(path)).IsFile());
        break;
    }
    case File::SharedConfiguration:
    case File::Packets:
    {
        // Synchronous, so a failing synchronisation would fail Open itself.
        auto cache = Open(0);
        EXPECT_EQ(CorruptReports(), 1);
        TBCMIteration out;
        ASSERT_EQ(cache->GetDocument(u"AllModels", m_document, out, nullptr), 0u) << TBTestErrorId();
        EXPECT_TRUE(out == m_iteration);
        // One request serves both Open and GetDocument: the configuration is fetched again once,
        // not for each question.
        EXPECT_EQ(m_server.Count("POST /ConfGet"), 1);
        break;
    }
    case File::StringQueries:
    {
        auto cache = Open(1);
        EXPECT_EQ(cache->GetStringQueries().GetCount(), 0);
        EXPECT_EQ(CorruptReports(), 1);
        EXPECT_FALSE(TBFilePath(TBTestU(path)).IsFile());
        break;
    }
    case File::Archive:
    {
        auto cache = Open(0);
        // Which record appears depends on the damage: a wrong magic, version, size or an early end
        // each have their own, so just its presence is checked.
        EXPECT_FALSE(TBTestReported().empty());
        R<TBStreamCursor> window;
        // Not finding an entry is no error: the call returns 0 and leaves the window empty.
        ASSERT_EQ(cache->FindInArchives(TBTestU("Iterations/" + m_itemDigest), window), 0u);
        EXPECT_FALSE(window);
        EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(m_itemDigest)), kItem);
        EXPECT_EQ(m_server.Count("GET /Download/Iterations/" + m_itemDigest), 1);
        break;
    }
    case File::CachedItem:
    {
        auto cache = Open(0);
        EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(m_itemDigest)), kItem);
        EXPECT_EQ(CorruptReports(), 1);
        EXPECT_EQ(m_server.Count("GET /Download/Iterations/" + m_itemDigest), 1);
        // The fetched bytes took the place of the damaged ones, so the next read can be served
        // from disk.
        EXPECT_EQ(TBTestReadFile(path), kItem);
        break;
    }
    case File::CachedGraph:
    {
        // Its digest differs from the server's: fetched again.
        auto cache = Open(0);
        EXPECT_EQ(TBTestReadItem(*cache, u"IterationGraphs", kGraphItem), kGraph);
        EXPECT_EQ(m_server.Count("GET /Download/IterationGraphs/"), 1);
        EXPECT_EQ(TBTestReadFile(path), kGraph);
        break;
    }
    case File::PendingItem:
    {
        auto cache = Open(1);
        // Refusing a damaged item does not count as a failed drain: the call returns 0 and the
        // item leaves the queue, so it cannot hold up others.
        EXPECT_EQ(cache->DrainPendingUploads(), 0u) << TBTestErrorId();
        EXPECT_EQ(m_server.Count("POST /Upload/"), 0);
        EXPECT_EQ(m_server.Item("Iterations/" + m_itemDigest), "(missing)");
        EXPECT_EQ(cache->GetPendingUploads().GetCount(), 0);
        EXPECT_EQ(CorruptReports(), 1);
        std::vector<std::string> const aside = SetAside(Local("Iterations"), m_itemDigest);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(TBTestReadFile(Local("Iterations/" + aside[0])), bad);
        // Nor is it served.
        EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(m_itemDigest)), "(failed)");
        // The failed read above leaves its error behind; it was expected and must not reach what
        // runs next.
        TBTestClearErrors();
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFileEveryWay, TBCMDamageTest, ::testing::ValuesIn(Cases()),
                         [](::testing::TestParamInfo<std::pair<File, Damage>> const& info) {
                             // Gives names such as Archive_HugeCount. The test library wants them
                             // unique and made of letters, digits and underscores.
                             return std::string(FileName(info.param.first)) + "_" +
                                    DamageName(info.param.second);
                         });

// A damaged pending item found by the upload thread itself is never sent either.
TEST_F(TBCMCacheTest, TheUploadThreadSetsADamagedPendingItemAside)
{
    ASSERT_TRUE(StartServer());
    std::string const content = "pending content";
    std::string const digest = TBTestDigestText(content);
    {
        // The item must still be waiting in the local folder when this cache goes. Had it been
        // sent, the server would hold it and the last checks would fail.
        TBCMRepositoryCache cache(1, 0);
        cache.SetSessionUrl(u"tbcm://app/");
        ASSERT_EQ(cache.Open(m_server.ServerUrl(), Root(), u"Local", u"AllModels", TBTestKey(1), 0), 0u);
        ASSERT_EQ(TBTestWriteItem(cache, u"Iterations", TBTestU(digest), content), 0u);
    }
    std::string const path = LocalFile(m_server.ServerUrl(), "Iterations/" + digest);
    // The same length with one letter changed, so the size gives nothing away and the digest has
    // to tell.
    TBTestPut(path, "pending c0ntent");
    std::string const other = "other content";
    TBCMRepositoryCache cache(1, 0);
    cache.SetSessionUrl(u"tbcm://doc/id/");
    ASSERT_EQ(cache.Open(m_server.ServerUrl(), Root(), u"Local", u"AllModels", TBTestKey(1), 0), 0u);
    // A sound item as a marker: once it arrives, the upload thread has demonstrably run, and the
    // absence of the damaged one means more than that it is early.
    ASSERT_EQ(TBTestWriteItem(cache, u"Iterations", TBTestU(TBTestDigestText(other)), other), 0u);
    ASSERT_TRUE(TBTestWaitUntil(
        [&]
        {
            // Posted events are handled on this thread, which is busy waiting, so they have to be
            // run at each turn.
            TBEventSource::ProcessPosted();
            return m_server.Item("Iterations/" + TBTestDigestText(other)) == other &&
                   !TBFilePath(TBTestU(path)).IsFile();
        }));
    EXPECT_EQ(m_server.Item("Iterations/" + digest), "(missing)");
    EXPECT_EQ(m_server.Count("POST /Upload/Iterations/" + digest), 0);
}
