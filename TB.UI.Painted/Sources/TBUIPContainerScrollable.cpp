/*
 * Shows a part of content that may be larger than the container, moved by a whole-pixel offset.
 * Bars and the scroll box report through events to SetScrollOffset, which stores the offset and
 * calls UpdateScrollers; that clamps it, and sends ranges and positions back to them. Layout takes
 * the same path, so a changed size also corrects the offset. Paint moves the content by minus the
 * offset and PickAt moves the point by plus the offset, and both ask _ChildrenIn for the few
 * children concerned.
 */
#include "TBUIPContainerScrollable.h"
#include "TBEventRegister.h"
#include "TBUIPScriptSetters.h"
#include "TBUIPScrollBar.h"
#include "TBUIPScrollBox.h"
#include "TBUIPWidget.h"
#include "TBUIPainter.h"
#include "TBWUILayoutGrid.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace
{
constexpr char16_t kEventScroll[] = u"TBUIPContainerScrollable::Scroll";
const TBEventRegister kRegisterScroll(u"TBUIPContainerScrollable", u"Scroll", TBEvent(kEventScroll));

// The pick's margin around the point, per unit of its coordinates' size.
constexpr float kPickMargin = 1e-5f;

// Bit pairs of a grid cell's anchors. _CellStretches wants both bits of an axis, not just one.
constexpr int kStretchHorizontal = 1 | 2;
constexpr int kStretchVertical = 4 | 8;

// SetScrollOffset -> UpdateScrollers -> SetScrollOffset ends in the inner call, which finds no
// change: the bars' and the box's setters raise no events.
[[maybe_unused]] constexpr i32 kMaxOffsetDepth = 2;
thread_local i32 tOffsetDepth = 0;

class OffsetDepth
{
public:
    OffsetDepth() { tOffsetDepth++; }
    ~OffsetDepth() { tOffsetDepth--; }
    OffsetDepth(OffsetDepth const&) = delete;
    OffsetDepth& operator=(OffsetDepth const&) = delete;
};

// "ScrollNotify" in a layout: "true" or "1" turns the Scroll event on, anything else off.
u32 InvokeScrollNotify(R<TBObject> const& target, TBString const&, TBTList<R<TBObject>> const& arguments,
                       TBTList<R<TBObject>>&)
{
    R<TBUIPContainerScrollable> scroll;
    scroll.SafeSet(target);
    // Another kind of target or a wrong number of arguments is ignored, and the call still returns
    // 0.
    if (!!scroll && arguments.GetCount() == 1)
    {
        TBString const value = TBBoxing<TBString>::Unbox(arguments[0]);
        scroll->SetScrollNotify(value == u"true" || value == u"1");
    }
    return 0;
}

TBScript::Method const kSetters[] = {
    {u"SetScrollNotify", TBUIPScriptSetters::OneText(), &InvokeScrollNotify},
    {nullptr, nullptr, nullptr},
};
TBScript::ObjectClass const kScriptClass = {u"TBUIPContainerScrollable", kSetters};

// Keeps the offset within 0 and content - own. With own = 100 and content = 250 an offset of 200
// becomes 150; with content = 80 the first step gives -20 and the second 0, so the lower limit
// must be applied last.
float ClampAxis(float offset, float own, float content)
{
    if (offset + own > content)
        offset = content - own;
    return offset < 0.0f ? 0.0f : offset;
}
} // namespace

// The children's places sorted by their tops, with the lowest bottom reached so far, so that the
// children meeting an area are found without visiting the others. Children the index cannot place
// (containers, whose content may reach out of them; places that are not numbers; widgets hit
// outside themselves) are always taken.
struct TBUIPContainerScrollable::ChildIndex
{
    // Sides are in the content's coordinates, before scrolling, so a new offset does not
    // invalidate them. child is the index in GetChildren.
    struct Place
    {
        float top, bottom, left, right;
        i32 child;
    };
    std::vector<Place> places;
    // reach[k] is the largest bottom among places 0 to k. It never decreases, which is what makes
    // the binary search in _ChildrenIn valid.
    std::vector<float> reach;
    std::vector<i32> always;
    // Together with count this tells whether the index still fits the children; the count of -1
    // forces the first build.
    u32 generation = 0;
    i32 count = -1;
};

