// A painted container whose content may be larger than itself: along each scrolling axis the
// content is laid out at its minimum size, painted shifted by the scroll offset and clipped to
// the container, and picked through the same shift. Attached scroll bars and a scroll box follow
// the offset and the sizes, and move it when the user moves them.
#pragma once

#include "TBUIPContainer.h"
#include "TBVector2.h"

#include <memory>

class TBUIPScrollBar;
class TBUIPScrollBox;

class TBUIPContainerScrollable : public TBUIPContainer
{
    TB_CLASS(TBUIPContainerScrollable, TBUIPContainer)
public:
    // Further widgets attached per axis.
    static constexpr i32 kReferenceCount = 2;

    TBUIPContainerScrollable(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPContainerScrollable() override;

    static TBEvent EventScroll();

    // The content's minimum, with a scrolling axis zeroed where the container's cell in its
    // parent's grid stretches along it.
    TBVector2 GetMinSize() override;
    TBVector2 GetMinSize(float width) override;
    // Every attribute through the class's scripted setters only ("ScrollNotify": "true" or "1").
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // Shifted back by the scroll offset.
    void ToParent(TBRect& rect) override;
    // The own size, grown to the content's minimum along the scrolling axes.
    TBVector2 GetContainerSize() override;
    void OnLayout() override;
    bool IsSizedByContent() override;
    void Paint(TBUIPainter& painter) override;
    // Nothing outside the own rectangle; inside, the content under the shifted point.
    R<TBUIPWidget> PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask) override;
    // To the vertical bar; dropped without one.
    void OnWheel(TBPoint2 const& point, float delta) override;

    TBVector2 GetScrollOffset() const { return m_offset; }
    // Floored; a change redraws, updates the bars and the box, and posts Scroll when asked to.
    // Returns 0.
    u32 SetScrollOffset(TBVector2 const& offset);
    // Clamps the offset to the content and hands the sizes and the offset to the bars and box.
    void UpdateScrollers();

    // Attaching a bar or box makes its axis (both for the box) scroll, and its movement moves the
    // content. A null reference detaches.
    void SetHorizontalBar(R<TBUIPScrollBar> const& bar);
    void SetVerticalBar(R<TBUIPScrollBar> const& bar);
    void SetScrollBox(R<TBUIPScrollBox> const& box);
    // Further widgets (index 0 or 1) that only make their axis scroll.
    void SetHorizontalReference(i32 index, R<TBWUIWidget> const& widget);
    void SetVerticalReference(i32 index, R<TBWUIWidget> const& widget);
    bool ScrollsHorizontally() const;
    bool ScrollsVertically() const;

    void SetScrollNotify(bool notify) { m_scrollNotify = notify ? 1 : 0; }
    bool GetScrollNotify() const { return m_scrollNotify != 0; }

private:
    void _OnHorizontalBar(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnVerticalBar(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnScrollBox(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // Whether the cell of this container in its parent's grid has both anchors of the mask.
    bool _CellStretches(int anchors);
    // The axes changed: the minimum sizes and the layout follow.
    void _AxesChanged();
    // The children that may be painted in, or picked at, an area of the content: from an index
    // of the children's places, rebuilt whenever the toolkit's geometry has moved on. False for an
    // area that is not a number: then every child is to be visited.
    bool _ChildrenIn(TBRect const& area, TBTList<i32>& out);

    struct ChildIndex;
    std::unique_ptr<ChildIndex> m_index;

    u32 m_scrollNotify;
    TBVector2 m_offset;
    R<TBUIPScrollBar> m_horizontalBar;
    R<TBUIPScrollBar> m_verticalBar;
    R<TBUIPScrollBox> m_scrollBox;
    R<TBWUIWidget> m_horizontalReferences[kReferenceCount];
    R<TBWUIWidget> m_verticalReferences[kReferenceCount];
    u32 m_horizontalConnection;
    u32 m_verticalConnection;
    u32 m_boxConnection;
};
