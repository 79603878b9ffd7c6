// Every part of the XML parser raises its errors under one source, whose texts are the
// parser's ("NLS/TBXmlParser.txt").
#pragma once

constexpr char const TBXmlParserSource[] = "TB.System.IO/Sources/TBXmlParser.cpp";
