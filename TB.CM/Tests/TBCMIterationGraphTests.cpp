// Iteration graphs: arcs, relations, nearest common ancestors and the XML form.
#include "TBCMIterationGraph.h"
#include "TBCMTestBytes.h"
#include "TBStreamTestSupport.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
// Keyed iterations named by a letter, each with its own content.
class Graph
{
public:
    // The digest and the key both come from the letter's code, so one letter gives equal
    // iterations in every Graph. A call such as GetRelation(g['u'], g['v'], relation) holds two
    // returned references at once, which works because inserting into a std::map does not move its
    // elements.
    TBCMIteration const& operator[](char name)
    {
        auto it = m_iterations.find(name);
        if (it == m_iterations.end())
            it = m_iterations.emplace(name, TBCMIteration(TBTestDigest(u32(name)), TBTestKey(u32(name))))
                     .first;
        return it->second;
    }
    // "r>x x>y" adds roots for arc starts that have no node yet.
    void Add(std::string const& arcs)
    {
        // An arc takes three characters and a space, so starts lie four apart: "r>x x>y" has 7
        // characters, i is 0 and then 4, and the letters are read at 0 and 2, then at 4 and 6.
        for (size_t i = 0; i + 2 < arcs.size() + 1; i += 4)
        {
            // AddArc refuses a start without a node and AddRoot refuses one that has a node, hence
            // the check. In "r>x x>y" r becomes a root, while x has its node from the first arc.
            if (!graph.Contains((*this)[arcs[i]]))
            {
                EXPECT_EQ(graph.AddRoot((*this)[arcs[i]]), 0u);
            }
            EXPECT_EQ(graph.AddArc((*this)[arcs[i]], (*this)[arcs[i + 2]]), 0u);
        }
    }
    // The letter of an iteration, '0' for the null iteration, '?' otherwise.
    char Name(TBCMIteration const& iteration)
    {
        // The search adds nothing to the map, so an iteration the test never named comes out as
        // '?' and fails the comparison.
        if (iteration.IsNull())
            return '0';
        for (auto const& [name, it] : m_iterations)
            if (it == iteration)
                return name;
        return '?';
    }

    TBCMIterationGraph graph;

private:
    std::map<char, TBCMIteration> m_iterations;
};

std::string Xml(TBCMIterationGraph const& graph)
{
    TBStreamBufferMemory out;
    EXPECT_EQ(graph.ToXml(out), 0u);
    return std::string(reinterpret_cast<char const*>(out.GetData()), size_t(out.GetSize64()));
}

// Returns the reader's result instead of expecting success, because some tests pass text that must
// be refused.
u32 FromXml(TBCMIterationGraph& graph, std::string const& xml)
{
    TBStreamBufferMemory in;
    EXPECT_EQ(in.Write(xml.data(), u32(xml.size())), 0u);
    // Writing leaves the position behind the last byte, so reading has to start over from 0.
    EXPECT_EQ(in.SetPos64(0), 0u);
    return graph.FromXml(in);
}
} // namespace

