/*
 * Hosts a tree of painted widgets in a view inside a native window, paints it and feeds it the
 * mouse. A redraw request is posted as an event, _OnNeedRedraw has the view draw, and the draw
 * event reaches Render, which lays out, paints into an image and presents it. Mouse events are
 * turned into root coordinates, a widget is picked, and press, hover, drag and double click state
 * is kept here between events. Widgets are held through references that turn null when the widget
 * is deleted, and handlers can delete the root too, so both are tested again after calls out.
 */
#include "TBWUIPRoot.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBFilePath.h"
#include "TBPlatform.h"
#include "TBStreamFile.h"
#include "TBTimer.h"
#include "TBUIImage.h"
#include "TBUIPContainer.h"
#include "TBUIPWidget.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr char16_t kEventNeedRedraw[] = u"TBWUIPRoot::NeedRedraw";
const TBEventRegister kRegisterNeedRedraw(u"TBWUIPRoot", u"NeedRedraw", TBEvent(kEventNeedRedraw));

// The root's input timing: double clicks between 50 and 500 ms and closer than 6.0; drags after
// more than 6.0 of movement; the wheel in steps of 10.0.
constexpr u32 kClickMilliseconds = 500;
// A fraction of the timer's span and not a time: 0.1 of 500 ms gives the 50 ms, so changing
// kClickMilliseconds moves this bound as well.
constexpr float kDoubleClickMinProgress = 0.1f;
constexpr float kDoubleClickDistance = 6.0f;
constexpr float kDragThreshold = 6.0f;
constexpr float kWheelStep = 10.0f;

float Distance(TBPoint2 const& a, TBPoint2 const& b)
{
    float const dx = a.x - b.x;
    float const dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Clamped before the conversion: a NaN or huge value must not become undefined behaviour.
int32_t ToInt(float value)
{
    // NaN is the only value that differs from itself.
    if (!(value == value))
        return 0;
    // The bounds fit a 32-bit integer, whose largest value is 2147483647. The conversion cuts
    // toward zero: 12.9 gives 12 and -0.5 gives 0.
    return int32_t(std::clamp(value, -1.0e9f, 1.0e9f));
}

// One field of the dump: tabs, line ends and backslashes written as escapes.
TBString DumpField(TBString const& text)
{
    TBString out;
    for (i32 i = 0; i < text.GetLength(); i++)
    {
        char16_t const c = text.GetChars()[i];
        // The backslash is escaped too, otherwise a reader could not tell a real tab from a
        // backslash followed by the letter t in the text.
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\t')
            out += u"\\t";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else
            out += TBString(&c, 1);
    }
    return out;
}
} // namespace

TBWUIPRoot::TBWUIPRoot(TBString const& name, R<TBWUIContainer> const& parent)
    : TBWUIContainer(name, parent), m_window(0), m_view(0), m_visible(1), m_ownedWindow(0), m_viewHandler(0),
      m_presents(0), m_dragTracking(false), m_clickTimer(kClickMilliseconds), m_clicked(false)
{
    // Set together with m_window, so it is not null whenever a view exists; the cast of the host
    // below relies on that.
    TBWUIContainer* host = nullptr;
    i32 depth = 0;
    // Finds the nearest container with a native window. If there is none the root still works as a
    // container, but has no view: Render returns 1 and mouse events are ignored.
    for (TBWUIContainer* c = parent.Get(); c && depth < TBWUIMaxDepth; c = c->GetParent().Get(), depth++)
        if (c->GetWindowRef() != 0)
        {
            m_window = c->GetWindowRef();
            host = c;
            break;
        }
    if (m_window != 0)
        m_view = TBPlat::ViewCreate(m_window);
    if (m_view != 0)
    {
        // The handler holds this object as a bare pointer, so the destructor has to remove it
        // before the root goes.
        m_viewHandler = TBPlat::AddHandler(
            TBPlat::Target::View, m_view, TBPlat::KindMask(TBPlat::EventKind::ViewDraw), &_OnViewEvent, this);
        // The mouse comes through the window, as keys do.
        if (host->GetType()->IsKindOf(TBWUIWindow::GetClassType()))
        {
            m_mouseSource = static_cast<TBWUIWindow*>(host);
            m_mouseSource->AddMouseTarget(R<TBWUIWidget>(this));
        }
        (void)TBPlat::ViewSetVisible(m_view, true);
    }
    // The root listens to its own event, which is how a posted redraw request comes back to it.
    Connect(R<TBObject>(this), EventNeedRedraw(), &TBWUIPRoot::_OnNeedRedraw, R<TBObject>());
}

