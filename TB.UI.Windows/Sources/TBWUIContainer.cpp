#include "TBWUIContainer.h"
#include "TBEventRegister.h"
#include "TBWUILayout.h"
#include "TBWUIThreadLock.h"

namespace
{
constexpr char16_t kEventLayoutRequest[] = u"TBWUIContainer::LayoutRequest";
const TBEventRegister kRegisterLayoutRequest(u"TBWUIContainer", u"LayoutRequest",
                                             TBEvent(kEventLayoutRequest));
} // namespace

TBWUIContainer::TBWUIContainer(TBString const& name, R<TBWUIContainer> const& parent)
    : TBWUIWidget(name, parent), m_destroying(0), m_layoutPending(0), m_minSizeStale(1),
      m_widthMinSizeStale(1), m_cachedWidth(0.0f)
{
    Connect(R<TBObject>(this), EventLayoutRequest(), &TBWUIContainer::_OnLayoutRequest, R<TBObject>());
}

TBWUIContainer::~TBWUIContainer()
{
    TBWUIThreadLock lock;
    m_destroying = 1;
    RemoveModalContainer(R<TBWUIContainer>(this));
    // Deletes leaves only, first child first, walking down an explicit path: the depth of the
    // tree never becomes the depth of the call stack.
    TBTList<R<TBWUIContainer>> path;
    path.Add(R<TBWUIContainer>(this));
    while (path.GetCount() > 0)
    {
        R<TBWUIContainer> c = path[path.GetCount() - 1];
        if (!c)
        {
            path.RemoveLast();
            continue;
        }
        c->m_destroying = 1;
        TBTList<R<TBWUIWidget>>& children = c->m_children;
        while (children.GetCount() > 0 && !children[0])
            children.Remove(0);
        if (children.GetCount() == 0)
        {
            path.RemoveLast();
            if (c.Get() != this)
                delete c.Get();
            continue;
        }
        TBWUIWidget* first = children[0].Get();
        if (TBWUIContainer* below = Cast(first))
            path.Add(R<TBWUIContainer>(below));
        else
            delete first;
    }
    m_layout.Delete();
}

TBEvent TBWUIContainer::EventLayoutRequest()
{
    return TBEvent(kEventLayoutRequest);
}

TBWUIContainer* TBWUIContainer::Cast(TBWUIWidget* widget)
{
    if (!widget || !widget->GetType()->IsKindOf(GetClassType()))
        return nullptr;
    return static_cast<TBWUIContainer*>(widget);
}

void TBWUIContainer::AddChild(R<TBWUIWidget> const& child)
{
    m_children.Add(child);
    TouchGeometry();
    SetLayoutDirty(true);
}

void TBWUIContainer::SetLayout(R<TBWUILayout> const& layout)
{
    // The owner deletes a different layout it held; setting the same one again keeps it.
    m_layout.SetObject(layout.Get());
}

void TBWUIContainer::ToParent(TBRect& rect)
{
    TBRect const& own = GetRect();
    rect.left += own.left;
    rect.right += own.left;
    rect.top += own.top;
    rect.bottom += own.top;
}

TBVector2 TBWUIContainer::GetContainerSize()
{
    TBRect const& own = GetRect();
    return TBVector2(own.right - own.left, own.bottom - own.top);
}

void TBWUIContainer::OnLayout()
{
}

bool TBWUIContainer::IsSizedByContent()
{
    return true;
}

TBVector2 TBWUIContainer::GetMinSize()
{
    if (!m_minSizeStale)
        return m_minSize;
    if (!!m_layout)
    {
        TBVector2 size(10000.0f, 10000.0f);
        TBTList<R<TBWUIWidget>> children = m_children;
        // A grid that cannot be built reports (0, 0); its error stays on the list.
        (void)m_layout->GetMinSize(children, size);
        m_minSize = size;
    }
    else if (m_children.GetCount() == 1 && !!m_children[0])
        m_minSize = m_children[0]->GetMinSize();
    m_minSizeStale = 0;
    return m_minSize;
}

TBVector2 TBWUIContainer::GetMinSize(float width)
{
    if (!m_widthMinSizeStale && width == m_cachedWidth)
        return m_widthMinSize;
    if (!!m_layout)
    {
        TBVector2 size(0.0f, 0.0f);
        TBTList<R<TBWUIWidget>> children = m_children;
        (void)m_layout->GetMinSize(width, children, size); // as above
        m_widthMinSize = size;
    }
    else if (m_children.GetCount() == 1 && !!m_children[0])
        m_widthMinSize = m_children[0]->GetMinSize(width);
    m_cachedWidth = width;
    m_widthMinSizeStale = 0;
    return m_widthMinSize;
}

R<TBUIStyle> TBWUIContainer::GetStyle()
{
    if (!!m_style)
        return m_style;
    return TBWUIWidget::GetStyle();
}

bool TBWUIContainer::IsContainer()
{
    return true;
}

R<TBWUILayout> TBWUIContainer::GetLayout() const
{
    return R<TBWUILayout>(m_layout);
}

u32 TBWUIContainer::DeleteChildren()
{
    TBTList<R<TBWUIWidget>> children = m_children;
    for (i32 i = 0; i < children.GetCount(); i++)
        children[i].Delete();
    return 0;
}

