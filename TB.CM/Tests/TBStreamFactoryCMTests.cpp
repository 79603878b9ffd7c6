// The tbcm:// stream factory as callers use it: URLs through TBStreamAccess and the factory it
// finds for them. The URL forms are checked in process; everything that needs a session runs in a
// child process of this program, whose bootstrap names the loopback repository server (the
// configuration and the sessions are made once per process).
#include "TBCMURLTestSupport.h"

#include "TBStreamFactoryCM.h"

#include <cstdlib>

// The URL helpers unqualified in this file only: it is compiled in one unit with other test files.
namespace TBStreamFactoryCMTests
{
using namespace TBCMURLTest;

namespace
{

char const* const kKey = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

} // namespace

// The prefixes come in the table's order, after what the list held.
TEST(TBStreamFactoryCM, ProtocolsInTheirOrder)
{
    TBStreamFactoryCM factory;
    TBTList<TBString> list;
    list.Add(TBString(u"before"));
    ASSERT_EQ(factory.GetProtocols(list), 0u);
    ASSERT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list[0], u"before");
    EXPECT_EQ(list[1], u"tbcm://doc/id/");
    EXPECT_EQ(list[2], u"tbcm://doc/name/");
    EXPECT_EQ(list[3], u"tbcm://iter/");
    EXPECT_EQ(list[4], u"tbcm://app/");
    // URL access sends every form to this factory, ahead of the basic one.
    for (char const* url : {"tbcm://doc/id/x", "tbcm://doc/name/x", "tbcm://iter/x", "tbcm://app/x"})
    {
        Target t(url);
        ASSERT_TRUE(!!t.factory);
        EXPECT_EQ(t.factory->GetType(), TBStreamFactoryCM::GetClassType()) << url;
    }
}

// How each form's path is cut into a base folder and the path below it.
TEST(TBStreamFactoryCM, ExtractDataFromPath)
{
    std::string const key = kKey;
    std::string upper = key;
    for (char& c : upper)
        c = char(toupper(c));
    struct Case
    {
        char const* protocol;
        std::string path;
        char const* error;   // null: success
        std::string baseKey; // empty: the null key (the workspace root)
        std::string remaining;
    };
    Case const cases[] = {
        {"tbcm://doc/name/", "Models/chair.xml", nullptr, "", "Models/chair.xml"},
        {"tbcm://app/", "a\\b//c.png", nullptr, "", "a\\b//c.png"},
        {"tbcm://doc/name/", "", nullptr, "", ""},
        {"tbcm://doc/id/", key, nullptr, key, ""},
        {"tbcm://doc/id/", key + "/textures/wood.png", nullptr, key, "textures/wood.png"},
        {"tbcm://doc/id/", key + "\\textures\\wood.png", nullptr, key, "textures\\wood.png"},
        {"tbcm://doc/id/", key + "/", nullptr, key, ""},
        {"tbcm://doc/id/", upper + "/a", nullptr, key, "a"},
        {"tbcm://doc/id/", "not-a-key/a", "FromString", "", ""},
        {"tbcm://doc/id/", "", "FromString", "", ""},
        // Of the key's shape but of other letters: it would parse as the null key, the root.
        {"tbcm://doc/id/", "zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz/a", "FromString", "", ""},
        {"tbcm://doc/id/", "00000000-0000-0000-0000-000000000000", "FromString", "", ""},
        {"tbcm://iter/", std::string(64, 'a'), "ExtractDataFromPath.UnknwonProtocol", "", ""},
        {"http://", "host/a", "ExtractDataFromPath.UnknwonProtocol", "", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.protocol) + c.path);
        TBTestClearErrors();
        TBFilePath path = TBTestU(c.path);
        TBCMDocument base(TBKey(), 0);
        u32 const failed = TBStreamFactoryCM::ExtractDataFromPath(TBTestU(c.protocol), path, base);
        if (c.error)
        {
            EXPECT_EQ(failed, 1u);
            EXPECT_EQ(TBTestErrorId(), c.error);
            EXPECT_EQ(TBTestUTF8(path), c.path); // left as it was
            continue;
        }
        ASSERT_EQ(failed, 0u) << TBTestErrorId();
        EXPECT_EQ(base.GetDirectoryFlag(), 1);
        EXPECT_EQ(base.IsNull(), c.baseKey.empty());
        EXPECT_EQ(c.baseKey.empty() ? std::string() : TBTestUTF8(base.ToString()), c.baseKey);
        EXPECT_EQ(TBTestUTF8(path), c.remaining);
    }
}

