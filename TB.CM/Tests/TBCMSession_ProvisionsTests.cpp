// Provision files: the container read into a folder, the import by a session with its marker,
// dropped provisions in the cache folder, and those of the bundle's resources (in a child program).
#include "TBCMSessionTestSupport.h"

#include "TBProcess.h"
#include "TBStreamBufferConst.h"

#include <algorithm>
#include <zlib.h>

namespace
{
struct Entry
{
    std::u16string name;
    std::string bytes;
    bool negativeSize = false;
};

std::string Le32(u32 value)
{
    return TBTestLe32(value);
}

std::string Container(std::vector<Entry> const& entries, u32 magic = 0x02232009, u32 version = 1)
{
    std::string s = Le32(magic) + Le32(version) + Le32(u32(entries.size()));
    for (Entry const& e : entries)
    {
        for (char16_t c : e.name)
        {
            s += char(c & 0xff);
            s += char(c >> 8);
        }
        s += std::string(2, '\0');
        s += Le32(e.negativeSize ? u32(-5) : u32(e.bytes.size()));
        s += e.bytes;
    }
    return s;
}

// A provision file: an int32 nobody reads, then the zlib stream of the container.
std::string ProvisionFile(std::string const& container)
{
    uLongf size = compressBound(uLong(container.size()));
    std::string packed(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&packed[0]), &size,
                        reinterpret_cast<Bytef const*>(container.data()), uLong(container.size()), 6),
              Z_OK);
    packed.resize(size);
    return Le32(0x12345678) + packed;
}

u32 Extract(std::string const& file, std::string const& folder, char16_t const* name = u"P")
{
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(file.data()), unsigned(file.size()));
    return ExtractProvision(name, R<TBStream>(&in), TBTestU(folder));
}

// Every file below a folder, as "relative path=bytes" lines, sorted.
std::string Tree(std::string const& folder)
{
    TBTList<TBFilePath> files;
    if (TBFilePath(TBTestU(folder)).GetFilesRecursive(files, u"*", 0))
        return "(failed)";
    std::vector<std::string> lines;
    for (i32 i = 0; i < files.GetCount(); i++)
    {
        std::string const path = TBTestUTF8(files[i]);
        std::string const bytes = TBTestReadFile(path);
        lines.push_back(path.substr(folder.size() + 1) + "=" + (bytes.size() > 16 ? "(long)" : bytes));
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (std::string const& line : lines)
        all += line + ";";
    return all;
}
} // namespace

TEST(TBCMProvisionExtract, TheArchiveIsRenamedAndSubFoldersAreMade)
{
    TBTestTempDir dir;
    std::string const cache = dir.File("Cache");
    std::string const file = ProvisionFile(Container({{u"Provision.TBA", "archive"}, {u"sub/x.bin", "xyz"}}));
    ASSERT_EQ(Extract(file, cache, u"Kitchen"), 0u) << TBTestErrorId();
    EXPECT_EQ(Tree(cache), "Kitchen.TBA=archive;sub/x.bin=xyz;");
    // Two provisions bring two archives.
    ASSERT_EQ(Extract(file, cache, u"Bath"), 0u) << TBTestErrorId();
    EXPECT_EQ(Tree(cache), "Bath.TBA=archive;Kitchen.TBA=archive;sub/x.bin=xyz;");
}

TEST(TBCMProvisionExtract, AnExistingFileIsSkippedAndTheNextEntryIsRight)
{
    TBTestTempDir dir;
    std::string const cache = dir.File("Cache");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + cache + "'"), 0);
    TBTestWriteFile(cache + "/a.bin", "old");
    // Larger than one skipped piece, not a multiple of it.
    std::string big(200 * 1024 + 7, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = char(i * 7 + 3);
    ASSERT_EQ(
        Extract(ProvisionFile(Container({{u"a.bin", big}, {u"b.bin", "next"}, {u"c.bin", big}})), cache), 0u)
        << TBTestErrorId();
    EXPECT_EQ(TBTestReadFile(cache + "/a.bin"), "old");
    EXPECT_EQ(TBTestReadFile(cache + "/b.bin"), "next");
    EXPECT_TRUE(TBTestReadFile(cache + "/c.bin") == big);
}

