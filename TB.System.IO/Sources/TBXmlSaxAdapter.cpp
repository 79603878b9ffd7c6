#include "TBXmlSaxAdapter.h"

#include "TBError.h"
#include "TBStream.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBSystemDataInternal.h"
#include "TBXmlParserSource.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace
{
// The second decoding step: libxml2 has already resolved references, so a "&#dd;" still in
// the text was written with an escaped ampersand; each such five-unit run becomes one unit.
int DigitValue(char16_t u)
{
    u32 digit = TBHexDigit(u);
    return digit == kTBNotHex ? 0 : int(digit);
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

constexpr u64 kHighBits = 0x8080808080808080ull;

// Whether one of eight ASCII bytes is an "&" (which may begin a character escape).
bool HasAmpersand(u64 word)
{
    constexpr u64 ones = 0x0101010101010101ull;
    constexpr u64 ampersands = 0x2626262626262626ull;
    u64 const amp = word ^ ampersands; // a zero byte where an "&" was
    return ((amp - ones) & ~amp & kHighBits) != 0;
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

// Names up to this many bytes (with the terminator) are kept converted.
constexpr size_t kCachedNameBytes = 48;
// Sets of names with the same hash, and the names that each set keeps.
constexpr size_t kNameSets = 16;
constexpr size_t kNameWays = 4;

// A name converted once: libxml2 keeps every name in its dictionary and hands the same pointer
// over for each start tag, end tag and attribute of that name. The bytes are kept too and
// compared, so a pointer that comes back with other text is converted anew.
struct CachedName
{
    xmlChar const* key = nullptr;
    xmlChar bytes[kCachedNameBytes];
    char16_t units[kCachedNameBytes];
    int length = 0;
    // Where the name without its prefix begins.
    int start = 0;
};

// Everything one text parse needs inside the libxml2 callbacks. They run on the calling
// thread under the global lock, so strings and references may be touched.
struct SaxContext
{
    R<TBObject> const* user;
    TBXmlParser::StartElementCallback onStart;
    TBXmlParser::AttributeCallback onAttribute;
    TBXmlParser::TextCallback onText;
    TBXmlParser::EndElementCallback onEnd;

    // Character data since the last tag, widened but not yet decoded: libxml2 hands one run
    // over in several pieces, and an escape may begin in one and end in the next.
    TBUnitBuffer text;
    bool textAmpersand = false;

    TBUnitBuffer element;
    TBUnitBuffer attribute;
    TBUnitBuffer value;

    CachedName names[kNameSets][kNameWays];
    // The way of each set that the next name to keep takes.
    size_t nextWay[kNameSets] = {};
    // The entry of the last name converted, null when it was not kept.
    CachedName const* found = nullptr;
    // The entry that the element's name points into while its attributes are reported: not
    // reused for their names.
    CachedName const* pinned = nullptr;

    // The first error that makes the document unusable.
    bool failed = false;
    TBString message;
    int line = 0;
    int column = 0;

    void Fail(char const* text, int atLine, int atColumn)
    {
        if (failed)
            return;
        failed = true;
        message = TBString::FromBytes(text, TBString::kEncodingUTF8);
        message.Trim();
        line = atLine;
        column = atColumn;
    }

    TBObject* User() const { return failed ? nullptr : user->Get(); }

    // Appends UTF-8 to the units in buf; false (and the parse failed) when memory or the
    // encoding fails. Runs of plain ASCII are widened as they are and two-byte sequences decoded
    // on the way; what needs more than that goes through the full decoding from there on.
    // ampersand becomes true when an "&" may have been among the bytes.
    bool Widen(TBUnitBuffer& buf, char const* bytes, size_t count, bool& ampersand)
    {
        size_t out = buf.GetLength();
        // A UTF-8 sequence never gives more units than it has bytes.
        if (count > size_t(INT_MAX) - out || !buf.Reserve(out + count + 1))
        {
            Fail("Out of memory", 0, 0);
            return false;
        }
        // Kept apart from the units while they are written, so that it stays in a register.
        bool amp = false;
        char16_t* units = buf.GetUnits();
        u8 const* in = reinterpret_cast<u8 const*>(bytes);
        size_t at = 0;
        for (;;)
        {
            // Eight ASCII bytes a step, then byte by byte up to the first that is not ASCII.
            for (u64 word; count - at >= 8; at += 8, out += 8)
            {
                memcpy(&word, bytes + at, sizeof word);
                if (word & kHighBits)
                    break;
                amp |= HasAmpersand(word);
                for (size_t k = 0; k < 8; k++)
                    units[out + k] = char16_t(in[at + k]);
            }
            for (; at < count && in[at] < 0x80; at++)
            {
                amp |= in[at] == '&';
                units[out++] = char16_t(in[at]);
            }
            if (at == count)
            {
                ampersand |= amp;
                buf.SetLength(out);
                return true;
            }
            u8 const lead = in[at];
            if (lead >= 0xC0 && lead <= 0xDF && count - at >= 2)
            {
                char16_t const unit = char16_t((lead & 0x1F) << 6 | (in[at + 1] & 0x3F));
                units[out++] = unit < 0x80 ? char16_t(0xFFFD) : unit;
                at += 2;
                continue;
            }
            break;
        }
        int n = 0;
        size_t const room = buf.GetCapacity() - out;
        int capacity = room > size_t(INT_MAX) ? INT_MAX : int(room);
        if (TBStringUTF8_UTF16(bytes + at, int(count - at), units + out, capacity, n) != 0)
        {
            Fail("Invalid UTF-8 from the parser", 0, 0);
            return false;
        }
        ampersand = true;
        buf.SetLength(out + size_t(n));
        return true;
    }

    // The second decoding step over all units in buf, when an "&" may be among them.
    static void DecodeEscapes(TBUnitBuffer& buf, bool ampersand)
    {
        if (ampersand)
            buf.SetLength(size_t(DecodeCharacterEscapes(buf.GetUnits(), int(buf.GetLength()))));
    }

    // UTF-8 to units in buf, both decoding steps; false like Widen.
    bool Convert(TBUnitBuffer& buf, char const* bytes, size_t count)
    {
        bool ampersand = false;
        buf.SetLength(0);
        if (!Widen(buf, bytes, count, ampersand))
            return false;
        DecodeEscapes(buf, ampersand);
        return true;
    }

    // A name without its namespace prefix (when asked), cut to the name length limit. The prefix
    // ends at the last ":" before the name's last unit, and is dropped only when what follows can
    // begin a name. So a name read and written back reads the same again ("a:b:c" gives "c" at
    // once, not "b:c", then "c"), and never becomes one that cannot be written back: an empty
    // name (":", "a:" stay whole) or one that starts with a digit ("a:1" stays whole).
    bool ConvertName(TBUnitBuffer& buf, xmlChar const* name, bool dropPrefix, TBXmlString& out)
    {
        size_t const set = size_t((u64(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull) >> 60);
        for (CachedName& entry : names[set])
        {
            if (entry.key != name)
                continue;
            for (size_t i = 0; entry.bytes[i] == name[i]; i++)
                if (name[i] == 0)
                {
                    int const start = dropPrefix ? entry.start : 0;
                    out = TBXmlString(entry.units + start, entry.length - start);
                    found = &entry;
                    return true;
                }
        }
        return ConvertNameAnew(buf, name, set, dropPrefix, out);
    }

    // ConvertName for a name not kept (yet).
    bool ConvertNameAnew(TBUnitBuffer& buf, xmlChar const* name, size_t set, bool dropPrefix,
                         TBXmlString& out)
    {
        found = nullptr;
        char const* text = reinterpret_cast<char const*>(name);
        size_t const count = strlen(text);
        if (!Convert(buf, text, count))
            return false;
        char16_t* units = buf.GetUnits();
        int const length = int(buf.GetLength());
        int cut = -1;
        for (int i = 0; i < length - 1; i++)
            if (units[i] == u':')
                cut = i;
        int const start = cut >= 0 && StartsName(units[cut + 1]) ? cut + 1 : 0;
        // A UTF-8 sequence never gives more units than it has bytes.
        if (count < kCachedNameBytes)
        {
            CachedName* entry = &names[set][nextWay[set]];
            if (entry == pinned)
                entry = &names[set][(nextWay[set] + 1) % kNameWays];
            nextWay[set] = (size_t(entry - names[set]) + 1) % kNameWays;
            entry->key = name;
            memcpy(entry->bytes, name, count + 1);
            memcpy(entry->units, units, size_t(length) * sizeof(char16_t));
            entry->length = length;
            entry->start = start;
            units = entry->units;
            found = entry;
        }
        int const from = dropPrefix ? start : 0;
        out = TBXmlString(units + from, std::min(length - from, TBXmlParser::kMaxNameLength));
        return true;
    }

    void FlushText()
    {
        if (text.GetLength() == 0)
            return;
        TBObject* target = User();
        if (target != nullptr)
        {
            DecodeEscapes(text, textAmpersand);
            (target->*onText)(TBXmlString(text.GetUnits(), int(text.GetLength())));
        }
        text.SetLength(0);
        textAmpersand = false;
    }
};

void OnCharacters(void* ctx, xmlChar const* ch, int len)
{
    SaxContext& c = *static_cast<SaxContext*>(ctx);
    // Nobody to hand the text to: nothing is kept.
    if (c.User() == nullptr || c.onText == nullptr || len <= 0)
        return;
    (void)c.Widen(c.text, reinterpret_cast<char const*>(ch), size_t(len), c.textAmpersand);
}

void OnStartElement(void* ctx, xmlChar const* name, xmlChar const** atts)
{
    SaxContext& c = *static_cast<SaxContext*>(ctx);
    c.FlushText();
    TBXmlString element;
    if (c.User() == nullptr || !c.ConvertName(c.element, name, true, element))
        return;
    if (c.onStart != nullptr)
        (c.User()->*c.onStart)(element);
    if (atts == nullptr || c.onAttribute == nullptr)
        return;
    c.pinned = c.found;
    for (int i = 0; atts[i] != nullptr; i += 2)
    {
        xmlChar const* text = atts[i + 1] != nullptr ? atts[i + 1] : reinterpret_cast<xmlChar const*>("");
        TBXmlString attribute;
        if (c.User() == nullptr || !c.ConvertName(c.attribute, atts[i], true, attribute) ||
            !c.Convert(c.value, reinterpret_cast<char const*>(text),
                       strlen(reinterpret_cast<char const*>(text))))
            break;
        (c.User()->*c.onAttribute)(element, attribute,
                                   TBXmlString(c.value.GetUnits(), int(c.value.GetLength())));
    }
    c.pinned = nullptr;
}

void OnEndElement(void* ctx, xmlChar const* name)
{
    SaxContext& c = *static_cast<SaxContext*>(ctx);
    c.FlushText();
    // End tags keep their prefix.
    TBXmlString element;
    if (c.User() == nullptr || c.onEnd == nullptr || !c.ConvertName(c.element, name, false, element))
        return;
    (c.User()->*c.onEnd)(element);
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

// libxml2 takes a document's length as an int.
constexpr u64 kMaxDocumentBytes = INT_MAX;
// Bytes read at a time from a stream that is not in memory.
constexpr u32 kReadChunk = 16384;

void RaiseTooLarge(u64 size)
{
    u64 mebibytes = size >> 20;
    TBError::Set(TBXmlParserSource, __LINE__, "ParseSAX.TooLarge")
        << TBString::FromInt(mebibytes < u64(INT_MAX) ? int(mebibytes) : INT_MAX) + u" MiB";
}

// The bytes from the stream's position to its end, checked against the limit before they are
// gathered. A memory stream's bytes are used where they lie, and the stream is moved to its
// end as reading would; any other stream is copied, and the copy stops as soon as it passes
// the limit.
[[nodiscard]] u32 ReadDocument(TBStream& stream, TBStreamBufferMemory& copy, u8 const*& data, u64& size)
{
    if (stream.GetType()->IsKindOf(TBStreamBuffer::GetClassType()))
    {
        TBStreamBuffer& buffer = static_cast<TBStreamBuffer&>(stream);
        u64 at = 0;
        if (buffer.GetPos64(at))
            return 1;
        u64 end = buffer.GetSize64();
        size = at < end ? end - at : 0;
        if (size > kMaxDocumentBytes)
        {
            RaiseTooLarge(size);
            return 1;
        }
        if (size == 0)
            return 0;
        data = buffer.GetData() + at;
        return buffer.SetPos64(end);
    }
    if (stream.GetType()->IsKindOf(TBStreamFile::GetClassType()))
    {
        TBStreamFile& file = static_cast<TBStreamFile&>(stream);
        u64 at = 0;
        if (file.GetPos64(at))
            return 1;
        u64 end = file.GetSize64();
        if (end > at && end - at > kMaxDocumentBytes)
        {
            RaiseTooLarge(end - at);
            return 1;
        }
    }
    u8 chunk[kReadChunk];
    for (;;)
    {
        u32 got = 0;
        if (stream.Read(chunk, kReadChunk, &got))
            return 1;
        if (got == 0)
            break;
        if (copy.GetSize64() + got > kMaxDocumentBytes)
        {
            RaiseTooLarge(copy.GetSize64() + got);
            return 1;
        }
        if (copy.Write(chunk, got))
            return 1;
    }
    size = copy.GetSize64();
    data = copy.GetData();
    return 0;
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

u32 TBXmlSaxAdapter::Parse(TBStream& stream, R<TBObject> const& user,
                           TBXmlParser::StartElementCallback onStart,
                           TBXmlParser::AttributeCallback onAttribute, TBXmlParser::TextCallback onText,
                           TBXmlParser::EndElementCallback onEnd, TBXmlParser::OtherCallback /*onOther*/,
                           TBXmlParser::PositionCallback /*onPosition*/)
{
    InitLibxml();
    TBStreamBufferMemory copy;
    u8 const* data = nullptr;
    u64 size = 0;
    if (ReadDocument(stream, copy, data, size))
        return 1;
    if (size == 0)
    {
        TBError::Set(TBXmlParserSource, __LINE__, "ParseSAX.Malformed")
            << TBString(u"Document is empty") << 1 << 1;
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
    int result = xmlSAXUserParseMemory(&handler, &context, reinterpret_cast<char const*>(data), int(size));
    xmlSetStructuredErrorFunc(oldHandlerContext, oldHandler);
    if (result != 0 && !context.failed)
        context.Fail("Malformed XML", 0, 0);
    if (context.failed)
    {
        TBError::Set(TBXmlParserSource, __LINE__, "ParseSAX.Malformed")
            << context.message << context.line << context.column;
        return 1;
    }
    return 0;
}
