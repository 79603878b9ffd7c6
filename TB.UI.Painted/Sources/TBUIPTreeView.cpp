#include "TBUIPTreeView.h"
#include "TBEventRegister.h"
#include "TBUIImage.h"
#include "TBUIPItemView.h"
#include "TBUIPainter.h"
#include "TBWUIContainer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr char16_t kStyleName[] = u"tree-view";
constexpr char16_t kEventSelectionChanged[] = u"TBUIPTreeView::SelectionChanged";
const TBEventRegister kRegisterSelectionChanged(u"TBUIPTreeView", u"SelectionChanged",
                                                TBEvent(kEventSelectionChanged));

constexpr float kNodeSpacing = 4.0f;
constexpr float kIconGap = 4.0f;
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr int kAlignLeftCentred = 1;
constexpr int kCursorArrow = 0;
constexpr int kCursorHand = 1;
// Listings one ExpandOnly may make before it gives up: a folder graph with several links back
// up has more paths of 64 levels than could ever be walked.
constexpr i32 kSearchListings = 20000;

// The listing, or none when it fails; 1 on failure.
u32 List(TBUIPItemView& view, TBString const& url, TBTList<TBString>& folders)
{
    folders.RemoveAll();
    if (!view.GetFolders(url, folders))
        return 0;
    folders.RemoveAll();
    return 1;
}

// Components of the URL below the root ("a/b/" gives 2), or -1 when it does not lie below it.
i32 DepthBelow(TBString const& root, TBString const& url)
{
    TBString const prefix = root + u"/";
    if (!url.StartsWith(prefix))
        return -1;
    TBTList<TBString> pieces;
    url.Mid(prefix.GetLength(), -1).Split(pieces, u'/');
    i32 depth = 0;
    for (i32 i = 0; i < pieces.GetCount(); i++)
        depth += pieces[i].IsEmpty() ? 0 : 1;
    return depth;
}
} // namespace

// What one layout or paint reads of the style.
struct TBUIPTreeView::Style
{
    explicit Style(TBUIPTreeView& view)
    {
        TBString const cls = view.GetStyleClass();
        font = view.GetStyleFont(cls, StyleKeys::kFont);
        // Text converted to a number; an empty value gives 0.
        indent = view.GetStyleValue(cls, StyleKeys::kIndent).ToFloat();
        if (!std::isfinite(indent))
            indent = 0.0f;
        styleClass = cls;
    }
    TBString styleClass;
    TBUIFont font;
    float indent;
};

TBUIPTreeView::TBUIPTreeView(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_multipleExpansion(0), m_itemView(nullptr), m_right(0.0f)
{
    m_itemView = new TBUIPItemView(R<TBUIPWidget>(this));
}

TBUIPTreeView::~TBUIPTreeView()
{
    delete m_itemView;
}

TBEvent TBUIPTreeView::EventSelectionChanged()
{
    return TBEvent(kEventSelectionChanged);
}

TBString TBUIPTreeView::GetStyleName()
{
    return kStyleName;
}

TBVector2 TBUIPTreeView::GetMinSize()
{
    if (m_nodes.GetCount() == 0)
        return TBVector2(0.0f, 0.0f);
    return TBVector2(std::fmax(m_right, 0.0f), std::fmax(m_nodes[m_nodes.GetCount() - 1].rect.bottom, 0.0f));
}

bool TBUIPTreeView::IsExpanded(TBString const& url) const
{
    return url == m_root || m_expanded.Contains(url);
}

u32 TBUIPTreeView::SetExpanded(TBString const& url, bool expanded)
{
    bool const present = m_expanded.Contains(url);
    if (expanded == present)
        return expanded ? 1 : 0;
    if (expanded)
        m_expanded.Insert(url);
    else
        m_expanded.Remove(url);
    return Relayout();
}

void TBUIPTreeView::_AddNode(Style const& style, TBString const& url, bool leaf, float x, float& y)
{
    Node& node = m_nodes.Add();
    node.url = url;
    node.text = m_itemView->GetName(url);
    R<TBUIImage> const icon = m_itemView->GetIcon(url);
    TBVector2 const text = MeasureTextOrGlyphs(style.font, node.text);
    float width = text.x + style.indent;
    float height = text.y;
    if (!!icon)
    {
        TBVector2 const size = icon->GetSize();
        width += size.x + kIconGap;
        height = std::fmax(text.y, size.y);
    }
    node.rect = TBRect(x, y, x + width, y + height + kNodeSpacing);
    m_right = m_nodes.GetCount() == 1 ? node.rect.right : std::fmax(m_right, node.rect.right);
    node.leaf = leaf ? 1 : 0;
    y += height + kNodeSpacing;
}

u32 TBUIPTreeView::Relayout()
{
    m_nodes.RemoveAll();
    if (!m_itemView)
        return 0;
    Style const style(*this);
    // The walk keeps its own stack: a deep or looping folder graph never deepens the native one.
    // Each expanded URL opens once per layout, so a listing that names its own ancestor (or a
    // URL twice) cannot make it endless; real folders have one URL per place and never meet it.
    struct Frame
    {
        TBTList<TBString> folders;
        i32 next;
        float x;
    };
    std::vector<Frame> stack(1);
    stack[0].next = 0;
    stack[0].x = 0.0f;
    u32 failed = List(*m_itemView, m_root, stack[0].folders);
    TBTHashtable<TBString> opened;
    opened.Insert(m_root);
    float y = 0.0f;
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next >= frame.folders.GetCount())
        {
            stack.pop_back();
            continue;
        }
        TBString const url = frame.folders[frame.next++];
        float const x = frame.x;
        // A folder that cannot be listed shows as a leaf and the rest goes on.
        TBTList<TBString> sub;
        failed |= List(*m_itemView, url, sub);
        bool const leaf = sub.GetCount() == 0;
        if (leaf && !m_itemView->IsLeafShown(url))
            continue;
        _AddNode(style, url, leaf, x, y);
        if (IsExpanded(url) && !opened.Contains(url))
        {
            opened.Insert(url);
            stack.emplace_back();
            Frame& child = stack.back();
            child.folders = sub;
            child.next = 0;
            child.x = x + style.indent;
        }
    }
    return failed;
}