TBUIPContainerScrollable::TBUIPContainerScrollable(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPContainer(name, parent), m_scrollNotify(0), m_horizontalConnection(0), m_verticalConnection(0),
      m_boxConnection(0)
{
    TBUIPScriptSetters::Publish(GetClassType(), &kScriptClass);
}

TBUIPContainerScrollable::~TBUIPContainerScrollable()
{
    // Bars and boxes that outlive the container must not call it any more.
    if (!!m_horizontalBar)
        m_horizontalBar->Disconnect(m_horizontalConnection);
    if (!!m_verticalBar)
        m_verticalBar->Disconnect(m_verticalConnection);
    if (!!m_scrollBox)
        m_scrollBox->Disconnect(m_boxConnection);
}

TBEvent TBUIPContainerScrollable::EventScroll()
{
    return TBEvent(kEventScroll);
}

// Any one of these is enough. The references are tested for presence only and receive no range or
// position from here.
bool TBUIPContainerScrollable::ScrollsHorizontally() const
{
    return !!m_scrollBox || !!m_horizontalBar || !!m_horizontalReferences[0] || !!m_horizontalReferences[1];
}

bool TBUIPContainerScrollable::ScrollsVertically() const
{
    return !!m_scrollBox || !!m_verticalBar || !!m_verticalReferences[0] || !!m_verticalReferences[1];
}

// True when the parent lays out by grid and this container's cell is anchored on both sides of the
// axis. Without a parent or a grid the answer is false, and GetMinSize then keeps the full content
// size.
bool TBUIPContainerScrollable::_CellStretches(int mask)
{
    R<TBWUIContainer> const& parent = GetParent();
    if (!parent)
        return false;
    R<TBWUILayoutGrid> grid;
    grid.SafeSet(parent->GetLayout());
    if (!grid)
        return false;
    int anchors = 0;
    int column = 0;
    int row = 0;
    int columnSpan = 0;
    int rowSpan = 0;
    (void)grid->GetCell(GetName(), anchors, column, row, columnSpan, rowSpan); // always 0
    return (anchors & mask) == mask;
}

// On an axis that both scrolls and stretches, the container asks for nothing: the grid may then
// make it smaller than its content, which leaves something to scroll. On other axes the content's
// size stands.
TBVector2 TBUIPContainerScrollable::GetMinSize()
{
    TBVector2 size = TBUIPContainer::GetMinSize();
    if (ScrollsHorizontally() && _CellStretches(kStretchHorizontal))
        size.x = 0.0f;
    if (ScrollsVertically() && _CellStretches(kStretchVertical))
        size.y = 0.0f;
    return size;
}

TBVector2 TBUIPContainerScrollable::GetMinSize(float width)
{
    bool const horizontal = ScrollsHorizontally() && _CellStretches(kStretchHorizontal);
    bool const vertical = ScrollsVertically() && _CellStretches(kStretchVertical);
    if (horizontal && vertical)
        return TBVector2(0.0f, 0.0f);
    // The content is not held to the given width when it scrolls sideways, so its height is
    // measured without one.
    if (horizontal)
        return TBVector2(0.0f, TBUIPContainer::GetMinSize().y);
    if (vertical)
        return TBVector2(TBUIPContainer::GetMinSize(width).x, 0.0f);
    return TBUIPContainer::GetMinSize(width);
}

u32 TBUIPContainerScrollable::Init(TBXmlDom const& element)
{
    return SetAttributes(element.attributes);
}

// Content is seen shifted back by the offset: a top at 300 with an offset of 120 lies at 180, plus
// what the base adds.
void TBUIPContainerScrollable::ToParent(TBRect& rect)
{
    TBUIPContainer::ToParent(rect);
    rect.left -= m_offset.x;
    rect.right -= m_offset.x;
    rect.top -= m_offset.y;
    rect.bottom -= m_offset.y;
}

TBVector2 TBUIPContainerScrollable::GetContainerSize()
{
    TBRect const& own = GetRect();
    TBVector2 size(own.GetWidth(), own.GetHeight());
    bool const horizontal = ScrollsHorizontally();
    bool const vertical = ScrollsVertically();
    if (!horizontal && !vertical)
        return size;
    // Asks the base class directly because GetMinSize here may answer 0 on a scrolling axis. The
    // result is never below the own size and exceeds it on scrolling axes only: own 100 by 100
    // with content 80 by 250 and a vertical bar gives 100 by 250.
    TBVector2 const content = TBWUIContainer::GetMinSize(size.x);
    if (horizontal && content.x > size.x)
        size.x = content.x;
    if (vertical && content.y > size.y)
        size.y = content.y;
    return size;
}

// A new size or new content changes the ranges and may leave the offset beyond the end, so both
// are brought up to date.
void TBUIPContainerScrollable::OnLayout()
{
    UpdateScrollers();
}

bool TBUIPContainerScrollable::IsSizedByContent()
{
    return false;
}

// Fills out with the indices of children that may meet the area, in ascending order, and returns
// true. On false out is untouched and the caller must visit all children.
bool TBUIPContainerScrollable::_ChildrenIn(TBRect const& area, TBTList<i32>& out)
{
    // An area that is not a number compares with nothing: the full walk decides.
    if (std::isnan(area.left) || std::isnan(area.top) || std::isnan(area.right) || std::isnan(area.bottom))
        return false;
    if (!m_index)
        m_index.reset(new ChildIndex);
    ChildIndex& index = *m_index;
    TBTList<R<TBWUIWidget>> const& children = GetChildren();
    u32 const generation = TBWUIWidget::GetGeometryGeneration();
    // The generation comes from a static function, not from this container, so a change elsewhere
    // can also cause a rebuild. A move or resize that left it unchanged would leave stale places
    // here.
    if (index.count != children.GetCount() || index.generation != generation)
    {
        index.places.clear();
        index.always.clear();
        for (i32 i = 0; i < children.GetCount(); i++)
        {
            TBWUIWidget* child = children[i].Get();
            if (!child)
                continue;
            TBRect const& r = child->GetRect();
            TBUIPWidget* const widget = child->IsContainer() ? nullptr : TBUIPWidget::Cast(child);
            bool const placed = std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
                                std::isfinite(r.bottom);
            if (!child->IsContainer() && !widget)
                continue; // neither painted nor picked
            if (!widget || !placed || widget->MayHitOutside())
                index.always.push_back(i);
            else
                index.places.push_back(ChildIndex::Place{r.top, r.bottom, r.left, r.right, i});
        }
        // The search below stops at the first top beyond the area, which holds only if the tops
        // are in order.
        std::stable_sort(index.places.begin(), index.places.end(),
                         [](ChildIndex::Place const& a, ChildIndex::Place const& b)
                         { return a.top < b.top; });
        index.reach.resize(index.places.size());
        // Bottoms of 50, 20 and 80 give reaches of 50, 50 and 80.
        float lowest = -INFINITY;
        for (size_t k = 0; k < index.places.size(); k++)
            index.reach[k] = lowest = std::max(lowest, index.places[k].bottom);
        index.count = children.GetCount();
        index.generation = generation;
    }
    // From the first place whose reach gets to the area's top, up to the first that starts below
    // its bottom; edges count as meeting.
    size_t const first =
        size_t(std::lower_bound(index.reach.begin(), index.reach.end(), area.top) - index.reach.begin());
    // With places 0 to 50, 10 to 20 and 70 to 80 and an area from 40 to 60, the search starts at
    // the first place, takes it, rejects the second by its bottom and stops at the third.
    std::vector<i32> found(index.always);
    for (size_t k = first; k < index.places.size() && !(index.places[k].top > area.bottom); k++)
    {
        ChildIndex::Place const& p = index.places[k];
        // The bottom is tested again because reach only says that this place or an earlier one
        // gets that far down.
        if (p.bottom >= area.top && p.right >= area.left && p.left <= area.right)
            found.push_back(p.child);
    }
    // Back into child order: painting goes forwards through this list and picking backwards, and
    // both depend on it for what lies on top.
    std::sort(found.begin(), found.end());
    out.RemoveAll();
    for (i32 i : found)
        out.Add(i);
    return true;
}

void TBUIPContainerScrollable::Paint(TBUIPainter& painter)
{
    // The clip is pushed before the shift, so it stays on the container while the content moves
    // beneath it.
    TBRect const& r = GetRect();
    (void)painter.PushClip(TBRect(0.0f, 0.0f, r.GetWidth(), r.GetHeight()));
    (void)painter.PushTranslation(TBVector2(-m_offset.x, -m_offset.y));
    // Most of a long content lies outside the clip: only the children the index finds in it are
    // visited, while the painter only shifts and scales.
    TBRect area;
    TBTList<i32> only;
    // LocalClip reads the painter after both pushes, so the area is already in content
    // coordinates. Under a turned painter it fails, and all children are visited.
    bool const indexed = LocalClip(painter, area) && _ChildrenIn(area, only);
    PaintChildren(*this, painter, true, indexed ? &only : nullptr);
    (void)painter.Pop();
    (void)painter.Pop();
}

R<TBUIPWidget> TBUIPContainerScrollable::PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask)
{
    TBRect const& r = GetRect();
    // Tested before the offset is added: content scrolled out of the container cannot be hit.
    if (!TBRect(0.0f, 0.0f, r.GetWidth(), r.GetHeight()).Contains(point))
        return R<TBUIPWidget>();
    TBPoint2 const shifted(point.x + m_offset.x, point.y + m_offset.y);
    // As the base pick: a container that clips takes nothing outside itself.
    if (IsClipToRect() && !TBRect(0.0f, 0.0f, r.GetWidth(), r.GetHeight()).Contains(shifted))
        return R<TBUIPWidget>();
    // Only the children whose places hold the point can be hit there; a margin covers the
    // rounding of the hit tests' own arithmetic (the point made local and back).
    float const m = kPickMargin * (1.0f + std::fabs(shifted.x) + std::fabs(shifted.y));
    // For a shifted point of 99, 900 the margin is about 0.01. Children taken too many do no harm,
    // as PickChildren still runs each hit test.
    TBTList<i32> only;
    bool const indexed =
        _ChildrenIn(TBRect(shifted.x - m, shifted.y - m, shifted.x + m, shifted.y + m), only);
    return PickChildren(*this, shifted, local, mask, true, indexed ? &only : nullptr);
}

