// The operators on an in-memory repository: path resolution and its caches, stores, the
// process-wide listing cache and the cross-reference file.
#include "TBCMOperators.h"
#include "TBCMTestBytes.h"
#include "TBCMTestRepository.h"
#include "TBStreamBufferConst.h"
#include "TBStreamTestSupport.h"
#include "TBTBigDico.h"

#include <gtest/gtest.h>

namespace
{
TBString const local(u"Local");

// A repository whose workspace "Local" has a root folder without content yet.
class TBCMOperatorsTest : public ::testing::Test
{
protected:
    // The listing cache belongs to the process and not to the operators, so listings left by an
    // earlier test would change the read counts that tests here compare.
    void SetUp() override
    {
        TBCMOperators::ClearDirectoryCacheForTesting();
        TBCMWorkspace workspace;
        workspace.name = local;
        workspace.root = TBCMDocument(GetNamedRootKey(), 1);
        repository.workspaceInfo["Local"] = workspace;
        repository.cacheDirectory = TBFilePath(TBTestString(dir.Path()));
        // Registered: no cross references unless a test asks for them.
        (void)repository.RegisterWorkspace(local);
        TBTestClearErrors();
    }
    void TearDown() override
    {
        TBCMOperators::ClearDirectoryCacheForTesting();
        TBTestClearErrors();
    }

    // Commits what the operators did and starts a new transaction.
    void Commit()
    {
        // An ASSERT in a helper leaves just the helper, so after a failed commit the test goes on
        // with the old transaction and without the Reset.
        ASSERT_EQ(repository.Commit(operators.GetTransaction()), 0u);
        operators.Reset(0);
    }

    // Hands back the failure count instead of expecting zero, since several tests need the store
    // to fail. A document can be created once; after that its content changes through SetDocument.
    u32 Content(TBCMDocument const& document, std::string const& bytes, bool create)
    {
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(bytes.data()), unsigned(bytes.size()));
        return create ? operators.CreateDocument(local, document, in)
                      : operators.SetDocument(local, document, in);
    }

    TBTestTempDir dir;
    TBCMTestRepository repository;
    // Built from the address of repository, so it has to be declared after it. Members are
    // destroyed in reverse order, which also keeps the repository and the temporary directory
    // alive until the operators are gone.
    TBCMOperators operators{R<TBCMRepository>(&repository)};
};
} // namespace

TEST_F(TBCMOperatorsTest, CreatingAPathMakesEveryFolderAndTheFile)
{
    // The path is input and output: it goes in with doubled and mixed separators and comes back
    // with single slashes, in the spelling of the listings.
    TBString path(u"Docs\\\\Sub//Report.TXT");
    TBCMDocument file;
    int cached = -1;
    ASSERT_EQ(operators.ResolveFile(local, path, file, TBCMDocument(), TBCMOperators::kModeCreate, &cached),
              0u);
    EXPECT_EQ(path, u"Docs/Sub/Report.TXT");
    EXPECT_EQ(cached, 0);
    EXPECT_TRUE(file.IsFile() && !file.IsNull());
    // The root's first listing, both folders with an empty first listing, the file without content.
    TBCMTransaction const& transaction = operators.GetTransaction();
    auto const& changes = transaction.changes.Get(local);
    // Four entries for one path: the root, Docs, Sub and the file. The file's iteration is null
    // because resolving creates the document but no content, which is what lets CreateDocument
    // accept it later.
    EXPECT_EQ(changes.GetCount(), 4);
    EXPECT_TRUE(changes.Get(file).IsNull());
    EXPECT_FALSE(changes.Get(TBCMDocument(GetNamedRootKey(), 1)).IsNull());
    Commit();

    // Again, in other letter cases and separators: the same document, now by listing.
    TBCMDocument again;
    path = u"/docs/SUB\\report.txt";
    ASSERT_EQ(operators.ResolveFile(local, path, again, TBCMDocument(), TBCMOperators::kModeFind, &cached),
              0u);
    EXPECT_TRUE(again == file);
    EXPECT_EQ(path, u"Docs/Sub/Report.TXT");
    // A third time from the path cache, without asking the repository.
    int const asked = repository.calls["GetDocument"];
    path = u"DOCS/sub/REPORT.txt";
    ASSERT_EQ(operators.ResolveFile(local, path, again, TBCMDocument(), TBCMOperators::kModeFind, &cached),
              0u);
    EXPECT_EQ(cached, 1);
    EXPECT_EQ(path, u"Docs/Sub/Report.TXT");
    EXPECT_EQ(repository.calls["GetDocument"], asked);

    TBCMDocument folder;
    TBString folderPath(u"docs\\sub");
    ASSERT_EQ(operators.ResolveDirectory(local, folderPath, folder, TBCMDocument(), TBCMOperators::kModeFind,
                                         nullptr),
              0u);
    EXPECT_EQ(folderPath, u"Docs/Sub");
    EXPECT_TRUE(folder.IsDirectory());
}

