/*
 * Finds which registered string begins a text, and matches texts against patterns with '*'. Set
 * builds a tree with one node per unit, where strings with the same beginning share nodes, and
 * FindPrefix walks it from the root to a node without children. Wildcards take two steps: the
 * pattern is split into pieces once, and the pieces can then be matched against many texts.
 */
#include "TBStringIndex.h"

#include <cstring>

#include "TBString.h"
#include "TBTList.h"

namespace
{

int const kNodeWidth = 256;

} // namespace

struct TBStringIndex::Node
{
    Node* children[kNodeWidth];
    u32 leaf; // 1 while the node has no children

    Node() : leaf(1) { memset(children, 0, sizeof children); }
};

TBStringIndex::~TBStringIndex()
{
    RemoveAll();
}

void TBStringIndex::RemoveAll()
{
    if (!m_root)
        return;
    // An explicit stack: the depth follows the longest registered string.
    TBTList<Node*> pending;
    pending.Add(m_root);
    // The children are put on the stack before their node is deleted, as its pointers are gone
    // afterwards.
    m_root = nullptr;
    while (pending.GetCount() > 0)
    {
        Node* node = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        for (Node* child : node->children)
            if (child)
                pending.Add(child);
        delete node;
    }
}

u32 TBStringIndex::Set(TBTList<TBString> const& list)
{
    RemoveAll();
    m_root = new Node;
    for (i32 i = 0; i < list.GetCount(); i++)
    {
        TBString const& text = list[i];
        char16_t const* units = text.GetChars();
        int length = text.GetLength();
        // The whole string is checked before a node is made: a path cut short would end in a leaf
        // and match as if it were registered.
        bool fits = true;
        for (int k = 0; k < length && fits; k++)
            fits = units[k] < kNodeWidth;
        if (!fits)
            continue; // could never be found: a search stops at such a unit
        Node* node = m_root;
        for (int k = 0; k < length; k++)
        {
            // A reference to the slot, so that the assignment below links the new node into its
            // parent.
            Node*& child = node->children[units[k]];
            if (!child)
            {
                child = new Node;
                node->leaf = 0;
            }
            node = child;
        }
    }
    return 0;
}

TBString TBStringIndex::FindPrefix(TBString const& text) const
{
    Node const* node = m_root;
    char16_t const* units = text.GetChars();
    int length = text.GetLength();
    for (int k = 0; node && k < length; k++)
    {
        if (units[k] >= kNodeWidth)
            break;
        node = node->children[units[k]];
        // Only a node without children ends the search: with "ab" and "abc" registered, "abcd"
        // gives "abc".
        if (node && node->leaf)
            return text.Mid(0, k + 1);
    }
    return TBString();
}

namespace
{

int CompareStrings(TBString const& a, TBString const& b, R<TBObject> const&)
{
    return a.Compare(b);
}

} // namespace

void TBStringListSort(TBTList<TBString>& list)
{
    list.QuickSort(CompareStrings, R<TBObject>());
}

u32 TBStringWildcardCompile(TBTList<TBString>& pieces, TBString const& pattern)
{
    pieces.RemoveAll();
    pattern.Split(pieces, u'*');
    return 0;
}

// A single piece means a pattern without '*', which must equal the text. An empty first or last
// piece leaves that end of the text free.
bool TBStringWildcardMatch(TBTList<TBString> const& pieces, TBString const& text)
{
    i32 count = pieces.GetCount();
    if (count == 0)
        return false;
    if (count == 1)
        return text == pieces[0];
    TBString const& first = pieces[0];
    if (!first.IsEmpty() && !text.StartsWith(first))
        return false;
    // Each piece is searched behind the end of the one before, so pieces never overlap.
    int position = first.GetLength();
    for (i32 i = 1; i < count - 1; i++)
    {
        TBString const& piece = pieces[i];
        if (piece.IsEmpty())
            continue;
        int found = text.Find(piece, position);
        if (found < 0)
            return false;
        position = found + piece.GetLength();
    }
    TBString const& last = pieces[count - 1];
    if (last.IsEmpty())
        return true;
    // The length test keeps the last piece from overlapping the ones before: "ab*ba" must not
    // match "aba", where position is 2 and four units would be needed.
    return text.GetLength() >= position + last.GetLength() && text.EndsWith(last);
}