u32 TBUIPTreeView::ExpandOnly(TBString const& url)
{
    TBTList<TBString> chain;
    bool found = url == m_root;
    if (found)
        chain.Add(m_root);
    else if (m_itemView)
    {
        // Depth-first with an explicit stack. Below the root a URL's chain are its own prefixes,
        // no deeper than its components; elsewhere at most kSearchDepth levels.
        i32 const below = DepthBelow(m_root, url);
        i32 const limit = below >= 0 ? below : kSearchDepth;
        struct Frame
        {
            TBString url;
            TBTList<TBString> folders;
            i32 next;
        };
        std::vector<Frame> stack(1);
        stack[0].url = m_root;
        stack[0].next = 0;
        (void)List(*m_itemView, m_root, stack[0].folders);
        TBTDictionary<TBString, i32> searched;
        i32 listings = 1;
        while (!stack.empty() && !found)
        {
            Frame& frame = stack.back();
            if (frame.next >= frame.folders.GetCount())
            {
                stack.pop_back();
                continue;
            }
            TBString const child = frame.folders[frame.next++];
            i32 const depth = i32(stack.size());
            if (child == url)
            {
                for (Frame const& f : stack)
                    chain.Add(f.url);
                chain.Add(child);
                found = true;
                break;
            }
            if (depth >= limit)
                continue;
            if (below >= 0 && !url.StartsWith(child + u"/"))
                continue;
            // A URL met again (a listing that repeats itself) is searched only with more levels
            // left than before, and the listings stay bounded however the folders are linked.
            int seen = 0;
            i32 const left = searched.Get(child, seen);
            if ((seen && left >= limit - depth) || listings >= kSearchListings)
                continue;
            searched.Set(child, limit - depth);
            listings++;
            stack.emplace_back();
            Frame& next = stack.back();
            next.url = child;
            next.next = 0;
            (void)List(*m_itemView, child, next.folders);
        }
    }
    m_expanded.RemoveAll();
    for (i32 i = 0; i + 1 < chain.GetCount(); i++)
        m_expanded.Insert(chain[i]);
    return Relayout();
}

u32 TBUIPTreeView::SetRoot(TBString const& root)
{
    m_root = root;
    u32 const result = Relayout();
    InvalidateLayout();
    RequestRedraw();
    return result;
}

u32 TBUIPTreeView::SetItemView(TBUIPItemView* view)
{
    if (view != m_itemView)
    {
        delete m_itemView;
        m_itemView = view;
    }
    u32 const result = Relayout();
    InvalidateLayout();
    RequestRedraw();
    return result;
}

