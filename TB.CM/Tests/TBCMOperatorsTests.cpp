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
        ASSERT_EQ(repository.Commit(operators.GetTransaction()), 0u);
        operators.Reset(0);
    }

    u32 Content(TBCMDocument const& document, std::string const& bytes, bool create)
    {
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(bytes.data()), unsigned(bytes.size()));
        return create ? operators.CreateDocument(local, document, in) : operators.SetDocument(local, document, in);
    }

    TBTestTempDir dir;
    TBCMTestRepository repository;
    TBCMOperators operators{R<TBCMRepository>(&repository)};
};
} // namespace

TEST_F(TBCMOperatorsTest, CreatingAPathMakesEveryFolderAndTheFile)
{
    TBString path(u"Docs\\\\Sub//Report.TXT");
    TBCMDocument file;
    int cached = -1;
    ASSERT_EQ(operators.ResolveFile(local, path, file, TBCMDocument(), TBCMOperators::ModeCreate, &cached), 0u);
    EXPECT_EQ(path, u"Docs/Sub/Report.TXT");
    EXPECT_EQ(cached, 0);
    EXPECT_TRUE(file.IsFile() && !file.IsNull());
    // The root's first listing, both folders with an empty first listing, the file without content.
    TBCMTransaction const& transaction = operators.GetTransaction();
    auto const& changes = transaction.changes.Get(local);
    EXPECT_EQ(changes.GetCount(), 4);
    EXPECT_TRUE(changes.Get(file).IsNull());
    EXPECT_FALSE(changes.Get(TBCMDocument(GetNamedRootKey(), 1)).IsNull());
    Commit();

    // Again, in other letter cases and separators: the same document, now by listing.
    TBCMDocument again;
    path = u"/docs/SUB\\report.txt";
    ASSERT_EQ(operators.ResolveFile(local, path, again, TBCMDocument(), TBCMOperators::ModeFind, &cached), 0u);
    EXPECT_TRUE(again == file);
    EXPECT_EQ(path, u"Docs/Sub/Report.TXT");
    // A third time from the path cache, without asking the repository.
    int const asked = repository.calls["GetDocument"];
    path = u"DOCS/sub/REPORT.txt";
    ASSERT_EQ(operators.ResolveFile(local, path, again, TBCMDocument(), TBCMOperators::ModeFind, &cached), 0u);
    EXPECT_EQ(cached, 1);
    EXPECT_EQ(path, u"Docs/Sub/Report.TXT");
    EXPECT_EQ(repository.calls["GetDocument"], asked);

    TBCMDocument folder;
    TBString folderPath(u"docs\\sub");
    ASSERT_EQ(operators.ResolveDirectory(local, folderPath, folder, TBCMDocument(), TBCMOperators::ModeFind, nullptr), 0u);
    EXPECT_EQ(folderPath, u"Docs/Sub");
    EXPECT_TRUE(folder.IsDirectory());
}

TEST_F(TBCMOperatorsTest, NamesOfTheWrongKindAndMissingNames)
{
    TBCMDocument file, folder;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    Commit();
    struct Case
    {
        bool file;
        char16_t const* path;
        int mode;
        char const* id;
    } const cases[] = {
        {true, u"A", TBCMOperators::ModeFind, "ResolveFile.NotFound"},
        {true, u"A", TBCMOperators::ModeCreate, "ResolveFile.IsADirectory"},
        {true, u"A/missing", TBCMOperators::ModeFind, "ResolveFile.NotFound"},
        {true, u"A/", TBCMOperators::ModeFind, "ResolveFile.NotFound"},
        {true, u"A/", TBCMOperators::ModeCreate, "ResolveFile.NotFound"},
        {true, u"B/f.txt", TBCMOperators::ModeFind, "ResolveDirectory.NotFound"},
        {false, u"A/f.txt", TBCMOperators::ModeFind, "ResolveDirectory.IsAFile"},
        {false, u"A/f.txt", TBCMOperators::ModeCreate, "ResolveDirectory.IsAFile"},
        {false, u"A/f.txt/deeper", TBCMOperators::ModeCreate, "ResolveDirectory.IsAFile"},
    };
    for (Case const& c : cases)
    {
        operators.Reset(0);
        TBTestClearErrors();
        TBCMDocument out;
        TBString path(c.path);
        u32 failed = c.file ? operators.ResolveFile(local, path, out, TBCMDocument(), c.mode, nullptr)
                            : operators.ResolveDirectory(local, path, out, TBCMDocument(), c.mode, nullptr);
        EXPECT_EQ(failed, 1u) << TBTestUTF8(TBString(c.path));
        EXPECT_EQ(TBTestErrorId(), c.id) << TBTestUTF8(TBString(c.path));
        EXPECT_EQ(path, TBString(c.path));
        // Nothing was created on the way.
        EXPECT_EQ(operators.GetTransaction().changes.GetCount(), 0) << TBTestUTF8(TBString(c.path));
    }
    // A failed read of a folder's iteration names the workspace and the path.
    operators.Reset(0);
    repository.FailNth("GetDocument", 1);
    TBTestClearErrors();
    EXPECT_EQ(operators.ResolveDirectory(local, TBString(u"A"), folder, TBCMDocument(), TBCMOperators::ModeFind, nullptr),
              1u);
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    ASSERT_EQ(errors.GetCount(), 2);
    EXPECT_STREQ(errors[1].id, "ResolveDirectory");
    EXPECT_STREQ(errors[0].id, "GetDocument.Injected");
    ASSERT_EQ(errors[1].args.GetCount(), 2);
    EXPECT_EQ(TBTestUTF8(errors[1].args[0]), "Local");
    EXPECT_EQ(TBTestUTF8(errors[1].args[1]), "A");
}