TEST(TBCMIterationGraph, RelationsAndCommonAncestors)
{
    // The relation is seen from a: 1 when a is an ancestor of b, 0 when a descends from b, and 2
    // when neither holds, which includes a and b being the same. An iteration counts as its own
    // common ancestor, so r with y gives r and x with x gives x.
    struct Case
    {
        char const* arcs;
        char a, b;
        int relation;
        char common;
    } const cases[] = {
        {"r>x x>y", 'r', 'y', 1, 'r'},
        {"r>x x>y", 'y', 'r', 0, 'r'},
        {"r>x x>y", 'x', 'x', 2, 'x'},
        {"r>x x>y", 'y', 'y', 2, 'y'},
        {"r>x r>y x>m y>m", 'x', 'y', 2, 'r'},
        {"r>x r>y x>m y>m", 'm', 'y', 0, 'y'},
        {"r>x r>y x>m y>m", 'r', 'm', 1, 'r'},
        {"r>a s>b", 'a', 'b', 2, '0'},
        // The nearest level wins, and within a level the first parent inserted.
        {"r>p r>q p>c q>c p>d q>d", 'c', 'd', 2, 'p'},
        {"r>q r>p q>c p>c q>d p>d", 'c', 'd', 2, 'q'},
        {"r>a a>b b>c r>z z>c", 'b', 'c', 1, 'b'},
    };
    for (Case const& c : cases)
    {
        Graph g;
        g.Add(c.arcs);
        int relation = -1;
        ASSERT_EQ(g.graph.GetRelation(g[c.a], g[c.b], relation), 0u) << c.arcs;
        EXPECT_EQ(relation, c.relation) << c.arcs << " " << c.a << " " << c.b;
        // The preset is not null, so the '0' expected for "r>a s>b" shows that the call itself
        // writes the null iteration. 99 is also the code of 'c', an answer no case expects, so an
        // untouched preset cannot pass.
        TBCMIteration common(TBTestDigest(99), TBTestKey(99));
        ASSERT_EQ(g.graph.GetPreviousCommon(g[c.a], g[c.b], common), 0u) << c.arcs;
        EXPECT_EQ(g.Name(common), c.common) << c.arcs << " " << c.a << " " << c.b;
    }
}

TEST(TBCMIterationGraph, KeylessEntriesAnswerForKeyedIterations)
{
    // A graph written with digests alone answers for the versions that carry keys.
    TBCMIterationGraph graph;
    TBCMIteration r(TBTestDigest(1), TBKey()), x(TBTestDigest(2), TBKey());
    ASSERT_EQ(graph.AddRoot(r), 0u);
    ASSERT_EQ(graph.AddArc(r, x), 0u);
    // The keys 7 and 8 occur nowhere in the graph, so a match can come from the digests 1 and 2
    // alone.
    TBCMIteration keyedR(TBTestDigest(1), TBTestKey(7)), keyedX(TBTestDigest(2), TBTestKey(8));
    int relation = -1;
    ASSERT_EQ(graph.GetRelation(keyedR, keyedX, relation), 0u);
    EXPECT_EQ(relation, 1);
    TBCMIteration common;
    ASSERT_EQ(graph.GetPreviousCommon(keyedX, keyedR, common), 0u);
    EXPECT_TRUE(common.GetDigest() == TBTestDigest(1));

    // A keyed entry with another key answers through the digest as well.
    TBCMIterationGraph keyed;
    ASSERT_EQ(keyed.AddRoot(TBCMIteration(TBTestDigest(1), TBTestKey(1))), 0u);
    ASSERT_EQ(keyed.AddArc(TBCMIteration(TBTestDigest(1), TBTestKey(1)),
                           TBCMIteration(TBTestDigest(2), TBTestKey(2))),
              0u);
    // The child is passed first this time, so the answer must change from the 1 still held in
    // relation to 0.
    ASSERT_EQ(keyed.GetRelation(TBCMIteration(TBTestDigest(2), TBTestKey(5)),
                                TBCMIteration(TBTestDigest(1), TBTestKey(6)), relation),
              0u);
    EXPECT_EQ(relation, 0);
}

