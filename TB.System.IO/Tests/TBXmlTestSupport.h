// Helpers of the XML tests.
#pragma once

#include "TBXmlDom.h"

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
