// Reads the binary XML form into a tree or reports it through SAX-style callbacks.
#pragma once

#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBXmlParser.h"

class TBStream;
class TBXmlDom;

// Reads field by field and never reserves memory from a count or a length: a damaged or
// hostile file costs only as much as it really holds, and ends with "Read.OutOfBound".
class TBXmlBinReader
{
public:
    // TBXmlParser::UnstreamBin.
    [[nodiscard]] static u32 ReadTree(TBStream& stream, TBXmlDom& root);
    // TBXmlParser::UnstreamBinSAX.
    [[nodiscard]] static u32 ReadSAX(TBStream& stream, R<TBObject> const& user,
                                     TBXmlParser::StartElementCallback onStart,
                                     TBXmlParser::AttributeCallback onAttribute,
                                     TBXmlParser::TextCallback onText, TBXmlParser::EndElementCallback onEnd,
                                     TBXmlParser::OtherCallback onOther,
                                     TBXmlParser::PositionCallback onPosition);

    explicit TBXmlBinReader(TBStream& stream);

    [[nodiscard]] u32 Header();
    u32 Flags() const { return m_flags; }
    [[nodiscard]] u32 U32(u32& value);
    // One more element or attribute of the file; past the limits of the form, a failure.
    [[nodiscard]] u32 CountElement();
    [[nodiscard]] u32 CountAttribute();
    // A string reference: the index of the string in the table, which grows on a new string.
    [[nodiscard]] u32 String(i32& index);
    TBString const& At(i32 index) const { return m_table[index]; }

private:
    [[nodiscard]] u32 _VarInt(u32& value);
    // n units, one byte each (narrow) or two bytes little-endian.
    [[nodiscard]] u32 _ReadUnits(u32 n, bool narrow, TBString& text);
    [[nodiscard]] u32 _Piece(u8* bytes, char16_t* units, u32 n, bool narrow);

    TBStream& m_stream;
    u32 m_flags;
    u32 m_elements;
    u32 m_attributes;
    TBTList<TBString> m_table;
};