void TBWUIContainer::SetLayoutDirty(bool propagate)
{
    // Climbs in a loop rather than through InvalidateLayout: the chain is as long as the tree is
    // deep.
    for (R<TBWUIContainer> c(this); !!c;)
    {
        c->m_minSizeStale = 1;
        c->m_widthMinSizeStale = 1;
        if (!c->m_layoutPending)
        {
            c->m_layoutPending = 1;
            c->Post(EventLayoutRequest(), R<TBObject>(), true);
        }
        if (!propagate || !c->IsSizedByContent())
            return;
        c = c->GetParent();
    }
}

namespace
{
// A container with its depth below the walk's start.
struct Level
{
    R<TBWUIContainer> container;
    i32 depth;
};
} // namespace
TB_RELOCATABLE(Level);

namespace
{
// Pushes the child containers of a level so that the first child comes off the stack first;
// nothing below the depth limit.
void PushChildContainers(TBTList<Level>& stack, Level const& level)
{
    if (level.depth >= TBWUIMaxDepth || !level.container)
        return;
    TBTList<R<TBWUIWidget>> const& children = level.container->GetChildren();
    for (i32 i = children.GetCount() - 1; i >= 0; i--)
        if (!!children[i] && children[i]->IsContainer())
            stack.Add(Level{R<TBWUIContainer>(TBWUIContainer::Cast(children[i].Get())), level.depth + 1});
}
} // namespace

bool TBWUIContainer::NeedsLayout(R<TBWUIContainer> const& container)
{
    // Explicit stack, and no deeper than the toolkit's depth limit: layout files cannot nest
    // deeper, and each call stays linear in the size of the subtree.
    TBTList<Level> stack;
    stack.Add(Level{container, 0});
    while (stack.GetCount() > 0)
    {
        Level level = stack[stack.GetCount() - 1];
        stack.RemoveLast();
        R<TBWUIContainer> const& c = level.container;
        // Invisible subtrees are never laid out.
        if (!c || !c->IsVisible())
            continue;
        if (c->m_layoutPending)
            return true;
        PushChildContainers(stack, level);
    }
    return false;
}

namespace
{
// The visible containers of the subtree (to the depth limit) that need layout: pending
// themselves or above one that is. One sweep, so that a pass stays linear in the subtree.
void CollectNeeding(R<TBWUIContainer> const& root, TBTHashtable<R<TBWUIContainer>>& needing)
{
    TBTList<Level> order;
    TBTList<Level> stack;
    stack.Add(Level{root, 0});
    while (stack.GetCount() > 0)
    {
        Level level = stack[stack.GetCount() - 1];
        stack.RemoveLast();
        if (!level.container || !level.container->IsVisible())
            continue;
        order.Add(level);
        PushChildContainers(stack, level);
    }
    // Children come after their parent in pre-order: backwards, a need reaches the parent in time.
    for (i32 i = order.GetCount() - 1; i >= 0; i--)
    {
        R<TBWUIContainer> const& c = order[i].container;
        if (!c->IsLayoutPending() && !needing.Contains(c))
            continue;
        needing.Insert(c);
        if (order[i].depth > 0)
            needing.Insert(c->GetParent());
    }
}
} // namespace

void TBWUIContainer::UpdateLayout()
{
    TBWUIThreadLock lock;
    R<TBWUIContainer> self(this);
    for (i32 pass = 0; pass < kMaxLayoutPasses; pass++)
    {
        TBTHashtable<R<TBWUIContainer>> needing;
        CollectNeeding(self, needing);
        if (!needing.Contains(self))
            return;
        // Top down, so that each container lays out inside the rectangle its parent just gave it;
        // a container its parent just placed anew is pending by now.
        TBTList<Level> stack;
        stack.Add(Level{self, 0});
        while (stack.GetCount() > 0)
        {
            Level level = stack[stack.GetCount() - 1];
            stack.RemoveLast();
            R<TBWUIContainer> const& c = level.container;
            if (!c || !c->IsVisible() || !(c->m_layoutPending || needing.Contains(c)))
                continue;
            c->LayoutChildren();
            PushChildContainers(stack, level);
        }
        if (!self)
            return;
    }
    // Still dirty after the last pass: the main loop comes back to it instead of spinning here.
    if (NeedsLayout(self))
        Post(EventLayoutRequest(), R<TBObject>(), true);
}

void TBWUIContainer::LayoutChildren()
{
    R<TBWUIContainer> self(this);
    TBVector2 size = GetContainerSize();
    TBRect client(0.0f, 0.0f, size.x, size.y);
    // A copy: a child's SetRect may add or delete siblings.
    TBTList<R<TBWUIWidget>> children = m_children;
    if (!!m_layout)
    {
        R<TBWUILayout> layout(m_layout);
        // A grid too large to build places nothing; its error stays on the list.
        (void)layout->Layout(children, client);
    }
    else
        for (i32 i = 0; i < children.GetCount(); i++)
            if (!!children[i])
                children[i]->SetRect(client);
    if (!self)
        return;
    m_layoutPending = 0;
    OnLayout();
}

u32 TBWUIContainer::SetStyle(R<TBUIStyle> const& style)
{
    if (style == m_style)
        return 0;
    m_style = style;
    InvalidateLayout();
    return 0;
}

void TBWUIContainer::_OnLayoutRequest(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    UpdateLayout();
}