TEST(TBCMProvisionExtract, NamesThatLeaveTheFolderWriteNothing)
{
    char16_t const* const names[] = {u"../escape", u"/abs",  u"a/../../b", u"a\\b", u"",
                                     u"./x",       u"a/./b", u"a//b",      u"sub/", u".."};
    for (char16_t const* name : names)
    {
        SCOPED_TRACE(TBTestUTF8(name));
        TBTestTempDir dir;
        std::string const cache = dir.File("root/Cache");
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + cache + "'"), 0);
        EXPECT_EQ(Extract(ProvisionFile(Container({{name, "bad"}})), cache), 1u);
        EXPECT_EQ(TBTestErrorId(), "ExtractProvision.BadName");
        // The cache folder is two levels down: a name that climbed out would land in dir.
        EXPECT_EQ(Tree(dir.Path()), "");
    }
    // Ordinary names with dots stay allowed.
    TBTestTempDir dir;
    ASSERT_EQ(Extract(ProvisionFile(Container({{u".hidden", "1"}, {u"a..b/c.d", "2"}})), dir.File("Cache")),
              0u)
        << TBTestErrorId();
    EXPECT_EQ(Tree(dir.File("Cache")), ".hidden=1;a..b/c.d=2;");
}

TEST(TBCMProvisionExtract, FormatErrors)
{
    struct Case
    {
        char const* name;
        std::string file;
        char const* error; // "" for success
        char const* tree;
    } const cases[] = {
        {"no entries", ProvisionFile(Container({})), "", ""},
        {"a negative count", ProvisionFile(Le32(0x02232009) + Le32(1) + Le32(u32(-3))), "", ""},
        {"version 0", ProvisionFile(Container({{u"v", "0"}}, 0x02232009, 0)), "", "v=0;"},
        {"version 2", ProvisionFile(Container({{u"v", "0"}}, 0x02232009, 2)), "ExtractProvision.BadVersion",
         ""},
        {"wrong magic", ProvisionFile(Container({{u"v", "0"}}, 0x02232010)),
         "ExtractProvision.NotAProvisionFile", ""},
        // The entries before it stay; the one after it is not read out of step.
        {"a negative size", ProvisionFile(Container({{u"first", "1"}, {u"bad", "", true}, {u"after", "2"}})),
         "ExtractProvision.BadSize", "first=1;"},
        {"an entry cut short", ProvisionFile(Container({{u"x", "12345"}}).substr(0, 12 + 4 + 4 + 2)), "?",
         ""},
        {"a name cut short", ProvisionFile(Container({{u"long-name", "1"}}).substr(0, 12 + 6)), "?", ""},
        {"no zlib data", Le32(1) + "not zlib", "?", ""},
        {"nothing", "", "?", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBTestTempDir dir;
        std::string const cache = dir.File("Cache");
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + cache + "'"), 0);
        u32 const result = Extract(c.file, cache);
        EXPECT_EQ(result, *c.error ? 1u : 0u);
        if (*c.error && *c.error != '?')
        {
            EXPECT_EQ(TBTestErrorId(), c.error);
        }
        EXPECT_EQ(Tree(cache), c.tree);
        TBTestClearErrors();
    }
}

namespace
{
class TBCMProvisionTest : public TBCMSessionTest
{
protected:
    std::string CacheFolder(TBCMSession& session) const { return TBTestUTF8(session.GetFolder()); }
};
} // namespace

