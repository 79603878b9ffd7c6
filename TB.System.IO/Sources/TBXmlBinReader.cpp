/*
 * Decodes the binary XML form in one forward pass and feeds it to one of two sinks: a tree builder
 * or a set of user callbacks. ReadTree and ReadSAX check the header, then ReadBinTree walks the
 * nodes with its own list of open elements and ReadBinNode hands the fields of a node to the sink.
 * Strings travel as indexes into m_table, which grows in file order, so fields must be read in
 * exactly the order they were written. A nonzero result ends the pass at once.
 */
#include "TBXmlBinReader.h"

#include "TBError.h"
#include "TBLittleEndian.h"
#include "TBStream.h"
#include "TBXmlBinFormat.h"
#include "TBXmlDom.h"
#include "TBXmlDomBuilder.h"
#include "TBXmlParser.h"
#include "TBXmlParserSource.h"

#include <cstring>

TBXmlBinReader::TBXmlBinReader(TBStream& stream)
    : m_stream(stream), m_flags(0), m_elements(0), m_attributes(0)
{
}

// Must run before the first node is read: m_flags stays 0 unless a version 2 header supplies it,
// and ReadBinNode expects a line number in the nodes just when it is nonzero.
u32 TBXmlBinReader::Header()
{
    u32 magic = 0;
    if (m_stream.Read(magic))
        return 1;
    if (magic != TBXmlBinMagic)
    {
        TBError::Set(TBXmlParserSource, __LINE__, "UnstreamBin.BadMagic") << magic << TBXmlBinMagic;
        return 1;
    }
    int version = 0;
    if (m_stream.Read(version))
        return 1;
    if (version > int(TBXmlBinVersion2))
    {
        TBError::Set(TBXmlParserSource, __LINE__, "UnstreamBin.UnsupportedVersion")
            << version << int(TBXmlBinVersion2);
        return 1;
    }
    // Anything below 2, 0 and negative values included, is version 1 without flags.
    if (version == int(TBXmlBinVersion2) && m_stream.Read(m_flags))
        return 1;
    return 0;
}

// The limit itself is allowed; the element after it fails before its fields are read.
u32 TBXmlBinReader::CountElement()
{
    if (++m_elements <= TBXmlParser::kMaxBinElements)
        return 0;
    TBError::Set(TBXmlParserSource, __LINE__, "UnstreamBin.TooManyElements") << TBXmlParser::kMaxBinElements;
    return 1;
}

u32 TBXmlBinReader::CountAttribute()
{
    if (++m_attributes <= TBXmlParser::kMaxBinAttributes)
        return 0;
    TBError::Set(TBXmlParserSource, __LINE__, "UnstreamBin.TooManyAttributes")
        << TBXmlParser::kMaxBinAttributes;
    return 1;
}

u32 TBXmlBinReader::U32(u32& value)
{
    return m_stream.Read(value);
}

// A number of 0 announces a new string, which follows and joins the table; a higher number is the
// 1-based place of an earlier one. The third new string gets index 2 and is later referred to as
// 3.
u32 TBXmlBinReader::String(i32& index)
{
    u32 number = 0;
    if (_VarInt(number))
        return 1;
    if (number > 0)
    {
        if (number > u32(m_table.GetCount()))
        {
            TBError::Set(TBXmlParserSource, __LINE__, "UnstreamBin.BadStringIndex")
                << number << m_table.GetCount();
            return 1;
        }
        index = i32(number - 1);
        return 0;
    }
    u32 length = 0;
    if (_VarInt(length))
        return 1;
    TBString text;
    // The low bit of the length tells one-byte units from two-byte ones: 11 means five narrow
    // units, 10 means five wide ones.
    if (_ReadUnits(length >> 1, (length & 1) != 0, text))
        return 1;
    index = m_table.GetCount();
    m_table.Add(text);
    return 0;
}