// Replaces the base's passing on to the parent: the turn goes to the vertical bar, and without one
// it ends here.
void TBUIPContainerScrollable::OnWheel(TBPoint2 const& point, float delta)
{
    if (!!m_verticalBar)
    {
        R<TBUIPScrollBar> bar = m_verticalBar;
        bar->OnWheel(point, delta);
    }
}

// Floors the offset and stores it before it is clamped; UpdateScrollers clamps by calling back.
// With a largest offset of 150, a request for 200 is stored, the inner call stores 150, and its
// own UpdateScrollers asks for 150 again and ends.
u32 TBUIPContainerScrollable::SetScrollOffset(TBVector2 const& offset)
{
    TBVector2 const v(std::floor(offset.x), std::floor(offset.y));
    // Ends the mutual recursion with UpdateScrollers. It stands before the depth count, so the
    // final call without change is not counted.
    if (v.x == m_offset.x && v.y == m_offset.y)
        return 0;
    OffsetDepth depth;
    assert(tOffsetDepth <= kMaxOffsetDepth);
    m_offset = v;
    RequestRedraw();
    // Tells after the update whether this object still exists; m_scrollNotify may be read only if
    // it does.
    R<TBUIPContainerScrollable> self(this);
    UpdateScrollers();
    if (!!self && m_scrollNotify)
        Post(EventScroll(), R<TBObject>(), true);
    return 0;
}