TEST_F(TBCMProvisionTest, TheMarkerIsWrittenBeforeTheUnpacking)
{
    TBCMSession* session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    std::string const cache = CacheFolder(*session);
    EXPECT_FALSE(session->IsProvisionImported(u"Bad"));
    std::string const bad = ProvisionFile(Container({{u"v", "0"}}, 0x0BADF00D));
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(bad.data()), unsigned(bad.size()));
    EXPECT_EQ(session->ImportProvision(u"Bad", R<TBStream>(&in), R<TBStreamCallback>()), 1u);
    EXPECT_EQ(TBTestErrorId(), "ExtractProvision.NotAProvisionFile");
    // Begun, never finished: not counted as imported.
    EXPECT_FALSE(session->IsProvisionImported(u"Bad"));
    EXPECT_EQ(TBTestReadFile(cache + "/Bad"), "");

    // A folder of that name is no marker; a file URL that does not open fails.
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + cache + "/Folder'"), 0);
    EXPECT_FALSE(session->IsProvisionImported(u"Folder"));
    EXPECT_EQ(session->ImportProvisionFile(u"Gone", TBTestU("file://" + cache + "/Gone.TBP"),
                                           R<TBStreamCallback>()),
              1u);
    EXPECT_FALSE(session->IsProvisionImported(u"Gone"));
}

// An import cut short (here: a file stands where a folder of the provision goes) is not counted
// as done; the next import finishes it, keeping what the first one wrote.
TEST_F(TBCMProvisionTest, AnImportCutShortIsFinishedByTheNextOne)
{
    TBCMSession* session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    std::string const cache = CacheFolder(*session);
    std::string const file = ProvisionFile(Container({{u"Provision.TBA", "tba"}, {u"sub/x.bin", "xyz"}}));
    auto import = [&]
    {
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(file.data()), unsigned(file.size()));
        return session->ImportProvision(u"Half", R<TBStream>(&in), R<TBStreamCallback>());
    };
    TBTestWriteFile(cache + "/sub", "in the way");
    EXPECT_EQ(import(), 1u);
    EXPECT_FALSE(session->IsProvisionImported(u"Half"));
    EXPECT_EQ(TBTestReadFile(cache + "/Half.TBA"), "tba");

    ASSERT_EQ(TBTestTempDir::Run("rm '" + cache + "/sub'"), 0);
    TBTestWriteFile(cache + "/Half.TBA", "kept");
    TBTestClearErrors();
    EXPECT_EQ(import(), 0u) << TBTestErrorId();
    EXPECT_TRUE(session->IsProvisionImported(u"Half"));
    EXPECT_EQ(TBTestReadFile(cache + "/Half.TBA"), "kept");
    EXPECT_EQ(TBTestReadFile(cache + "/sub/x.bin"), "xyz");
}

