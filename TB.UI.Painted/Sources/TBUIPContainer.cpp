/*
 * Paints a tree of widgets and finds the widget under a point. Painting visits the children first
 * to last and picking last to first, so what was painted on top is hit first; both enter nested
 * containers through the virtual Paint and PickAt, moving into each child's coordinates on the
 * way. PaintThrough and PickThrough let a derived container put a transform between itself and its
 * content, applied forwards for drawing and inverted for points. Counters per thread bound how
 * deep these walks go.
 */
#include "TBUIPContainer.h"
#include "TBError.h"
#include "TBTransform2.h"
#include "TBUIPainter.h"
#include "TBUIPWidget.h"

namespace
{
// Painting and picking follow the tree through virtual calls: they stop at the toolkit's depth,
// so a tree built deeper by code cannot exhaust the stack.
thread_local i32 tPaintDepth = 0;
// Picking and wheel turns have counters of their own, so a pick made during a paint does not use
// up the paint's depth.
thread_local i32 tPickDepth = 0;
thread_local i32 tWheelDepth = 0;

// Counts one level for the lifetime of a scope, so every early return gives the level back. The
// count is raised even for a refused call, and the destructor lowers it again. Copying is ruled
// out because a copy would lower it twice.
class DepthGuard
{
public:
    explicit DepthGuard(i32& depth) : m_depth(depth) { m_depth++; }
    ~DepthGuard() { m_depth--; }
    DepthGuard(DepthGuard const&) = delete;
    DepthGuard& operator=(DepthGuard const&) = delete;
    bool Allowed() const { return m_depth <= TBWUIMaxDepth; }

private:
    i32& m_depth;
};
} // namespace

TBUIPContainer::TBUIPContainer(TBString const& name, R<TBWUIContainer> const& parent)
    : TBWUIContainer(name, parent), m_visible(1), m_clipToRect(0)
{
}

TBUIPContainer::~TBUIPContainer()
{
}

// The type is checked at run time before the static cast; null or another kind of widget gives
// null.
TBUIPContainer* TBUIPContainer::Cast(TBWUIWidget* widget)
{
    if (!widget || !widget->GetType()->IsKindOf(GetClassType()))
        return nullptr;
    return static_cast<TBUIPContainer*>(widget);
}

void TBUIPContainer::SetVisible(bool visible)
{
    u32 const value = visible ? 1 : 0;
    if (value == m_visible)
        return;
    m_visible = value;
    InvalidateLayout();
    RequestRedraw();
}

bool TBUIPContainer::IsVisible()
{
    return m_visible != 0;
}

TBWUIWindowRef TBUIPContainer::GetWindowRef()
{
    return 0;
}

void TBUIPContainer::Paint(TBUIPainter& painter)
{
    // Read once, so that the Pop below matches the PushClip even if a child's paint changes the
    // flag.
    bool const clip = m_clipToRect != 0;
    if (clip)
    {
        // GetRect is in the parent's coordinates, while painting here starts at 0, 0; hence only
        // the size is used.
        TBRect const& r = GetRect();
        (void)painter.PushClip(TBRect(0.0f, 0.0f, r.right - r.left, r.bottom - r.top));
    }
    PaintChildren(*this, painter);
    if (clip)
        (void)painter.Pop();
}

// Takes the point in this container's own coordinates. local is written on a hit only and is then
// relative to the widget returned.
R<TBUIPWidget> TBUIPContainer::PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask)
{
    if (m_clipToRect)
    {
        TBRect const& r = GetRect();
        if (!TBRect(0.0f, 0.0f, r.right - r.left, r.bottom - r.top).Contains(point))
            return R<TBUIPWidget>();
    }
    return PickChildren(*this, point, local, mask, true);
}

// Goes straight to the children and ignores m_clipToRect: a caller that wants clipping pushes it
// first.
void TBUIPContainer::PaintThrough(TBUIPainter& painter, TBTransform2 const& transform)
{
    (void)painter.PushTransform(transform);
    PaintChildren(*this, painter);
    (void)painter.Pop();
}