TEST_F(TBCMOperatorsTest, NamesOfTheWrongKindAndMissingNames)
{
    TBCMDocument file, folder;
    // The literal mode 0 creates what is missing, while 1 in the calls below just finds, as in the
    // other tests of this file.
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    Commit();
    // The id tells which step gave up. A missing or wrong folder part is reported by
    // ResolveDirectory even when a file was asked for, as for "B/f.txt". A folder in the file's
    // place is NotFound when finding but IsADirectory when creating, because the name is taken. A
    // file path ending in a slash has no file name, so even creating fails.
    struct Case
    {
        bool file;
        char16_t const* path;
        int mode;
        char const* id;
    } const cases[] = {
        {true, u"A", TBCMOperators::kModeFind, "ResolveFile.NotFound"},
        {true, u"A", TBCMOperators::kModeCreate, "ResolveFile.IsADirectory"},
        {true, u"A/missing", TBCMOperators::kModeFind, "ResolveFile.NotFound"},
        {true, u"A/", TBCMOperators::kModeFind, "ResolveFile.NotFound"},
        {true, u"A/", TBCMOperators::kModeCreate, "ResolveFile.NotFound"},
        {true, u"B/f.txt", TBCMOperators::kModeFind, "ResolveDirectory.NotFound"},
        {false, u"A/f.txt", TBCMOperators::kModeFind, "ResolveDirectory.IsAFile"},
        {false, u"A/f.txt", TBCMOperators::kModeCreate, "ResolveDirectory.IsAFile"},
        {false, u"A/f.txt/deeper", TBCMOperators::kModeCreate, "ResolveDirectory.IsAFile"},
    };
    // Also with both names in the path cache, which holds files and folders alike.
    for (bool warm : {false, true})
        for (Case const& c : cases)
        {
            std::string const what = TBTestUTF8(TBString(c.path)) + (warm ? " (cached)" : "");
            // Each round starts with an empty transaction and without cached paths; otherwise the
            // cold rounds would depend on the cases run before them.
            operators.Reset(0);
            if (warm)
            {
                ASSERT_EQ(
                    operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 1, nullptr), 0u);
                ASSERT_EQ(
                    operators.ResolveDirectory(local, TBString(u"A"), folder, TBCMDocument(), 1, nullptr),
                    0u);
            }
            TBTestClearErrors();
            TBCMDocument out;
            TBString path(c.path);
            u32 failed = c.file
                             ? operators.ResolveFile(local, path, out, TBCMDocument(), c.mode, nullptr)
                             : operators.ResolveDirectory(local, path, out, TBCMDocument(), c.mode, nullptr);
            EXPECT_EQ(failed, 1u) << what;
            EXPECT_EQ(TBTestErrorId(), c.id) << what;
            // A failed call leaves the caller's path as it was passed in, without partly corrected
            // spelling or separators.
            EXPECT_EQ(path, TBString(c.path));
            // Nothing was created on the way.
            EXPECT_EQ(operators.GetTransaction().changes.GetCount(), 0) << what;
        }
    // A failed read of a folder's iteration names the workspace and the path.
    operators.Reset(0);
    // Makes the next GetDocument fail. The call is reached because the Reset above dropped the
    // cached "A"; a cached path would be answered without it.
    repository.FailNth("GetDocument", 1);
    TBTestClearErrors();
    EXPECT_EQ(operators.ResolveDirectory(local, TBString(u"A"), folder, TBCMDocument(),
                                         TBCMOperators::kModeFind, nullptr),
              1u);
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    // Records are listed from the cause outwards: 0 is the repository's own failure, 1 is what
    // ResolveDirectory added to say where it happened.
    ASSERT_EQ(errors.GetCount(), 2);
    EXPECT_STREQ(errors[1].id, "ResolveDirectory");
    EXPECT_STREQ(errors[0].id, "GetDocument.Injected");
    ASSERT_EQ(errors[1].args.GetCount(), 2);
    EXPECT_EQ(TBTestUTF8(errors[1].args[0]), "Local");
    EXPECT_EQ(TBTestUTF8(errors[1].args[1]), "A");
}