// When the partial marker cannot be written (a folder stands at its name, which stops root
// too), the import stops before it unpacks or marks anything: with the plain marker alone, an
// import cut short would count as finished.
TEST_F(TBCMProvisionTest, AnImportWhosePartialMarkerCannotBeWrittenFails)
{
    TBCMSession* session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    std::string const cache = CacheFolder(*session);
    struct Case
    {
        char const* name;
        bool inTheWay; // a file stands where a folder of the provision goes: the unpacking fails
    } const cases[] = {{"Whole", false}, {"Cut", true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const base = cache + "/" + c.name;
        std::u16string const entry = TBTestU(std::string(c.name) + ".d/x.bin").GetChars();
        std::string const file = ProvisionFile(Container({{u"Provision.TBA", "tba"}, {entry, "xyz"}}));
        auto import = [&]
        {
            TBStreamBufferConst in(reinterpret_cast<u8 const*>(file.data()), unsigned(file.size()));
            return session->ImportProvision(TBTestU(c.name), R<TBStream>(&in), R<TBStreamCallback>());
        };
        auto exists = [](std::string const& path)
        { return TBTestTempDir::Run("test -e '" + path + "'") == 0; };
        ASSERT_EQ(TBTestTempDir::Run("mkdir '" + base + ".partial'"), 0);
        if (c.inTheWay)
            TBTestWriteFile(base + ".d", "in the way");
        TBTestClearErrors();
        EXPECT_EQ(import(), 1u);
        EXPECT_EQ(TBTestErrorId(), "OpenWrite.fopen");
        EXPECT_FALSE(session->IsProvisionImported(TBTestU(c.name)));
        EXPECT_FALSE(exists(base));
        EXPECT_FALSE(exists(base + ".TBA"));
        EXPECT_FALSE(exists(base + ".complete"));

        // Once the marker can be written the import goes through.
        ASSERT_EQ(TBTestTempDir::Run("rm -rf '" + base + ".partial' '" + base + ".d'"), 0);
        TBTestClearErrors();
        EXPECT_EQ(import(), 0u) << TBTestErrorId();
        EXPECT_TRUE(session->IsProvisionImported(TBTestU(c.name)));
        EXPECT_EQ(TBTestReadFile(base + ".TBA"), "tba");
        EXPECT_EQ(TBTestReadFile(base + ".d/x.bin"), "xyz");
    }
}

// A "*.TBP" dropped into the cache folder is imported at the next session creation and removed;
// one whose import fails is kept aside as "<name>.TBP.failed".
TEST_F(TBCMProvisionTest, DroppedProvisionsAreImportedAndRemoved)
{
    std::string const cache = TBTestUTF8(AppData() + u"Cache");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + cache + "'"), 0);
    TBTestWriteFile(cache + "/Drop.TBP",
                    ProvisionFile(Container({{u"Provision.TBA", "tba"}, {u"d/x", "x"}})));
    std::string const broken = ProvisionFile(Container({{u"y", "y"}}, 0x02232009, 7));
    TBTestWriteFile(cache + "/Broken.TBP", broken);
    TBCMSession* session = Create(u"tbcm://doc/name/");
    ASSERT_NE(session, nullptr) << TBTestErrorId();
    EXPECT_EQ(TBTestReadFile(cache + "/Drop.TBA"), "tba");
    EXPECT_EQ(TBTestReadFile(cache + "/d/x"), "x");
    EXPECT_FALSE(TBFilePath(TBTestU(cache + "/Drop.TBP")).IsFile());
    EXPECT_FALSE(TBFilePath(TBTestU(cache + "/Broken.TBP")).IsFile());
    EXPECT_TRUE(TBTestReadFile(cache + "/Broken.TBP.failed") == broken);
    // Not tried again at the next creation.
    Drop(session);
    ASSERT_NE(Create(u"tbcm://doc/name/"), nullptr) << TBTestErrorId();
    EXPECT_TRUE(TBTestReadFile(cache + "/Broken.TBP.failed") == broken);
}

// Runs in the child: a session imports the provisions of its bundle's resources.
TEST(TBCMProvisionChild, DISABLED_Resources)
{
    R<TBCMSession> session;
    ASSERT_EQ(TBCMSession::GetSession(u"tbcm://doc/name/", session), 0u) << TBTestErrorId();
    EXPECT_EQ(session->IsProvisionImported(u"Shipped"), TBTestEnv("TBTEST_COMPLETE") != "0");
    // The archive it brought is indexed: the configured server's cache folder is the session's.
    R<TBStreamCursor> item;
    ASSERT_EQ(session->GetRepository()->FindInArchives(TBTestU(TBTestEnv("TBTEST_ITEM")), item), 0u);
    // A window on the archive, the caller's to delete.
    TBObjectDeleteHandler<TBStreamCursor> window(item.Get());
    EXPECT_EQ(window.Get() != nullptr, TBTestEnv("TBTEST_INDEXED") == "1");
    TBProcess::FireEnd();
}