R<TBUIPWidget> TBUIPContainer::PickThrough(TBTransform2 const& transform, TBPoint2 const& point,
                                           TBPoint2& local, u32 mask)
{
    TBTransform2 inverse;
    // A transform without inverse shows nothing that could be hit; a pick is no error.
    TBError::ReentryProtection quiet;
    if (transform.GetInverse2(inverse) != 0)
        return R<TBUIPWidget>();
    // The qualified name avoids the virtual call, which from an override built on PickThrough
    // would come straight back here without end.
    return TBUIPContainer::PickAt(inverse * point, local, mask);
}

// Maps two opposite corners and then adds the container's own place, which is already in parent
// coordinates. With a scale of 2, a shift of 10 and own.left = 5, a left side of 3 becomes 2 * 3 +
// 10 + 5 = 21.
void TBUIPContainer::ToParentThrough(TBTransform2 const& transform, TBRect& rect)
{
    TBPoint2 const first = transform * TBPoint2(rect.left, rect.top);
    TBPoint2 const second = transform * TBPoint2(rect.right, rect.bottom);
    TBRect const& own = GetRect();
    rect = TBRect(first.x + own.left, first.y + own.top, second.x + own.left, second.y + own.top);
}

// Hands the turn to the nearest parent until an override takes it. It ends at a parent that is no
// TBUIPContainer or at the top. The point is passed on unconverted.
void TBUIPContainer::OnWheel(TBPoint2 const& point, float delta)
{
    DepthGuard guard(tWheelDepth);
    if (!guard.Allowed())
        return;
    if (TBUIPContainer* parent = Cast(GetParent().Get()))
        parent->OnWheel(point, delta);
}

void TBUIPContainer::RequestRedraw()
{
    TBUIPWidget::RequestRedrawFrom(GetParent());
}

// Undoes x * m0 + m6 on the clip's sides: with m0 = 2 and m6 = 10 a clip side at 30 is 10 locally.
// This works only without turn, skew or mirroring; otherwise, or with NaN in the tested terms, it
// returns false and leaves out unset.
bool TBUIPContainer::LocalClip(TBUIPainter const& painter, TBRect& out)
{
    TBTransform2 const& t = painter.GetTransform();
    if (!(t.m1 == 0.0f && t.m3 == 0.0f && t.m0 > 0.0f && t.m4 > 0.0f))
        return false;
    TBRect const& clip = painter.GetClip();
    out = TBRect((clip.left - t.m6) / t.m0, (clip.top - t.m7) / t.m4, (clip.right - t.m6) / t.m0,
                 (clip.bottom - t.m7) / t.m4);
    return true;
}

