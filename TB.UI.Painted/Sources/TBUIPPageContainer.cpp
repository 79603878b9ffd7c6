/*
 * Shows tall content one page at a time, cutting it where children are not split if such a place
 * can be found. A change of rectangle or layout runs Paginate, which walks down the content, asks
 * FindPageBreak for the end of each page and stores the results in m_pageHeights. Painting and
 * picking both derive the top of the current page from that list, so they shift the children by
 * the same amount. Events report a changed page count or current page, and their handlers may
 * re-enter or delete the container.
 */
#include "TBUIPPageContainer.h"
#include "TBEventRegister.h"
#include "TBUIPainter.h"
#include "TBWUILayoutGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr char16_t kEventPageCountChanged[] = u"TBUIPPageContainer::PageCountChanged";
constexpr char16_t kEventCurrentPageChanged[] = u"TBUIPPageContainer::CurrentPageChanged";
const TBEventRegister kRegisterPageCount(u"TBUIPPageContainer", u"PageCountChanged",
                                         TBEvent(kEventPageCountChanged));
const TBEventRegister kRegisterCurrentPage(u"TBUIPPageContainer", u"CurrentPageChanged",
                                           TBEvent(kEventCurrentPageChanged));

// Row break marks of the grid.
constexpr int kBreakOffered = 1;
constexpr int kKeepWithNext = 2;
// Each changed pass moves the break up strictly; the cap only guards against a grid that lies.
constexpr i32 kMaxPasses = 10000;
// Nested breakable containers are searched to the toolkit's depth.
thread_local i32 tSearchDepth = 0;
} // namespace

TBUIPPageContainer::TBUIPPageContainer(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPContainer(name, parent), m_currentPage(0), m_firingCount(0)
{
}

TBUIPPageContainer::~TBUIPPageContainer()
{
}

TBEvent TBUIPPageContainer::EventPageCountChanged()
{
    return TBEvent(kEventPageCountChanged);
}

TBEvent TBUIPPageContainer::EventCurrentPageChanged()
{
    return TBEvent(kEventCurrentPageChanged);
}

TBVector2 TBUIPPageContainer::GetMinSize()
{
    // The height is a fixed minimum and not that of the content, since content that does not fit
    // goes to further pages.
    return TBVector2(TBUIPContainer::GetMinSize().x, kMinHeight);
}

TBVector2 TBUIPPageContainer::GetMinSize(float width)
{
    return TBVector2(TBUIPContainer::GetMinSize(width).x, kMinHeight);
}

TBVector2 TBUIPPageContainer::GetContainerSize()
{
    float const width = GetRect().GetWidth();
    // The qualified call goes past this class's own GetMinSize, which would answer kMinHeight and
    // leave Paginate nothing to divide.
    return TBVector2(width, TBWUIContainer::GetMinSize(width).y);
}

void TBUIPPageContainer::OnRectChanged()
{
    R<TBUIPPageContainer> self(this);
    TBUIPContainer::OnRectChanged();
    // The base call may end in this object's deletion, so the reference is tested before any
    // member is used. Paginate comes second because it reads the rectangles of the children.
    if (!!self)
        Paginate();
}

void TBUIPPageContainer::OnLayout()
{
    OnRectChanged();
}

float TBUIPPageContainer::GetPageTop(i32 page) const
{
    // Sums the heights of the pages before this one: with heights 90, 70 and 90, page 2 starts at
    // 160. A page number past the end gives the full height.
    float top = 0.0f;
    for (i32 i = 0; i < page && i < m_pageHeights.GetCount(); i++)
        top += m_pageHeights[i];
    return top;
}

void TBUIPPageContainer::Paint(TBUIPainter& painter)
{
    // Before the first pagination, or with no content, the list is empty and page 0 does not
    // exist.
    if (m_currentPage < 0 || m_currentPage >= m_pageHeights.GetCount())
        return;
    (void)painter.PushClip(TBRect(0.0f, 0.0f, GetRect().GetWidth(), m_pageHeights[m_currentPage]));
    (void)painter.PushTranslation(TBVector2(0.0f, -GetPageTop(m_currentPage)));
    // The clip was pushed before the translation, so it stays in the widget's own coordinates and
    // hides the neighbouring pages while the children move up.
    PaintChildren(*this, painter);
    (void)painter.Pop();
    (void)painter.Pop();
}

R<TBUIPWidget> TBUIPPageContainer::PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask)
{
    TBRect const& own = GetRect();
    // A page may be shorter than the widget. The blank area below it must not pick children of the
    // next page, which are not painted there.
    if (!TBRect(0.0f, 0.0f, own.GetWidth(), own.GetHeight()).Contains(point) || m_currentPage < 0 ||
        m_currentPage >= m_pageHeights.GetCount() || point.y > m_pageHeights[m_currentPage])
        return R<TBUIPWidget>();
    return TBUIPContainer::PickAt(TBPoint2(point.x, point.y + GetPageTop(m_currentPage)), local, mask);
}