// Safe to call at any time when the offset is in range: the setter then returns at once and only
// the bars and the box are refreshed.
void TBUIPContainerScrollable::UpdateScrollers()
{
    TBRect const& r = GetRect();
    TBVector2 const own(r.GetWidth(), r.GetHeight());
    TBVector2 const content = GetContainerSize();
    float const y = ClampAxis(m_offset.y, own.y, content.y);
    float const x = ClampAxis(m_offset.x, own.x, content.x);
    (void)SetScrollOffset(TBVector2(x, y)); // always 0
    // The bars' and the box's setters raise no events: nothing here can come back.
    if (!!m_horizontalBar)
    {
        // The range goes first, so that the position is set against the new limits. m_offset is
        // used instead of x because the setter floors it.
        m_horizontalBar->SetRange(content.x, own.x);
        m_horizontalBar->SetPosition(m_offset.x);
    }
    if (!!m_verticalBar)
    {
        m_verticalBar->SetRange(content.y, own.y);
        m_verticalBar->SetPosition(m_offset.y);
    }
    if (!!m_scrollBox)
    {
        (void)m_scrollBox->SetRange(own, content); // always 0
        (void)m_scrollBox->SetCursor(m_offset);    // always 0
    }
}

// Gaining or losing a scrolling axis changes both GetMinSize and GetContainerSize, so the layout
// must run again; OnLayout then gives a new bar its range and position.
void TBUIPContainerScrollable::_AxesChanged()
{
    SetLayoutDirty(true);
    InvalidateLayout();
}

