// XML text in and out: the tree builder over a SAX-style callback layer (libxml2 underneath),
// the writer with its three layouts, and the process-wide table of element and attribute names.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBXmlString.h"

class TBStream;
class TBXmlDom;
class TBXmlDomBuilder;

class TBXmlParser : public TBObject
{
    TB_CLASS(TBXmlParser, TBObject)
public:
    // Callbacks are member functions of the user object; any of them may be null.
    typedef void (TBObject::*StartElementCallback)(TBXmlString const& name);
    typedef void (TBObject::*AttributeCallback)(TBXmlString const& element, TBXmlString const& name,
                                                TBXmlString const& value);
    typedef void (TBObject::*TextCallback)(TBXmlString const& text);
    typedef void (TBObject::*EndElementCallback)(TBXmlString const& name);
    // Reserved for parsers that report more than elements and text; the text parser never calls it.
    typedef void (TBObject::*OtherCallback)(TBXmlString const& text);
    typedef void (TBObject::*PositionCallback)(u32 line, u32 column);

    // Layouts of Write.
    static constexpr int kLayoutCompact = 0;
    static constexpr int kLayoutIndented = 1;
    static constexpr int kLayoutIndentedTrimmed = 2;

    // Element and attribute names are cut to this many units.
    static constexpr int kMaxNameLength = 1024;

    // What a binary file may hold, so that reading one costs memory in proportion to its size
    // and a reader that follows the nesting on its call stack is safe. The writer refuses larger
    // trees, so every file it writes reads back. The depth passes any that the text parser takes
    // (libxml2 stops at 256 levels).
    static constexpr u32 kMaxBinDepth = 1024;
    static constexpr u32 kMaxBinElements = 1u << 21;
    static constexpr u32 kMaxBinAttributes = 1u << 21;

    TBXmlParser();
    ~TBXmlParser() override;

    // Replaces root by the document that the stream holds from its position to its end. A
    // stream that cannot be read, or text that is not well-formed XML, fails with an error
    // record and leaves root empty.
    [[nodiscard]] static u32 Parse(TBStream& stream, TBXmlDom& root);

    // Reports the document to the user object: for each element its start, then one call per
    // attribute, its text runs and its end. A null user object receives nothing. Fails like
    // Parse; callbacks made before the error point have happened.
    [[nodiscard]] static u32 ParseSAX(TBStream& stream, R<TBObject> const& user, StartElementCallback onStart,
                                      AttributeCallback onAttribute, TextCallback onText,
                                      EndElementCallback onEnd, OtherCallback onOther,
                                      PositionCallback onPosition);

    // Writes the node and its subtree as XML text, with "<?xml ...?>" first when asked. 1 when
    // the stream fails a write.
    [[nodiscard]] static u32 Write(TBXmlDom const& node, TBStream& stream, int layout, bool declaration);

    // Binary form. Flags 0 writes version 1; any other value writes version 2 with those flags
    // and each node's line. 1 when the stream fails a write, or when a string or the string
    // table grows past what the format's lengths hold.
    [[nodiscard]] static u32 StreamBin(TBXmlDom const& root, TBStream& stream, unsigned int flags);
    // Reads a binary file into root, filling its fields in place. A damaged file fails with a
    // record; the tree keeps what was read before the damage.
    [[nodiscard]] static u32 UnstreamBin(TBStream& stream, TBXmlDom& root);
    // Reports a binary file like ParseSAX: per element its start, its text when not empty, its
    // line (version 2 files), its attributes, its children and its end. A null user object
    // returns 0 at once.
    [[nodiscard]] static u32 UnstreamBinSAX(TBStream& stream, R<TBObject> const& user,
                                            StartElementCallback onStart, AttributeCallback onAttribute,
                                            TextCallback onText, EndElementCallback onEnd,
                                            OtherCallback onOther, PositionCallback onPosition);

    // The one shared string for a name (names of 129 units and more are copied, not shared).
    static TBString InternName(TBXmlString const& name);

private:
    void _OnStartElement(TBXmlString const& name);
    void _OnAttribute(TBXmlString const& element, TBXmlString const& name, TBXmlString const& value);
    void _OnText(TBXmlString const& text);
    void _OnEndElement(TBXmlString const& name);
    void _OnPosition(u32 line, u32 column);

    // The tree being built (Parse only).
    TBXmlDomBuilder* m_builder;
    u32 m_line;
    u32 m_column;
};