class TBStreamFactoryCMTest : public TBCMURLTestBase
{
protected:
    std::string Scenario(std::string const& name, bool expectPassed = true)
    {
        return RunScenario("TBStreamFactoryCMChild", name, expectPassed);
    }
};

// Write, read back, list, search, digests, dates, existence and canonical names.
TEST(TBStreamFactoryCMChild, DISABLED_EndToEnd)
{
    ChildSetUp();
    // A new workspace's root never had a listing: no files, and its folders cannot be read.
    EXPECT_EQ(Streams("tbcm://doc/name/"), "");
    EXPECT_EQ(Folders("tbcm://doc/name/").substr(0, 1), "!");

    ASSERT_EQ(WriteURL("tbcm://doc/name/A/B/f.txt", "first bytes"), 0u) << TBTestErrorId();
    EXPECT_EQ(ReadURL("tbcm://doc/name/A/B/f.txt"), "first bytes");
    // Names match whatever their letter case; separators may be backslashes or doubled.
    EXPECT_EQ(ReadURL("tbcm://doc/name/a\\b//F.TXT"), "first bytes");
    ASSERT_EQ(WriteURL("tbcm://doc/name/a/b/F.TXT", "second bytes"), 0u) << TBTestErrorId();
    EXPECT_EQ(ReadURL("tbcm://doc/name/A/B/f.txt"), "second bytes");
    ASSERT_EQ(WriteURL("tbcm://doc/name/A/g.TXT", "g"), 0u) << TBTestErrorId();
    ASSERT_EQ(WriteURL("tbcm://doc/name/A/h.xml", "<h/>"), 0u) << TBTestErrorId();

    // Listings keep the path as it was given and the names as they are stored.
    EXPECT_EQ(Streams("tbcm://doc/name/A/B"), "tbcm://doc/name/A/B/f.txt");
    EXPECT_EQ(Streams("tbcm://doc/name/a/b/"), "tbcm://doc/name/a/b/f.txt");
    EXPECT_EQ(Streams("tbcm://doc/name/A"), "tbcm://doc/name/A/g.TXT tbcm://doc/name/A/h.xml");
    EXPECT_EQ(Folders("tbcm://doc/name/"), "tbcm://doc/name/A");
    EXPECT_EQ(Folders("tbcm://doc/name/A"), "tbcm://doc/name/A/B");
    EXPECT_EQ(Streams("tbcm://doc/name/"), "");
    EXPECT_EQ(Streams("tbcm://doc/name/Missing"), "!ResolveDirectory.NotFound");

    // Depth first: a folder's files after everything below its folders.
    EXPECT_EQ(Search("tbcm://doc/name/", "*.TXT", TBStreamFactory::kSearchStreams),
              "tbcm://doc/name/A/B/f.txt tbcm://doc/name/A/g.TXT");
    EXPECT_EQ(
        Search("tbcm://doc/name/", "*", TBStreamFactory::kSearchStreams | TBStreamFactory::kSearchFolders),
        "tbcm://doc/name/A tbcm://doc/name/A/B tbcm://doc/name/A/B/f.txt tbcm://doc/name/A/g.TXT "
        "tbcm://doc/name/A/h.xml");
    EXPECT_EQ(Search("tbcm://doc/name/A", "b", TBStreamFactory::kSearchFolders), "tbcm://doc/name/A/B");
    // A path given with its closing "/" gets no second one, as in the listings.
    EXPECT_EQ(
        Search("tbcm://doc/name/a/", "*", TBStreamFactory::kSearchStreams | TBStreamFactory::kSearchFolders),
        "tbcm://doc/name/a/B tbcm://doc/name/a/B/f.txt tbcm://doc/name/a/g.TXT tbcm://doc/name/a/h.xml");
    EXPECT_EQ(Search("tbcm://doc/name/A", "*", 0), "");
    EXPECT_EQ(Search("tbcm://doc/name/Missing", "*", 1), "!ResolveDirectory.NotFound");

    Target file("tbcm://doc/name/A/B/f.txt");
    TBString hash;
    ASSERT_EQ(file.factory->GetHash(file.protocol, file.path, hash), 0u) << TBTestErrorId();
    EXPECT_EQ(TBTestUTF8(hash), TBTestDigestText("second bytes"));
    TBTime time;
    ASSERT_EQ(file.factory->GetLastModificationDate(file.protocol, file.path, time), 0u) << TBTestErrorId();
    EXPECT_LT(std::abs(TBTime::Now() - time), 600.0f);

    EXPECT_EQ(Exists("tbcm://doc/name/A/B/f.txt"), "1");
    EXPECT_EQ(Exists("tbcm://doc/name/A/B/missing.txt"), "0");
    u32 cached = 7;
    Target missing("tbcm://doc/name/A/B/missing.txt");
    EXPECT_EQ(missing.factory->IsStreamInCache(missing.protocol, missing.path, cached), 1u);
    EXPECT_EQ(cached, 0u);
    // Just resolved: the path is known without the server.
    EXPECT_EQ(file.factory->IsStreamInCache(file.protocol, file.path, cached), 0u) << TBTestErrorId();
    EXPECT_EQ(cached, 1u);
    u32 folder = 7;
    Target a("tbcm://doc/name/A");
    EXPECT_EQ(a.factory->IsFolder(a.protocol, a.path, folder), 0u);
    EXPECT_EQ(folder, 1u);
    Target none("tbcm://doc/name/None");
    EXPECT_EQ(none.factory->IsFolder(none.protocol, none.path, folder), 0u);
    EXPECT_EQ(folder, 0u);

    // Canonical names are the stored names; a folder has none.
    EXPECT_EQ(Canonical("tbcm://doc/name/a\\b//F.TXT"), "tbcm://doc/name/A/B/f.txt");
    EXPECT_EQ(Canonical("tbcm://doc/name/A/B"), "!ResolveFile.NotFound");
    // Bytes written to a folder's URL would replace its listing.
    EXPECT_EQ(WriteURL("tbcm://doc/name/A/B", "not a listing"), 1u);
    EXPECT_EQ(TBTestErrorId(), "ResolveFile.IsADirectory");
    EXPECT_EQ(Streams("tbcm://doc/name/A/B"), "tbcm://doc/name/A/B/f.txt");
    R<TBCMSession> session = Session();
    TBString const key = Folder(*session, u"A").ToString();
    std::string const byId = "tbcm://doc/id/" + TBTestUTF8(key);
    EXPECT_EQ(ReadURL(byId + "/b/F.TXT"), "second bytes");
    EXPECT_EQ(Canonical(byId + "\\b\\F.TXT"), byId + "/B/f.txt");
    EXPECT_EQ(Streams(byId), byId + "/g.TXT " + byId + "/h.xml");
    EXPECT_EQ(Canonical(byId), "!ResolveFile.NotFound");
    std::string const iteration = "tbcm://iter/" + TBTestDigestText("second bytes");
    EXPECT_EQ(Canonical(iteration + "/anything"), iteration + "/anything");
    EXPECT_EQ(ReadURL(iteration), "second bytes");
    EXPECT_EQ(ReadURL(iteration + "/anything"), "second bytes");

    // What the iteration form does not do.
    EXPECT_EQ(Streams(iteration), "!GetStreams.UnsupportedProtocol");
    EXPECT_EQ(Folders(iteration), "!GetFolders.UnsupportedProtocol");
    EXPECT_EQ(Search(iteration, "*", 3), "!Search.UnsupportedProtocol");
    EXPECT_EQ(Rename(iteration, "x"), "!Rename.IterationIsReadOnly");
    EXPECT_EQ(Delete(iteration), "!Delete.UnknwonProtocol");
    Target iter(iteration);
    EXPECT_EQ(iter.factory->GetHash(iter.protocol, iter.path, hash), 1u);
    EXPECT_EQ(TBTestErrorId(), "ExtractDataFromPath.UnknwonProtocol");
    EXPECT_EQ(Exists(iteration), "1");
    // An iteration's date is the one stored with it; a listing's iteration reads as a folder.
    TBTime stored;
    ASSERT_EQ(iter.factory->GetLastModificationDate(iter.protocol, iter.path, stored), 0u) << TBTestErrorId();
    EXPECT_TRUE(stored == time);
    TBCMIteration listing;
    ASSERT_EQ(session->GetOperators()->GetIteration(session->GetLocalWorkspace(), Folder(*session, u"A"),
                                                    listing, nullptr),
              0u);
    for (bool isListing : {true, false})
    {
        Target t(isListing ? "tbcm://iter/" + TBTestUTF8(listing.ToString()) : iteration);
        folder = 7;
        EXPECT_EQ(t.factory->IsFolder(t.protocol, t.path, folder), 0u);
        EXPECT_EQ(folder, isListing ? 1u : 0u);
    }
}

