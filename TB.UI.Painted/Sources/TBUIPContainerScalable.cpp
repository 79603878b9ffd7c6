/*
 * Scales its whole content evenly to fit the container and aligns it there. OnLayout records the
 * content's natural minimum size in m_designSize, GetTransform derives scale and shift from it,
 * and Paint, PickAt and ToParent share that transform so drawing and hits agree.
 */
#include "TBUIPContainerScalable.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

TBUIPContainerScalable::TBUIPContainerScalable(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPContainer(name, parent), m_align(TBAlignCenter), m_fixScale(0)
{
    // The content is always clipped to the container.
    SetClipToRect(true);
}

TBUIPContainerScalable::~TBUIPContainerScalable()
{
}

// Asks for no room, since the content shrinks to whatever the container gets.
TBVector2 TBUIPContainerScalable::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

u32 TBUIPContainerScalable::Init(TBXmlDom const& element)
{
    int found = 0;
    TBString const& fixScale = element.attributes.Get(u"Fixscale", found);
    if (found)
        SetFixScale(fixScale == u"true");
    TBString const& align = element.attributes.Get(u"Align", found);
    if (found)
        SetAlign(TBRect::AlignmentFromString(align));
    return TBUIPContainer::Init(element);
}

void TBUIPContainerScalable::SetAlign(int align)
{
    m_align = align;
    RequestRedraw();
}

void TBUIPContainerScalable::SetFixScale(bool fixScale)
{
    m_fixScale = fixScale ? 1 : 0;
    RequestRedraw();
}

TBTransform2 TBUIPContainerScalable::GetTransform()
{
    TBTransform2 t;
    // Before a layout has measured the content, or when a side is empty, there is nothing to
    // divide by and the default transform serves.
    if (!(m_designSize.x > 0.0f) || !(m_designSize.y > 0.0f))
        return t;
    TBRect const& own = GetRect();
    TBRect const r(0.0f, 0.0f, own.GetWidth(), own.GetHeight());
    TBRect q = r.Align(r.FitSize(m_designSize), m_align);
    // Content of 200 by 100 in a square of side 100 fits as 100 by 50, a scale of 0.5; centred, it
    // starts at y = 25.
    float scale = (q.bottom - q.top) / m_designSize.y;
    if (!(scale > 0.0f))
        scale = 1.0f;
    // A fixed scale only forbids enlarging: content that is too large still shrinks.
    if (m_fixScale && scale > 1.0f)
    {
        q = r.Align(m_designSize, m_align);
        scale = 1.0f;
    }
    TBTransform2::MakeScale(TBVector2(scale, scale), t);
    TBTransform2 shift;
    TBTransform2::MakeTranslation(TBVector2(q.left, q.top), shift);
    // Scale first, then shift: q is in container pixels and must not be scaled itself.
    t *= shift;
    return t;
}

void TBUIPContainerScalable::ToParent(TBRect& rect)
{
    ToParentThrough(GetTransform(), rect);
}

TBVector2 TBUIPContainerScalable::GetContainerSize()
{
    return TBUIPContainer::GetMinSize();
}

void TBUIPContainerScalable::OnLayout()
{
    TBVector2 const size = TBUIPContainer::GetMinSize();
    if (size == m_designSize)
        return;
    m_designSize = size;
    RequestRedraw();
}

void TBUIPContainerScalable::Paint(TBUIPainter& painter)
{
    // Pushed before the transform so that it clips to the container's own rectangle; PaintThrough
    // does not clip.
    TBRect const& own = GetRect();
    (void)painter.PushClip(TBRect(0.0f, 0.0f, own.GetWidth(), own.GetHeight()));
    PaintThrough(painter, GetTransform());
    (void)painter.Pop();
}

R<TBUIPWidget> TBUIPContainerScalable::PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask)
{
    return PickThrough(GetTransform(), point, local, mask);
}
