/*
 * Holds the descent of iterations as a graph in which each node keeps the sets of its parents and
 * children. AddRoot and AddArc build it, with a parent entered before its arcs. GetRelation and
 * GetPreviousCommon first resolve their arguments through _Find, then walk the arcs down or up.
 * ToXml writes the nodes with their child arcs in sorted order, and FromXml rebuilds both
 * directions from those.
 */
#include "TBCMIterationGraph.h"

#include "TBError.h"
#include "TBStream.h"
#include "TBString.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

// An iteration already in the graph, even if only as another's child, is an error.
u32 TBCMIterationGraph::AddRoot(TBCMIteration const& iteration)
{
    int found = 0;
    m_nodes.GetCreate(iteration, found);
    if (found)
    {
        TBError::Set(__FILE__, __LINE__, "AddRoot.AlreadyInGraph") << iteration.ToString();
        return 1;
    }
    return 0;
}

// The parent is checked before anything is added, so a failure leaves the graph as it was. The
// child's node is created when missing, and a repeated arc changes nothing.
u32 TBCMIterationGraph::AddArc(TBCMIteration const& parent, TBCMIteration const& child)
{
    if (!m_nodes.Contains(parent))
    {
        TBError::Set(__FILE__, __LINE__, "AddArc.UnknownNode") << parent.ToString();
        return 1;
    }
    int found = 0;
    m_nodes.GetCreate(child, found).parents.LocateInsert(parent);
    // The child's node may have moved the table: look the parent up again.
    m_nodes.Get(parent).children.LocateInsert(child);
    return 0;
}

// Looks the iteration up as given, then by digest alone, and on that second match rewrites the
// argument to the keyless form. A graph that holds only digest D thus answers for key K with
// digest D, and the caller goes on with D. This is why callers pass a copy of their own.
TBCMIterationGraph::Node const* TBCMIterationGraph::_Find(TBCMIteration& iteration) const
{
    int found = 0;
    Node const& node = m_nodes.Get(iteration, found);
    if (found)
        return &node;
    if (iteration.GetKey().IsNull())
        return nullptr;
    TBCMIteration keyless(iteration.GetDigest(), TBKey());
    Node const& byDigest = m_nodes.Get(keyless, found);
    if (!found)
        return nullptr;
    iteration = keyless;
    return &byDigest;
}

// Whether target is reachable from `from` through one or more child arcs. Iterations met
// before (in visited) are not entered again; an explicit stack keeps deep chains off the call
// stack.
bool TBCMIterationGraph::_Descends(TBCMIteration const& from, TBCMIteration const& target,
                                   TBTHashtable<TBCMIteration>& visited) const
{
    TBTList<TBCMIteration> stack;
    stack.Add(from);
    while (stack.GetCount() > 0)
    {
        TBCMIteration x = stack[stack.GetCount() - 1];
        stack.RemoveLast();
        int seen = 0;
        visited.LocateInsert(x, seen);
        if (seen)
            continue;
        Node const* node = _Find(x);
        if (node == nullptr)
            continue;
        // Pushed last to first, so that children are entered in insertion order.
        for (i32 i = node->children.GetCount() - 1; i >= 0; i--)
        {
            // Children are compared before they are pushed, so a target already in visited is
            // still recognised, and the starting iteration matches itself only through a cycle.
            TBCMIteration const& child = node->children.GetKey(i);
            if (child == target)
                return true;
            stack.Add(child);
        }
    }
    return false;
}

// The relation says what b is to a: with an arc from R to C, asking for (R, C) gives
// kRelationDescendant and (C, R) gives kRelationAncestor. Unrelated iterations, and an iteration
// compared with itself in a graph without cycles, give kRelationNone and still succeed.
u32 TBCMIterationGraph::GetRelation(TBCMIteration const& a, TBCMIteration const& b, int& relation) const
{
    relation = kRelationNone;
    TBCMIteration first = a, second = b;
    if (_Find(first) == nullptr)
    {
        TBError::Set(__FILE__, __LINE__, "GetRelation.UnknownIteration") << a.ToString();
        return 1;
    }
    if (_Find(second) == nullptr)
    {
        TBError::Set(__FILE__, __LINE__, "GetRelation.UnknownIteration") << b.ToString();
        return 1;
    }
    // Both walks share this set. Without a cycle, nothing below first can lead back to it, so the
    // second walk loses nothing by skipping what the first one entered.
    TBTHashtable<TBCMIteration> visited;
    if (_Descends(first, second, visited))
        relation = kRelationDescendant;
    else if (_Descends(second, first, visited))
        relation = kRelationAncestor;
    return 0;
}