TEST_F(TBCMOperatorsTest, AFolderPathEndingInASlashPrimesOnlyThatFolder)
{
    TBCMDocument file, folder;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    Commit();
    // The trailing slash must not leave an empty folder name in the prefix under which the entries
    // are cached.
    TBString path(u"A/");
    ASSERT_EQ(operators.ResolveDirectory(local, path, folder, TBCMDocument(), 1, nullptr), 0u);
    EXPECT_TRUE(folder.IsDirectory());
    // The folder's file is "A/f.txt": the root has no "f.txt".
    TBCMDocument found;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"a/F.TXT"), found, TBCMDocument(), 1, nullptr), 0u);
    EXPECT_TRUE(found == file);
    TBTestClearErrors();
    // Had priming put the entries under the wrong prefix, "f.txt" would now be found in the root.
    EXPECT_EQ(operators.ResolveFile(local, TBString(u"f.txt"), found, TBCMDocument(), 1, nullptr), 1u);
    EXPECT_EQ(TBTestErrorId(), "ResolveFile.NotFound");

    // A new file whose folder listing cannot be stored is not entered either.
    repository.writeFailAfter = 1;
    EXPECT_EQ(operators.ResolveFile(local, TBString(u"A/g.txt"), found, TBCMDocument(), 0, nullptr), 1u);
    // The new document would have a change entry of its own beside the folder's listing. With the
    // listing not stored, neither may stay, or a commit would keep a file that no folder names.
    EXPECT_EQ(operators.GetTransaction().changes.GetCount(), 0);
    TBTestClearErrors();
}

TEST_F(TBCMOperatorsTest, StoresAndTheirGraphs)
{
    TBCMDocument file;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"f.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    ASSERT_EQ(Content(file, "first", true), 0u);
    // Read from the open transaction, since nothing is committed yet. It is kept as the expected
    // ancestor of the second version.
    TBCMIteration first = operators.GetTransaction().changes.Get(local).Get(file);
    EXPECT_FALSE(first.IsNull());
    Commit();

    TBTestClearErrors();
    EXPECT_EQ(Content(file, "again", true), 1u);
    EXPECT_EQ(TBTestErrorId(), "CreateDocument.AlreadyExist");

    // The same bytes change nothing; others give a new version made from the old one.
    ASSERT_EQ(Content(file, "first", false), 0u);
    EXPECT_EQ(operators.GetTransaction().changes.GetCount(), 0);
    ASSERT_EQ(Content(file, "second", false), 0u);
    TBCMIteration second = operators.GetTransaction().changes.Get(local).Get(file);
    EXPECT_FALSE(second.GetDigest() == first.GetDigest());
    int relation = -1;
    // Relation 1 means that first is an ancestor of second, so SetDocument added an arc from the
    // old version to the new one.
    ASSERT_EQ(operators.GetTransaction().graphs.Get(file).GetRelation(first, second, relation), 0u);
    EXPECT_EQ(relation, 1);

    // No listing or workspace table has this key, so there is no current version to replace.
    TBCMDocument unknown(TBTestKey(77), 0);
    EXPECT_EQ(Content(unknown, "x", false), 1u);
    EXPECT_EQ(TBTestErrorId(), "SetDocument.UnknownDocument");

    // A failed store leaves the transaction as it was.
    Commit();
    // From here a write fails. The transaction must gain neither a change nor a graph, because
    // either one would refer to an iteration that was not stored.
    repository.writeFailAfter = 1;
    ASSERT_EQ(operators.GetTransaction().changes.GetCount(), 0);
    EXPECT_EQ(Content(file, "third", false), 1u);
    EXPECT_EQ(operators.GetTransaction().changes.GetCount(), 0);
    EXPECT_EQ(operators.GetTransaction().graphs.GetCount(), 0);
    TBTestClearErrors();
}

// Every workspace's root has the same key: the first listing of one workspace's root joins the
// graph that other workspaces' root listings made, and drops none of them.
TEST_F(TBCMOperatorsTest, AFirstRootListingKeepsTheRootGraphOfOtherWorkspaces)
{
    TBString const other(u"Other");
    TBCMWorkspace workspace;
    workspace.name = other;
    // The same document as the root of "Local". The two workspaces differ in the iteration they
    // hold for it, but graphs are looked up by the document's key and are therefore shared.
    workspace.root = TBCMDocument(GetNamedRootKey(), 1);
    repository.workspaceInfo["Other"] = workspace;
    (void)repository.RegisterWorkspace(other);
    TBCMDocument const root(GetNamedRootKey(), 1);
    TBCMDocument file;
    ASSERT_EQ(operators.ResolveFile(other, TBString(u"a.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    TBCMIteration const theirs = operators.GetTransaction().changes.Get(other).Get(root);
    Commit();

    ASSERT_EQ(operators.ResolveFile(local, TBString(u"b.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    TBCMIteration const mine = operators.GetTransaction().changes.Get(local).Get(root);
    // The listings name different files, a.txt and b.txt, so their iterations differ. If they were
    // equal, one node would satisfy both Contains checks below.
    ASSERT_FALSE(theirs.IsNull() || mine.IsNull() || theirs == mine);
    Commit();
    TBCMIterationGraph graph;
    ASSERT_EQ(repository.GetIterationGraph(GetNamedRootKey(), graph), 0u);
    EXPECT_TRUE(graph.Contains(theirs));
    EXPECT_TRUE(graph.Contains(mine));

    // A new folder below starts a graph of its own.
    TBCMDocument folder;
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"New"), folder, TBCMDocument(), 0, nullptr), 0u);
    // A new folder has a key of its own and no earlier versions, so its graph is the single node
    // of its first listing.
    EXPECT_EQ(operators.GetTransaction().graphs.Get(folder).GetNodes().GetCount(), 1);
}

TEST_F(TBCMOperatorsTest, AStoredListingEmptiesThePathCache)
{
    TBCMDocument file, folder;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    Commit();
    int cached = 0;
    // Resolved twice: the first call may still go through the listings, the second has to come
    // from the path cache, which cached confirms.
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 1, &cached), 0u);
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 1, &cached), 0u);
    EXPECT_EQ(cached, 1);
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"A"), folder, TBCMDocument(), 1, nullptr), 0u);
    TBCMDirectory listing;
    // Replaces the listing of "A" by an empty one. The cached "A/f.txt" is wrong from this moment,
    // so the next lookup must go back to the listings, as the risen GetDocument count shows.
    ASSERT_EQ(operators.StoreDirectory(local, folder, listing), 0u);
    int const asked = repository.calls["GetDocument"];
    TBTestClearErrors();
    EXPECT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 1, &cached), 1u);
    EXPECT_EQ(TBTestErrorId(), "ResolveFile.NotFound");
    EXPECT_GT(repository.calls["GetDocument"], asked);
}

