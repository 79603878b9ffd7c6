/*
 * Turns a TBXmlDom tree into UTF-8 XML text without recursion: a list of open elements takes the
 * place of the call stack. The start lambda writes an opening tag with its attributes and text and
 * adds the element to the list; the loop then starts the next child of the last entry or, when
 * none is left, writes its end tag and removes it. An element's text therefore comes before all
 * its children.
 */
#include "TBXmlTextWriter.h"

#include "TBTDictionary.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"
#include "TBXmlStreamWriter.h"

u32 TBXmlTextWriter::Write(TBXmlDom const& root, TBStream& stream, int layout, bool declaration)
{
    TBXmlStreamWriter out(stream);
    if (declaration)
        out << "<?xml version='1.0' encoding='UTF-8'?>\n";

    struct Frame
    {
        TBXmlDom const* node;
        i32 level;
        // Index of the next child to write; once it reaches the child count, the element is
        // closed.
        i32 next;
    };
    TBTList<Frame> open;
    auto start = [&](TBXmlDom const& node, i32 level)
    {
        if (layout != TBXmlParser::kLayoutCompact)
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
        if (layout == TBXmlParser::kLayoutIndentedTrimmed)
        {
            // Trim a copy: the tree is const and keeps its text as it was.
            TBString trimmed = node.text;
            trimmed.Trim();
            out.Encode(trimmed, 0);
        }
        else
            out.Encode(node.text, 0);
        open.Add(Frame{&node, level, 0});
    };

    start(root, 0);
    // A failed write ends the loop early, and Flush then returns 1.
    while (open.GetCount() > 0 && !out.HasFailed())
    {
        Frame& top = open[open.GetCount() - 1];
        TBXmlDom const& node = *top.node;
        if (top.next < node.children.GetCount())
        {
            TBXmlDom const& child = node.children[top.next++];
            i32 level = layout == TBXmlParser::kLayoutCompact ? 0 : top.level + 1;
            if (layout != TBXmlParser::kLayoutCompact)
                out << "\n";
            // start() adds to the list: top may move, and is not used after this.
            start(child, level);
            continue;
        }
        // Only an element with children gets its end tag on a line of its own; in a leaf, the
        // added line break and spaces would become part of its text.
        if (node.children.GetCount() > 0 && layout != TBXmlParser::kLayoutCompact)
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
