// The view that hosts a tree of painted widgets in a window: one view of the platform layer in
// the window's content. It turns the mouse events its window hands it into the painted widgets'
// calls (press, release, click, right click, double click, hover, drag, wheel), keeping hover,
// press, drag and click state of its own, and on each coalesced redraw request paints the whole
// tree in software into a new image and presents it.
#pragma once

#include "TBPoint2.h"
#include "TBTimer.h"
#include "TBVector2.h"
#include "TBWUIContainer.h"

class TBUIPainter;
class TBUIPWidget;
class TBWUIWindow;

class TBWUIPRoot : public TBWUIContainer
{
    TB_CLASS(TBWUIPRoot, TBWUIContainer)
public:
    // Makes the view in the window of the nearest ancestor that has one.
    TBWUIPRoot(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBWUIPRoot() override;

    static TBEvent EventNeedRedraw();
    // The root of a widget (by class record), or null.
    static TBWUIPRoot* Cast(TBWUIWidget* widget);

    // Shows or hides the view; a hidden root takes no mouse input.
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    // The window handed to the root to own (0 unless one was).
    TBWUIWindowRef GetWindowRef() override;
    // The process-wide software measurer shared by every root and window.
    R<TBUIFontMeasurer> GetFontMeasurer() override;
    // Moves the view and redraws.
    void OnRectChanged() override;

    // Paints the visible children in list order; the root sets no clip.
    virtual void Paint(TBUIPainter& painter);

    // Posts "TBWUIPRoot::NeedRedraw" unless one is queued for this root.
    void RequestRedraw();
    // Lays out, paints into a new white image and presents it at once; 1 when there is no view
    // or the layer refuses the pixels.
    u32 Render();

    // The widget under a point of the root's coordinates (the drag widget while a drag runs).
    R<TBUIPWidget> Pick(TBPoint2 const& point, TBPoint2& local);

    // The root takes a window to own: destroyed with the root.
    // The layer's view and window; 0 when the root found no window.
    uint64_t GetView() const { return m_view; }
    uint64_t GetNativeWindow() const { return m_window; }
    // Presents made so far (one per repaint).
    u32 GetPresentCount() const { return m_presents; }

    // The mouse events its window hands it, points in the window's content.
    void OnMouseEvent(TBPlat::Event const& event) override;

private:
    static bool _OnViewEvent(TBPlat::Event const& event, void* user);
    void _OnNeedRedraw(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // The root's rectangle in the window's content.
    TBRect _FrameInWindow();
    void _WriteDump();

    R<TBUIPWidget> m_dragWidget;
    uint64_t m_window;
    uint64_t m_view;
    u32 m_visible;
    TBWUIWindowRef m_ownedWindow;
    // The window that hands the root its mouse events.
    R<TBWUIWindow> m_mouseSource;
    u32 m_viewHandler;
    u32 m_presents;

    // Input state, the root's own: another root's pointer neither hovers nor presses here.
    R<TBUIPWidget> m_hover;
    // The widget that had the mouse-down, until the mouse-up releases it.
    R<TBUIPWidget> m_pressed;
    TBPoint2 m_dragStart;
    TBPoint2 m_dragAnchor;
    TBVector2 m_dragDelta;
    bool m_dragTracking;
    TBTimer m_clickTimer;
    // No double click before a first click, nor one whose halves hit two widgets.
    bool m_clicked;
    TBPoint2 m_lastClick;
    R<TBUIPWidget> m_lastClicked;
};