TEST_F(TBCMOperatorsTest, TheListingCacheKeepsTheMostRecentlyUsed)
{
    std::vector<TBCryptoSHA256> digests;
    for (int i = 0; i < 130; i++)
    {
        TBCMDirectory listing;
        // Every listing holds one file "f" with another key, from 1 to 130. That makes the bytes
        // differ, and with them the digests by which the cache finds its entries.
        ASSERT_EQ(listing.Create(TBCMDocument(TBTestKey(u32(i + 1)), 0), TBString(u"f")), 0u);
        TBStreamBufferMemory bytes;
        ASSERT_EQ(listing.Stream(bytes), 0u);
        // Streaming leaves the position at the end, so without this the store would read no bytes.
        ASSERT_EQ(bytes.SetPos64(0), 0u);
        TBCMIteration iteration;
        ASSERT_EQ(repository.StoreIteration(bytes, TBString(), TBTime(), iteration, false), 0u);
        digests.push_back(iteration.GetDigest());
    }
    TBCMDirectory out;
    for (TBCryptoSHA256 const& digest : digests)
        ASSERT_EQ(operators.GetDirectory(digest, out), 0u);
    // Of 130 listings read in order one had to go, so 129 remain and digests[0], the least
    // recently used, is missing.
    EXPECT_EQ(TBCMOperators::GetDirectoryCacheCountForTesting(), 129);
    // The second is still there and costs nothing; the first was evicted and is read again.
    int const reads = repository.calls["OpenRead"];
    // A hit leaves the OpenRead count alone. The listing at index 1 was made with key 2, and it is
    // found as "F" because names are compared without letter case.
    ASSERT_EQ(operators.GetDirectory(digests[1], out), 0u);
    EXPECT_EQ(repository.calls["OpenRead"], reads);
    EXPECT_TRUE(out.GetDocument(TBString(u"F")) == TBCMDocument(TBTestKey(2), 0));
    ASSERT_EQ(operators.GetDirectory(digests[0], out), 0u);
    EXPECT_EQ(repository.calls["OpenRead"], reads + 1);
    // Reading the evicted listing again pushes another one out, so the count does not grow.
    EXPECT_EQ(TBCMOperators::GetDirectoryCacheCountForTesting(), 129);
}

TEST_F(TBCMOperatorsTest, CrossReferencesOfAnUnregisteredWorkspace)
{
    TBCMWorkspace other = repository.workspaceInfo["Local"];
    // The slash in the name must not become a folder on disk: the file is called "ann-Private" and
    // lies directly in XRef.
    other.name = u"ann/Private";
    repository.workspaceInfo["ann/Private"] = other;
    TBString const workspace(u"ann/Private");
    TBCMDocument file, folder;
    ASSERT_EQ(operators.ResolveFile(workspace, TBString(u"Dir/file.txt"), file, TBCMDocument(), 0, nullptr),
              0u);
    ASSERT_EQ(repository.Commit(operators.GetTransaction()), 0u);
    operators.Reset(0);
    // Resolving the folder primes it, which writes its entries' parent into the file.
    ASSERT_EQ(operators.ResolveDirectory(workspace, TBString(u"dir"), folder, TBCMDocument(), 1, nullptr),
              0u);
    TBFilePath const path = operators.GetXRefPath(workspace);
    EXPECT_EQ(TBTestUTF8(path), dir.Path() + "/XRef/ann-Private");
    TBTBigDico<TBCMDocument, TBCMDocument> xref;
    ASSERT_EQ(xref.Open(path), 0u);
    TBCMDocument parent;
    // Get returns failures and reports through found whether the key exists, so a missing entry is
    // not an error and needs its own check.
    u32 found = 0;
    ASSERT_EQ(xref.Get(file, parent, found), 0u);
    EXPECT_EQ(found, 1u);
    EXPECT_TRUE(parent == folder);
    ASSERT_EQ(xref.Close(), 0u);
    // Opening the file takes a lock on its path, and Close has to give it back. A count left above
    // 0 would mean that somebody still holds the file.
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(path), 0);

    // The registered workspace keeps none.
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"dir"), folder, TBCMDocument(), 0, nullptr), 0u);
    EXPECT_FALSE(operators.GetXRefPath(local).IsFile());
}

