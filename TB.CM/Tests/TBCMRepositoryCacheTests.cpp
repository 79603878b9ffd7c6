// The repository cache's folders, workspaces and the routing of reads and writes.
#include "TBCMRepositoryCacheTestSupport.h"

#include <sys/stat.h>

// No server is started here, so what the test checks has to be answered without one, and TearDown
// skips its violation check because the port is 0.
TEST_F(TBCMCacheTest, WorkspacesAndTheirNames)
{
    auto cache = OpenCache(DeadServer(), 0, TBTestKey(7));
    TBTList<TBString> names;
    ASSERT_EQ(cache->GetWorkspaceNames(names), 0u);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(names[0], u"Local");
    EXPECT_EQ(names[1], u"AllModels");

    TBCMWorkspace local, shared, other;
    ASSERT_EQ(cache->GetWorkspace(u"Local", local), 0u);
    ASSERT_EQ(cache->GetWorkspace(u"AllModels", shared), 0u);
    EXPECT_EQ(local.name, u"Local");
    EXPECT_EQ(local.shared, 0);
    EXPECT_EQ(local.description, u"Tallowbrook Interactive Session Workspace");
    // The workspace's own key is the session's, while its root carries the key handed to Open,
    // here TBTestKey(7), which the shared workspace has as well.
    EXPECT_TRUE(local.key == cache->GetSessionKey());
    EXPECT_FALSE(cache->GetSessionKey().IsNull());
    EXPECT_TRUE(local.root.GetKey() == TBTestKey(7));
    EXPECT_EQ(shared.shared, 1);
    EXPECT_TRUE(shared.root.GetKey() == TBTestKey(7));
    // Cleared first so that "(no error)" below proves something: an unknown workspace name gives 1
    // but records no error.
    TBTestClearErrors();
    EXPECT_EQ(cache->GetWorkspace(u"Else", other), 1u);
    EXPECT_EQ(TBTestErrorId(), "(no error)");

    TBTHashtable<TBCMDocument> modified;
    // One unknown name of the two is enough to fail. The errors are not cleared again, so the
    // check after GetDocument covers both calls.
    EXPECT_EQ(cache->GetModifiedDocuments(u"Local", u"Else", modified), 1u);
    TBCMIteration iteration;
    EXPECT_EQ(cache->GetDocument(u"Else", TBCMDocument(TBTestKey(1), 0), iteration, nullptr), 1u);
    EXPECT_EQ(TBTestErrorId(), "(no error)");

    // Unlike an unknown name, an operation the cache does not offer records an error id, with the
    // workspace as its first argument.
    EXPECT_EQ(cache->SetWorkspaceMetadata(u"Local", TBTDictionary<TBString, TBString>()), 1u);
    EXPECT_EQ(TBTestErrorId(), "SetWorkspaceMetadata.NotSupported");
    EXPECT_EQ(TBTestErrorArg(0), "Local");
    EXPECT_EQ(cache->SetLocker(u"Local", TBTestKey(1)), 1u);
    EXPECT_EQ(TBTestErrorId(), "SetLocker.NotImplemented");
    // The return code is the answer: 0 for the session's key, 1 for another. The failed SetLocker
    // above has not made TBTestKey(1) the locker.
    EXPECT_EQ(cache->IsLocker(u"Local", cache->GetSessionKey()), 0u);
    EXPECT_EQ(cache->IsLocker(u"Local", TBTestKey(1)), 1u);
    EXPECT_EQ(cache->GetOptionA(), 2);
    EXPECT_EQ(cache->GetOptionB(), 2);
    EXPECT_TRUE(cache->GetClassType()->GetName() == TBString(u"TBCMRepositoryCache"));
}

