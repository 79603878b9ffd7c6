// A container of painted widgets inside a painted root view: it paints its visible children in
// list order, each at its rectangle's top-left corner and optionally clipped to the container,
// finds the child under a point top-most first (pick masks and modal reachability honoured), and
// hands wheel input on to its own painted parent.
#pragma once

#include "TBPoint2.h"
#include "TBWUIContainer.h"

class TBTransform2;
class TBUIPainter;
class TBUIPWidget;

class TBUIPContainer : public TBWUIContainer
{
    TB_CLASS(TBUIPContainer, TBWUIContainer)
public:
    TBUIPContainer(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPContainer() override;

    // The painted container of a widget (by class record), or null.
    static TBUIPContainer* Cast(TBWUIWidget* widget);

    // A change relayouts the parent and redraws.
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    TBWUIWindowRef GetWindowRef() override;

    // The painter is translated to the container's top-left corner.
    virtual void Paint(TBUIPainter& painter);
    // The painted widget under a point of this container's coordinates, with its widget-local
    // point in local (untouched when nothing is found). Only widgets whose pick mask shares a bit
    // with mask are hit; a hit in a nested container that may not take input ends the search
    // with nothing.
    virtual R<TBUIPWidget> PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask);
    // To the painted parent, unchanged; dropped without one.
    virtual void OnWheel(TBPoint2 const& point, float delta);

    // Redraws through the nearest painted root above.
    void RequestRedraw();

    bool IsClipToRect() const { return m_clipToRect != 0; }
    void SetClipToRect(bool clip) { m_clipToRect = clip ? 1 : 0; }

    // Paints the visible children of a container in list order: shared with the root view.
    // cull: a painted widget, or a container that clips to its rectangle, whose rectangle lies
    // wholly outside the painter's clip is skipped (a widget paints inside its own rectangle),
    // for content that is mostly out of view.
    // only: the indices of the children to consider, ascending (null: all of them); the others
    // are known to be skipped.
    static void PaintChildren(TBWUIContainer& container, TBUIPainter& painter, bool cull = false,
                              TBTList<i32> const* only = nullptr);
    // The pick over the children of a container, top-most first. checkMask false: painted
    // widgets are hit whatever their mask (the root's own level). Shared with the root view.
    // only: as for PaintChildren, the children that may be hit.
    static R<TBUIPWidget> PickChildren(TBWUIContainer& container, TBPoint2 const& point, TBPoint2& local,
                                       u32 mask, bool checkMask, TBTList<i32> const* only = nullptr);

protected:
    // While the painter only shifts and scales: true, and its clip in the current local
    // coordinates in out; false (out untouched) otherwise.
    static bool LocalClip(TBUIPainter const& painter, TBRect& out);
    // For the containers that show their content through a transform (content to own
    // coordinates): the children painted under it, a pick through its inverse (nothing when it
    // has none), and a child rectangle's corners mapped through it to the parent, unsorted.
    void PaintThrough(TBUIPainter& painter, TBTransform2 const& transform);
    R<TBUIPWidget> PickThrough(TBTransform2 const& transform, TBPoint2 const& point, TBPoint2& local,
                               u32 mask);
    void ToParentThrough(TBTransform2 const& transform, TBRect& rect);

private:
    u32 m_visible;
    u32 m_clipToRect;
};
