// Builds a tree from elements reported in document order. A node's children wait on one
// shared stack until its end, and then move, as bytes, into a list of exactly their number;
// its attributes likewise: no list keeps the spare room of a growing one, so a document costs
// about the memory of its nodes, whatever its shape.
#pragma once

#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBXmlDom.h"

class TBXmlDomBuilder
{
public:
    // The first element fills root in place; elements after its end are ignored.
    explicit TBXmlDomBuilder(TBXmlDom& root);
    // Closes what is still open: the tree keeps everything reported.
    ~TBXmlDomBuilder();

    // Opens an element inside the open one, at a position or leaving the node's own.
    void Start(TBString const& name, u32 line, u32 column);
    void Start(TBString const& name);
    // Attributes of the element opened last, before anything else happens inside it.
    void Attribute(TBString const& name, TBString const& value);
    // The same with the value's units: short values repeated nearby share one string.
    void Attribute(TBString const& name, char16_t const* units, int count);
    // Appends a run of character data to the open element's text; a run is cut at its first
    // 0 unit, as a string made from it would be.
    void Text(char16_t const* units, int count);
    // Sets the open element's whole text at once (sharing the string's block).
    void SetText(TBString const& text);
    void SetLine(u32 line);
    void End();

    // Open elements, root included; 0 before the root and after its end.
    i32 GetDepth() const { return m_open.GetCount(); }
    // Whether the root was opened.
    bool HasStarted() const { return m_started; }

private:
    struct Open
    {
        // Index of the node in m_pending, -1 for the root.
        i32 node;
        // Where its children begin in m_pending.
        i32 children;
        // Where its text begins in m_units.
        i32 text;
    };
    // Short texts and values recur (white space between elements, flags, kinds): the last
    // string made for each of these slots is reused when the next one is equal.
    static constexpr int kShareSlots = 256;
    static constexpr int kShareMaxUnits = 32;

    TBXmlDom& _Top();
    // A string of the units (as TBString(units, count) makes it), shared through the slots.
    TBString _Share(char16_t const* units, int count);
    void _FlushAttributes();
    void _Close();

    TBXmlDom& m_root;
    bool m_started;
    TBTList<Open> m_open;
    // The open elements that are not the root, and the finished children of every open
    // element, in document order.
    TBTList<TBXmlDom> m_pending;
    // Names and values of the attributes of the element opened last.
    TBTList<TBString> m_attributeNames;
    TBTList<TBString> m_attributeValues;
    // The text runs of the open elements, joined as each ends.
    char16_t* m_units;
    size_t m_unitCount;
    size_t m_unitCapacity;
    TBString m_shared[kShareSlots];
};