TBWUIPRoot::~TBWUIPRoot()
{
    // Events still queued for the view or the window must not reach a deleted root.
    if (!!m_mouseSource)
        m_mouseSource->RemoveMouseTarget(this);
    if (m_viewHandler != 0)
        TBPlat::RemoveHandler(m_viewHandler);
    // The handler is removed before its view is destroyed, and the view goes before the window.
    if (m_view != 0)
        TBPlat::ViewDestroy(m_view);
    if (m_ownedWindow != 0)
        TBPlat::WinDestroy(m_ownedWindow);
    m_dragWidget = R<TBUIPWidget>();
}

TBEvent TBWUIPRoot::EventNeedRedraw()
{
    return TBEvent(kEventNeedRedraw);
}

TBWUIPRoot* TBWUIPRoot::Cast(TBWUIWidget* widget)
{
    if (!widget || !widget->GetType()->IsKindOf(GetClassType()))
        return nullptr;
    return static_cast<TBWUIPRoot*>(widget);
}

void TBWUIPRoot::SetVisible(bool visible)
{
    if (m_view != 0)
        (void)TBPlat::ViewSetVisible(m_view, visible);
    // The flag also stops mouse input: OnMouseEvent returns at once while it is zero.
    m_visible = visible ? 1 : 0;
}

bool TBWUIPRoot::IsVisible()
{
    return m_visible != 0;
}

// Answers the window the root owns, not the host window found in the constructor. When it is zero,
// climbs that look for a window go on past this root.
TBWUIWindowRef TBWUIPRoot::GetWindowRef()
{
    return m_ownedWindow;
}

R<TBUIFontMeasurer> TBWUIPRoot::GetFontMeasurer()
{
    return TBWUIWindow::GetSharedFontMeasurer();
}

void TBWUIPRoot::OnRectChanged()
{
    if (m_view != 0)
    {
        // The size is cut from the difference and not from the rounded edges: from 10.6 to 110.4
        // the view starts at 10 and is 99 wide, which is also what Render gets from flooring 99.8.
        TBRect const frame = _FrameInWindow();
        (void)TBPlat::ViewSetFrame(m_view, TBPlat::IRect{ToInt(frame.left), ToInt(frame.top),
                                                         ToInt(frame.right - frame.left),
                                                         ToInt(frame.bottom - frame.top)});
    }
    RequestRedraw();
}

void TBWUIPRoot::Paint(TBUIPainter& painter)
{
    TBUIPContainer::PaintChildren(*this, painter);
}

void TBWUIPRoot::RequestRedraw()
{
    // Posted and not fired, so that a widget can ask for a redraw from its destructor without
    // being painted in the middle of it.
    Post(EventNeedRedraw(), R<TBObject>(), true);
}

