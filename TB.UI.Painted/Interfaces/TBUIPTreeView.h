// The folder hierarchy below a root URL as an indented outline of nodes (bullet, optional icon,
// name), listed through an item view of its own. Double clicking a node expands or collapses it;
// by default one branch is open at a time. Colours, font, bullets and the indentation come from
// the "tree-view" style. Links, loops and unreadable folders keep every walk finite: a folder
// that cannot be listed shows as a leaf, and the walks use explicit stacks.
#pragma once

#include "TBTHashtable.h"
#include "TBTList.h"
#include "TBUIPStyleKey.h"
#include "TBUIPWidget.h"

class TBUIPItemView;

// One shown folder: TBUIPTreeView::Node.
struct TBUIPTreeViewNode
{
    TBString url;
    TBString text;
    TBRect rect; // widget-local
    int leaf;    // 1 when the folder's own listing was empty
};
TB_RELOCATABLE(TBUIPTreeViewNode);

class TBUIPTreeView : public TBUIPWidget
{
    TB_CLASS(TBUIPTreeView, TBUIPWidget)
public:
    typedef TBUIPTreeViewNode Node;

    // Levels ExpandOnly searches for a URL that does not lie below the root.
    static constexpr i32 kSearchDepth = 64;

    // What the view reads under its style class.
    struct StyleKeys
    {
        static constexpr char16_t kFont[] = u"font";
        static constexpr char16_t kIndent[] = u"indent";
        static constexpr char16_t kColor[] = u"color";
        static constexpr char16_t kColorSelected[] = u"color-selected";
        static constexpr char16_t kColorExpanded[] = u"color-expanded";
        static constexpr char16_t kBackgroundColorSelected[] = u"background-color-selected";
        static constexpr char16_t kBulletNode[] = u"bullet-node";
        static constexpr char16_t kBulletLeaf[] = u"bullet-leaf";
        static constexpr char16_t kBulletNodeHigh[] = u"bullet-node-high";
        static constexpr char16_t kBulletLeafHigh[] = u"bullet-leaf-high";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"", kIndent, TBUIPStyleKey::Kind::Number, true},
            {u"", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kColorSelected, TBUIPStyleKey::Kind::Color, true},
            {u"", kColorExpanded, TBUIPStyleKey::Kind::Color, true},
            {u"", kBackgroundColorSelected, TBUIPStyleKey::Kind::Color, true},
            {u"", kBulletNode, TBUIPStyleKey::Kind::Image, true},
            {u"", kBulletLeaf, TBUIPStyleKey::Kind::Image, true},
            {u"", kBulletNodeHigh, TBUIPStyleKey::Kind::Image, true},
            {u"", kBulletLeafHigh, TBUIPStyleKey::Kind::Image, true},
        };
    };

    // Builds its item view with itself as the widget.
    TBUIPTreeView(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPTreeView() override;

    static TBEvent EventSelectionChanged();

    // The largest node right and bottom edges; (0, 0) without nodes.
    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    TBString GetStyleName() override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    // Every node hit becomes the selection (the last wins); SelectionChanged on every click.
    void OnClick(TBPoint2 const& point) override;
    // Expands or collapses the nodes hit.
    void OnDoubleClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    // The root or an expanded URL.
    bool IsExpanded(TBString const& url) const;
    // Relayouts when the set changes and gives its result; otherwise 0 when collapsing an
    // absent URL, 1 when expanding a present one.
    [[nodiscard]] u32 SetExpanded(TBString const& url, bool expanded);
    // The nodes again from the root; 1 when a listing failed (its folder then shows as a leaf
    // and the rest is still laid out).
    [[nodiscard]] u32 Relayout();
    // Expands the chain from the root down to the URL's parent and nothing else; a URL not
    // found leaves nothing expanded.
    [[nodiscard]] u32 ExpandOnly(TBString const& url);

    // Sets the root and lays out.
    [[nodiscard]] u32 SetRoot(TBString const& root);
    TBString const& GetRoot() const { return m_root; }
    TBString const& GetSelected() const { return m_selected; }
    TBString const& GetHovered() const { return m_hovered; }
    void SetMultipleExpansion(bool on) { m_multipleExpansion = on ? 1 : 0; }
    // Owned from now on (the one held before is deleted); lays out again.
    [[nodiscard]] u32 SetItemView(TBUIPItemView* view);
    TBUIPItemView* GetItemView() const { return m_itemView; }
    TBTList<Node> const& GetNodes() const { return m_nodes; }
    TBTHashtable<TBString> const& GetExpanded() const { return m_expanded; }
    // The index of the first node whose rectangle holds the point (edges included), or -1;
    // after is the index to search from.
    i32 HitNode(TBPoint2 const& point, i32 after = -1) const;

private:
    struct Style;
    void _AddNode(Style const& style, TBString const& url, bool leaf, float x, float& y);

    TBString m_root;
    TBString m_hovered;
    TBString m_selected;
    int m_multipleExpansion;
    TBUIPItemView* m_itemView;
    TBTHashtable<TBString> m_expanded;
    TBTList<Node> m_nodes;
    float m_right; // the largest node right edge
};