TEST_F(TBCMOperatorsTest, PrimingStaysUnderTheRootThatWasUsed)
{
    TBCMDocument file, folder, inner;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"Sub/Inner/g.txt"), file, TBCMDocument(), 0, nullptr),
              0u);
    Commit();
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"Sub"), folder, TBCMDocument(), 1, nullptr), 0u);
    // Drops the paths cached under the workspace's root, so that what is found next was primed
    // with "Sub" as the base.
    operators.Reset(0);
    // From "Sub" as the base, "Inner" is primed with its entries...
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"Inner"), inner, folder, 1, nullptr), 0u);
    TBCMDocument found;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"Inner/g.txt"), found, folder, 1, nullptr), 0u);
    EXPECT_TRUE(found == file);
    // ...which the workspace's own root does not have.
    TBTestClearErrors();
    // The path text is the same and the base is not. Cached paths must therefore be told apart by
    // their starting folder, or the entry primed under "Sub" would answer here. The missing folder
    // is noticed first, hence the id of ResolveDirectory.
    EXPECT_EQ(operators.ResolveFile(local, TBString(u"Inner/g.txt"), found, TBCMDocument(), 1, nullptr), 1u);
    EXPECT_EQ(TBTestErrorId(), "ResolveDirectory.NotFound");
}

namespace
{
TBString const mine(u"Mine");
TBString const shared(u"Shared");

// Two workspaces over one repository: "Shared" (anyone may import into it) and "Mine", a copy
// of it taken after the common start. Neither is registered, so both keep cross references.
class TBCMImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBCMOperators::ClearDirectoryCacheForTesting();
        for (TBString const* name : {&mine, &shared})
        {
            TBCMWorkspace workspace;
            workspace.name = *name;
            workspace.root = TBCMDocument(GetNamedRootKey(), 1);
            // Import checks the target's owner, so the flag and the user name set here decide
            // which imports are allowed.
            workspace.shared = name == &shared ? 1 : 0;
            workspace.user = u"tester";
            repository.workspaceInfo[TBCMTestRepository::Utf8(*name)] = workspace;
        }
        repository.cacheDirectory = TBFilePath(TBTestString(dir.Path()));
        a = Write(shared, u"Dir/a.txt", "a1");
        // Copies the table of documents and their iterations after the first write. Both
        // workspaces now hold the same documents in the same versions, and whatever a test writes
        // later branches off from this common start.
        repository.workspaces["Mine"] = repository.workspaces["Shared"];
        ASSERT_EQ(operators.ResolveDirectory(shared, TBString(u"Dir"), folder, TBCMDocument(), 1, nullptr),
                  0u);
        TBTestClearErrors();
    }
    void TearDown() override
    {
        TBCMOperators::ClearDirectoryCacheForTesting();
        TBTestClearErrors();
    }

    // Creates or changes a file in a workspace and commits it.
    TBCMDocument Write(TBString const& workspace, char16_t const* path, std::string const& bytes)
    {
        TBCMDocument file;
        EXPECT_EQ(operators.ResolveFile(workspace, TBString(path), file, TBCMDocument(), 0, nullptr), 0u);
        TBCMIteration current;
        // A null iteration means that the file was just made or never filled. This picks the call,
        // because CreateDocument refuses a document that already has content.
        EXPECT_EQ(operators.GetIteration(workspace, file, current, nullptr), 0u);
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(bytes.data()), unsigned(bytes.size()));
        EXPECT_EQ(current.IsNull() ? operators.CreateDocument(workspace, file, in)
                                   : operators.SetDocument(workspace, file, in),
                  0u);
        EXPECT_EQ(repository.Commit(operators.GetTransaction()), 0u);
        operators.Reset(0);
        return file;
    }

    // Reads the repository's committed table directly, so changes still waiting in the operators'
    // transaction do not show.
    TBCMIteration In(std::string const& workspace, TBCMDocument const& document)
    {
        return repository.workspaces[workspace].Get(document);
    }

    // "type:name" per operation, with the name the document has in the listing of folder in
    // the workspace (after the import's transaction, if any).
    std::string Report(TBTList<TBCMOperators::Operation> const& operations)
    {
        // Indexed by the operation's type, so the order of these words has to match the order of
        // the Op values.
        static char const* const types[] = {"added", "removed", "modified", "conflict", "cycle"};
        std::string text;
        for (i32 i = 0; i < operations.GetCount(); i++)
        {
            std::string name = "?";
            // The names come from the map that each test fills beforehand. A document missing
            // there is reported as "?", which makes an unexpected operation visible in the
            // comparison.
            for (auto const& [known, document] : names)
                if (document == operations[i].document)
                    name = known;
            text += std::string(i ? " " : "") + types[operations[i].type] + ":" + name;
        }
        return text;
    }

    TBTestTempDir dir;
    TBCMTestRepository repository;
    TBCMOperators operators{R<TBCMRepository>(&repository)};
    TBCMDocument a, folder;
    std::map<std::string, TBCMDocument> names;
};
} // namespace

