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
    : _root(root), _started(false), _units(nullptr), _unitCount(0), _unitCapacity(0)
{
}

TBXmlDomBuilder::~TBXmlDomBuilder()
{
    while (_open.GetCount() > 0)
        _Close();
    free(_units);
}

TBXmlDom& TBXmlDomBuilder::_Top()
{
    i32 node = _open[_open.GetCount() - 1].node;
    return node < 0 ? _root : _pending[node];
}

void TBXmlDomBuilder::Start(TBString const& name, u32 line, u32 column)
{
    Start(name);
    if (_open.GetCount() > 0)
    {
        TBXmlDom& node = _Top();
        node.line = line;
        node.column = column;
    }
}

void TBXmlDomBuilder::Start(TBString const& name)
{
    if (_open.GetCount() == 0)
    {
        if (_started)
            return;
        _started = true;
        _open.Add(Open{-1, _pending.GetCount(), i32(_unitCount)});
    }
    else
    {
        _FlushAttributes();
        _open.Add(Open{_pending.GetCount(), _pending.GetCount() + 1, i32(_unitCount)});
        _pending.Add();
    }
    _Top().name = name;
}

void TBXmlDomBuilder::Attribute(TBString const& name, TBString const& value)
{
    if (_open.GetCount() == 0)
        return;
    _attributeNames.Add(name);
    _attributeValues.Add(value);
}

void TBXmlDomBuilder::Attribute(TBString const& name, char16_t const* units, int count)
{
    if (_open.GetCount() == 0)
        return;
    _attributeNames.Add(name);
    _attributeValues.Add(_Share(units, count));
}

TBString TBXmlDomBuilder::_Share(char16_t const* units, int count)
{
    if (count > ShareMaxUnits || count <= 0)
        return TBString(units, count);
    u32 h = 0;
    for (int i = 0; i < count; i++)
        h = h * 31 + units[i];
    TBString& slot = _shared[(h ^ (h >> 8) ^ u32(count)) % ShareSlots];
    char16_t const* held = slot.GetChars();
    int same = 0;
    if (held != nullptr)
        while (same < count && held[same] != 0 && held[same] == units[same])
            same++;
    if (held == nullptr || same < count || held[count] != 0)
        slot = TBString(units, count);
    return slot;
}

void TBXmlDomBuilder::_FlushAttributes()
{
    i32 n = _attributeNames.GetCount();
    if (n == 0)
        return;
    TBTDictionary<TBString, TBString>& attributes = _Top().attributes;
    attributes.Reserve(attributes.GetCount() + n);
    for (i32 i = 0; i < n; i++)
        attributes.Set(_attributeNames[i], _attributeValues[i]);
    _attributeNames.RemoveAll();
    _attributeValues.RemoveAll();
}

void TBXmlDomBuilder::Text(char16_t const* units, int count)
{
    if (_open.GetCount() == 0 || count <= 0)
        return;
    size_t n = 0;
    while (n < size_t(count) && units[n] != 0)
        n++;
    if (_unitCount + n > _unitCapacity)
    {
        size_t grown = _unitCapacity == 0 ? 1024 : _unitCapacity;
        while (grown < _unitCount + n)
            grown *= 2;
        void* p = realloc(_units, grown * sizeof(char16_t));
        if (p == nullptr)
            TBTListFatal("out of memory");
        _units = static_cast<char16_t*>(p);
        _unitCapacity = grown;
    }
    memcpy(_units + _unitCount, units, n * sizeof(char16_t));
    _unitCount += n;
}

void TBXmlDomBuilder::SetText(TBString const& text)
{
    if (_open.GetCount() > 0)
        _Top().text = text;
}

void TBXmlDomBuilder::SetLine(u32 line)
{
    if (_open.GetCount() > 0)
        _Top().line = line;
}

void TBXmlDomBuilder::End()
{
    if (_open.GetCount() > 0)
        _Close();
}

void TBXmlDomBuilder::_Close()
{
    _FlushAttributes();
    Open open = _open[_open.GetCount() - 1];
    TBXmlDom& node = _Top();

    size_t textUnits = _unitCount - size_t(open.text);
    if (textUnits > 0 && textUnits <= size_t(ShareMaxUnits) && node.text.IsEmpty())
    {
        node.text = _Share(_units + open.text, int(textUnits));
        _unitCount = size_t(open.text);
    }
    else if (textUnits > 0)
    {
        // The runs come from a document of at most INT_MAX bytes, and no unit takes less than one.
        TBString& text = node.text;
        int at = text.GetLength();
        char16_t* out = text.GetBuffer(at + int(textUnits));
        memcpy(out + at, _units + open.text, textUnits * sizeof(char16_t));
        _unitCount = size_t(open.text);
    }

    i32 n = _pending.GetCount() - open.children;
    if (n > 0 && open.children == 0 && node.children.GetCount() == 0)
    {
        // The root's children are the whole stack: its storage becomes theirs, unmoved.
        alignas(TBTList<TBXmlDom>) unsigned char tmp[sizeof(TBTList<TBXmlDom>)];
        memcpy(tmp, static_cast<void const*>(&node.children), sizeof(tmp));
        memcpy(static_cast<void*>(&node.children), static_cast<void const*>(&_pending), sizeof(tmp));
        memcpy(static_cast<void*>(&_pending), tmp, sizeof(tmp));
    }
    else if (n > 0)
    {
        TBTList<TBXmlDom>& children = node.children;
        i32 first = children.GetCount();
        children.Reserve(first + n);
        children.AddSet(n);
        for (i32 i = 0; i < n; i++)
            MoveNode(children[first + i], _pending[open.children + i]);
        // Empty nodes now: removing them releases nothing.
        while (_pending.GetCount() > open.children)
            _pending.RemoveLast();
    }
    _open.RemoveLast();
}