TEST(TBCMIterationGraph, UnknownIterationsAndArcs)
{
    Graph g;
    g.Add("r>x");
    TBTestClearErrors();
    EXPECT_EQ(g.graph.AddRoot(g['r']), 1u);
    EXPECT_EQ(TBTestErrorId(), "AddRoot.AlreadyInGraph");
    EXPECT_EQ(TBTestErrorArg(0), TBTestUTF8(g['r'].ToString()));

    // The start is unknown, so the arc is refused as a whole: q gets no node and x keeps r as its
    // single parent.
    EXPECT_EQ(g.graph.AddArc(g['q'], g['x']), 1u);
    EXPECT_EQ(TBTestErrorId(), "AddArc.UnknownNode");
    EXPECT_FALSE(g.graph.Contains(g['q']));
    EXPECT_EQ(g.graph.GetNodes().Get(g['x']).parents.GetCount(), 1);

    // An arc that exists changes nothing; a new child gets a node.
    ASSERT_EQ(g.graph.AddArc(g['r'], g['x']), 0u);
    // Here the start is known and the child is not, which is allowed. The nodes are then r, x and
    // n.
    ASSERT_EQ(g.graph.AddArc(g['x'], g['n']), 0u);
    EXPECT_EQ(g.graph.GetNodes().Get(g['r']).children.GetCount(), 1);
    EXPECT_EQ(g.graph.GetNodes().Get(g['n']).parents.GetCount(), 1);
    EXPECT_EQ(g.graph.GetNodes().GetCount(), 3);

    int relation = -1;
    // With both iterations unknown the record names the first one. The relation is still written,
    // as 2, so a caller that ignores the failure reads "unrelated" and not a stale value.
    EXPECT_EQ(g.graph.GetRelation(g['u'], g['v'], relation), 1u);
    EXPECT_EQ(TBTestErrorId(), "GetRelation.UnknownIteration");
    EXPECT_EQ(TBTestErrorArg(0), TBTestUTF8(g['u'].ToString()));
    EXPECT_EQ(relation, 2);
    EXPECT_EQ(g.graph.GetRelation(g['r'], g['v'], relation), 1u);
    EXPECT_EQ(TBTestErrorArg(0), TBTestUTF8(g['v'].ToString()));
    // Starts from a real iteration to show that a failed search resets the output to null.
    TBCMIteration common = g['r'];
    EXPECT_EQ(g.graph.GetPreviousCommon(g['r'], g['v'], common), 1u);
    EXPECT_EQ(TBTestErrorId(), "GetPreviousCommon.UnknownIteration");
    EXPECT_TRUE(common.IsNull());
    TBTestClearErrors();
}

TEST(TBCMIterationGraph, XmlFormAndItsRoundTrip)
{
    TBCMIterationGraph empty;
    EXPECT_EQ(Xml(empty), "<IterationGraph></IterationGraph>");

    // Two versions of one content with their own keys, and one known by its digest alone.
    TBCMIterationGraph graph;
    // y and z share digest 1 and differ by key, 4 against 3, so z comes before y in the file
    // although its arc is added later.
    TBCMIteration r(TBTestDigest(2), TBTestKey(1)), y(TBTestDigest(1), TBTestKey(4)),
        z(TBTestDigest(1), TBTestKey(3)), x(TBTestDigest(3), TBKey());
    ASSERT_EQ(graph.AddRoot(r), 0u);
    ASSERT_EQ(graph.AddArc(r, y), 0u);
    ASSERT_EQ(graph.AddArc(r, z), 0u);
    ASSERT_EQ(graph.AddArc(r, x), 0u);
    std::string const rText = TBTestUTF8(r.ToString()), xText = TBTestUTF8(x.ToString()),
                      yText = TBTestUTF8(y.ToString()), zText = TBTestUTF8(z.ToString());
    // Sorted by digest text, then by key text; children by their whole text ("00000003-..."
    // before "000000030...").
    // clang-format off
    std::string const expected = "<IterationGraph>\n"
                                 "  <Iteration ID='" + zText + "'></Iteration>\n"
                                 "  <Iteration ID='" + yText + "'></Iteration>\n"
                                 "  <Iteration ID='" + rText + "'>\n"
                                 "    <Child ID='" + zText + "'></Child>\n"
                                 "    <Child ID='" + xText + "'></Child>\n"
                                 "    <Child ID='" + yText + "'></Child>\n"
                                 "  </Iteration>\n"
                                 "  <Iteration ID='" + xText + "'></Iteration>\n"
                                 "</IterationGraph>";
    // clang-format on
    EXPECT_EQ(Xml(graph), expected);

    TBCMIterationGraph read;
    ASSERT_EQ(FromXml(read, Xml(graph)), 0u);
    EXPECT_EQ(Xml(read), expected);
    // The XML lists children only. The parent links are rebuilt from them while reading, which
    // this count checks.
    EXPECT_EQ(read.GetNodes().Get(y).parents.GetCount(), 1);

    // The root's name is not checked, other elements are skipped, any child element is an arc,
    // and a child may come before (or without) its own element.
    std::string const loose =
        "<G><Note/><Iteration ID='" + rText + "'><Kid ID='" + xText + "'/></Iteration></G>";
    // The graph still holds four nodes from the round trip. Two afterwards, r and x, mean that
    // reading replaces the old content instead of adding to it.
    ASSERT_EQ(FromXml(read, loose), 0u);
    EXPECT_EQ(read.GetNodes().GetCount(), 2);
    EXPECT_EQ(read.GetNodes().Get(x).parents.GetCount(), 1);
}