// only, if given, lists the child indices to visit and must be ascending to keep the stacking
// order; null visits all. cull skips children outside the clip and is dropped when LocalClip
// cannot express the clip here.
void TBUIPContainer::PaintChildren(TBWUIContainer& container, TBUIPainter& painter, bool cull,
                                   TBTList<i32> const* only)
{
    DepthGuard guard(tPaintDepth);
    if (!guard.Allowed())
        return;
    // The clip in the container's coordinates, while the painter only shifts and scales.
    TBRect visible;
    cull = cull && LocalClip(painter, visible);
    // Painting deletes nothing; the count is read on every step should a child's paint change the
    // list all the same.
    TBTList<R<TBWUIWidget>> const& children = container.GetChildren();
    i32 const steps = only ? only->GetCount() : children.GetCount();
    for (i32 step = 0; step < steps; step++)
    {
        i32 const i = only ? (*only)[step] : step;
        // The step count is fixed at the start, so an index may have run past a list that shrank
        // meanwhile.
        if (i < 0 || i >= children.GetCount())
            continue;
        TBWUIWidget* child = children[i].Get();
        if (!child)
            continue;
        TBRect const& r = child->GetRect();
        // From here to the end of the loop body this flag hides the parameter of the same name.
        bool const container = child->IsContainer();
        TBUIPWidget* const widget = container ? nullptr : TBUIPWidget::Cast(child);
        // A widget draws inside its paint bounds only, clipped to them below: what it sets
        // outside (a label placed above a short box) would cover its neighbours.
        TBRect const bounds =
            widget ? widget->GetPaintBounds() : TBRect(0.0f, 0.0f, r.GetWidth(), r.GetHeight());
        TBRect const reach(r.left + bounds.left, r.top + bounds.top, r.left + bounds.right,
                           r.top + bounds.bottom);
        // Only wholly outside, as the painter's own visibility test has it: a NaN side paints.
        bool const outside = cull && (reach.right < visible.left || reach.left > visible.right ||
                                      reach.bottom < visible.top || reach.top > visible.bottom);
        // A leaf paints inside its bounds (or, not painted, nothing); so does a container that
        // clips to its rectangle.
        if (outside && !container)
            continue;
        // A container that does not clip is entered even when its rectangle is outside, since its
        // children may reach back into view.
        TBUIPContainer* const nested = container ? Cast(child) : nullptr;
        if (outside && nested && nested->IsClipToRect())
            continue;
        if (!child->IsVisible())
            continue;
        (void)painter.SetMode(0);
        // Mode and background flag are set anew for each child, so nothing a sibling left behind
        // affects it.
        painter.SetBackgroundFlag(1);
        TBTransform2 translation;
        // The shift is pushed before the clip because the paint bounds are in the child's
        // coordinates; the two are popped in reverse.
        TBTransform2::MakeTranslation(TBVector2(r.left, r.top), translation);
        (void)painter.PushTransform(translation);
        if (widget)
        {
            (void)painter.PushClip(bounds);
            widget->Paint(painter);
            (void)painter.Pop();
        }
        else if (nested)
            nested->Paint(painter);
        (void)painter.Pop();
    }
}

// Walks backwards so that the topmost child wins. checkMask set to false lets a widget be hit
// whatever its pick mask.
R<TBUIPWidget> TBUIPContainer::PickChildren(TBWUIContainer& container, TBPoint2 const& point, TBPoint2& local,
                                            u32 mask, bool checkMask, TBTList<i32> const* only)
{
    DepthGuard guard(tPickDepth);
    if (!guard.Allowed())
        return R<TBUIPWidget>();
    TBTList<R<TBWUIWidget>> const& children = container.GetChildren();
    for (i32 step = (only ? only->GetCount() : children.GetCount()) - 1; step >= 0; step--)
    {
        i32 const i = only ? (*only)[step] : step;
        if (i < 0 || i >= children.GetCount())
            continue;
        TBWUIWidget* child = children[i].Get();
        if (!child || !child->IsVisible())
            continue;
        TBRect const& r = child->GetRect();
        TBPoint2 const childPoint(point.x - r.left, point.y - r.top);
        bool const container = child->IsContainer();
        if (TBUIPContainer* nested = container ? Cast(child) : nullptr)
        {
            R<TBUIPWidget> hit = nested->PickAt(childPoint, local, mask);
            // A widget that was hit but is not reachable ends the search with an empty result: it
            // still covers the siblings beneath it. A nested container without a hit lets them
            // have their turn.
            if (!!hit)
                return hit->IsReachable() ? hit : R<TBUIPWidget>();
            continue;
        }
        TBUIPWidget* widget = container ? nullptr : TBUIPWidget::Cast(child);
        if (!widget)
            continue;
        if (checkMask && (widget->GetPickMask() & mask) == 0)
            continue;
        if (widget->HitTest(childPoint))
        {
            local = childPoint;
            return R<TBUIPWidget>(widget);
        }
    }
    return R<TBUIPWidget>();
}