void TBUIPPageContainer::SetCurrentPage(i32 page)
{
    // The order of the two clamps matters: with no pages the first gives -1 and the second brings
    // it back to 0.
    page = std::min(page, m_pageHeights.GetCount() - 1);
    page = std::max(page, 0);
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    RequestRedraw();
    // Fired last, when the new page is already stored, and no member is touched after the handlers
    // have run.
    Fire(EventCurrentPageChanged(), R<TBObject>());
}

void TBUIPPageContainer::Paginate()
{
    i32 const oldCount = m_pageHeights.GetCount();
    m_pageHeights.RemoveAll();
    float const own = GetRect().GetHeight();
    double const pageHeight = own > kMinPageHeight ? own : kMinPageHeight;
    float const content = GetContainerSize().y;
    // A content without a measurable height has no page; an endless one is cut as the longest
    // finite one, so that every page height stays a number.
    double const contentHeight =
        std::isnan(content) ? 0.0 : std::min(double(content), double(std::numeric_limits<float>::max()));
    // The walk is in double: in float, past about 1.3e8 a 5-pixel step no longer moves y.
    double y = 0.0;
    bool previousClean = true;
    bool capped = false;
    // Adds a strip of content as a new page, or lengthens the last page when the cut before the
    // strip was not clean. With a page height of 100 and an unbreakable content of 250, the strips
    // 100, 100 and 50 end up as one page of 250.
    auto append = [&](double height, bool continues)
    {
        if (continues && m_pageHeights.GetCount() > 0)
            m_pageHeights[m_pageHeights.GetCount() - 1] += float(height);
        else
            m_pageHeights.Add(float(height));
    };
    // With a page height of 100, a content of 250 and clean breaks at 90 and 160, the pages become
    // 90 and 70. The walk then stops, as 260 is past the end, and the remaining 90 is added after
    // the loop.
    while (contentHeight > y + pageHeight)
    {
        // Each step adds at most one page: the cap bounds both the walk and the list.
        if (m_pageHeights.GetCount() >= kMaxPages)
        {
            capped = true;
            break;
        }
        bool clean = true;
        double b = FindPageBreak(*this, float(y), float(y + pageHeight), clean);
        // Every step moves on, whatever the search found.
        if (!(b > y))
            b = y + pageHeight;
        // Still not past y only when y is so large that adding the page height rounds back to y;
        // without this exit the loop would never end.
        if (!(b > y))
        {
            capped = true;
            break;
        }
        append(b - y, !previousClean);
        y = b;
        previousClean = clean;
    }
    // What is left joins the last page when the last search found no clean break or the walk
    // stopped early, so that no content becomes unreachable.
    if (contentHeight > y)
        append(contentHeight - y, !previousClean || capped);
    R<TBUIPPageContainer> self(this);
    // A handler may cause another pagination. That inner run rebuilds the heights but fires no
    // second count event, because m_firingCount is still 1.
    if (m_pageHeights.GetCount() != oldCount && m_firingCount == 0)
    {
        m_firingCount = 1;
        Fire(EventPageCountChanged(), R<TBObject>());
        if (!self)
            return;
        m_firingCount = 0;
    }
    // Read only after the event, since a handler may have changed the page or the list of heights.
    i32 page = m_currentPage;
    if (page >= m_pageHeights.GetCount())
        page = m_pageHeights.GetCount() - 1;
    if (page < 0)
        page = 0;
    if (page != m_currentPage)
    {
        m_currentPage = page;
        RequestRedraw();
        Fire(EventCurrentPageChanged(), R<TBObject>());
    }
}