// Returns 0 when the frame was presented or there was nothing to paint, and 1 when there is no
// view, a step failed or the root was deleted on the way.
u32 TBWUIPRoot::Render()
{
    if (m_view == 0)
        return 1;
    TBRect const& rect = GetRect();
    float const width = std::floor(rect.right - rect.left);
    float const height = std::floor(rect.bottom - rect.top);
    // Written as a negated comparison so that NaN is caught together with negative sizes.
    if (!(width >= 0.0f) || !(height >= 0.0f))
        return 0;
    // An empty root has nothing to paint.
    if (width < 1.0f || height < 1.0f)
        return 0;
    R<TBWUIPRoot> self(this);
    TBObjectDeleteHandler<TBUIImage> image(new TBUIImage);
    // The white ground shows wherever no widget paints.
    if (image->Create(TBVector2(width, height)) != 0 || image->Fill(TBUIColor(0xFFFFFFFFu)) != 0)
        return 1;
    {
        // The block ends the painter's life before the pixels are read below.
        TBUIPainterGDI_TB painter{R<TBUIImage>(image)};
        // Layout comes right before painting so that the widgets paint with their current
        // rectangles. It can run code that deletes the root, hence the test before Paint.
        UpdateLayout();
        if (!self)
            return 1;
        Paint(painter);
    }
    // The image is a local and outlives the root, but m_view below is a member.
    if (!self)
        return 1;
    TBUIImageData const& data = image->GetData();
    static_assert(sizeof(TBUIColor) == sizeof(uint32_t), "pixels are 32-bit words");
    if (TBPlat::ViewPresent(m_view, reinterpret_cast<uint32_t const*>(data.GetPixels()), data.GetWidth(),
                            data.GetHeight(), data.GetWidth()) != 0)
        return 1;
    // Counted and dumped only after a successful present, so the dump describes a frame that was
    // handed to the view.
    m_presents++;
    _WriteDump();
    return 0;
}

R<TBUIPWidget> TBWUIPRoot::Pick(TBPoint2 const& point, TBPoint2& local)
{
    // A running drag captures the pointer: its widget is picked wherever the pointer is.
    if (!!m_dragWidget)
        return m_dragWidget;
    return TBUIPContainer::PickChildren(*this, point, local, 1, false);
}

namespace
{
// A root point in the coordinates of a widget below the root: the widget's origin taken up
// through the containers' own mappings (a scrolled container shifts its content).
TBPoint2 ToWidget(TBWUIWidget* root, TBWUIWidget* widget, TBPoint2 const& point)
{
    TBRect const& own = widget->GetRect();
    // A rectangle without extent stands for the origin, because ToParent maps rectangles. A widget
    // at (10, 5) in an unscrolled container at (100, 40) gets the origin (110, 45), so the root
    // point (115, 50) becomes (5, 5). The root's own mapping is left out, as the point is already
    // in its coordinates.
    TBRect origin(own.left, own.top, own.left, own.top);
    i32 depth = 0;
    for (TBWUIContainer* c = widget->GetParent().Get(); c && c != root && depth < TBWUIMaxDepth;
         c = c->GetParent().Get(), depth++)
        c->ToParent(origin);
    return TBPoint2(point.x - origin.left, point.y - origin.top);
}
} // namespace