TEST_F(TBCMImportTest, EqualWorkspacesGiveNothing)
{
    TBTList<TBCMOperators::Operation> operations;
    ASSERT_EQ(operators.Import(mine, shared, operations, false), 0u);
    EXPECT_EQ(operations.GetCount(), 0);
    EXPECT_EQ(operators.GetTransaction().changes.GetCount(), 0);
}

TEST_F(TBCMImportTest, FilesAheadTheTargetLacksAndConflicts)
{
    names = {{"a", a}};
    // Mine advances a.txt: a fast-forward.
    Write(mine, u"Dir/a.txt", "a2");
    TBTList<TBCMOperators::Operation> operations;
    ASSERT_EQ(operators.Import(mine, shared, operations, false), 0u);
    EXPECT_EQ(Report(operations), "modified:a");
    // A fast-forward makes no new version: the target simply takes over the source's iteration.
    EXPECT_TRUE(operators.GetTransaction().changes.Get(shared).Get(a) == In("Mine", a));
    // The import is dropped without a commit, so Shared still holds a1. The next write then makes
    // a3 a sibling of a2, and neither is an ancestor of the other.
    operators.Reset(0);

    // Both advance it: a conflict, and the target keeps its own.
    Write(shared, u"Dir/a.txt", "a3");
    operations.RemoveAll();
    ASSERT_EQ(operators.Import(mine, shared, operations, false), 0u);
    EXPECT_EQ(Report(operations), "conflict:a");
    EXPECT_EQ(operators.GetTransaction().changes.GetCount(), 0);
    EXPECT_EQ(operations[0].comment.GetLength(), 0);
}

TEST_F(TBCMImportTest, AFileOnlyTheSourceHas)
{
    // A new file in the root: the root's listing is ahead, the file is new to the target.
    TBCMDocument b = Write(mine, u"b.txt", "b1");
    names = {{"b", b}};
    // The simulation runs first, while nothing has been changed. The Reset at the start of each
    // round drops the transaction of the round before.
    for (int mode : {1, 0})
    {
        operators.Reset(mode);
        TBTList<TBCMOperators::Operation> operations;
        ASSERT_EQ(operators.Import(mine, shared, operations, false), 0u);
        // The root's comparison reports b as added; a simulation also reports the file itself.
        EXPECT_EQ(Report(operations), mode == 1 ? "added:b modified:b" : "added:b") << mode;
        // Holds in both modes: a simulation fills its transaction as well, and it is the commit
        // that writes nothing for it.
        EXPECT_TRUE(operators.GetTransaction().changes.Get(shared).Get(b) == In("Mine", b));
    }
}

TEST_F(TBCMImportTest, DivergedFoldersMergeAgainstTheirCommonVersion)
{
    TBCMDocument l = Write(mine, u"Dir/l.txt", "l1");
    TBCMDocument s = Write(shared, u"Dir/s.txt", "s1");
    names = {{"l", l}, {"s", s}};
    // Both folder versions are taken before the import, to be recognised later as the parents of
    // the merged one.
    TBCMIteration const ours = In("Mine", folder), theirs = In("Shared", folder);
    TBTList<TBCMOperators::Operation> operations;
    ASSERT_EQ(operators.Import(mine, shared, operations, false), 0u);
    // Only l is new to the target. It already has s, and the merged listing itself is not reported
    // as an operation.
    EXPECT_EQ(Report(operations), "added:l");
    TBCMTransaction const& transaction = operators.GetTransaction();
    TBCMIteration const merged = transaction.changes.Get(shared).Get(folder);
    TBCMDirectory listing;
    ASSERT_EQ(operators.LoadDirectory(merged.GetDigest(), listing), 0u);
    EXPECT_TRUE(listing.GetDocument(TBString(u"l.TXT")) == l);
    EXPECT_TRUE(listing.GetDocument(TBString(u"S.txt")) == s);
    EXPECT_TRUE(listing.GetDocument(TBString(u"a.txt")) == a);
    TBCMIterationGraph::Node const& node = transaction.graphs.Get(folder).GetNodes().Get(merged);
    // The merged listing descends from both sides. Later comparisons thus find either old version
    // among its ancestors and see no new divergence.
    ASSERT_EQ(node.parents.GetCount(), 2);
    EXPECT_TRUE(node.parents.Contains(ours) && node.parents.Contains(theirs));
    EXPECT_TRUE(transaction.changes.Get(shared).Get(l) == In("Mine", l));
}