// Whether an iteration's content lies in the cache folder (not the folder of pending local
// writes), asked by its item name: only a regular file there counts; never a failure.
TEST_F(TBCMCacheTest, IsIterationCachedLooksForTheContentFileInTheCache)
{
    auto cache = OpenCache(DeadServer(), 1, TBTestKey(7));
    std::string const digest = TBTestDigestText("abc");
    // Starts at neither answer, so a call that returned 0 without setting the flag would fail the
    // next check.
    int cached = -1;
    ASSERT_EQ(cache->IsIterationCached(TBTestU(digest), cached), 0u);
    EXPECT_EQ(cached, 0);

    // A local write waiting for its upload is not in the cache.
    TBStreamBufferConst content(reinterpret_cast<u8 const*>("abc"), 3);
    TBCMIteration iteration;
    // In asynchronous mode the store succeeds with no server to reach: the bytes go to a local
    // file named by their SHA-256 digest.
    ASSERT_EQ(cache->StoreIteration(content, u"first", TBTime(), iteration, false), 0u) << TBTestErrorId();
    ASSERT_EQ(TBTestReadFile(LocalFile(DeadServer(), "Iterations/" + digest)), "abc");
    ASSERT_EQ(cache->IsIterationCached(TBTestU(digest), cached), 0u);
    EXPECT_EQ(cached, 0);

    // Put there behind the cache's back. The same open cache answered 0 just before, so the 1
    // below shows that it looks at the disk on each of these calls and does not remember the
    // earlier answer.
    TBTestWriteFile(CacheFile(DeadServer(), "Iterations/" + digest), "abc");
    ASSERT_EQ(cache->IsIterationCached(TBTestU(digest), cached), 0u);
    EXPECT_EQ(cached, 1);
    // Another item, and a folder under the item's name, are no cached iteration.
    ASSERT_EQ(cache->IsIterationCached(TBTestU(TBTestDigestText("abd")), cached), 0u);
    EXPECT_EQ(cached, 0);
    // mkdir makes only the last path component, so this also relies on the cache's Iterations
    // folder being there already.
    ASSERT_EQ(mkdir(CacheFile(DeadServer(), "Iterations/folder").c_str(), 0700), 0);
    ASSERT_EQ(cache->IsIterationCached(u"folder", cached), 0u);
    EXPECT_EQ(cached, 0);
}

TEST_F(TBCMCacheTest, AsynchronousWritesStayLocalAndPending)
{
    auto cache = OpenCache(DeadServer(), 1, TBTestKey(7));
    TBStreamBufferConst content(reinterpret_cast<u8 const*>("abc"), 3);
    TBTime time;
    TBCMIteration iteration;
    ASSERT_EQ(cache->StoreIteration(content, u"first", time, iteration, false), 0u) << TBTestErrorId();
    std::string const digest = TBTestDigestText("abc");
    EXPECT_EQ(TBTestReadFile(LocalFile(DeadServer(), "Iterations/" + digest)), "abc");
    // One stored iteration queues two items, the content and an .xml beside it; both names are
    // relative to the repository and include the folder.
    EXPECT_TRUE(cache->GetPendingUploads().Contains(TBTestU("Iterations/" + digest)));
    EXPECT_TRUE(cache->GetPendingUploads().Contains(TBTestU("Iterations/" + digest + ".xml")));
    // The upload cannot have happened, so this read has to be served from the pending local copy.
    EXPECT_EQ(TBTestReadItem(*cache, u"Iterations", TBTestU(digest)), "abc");
    TBString text, user;
    ASSERT_EQ(cache->GetIterationInfo(iteration.GetDigest(), text, time, user), 0u);
    EXPECT_EQ(text, u"first");

    // An abandoned writer commits nothing.
    R<TBStream> writer;
    ASSERT_EQ(cache->OpenWrite(u"Iterations", u"half", writer), 0u);
    ASSERT_EQ(writer->Write("xy", 2), 0u);
    // Takes the place of CloseStream, which would commit the two bytes written. It also empties
    // the caller's reference.
    cache->AbandonStream(writer);
    EXPECT_FALSE(writer);
    EXPECT_FALSE(TBFilePath(TBTestU(LocalFile(DeadServer(), "Iterations/half"))).IsFile());

    // Local and shared configuration: the local one lives in its file once committed.
    TBCMTransaction transaction;
    TBCMDocument const document(TBTestKey(3), 0);
    int found = 0;
    // Only the local workspace is changed, so the commit needs no answer from the server.
    transaction.changes.GetCreate(u"Local", found).Set(document, iteration);
    ASSERT_EQ(cache->Commit(transaction), 0u);
    TBCMIteration read;
    int cached = 0;
    ASSERT_EQ(cache->GetDocument(u"Local", document, read, &cached), 0u);
    EXPECT_TRUE(read == iteration);
    EXPECT_EQ(cached, 1);
    TBTHashtable<TBCMDocument> modified;
    // The document is set in Local and was never committed to AllModels, so comparing the two
    // reports it as modified.
    ASSERT_EQ(cache->GetModifiedDocuments(u"AllModels", u"Local", modified), 0u);
    EXPECT_TRUE(modified.Contains(document));
    // Destroyed before the next open: the assignment below would build the new cache first,
    // leaving two open on the same folders at once.
    cache.reset();

    cache = OpenCache(DeadServer(), 1, TBTestKey(7));
    ASSERT_EQ(cache->GetLocalConfiguration().GetCount(), 1);
    EXPECT_TRUE(cache->GetLocalConfiguration().Get(document) == iteration);
    // Still the content and its .xml from the one store: the pending uploads outlive the cache
    // object, and neither the abandoned writer nor the local commit added an entry.
    EXPECT_EQ(cache->GetPendingUploads().GetCount(), 2);
}
