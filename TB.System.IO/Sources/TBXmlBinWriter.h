// Writes a tree in the binary XML form.
#pragma once

#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTypes.h"
#include "TBXmlStreamWriter.h"

class TBStream;
class TBXmlDom;

class TBXmlBinWriter
{
public:
    // TBXmlParser::StreamBin.
    [[nodiscard]] static u32 Write(TBXmlDom const& root, TBStream& stream, u32 flags);

private:
    TBXmlBinWriter(TBStream& stream, u32 flags);

    void _U32(u32 value);
    // Name, text, line, attributes and child count: everything of a node but its children.
    void _NodeHead(TBXmlDom const& node);
    bool _HasFailed() const { return m_failed || m_out.HasFailed(); }
    [[nodiscard]] u32 _Finish();
    void _VarInt(u32 value);
    // Fails the write with a record, once.
    void _Refuse(char const* id, u32 limit);
    void _String(TBString const& text);

    TBXmlStreamWriter m_out;
    u32 m_flags;
    bool m_failed;
    u64 m_elements;
    u64 m_attributes;
    TBTDictionary<TBString, u32> m_table;
};