u32 TBXmlBinReader::_VarInt(u32& value)
{
    u8 bytes[3];
    if (m_stream.ReadSafe(bytes, 1))
        return 1;
    // 300 arrives as 255, 44, 1, 0, since 44 + 1 * 256 = 300. The value 255 needs the long form
    // too, because that byte is the escape.
    if (bytes[0] < TBXmlBinVarIntEscape)
    {
        value = bytes[0];
        return 0;
    }
    if (m_stream.ReadSafe(bytes, 3))
        return 1;
    value = u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16);
    return 0;
}

u32 TBXmlBinReader::_ReadUnits(u32 n, bool narrow, TBString& text)
{
    u8 bytes[2 * TBXmlBinChunkUnits];
    char16_t units[TBXmlBinChunkUnits];
    if (n <= TBXmlBinChunkUnits)
    {
        if (n > 0 && _Piece(bytes, units, n, narrow))
            return 1;
        text = TBString(units, int(n));
        return 0;
    }
    // The string grows as its units arrive, doubling, so a false length costs nothing.
    TBString grown;
    char16_t* out = nullptr;
    u32 capacity = 0;
    for (u32 done = 0; done < n;)
    {
        u32 piece = n - done < TBXmlBinChunkUnits ? n - done : TBXmlBinChunkUnits;
        if (_Piece(bytes, units, piece, narrow))
            return 1;
        if (done + piece > capacity)
        {
            // For 10000 units the capacity goes 4096, 8192, 10000. The cap makes the last request
            // exactly n, leaving no slack behind the last unit. Units stored earlier must survive
            // GetBuffer, as the copy below adds just the new piece.
            capacity = capacity * 2 > done + piece ? capacity * 2 : done + piece;
            if (capacity > n)
                capacity = n;
            out = grown.GetBuffer(int(capacity));
        }
        memcpy(out + done, units, piece * sizeof(char16_t));
        done += piece;
    }
    text = grown;
    return 0;
}

u32 TBXmlBinReader::_Piece(u8* bytes, char16_t* units, u32 n, bool narrow)
{
    if (m_stream.ReadSafe(bytes, narrow ? n : 2 * n))
        return 1;
    // A narrow byte is the unit's value itself: 233 becomes U+00E9.
    for (u32 i = 0; i < n; i++)
        units[i] = narrow ? char16_t(bytes[i]) : char16_t(TBLittleEndian::Get16(bytes + 2 * i));
    return 0;
}

namespace
{
// One node up to its children, field by field as the file holds them, each handed to the
// sink as it arrives: Name(i), Text(i), Line(n) (version 2), Attribute(name, key, value) with
// string table indexes. Its name's index goes into name, its child count into children.
template <class Sink> u32 ReadBinNode(TBXmlBinReader& in, Sink& sink, i32& name, u32& children)
{
    if (in.CountElement())
        return 1;
    i32 text = 0;
    if (in.String(name))
        return 1;
    sink.Name(name);
    if (in.String(text))
        return 1;
    sink.Text(text);
    if (in.Flags() != 0)
    {
        u32 line = 0;
        if (in.U32(line))
            return 1;
        sink.Line(line);
    }
    u32 count = 0;
    if (in.U32(count))
        return 1;
    // The count is not checked up front: a false one runs into the attribute limit or the end of
    // the data.
    for (u32 i = 0; i < count; i++)
    {
        i32 key = 0, value = 0;
        if (in.CountAttribute() || in.String(key) || in.String(value))
            return 1;
        sink.Attribute(name, key, value);
    }
    return in.U32(children);
}

// Builds the tree; the string table's blocks are shared, not copied.
struct BinTreeSink
{
    TBXmlBinReader const& in;
    TBXmlDomBuilder& builder;

    void Name(i32 i) { builder.Start(in.At(i)); }
    void Text(i32 i) { builder.SetText(in.At(i)); }
    void Line(u32 line) { builder.SetLine(line); }
    void Attribute(i32, i32 key, i32 value) { builder.Attribute(in.At(key), in.At(value)); }
    void End(i32) { builder.End(); }
};

// Reports to the user object. A callback may delete it: each call looks it up again.
struct BinSaxSink
{
    TBXmlBinReader const& in;
    // A reference to the caller's handle, so a callback that empties it is noticed before the next
    // call. The remaining nodes are then still read and checked, just not reported.
    R<TBObject> const& user;
    TBXmlParser::StartElementCallback onStart;
    TBXmlParser::AttributeCallback onAttribute;
    TBXmlParser::TextCallback onText;
    TBXmlParser::EndElementCallback onEnd;
    TBXmlParser::PositionCallback onPosition;

