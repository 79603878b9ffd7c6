#include "TBXmlParser.h"

#include "TBError.h"
#include "TBLittleEndian.h"
#include "TBStream.h"
#include "TBStreamBufferMemory.h"
#include "TBTDictionary.h"
#include "TBXmlDom.h"
#include "TBXmlStreamWriter.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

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

// A growable buffer of UTF-16 units, reused across callbacks.
struct UnitBuffer
{
    char16_t* units = nullptr;
    size_t capacity = 0;
    int length = 0;

    ~UnitBuffer() { free(units); }

    bool Reserve(size_t n)
    {
        if (n <= capacity)
            return true;
        size_t grown = capacity == 0 ? 256 : capacity;
        while (grown < n)
            grown *= 2;
        void* p = realloc(units, grown * sizeof(char16_t));
        if (p == nullptr)
            return false;
        units = static_cast<char16_t*>(p);
        capacity = grown;
        return true;
    }
};

// The second decoding step: libxml2 has already resolved references, so a "&#dd;" still in
// the text was written with an escaped ampersand; each such five-unit run becomes one unit.
int DigitValue(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return 0;
}

int DecodeCharacterEscapes(char16_t* units, int length)
{
    int out = 0;
    for (int i = 0; i < length;)
    {
        if (units[i] == u'&' && i + 4 < length && units[i + 1] == u'#' && units[i + 4] == u';')
        {
            units[out++] = char16_t((DigitValue(units[i + 2]) * 10 + DigitValue(units[i + 3])) % 256);
            i += 5;
        }
        else
            units[out++] = units[i++];
    }
    return out;
}

