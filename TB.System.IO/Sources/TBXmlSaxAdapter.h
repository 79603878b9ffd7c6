// Runs libxml2's SAX parser over a whole document and hands its elements, attributes and text
// to the callbacks of TBXmlParser::ParseSAX, as UTF-16.
#pragma once

#include "TBTypes.h"
#include "TBXmlParser.h"

class TBStream;

class TBXmlSaxAdapter
{
public:
    // TBXmlParser::ParseSAX.
    [[nodiscard]] static u32 Parse(TBStream& stream, R<TBObject> const& user,
                                   TBXmlParser::StartElementCallback onStart,
                                   TBXmlParser::AttributeCallback onAttribute,
                                   TBXmlParser::TextCallback onText, TBXmlParser::EndElementCallback onEnd,
                                   TBXmlParser::OtherCallback onOther,
                                   TBXmlParser::PositionCallback onPosition);
};