    TBXmlString View(i32 i) const
    {
        TBString const& s = in.At(i);
        return TBXmlString(s.GetChars(), s.GetLength());
    }
    void Name(i32 i)
    {
        if (onStart != nullptr && !!user)
            (user.Get()->*onStart)(View(i));
    }
    void Text(i32 i)
    {
        // An element without text still has an empty string in the file, which is not reported.
        if (onText != nullptr && !in.At(i).IsEmpty() && !!user)
            (user.Get()->*onText)(View(i));
    }
    void Line(u32 line)
    {
        if (onPosition != nullptr && !!user)
            (user.Get()->*onPosition)(line, 0);
    }
    void Attribute(i32 name, i32 key, i32 value)
    {
        if (onAttribute != nullptr && !!user)
            (user.Get()->*onAttribute)(View(name), View(key), View(value));
    }
    void End(i32 name)
    {
        if (onEnd != nullptr && !!user)
            (user.Get()->*onEnd)(View(name));
    }
};

// Reads the root and everything below it, reporting each element's end after its children.
// The open elements (their names) and how many children each still expects are list
// entries, never call stack.
template <class Sink> u32 ReadBinTree(TBXmlBinReader& in, Sink& sink)
{
    // left counts the children not yet read. A root with two children starts at 2, drops to 1 and
    // 0 as they are read, and gets its End once it is on top again with 0.
    struct Frame
    {
        i32 name;
        u32 left;
    };
    TBTList<Frame> open;
    i32 name = 0;
    u32 children = 0;
    if (ReadBinNode(in, sink, name, children))
        return 1;
    open.Add(Frame{name, children});
    while (open.GetCount() > 0)
    {
        Frame& top = open[open.GetCount() - 1];
        if (top.left == 0)
        {
            // Copied out first, since RemoveLast drops the entry that top refers to.
            name = top.name;
            open.RemoveLast();
            sink.End(name);
            continue;
        }
        top.left--;
        // open holds the ancestors of the node about to be read, root included, so a node at level
        // kMaxBinDepth + 1 is refused before it is read.
        if (u32(open.GetCount()) >= TBXmlParser::kMaxBinDepth)
        {
            TBError::Set(TBXmlParserSource, __LINE__, "UnstreamBin.TooDeep") << TBXmlParser::kMaxBinDepth;
            return 1;
        }
        if (ReadBinNode(in, sink, name, children))
            return 1;
        open.Add(Frame{name, children});
    }
    return 0;
}
} // namespace

u32 TBXmlBinReader::ReadTree(TBStream& stream, TBXmlDom& root)
{
    TBXmlBinReader in(stream);
    // A bad header returns before the builder exists, so root is untouched in that case.
    if (in.Header())
        return 1;
    // On a failure the builder closes what is open: the tree keeps what was read.
    TBXmlDomBuilder builder(root);
    BinTreeSink sink{in, builder};
    return ReadBinTree(in, sink);
}

u32 TBXmlBinReader::ReadSAX(TBStream& stream, R<TBObject> const& user,
                            TBXmlParser::StartElementCallback onStart,
                            TBXmlParser::AttributeCallback onAttribute, TBXmlParser::TextCallback onText,
                            TBXmlParser::EndElementCallback onEnd, TBXmlParser::OtherCallback /*onOther*/,
                            TBXmlParser::PositionCallback onPosition)
{
    // Without a user there is nobody to report to: this is a success, with the stream left unread
    // and its header unchecked.
    if (!user)
        return 0;
    TBXmlBinReader in(stream);
    if (in.Header())
        return 1;
    BinSaxSink sink{in, user, onStart, onAttribute, onText, onEnd, onPosition};
    return ReadBinTree(in, sink);
}
