// The repository base: the iteration store with its information documents, the graph files and
// the workspace names, on an in-memory repository.
#include "TBCMTestBytes.h"
#include "TBCMTestRepository.h"
#include "TBStreamBufferConst.h"
#include "TBStreamTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The name is the folder plus the content digest as 64 hexadecimal digits, so equal content leads
// to the same item. The information document lives beside it under the same name with ".xml"
// added.
std::string const abcItem = "Iterations/bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689";

// Time and comment are fixed so that the stored information document can be compared as exact
// text. The comment carries angle brackets to make the XML escaping visible.
u32 Store(TBCMRepository& repository, std::string const& content, TBCMIteration& out, bool digestOnly = false)
{
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
    TBTime time;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(time.FromString(TBString(u"0123456789abcdef")), 0u);
    return repository.StoreIteration(in, TBString(u"first <comment>"), time, out, digestOnly);
}
} // namespace

TEST(TBCMRepository, ContentIsStoredOncePerDigestWithItsInformation)
{
    TBCMTestRepository repository;
    TBCMIteration first, second;
    ASSERT_EQ(Store(repository, "abc", first), 0u);
    EXPECT_TRUE(first.GetDigest() == TBTestDigestOfAbc());
    EXPECT_FALSE(first.GetKey().IsNull());
    EXPECT_EQ(repository.items[abcItem], "abc");
    // The content goes first and its information document second, so a failure between the two
    // cannot leave information about content that was never stored.
    ASSERT_EQ(repository.writes.size(), 2u);
    EXPECT_EQ(repository.writes[1], abcItem + ".xml");
    EXPECT_EQ(repository.items[abcItem + ".xml"],
              "<?xml version='1.0' encoding='UTF-8'?>\n"
              "<Iteration Time='0123456789abcdef' User='tester'>first &lt;comment&gt;</Iteration>");

    // Again: the same content, a new version of it, and nothing written.
    repository.user = u"someone else";
    // The user was changed first, so a rewritten document would name "someone else". The
    // information read below must still say "tester".
    ASSERT_EQ(Store(repository, "abc", second), 0u);
    EXPECT_TRUE(second.GetDigest() == first.GetDigest());
    // The digest identifies the content and the key identifies the version, so storing equal bytes
    // twice gives one digest with two keys.
    EXPECT_TRUE(second.GetKey() != first.GetKey());
    EXPECT_EQ(repository.writes.size(), 2u);
    EXPECT_TRUE(repository.open.empty());

    TBString text, user;
    TBTime time;
    ASSERT_EQ(repository.GetIterationInfo(TBTestDigestOfAbc(), text, time, user), 0u);
    EXPECT_EQ(text, u"first <comment>");
    EXPECT_EQ(user, u"tester");
    EXPECT_EQ(time.ToString(), u"0123456789abcdef");

    TBStreamBufferMemory read;
    ASSERT_EQ(repository.ReadIteration(TBTestDigestOfAbc(), read), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(read.GetData()), size_t(read.GetSize64())), "abc");
    EXPECT_TRUE(repository.open.empty());

    // Digest only: the iteration, and the storage untouched.
    TBCMIteration only;
    ASSERT_EQ(Store(repository, "xyz", only, true), 0u);
    EXPECT_FALSE(only.IsNull());
    EXPECT_EQ(repository.writes.size(), 2u);
    // A fifth open would mean that the digest-only call had looked for "xyz" in the storage.
    EXPECT_EQ(repository.calls["OpenRead"], 4); // two stores, the information, the read
}