// Renames within and across folders, refusals that keep the entry, case-blind deletes.
TEST(TBStreamFactoryCMChild, DISABLED_Renames)
{
    ChildSetUp();
    ASSERT_EQ(WriteURL("tbcm://doc/name/P/Q/x.txt", "x"), 0u) << TBTestErrorId();
    ASSERT_EQ(WriteURL("tbcm://doc/name/P/Q/z.txt", "z"), 0u) << TBTestErrorId();

    EXPECT_EQ(Rename("tbcm://doc/name/P/Q/x.txt", "P/Q/y.txt"), "ok");
    EXPECT_EQ(Exists("tbcm://doc/name/P/Q/x.txt"), "0");
    EXPECT_EQ(ReadURL("tbcm://doc/name/P/Q/y.txt"), "x");
    // Parents spelled in other letter case are the same folder: one listing takes the change.
    EXPECT_EQ(Rename("tbcm://doc/name/P/Q/y.txt", "p/q/Y2.txt"), "ok");
    EXPECT_EQ(Streams("tbcm://doc/name/P/Q"), "tbcm://doc/name/P/Q/z.txt tbcm://doc/name/P/Q/Y2.txt");
    // A name already taken, and a new path without a last name: refused, nothing changes.
    EXPECT_EQ(Rename("tbcm://doc/name/P/Q/Y2.txt", "P/Q/Z.TXT"), "!Create.AlreadyExist");
    EXPECT_EQ(Rename("tbcm://doc/name/P/Q/Y2.txt", "P/"), "!Rename.InvalidOperation");
    EXPECT_EQ(Rename("tbcm://doc/name/P/Q/", "P/Q/k.txt"), "!Rename.InvalidOperation");
    EXPECT_EQ(Rename("tbcm://doc/name/P/Q/nothing.txt", "P/Q/k.txt"), "!Rename.NotFound");
    // A folder into itself or below itself would take the folder out of the tree.
    EXPECT_EQ(Rename("tbcm://doc/name/P", "P/Q/P"), "!Rename.InvalidOperation");
    EXPECT_EQ(Rename("tbcm://doc/name/p/q", "P/Q/R"), "!Rename.InvalidOperation");
    EXPECT_EQ(Rename("tbcm://doc/name/P", "p\\q\\P"), "!Rename.InvalidOperation");
    EXPECT_EQ(Folders("tbcm://doc/name/"), "tbcm://doc/name/P");
    EXPECT_EQ(Streams("tbcm://doc/name/P/Q"), "tbcm://doc/name/P/Q/z.txt tbcm://doc/name/P/Q/Y2.txt");
    EXPECT_EQ(ReadURL("tbcm://doc/name/P/Q/Y2.txt"), "x");
    EXPECT_EQ(ReadURL("tbcm://doc/name/P/Q/z.txt"), "z");
    // Across folders, the target's name taken: both listings as they were.
    ASSERT_EQ(WriteURL("tbcm://doc/name/P/w.txt", "w"), 0u) << TBTestErrorId();
    EXPECT_EQ(Rename("tbcm://doc/name/P/Q/Y2.txt", "P/W.txt"), "!Create.AlreadyExist");
    EXPECT_EQ(Streams("tbcm://doc/name/P"), "tbcm://doc/name/P/w.txt");
    EXPECT_EQ(Rename("tbcm://doc/name/P/Q/Y2.txt", "P/v.txt"), "ok");
    EXPECT_EQ(Streams("tbcm://doc/name/P"), "tbcm://doc/name/P/w.txt tbcm://doc/name/P/v.txt");
    EXPECT_EQ(Streams("tbcm://doc/name/P/Q"), "tbcm://doc/name/P/Q/z.txt");
    EXPECT_EQ(ReadURL("tbcm://doc/name/P/v.txt"), "x");

    // Deleting ignores letter case and takes the name only.
    EXPECT_EQ(Delete("tbcm://doc/name/p/V.TXT"), "ok");
    EXPECT_EQ(Exists("tbcm://doc/name/P/v.txt"), "0");
    EXPECT_EQ(Delete("tbcm://doc/name/P/v.txt"), "!Delete.NotFound");
    EXPECT_EQ(ReadURL("tbcm://iter/" + TBTestDigestText("x")), "x");
}

