// Workspaces and transactions: plain values whose copies stand on their own.
#include "TBCMTestBytes.h"
#include "TBCMTransaction.h"
#include "TBCMWorkspace.h"

#include <gtest/gtest.h>

// Checks that copies of transactions and workspaces are independent values. Each test fills an
// object, copies it, changes the copy and reads the source again; the transaction test also pins
// the one thing both sides share, the content streams.
TEST(TBCMTransaction, ACopyHoldsEveryTableAndChangesAlone)
{
    TBCMTransaction first(TBCMTransaction::kModeSimulation);
    EXPECT_TRUE(first.IsSimulation());
    EXPECT_FALSE(TBCMTransaction().IsSimulation());
    TBCMDocument const document(TBTestKey(1), 0);
    TBCMIteration const iteration(TBTestDigest(1), TBTestKey(2));
    int found = 0;
    // GetCreate adds the missing "Local" table and gives access to it in place, so the Set lands
    // in the transaction itself.
    first.changes.GetCreate(TBString(u"Local"), found).Set(document, iteration);
    ASSERT_EQ(first.graphs.GetCreate(document, found).AddRoot(iteration), 0u);
    TBObjectCounterHandler<TBStreamBufferMemory> content(new TBStreamBufferMemory());
    ASSERT_EQ(content->Write("abc", 3), 0u);
    first.contents.Set(TBTestDigest(1), content);

    TBCMTransaction copy = first;
    EXPECT_EQ(copy.mode, TBCMTransaction::kModeSimulation);
    EXPECT_TRUE(copy.changes.Get(TBString(u"Local")).Get(document) == iteration);
    EXPECT_TRUE(copy.graphs.Get(document).Contains(iteration));
    // Contents are shared, not copied: readers only rewind them.
    EXPECT_EQ(copy.contents.Get(TBTestDigest(1)).Get(), content.Get());

    // From here each table and the mode of the copy is changed in turn. The arc brings a second
    // iteration into the copy's graph, so the single node expected in the source below would
    // become two if the graphs were shared.
    copy.changes.Get(TBString(u"Local")).Set(document, TBCMIteration::GetNull());
    ASSERT_EQ(copy.graphs.Get(document).AddArc(iteration, TBCMIteration(TBTestDigest(2), TBTestKey(3))), 0u);
    copy.contents.Remove(TBTestDigest(1));
    copy.mode = TBCMTransaction::kModeNormal;
    EXPECT_TRUE(first.changes.Get(TBString(u"Local")).Get(document) == iteration);
    EXPECT_EQ(first.graphs.Get(document).GetNodes().GetCount(), 1);
    EXPECT_TRUE(first.contents.Contains(TBTestDigest(1)));
    EXPECT_TRUE(first.IsSimulation());
}

// Pins the defaults that code may rely on before a workspace is filled, then the copying of its
// fields.
TEST(TBCMTransaction, AWorkspaceStartsEmptyAndCopiesWhole)
{
    TBCMWorkspace empty;
    EXPECT_EQ(empty.name.GetLength(), 0);
    EXPECT_TRUE(empty.root.IsNull());
    EXPECT_EQ(empty.shared, 0);
    EXPECT_TRUE(empty.key.IsNull());
    EXPECT_EQ(empty.value64, 0u);
    EXPECT_EQ(empty.value32, 0);

    TBCMWorkspace workspace;
    workspace.name = u"Shared";
    workspace.root = TBCMDocument(GetNamedRootKey(), 1);
    workspace.shared = 1;
    workspace.user = u"ann";
    // Needs more than 32 bits, so a copy through a narrower type would lose it; the negative value
    // below does the same for the sign.
    workspace.value64 = 1ull << 40;
    workspace.value32 = -3;
    TBCMWorkspace copy = workspace;
    copy.name = u"Other";
    EXPECT_EQ(workspace.name, u"Shared");
    EXPECT_TRUE(copy.root == workspace.root && copy.root.IsDirectory());
    EXPECT_EQ(copy.user, u"ann");
    EXPECT_EQ(copy.value64, 1ull << 40);
    EXPECT_EQ(copy.value32, -3);
}