TEST(TBCMRepository, InformationDocuments)
{
    TBCMTestRepository repository;
    std::string const item = abcItem + ".xml";
    // Only the document is present, without its content item: reading the information does not
    // depend on the content.
    repository.items[item] = "<Iteration Time='0000000000000000'>no user</Iteration>";
    // The old value shows that a missing User attribute clears the output instead of leaving what
    // the caller had there.
    TBString text, user = u"stale";
    TBTime time;
    ASSERT_EQ(repository.GetIterationInfo(TBTestDigestOfAbc(), text, time, user), 0u);
    EXPECT_EQ(user.GetLength(), 0);
    EXPECT_EQ(text, u"no user");

    // User may be absent, but Time may not. The others fail on a time of 4 digits instead of 16,
    // on "g", which is no hexadecimal digit, and on XML that breaks off.
    for (char const* bad : {"<Iteration User='u'>no time</Iteration>", "<Iteration Time='0123'/>",
                            "<Iteration Time='0123456789abcdeg'/>", "<Iteration"})
    {
        repository.items[item] = bad;
        // Cleared in each round, so the error found below belongs to this document and not to the
        // one before.
        TBTestClearErrors();
        EXPECT_EQ(repository.GetIterationInfo(TBTestDigestOfAbc(), text, time, user), 1u) << bad;
        EXPECT_NE(TBTestErrorId(), "(no error)") << bad;
        EXPECT_TRUE(repository.open.empty()) << bad;
    }
    repository.items.erase(item);
    EXPECT_EQ(repository.GetIterationInfo(TBTestDigestOfAbc(), text, time, user), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenRead.NotFound");
    TBTestClearErrors();
}

TEST(TBCMRepository, AFailedWriteCommitsNothingAndClosesEverything)
{
    // The content write fails half-way: no item, no information document, no open stream.
    {
        TBCMTestRepository repository;
        // "abc" has three bytes, so a limit of two lets the write begin and then fail.
        repository.writeFailAfter = 2;
        TBCMIteration out;
        TBTestClearErrors();
        EXPECT_EQ(Store(repository, "abc", out), 1u);
        EXPECT_EQ(TBTestErrorId(), "Write.Injected");
        EXPECT_TRUE(repository.items.empty());
        EXPECT_TRUE(repository.open.empty());
        // The broken stream is given up through AbandonStream, which drops the partial content.
        // The single call also shows that no second stream was left to abandon.
        EXPECT_EQ(repository.calls["AbandonStream"], 1);
    }
    // The content's close fails: no information document follows.
    {
        TBCMTestRepository repository;
        // Every byte has been written by then, yet no item exists afterwards: content becomes an
        // item only when its close succeeds.
        repository.FailNth("CloseStream", 1);
        TBCMIteration out;
        EXPECT_EQ(Store(repository, "abc", out), 1u);
        EXPECT_TRUE(repository.items.empty());
        EXPECT_TRUE(repository.open.empty());
    }
    // A graph write that fails leaves the stored graph as it was.
    {
        TBCMTestRepository repository;
        TBCMIterationGraph graph;
        ASSERT_EQ(graph.AddRoot(TBCMIteration(TBTestDigest(1), TBTestKey(1))), 0u);
        ASSERT_EQ(repository.SetIterationGraph(TBTestKey(9), graph), 0u);
        // A copy, not a reference, since the later write could change the item in place. The graph
        // is the only item here, so begin() finds it.
        std::string const before = repository.items.begin()->second;
        // The arc makes the new graph differ from the stored one; otherwise an overwrite would go
        // unnoticed by the comparison.
        ASSERT_EQ(graph.AddArc(TBCMIteration(TBTestDigest(1), TBTestKey(1)),
                               TBCMIteration(TBTestDigest(2), TBTestKey(2))),
                  0u);
        repository.writeFailAfter = 10;
        EXPECT_EQ(repository.SetIterationGraph(TBTestKey(9), graph), 1u);
        EXPECT_EQ(repository.items.begin()->second, before);
        EXPECT_TRUE(repository.open.empty());
    }
    // A reader whose copy fails is still closed.
    {
        TBCMTestRepository repository;
        repository.items[abcItem] = "abc";
        TBCMTestRepository::Stream target;
        // Here the caller's target fails, not the storage, and the repository must still close the
        // reader it opened itself.
        target.failAfter = 1;
        EXPECT_EQ(repository.ReadIteration(TBTestDigestOfAbc(), target), 1u);
        EXPECT_TRUE(repository.open.empty());
    }
    TBTestClearErrors();
}

TEST(TBCMRepository, GraphFilesAndWorkspaceNames)
{
    TBCMTestRepository repository;
    TBCMIterationGraph graph, read;
    TBCMIteration const r(TBTestDigest(1), TBTestKey(1)), x(TBTestDigest(2), TBTestKey(2));
    ASSERT_EQ(graph.AddRoot(r), 0u);
    ASSERT_EQ(graph.AddArc(r, x), 0u);
    ASSERT_EQ(repository.SetIterationGraph(GetNamedRootKey(), graph), 0u);
    // A graph is written alone, unlike an iteration, which brings an information document. Its
    // file is named by the key it is stored under.
    ASSERT_EQ(repository.writes.size(), 1u);
    EXPECT_EQ(repository.writes[0], "IterationGraphs/ea4ceb62-9df7-4f1f-b381-e88f325fa97a.xml");
    ASSERT_EQ(repository.GetIterationGraph(GetNamedRootKey(), read), 0u);
    // The preset -1 ensures that the 1 below comes from the graph read back, which proves that the
    // arc from r to x survived the round trip.
    int relation = -1;
    ASSERT_EQ(read.GetRelation(r, x, relation), 0u);
    EXPECT_EQ(relation, 1);
    TBTestClearErrors();
    // A key without a stored graph is a failure, not an empty graph.
    EXPECT_EQ(repository.GetIterationGraph(GetAppRootKey(), read), 1u);
    EXPECT_TRUE(repository.open.empty());

    // The result reads as a yes or no: 1 while the name is unknown, 0 once registered. Case
    // counts, so "local" stays unknown after "Local" is registered.
    EXPECT_EQ(repository.IsWorkspaceUnregistered(TBString(u"Local")), 1u);
    EXPECT_EQ(repository.RegisterWorkspace(TBString(u"Local")), 0u);
    EXPECT_EQ(repository.IsWorkspaceUnregistered(TBString(u"Local")), 0u);
    EXPECT_EQ(repository.IsWorkspaceUnregistered(TBString(u"local")), 1u);
    // Succeeds although no item "x" exists, so success here says nothing about whether a later
    // read will find it.
    EXPECT_EQ(repository.PrepareRead(TBString(u"Iterations"), TBString(u"x")), 0u);
    EXPECT_EQ(repository.GetClassType()->GetName(), u"TBCMTestRepository");
    EXPECT_EQ(TBCMRepository::GetClassType()->GetName(), u"TBCMRepository");
    TBTestClearErrors();
}