void TBWUIPRoot::OnMouseEvent(TBPlat::Event const& event)
{
    if (!m_visible || m_view == 0)
        return;
    // The main loop stamped its clock before this event: the timing reads that one time.
    TBRect const frame = _FrameInWindow();
    // From window to root coordinates: with the frame's left edge at 20, an event at x = 50
    // becomes 30.
    TBPoint2 const point(float(event.x) - frame.left, float(event.y) - frame.top);
    // Handlers may delete the widget, this root or its window: every step re-checks.
    R<TBWUIPRoot> self(this);
    switch (event.kind)
    {
    case TBPlat::EventKind::MouseDown:
    {
        TBPoint2 local;
        R<TBUIPWidget> widget = Pick(point, local);
        // Stored before the call, so that the release finds the widget; a press on empty ground
        // stores null.
        m_pressed = widget;
        if (!!widget)
            widget->OnPressed(local);
        break;
    }
    case TBPlat::EventKind::MouseUp:
    {
        // The next drag event then records a new anchor.
        m_dragTracking = false;
        // The pressed widget is released before any click step.
        R<TBUIPWidget> pressed = m_pressed;
        m_pressed = R<TBUIPWidget>();
        // The point is relative to the pressed widget even when the pointer has left it, so it can
        // lie outside the widget's bounds.
        if (!!pressed)
            pressed->OnReleased(ToWidget(this, pressed.Get(), point));
        if (!self)
            break;
        if (!!m_dragWidget)
        {
            // The drag's own widget ends it, also when the pointer is over another one now.
            R<TBUIPWidget> drag = m_dragWidget;
            // Cleared before the call, or Pick would go on returning this widget. The break after
            // it means that the end of a drag is not also a click.
            m_dragWidget = R<TBUIPWidget>();
            drag->OnDragEnd(m_dragStart, m_dragDelta);
            break;
        }
        TBPoint2 local;
        R<TBUIPWidget> widget = Pick(point, local);
        if (!widget)
            break;
        // A click on a widget that takes no focus removes the focus from its present owner. That
        // can run handlers, hence the repeated test of widget and root.
        if (!widget->AcceptsFocus())
            TBWUIWidget::SetFocus(R<TBWUIWidget>());
        if (!widget || !self)
            break;
        if (event.button == 1)
            widget->OnClick(local);
        else
            widget->OnRightClick(local);
        // The click state is the root's own: a root that went keeps none.
        if (!self)
            break;
        // Read before the reset below. A second click 200 ms after the first gives 0.4 and can be
        // a double click; 30 ms gives 0.06 and is too soon.
        float const progress = m_clickTimer.GetProgress();
        if (!!widget && m_clicked && m_lastClicked == widget && progress > kDoubleClickMinProgress &&
            progress < 1.0f && Distance(m_lastClick, local) < kDoubleClickDistance)
        {
            widget->OnDoubleClick(local);
            if (!self)
                break;
        }
        // The state is renewed after a double click too, so three clicks 200 ms apart on one spot
        // give a double click on the second and again on the third.
        m_clicked = true;
        m_lastClick = local;
        m_lastClicked = widget;
        m_clickTimer.SetDuration(kClickMilliseconds);
        m_clickTimer.Reset();
        break;
    }
    case TBPlat::EventKind::MouseMove:
    {
        TBPoint2 local;
        R<TBUIPWidget> widget = Pick(point, local);
        if (widget != m_hover)
        {
            // Leave before Enter.
            R<TBUIPWidget> old = m_hover;
            // Updated before the calls, so that an event arriving from inside a handler already
            // sees the new hover.
            m_hover = widget;
            if (!!old)
                old->OnLeave();
            // OnLeave may have deleted the root or changed the hover. The root is tested first,
            // because m_hover is its member.
            if (!!widget && !!self && m_hover == widget)
                widget->OnEnter();
        }
        else if (!!widget)
            widget->OnMoveOver(local);
        break;
    }
    case TBPlat::EventKind::MouseDrag:
    {
        if (!!m_dragWidget && !m_dragWidget->AcceptsFocus())
            TBWUIWidget::SetFocus(R<TBWUIWidget>());
        if (!self)
            break;
        if (!m_dragTracking)
        {
            // The anchor is the point of the first drag event, so the first delta is zero.
            m_dragTracking = true;
            m_dragAnchor = point;
        }
        // The delta is the whole way from the anchor, not the step since the last event.
        m_dragDelta = TBVector2(point.x - m_dragAnchor.x, point.y - m_dragAnchor.y);
        if (!!m_dragWidget)
        {
            R<TBUIPWidget> drag = m_dragWidget;
            drag->OnDrag(m_dragStart, m_dragDelta);
            break;
        }
        float const dx = m_dragDelta.x;
        float const dy = m_dragDelta.y;
        // With the anchor at (100, 100), the point (104, 103) is 5 away and starts nothing; (105,
        // 105) is about 7.07 away and starts the drag.
        if (!(std::sqrt(dx * dx + dy * dy) > kDragThreshold))
            break;
        TBPoint2 local;
        // Picks at the anchor and not at the pointer, which may have moved onto a neighbour before
        // the threshold was passed.
        R<TBUIPWidget> widget = Pick(m_dragAnchor, local);
        if (!widget)
            break;
        // Set before OnDragStart, so the capture already holds inside the handler. OnDrag follows
        // with the next drag event, and the start point stays in this widget's coordinates for the
        // whole drag.
        m_dragWidget = widget;
        m_dragStart = local;
        widget->OnDragStart(local);
        break;
    }
    case TBPlat::EventKind::MouseWheel:
    {
        TBPoint2 local;
        R<TBUIPWidget> widget = Pick(point, local);
        // Wheel steps are scaled here: a value of 2 arrives at the widget as 20.
        if (!!widget)
            widget->OnWheel(local, float(event.wheel) * kWheelStep);
        break;
    }
    default:
        break;
    }
}