// A move across folders, then the end of the program without its end handlers: the move was
// committed by the rename itself.
TEST(TBStreamFactoryCMChild, DISABLED_MoveThenExit)
{
    ChildSetUp();
    ASSERT_EQ(WriteURL("tbcm://doc/name/M/one.txt", "moved"), 0u) << TBTestErrorId();
    ASSERT_EQ(WriteURL("tbcm://doc/name/N/other.txt", "other"), 0u) << TBTestErrorId();
    ASSERT_EQ(Rename("tbcm://doc/name/M/one.txt", "N/two.txt"), "ok");
    printf("MOVED\n");
    fflush(stdout);
    _exit(0);
}

TEST(TBStreamFactoryCMChild, DISABLED_AfterMove)
{
    ChildSetUp();
    EXPECT_EQ(ReadURL("tbcm://doc/name/N/two.txt"), "moved");
    EXPECT_EQ(Exists("tbcm://doc/name/M/one.txt"), "0");
}

// Iteration URLs: a write must name the digest of its bytes; the bytes are stored either way.
TEST(TBStreamFactoryCMChild, DISABLED_Iterations)
{
    ChildSetUp();
    std::string const right = TBTestDigestText("iteration bytes");
    EXPECT_EQ(WriteURL("tbcm://iter/" + right, "iteration bytes"), 0u) << TBTestErrorId();
    EXPECT_EQ(ReadURL("tbcm://iter/" + right), "iteration bytes");
    std::string upper = right;
    for (char& c : upper)
        c = char(toupper(c));
    std::string const other = TBTestDigestText("other bytes");
    // The keyed text of the right content is no digest text either.
    TBKey key;
    key.Generate();
    TBString keyText;
    key.ToString(keyText);
    std::string const keyed = TBTestUTF8(keyText) + "_" + other;
    for (std::string const& wrong :
         {upper, keyed, std::string("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")})
    {
        SCOPED_TRACE(wrong);
        EXPECT_EQ(WriteURL("tbcm://iter/" + wrong, "other bytes"), 1u);
        EXPECT_EQ(TBTestErrorId(), "Write.InvalidHash");
        EXPECT_EQ(TBTestErrorArg(1), other);
    }
    EXPECT_EQ(ReadURL("tbcm://iter/" + other), "other bytes");
    EXPECT_EQ(WriteURL("tbcm://iter/not-an-iteration", "x"), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.InvalidHash");
    EXPECT_EQ(ReadURL("tbcm://iter/not-an-iteration"), "!FromString");
}

// A document without content is not asked of the server.
TEST(TBStreamFactoryCMChild, DISABLED_NoContent)
{
    ChildSetUp();
    R<TBCMSession> session = Session();
    TBCMDocument document;
    ASSERT_EQ(session->GetOperators()->ResolveFile(session->GetLocalWorkspace(), TBString(u"E/empty.txt"),
                                                   document, TBCMDocument(), TBCMOperators::kModeCreate,
                                                   nullptr),
              0u)
        << TBTestErrorId();
    ASSERT_EQ(session->Commit(), 0u) << TBTestErrorId();
    EXPECT_EQ(Exists("tbcm://doc/name/E/empty.txt"), "1");
    EXPECT_EQ(ReadURL("tbcm://doc/name/E/empty.txt"), "!OpenRead.UnknownIteration");
    EXPECT_EQ(TBTestErrorArg(0), "tbcm://doc/name/E/empty.txt");
}

// A listing that names its own ancestor: the search ends, every name reported once per place.
TEST(TBStreamFactoryCMChild, DISABLED_SearchCycle)
{
    ChildSetUp();
    ASSERT_EQ(WriteURL("tbcm://doc/name/C/D/f.txt", "f"), 0u) << TBTestErrorId();
    R<TBCMSession> session = Session();
    TBCMOperators& operators = *session->GetOperators();
    TBString const workspace = session->GetLocalWorkspace();
    TBCMDocument const c = Folder(*session, u"C"), d = Folder(*session, u"C/D");
    TBCMDocument file;
    ASSERT_EQ(operators.ResolveFile(workspace, TBString(u"C/D/f.txt"), file, TBCMDocument(),
                                    TBCMOperators::kModeFind, nullptr),
              0u);
    auto listing = [&](TBCMDocument const& folder)
    {
        TBCMIteration iteration;
        TBCMDirectory directory;
        EXPECT_EQ(operators.GetIteration(workspace, folder, iteration, nullptr), 0u);
        EXPECT_EQ(operators.GetDirectory(iteration.GetDigest(), directory), 0u);
        return directory;
    };
    TBCMDirectory inD = listing(d);
    ASSERT_EQ(inD.Create(c, u"up"), 0u);
    ASSERT_EQ(operators.StoreDirectory(workspace, d, inD), 0u);
    // The same file listed a second time, in C.
    TBCMDirectory inC = listing(c);
    ASSERT_EQ(inC.Create(file, u"again.txt"), 0u);
    ASSERT_EQ(operators.StoreDirectory(workspace, c, inC), 0u);
    ASSERT_EQ(session->Commit(), 0u) << TBTestErrorId();

    EXPECT_EQ(Search("tbcm://doc/name/", "*", 3),
              "tbcm://doc/name/C tbcm://doc/name/C/D tbcm://doc/name/C/D/up tbcm://doc/name/C/D/f.txt "
              "tbcm://doc/name/C/again.txt");
    EXPECT_EQ(Search("tbcm://doc/name/C/D/up", "*.txt", 1),
              "tbcm://doc/name/C/D/up/D/f.txt tbcm://doc/name/C/D/up/again.txt");
}

// A tree deeper than the search goes: a record, not a stack overflow (with a lower limit, so
// that the tree is quick to make).
TEST(TBStreamFactoryCMChild, DISABLED_SearchDepth)
{
    ChildSetUp();
    int const limit = 8;
    TBStreamFactoryCM::SetSearchDepthLimitForTesting(limit);
    std::string path = "tbcm://doc/name/";
    for (int i = 0; i <= limit; i++)
        path += "d/";
    ASSERT_EQ(WriteURL(path + "deep.txt", "deep"), 0u) << TBTestErrorId();
    EXPECT_EQ(Search("tbcm://doc/name/", "*.txt", 1), "!_Search");
    EXPECT_EQ(Search("tbcm://doc/name/d", "*.txt", 1), "!_Search");
    // Two levels further down, the whole walk fits.
    EXPECT_EQ(Search("tbcm://doc/name/d/d", "*.txt", 1), path + "deep.txt");
    TBStreamFactoryCM::SetSearchDepthLimitForTesting(0);
}

TEST_F(TBStreamFactoryCMTest, EndToEnd)
{
    Scenario("EndToEnd");
}

TEST_F(TBStreamFactoryCMTest, Renames)
{
    Scenario("Renames");
}

TEST_F(TBStreamFactoryCMTest, MoveAcrossFoldersSurvivesTheProgram)
{
    std::string const output = Scenario("MoveThenExit", false);
    ASSERT_NE(output.find("MOVED\n"), std::string::npos) << output;
    Scenario("AfterMove");
}

TEST_F(TBStreamFactoryCMTest, Iterations)
{
    Scenario("Iterations");
}

TEST_F(TBStreamFactoryCMTest, DocumentWithoutContentAsksNothing)
{
    Scenario("NoContent");
    for (std::string const& line : m_server.Log())
        EXPECT_EQ(line.find("Iterations/" + std::string(64, '0')), std::string::npos) << line;
}

TEST_F(TBStreamFactoryCMTest, SearchEndsOnACycle)
{
    Scenario("SearchCycle");
}

TEST_F(TBStreamFactoryCMTest, SearchStopsAtItsDepth)
{
    Scenario("SearchDepth");
}

} // namespace TBStreamFactoryCMTests
