/*
 * Encodes a tree into the binary XML form, depth first, walking it with a list of open nodes
 * instead of recursion. Write emits the header and then one _NodeHead per node, whose strings pass
 * through a table so that a repeated one costs just its number. The helpers return nothing: a
 * broken limit sets m_failed, which stays set, and _Finish turns it into the result.
 */
#include "TBXmlBinWriter.h"

#include "TBError.h"
#include "TBLittleEndian.h"
#include "TBStream.h"
#include "TBXmlBinFormat.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"
#include "TBXmlParserSource.h"

TBXmlBinWriter::TBXmlBinWriter(TBStream& stream, u32 flags)
    : m_out(stream), m_flags(flags), m_failed(false), m_elements(0), m_attributes(0)
{
}

void TBXmlBinWriter::_Refuse(char const* id, u32 limit)
{
    // The error of the first refusal is kept, as later ones tend to follow from it.
    if (!m_failed)
        TBError::Set(TBXmlParserSource, __LINE__, id) << limit;
    m_failed = true;
}

u32 TBXmlBinWriter::Write(TBXmlDom const& root, TBStream& stream, u32 flags)
{
    TBXmlBinWriter out(stream, flags);
    out._U32(TBXmlBinMagic);
    if (flags != 0)
    {
        out._U32(TBXmlBinVersion2);
        out._U32(flags);
    }
    else
        out._U32(TBXmlBinVersion1);

    struct Frame
    {
        TBXmlDom const* node;
        i32 next;
    };
    TBTList<Frame> open;
    out._NodeHead(root);
    open.Add(Frame{&root, 0});
    while (open.GetCount() > 0 && !out._HasFailed())
    {
        Frame& top = open[open.GetCount() - 1];
        if (top.next == top.node->children.GetCount())
        {
            open.RemoveLast();
            continue;
        }
        // next moves on before the child is pushed, so the parent resumes at the following child
        // once this subtree is done.
        TBXmlDom const& child = top.node->children[top.next++];
        if (u32(open.GetCount()) >= TBXmlParser::kMaxBinDepth)
        {
            out._Refuse("StreamBin.TooDeep", TBXmlParser::kMaxBinDepth);
            break;
        }
        out._NodeHead(child);
        open.Add(Frame{&child, 0});
    }
    return out._Finish();
}

void TBXmlBinWriter::_U32(u32 value)
{
    u8 bytes[4];
    TBLittleEndian::Put32(bytes, value);
    m_out.WriteBytes(reinterpret_cast<char const*>(bytes), 4);
}

void TBXmlBinWriter::_NodeHead(TBXmlDom const& node)
{
    // Both limits are checked before the node's first byte goes out. The field order below is the
    // one ReadBinNode expects.
    if (++m_elements > TBXmlParser::kMaxBinElements)
        _Refuse("StreamBin.TooManyElements", TBXmlParser::kMaxBinElements);
    m_attributes += u64(node.attributes.GetCount());
    if (m_attributes > TBXmlParser::kMaxBinAttributes)
        _Refuse("StreamBin.TooManyAttributes", TBXmlParser::kMaxBinAttributes);
    if (m_failed)
        return;
    _String(node.name);
    _String(node.text);
    if (m_flags != 0)
        _U32(node.line);
    TBTDictionary<TBString, TBString> const& attributes = node.attributes;
    _U32(u32(attributes.GetCount()));
    for (i32 i = 0; i < attributes.GetCount(); i++)
    {
        _String(attributes.GetKey(i));
        _String(attributes.GetValue(i));
    }
    // The children follow this count with no end marker: the count alone tells the reader where
    // the element closes.
    _U32(u32(node.children.GetCount()));
}

u32 TBXmlBinWriter::_Finish()
{
    // Flush runs after a refusal too, so a result of 1 can leave part of a file in the stream.
    u32 flushed = m_out.Flush();
    return m_failed || flushed != 0 ? 1 : 0;
}

void TBXmlBinWriter::_VarInt(u32 value)
{
    if (value >= TBXmlBinVarIntLimit)
    {
        // The format would keep only the low 24 bits: a file that reads back wrong.
        if (!m_failed)
            TBError::Set(TBXmlParserSource, __LINE__, "StreamBin.TooLarge")
                << value << (TBXmlBinVarIntLimit - 1);
        m_failed = true;
        return;
    }
    u8 bytes[4] = {u8(value), 0, 0, 0};
    // 254 goes out as one byte, 255 as 255, 255, 0, 0.
    if (value < TBXmlBinVarIntEscape)
    {
        m_out.WriteBytes(reinterpret_cast<char const*>(bytes), 1);
        return;
    }
    bytes[0] = u8(TBXmlBinVarIntEscape);
    bytes[1] = u8(value);
    bytes[2] = u8(value >> 8);
    bytes[3] = u8(value >> 16);
    m_out.WriteBytes(reinterpret_cast<char const*>(bytes), 4);
}

void TBXmlBinWriter::_String(TBString const& text)
{
    int found = 0;
    u32 number = m_table.Get(text, found);
    if (found)
    {
        _VarInt(number);
        return;
    }
    // Numbers start at 1, leaving 0 to announce a new string, and follow the order of writing. The
    // reader arrives at the same numbers by adding strings in that order.
    m_table.Set(text, u32(m_table.GetCount()) + 1);
    _VarInt(0);
    char16_t const* units = text.GetChars();
    u32 n = u32(text.GetLength());
    // A unit of 0 makes a string wide, and an empty one has length 0. Five units from 1 to 255
    // give length 11; with one of them above 255 it is 10.
    bool narrow = n > 0;
    for (u32 i = 0; i < n && narrow; i++)
        narrow = units[i] >= 1 && units[i] <= 255;
    // Computed in 64 bits: 2n + 1 must not wrap before the limit check sees it.
    u64 length = 2 * u64(n) + (narrow ? 1 : 0);
    // A length that is too large is passed on as the limit itself, which _VarInt refuses.
    _VarInt(length < TBXmlBinVarIntLimit ? u32(length) : u32(TBXmlBinVarIntLimit));
    if (_HasFailed())
        return;
    u8 bytes[2 * TBXmlBinChunkUnits];
    while (n > 0)
    {
        u32 piece = n < TBXmlBinChunkUnits ? n : TBXmlBinChunkUnits;
        u32 size = narrow ? piece : 2 * piece;
        for (u32 i = 0; i < piece; i++)
        {
            if (narrow)
                bytes[i] = u8(units[i]);
            else
                TBLittleEndian::Put16(bytes + 2 * i, units[i]);
        }
        m_out.WriteBytes(reinterpret_cast<char const*>(bytes), size);
        units += piece;
        n -= piece;
    }
}