TEST_F(TBCMSessionChildTest, BundledProvisionsAreImportedOnce)
{
    TBCMTestServer server;
    ASSERT_TRUE(server.Start(m_dir.File("server")));
    std::string const resources = Resources("run");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + resources + "'"), 0);
    std::string const item = "Iterations/" + TBTestDigestText("shipped");
    TBTestWriteFile(resources + "/Shipped.TBP",
                    ProvisionFile(Container(
                        {{u"Provision.TBA", TBTestArchive({{item, "shipped"}})}, {u"sub/x.bin", "xyz"}})));
    std::string const workspaces = "<String Name='workspace'>W</String>";
    RunChild(server, "run", "TBCMProvisionChild.DISABLED_Resources", workspaces,
             {"TBTEST_ITEM=" + item, "TBTEST_INDEXED=1"});
    std::string const cache = CacheFolder("run");
    EXPECT_EQ(TBTestReadFile(cache + "/sub/x.bin"), "xyz");
    EXPECT_TRUE(TBFilePath(TBTestU(cache + "/Shipped.TBA")).IsFile());
    EXPECT_TRUE(TBFilePath(TBTestU(resources + "/Shipped.TBP")).IsFile());

    // After a restart the marker skips it: what was removed stays removed.
    ASSERT_EQ(TBTestTempDir::Run("rm '" + cache + "/sub/x.bin' '" + cache + "/Shipped.TBA'"), 0);
    RunChild(server, "run", "TBCMProvisionChild.DISABLED_Resources", workspaces,
             {"TBTEST_ITEM=" + item, "TBTEST_INDEXED=0"});
    EXPECT_FALSE(TBFilePath(TBTestU(cache + "/sub/x.bin")).IsFile());
    EXPECT_FALSE(TBFilePath(TBTestU(cache + "/Shipped.TBA")).IsFile());
    EXPECT_EQ(server.Violations(), "");
}

// A bundled provision whose import was cut short at one start is finished at the next.
TEST_F(TBCMSessionChildTest, ABundledProvisionCutShortIsFinishedAtTheNextStart)
{
    TBCMTestServer server;
    ASSERT_TRUE(server.Start(m_dir.File("server")));
    std::string const resources = Resources("half");
    std::string const cache = CacheFolder("half");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + resources + "' '" + cache + "'"), 0);
    std::string const item = "Iterations/" + TBTestDigestText("shipped");
    TBTestWriteFile(resources + "/Shipped.TBP",
                    ProvisionFile(Container(
                        {{u"Provision.TBA", TBTestArchive({{item, "shipped"}})}, {u"sub/x.bin", "xyz"}})));
    TBTestWriteFile(cache + "/sub", "in the way");
    std::string const workspaces = "<String Name='workspace'>W</String>";
    RunChild(server, "half", "TBCMProvisionChild.DISABLED_Resources", workspaces,
             {"TBTEST_ITEM=" + item, "TBTEST_INDEXED=1", "TBTEST_COMPLETE=0"});
    EXPECT_EQ(TBTestReadFile(cache + "/sub"), "in the way");

    ASSERT_EQ(TBTestTempDir::Run("rm '" + cache + "/sub'"), 0);
    RunChild(server, "half", "TBCMProvisionChild.DISABLED_Resources", workspaces,
             {"TBTEST_ITEM=" + item, "TBTEST_INDEXED=1"});
    EXPECT_EQ(TBTestReadFile(cache + "/sub/x.bin"), "xyz");
    EXPECT_EQ(server.Violations(), "");
}

// An earlier version of the program wrote the one marker and nothing else. After an upgrade that
// marker still means imported: what the user removed since stays removed.
TEST_F(TBCMSessionChildTest, ABundledProvisionImportedBeforeAnUpgradeIsNotImportedAgain)
{
    TBCMTestServer server;
    ASSERT_TRUE(server.Start(m_dir.File("server")));
    std::string const resources = Resources("upgraded");
    std::string const cache = CacheFolder("upgraded");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + resources + "' '" + cache + "'"), 0);
    std::string const item = "Iterations/" + TBTestDigestText("shipped");
    TBTestWriteFile(resources + "/Shipped.TBP",
                    ProvisionFile(Container(
                        {{u"Provision.TBA", TBTestArchive({{item, "shipped"}})}, {u"sub/x.bin", "xyz"}})));
    TBTestWriteFile(cache + "/Shipped", "");
    std::string const workspaces = "<String Name='workspace'>W</String>";
    RunChild(server, "upgraded", "TBCMProvisionChild.DISABLED_Resources", workspaces,
             {"TBTEST_ITEM=" + item, "TBTEST_INDEXED=0"});
    EXPECT_FALSE(TBFilePath(TBTestU(cache + "/sub/x.bin")).IsFile());
    EXPECT_FALSE(TBFilePath(TBTestU(cache + "/Shipped.TBA")).IsFile());
    EXPECT_EQ(server.Violations(), "");
}
