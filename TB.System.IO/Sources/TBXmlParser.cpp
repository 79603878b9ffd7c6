#include "TBXmlParser.h"

#include "TBTDictionary.h"
#include "TBXmlBinReader.h"
#include "TBXmlBinWriter.h"
#include "TBXmlDom.h"
#include "TBXmlSaxAdapter.h"
#include "TBXmlTextWriter.h"

#include <cstring>

namespace
{
// Names shorter than this share one string through the name table.
constexpr int InternLimit = 129;

// Key of the name table: a view of the units, hashed h * 23 + unit.
struct ConstantString
{
    char16_t const* chars;
    int length;

    bool operator==(ConstantString const& other) const
    {
        return length == other.length &&
               (length == 0 || memcmp(chars, other.chars, size_t(length) * sizeof(char16_t)) == 0);
    }
    u32 GetHash() const
    {
        u32 h = 0;
        for (int i = 0; i < length; i++)
            h = h * 23 + chars[i];
        return h;
    }
};

TBTDictionary<ConstantString, TBString>& NameTable()
{
    static auto& table = *new TBTDictionary<ConstantString, TBString>();
    return table;
}

// Appends runs[start..] to text in one pass and removes them from the list.
void AppendRuns(TBString& text, TBTList<TBString>& runs, i32 start)
{
    i64 total = text.GetLength();
    for (i32 i = start; i < runs.GetCount(); i++)
        total += runs[i].GetLength();
    if (total > text.GetLength())
    {
        // The runs come from a document of at most INT_MAX bytes, and no unit takes less than one.
        int at = text.GetLength();
        char16_t* out = text.GetBuffer(int(total));
        for (i32 i = start; i < runs.GetCount(); i++)
        {
            int n = runs[i].GetLength();
            memcpy(out + at, runs[i].GetChars(), size_t(n) * sizeof(char16_t));
            at += n;
        }
    }
    while (runs.GetCount() > start)
        runs.RemoveLast();
}
} // namespace

TBXmlParser::TBXmlParser() : _rootPending(1), _line(1), _column(1)
{
}

TBXmlParser::~TBXmlParser()
{
}

TBString TBXmlParser::InternName(TBXmlString const& name)
{
    if (name.GetLength() >= InternLimit)
        return name.ToString();
    TBTDictionary<ConstantString, TBString>& table = NameTable();
    ConstantString key{name.GetChars(), name.GetLength()};
    int found = 0;
    TBString const& shared = table.Get(key, found);
    if (found)
        return shared;
    TBString stored = name.ToString();
    // The key points into the stored string's own units, which live as long as the table.
    table.Set(ConstantString{stored.GetChars(), stored.GetLength()}, stored);
    return stored;
}

u32 TBXmlParser::Parse(TBStream& stream, TBXmlDom& root)
{
    root.Clear();
    TBXmlParser builder;
    builder._stack.Add(&root);
    builder._textStarts.Add(0);
    R<TBObject> user(&builder);
    u32 result = ParseSAX(stream, user, static_cast<StartElementCallback>(&TBXmlParser::_OnStartElement),
                          static_cast<AttributeCallback>(&TBXmlParser::_OnAttribute),
                          static_cast<TextCallback>(&TBXmlParser::_OnText),
                          static_cast<EndElementCallback>(&TBXmlParser::_OnEndElement), nullptr,
                          static_cast<PositionCallback>(&TBXmlParser::_OnPosition));
    if (result != 0)
        // Never a partial tree: what was built before the error point goes.
        root.Clear();
    return result;
}

void TBXmlParser::_OnStartElement(TBXmlString const& name)
{
    i32 depth = _stack.GetCount();
    if (depth == 0)
        return;
    TBXmlDom* node = static_cast<TBXmlDom*>(_stack[depth - 1]);
    if (_rootPending)
        _rootPending = 0;
    else
    {
        // Only the open element's own child list grows; the nodes on the stack stay put.
        node = &node->children.Add();
        _stack.Add(node);
        _textStarts.Add(_texts.GetCount());
    }
    node->name = InternName(name);
    node->line = _line;
    node->column = _column;
}

void TBXmlParser::_OnAttribute(TBXmlString const&, TBXmlString const& name, TBXmlString const& value)
{
    i32 depth = _stack.GetCount();
    if (depth > 0)
        static_cast<TBXmlDom*>(_stack[depth - 1])->attributes.Set(InternName(name), value.ToString());
}

void TBXmlParser::_OnText(TBXmlString const& text)
{
    if (_stack.GetCount() > 0)
        _texts.Add(text.ToString());
}

void TBXmlParser::_OnEndElement(TBXmlString const&)
{
    i32 depth = _stack.GetCount();
    if (depth == 0)
        return;
    AppendRuns(static_cast<TBXmlDom*>(_stack[depth - 1])->text, _texts, _textStarts[depth - 1]);
    _stack.RemoveLast();
    _textStarts.RemoveLast();
}

void TBXmlParser::_OnPosition(u32 line, u32 column)
{
    _line = line;
    _column = column;
}

u32 TBXmlParser::ParseSAX(TBStream& stream, R<TBObject> const& user, StartElementCallback onStart,
                          AttributeCallback onAttribute, TextCallback onText, EndElementCallback onEnd,
                          OtherCallback onOther, PositionCallback onPosition)
{
    return TBXmlSaxAdapter::Parse(stream, user, onStart, onAttribute, onText, onEnd, onOther, onPosition);
}

u32 TBXmlParser::Write(TBXmlDom const& root, TBStream& stream, int layout, bool declaration)
{
    return TBXmlTextWriter::Write(root, stream, layout, declaration);
}

u32 TBXmlParser::StreamBin(TBXmlDom const& root, TBStream& stream, unsigned int flags)
{
    return TBXmlBinWriter::Write(root, stream, flags);
}

u32 TBXmlParser::UnstreamBin(TBStream& stream, TBXmlDom& root)
{
    return TBXmlBinReader::ReadTree(stream, root);
}

u32 TBXmlParser::UnstreamBinSAX(TBStream& stream, R<TBObject> const& user, StartElementCallback onStart,
                                AttributeCallback onAttribute, TextCallback onText, EndElementCallback onEnd,
                                OtherCallback onOther, PositionCallback onPosition)
{
    return TBXmlBinReader::ReadSAX(stream, user, onStart, onAttribute, onText, onEnd, onOther, onPosition);
}
