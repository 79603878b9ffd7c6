/*
 * Builds trees from parse events and passes the other reading and writing calls on to the classes
 * that do the work. In Parse, a local parser object is itself the event target: ParseSAX calls its
 * _On methods, which hand names, values and text to a builder over the caller's root. Element and
 * attribute names go through InternName, whose table is shared by all parses in the process.
 */
#include "TBXmlParser.h"

#include "TBTDictionary.h"
#include "TBXmlBinReader.h"
#include "TBXmlBinWriter.h"
#include "TBXmlDom.h"
#include "TBXmlDomBuilder.h"
#include "TBXmlSaxAdapter.h"
#include "TBXmlTextWriter.h"

#include <cstring>

namespace
{
// Names shorter than this share one string through the name table.
constexpr int kInternLimit = 129;

// Key of the name table: a view of the units, hashed h * 23 + unit.
struct ConstantString
{
    char16_t const* chars;
    int length;

    // The length test keeps memcmp away from empty views, whose pointer may be null.
    bool operator==(ConstantString const& other) const
    {
        return length == other.length &&
               (length == 0 || memcmp(chars, other.chars, size_t(length) * sizeof(char16_t)) == 0);
    }
    u32 GetHash() const
    {
        // Depends on the units alone, so equal views hash alike wherever they point: "ab" gives 97
        // * 23 + 98 = 2329.
        u32 h = 0;
        for (int i = 0; i < length; i++)
            h = h * 23 + chars[i];
        return h;
    }
};

TBTDictionary<ConstantString, TBString>& NameTable()
{
    // Allocated and never deleted, so the table outlives static destruction; names added to it
    // stay until the process ends.
    static auto& table = *new TBTDictionary<ConstantString, TBString>();
    return table;
}
} // namespace

TBXmlParser::TBXmlParser() : m_builder(nullptr), m_line(1), m_column(1)
{
}

TBXmlParser::~TBXmlParser()
{
}

TBString TBXmlParser::InternName(TBXmlString const& name)
{
    if (name.GetLength() >= kInternLimit)
        return name.ToString();
    TBTDictionary<ConstantString, TBString>& table = NameTable();
    // This key borrows the caller's units and serves the lookup only; the table must not keep it,
    // as those units may be overwritten by the next name.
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
    // An earlier tree is dropped even when the parse then fails.
    root.Clear();
    u32 result = 0;
    {
        // The block ends the builder's life before the result is checked. Its destructor still
        // closes open elements into root, so clearing root earlier would let a partial tree come
        // back.
        TBXmlParser parser;
        TBXmlDomBuilder builder(root);
        parser.m_builder = &builder;
        R<TBObject> user(&parser);
        result = ParseSAX(stream, user, static_cast<StartElementCallback>(&TBXmlParser::_OnStartElement),
                          static_cast<AttributeCallback>(&TBXmlParser::_OnAttribute),
                          static_cast<TextCallback>(&TBXmlParser::_OnText),
                          static_cast<EndElementCallback>(&TBXmlParser::_OnEndElement), nullptr,
                          static_cast<PositionCallback>(&TBXmlParser::_OnPosition));
    }
    if (result != 0)
        // Never a partial tree: what was built before the error point goes.
        root.Clear();
    return result;
}

void TBXmlParser::_OnStartElement(TBXmlString const& name)
{
    // Uses the position reported last, so a position has to arrive before the start it belongs to.
    m_builder->Start(InternName(name), m_line, m_column);
}

void TBXmlParser::_OnAttribute(TBXmlString const&, TBXmlString const& name, TBXmlString const& value)
{
    // The value goes over as raw units, which lets the builder reuse a string for short repeated
    // values.
    m_builder->Attribute(InternName(name), value.GetChars(), value.GetLength());
}

void TBXmlParser::_OnText(TBXmlString const& text)
{
    m_builder->Text(text.GetChars(), text.GetLength());
}

void TBXmlParser::_OnEndElement(TBXmlString const&)
{
    m_builder->End();
}

void TBXmlParser::_OnPosition(u32 line, u32 column)
{
    m_line = line;
    m_column = column;
}

// A null start, attribute, text or end callback drops those events. Events ahead of an error have
// already been delivered when the failure is returned, so a caller that collects them must discard
// its result, as Parse does.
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