// The connection number belongs to the old bar, so it is disconnected before the member is
// replaced. An empty handle detaches the bar and leaves the number at 0.
void TBUIPContainerScrollable::SetHorizontalBar(R<TBUIPScrollBar> const& bar)
{
    if (bar == m_horizontalBar)
        return;
    if (!!m_horizontalBar)
        m_horizontalBar->Disconnect(m_horizontalConnection);
    m_horizontalConnection = 0;
    m_horizontalBar = bar;
    if (!!bar)
        m_horizontalConnection = bar->Connect(R<TBObject>(this), TBUIPWidget::EventDrag(),
                                              &TBUIPContainerScrollable::_OnHorizontalBar, R<TBObject>());
    _AxesChanged();
}

void TBUIPContainerScrollable::SetVerticalBar(R<TBUIPScrollBar> const& bar)
{
    if (bar == m_verticalBar)
        return;
    if (!!m_verticalBar)
        m_verticalBar->Disconnect(m_verticalConnection);
    m_verticalConnection = 0;
    m_verticalBar = bar;
    if (!!bar)
        m_verticalConnection = bar->Connect(R<TBObject>(this), TBUIPWidget::EventDrag(),
                                            &TBUIPContainerScrollable::_OnVerticalBar, R<TBObject>());
    _AxesChanged();
}

// One box drives both axes and reports by its own cursor event instead of a drag. It may be set
// alongside bars, and UpdateScrollers then keeps them all in step.
void TBUIPContainerScrollable::SetScrollBox(R<TBUIPScrollBox> const& box)
{
    if (box == m_scrollBox)
        return;
    if (!!m_scrollBox)
        m_scrollBox->Disconnect(m_boxConnection);
    m_boxConnection = 0;
    m_scrollBox = box;
    if (!!box)
        m_boxConnection = box->Connect(R<TBObject>(this), TBUIPScrollBox::EventCursorChanged(),
                                       &TBUIPContainerScrollable::_OnScrollBox, R<TBObject>());
    _AxesChanged();
}

// An index out of range is ignored. Setting a widget here connects nothing; its presence alone
// marks the axis as scrolling.
void TBUIPContainerScrollable::SetHorizontalReference(i32 index, R<TBWUIWidget> const& widget)
{
    if (index < 0 || index >= kReferenceCount || m_horizontalReferences[index] == widget)
        return;
    m_horizontalReferences[index] = widget;
    _AxesChanged();
}

void TBUIPContainerScrollable::SetVerticalReference(i32 index, R<TBWUIWidget> const& widget)
{
    if (index < 0 || index >= kReferenceCount || m_verticalReferences[index] == widget)
        return;
    m_verticalReferences[index] = widget;
    _AxesChanged();
}

void TBUIPContainerScrollable::_OnHorizontalBar(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // The position is read from the bar, not from the event, and the other axis keeps its offset.
    if (!!m_horizontalBar)
        (void)SetScrollOffset(TBVector2(m_horizontalBar->GetPosition(), m_offset.y)); // always 0
}

void TBUIPContainerScrollable::_OnVerticalBar(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!!m_verticalBar)
        (void)SetScrollOffset(TBVector2(m_offset.x, m_verticalBar->GetPosition())); // always 0
}

void TBUIPContainerScrollable::_OnScrollBox(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // The cursor holds both axes, so it replaces the whole offset.
    if (!!m_scrollBox)
        (void)SetScrollOffset(m_scrollBox->GetCursor()); // always 0
}