i32 TBUIPTreeView::HitNode(TBPoint2 const& point, i32 after) const
{
    // Nodes stand one below the other: the first whose bottom reaches the point, then the few
    // that start at or above it.
    i32 lo = after + 1 < 0 ? 0 : after + 1;
    i32 hi = m_nodes.GetCount();
    while (lo < hi)
    {
        i32 const mid = lo + (hi - lo) / 2;
        if (m_nodes[mid].rect.bottom < point.y)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (i32 i = lo; i < m_nodes.GetCount() && m_nodes[i].rect.top <= point.y; i++)
        if (m_nodes[i].rect.Contains(point))
            return i;
    return -1;
}

void TBUIPTreeView::OnMoveOver(TBPoint2 const& point)
{
    TBUIPWidget::OnMoveOver(point);
    i32 const hit = HitNode(point);
    if (hit >= 0)
    {
        if (m_nodes[hit].url != m_hovered)
        {
            m_hovered = m_nodes[hit].url;
            SetCursor(kCursorHand);
            RequestRedraw();
        }
    }
    else if (!m_hovered.IsEmpty())
    {
        m_hovered = TBString();
        SetCursor(kCursorArrow);
        RequestRedraw();
    }
}

void TBUIPTreeView::OnLeave()
{
    TBUIPWidget::OnLeave();
    if (m_hovered.IsEmpty())
        return;
    m_hovered = TBString();
    RequestRedraw();
}

void TBUIPTreeView::OnClick(TBPoint2 const& point)
{
    TBString selected = m_selected;
    for (i32 i = HitNode(point); i >= 0; i = HitNode(point, i))
        selected = m_nodes[i].url;
    if (selected != m_selected)
    {
        m_selected = selected;
        RequestRedraw();
    }
    R<TBObject> const alive(this);
    TBUIPWidget::OnClick(point);
    if (!!alive)
        Fire(EventSelectionChanged(), R<TBObject>());
}

void TBUIPTreeView::OnDoubleClick(TBPoint2 const& point)
{
    // The walk goes on over the rebuilt nodes from the next index.
    for (i32 i = HitNode(point); i >= 0; i = HitNode(point, i))
    {
        TBString const url = m_nodes[i].url;
        if (!IsExpanded(url))
        {
            if (!m_multipleExpansion)
                (void)ExpandOnly(url);
            (void)SetExpanded(url, true);
        }
        else
            (void)SetExpanded(url, false);
        if (!!GetParent())
            GetParent()->SetLayoutDirty(true);
    }
}

void TBUIPTreeView::Paint(TBUIPainter& painter)
{
    if (m_nodes.GetCount() == 0)
        return;
    Style const style(*this);
    float const w = GetRect().GetWidth();
    TBUIColor const selectedBackground = GetStyleColor(style.styleClass, StyleKeys::kBackgroundColorSelected);
    TBUIColor const normal = GetStyleColor(style.styleClass, StyleKeys::kColor);
    TBUIColor const selectedText = GetStyleColor(style.styleClass, StyleKeys::kColorSelected);
    TBUIColor const expandedText = GetStyleColor(style.styleClass, StyleKeys::kColorExpanded);
    R<TBUIImage> const bullets[] = {GetStyleImage(style.styleClass, StyleKeys::kBulletNode),
                                    GetStyleImage(style.styleClass, StyleKeys::kBulletLeaf),
                                    GetStyleImage(style.styleClass, StyleKeys::kBulletNodeHigh),
                                    GetStyleImage(style.styleClass, StyleKeys::kBulletLeafHigh)};

    // Only the nodes that meet the clip: a folder of thousands paints in the time of a screenful.
    // The nodes stand one below the other, so whether anything from the first node down to a
    // node's bottom is visible grows with the node: the first one to paint is found by halving.
    float const right = std::fmax(w, m_nodes.GetCount() > 0 ? m_right : 0.0f);
    float const top = m_nodes[0].rect.top;
    i32 lo = 0;
    i32 hi = m_nodes.GetCount();
    while (lo < hi)
    {
        i32 const mid = lo + (hi - lo) / 2;
        if (painter.IsRectVisible(TBRect(0.0f, top, right, m_nodes[mid].rect.bottom)))
            hi = mid;
        else
            lo = mid + 1;
    }
    for (i32 i = lo; i < m_nodes.GetCount(); i++)
    {
        Node const& node = m_nodes[i];
        TBRect const row(0.0f, node.rect.top, right, node.rect.bottom);
        if (!painter.IsRectVisible(row))
        {
            // Nothing from here down meets the clip.
            if (!painter.IsRectVisible(
                    TBRect(0.0f, node.rect.top, right, m_nodes[m_nodes.GetCount() - 1].rect.bottom)))
                break;
            continue;
        }
        if (node.url == m_selected)
            (void)painter.FillGlossy(TBRect(0.0f, node.rect.top, w, node.rect.bottom), &selectedBackground,
                                     TBUIColor(kWhite));
        painter.SetFont(style.font);
        bool const high = node.url == m_hovered || IsExpanded(node.url);
        TBUIColor const text = high ? expandedText : node.url == m_selected ? selectedText : normal;
        R<TBUIImage> const& bullet = bullets[(high ? 2 : 0) + (node.leaf ? 1 : 0)];
        float left = node.rect.left;
        if (!!bullet)
        {
            TBRect const place = node.rect.Align(bullet->GetSize(), TBAlignLeft);
            (void)painter.DrawImage(bullet, TBPoint2(left, place.top));
            left += bullet->GetSize().x;
        }
        R<TBUIImage> const icon = m_itemView ? m_itemView->GetIcon(node.url) : R<TBUIImage>();
        if (!!icon)
        {
            TBRect const place = node.rect.Align(icon->GetSize(), TBAlignLeft);
            (void)painter.DrawImage(icon, TBPoint2(left, place.top));
            left += icon->GetSize().x + kIconGap;
        }
        painter.SetColor(text);
        (void)painter.DrawText(node.text, TBRect(left, node.rect.top, w, node.rect.bottom), kAlignLeftCentred,
                               0);
    }
}
