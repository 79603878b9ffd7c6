// An invisible painted widget that moves a two-dimensional cursor (a scroll position) inside a
// content size: by dragging (the content follows the hand) or, in zoom-over mode, by where the
// pointer is over it. Each change made by the user fires "CursorChanged".
#pragma once

#include "TBUIPWidget.h"

class TBUIPScrollBox : public TBUIPWidget
{
    TB_CLASS(TBUIPScrollBox, TBUIPWidget)
public:
    TBUIPScrollBox(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPScrollBox() override;

    static TBEvent EventCursorChanged();

    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // "zoom-over" ("true") after the widget's attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnMoveOver(TBPoint2 const& point) override;
    void OnDragStart(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    // Draws nothing.
    void Paint(TBUIPainter& painter) override;

    // Stores both and clamps the cursor; no event. Return 0.
    u32 SetRange(TBVector2 const& view, TBVector2 const& content);
    u32 SetCursor(TBVector2 const& cursor);
    // The pointer shape keeps its own setter.
    using TBWUIWidget::SetCursor;
    TBVector2 GetCursor() const { return m_cursor; }
    TBVector2 GetViewSize() const { return m_viewSize; }
    TBVector2 GetContentSize() const { return m_contentSize; }
    bool IsZoomOver() const { return m_zoomOver != 0; }

private:
    // Into 0 .. content - view on each axis, the upper bound first.
    void _Clamp();

    u32 m_zoomOver;
    TBVector2 m_viewSize;
    TBVector2 m_contentSize;
    TBVector2 m_cursor;
    TBVector2 m_dragStart;
};
