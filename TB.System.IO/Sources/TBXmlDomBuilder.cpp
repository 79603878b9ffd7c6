/*
 * Turns start, attribute, text and end calls into a tree without recursion. Start pushes a record
 * of where the element's node, children and text begin in the shared buffers, and _Close uses
 * those marks to gather what lies above them, then pops the record. Attributes wait in two
 * parallel lists until the next Start or the close flushes them to the top element. Calls made
 * while nothing is open are ignored, so extra ends and content after the root have no effect.
 */
#include "TBXmlDomBuilder.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Moves a node's bytes into a default-constructed slot; the zero bytes left behind are an
// empty node (every field is a null handle or 0), so nothing is released twice.
void MoveNode(TBXmlDom& emptyTarget, TBXmlDom& source)
{
    memcpy(static_cast<void*>(&emptyTarget), static_cast<void const*>(&source), sizeof(TBXmlDom));
    memset(static_cast<void*>(&source), 0, sizeof(TBXmlDom));
}
} // namespace

TBXmlDomBuilder::TBXmlDomBuilder(TBXmlDom& root)
    : m_root(root), m_started(false), m_units(nullptr), m_unitCount(0), m_unitCapacity(0)
{
}

TBXmlDomBuilder::~TBXmlDomBuilder()
{
    // Innermost first: each close hands a finished node to its parent, so the root, closed last,
    // receives everything.
    while (m_open.GetCount() > 0)
        _Close();
    free(m_units);
}

TBXmlDom& TBXmlDomBuilder::_Top()
{
    // The reference points into m_pending for any node but the root, so it is good only until that
    // list grows.
    i32 node = m_open[m_open.GetCount() - 1].node;
    return node < 0 ? m_root : m_pending[node];
}

void TBXmlDomBuilder::Start(TBString const& name, u32 line, u32 column)
{
    Start(name);
    if (m_open.GetCount() > 0)
    {
        TBXmlDom& node = _Top();
        node.line = line;
        node.column = column;
    }
}

void TBXmlDomBuilder::Start(TBString const& name)
{
    if (m_open.GetCount() == 0)
    {
        if (m_started)
            return;
        m_started = true;
        m_open.Add(Open{-1, m_pending.GetCount(), i32(m_unitCount)});
    }
    else
    {
        // Flushed before the push, while _Top() is still the parent; afterwards the parent's
        // attributes would land on the new child.
        _FlushAttributes();
        // Both marks are read before the node is added: with 3 nodes pending, the new one gets
        // index 3 and its children begin at 4.
        m_open.Add(Open{m_pending.GetCount(), m_pending.GetCount() + 1, i32(m_unitCount)});
        m_pending.Add();
    }
    _Top().name = name;
}

void TBXmlDomBuilder::Attribute(TBString const& name, TBString const& value)
{
    if (m_open.GetCount() == 0)
        return;
    m_attributeNames.Add(name);
    m_attributeValues.Add(value);
}

void TBXmlDomBuilder::Attribute(TBString const& name, char16_t const* units, int count)
{
    if (m_open.GetCount() == 0)
        return;
    m_attributeNames.Add(name);
    m_attributeValues.Add(_Share(units, count));
}

TBString TBXmlDomBuilder::_Share(char16_t const* units, int count)
{
    if (count > kShareMaxUnits || count <= 0)
        return TBString(units, count);
    u32 h = 0;
    for (int i = 0; i < count; i++)
        h = h * 31 + units[i];
    // The slot number keeps only the low byte, so the next byte is folded in. A lone "A" gives 65
    // ^ 0 ^ 1 = 64.
    TBString& slot = m_shared[(h ^ (h >> 8) ^ u32(count)) % kShareSlots];
    char16_t const* held = slot.GetChars();
    int same = 0;
    if (held != nullptr)
        while (same < count && held[same] != 0 && held[same] == units[same])
            same++;
    // held[count] is read only after count non-zero units matched, so it is at most the
    // terminator. Held "abc" against "ab" matches 2 units but finds "c" there, and the slot is
    // replaced.
    if (held == nullptr || same < count || held[count] != 0)
        slot = TBString(units, count);
    return slot;
}

