// Helpers of the XML tests.
#pragma once

#include "TBObject.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include "TBStreamBufferConst.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

#include <string>

// The declaration that starts every XML file the framework writes.
inline constexpr char TBTestXmlDeclaration[] = "<?xml version='1.0' encoding='UTF-8'?>\n";

// The tree of a document that must parse.
inline TBXmlDom TBTestParseXml(std::string const& text)
{
    TBXmlDom root;
    TBStreamBufferConst in(text.data(), u32(text.size()));
    EXPECT_EQ(TBXmlParser::Parse(in, root), 0u) << text;
    return root;
}

// Tree equality without recursion (trees in these tests may be deep): names, texts, attributes
// in order and children; with withLines also each node's line.
inline bool TBTestSameTree(TBXmlDom const& a, TBXmlDom const& b, bool withLines = false)
{
    TBTList<TBPointer> left, right;
    left.Add(const_cast<TBXmlDom*>(&a));
    right.Add(const_cast<TBXmlDom*>(&b));
    while (left.GetCount() > 0)
    {
        TBXmlDom const& x = *static_cast<TBXmlDom const*>(left[left.GetCount() - 1]);
        TBXmlDom const& y = *static_cast<TBXmlDom const*>(right[right.GetCount() - 1]);
        left.RemoveLast();
        right.RemoveLast();
        if (x.name != y.name || x.text != y.text || x.children.GetCount() != y.children.GetCount() ||
            x.attributes.GetCount() != y.attributes.GetCount() || (withLines && x.line != y.line))
            return false;
        for (i32 i = 0; i < x.attributes.GetCount(); i++)
            if (x.attributes.GetKey(i) != y.attributes.GetKey(i) ||
                x.attributes.GetValue(i) != y.attributes.GetValue(i))
                return false;
        for (i32 i = 0; i < x.children.GetCount(); i++)
        {
            left.Add(const_cast<TBXmlDom*>(&x.children[i]));
            right.Add(const_cast<TBXmlDom*>(&y.children[i]));
        }
    }
    return true;
}

// Records every SAX callback as one line, to check what a reader reports and how often.
class TBTestXmlRecorder : public TBObject
{
public:
    void OnStart(TBXmlString const& name) { log += "start " + TBTestUTF8(name.ToString()) + "\n"; }
    void OnAttribute(TBXmlString const& element, TBXmlString const& name, TBXmlString const& value)
    {
        log += "attr " + TBTestUTF8(element.ToString()) + " " + TBTestUTF8(name.ToString()) + "=" +
               TBTestUTF8(value.ToString()) + "\n";
    }
    void OnText(TBXmlString const& text) { log += "text [" + TBTestUTF8(text.ToString()) + "]\n"; }
    void OnEnd(TBXmlString const& name) { log += "end " + TBTestUTF8(name.ToString()) + "\n"; }
    void OnPosition(u32 line, u32 column)
    {
        log += "at " + std::to_string(line) + "," + std::to_string(column) + "\n";
    }

    static TBXmlParser::StartElementCallback Start()
    {
        return static_cast<TBXmlParser::StartElementCallback>(&TBTestXmlRecorder::OnStart);
    }
    static TBXmlParser::AttributeCallback Attribute()
    {
        return static_cast<TBXmlParser::AttributeCallback>(&TBTestXmlRecorder::OnAttribute);
    }
    static TBXmlParser::TextCallback Text()
    {
        return static_cast<TBXmlParser::TextCallback>(&TBTestXmlRecorder::OnText);
    }
    static TBXmlParser::EndElementCallback End()
    {
        return static_cast<TBXmlParser::EndElementCallback>(&TBTestXmlRecorder::OnEnd);
    }
    static TBXmlParser::PositionCallback Position()
    {
        return static_cast<TBXmlParser::PositionCallback>(&TBTestXmlRecorder::OnPosition);
    }

    std::string log;
};
