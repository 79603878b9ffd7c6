// Prefix index over a fixed set of strings, plus string sorting and wildcard patterns.
#pragma once

#include "TBObject.h"
#include "TBTypes.h"

class TBString;
template <class T> class TBTList;

// Answers which registered string is a prefix of a text, in one pass over the text's
// first units. A trie of 256-way nodes: units above 255 have no place in it, so a
// registered string holding one is left out and a search stops at one. Only strings
// that end at a leaf are found: of "ab" and "abc" only "abc". Built once, then only
// read (reading from several threads at once is safe).
class TBStringIndex : public TBObject
{
    TB_CLASS(TBStringIndex, TBObject)
public:
    TBStringIndex() : m_root(nullptr) {}
    TBStringIndex(TBStringIndex const&) = delete;
    TBStringIndex& operator=(TBStringIndex const&) = delete;
    ~TBStringIndex() override;

    // Replaces the index by one of the strings of list; empty strings add nothing.
    [[nodiscard]] u32 Set(TBTList<TBString> const& list);
    // The registered string that text starts with; empty when none.
    TBString FindPrefix(TBString const& text) const;
    void RemoveAll();

private:
    struct Node;
    Node* m_root;
};

// Sorts ascending by TBString::Compare.
void TBStringListSort(TBTList<TBString>& list);

// Splits pattern at every "*" into its literal pieces, empty ones kept; the empty
// pattern gives no pieces. Returns 0.
u32 TBStringWildcardCompile(TBTList<TBString>& pieces, TBString const& pattern);
// True when text matches the compiled pattern: the first piece is a prefix, the middle
// pieces occur in order without overlapping, and the last piece is a suffix behind
// them. No pieces never match.
bool TBStringWildcardMatch(TBTList<TBString> const& pieces, TBString const& text);
