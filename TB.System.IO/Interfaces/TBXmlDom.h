// One XML element with its name, attributes, text and child elements: the in-memory form of
// every structured document (settings, layouts, error lists, server answers).
#pragma once

#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"

// Every field is a handle or a plain value: a node's bytes may move (it lives in lists).
class TBXmlDom;
TB_RELOCATABLE(TBXmlDom);

class TBXmlDom
{
public:
    TBXmlDom();
    // Copying, assigning and destroying walk the tree with explicit stacks: a deep document
    // must not overflow the call stack.
    TBXmlDom(TBXmlDom const& other);
    TBXmlDom& operator=(TBXmlDom const& other);
    ~TBXmlDom();

    // Back to a default-constructed node (releases the subtree).
    void Clear();
    // Exchanges two nodes' contents; neither subtree is copied.
    void Swap(TBXmlDom& other);

    // The text of the first child named so; empty when there is none.
    TBString GetChildValue(TBString const& childName) const;
    // Sets the text of the first child named so, adding the child when it is missing.
    void SetChildValue(TBString const& childName, TBString const& value);

    TBString name;
    TBTList<TBXmlDom> children;
    // In document order (the dictionary keeps insertion order).
    TBTDictionary<TBString, TBString> attributes;
    // All character data directly inside the element, in document order.
    TBString text;
    // Position of the start tag as far as the parser reports one; 0 when unknown.
    u32 line;
    u32 column;
};
