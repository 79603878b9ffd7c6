// A widget that owns child widgets and places them through a layout or, without one, gives every
// child the whole client area. It caches its minimum sizes, coalesces relayout into one posted
// "TBWUIContainer::LayoutRequest", and may carry a style that its subtree inherits.
#pragma once

#include "TBTList.h"
#include "TBWUIWidget.h"

class TBWUILayout;

class TBWUIContainer : public TBWUIWidget
{
    TB_CLASS(TBWUIContainer, TBWUIWidget)
public:
    // UpdateLayout stops after this many passes and leaves a request posted: a child whose
    // minimum size changes with every SetRect would otherwise keep it busy for good.
    static constexpr i32 kMaxLayoutPasses = 16;

    TBWUIContainer(TBString const& name, R<TBWUIContainer> const& parent);
    // Leaves the modal set, deletes the children (deepest first, so the depth of the tree never
    // becomes the depth of the call stack) and the layout.
    ~TBWUIContainer() override;

    static TBEvent EventLayoutRequest();
    // The widget as a container (by class record, so also inside destructors); null otherwise.
    static TBWUIContainer* Cast(TBWUIWidget* widget);

    // ---- Virtual operations added to the widget's
    // Appends the child and marks the layout dirty; the widget constructor calls it.
    virtual void AddChild(R<TBWUIWidget> const& child);
    // The container owns the layout from here on; a different layout owned before is deleted.
    virtual void SetLayout(R<TBWUILayout> const& layout);
    // From the container's coordinates to its parent's.
    virtual void ToParent(TBRect& rect);
    // The rectangle's width and height.
    virtual TBVector2 GetContainerSize();
    // Called after every LayoutChildren.
    virtual void OnLayout();
    // Whether a change below climbs to the parent; the base answers true.
    virtual bool IsSizedByContent();

    TBVector2 GetMinSize() override;
    TBVector2 GetMinSize(float width) override;
    R<TBUIStyle> GetStyle() override;
    bool IsContainer() override;

    TBTList<R<TBWUIWidget>> const& GetChildren() const { return m_children; }
    R<TBWUILayout> GetLayout() const;
    // Folders searched for XML widget definitions ("ComponentPath" of layout files).
    TBTList<TBString>& GetComponentPaths() { return m_componentPaths; }

    // Deletes every child. Returns 0.
    u32 DeleteChildren();
    // Marks the minimum sizes stale and posts one LayoutRequest; with propagate, climbs to the
    // parents while they are sized by their content.
    void SetLayoutDirty(bool propagate);
    // Lays out the visible subtree until nothing in it needs layout, containers deeper than
    // TBWUIMaxDepth below this one excepted.
    void UpdateLayout();
    // Places the children in (0, 0, container size), clears the pending flag, calls OnLayout.
    void LayoutChildren();
    // True when the container is visible and it or a visible container below has a request
    // pending.
    static bool NeedsLayout(R<TBWUIContainer> const& container);
    bool IsLayoutPending() const { return m_layoutPending != 0; }

    // The style the subtree inherits (observed, not owned); a change relayouts the parent.
    // Returns 0.
    u32 SetStyle(R<TBUIStyle> const& style);

private:
    // The widget destructor unlinks itself from the child list.
    friend class TBWUIWidget;

    void _OnLayoutRequest(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    TBTList<TBString> m_componentPaths;
    TBTList<R<TBWUIWidget>> m_children;
    TBObjectDeleteHandler<TBWUILayout> m_layout;
    // Set while the container deletes its subtree: its children's unlinking needs no relayout.
    i32 m_destroying;
    i32 m_layoutPending;
    i32 m_minSizeStale;
    i32 m_widthMinSizeStale;
    TBVector2 m_minSize;
    TBVector2 m_widthMinSize;
    float m_cachedWidth;
    R<TBUIStyle> m_style;
};
