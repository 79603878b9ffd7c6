// The version graph of one document: which iteration was made from which. A merge has two
// parents. Kept by the repository as an XML file and handed around by value.
#pragma once

#include "TBCMIteration.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"

class TBStream;

// TBCMIterationGraph::Node. Both ends of every arc: a child is in its parent's children and the
// parent in its child's parents. Both sets iterate in insertion order, which the searches rely on.
// Declared outside the graph so that it is known to move as bytes before the graph's table is.
class TBCMIterationGraphNode
{
public:
    TBTHashtable<TBCMIteration> children;
    TBTHashtable<TBCMIteration> parents;
};
TB_RELOCATABLE(TBCMIterationGraphNode);

class TBCMIterationGraph
{
public:
    typedef TBCMIterationGraphNode Node;

    // Relations of GetRelation.
    static constexpr int kRelationDescendant = 1; // b descends from a
    static constexpr int kRelationAncestor = 0;   // a descends from b
    static constexpr int kRelationNone = 2;

    TBTDictionary<TBCMIteration, Node> const& GetNodes() const { return m_nodes; }
    bool Contains(TBCMIteration const& iteration) const { return m_nodes.Contains(iteration); }
    void Clear() { m_nodes.RemoveAll(); }

    // "AddRoot.AlreadyInGraph" when present.
    [[nodiscard]] u32 AddRoot(TBCMIteration const& iteration);
    // The parent must be present ("AddArc.UnknownNode"); the child gets a node when it has none.
    [[nodiscard]] u32 AddArc(TBCMIteration const& parent, TBCMIteration const& child);
    // 1 when b descends from a, 0 when a descends from b, 2 otherwise (also for a == b).
    // "GetRelation.UnknownIteration" (a checked first) leaves relation 2.
    [[nodiscard]] u32 GetRelation(TBCMIteration const& a, TBCMIteration const& b, int& relation) const;
    // The nearest common ancestor, climbing from b level by level; the null iteration when
    // there is none. "GetPreviousCommon.UnknownIteration" (a first). A graph read from a
    // corrupt file may hold a cycle that the climb would never leave: it fails with
    // "GetPreviousCommon.Cycle" (a, b) once it has climbed more levels than there are nodes.
    [[nodiscard]] u32 GetPreviousCommon(TBCMIteration const& a, TBCMIteration const& b,
                                        TBCMIteration& common) const;

    // <IterationGraph>, one <Iteration ID=...> per iteration sorted by digest then key text,
    // with one <Child ID=...> per child sorted by text; two-space indent, no declaration.
    [[nodiscard]] u32 ToXml(TBStream& stream) const;
    // Replaces the graph. A failure leaves what was built before it.
    [[nodiscard]] u32 FromXml(TBStream& stream);

private:
    // The node of the iteration; a keyed iteration that is not found is looked up by its
    // digest alone, and then replaced by that key-less form.
    Node const* _Find(TBCMIteration& iteration) const;
    bool _Descends(TBCMIteration const& from, TBCMIteration const& target,
                   TBTHashtable<TBCMIteration>& visited) const;

    TBTDictionary<TBCMIteration, Node> m_nodes;
};
TB_RELOCATABLE(TBCMIterationGraph);