TEST_F(TBCMImportTest, BothSidesAddingOneNameIsAConflict)
{
    // The two names differ in letter case alone and belong to two different documents, so a merged
    // listing could not hold both.
    Write(mine, u"Dir/x.txt", "mine");
    Write(shared, u"Dir/X.TXT", "theirs");
    names = {{"dir", folder}};
    TBTList<TBCMOperators::Operation> operations;
    ASSERT_EQ(operators.Import(mine, shared, operations, false), 0u);
    // The conflict is reported for the folder, since it is the folder's listing that cannot be
    // merged. The target keeps the listing it has.
    EXPECT_EQ(Report(operations), "conflict:dir");
    EXPECT_NE(operations[0].message.GetLength(), 0);
    EXPECT_FALSE(operators.GetTransaction().changes.Get(shared).Contains(folder));
    TBTestClearErrors();
}

TEST_F(TBCMImportTest, ASimulationWritesNothing)
{
    Write(mine, u"Dir/l.txt", "l1");
    Write(mine, u"Dir/a.txt", "a2");
    Write(shared, u"Dir/s.txt", "s1");
    // Copied after the preparing writes, so that any difference found below comes from the import
    // or the commit.
    auto const items = repository.items;
    auto const tables = repository.workspaces.size();
    size_t const writes = repository.writes.size();
    operators.Reset(1);
    TBTList<TBCMOperators::Operation> operations;
    ASSERT_EQ(operators.Import(mine, shared, operations, false), 0u);
    EXPECT_GE(operations.GetCount(), 2);
    // Committing a simulation succeeds without writing. The import had a merge and a changed file
    // to handle, so there was something to write.
    ASSERT_EQ(repository.Commit(operators.GetTransaction()), 0u);
    EXPECT_EQ(repository.writes.size(), writes);
    EXPECT_TRUE(repository.items == items);
    EXPECT_EQ(repository.workspaces.size(), tables);
}

TEST_F(TBCMImportTest, OnlyTheOwnerOrTheLockerMayImport)
{
    repository.workspaceInfo["Mine"].user = u"someone";
    TBTList<TBCMOperators::Operation> operations;
    // The second workspace is the target, and its owner counts: "Mine" now belongs to another user
    // and is not shared. The record names that owner as its argument 2.
    EXPECT_EQ(operators.Import(shared, mine, operations, false), 1u);
    EXPECT_EQ(TBTestErrorId(), "Import.AccesDenied");
    EXPECT_EQ(TBTestErrorArg(2), "someone");
    operators.Reset(0);
    repository.workspaceInfo["Mine"].user = u"tester";
    // The user is the owner again, but the lock is held under key 6 while this session has key 5,
    // so the import is still refused.
    repository.sessionKey = TBTestKey(5);
    repository.lockerKey = TBTestKey(6);
    EXPECT_EQ(operators.Import(shared, mine, operations, false), 1u);
    EXPECT_EQ(TBTestErrorId(), "Import.AccesDenied");
    // A simulation asks nobody.
    operators.Reset(1);
    EXPECT_EQ(operators.Import(shared, mine, operations, false), 0u);
}

TEST_F(TBCMImportTest, ReadablePathsFromTheCrossReferences)
{
    TBCMDocument l = Write(mine, u"Dir/l.txt", "l1");
    // Resolving the folder and the root writes their entries' parents (a resolution from the
    // path cache writes nothing, hence this order).
    TBCMDocument root;
    ASSERT_EQ(operators.ResolveDirectory(mine, TBString(u"Dir"), folder, TBCMDocument(), 1, nullptr), 0u);
    ASSERT_EQ(operators.ResolveDirectory(mine, TBString(u"/"), root, TBCMDocument(), 1, nullptr), 0u);
    TBString path;
    ASSERT_EQ(operators.BuildPath(mine, l, path), 0u);
    EXPECT_EQ(path, u"tbcm://doc/name/Dir/l.txt");
    TBCMDocument stranger(TBTestKey(42), 0);
    ASSERT_EQ(operators.BuildPath(mine, stranger, path), 0u);
    // A document without a recorded parent is no failure: the path falls back to the form that
    // carries its ID.
    EXPECT_EQ(path, TBString(u"tbcm://doc/id/") + stranger.ToString());

    // An import with paths: the target does not know l.txt yet, the source does.
    Write(shared, u"Dir/s.txt", "s1");
    TBTList<TBCMOperators::Operation> operations;
    // The last argument asks for readable paths. Both sides added a file to Dir, so this is a
    // merge, and the new l.txt is its one operation.
    ASSERT_EQ(operators.Import(mine, shared, operations, true), 0u);
    ASSERT_EQ(operations.GetCount(), 1);
    EXPECT_EQ(operations[0].path, u"tbcm://doc/name/Dir/l.txt");

    // A failure half-way through a climb leaves the file free for the next open.
    repository.FailNth("GetDocument", 1);
    EXPECT_EQ(operators.BuildPath(mine, l, path), 1u);
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(operators.GetXRefPath(mine)), 0);
    ASSERT_EQ(operators.BuildPath(mine, l, path), 0u);
    EXPECT_EQ(path, u"tbcm://doc/name/Dir/l.txt");
}