TEST_F(TBCMOperatorsTest, StoresAndTheirGraphs)
{
    TBCMDocument file;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"f.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    ASSERT_EQ(Content(file, "first", true), 0u);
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
    ASSERT_EQ(operators.GetTransaction().graphs.Get(file).GetRelation(first, second, relation), 0u);
    EXPECT_EQ(relation, 1);

    TBCMDocument unknown(TBTestKey(77), 0);
    EXPECT_EQ(Content(unknown, "x", false), 1u);
    EXPECT_EQ(TBTestErrorId(), "SetDocument.UnknownDocument");

    // A failed store leaves the transaction as it was.
    Commit();
    repository.writeFailAfter = 1;
    ASSERT_EQ(operators.GetTransaction().changes.GetCount(), 0);
    EXPECT_EQ(Content(file, "third", false), 1u);
    EXPECT_EQ(operators.GetTransaction().changes.GetCount(), 0);
    EXPECT_EQ(operators.GetTransaction().graphs.GetCount(), 0);
    TBTestClearErrors();
}

TEST_F(TBCMOperatorsTest, AStoredListingEmptiesThePathCache)
{
    TBCMDocument file, folder;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    Commit();
    int cached = 0;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 1, &cached), 0u);
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"A/f.txt"), file, TBCMDocument(), 1, &cached), 0u);
    EXPECT_EQ(cached, 1);
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"A"), folder, TBCMDocument(), 1, nullptr), 0u);
    TBCMDirectory listing;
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
        ASSERT_EQ(listing.Create(TBCMDocument(TBTestKey(u32(i + 1)), 0), TBString(u"f")), 0u);
        TBStreamBufferMemory bytes;
        ASSERT_EQ(listing.Stream(bytes), 0u);
        ASSERT_EQ(bytes.SetPos64(0), 0u);
        TBCMIteration iteration;
        ASSERT_EQ(repository.StoreIteration(bytes, TBString(), TBTime(), iteration, false), 0u);
        digests.push_back(iteration.GetDigest());
    }
    TBCMDirectory out;
    for (TBCryptoSHA256 const& digest : digests)
        ASSERT_EQ(operators.GetDirectory(digest, out), 0u);
    EXPECT_EQ(TBCMOperators::GetDirectoryCacheCountForTesting(), 129);
    // The second is still there and costs nothing; the first was evicted and is read again.
    int const reads = repository.calls["OpenRead"];
    ASSERT_EQ(operators.GetDirectory(digests[1], out), 0u);
    EXPECT_EQ(repository.calls["OpenRead"], reads);
    EXPECT_TRUE(out.GetDocument(TBString(u"F")) == TBCMDocument(TBTestKey(2), 0));
    ASSERT_EQ(operators.GetDirectory(digests[0], out), 0u);
    EXPECT_EQ(repository.calls["OpenRead"], reads + 1);
    EXPECT_EQ(TBCMOperators::GetDirectoryCacheCountForTesting(), 129);
}

TEST_F(TBCMOperatorsTest, CrossReferencesOfAnUnregisteredWorkspace)
{
    TBCMWorkspace other = repository.workspaceInfo["Local"];
    other.name = u"ann/Private";
    repository.workspaceInfo["ann/Private"] = other;
    TBString const workspace(u"ann/Private");
    TBCMDocument file, folder;
    ASSERT_EQ(operators.ResolveFile(workspace, TBString(u"Dir/file.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    ASSERT_EQ(repository.Commit(operators.GetTransaction()), 0u);
    operators.Reset(0);
    // Resolving the folder primes it, which writes its entries' parent into the file.
    ASSERT_EQ(operators.ResolveDirectory(workspace, TBString(u"dir"), folder, TBCMDocument(), 1, nullptr), 0u);
    TBFilePath const path = operators.GetXRefPath(workspace);
    EXPECT_EQ(TBTestUTF8(path), dir.Path() + "/XRef/ann-Private");
    TBTBigDico<TBCMDocument, TBCMDocument> xref;
    ASSERT_EQ(xref.Open(path), 0u);
    TBCMDocument parent;
    u32 found = 0;
    ASSERT_EQ(xref.Get(file, parent, found), 0u);
    EXPECT_EQ(found, 1u);
    EXPECT_TRUE(parent == folder);
    ASSERT_EQ(xref.Close(), 0u);
    EXPECT_EQ(TBBigDico::GetPathLockCountForTesting(path), 0);

    // The registered workspace keeps none.
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"dir"), folder, TBCMDocument(), 0, nullptr), 0u);
    EXPECT_FALSE(operators.GetXRefPath(local).IsFile());
}

TEST_F(TBCMOperatorsTest, PrimingStaysUnderTheRootThatWasUsed)
{
    TBCMDocument file, folder, inner;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"Sub/Inner/g.txt"), file, TBCMDocument(), 0, nullptr), 0u);
    Commit();
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"Sub"), folder, TBCMDocument(), 1, nullptr), 0u);
    operators.Reset(0);
    // From "Sub" as the base, "Inner" is primed with its entries...
    ASSERT_EQ(operators.ResolveDirectory(local, TBString(u"Inner"), inner, folder, 1, nullptr), 0u);
    TBCMDocument found;
    ASSERT_EQ(operators.ResolveFile(local, TBString(u"Inner/g.txt"), found, folder, 1, nullptr), 0u);
    EXPECT_TRUE(found == file);
    // ...which the workspace's own root does not have.
    TBTestClearErrors();
    EXPECT_EQ(operators.ResolveFile(local, TBString(u"Inner/g.txt"), found, TBCMDocument(), 1, nullptr), 1u);
    EXPECT_EQ(TBTestErrorId(), "ResolveDirectory.NotFound");
}
