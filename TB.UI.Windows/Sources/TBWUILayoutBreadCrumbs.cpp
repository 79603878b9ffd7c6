/*
 * Places the visible crumbs in one row from left to right, each at its minimum height and centred
 * vertically. When their widths add up to more than the row, one inner crumb gives way first and
 * the last crumb takes what remains. The minimum size asks for height only, so the parent is free
 * to make the row shorter than its crumbs.
 */
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUIWidget.h"

namespace
{
// The crumb narrowed first when the row is too short, counted from the end.
constexpr i32 kNarrowedFromEnd = 3;
// Fewer crumbs than this narrow only the last one.
constexpr i32 kMinCrumbsToNarrowInside = 4;
} // namespace

TBWUILayoutBreadCrumbs::TBWUILayoutBreadCrumbs()
{
}

u32 TBWUILayoutBreadCrumbs::Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect)
{
    TBTList<R<TBWUIWidget>> crumbs;
    TBTList<TBVector2> sizes;
    float total = 0.0f;
    for (i32 i = 0; i < children.GetCount(); i++)
        if (!!children[i] && children[i]->IsVisible())
        {
            // crumbs and sizes grow together, so one index serves both.
            crumbs.Add(children[i]);
            sizes.Add(children[i]->GetMinSize());
            total += sizes[sizes.GetCount() - 1].x;
        }
    i32 const count = crumbs.GetCount();
    float const width = rect.right - rect.left;
    if (count > 0 && total > width)
    {
        float excess = total - width;
        bool absorbed = false;
        if (count >= kMinCrumbsToNarrowInside)
        {
            // With five crumbs this is index 2.
            float& w = sizes[count - kNarrowedFromEnd].x;
            if (w - excess >= kMinCrumbWidth)
            {
                w -= excess;
                absorbed = true;
            }
            else
            {
                // The crumb gives up only what it has above the minimum. If it is 30 wider than
                // that and the excess is 50, 20 is left for the last crumb.
                excess -= w - kMinCrumbWidth;
                w = kMinCrumbWidth;
            }
        }
        if (!absorbed && excess > 0.0f)
        {
            float& last = sizes[count - 1].x;
            last = last - excess < kMinCrumbWidth ? kMinCrumbWidth : last - excess;
        }
    }
    float x = rect.left;
    float const height = rect.bottom - rect.top;
    for (i32 i = 0; i < count; i++)
    {
        // Placing an earlier crumb may have deleted this one.
        if (!crumbs[i])
            continue;
        float const y = rect.top + (height - sizes[i].y) * 0.5f;
        crumbs[i]->SetRect(TBRect(x, y, x + sizes[i].x, y + sizes[i].y));
        x += sizes[i].x;
    }
    return 0;
}

u32 TBWUILayoutBreadCrumbs::GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    return GetMinSize(0.0f, children, size);
}

u32 TBWUILayoutBreadCrumbs::GetMinSize(float, TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    size = TBVector2(0.0f, 0.0f);
    for (i32 i = 0; i < children.GetCount(); i++)
        if (!!children[i] && children[i]->IsVisible())
        {
            float h = children[i]->GetMinSize().y;
            if (h > size.y)
                size.y = h;
        }
    return 0;
}