TEST_F(TBCMImportTest, ACrossReferenceLoopEndsWithARecord)
{
    // Two folders listing each other, and the file saying so.
    TBCMDocument x, y;
    ASSERT_EQ(operators.ResolveDirectory(mine, TBString(u"X/Y"), y, TBCMDocument(), 0, nullptr), 0u);
    ASSERT_EQ(operators.ResolveDirectory(mine, TBString(u"X"), x, TBCMDocument(), 0, nullptr), 0u);
    TBCMDirectory listing;
    // Y now lists X while X still lists Y, which makes the loop part of the listings and not just
    // of the file.
    ASSERT_EQ(listing.Create(x, TBString(u"X")), 0u);
    ASSERT_EQ(operators.StoreDirectory(mine, y, listing), 0u);
    ASSERT_EQ(repository.Commit(operators.GetTransaction()), 0u);
    operators.Reset(0);
    ASSERT_EQ(operators.ResolveDirectory(mine, TBString(u"X/Y"), y, TBCMDocument(), 1, nullptr), 0u);
    {
        TBTBigDico<TBCMDocument, TBCMDocument> xref;
        ASSERT_EQ(xref.Open(operators.GetXRefPath(mine)), 0u);
        ASSERT_EQ(xref.Set(x, y), 0u);
        ASSERT_EQ(xref.Close(), 0u);
    }
    TBString path;
    TBTestClearErrors();
    EXPECT_EQ(operators.BuildPath(mine, y, path), 1u);
    EXPECT_EQ(TBTestErrorId(), "BuildPath.Cycle");
    // Giving up on the loop must release the file just like a normal end.
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(operators.GetXRefPath(mine)), 0);
}

TEST(TBCMOperators, FilterDoublesKeepsTheAddedOne)
{
    TBCMTestRepository repository;
    TBCMOperators operators{R<TBCMRepository>(&repository)};
    typedef TBCMOperators::Operation Operation;
    // The number n becomes the document's key, so the survivors can be told apart even when their
    // paths are equal.
    auto make = [](Operation::Op type, char16_t const* path, u32 n)
    {
        Operation operation;
        operation.type = type;
        operation.path = path;
        operation.document = TBCMDocument(TBTestKey(n), 0);
        return operation;
    };
    // For one path an added operation displaces a modified one, whichever comes first, and the
    // survivors keep their order. In the third case 1 stands for p and 4 for q, so 2 and 3 go. Two
    // removed operations on one path both stay.
    struct Case
    {
        std::vector<Operation> in;
        std::vector<u32> kept; // documents left, in order
    } const cases[] = {
        {{make(Operation::modified, u"p", 1), make(Operation::added, u"p", 2),
          make(Operation::removed, u"q", 3)},
         {2, 3}},
        {{make(Operation::added, u"p", 1), make(Operation::modified, u"p", 2)}, {1}},
        {{make(Operation::added, u"p", 1), make(Operation::modified, u"q", 2),
          make(Operation::modified, u"p", 3), make(Operation::added, u"q", 4)},
         {1, 4}},
        {{make(Operation::removed, u"p", 1), make(Operation::removed, u"p", 2)}, {1, 2}},
    };
    for (Case const& c : cases)
    {
        TBTList<Operation> operations;
        for (Operation const& operation : c.in)
            operations.Add(operation);
        ASSERT_EQ(operators.FilterDoubles(operations), 0u);
        // The sizes must agree before the loop, which reads operations by the indexes of kept.
        ASSERT_EQ(size_t(operations.GetCount()), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); i++)
            EXPECT_TRUE(operations[i32(i)].document == TBCMDocument(TBTestKey(c.kept[i]), 0)) << i;
    }
    TBTList<Operation> operations;
    operations.Add(make(Operation::added, u"p", 1));
    // An operation without a path cannot be compared by path, so the call fails, and the list
    // keeps both of its entries.
    operations.Add(make(Operation::added, u"", 2));
    TBTestClearErrors();
    EXPECT_EQ(operators.FilterDoubles(operations), 1u);
    EXPECT_EQ(TBTestErrorId(), "FilterDoubles.OperationWithNullString");
    EXPECT_EQ(operations.GetCount(), 2);
    TBTestClearErrors();
}