// Finds the common ancestor fewest arcs above b, where a and b count as ancestors of themselves.
// With arcs from R to A and from R to B, the set for A is {A, R}; level 0 holds B, level 1 holds
// R, and R is the answer. If there is none, common stays null and the call succeeds.
u32 TBCMIterationGraph::GetPreviousCommon(TBCMIteration const& a, TBCMIteration const& b,
                                          TBCMIteration& common) const
{
    common = TBCMIteration::GetNull();
    TBCMIteration first = a, second = b;
    if (_Find(first) == nullptr)
    {
        TBError::Set(__FILE__, __LINE__, "GetPreviousCommon.UnknownIteration") << a.ToString();
        return 1;
    }
    if (_Find(second) == nullptr)
    {
        TBError::Set(__FILE__, __LINE__, "GetPreviousCommon.UnknownIteration") << b.ToString();
        return 1;
    }

    TBTHashtable<TBCMIteration> ancestors;
    TBTList<TBCMIteration> stack;
    stack.Add(first);
    while (stack.GetCount() > 0)
    {
        TBCMIteration x = stack[stack.GetCount() - 1];
        stack.RemoveLast();
        int seen = 0;
        ancestors.LocateInsert(x, seen);
        // Entering each iteration once also ends this walk when the arcs form a cycle.
        if (seen)
            continue;
        if (Node const* node = _Find(x))
            for (i32 i = node->parents.GetCount() - 1; i >= 0; i--)
                stack.Add(node->parents.GetKey(i));
    }

    TBTHashtable<TBCMIteration> frontier;
    frontier.Insert(second);
    // Without a cycle no path is longer than the node count.
    for (i32 level = 0;; level++)
    {
        if (frontier.GetCount() == 0)
            return 0;
        // The levels keep no record of earlier ones, so a cycle would keep the frontier filled for
        // ever. A chain of 3 nodes fills levels 0 to 2 and is empty at 3, so reaching level 4
        // proves a cycle.
        if (level > m_nodes.GetCount())
        {
            TBError::Set(__FILE__, __LINE__, "GetPreviousCommon.Cycle") << a.ToString() << b.ToString();
            return 1;
        }
        for (i32 i = 0; i < frontier.GetCount(); i++)
            if (ancestors.Contains(frontier.GetKey(i)))
            {
                common = frontier.GetKey(i);
                return 0;
            }
        // A set, so a parent shared by several members is followed once per level instead of once
        // per path.
        TBTHashtable<TBCMIteration> next;
        for (i32 i = 0; i < frontier.GetCount(); i++)
        {
            TBCMIteration member = frontier.GetKey(i);
            if (Node const* node = _Find(member))
                for (i32 p = 0; p < node->parents.GetCount(); p++)
                    next.LocateInsert(node->parents.GetKey(p));
        }
        frontier = next;
    }
}

namespace
{
// Texts by node position in m_nodes, made once so that the sort need not format them at each
// comparison.
struct SortTexts
{
    TBTList<TBString> digests;
    TBTList<TBString> keys;
};

int CompareByTexts(i32 const& a, i32 const& b, SortTexts const* const& texts)
{
    int c = texts->digests[a].Compare(texts->digests[b]);
    return c != 0 ? c : texts->keys[a].Compare(texts->keys[b]);
}

int CompareStrings(TBString const& a, TBString const& b, int const&)
{
    return a.Compare(b);
}

TBXmlDom Element(char16_t const* name, TBString const& id)
{
    TBXmlDom element;
    element.name = name;
    element.attributes.Set(TBString(u"ID"), id);
    return element;
}
} // namespace

// Sorting makes the output independent of the order in which nodes and arcs were added.
u32 TBCMIterationGraph::ToXml(TBStream& stream) const
{
    SortTexts texts;
    // Positions are sorted instead of nodes, so the table stays untouched and each position still
    // finds its texts.
    TBTList<i32> order;
    for (i32 i = 0; i < m_nodes.GetCount(); i++)
    {
        TBCMIteration const& iteration = m_nodes.GetKey(i);
        TBString digest, key;
        iteration.GetDigest().ToString(digest);
        if (!iteration.GetKey().IsNull())
            iteration.GetKey().ToString(key);
        texts.digests.Add(digest);
        texts.keys.Add(key);
        order.Add(i);
    }
    order.QuickSort(CompareByTexts, &texts);

    TBXmlDom root;
    root.name = u"IterationGraph";
    for (i32 i = 0; i < order.GetCount(); i++)
    {
        TBXmlDom& element = root.children.Add(Element(u"Iteration", m_nodes.GetKey(order[i]).ToString()));
        Node const& node = m_nodes.GetValue(order[i]);
        TBTList<TBString> children;
        for (i32 c = 0; c < node.children.GetCount(); c++)
            children.Add(node.children.GetKey(c).ToString());
        children.QuickSort(CompareStrings, 0);
        for (i32 c = 0; c < children.GetCount(); c++)
            element.children.Add(Element(u"Child", children[c]));
    }
    return TBXmlParser::Write(root, stream, TBXmlParser::kLayoutIndented, false);
}

// Empties the graph first, so a failure does not bring the old nodes back and may leave part of
// the new ones.
u32 TBCMIterationGraph::FromXml(TBStream& stream)
{
    m_nodes.RemoveAll();
    TBXmlDom root;
    if (TBXmlParser::Parse(stream, root))
        return 1;
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        TBXmlDom const& element = root.children[i];
        if (element.name != u"Iteration")
            continue;
        TBCMIteration iteration;
        if (iteration.FromString(element.attributes.Get(TBString(u"ID"))))
            return 1;
        int found = 0;
        // The node may exist already as the child of an earlier element, which AddRoot would
        // refuse. It must be there before AddArc names it as parent.
        m_nodes.GetCreate(iteration, found);
        for (i32 c = 0; c < element.children.GetCount(); c++)
        {
            TBCMIteration child;
            if (child.FromString(element.children[c].attributes.Get(TBString(u"ID"))) ||
                AddArc(iteration, child))
                return 1;
        }
    }
    return 0;
}
