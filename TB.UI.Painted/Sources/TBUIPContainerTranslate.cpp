/*
 * Draws its content shifted, by default not at all, to lie just past an edge of its own rectangle,
 * while asking its parent for no room. OnLayout stores the content's size and GetTransform builds
 * the shift from it. ToParent, Paint and PickAt go through that same transform, so drawing,
 * picking and coordinates agree.
 */
#include "TBUIPContainerTranslate.h"

namespace
{
// Content-size modes: own width and content height, content width and own height, own size.
constexpr int kOwnWidth = 3;
constexpr int kOwnHeight = 12;
constexpr int kOwnSize = 15;
} // namespace

TBUIPContainerTranslate::TBUIPContainerTranslate(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPContainer(name, parent)
{
}

TBUIPContainerTranslate::~TBUIPContainerTranslate()
{
}

TBVector2 TBUIPContainerTranslate::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

TBVector2 TBUIPContainerTranslate::GetMinSize(float)
{
    return TBVector2(0.0f, 0.0f);
}

TBTransform2 TBUIPContainerTranslate::GetTransform()
{
    TBRect const& own = GetRect();
    float tx = 0.0f;
    // With an own width of 40 and a content width of 120, TBAlignLeft shifts by 40 and
    // TBAlignRight by -120. Left is tested first and wins if both bits are set.
    if (kAnchor & TBAlignLeft)
        tx = own.GetWidth();
    else if (kAnchor & TBAlignRight)
        tx = -m_lastMinSize.x;
    float ty = 0.0f;
    if (kAnchor & TBAlignBottom)
        ty = own.GetHeight();
    else if (kAnchor & TBAlignTop)
        ty = -m_lastMinSize.y;
    TBTransform2 t;
    TBTransform2::MakeTranslation(TBVector2(tx, ty), t);
    return t;
}

void TBUIPContainerTranslate::ToParent(TBRect& rect)
{
    ToParentThrough(GetTransform(), rect);
}

TBVector2 TBUIPContainerTranslate::GetContainerSize()
{
    TBRect const& own = GetRect();
    // The qualified call is needed: this class's own GetMinSize answers zero.
    TBVector2 const content = TBUIPContainer::GetMinSize();
    switch (kFillMode)
    {
    case kOwnWidth:
        return TBVector2(own.GetWidth(), content.y);
    case kOwnHeight:
        return TBVector2(content.x, own.GetHeight());
    case kOwnSize:
        return TBVector2(own.GetWidth(), own.GetHeight());
    default:
        return content;
    }
}

void TBUIPContainerTranslate::OnLayout()
{
    TBVector2 const size = TBUIPContainer::GetMinSize();
    if (size == m_lastMinSize)
        return;
    m_lastMinSize = size;
    RequestRedraw();
}

void TBUIPContainerTranslate::Paint(TBUIPainter& painter)
{
    PaintThrough(painter, GetTransform());
}

R<TBUIPWidget> TBUIPContainerTranslate::PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask)
{
    return PickThrough(GetTransform(), point, local, mask);
}