TEST(TBCMIterationGraph, BadFilesFailWithARecord)
{
    // A valid ID, so that in the last case the fault lies in the child's text alone, which is one
    // character short.
    std::string const good = TBTestUTF8(TBCMIteration(TBTestDigest(1), TBKey()).ToString());
    struct Case
    {
        std::string xml;
        char const* id;
    } const cases[] = {
        {"<IterationGraph><Iteration ID='nothex'/></IterationGraph>", "FromString"},
        {"<IterationGraph><Iteration/></IterationGraph>", "FromString"},
        {"<IterationGraph><Iteration ID='" + good + "'><Child ID='" + good.substr(1) +
             "'/></Iteration></IterationGraph>",
         "FromString"},
    };
    for (Case const& c : cases)
    {
        TBCMIterationGraph graph;
        TBTestClearErrors();
        EXPECT_EQ(FromXml(graph, c.xml), 1u) << c.xml;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.xml;
    }
    TBCMIterationGraph graph;
    EXPECT_EQ(FromXml(graph, "<IterationGraph><Iteration"), 1u);
    TBTestClearErrors();
}

TEST(TBCMIterationGraph, ACycleFromAFileEndsWithARecord)
{
    // r is a root alone; b's ancestors loop x -> y -> x and never reach it.
    Graph g;
    // Once x and y both have nodes, the arc y>x closes the loop and AddArc accepts it. Searches
    // therefore have to cope with cycles themselves.
    g.Add("x>y y>x y>b");
    ASSERT_EQ(g.graph.AddRoot(g['r']), 0u);
    TBCMIterationGraph read;
    ASSERT_EQ(FromXml(read, Xml(g.graph)), 0u);
    TBCMIteration common;
    TBTestClearErrors();
    EXPECT_EQ(read.GetPreviousCommon(g['r'], g['b'], common), 1u);
    EXPECT_EQ(TBTestErrorId(), "GetPreviousCommon.Cycle");
    EXPECT_TRUE(common.IsNull());
    int relation = -1;
    // The same loop is no error for GetRelation: it ends with 2 for the separate root r and still
    // finds x above b.
    ASSERT_EQ(read.GetRelation(g['r'], g['b'], relation), 0u);
    EXPECT_EQ(relation, 2);
    ASSERT_EQ(read.GetRelation(g['x'], g['b'], relation), 0u);
    EXPECT_EQ(relation, 1);
    TBTestClearErrors();
}

TEST(TBCMIterationGraph, ALongChainNeedsNoDeepStack)
{
    TBCMIterationGraph graph;
    // One line of 100000 nodes. A search that called itself once per generation would need about
    // as many stack frames from one end to the other.
    int const n = 100000;
    TBCMIteration previous(TBTestDigest(0), TBTestKey(0));
    TBCMIteration const root = previous;
    ASSERT_EQ(graph.AddRoot(root), 0u);
    for (int i = 1; i < n; i++)
    {
        TBCMIteration next(TBTestDigest(u32(i)), TBTestKey(u32(i)));
        ASSERT_EQ(graph.AddArc(previous, next), 0u);
        previous = next;
    }
    int relation = -1;
    ASSERT_EQ(graph.GetRelation(root, previous, relation), 0u);
    EXPECT_EQ(relation, 1);
    ASSERT_EQ(graph.GetRelation(previous, root, relation), 0u);
    EXPECT_EQ(relation, 0);
    TBCMIteration common;
    // Both argument orders are tried, so the long climb is needed once from the first iteration
    // and once from the second.
    ASSERT_EQ(graph.GetPreviousCommon(previous, root, common), 0u);
    EXPECT_TRUE(common == root);
    ASSERT_EQ(graph.GetPreviousCommon(root, previous, common), 0u);
    EXPECT_TRUE(common == root);
}