void TBXmlDomBuilder::_FlushAttributes()
{
    i32 n = m_attributeNames.GetCount();
    if (n == 0)
        return;
    TBTDictionary<TBString, TBString>& attributes = _Top().attributes;
    attributes.Reserve(attributes.GetCount() + n);
    for (i32 i = 0; i < n; i++)
        attributes.Set(m_attributeNames[i], m_attributeValues[i]);
    m_attributeNames.RemoveAll();
    m_attributeValues.RemoveAll();
}

void TBXmlDomBuilder::Text(char16_t const* units, int count)
{
    if (m_open.GetCount() == 0 || count <= 0)
        return;
    size_t n = 0;
    while (n < size_t(count) && units[n] != 0)
        n++;
    // A run may decode to a leading unit 0 (an escaped "&#00;"): nothing to add, and no buffer
    // need exist yet.
    if (n == 0)
        return;
    if (m_unitCount + n > m_unitCapacity)
    {
        size_t grown = m_unitCapacity == 0 ? 1024 : m_unitCapacity;
        // With 1024 units full and 1500 more to come, 2524 are needed and the capacity goes from
        // 1024 to 4096.
        while (grown < m_unitCount + n)
            grown *= 2;
        void* p = realloc(m_units, grown * sizeof(char16_t));
        if (p == nullptr)
            TBTListFatal("out of memory");
        m_units = static_cast<char16_t*>(p);
        m_unitCapacity = grown;
    }
    memcpy(m_units + m_unitCount, units, n * sizeof(char16_t));
    m_unitCount += n;
}

void TBXmlDomBuilder::SetText(TBString const& text)
{
    if (m_open.GetCount() > 0)
        _Top().text = text;
}

void TBXmlDomBuilder::SetLine(u32 line)
{
    if (m_open.GetCount() > 0)
        _Top().line = line;
}

void TBXmlDomBuilder::End()
{
    if (m_open.GetCount() > 0)
        _Close();
}

void TBXmlDomBuilder::_Close()
{
    _FlushAttributes();
    Open open = m_open[m_open.GetCount() - 1];
    TBXmlDom& node = _Top();

    size_t textUnits = m_unitCount - size_t(open.text);
    // Only an empty text can take a shared string; one set through SetText is kept in front and
    // the runs are appended below.
    if (textUnits > 0 && textUnits <= size_t(kShareMaxUnits) && node.text.IsEmpty())
    {
        node.text = _Share(m_units + open.text, int(textUnits));
        // Cutting back to the mark keeps the parent's runs adjacent: after "ab", a child's "xyz"
        // starts at 2, and once it is cut the parent's "cd" follows "ab" directly.
        m_unitCount = size_t(open.text);
    }
    else if (textUnits > 0)
    {
        // The runs come from a document of at most INT_MAX bytes, and no unit takes less than one.
        TBString& text = node.text;
        int at = text.GetLength();
        char16_t* out = text.GetBuffer(at + int(textUnits));
        memcpy(out + at, m_units + open.text, textUnits * sizeof(char16_t));
        m_unitCount = size_t(open.text);
    }

    i32 n = m_pending.GetCount() - open.children;
    // A mark of 0 means the root, since any other node lies below its own children. The root's
    // list must be empty, because the exchange leaves its old content in m_pending.
    if (n > 0 && open.children == 0 && node.children.GetCount() == 0)
    {
        // The root's children are the whole stack: its storage becomes theirs, unmoved.
        alignas(TBTList<TBXmlDom>) unsigned char tmp[sizeof(TBTList<TBXmlDom>)];
        memcpy(tmp, static_cast<void const*>(&node.children), sizeof(tmp));
        memcpy(static_cast<void*>(&node.children), static_cast<void const*>(&m_pending), sizeof(tmp));
        memcpy(static_cast<void*>(&m_pending), tmp, sizeof(tmp));
    }
    else if (n > 0)
    {
        TBTList<TBXmlDom>& children = node.children;
        i32 first = children.GetCount();
        children.Reserve(first + n);
        children.AddSet(n);
        // With a mark of 4 and 7 nodes pending, nodes 4 to 6 move in order and the stack shrinks
        // to 4, leaving this node on top as a finished child of its parent.
        for (i32 i = 0; i < n; i++)
            MoveNode(children[first + i], m_pending[open.children + i]);
        // Empty nodes now: removing them releases nothing.
        while (m_pending.GetCount() > open.children)
            m_pending.RemoveLast();
    }
    m_open.RemoveLast();
}
