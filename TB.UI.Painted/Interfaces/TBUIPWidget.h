// The base of every widget that paints itself in software inside a painted root view: the flags
// that painting reads (visible, enabled, hovered, pressed), the pick mask of hit tests, the mouse
// operations that the root calls with widget-local points, the click timing, twelve named events
// and the redraw request that walks up to the root.
#pragma once

#include "TBPoint2.h"
#include "TBRect.h"
#include "TBStopwatch.h"
#include "TBVector2.h"
#include "TBWUIWidget.h"

class TBUIPainter;

class TBUIPWidget : public TBWUIWidget
{
    TB_CLASS(TBUIPWidget, TBWUIWidget)
public:
    TBUIPWidget(TBString const& name, R<TBWUIContainer> const& parent);
    // Requests a last redraw of the root, so the widget leaves the screen.
    ~TBUIPWidget() override;

    static TBEvent EventClick();
    static TBEvent EventDoubleClick();
    static TBEvent EventRightClick();
    static TBEvent EventLongPress();
    static TBEvent EventDrag();
    static TBEvent EventDragEnd();
    static TBEvent EventDragStart();
    static TBEvent EventMoveOver();
    static TBEvent EventEnter();
    static TBEvent EventLeave();
    static TBEvent EventPressed();
    static TBEvent EventReleased();

    // The painted widget of a widget (by class record), or null.
    static TBUIPWidget* Cast(TBWUIWidget* widget);

    // ---- Toolkit operations
    TBVector2 GetMinSize() override;
    using TBWUIWidget::GetMinSize;
    // A change relayouts the parent and redraws.
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    // Painted widgets have no native window.
    TBWUIWindowRef GetWindowRef() override;
    void OnRectChanged() override;

    // ---- Painted operations
    // The tooltip text at a widget-local point; the base has none.
    virtual TBString GetDescription(TBPoint2 const& point);
    virtual void OnEnter();
    virtual void OnLeave();
    virtual void OnMoveOver(TBPoint2 const& point);
    virtual void OnPressed(TBPoint2 const& point);
    virtual void OnReleased(TBPoint2 const& point);
    // To the forward target, else to the painted parent container; dropped otherwise.
    virtual void OnWheel(TBPoint2 const& point, float delta);
    // The click timing: a second click 0.5 to 1.0 s after the last one and within 8.0 of it is
    // a slow double click; everything else fires Click inside a busy section.
    virtual void OnClick(TBPoint2 const& point);
    virtual void OnRightClick(TBPoint2 const& point);
    // The root calls it after OnClick for a fast second click; the base adds nothing, so a
    // plain widget raises one Click per click.
    virtual void OnDoubleClick(TBPoint2 const& point);
    virtual void OnSlowDoubleClick(TBPoint2 const& point);
    virtual void OnLongPress(TBPoint2 const& point);
    virtual void OnDragStart(TBPoint2 const& point);
    virtual void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta);
    virtual void OnDrag(TBPoint2 const& start, TBVector2 const& delta);
    virtual R<TBUIPWidget> GetDragWidget();
    virtual void SetEnabled(bool enabled);
    // Local coordinates: (0, 0) is the widget's top-left corner.
    virtual void Paint(TBUIPainter& painter) = 0;
    // The local rectangle the container clips the painting to: (0, 0, width, height), so that
    // nothing a widget draws covers its neighbours.
    virtual TBRect GetPaintBounds();
    // Inside 0..width, 0..height, edges included.
    virtual bool HitTest(TBPoint2 const& point);
    // Whether HitTest may be true outside 0..width, 0..height: a pick cannot pass over such a
    // widget by its place alone. False.
    virtual bool MayHitOutside();
    virtual float GetFloatValue();
    // What the root's state dump shows after the class name: a label's text, a button's title,
    // a bar's value. The base shows nothing.
    virtual TBString GetDumpText();

    // Posts one "TBWUIPRoot::NeedRedraw" on the nearest painted root above; nothing without one.
    void RequestRedraw();

    bool IsEnabled() const { return m_enabled != 0; }
    bool IsHovered() const { return m_enabled != 0 && m_hovered != 0; }
    bool IsPressed() const { return m_enabled != 0 && m_pressed != 0 && m_hovered != 0; }
    u32 GetPickMask() const { return m_pickMask; }
    void SetPickMask(u32 mask) { m_pickMask = mask; }
    void SetForwardTarget(R<TBUIPWidget> const& target) { m_forwardTarget = target; }
    // The widget-local point of the last accepted click.
    TBPoint2 const& GetLastClickPoint() const { return m_lastClick; }

    // The redraw walk from a widget's parent: shared with the painted containers.
    static void RequestRedrawFrom(R<TBWUIContainer> const& parent);

    // A text's size from a 1000 x 1000 box, by the first font measurer of the widget or an
    // ancestor; by the glyph engine when none is reachable yet (a widget built before its
    // window), which gives the same numbers instead of the untouched box.
    TBVector2 MeasureTextOrGlyphs(TBUIFont const& font, TBString const& text);

protected:
    // For widgets whose drags move the point that the next click is measured from.
    void SetLastClickPoint(TBPoint2 const& point) { m_lastClick = point; }

private:
    u32 m_pickMask;
    u32 m_visible;
    u32 m_enabled;
    u32 m_hovered;
    u32 m_pressed;
    TBStopwatch m_clickWatch;
    TBPoint2 m_lastClick;
    R<TBUIPWidget> m_forwardTarget;
};
