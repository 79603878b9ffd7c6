/*
 * Checks that a DOM node owns its whole subtree by value: copies share nothing, assignment
 * survives a source inside the target, and depth does not cost call stack. Two helpers build and
 * walk a chain of first children with loops, so the helpers run on a small stack too. Other tests
 * cover swapping and access to child text by name.
 */
#include "TBXmlDom.h"

#include "TBTestSmallStack.h"

#include <gtest/gtest.h>

namespace
{
// A chain of `depth` nested elements named "n", the innermost holding `leafText`.
void BuildChain(TBXmlDom& root, int depth, TBString const& leafText)
{
    // The root is level 1, so the loop adds depth - 1 children, and a depth of 1 leaves the root
    // alone holding the text.
    TBXmlDom* node = &root;
    node->name = u"n";
    for (int i = 1; i < depth; i++)
    {
        node = &node->children.Add();
        node->name = u"n";
    }
    node->text = leafText;
}

// Follows only the first child of each node and counts the root, so it returns the depth given to
// BuildChain; leafText may be null when just the depth matters.
int ChainDepth(TBXmlDom const& root, TBString* leafText)
{
    int depth = 1;
    TBXmlDom const* node = &root;
    while (node->children.GetCount() > 0)
    {
        node = &node->children[0];
        depth++;
    }
    if (leafText != nullptr)
        *leafText = node->text;
    return depth;
}
} // namespace

TEST(TBXmlDom, DefaultNodeIsEmpty)
{
    TBXmlDom node;
    EXPECT_TRUE(node.name.IsEmpty());
    EXPECT_TRUE(node.text.IsEmpty());
    EXPECT_EQ(node.children.GetCount(), 0);
    EXPECT_EQ(node.attributes.GetCount(), 0);
    EXPECT_EQ(node.line, 0u);
    EXPECT_EQ(node.column, 0u);
}

TEST(TBXmlDom, CopyIsDeepAndIndependent)
{
    TBXmlDom a;
    a.name = u"a";
    a.attributes.Set(TBString(u"x"), TBString(u"1"));
    TBXmlDom& b = a.children.Add();
    b.name = u"b";
    b.children.Add().name = u"c";
    a.line = 3;

    TBXmlDom copy(a);
    // The changes come after the copy and reach a grandchild and an attribute, so storage shared
    // at either place would show.
    a.children[0].children[0].name = u"changed";
    a.attributes.Set(TBString(u"x"), TBString(u"2"));

    EXPECT_EQ(copy.name, u"a");
    EXPECT_EQ(copy.line, 3u);
    EXPECT_EQ(copy.attributes.Get(TBString(u"x")), u"1");
    ASSERT_EQ(copy.children.GetCount(), 1);
    ASSERT_EQ(copy.children[0].children.GetCount(), 1);
    EXPECT_EQ(copy.children[0].children[0].name, u"c");
}

TEST(TBXmlDom, AssigningOwnSubtreeKeepsIt)
{
    TBXmlDom root;
    BuildChain(root, 5, u"leaf");
    // The source is part of the tree being overwritten; releasing the old children before taking
    // over the new content would destroy it halfway. Four of the five levels remain.
    root = root.children[0];
    TBString leaf;
    EXPECT_EQ(ChainDepth(root, &leaf), 4);
    EXPECT_EQ(leaf, u"leaf");
    TBXmlDom& alias = root;
    root = alias;
    EXPECT_EQ(ChainDepth(root, nullptr), 4);
}

// Copying, assigning and destroying a tree far deeper than a small stack could recurse.
TEST(TBXmlDom, DeepTreeWithoutRecursion)
{
    constexpr int depth = 30000;
    ASSERT_TRUE(TBTestRunOnSmallStack(
        [&]
        {
            TBXmlDom* root = new TBXmlDom();
            BuildChain(*root, depth, u"bottom");
            TBXmlDom copy(*root);
            TBXmlDom assigned;
            assigned = copy;
            // With the original gone, the checks below also show that neither copy depends on it.
            delete root;
            TBString leaf;
            EXPECT_EQ(ChainDepth(copy, &leaf), depth);
            EXPECT_EQ(leaf, u"bottom");
            EXPECT_EQ(ChainDepth(assigned, nullptr), depth);
            assigned.Clear();
            EXPECT_EQ(assigned.children.GetCount(), 0);
            EXPECT_TRUE(assigned.name.IsEmpty());
        }));
}

TEST(TBXmlDom, WideTreeReleases)
{
    TBXmlDom root;
    for (int i = 0; i < 1000; i++)
    {
        TBXmlDom& child = root.children.Add();
        child.name = TBString::FromInt(i);
        for (int j = 0; j < 10; j++)
            child.children.Add().text = u"t";
    }
    TBXmlDom copy = root;
    ASSERT_EQ(copy.children.GetCount(), 1000);
    EXPECT_EQ(copy.children[999].name, u"999");
    EXPECT_EQ(copy.children[999].children.GetCount(), 10);
}

TEST(TBXmlDom, SwapExchangesContents)
{
    TBXmlDom a, b;
    a.name = u"a";
    a.children.Add().name = u"child";
    b.name = u"b";
    a.Swap(b);
    EXPECT_EQ(a.name, u"b");
    EXPECT_EQ(a.children.GetCount(), 0);
    EXPECT_EQ(b.name, u"a");
    ASSERT_EQ(b.children.GetCount(), 1);
    EXPECT_EQ(b.children[0].name, u"child");
}

TEST(TBXmlDom, ChildValues)
{
    TBXmlDom root;
    root.name = u"r";
    EXPECT_TRUE(root.GetChildValue(u"v").IsEmpty());
    root.SetChildValue(u"v", u"1");
    root.SetChildValue(u"w", u"2");
    root.SetChildValue(u"v", u"3");
    // The second value for "v" replaces the first, so there are two children, not three.
    ASSERT_EQ(root.children.GetCount(), 2);
    EXPECT_EQ(root.GetChildValue(u"v"), u"3");
    EXPECT_EQ(root.GetChildValue(u"w"), u"2");
    // Only the first child of a name counts.
    root.children.Add().name = u"v";
    root.SetChildValue(u"v", u"4");
    EXPECT_EQ(root.children[0].text, u"4");
    EXPECT_TRUE(root.children[2].text.IsEmpty());
}