// Looks for a break in (top, bottom], in the container's own coordinates, by starting at bottom
// and moving up whenever a child would be cut. For a page from 0 to 100 with children at 0-60 and
// 60-120, the second child moves the break to 60; the next pass finds nothing cut and returns 60.
// When no place works, clean becomes false and the caller joins the strips on both sides.
float TBUIPPageContainer::FindPageBreak(TBWUIContainer& container, float top, float bottom, bool& clean)
{
    clean = true;
    R<TBWUILayoutGrid> grid;
    grid.SafeSet(container.GetLayout());
    // A container without a grid, or one nested too deep, may be cut anywhere, so bottom counts as
    // a clean break. This return comes before the increment and leaves the depth balanced.
    if (!grid || tSearchDepth >= TBWUIMaxDepth)
        return bottom;
    tSearchDepth++;
    struct DepthRelease
    {
        ~DepthRelease() { tSearchDepth--; }
    } release;

    TBTList<float> widths;
    TBTList<float> heights;
    int firstColumn = 0;
    int firstRow = 0;
    (void)grid->GetGridSizes(widths, firstColumn, heights, firstRow); // always 0
    TBTList<float> rowTops;
    float sum = 0.0f;
    for (i32 i = 0; i < heights.GetCount(); i++)
    {
        rowTops.Add(sum);
        sum += heights[i];
    }
    // Turns a grid row number, which counts from firstRow, into its top edge. Rows outside the
    // measured ones use the fallback.
    auto rowTop = [&](int row, float fallback)
    {
        int const index = row - firstRow;
        return index >= 0 && index < rowTops.GetCount() ? rowTops[index] : fallback;
    };

    float best = bottom;
    float offered = 0.0f;
    TBTList<R<TBWUIWidget>> const children = container.GetChildren();
    for (i32 pass = 0; pass < kMaxPasses; pass++)
    {
        bool changed = false;
        // Reset on each pass, because what fits depends on the break, and that may have moved up.
        float fitBottom = 0.0f;
        for (i32 i = 0; i < children.GetCount(); i++)
        {
            TBWUIWidget* child = children[i].Get();
            if (!child || !child->IsVisible() || child->IsBreakable())
                continue;
            TBRect const& r = child->GetRect();
            if (top > r.bottom)
                continue;
            int anchors = 0;
            int column = 0;
            int row = firstRow;
            int columnSpan = 0;
            int rowSpan = 0;
            (void)grid->GetCell(child->GetName(), anchors, column, row, columnSpan, rowSpan); // always 0
            // The mark on a row concerns the boundary below it, so the row above is asked. The
            // uppermost offer inside the page wins, even if more rows would fit.
            if (row > firstRow && int(grid->GetRowBreak(row - 1)) == kBreakOffered)
            {
                float const position = rowTop(row, r.top);
                if (position > top && position < best)
                {
                    best = offered = position;
                    changed = true;
                }
                continue;
            }
            // Rows kept with the next one start the run at its first row.
            int effectiveRow = row;
            while (effectiveRow > firstRow && int(grid->GetRowBreak(effectiveRow - 1)) == kKeepWithNext)
                effectiveRow--;
            float const effectiveTop =
                effectiveRow == row ? r.top : std::min(r.top, rowTop(effectiveRow, r.top));
            // Rounding outwards forgives parts of a pixel: with a break at 100.4, a child starting
            // at 100.2 counts as below it and one ending at 100.8 as above it.
            if (!(effectiveTop < std::floor(best)))
                continue;
            if (!(r.bottom > std::ceil(best)))
            {
                fitBottom = std::max(fitBottom, r.bottom);
                continue;
            }
            if (TBUIPContainer* nested = TBUIPContainer::Cast(child))
            {
                bool innerClean = true;
                // The nested search works in the child's coordinates. For a child at 40 and a
                // break at 100 it covers 0 to 60, and an inner result of 50 becomes 90 out here.
                float const inner =
                    FindPageBreak(*nested, std::max(0.0f, top - r.top), best - r.top, innerClean);
                if (innerClean)
                {
                    float const p = r.top + inner;
                    if (p > fitBottom)
                    {
                        fitBottom = p;
                        break;
                    }
                    continue;
                }
            }
            // The child cannot be divided, so the break moves above its whole run of kept rows.
            // Children already accepted may now be cut, hence a fresh pass.
            best = rowTop(effectiveRow, effectiveTop);
            changed = true;
            break;
        }
        // The break was pushed up to the page's own top, so whatever is cut here is taller than
        // the page and has to be split.
        if (!(best > top))
        {
            clean = false;
            return bottom;
        }
        if (changed)
            continue;
        // An offered break is kept as it is; otherwise the page ends at the lowest content that
        // fits, and empty space below that goes to the next page.
        if (best == offered && best > 0.0f)
            return best;
        if (fitBottom > top)
            return fitBottom;
        clean = false;
        return best;
    }
    clean = false;
    return bottom;
}