// The user pointer is the one given to AddHandler in the constructor, and it must be cast back to
// exactly that type.
bool TBWUIPRoot::_OnViewEvent(TBPlat::Event const& event, void* user)
{
    if (event.kind != TBPlat::EventKind::ViewDraw)
        return false;
    // A failed present leaves the view's last pixels: nothing more to do here.
    (void)static_cast<TBWUIPRoot*>(user)->Render();
    return true;
}

void TBWUIPRoot::_OnNeedRedraw(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (m_view == 0)
        return;
    // Marks the view and draws at once; a draw the layer had queued is dropped.
    if (TBPlat::ViewInvalidate(m_view) == 0)
        (void)TBPlat::ViewRender(m_view);
}

// Maps the root's rectangle up to the container that owns the window and stops there, since the
// view is placed relative to that window. A root at (10, 10) in an unscrolled container at (20,
// 30) is placed at (30, 40).
TBRect TBWUIPRoot::_FrameInWindow()
{
    TBRect r = GetRect();
    i32 depth = 0;
    for (TBWUIContainer* c = GetParent().Get(); c && c->GetWindowRef() == 0 && depth < TBWUIMaxDepth;
         c = c->GetParent().Get(), depth++)
        c->ToParent(r);
    return r;
}

void TBWUIPRoot::_WriteDump()
{
    // The variable holds the path of the dump. Unset or empty switches the dump off, and it is
    // read anew for each presented frame.
    char const* target = std::getenv("TB_WUI_DUMP");
    if (!target || !*target)
        return;
    // Pre-order over the root's subtree with an explicit stack: the tree's depth is the layout's.
    TBString text;
    TBTList<R<TBWUIWidget>> stack;
    stack.Add(R<TBWUIWidget>(this));
    while (stack.GetCount() > 0)
    {
        R<TBWUIWidget> w = stack[stack.GetCount() - 1];
        stack.RemoveLast();
        if (!w)
            continue;
        TBRect const& own = w->GetRect();
        TBRect const screen =
            TBWUIWidget::ToScreen(w, TBRect(0.0f, 0.0f, own.right - own.left, own.bottom - own.top));
        TBUIPWidget* painted = TBUIPWidget::Cast(w.Get());
        // One line per widget, split by tabs: path, type, 1 or 0 for visible, the screen rectangle
        // as left, top, right and bottom, and the widget's own text. The two free texts are
        // escaped so that they cannot add columns or lines.
        text += DumpField(w->GetPath()) + u"\t" + w->GetType()->GetName() + u"\t" +
                (w->IsVisible() ? u"1" : u"0") + u"\t" + TBString::FromInt(ToInt(screen.left)) + u"," +
                TBString::FromInt(ToInt(screen.top)) + u"," + TBString::FromInt(ToInt(screen.right)) + u"," +
                TBString::FromInt(ToInt(screen.bottom)) + u"\t" +
                DumpField(painted ? painted->GetDumpText() : TBString()) + u"\n";
        if (TBWUIContainer* container = TBWUIContainer::Cast(w.Get()))
        {
            TBTList<R<TBWUIWidget>> const& children = container->GetChildren();
            // Pushed last to first, because the stack gives back the newest entry first; children
            // thus come out in their list order.
            for (i32 i = children.GetCount() - 1; i >= 0; i--)
                stack.Add(children[i]);
        }
    }
    std::string const bytes = TBFilePath(text).ToUTF8();
    TBString const path = TBString::FromBytes(target, TBString::kEncodingUTF8);
    // A reader never sees half a file; a failed write keeps the last one and leaves no record.
    TBError const saved = TBError::GetCurrent();
    if (TBStreamFile::WriteFileSafe(path, bytes.data(), u32(bytes.size())) != 0)
        TBError::GetCurrent() = saved;
}
