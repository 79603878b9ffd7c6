#include "TBXmlDom.h"

#include <cstring>

namespace
{
// A node whose subtree is still to be copied, and where the copy goes.
struct CopyStep
{
    TBXmlDom* target;
    TBXmlDom const* source;
};

// Copies everything but the children.
void CopyNode(TBXmlDom& target, TBXmlDom const& source)
{
    target.name = source.name;
    target.attributes = source.attributes;
    target.text = source.text;
    target.line = source.line;
    target.column = source.column;
}

// Copies the children of source below target (which has none), level by level.
void CopySubtree(TBXmlDom& target, TBXmlDom const& source)
{
    if (source.children.GetCount() == 0)
        return;
    TBTList<CopyStep> pending;
    pending.Add(CopyStep{&target, &source});
    while (pending.GetCount() > 0)
    {
        CopyStep step = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        i32 n = step.source->children.GetCount();
        // All children are added before any address is taken: the list reallocates while it grows.
        step.target->children.Reserve(n);
        for (i32 i = 0; i < n; i++)
            CopyNode(step.target->children.Add(), step.source->children[i]);
        for (i32 i = 0; i < n; i++)
            if (step.source->children[i].children.GetCount() > 0)
                pending.Add(CopyStep{&step.target->children[i], &step.source->children[i]});
    }
}

// Releases a subtree without recursion and without moving a node: depth first, each list is
// emptied once the lists of its nodes are, so every node is destroyed childless.
void ReleaseChildren(TBTList<TBXmlDom>& children)
{
    if (children.GetCount() == 0)
        return;
    struct Frame
    {
        TBTList<TBXmlDom>* list;
        i32 next;
    };
    TBTList<Frame> open;
    open.Add(Frame{&children, 0});
    while (open.GetCount() > 0)
    {
        Frame& top = open[open.GetCount() - 1];
        if (top.next < top.list->GetCount())
        {
            TBTList<TBXmlDom>& below = (*top.list)[top.next++].children;
            // Add may move the frames: top is not used after this.
            if (below.GetCount() > 0)
                open.Add(Frame{&below, 0});
            continue;
        }
        top.list->RemoveAll();
        open.RemoveLast();
    }
}
} // namespace

TBXmlDom::TBXmlDom() : line(0), column(0)
{
}

TBXmlDom::TBXmlDom(TBXmlDom const& other) : line(0), column(0)
{
    CopyNode(*this, other);
    CopySubtree(*this, other);
}

TBXmlDom& TBXmlDom::operator=(TBXmlDom const& other)
{
    if (this != &other)
    {
        // The source may lie inside this node's own subtree: copy it before releasing anything.
        TBXmlDom copy(other);
        Swap(copy);
    }
    return *this;
}

TBXmlDom::~TBXmlDom()
{
    ReleaseChildren(children);
}

void TBXmlDom::Clear()
{
    TBXmlDom empty;
    Swap(empty);
}

void TBXmlDom::Swap(TBXmlDom& other)
{
    if (this == &other)
        return;
    alignas(TBXmlDom) unsigned char tmp[sizeof(TBXmlDom)];
    memcpy(tmp, static_cast<void const*>(this), sizeof(TBXmlDom));
    memcpy(static_cast<void*>(this), static_cast<void const*>(&other), sizeof(TBXmlDom));
    memcpy(static_cast<void*>(&other), tmp, sizeof(TBXmlDom));
}

TBString TBXmlDom::GetChildValue(TBString const& childName) const
{
    for (i32 i = 0; i < children.GetCount(); i++)
        if (children[i].name == childName)
            return children[i].text;
    return TBString();
}

void TBXmlDom::SetChildValue(TBString const& childName, TBString const& value)
{
    for (i32 i = 0; i < children.GetCount(); i++)
        if (children[i].name == childName)
        {
            children[i].text = value;
            return;
        }
    TBXmlDom& child = children.Add();
    child.name = childName;
    child.text = value;
}