// Whether a unit may begin an XML name (the name start characters of XML 1.0, fifth edition;
// a high surrogate stands for the planes above, which all may). ":" is left out: it is what
// the caller cuts at.
bool StartsName(char16_t u)
{
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
    return (u >= 0xC0 && u <= 0xD6) || (u >= 0xD8 && u <= 0xF6) || (u >= 0xF8 && u <= 0x2FF) ||
           (u >= 0x370 && u <= 0x37D) || (u >= 0x37F && u <= 0x1FFF) || (u >= 0x200C && u <= 0x200D) ||
           (u >= 0x2070 && u <= 0x218F) || (u >= 0x2C00 && u <= 0x2FEF) || (u >= 0x3001 && u <= 0xDB7F) ||
           (u >= 0xF900 && u <= 0xFDCF) || (u >= 0xFDF0 && u <= 0xFFFD);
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

// Everything one text parse needs inside the libxml2 callbacks. They run on the calling
// thread under the global lock, so strings and references may be touched.
struct SaxContext
{
    R<TBObject> const* user;
    TBXmlParser::StartElementCallback onStart;
    TBXmlParser::AttributeCallback onAttribute;
    TBXmlParser::TextCallback onText;
    TBXmlParser::EndElementCallback onEnd;

    // Character data since the last tag: libxml2 hands one run over in several pieces.
    char* pending = nullptr;
    size_t pendingLength = 0;
    size_t pendingCapacity = 0;

    UnitBuffer element;
    UnitBuffer attribute;
    UnitBuffer value;

    // The first error that makes the document unusable.
    bool failed = false;
    TBString message;
    int line = 0;
    int column = 0;

    ~SaxContext() { free(pending); }

    void Fail(char const* text, int atLine, int atColumn)
    {
        if (failed)
            return;
        failed = true;
        message = TBString::FromBytes(text, TBString::EncodingUTF8);
        message.Trim();
        line = atLine;
        column = atColumn;
    }

    TBObject* User() const { return failed ? nullptr : user->Get(); }

    // UTF-8 to units in buf; false (and the parse failed) when memory or the encoding fails.
    bool Convert(UnitBuffer& buf, char const* bytes, size_t count)
    {
        // A UTF-8 sequence never gives more units than it has bytes.
        if (count > size_t(INT_MAX) || !buf.Reserve(count + 1))
        {
            Fail("Out of memory", 0, 0);
            return false;
        }
        int n = 0;
        if (count > 0 && TBStringUTF8_UTF16(bytes, int(count), buf.units, int(buf.capacity), n) != 0)
        {
            Fail("Invalid UTF-8 from the parser", 0, 0);
            return false;
        }
        buf.length = DecodeCharacterEscapes(buf.units, n);
        return true;
    }

    // A name without its namespace prefix (when asked), cut to the name length limit. The prefix
    // ends at the last ":" before the name's last unit, and is dropped only when what follows can
    // begin a name. So a name read and written back reads the same again ("a:b:c" gives "c" at
    // once, not "b:c", then "c"), and never becomes one that cannot be written back: an empty
    // name (":", "a:" stay whole) or one that starts with a digit ("a:1" stays whole).
    bool ConvertName(UnitBuffer& buf, xmlChar const* name, bool dropPrefix)
    {
        char const* text = reinterpret_cast<char const*>(name);
        if (!Convert(buf, text, strlen(text)))
            return false;
        int cut = -1;
        for (int i = 0; dropPrefix && i < buf.length - 1; i++)
            if (buf.units[i] == u':')
                cut = i;
        if (cut >= 0 && StartsName(buf.units[cut + 1]))
        {
            memmove(buf.units, buf.units + cut + 1, size_t(buf.length - cut - 1) * sizeof(char16_t));
            buf.length -= cut + 1;
        }
        if (buf.length > TBXmlParser::MaxNameLength)
            buf.length = TBXmlParser::MaxNameLength;
        return true;
    }

    void FlushText()
    {
        if (pendingLength == 0)
            return;
        size_t count = pendingLength;
        pendingLength = 0;
        TBObject* target = User();
        if (target == nullptr || onText == nullptr)
            return;
        if (Convert(value, pending, count))
            (target->*onText)(TBXmlString(value.units, value.length));
    }
};

void OnCharacters(void* ctx, xmlChar const* ch, int len)
{
    SaxContext& c = *static_cast<SaxContext*>(ctx);
    if (c.failed || len <= 0)
        return;
    size_t need = c.pendingLength + size_t(len);
    if (need > c.pendingCapacity)
    {
        size_t grown = c.pendingCapacity == 0 ? 1024 : c.pendingCapacity;
        while (grown < need)
            grown *= 2;
        void* p = realloc(c.pending, grown);
        if (p == nullptr)
        {
            c.Fail("Out of memory", 0, 0);
            return;
        }
        c.pending = static_cast<char*>(p);
        c.pendingCapacity = grown;
    }
    memcpy(c.pending + c.pendingLength, ch, size_t(len));
    c.pendingLength = need;
}

void OnStartElement(void* ctx, xmlChar const* name, xmlChar const** atts)
{
    SaxContext& c = *static_cast<SaxContext*>(ctx);
    c.FlushText();
    if (c.User() == nullptr || !c.ConvertName(c.element, name, true))
        return;
    TBXmlString element(c.element.units, c.element.length);
    if (c.onStart != nullptr)
        (c.User()->*c.onStart)(element);
    if (atts == nullptr || c.onAttribute == nullptr)
        return;
    for (int i = 0; atts[i] != nullptr; i += 2)
    {
        xmlChar const* text = atts[i + 1] != nullptr ? atts[i + 1] : reinterpret_cast<xmlChar const*>("");
        if (c.User() == nullptr || !c.ConvertName(c.attribute, atts[i], true) ||
            !c.Convert(c.value, reinterpret_cast<char const*>(text),
                       strlen(reinterpret_cast<char const*>(text))))
            return;
        (c.User()->*c.onAttribute)(element, TBXmlString(c.attribute.units, c.attribute.length),
                                   TBXmlString(c.value.units, c.value.length));
    }
}

void OnEndElement(void* ctx, xmlChar const* name)
{
    SaxContext& c = *static_cast<SaxContext*>(ctx);
    c.FlushText();
    // End tags keep their prefix.
    if (c.User() == nullptr || c.onEnd == nullptr || !c.ConvertName(c.element, name, false))
        return;
    (c.User()->*c.onEnd)(TBXmlString(c.element.units, c.element.length));
}

// Every libxml2 error of the parse arrives here with its position. Fatal errors end the
// callbacks; a reference to an undeclared entity is only an error to libxml2, but going on
// would drop the entity's text without a trace. Validity and other errors change nothing.
void OnError(void* ctx, xmlError* e)
{
    SaxContext& c = *static_cast<SaxContext*>(ctx);
    if (e == nullptr)
        c.Fail("Malformed XML", 0, 0);
    else if (e->level == XML_ERR_FATAL || e->code == XML_WAR_UNDECLARED_ENTITY)
        c.Fail(e->message != nullptr ? e->message : "Malformed XML", e->line, e->int2);
}

void InitLibxml()
{
    static bool done = false;
    if (!done)
    {
        done = true;
        xmlInitParser();
    }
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

u32 TBXmlParser::ParseSAX(TBStream& stream, R<TBObject> const& user, StartElementCallback onStart,
                          AttributeCallback onAttribute, TextCallback onText, EndElementCallback onEnd,
                          OtherCallback /*onOther*/, PositionCallback /*onPosition*/)
{
    InitLibxml();
    TBStreamBufferMemory bytes;
    if (TBStream::Copy(stream, bytes) != 0)
        return 1;
    u64 size = bytes.GetSize64();
    if (size > u64(INT_MAX))
    {
        TBError::Set(__FILE__, __LINE__, "ParseSAX.TooLarge") << TBString::FromInt(int(size >> 20)) + u" MiB";
        return 1;
    }
    if (size == 0)
    {
        TBError::Set(__FILE__, __LINE__, "ParseSAX.Malformed") << TBString(u"Document is empty") << 1 << 1;
        return 1;
    }

    SaxContext context;
    context.user = &user;
    context.onStart = onStart;
    context.onAttribute = onAttribute;
    context.onText = onText;
    context.onEnd = onEnd;

    // SAX1 (initialized stays 0) with the three callbacks only: no entity declarations are
    // kept, so a document can neither expand entities without bound nor reach external files.
    xmlSAXHandler handler;
    memset(&handler, 0, sizeof(handler));
    handler.startElement = OnStartElement;
    handler.endElement = OnEndElement;
    handler.characters = OnCharacters;

    // Errors go to the structured handler, which libxml2 keeps per thread: set for this parse
    // only (a callback may parse another document), and nothing is printed.
    xmlStructuredErrorFunc oldHandler = xmlStructuredError;
    void* oldHandlerContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(&context, OnError);
    int result =
        xmlSAXUserParseMemory(&handler, &context, reinterpret_cast<char const*>(bytes.GetData()), int(size));
    xmlSetStructuredErrorFunc(oldHandlerContext, oldHandler);
    if (result != 0 && !context.failed)
        context.Fail("Malformed XML", 0, 0);
    if (context.failed)
    {
        TBError::Set(__FILE__, __LINE__, "ParseSAX.Malformed")
            << context.message << context.line << context.column;
        return 1;
    }
    return 0;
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

u32 TBXmlParser::Write(TBXmlDom const& root, TBStream& stream, int layout, bool declaration)
{
    TBXmlStreamWriter out(stream);
    if (declaration)
        out << "<?xml version='1.0' encoding='UTF-8'?>\n";

    struct Frame
    {
        TBXmlDom const* node;
        i32 level;
        i32 next;
    };
    TBTList<Frame> open;
    auto start = [&](TBXmlDom const& node, i32 level)
    {
        if (layout != LayoutCompact)
            for (i32 i = 0; i < level; i++)
                out << "  ";
        out << "<";
        out.Encode(node.name, 0);
        TBTDictionary<TBString, TBString> const& attributes = node.attributes;
        for (i32 i = 0; i < attributes.GetCount(); i++)
        {
            out << " " << attributes.GetKey(i) << "='";
            out.Encode(attributes.GetValue(i), 0);
            out << "'";
        }
        out << ">";
        if (layout == LayoutIndentedTrimmed)
        {
            TBString trimmed = node.text;
            trimmed.Trim();
            out.Encode(trimmed, 0);
        }
        else
            out.Encode(node.text, 0);
        open.Add(Frame{&node, level, 0});
    };

    start(root, 0);
    while (open.GetCount() > 0 && !out.HasFailed())
    {
        Frame& top = open[open.GetCount() - 1];
        TBXmlDom const& node = *top.node;
        if (top.next < node.children.GetCount())
        {
            TBXmlDom const& child = node.children[top.next++];
            i32 level = layout == LayoutCompact ? 0 : top.level + 1;
            if (layout != LayoutCompact)
                out << "\n";
            // start() adds to the list: top may move, and is not used after this.
            start(child, level);
            continue;
        }
        if (node.children.GetCount() > 0 && layout != LayoutCompact)
        {
            out << "\n";
            for (i32 i = 0; i < top.level; i++)
                out << "  ";
        }
        out << "</";
        out.Encode(node.name, 0);
        out << ">";
        open.RemoveLast();
    }
    return out.Flush();
}

namespace
{
// Binary form: magic, version (2 when flags follow), flags, then the root node depth first.
// Every string goes through a table that the file builds as it goes.
constexpr u32 BinMagic = 0x23191713;
constexpr u32 BinVersion1 = 1;
constexpr u32 BinVersion2 = 2;
// A var-int below this is one byte; this byte announces a 24-bit value.
constexpr u32 VarIntEscape = 255;
// Indexes and lengths of 2^24 and more do not fit a var-int.
constexpr u32 VarIntLimit = 1u << 24;
// Units converted per piece; also the longest string read without the heap.
constexpr u32 BinChunkUnits = 4096;

class BinWriter
{
public:
    BinWriter(TBStream& stream, u32 flags) : _out(stream), _flags(flags), _failed(false) {}

    void U32(u32 value)
    {
        u8 bytes[4];
        TBLittleEndian::Put32(bytes, value);
        _out.WriteBytes(reinterpret_cast<char const*>(bytes), 4);
    }

    // Name, text, line, attributes and child count: everything of a node but its children.
    void NodeHead(TBXmlDom const& node)
    {
        String(node.name);
        String(node.text);
        if (_flags != 0)
            U32(node.line);
        TBTDictionary<TBString, TBString> const& attributes = node.attributes;
        U32(u32(attributes.GetCount()));
        for (i32 i = 0; i < attributes.GetCount(); i++)
        {
            String(attributes.GetKey(i));
            String(attributes.GetValue(i));
        }
        U32(u32(node.children.GetCount()));
    }

    bool HasFailed() const { return _failed || _out.HasFailed(); }

    u32 Finish()
    {
        u32 flushed = _out.Flush();
        return _failed || flushed != 0 ? 1 : 0;
    }

private:
    void VarInt(u32 value)
    {
        if (value >= VarIntLimit)
        {
            // The format would keep only the low 24 bits: a file that reads back wrong.
            if (!_failed)
                TBError::Set(__FILE__, __LINE__, "StreamBin.TooLarge") << value << (VarIntLimit - 1);
            _failed = true;
            return;
        }
        u8 bytes[4] = {u8(value), 0, 0, 0};
        if (value < VarIntEscape)
        {
            _out.WriteBytes(reinterpret_cast<char const*>(bytes), 1);
            return;
        }
        bytes[0] = u8(VarIntEscape);
        bytes[1] = u8(value);
        bytes[2] = u8(value >> 8);
        bytes[3] = u8(value >> 16);
        _out.WriteBytes(reinterpret_cast<char const*>(bytes), 4);
    }

    void String(TBString const& text)
    {
        int found = 0;
        u32 number = _table.Get(text, found);
        if (found)
        {
            VarInt(number);
            return;
        }
        _table.Set(text, u32(_table.GetCount()) + 1);
        VarInt(0);
        char16_t const* units = text.GetChars();
        u32 n = u32(text.GetLength());
        bool narrow = n > 0;
        for (u32 i = 0; i < n && narrow; i++)
            narrow = units[i] >= 1 && units[i] <= 255;
        // Computed in 64 bits: 2n + 1 must not wrap before the limit check sees it.
        u64 length = 2 * u64(n) + (narrow ? 1 : 0);
        VarInt(length < VarIntLimit ? u32(length) : u32(VarIntLimit));
        if (HasFailed())
            return;
        u8 bytes[2 * BinChunkUnits];
        while (n > 0)
        {
            u32 piece = n < BinChunkUnits ? n : BinChunkUnits;
            u32 size = narrow ? piece : 2 * piece;
            for (u32 i = 0; i < piece; i++)
            {
                if (narrow)
                    bytes[i] = u8(units[i]);
                else
                    TBLittleEndian::Put16(bytes + 2 * i, units[i]);
            }
            _out.WriteBytes(reinterpret_cast<char const*>(bytes), size);
            units += piece;
            n -= piece;
        }
    }

    TBXmlStreamWriter _out;
    u32 _flags;
    bool _failed;
    TBTDictionary<TBString, u32> _table;
};

// Reads field by field and never reserves memory from a count or a length: a damaged or
// hostile file costs only as much as it really holds, and ends with "Read.OutOfBound".
class BinReader
{
public:
    explicit BinReader(TBStream& stream) : _stream(stream), _flags(0) {}

    [[nodiscard]] u32 Header()
    {
        u32 magic = 0;
        if (_stream.Read(magic))
            return 1;
        if (magic != BinMagic)
        {
            TBError::Set(__FILE__, __LINE__, "UnstreamBin.BadMagic") << magic << BinMagic;
            return 1;
        }
        int version = 0;
        if (_stream.Read(version))
            return 1;
        if (version > int(BinVersion2))
        {
            TBError::Set(__FILE__, __LINE__, "UnstreamBin.UnsupportedVersion") << version << int(BinVersion2);
            return 1;
        }
        // Anything below 2, 0 and negative values included, is version 1 without flags.
        if (version == int(BinVersion2) && _stream.Read(_flags))
            return 1;
        return 0;
    }

    u32 Flags() const { return _flags; }
    [[nodiscard]] u32 U32(u32& value) { return _stream.Read(value); }

    // A string reference: the index of the string in the table, which grows on a new string.
    [[nodiscard]] u32 String(i32& index)
    {
        u32 number = 0;
        if (VarInt(number))
            return 1;
        if (number > 0)
        {
            if (number > u32(_table.GetCount()))
            {
                TBError::Set(__FILE__, __LINE__, "UnstreamBin.BadStringIndex") << number << _table.GetCount();
                return 1;
            }
            index = i32(number - 1);
            return 0;
        }
        u32 length = 0;
        if (VarInt(length))
            return 1;
        TBString text;
        if (ReadUnits(length >> 1, (length & 1) != 0, text))
            return 1;
        index = _table.GetCount();
        _table.Add(text);
        return 0;
    }

    TBString const& At(i32 index) const { return _table[index]; }

private:
    [[nodiscard]] u32 VarInt(u32& value)
    {
        u8 bytes[3];
        if (_stream.ReadSafe(bytes, 1))
            return 1;
        if (bytes[0] < VarIntEscape)
        {
            value = bytes[0];
            return 0;
        }
        if (_stream.ReadSafe(bytes, 3))
            return 1;
        value = u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16);
        return 0;
    }

    // n units, one byte each (narrow) or two bytes little-endian.
    [[nodiscard]] u32 ReadUnits(u32 n, bool narrow, TBString& text)
    {
        u8 bytes[2 * BinChunkUnits];
        char16_t units[BinChunkUnits];
        if (n <= BinChunkUnits)
        {
            if (n > 0 && Piece(bytes, units, n, narrow))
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
            u32 piece = n - done < BinChunkUnits ? n - done : BinChunkUnits;
            if (Piece(bytes, units, piece, narrow))
                return 1;
            if (done + piece > capacity)
            {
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

    [[nodiscard]] u32 Piece(u8* bytes, char16_t* units, u32 n, bool narrow)
    {
        if (_stream.ReadSafe(bytes, narrow ? n : 2 * n))
            return 1;
        for (u32 i = 0; i < n; i++)
            units[i] = narrow ? char16_t(bytes[i]) : char16_t(TBLittleEndian::Get16(bytes + 2 * i));
        return 0;
    }

    TBStream& _stream;
    u32 _flags;
    TBTList<TBString> _table;
};

// One node up to its children, field by field as the file holds them, each handed to the
// sink as it arrives: Name(i), Text(i), Line(n) (version 2), Attribute(name, key, value) with
// string table indexes. Its child count goes into children.
template <class Sink> u32 ReadBinNode(BinReader& in, Sink& sink, u32& children)
{
    i32 name = 0, text = 0;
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
    for (u32 i = 0; i < count; i++)
    {
        i32 key = 0, value = 0;
        if (in.String(key) || in.String(value))
            return 1;
        sink.Attribute(name, key, value);
    }
    return in.U32(children);
}

// Fills a tree node in place.
struct BinNodeSink
{
    BinReader const& in;
    TBXmlDom& node;

    void Name(i32 i) { node.name = in.At(i); }
    void Text(i32 i) { node.text = in.At(i); }
    void Line(u32 line) { node.line = line; }
    void Attribute(i32, i32 key, i32 value) { node.attributes.Set(in.At(key), in.At(value)); }
};

// Reports to the user object. A callback may delete it: each call looks it up again.
struct BinSaxSink
{
    BinReader const& in;
    R<TBObject> const& user;
    TBXmlParser::StartElementCallback onStart;
    TBXmlParser::AttributeCallback onAttribute;
    TBXmlParser::TextCallback onText;
    TBXmlParser::EndElementCallback onEnd;
    TBXmlParser::PositionCallback onPosition;
    // The string index of the name of the element being read.
    i32 element;

    TBXmlString View(i32 i) const
    {
        TBString const& s = in.At(i);
        return TBXmlString(s.GetChars(), s.GetLength());
    }
    void Name(i32 i)
    {
        element = i;
        if (onStart != nullptr && !!user)
            (user.Get()->*onStart)(View(i));
    }
    void Text(i32 i)
    {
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
} // namespace

u32 TBXmlParser::StreamBin(TBXmlDom const& root, TBStream& stream, unsigned int flags)
{
    BinWriter out(stream, flags);
    out.U32(BinMagic);
    if (flags != 0)
    {
        out.U32(BinVersion2);
        out.U32(flags);
    }
    else
        out.U32(BinVersion1);

    struct Frame
    {
        TBXmlDom const* node;
        i32 next;
    };
    TBTList<Frame> open;
    out.NodeHead(root);
    open.Add(Frame{&root, 0});
    while (open.GetCount() > 0 && !out.HasFailed())
    {
        Frame& top = open[open.GetCount() - 1];
        if (top.next == top.node->children.GetCount())
        {
            open.RemoveLast();
            continue;
        }
        TBXmlDom const& child = top.node->children[top.next++];
        out.NodeHead(child);
        open.Add(Frame{&child, 0});
    }
    return out.Finish();
}

u32 TBXmlParser::UnstreamBin(TBStream& stream, TBXmlDom& root)
{
    BinReader in(stream);
    if (in.Header())
        return 1;
    // The open elements and how many children each still expects: nesting costs list
    // entries, never call stack.
    struct Frame
    {
        TBXmlDom* node;
        u32 left;
    };
    TBTList<Frame> open;
    u32 children = 0;
    BinNodeSink rootSink{in, root};
    if (ReadBinNode(in, rootSink, children))
        return 1;
    open.Add(Frame{&root, children});
    while (open.GetCount() > 0)
    {
        Frame& top = open[open.GetCount() - 1];
        if (top.left == 0)
        {
            open.RemoveLast();
            continue;
        }
        top.left--;
        // Only the open element's own child list grows; the nodes on the stack stay put.
        TBXmlDom& child = top.node->children.Add();
        BinNodeSink sink{in, child};
        if (ReadBinNode(in, sink, children))
            return 1;
        open.Add(Frame{&child, children});
    }
    return 0;
}

u32 TBXmlParser::UnstreamBinSAX(TBStream& stream, R<TBObject> const& user, StartElementCallback onStart,
                                AttributeCallback onAttribute, TextCallback onText, EndElementCallback onEnd,
                                OtherCallback /*onOther*/, PositionCallback onPosition)
{
    if (!user)
        return 0;
    BinReader in(stream);
    if (in.Header())
        return 1;
    BinSaxSink sink{in, user, onStart, onAttribute, onText, onEnd, onPosition, 0};
    // The open elements (their names) and how many children each still expects.
    struct Frame
    {
        i32 name;
        u32 left;
    };
    TBTList<Frame> open;
    auto readNode = [&]() -> u32
    {
        u32 children = 0;
        if (ReadBinNode(in, sink, children))
            return 1;
        open.Add(Frame{sink.element, children});
        return 0;
    };
    if (readNode())
        return 1;
    while (open.GetCount() > 0)
    {
        Frame& top = open[open.GetCount() - 1];
        if (top.left > 0)
        {
            top.left--;
            if (readNode())
                return 1;
            continue;
        }
        i32 name = top.name;
        open.RemoveLast();
        sink.End(name);
    }
    return 0;
}
