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

// Moves a node's bytes into a zeroed slot; the all-zero bytes left behind are an empty node
// (every field is a null handle or 0), so nothing is released twice.
void MoveBytes(TBXmlDom& zeroedTarget, TBXmlDom& source)
{
    memcpy(static_cast<void*>(&zeroedTarget), static_cast<void const*>(&source), sizeof(TBXmlDom));
    memset(static_cast<void*>(&source), 0, sizeof(TBXmlDom));
}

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
        for (i32 i = 0; i < n; i++)
            CopyNode(step.target->children.Add(), step.source->children[i]);
        for (i32 i = 0; i < n; i++)
            if (step.source->children[i].children.GetCount() > 0)
                pending.Add(CopyStep{&step.target->children[i], &step.source->children[i]});
    }
}

// Releases a subtree without recursion: nodes are moved into one flat list, and each node is
// destroyed only once its children have been moved out of it.
void ReleaseChildren(TBTList<TBXmlDom>& children)
{
    if (children.GetCount() == 0)
        return;
    TBTList<TBXmlDom> flat;
    for (i32 i = 0; i < children.GetCount(); i++)
        MoveBytes(flat.Add(), children[i]);
    children.RemoveAll();
    while (flat.GetCount() > 0)
    {
        i32 last = flat.GetCount() - 1;
        i32 n = flat[last].children.GetCount();
        if (n == 0)
        {
            flat.RemoveLast();
            continue;
        }
        for (i32 i = 0; i < n; i++)
        {
            // Add may reallocate: index the node again each time.
            TBXmlDom& slot = flat.Add();
            MoveBytes(slot, flat[last].children[i]);
        }
        flat[last].children.RemoveAll();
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
