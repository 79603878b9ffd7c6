// Writes a tree as XML text in one of the three layouts of TBXmlParser.
#pragma once

#include "TBTypes.h"

class TBStream;
class TBXmlDom;

class TBXmlTextWriter
{
public:
    // TBXmlParser::Write.
    [[nodiscard]] static u32 Write(TBXmlDom const& root, TBStream& stream, int layout, bool declaration);
};
