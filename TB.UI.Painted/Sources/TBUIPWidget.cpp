/*
 * Gives painted widgets their shared behaviour: default answers to pointer input, the visible,
 * enabled, hovered and pressed state, and the route to the root for a redraw. TBWUIPRoot picks a
 * widget and calls its input methods with points relative to the widget's own top left corner; the
 * defaults here update flags and raise events for listeners. A visible change ends in
 * RequestRedraw, which climbs the parents to a TBWUIPRoot. Handlers of a fired event may delete
 * the widget, so the methods write their state before they fire.
 */
#include "TBUIPWidget.h"
#include "TBEventRegister.h"
#include "TBFreetype.h"
#include "TBUIPContainer.h"
#include "TBWUIContainer.h"
#include "TBWUIPRoot.h"
#include "TBWUIWaitCursor.h"

#include <cmath>

namespace
{
// Each string feeds both the registration below and the matching Event method, so the registered
// event and the raised one cannot drift apart.
constexpr char16_t kEventClick[] = u"TBUIPWidget::Click";
constexpr char16_t kEventDoubleClick[] = u"TBUIPWidget::DoubleClick";
constexpr char16_t kEventRightClick[] = u"TBUIPWidget::RightClick";
constexpr char16_t kEventLongPress[] = u"TBUIPWidget::LongPress";
constexpr char16_t kEventDrag[] = u"TBUIPWidget::Drag";
constexpr char16_t kEventDragEnd[] = u"TBUIPWidget::DragEnd";
constexpr char16_t kEventDragStart[] = u"TBUIPWidget::DragStart";
constexpr char16_t kEventMoveOver[] = u"TBUIPWidget::MoveOver";
constexpr char16_t kEventEnter[] = u"TBUIPWidget::Enter";
constexpr char16_t kEventLeave[] = u"TBUIPWidget::Leave";
constexpr char16_t kEventPressed[] = u"TBUIPWidget::Pressed";
constexpr char16_t kEventReleased[] = u"TBUIPWidget::Released";
const TBEventRegister kRegisterClick(u"TBUIPWidget", u"Click", TBEvent(kEventClick));
const TBEventRegister kRegisterDoubleClick(u"TBUIPWidget", u"DoubleClick", TBEvent(kEventDoubleClick));
const TBEventRegister kRegisterRightClick(u"TBUIPWidget", u"RightClick", TBEvent(kEventRightClick));
const TBEventRegister kRegisterLongPress(u"TBUIPWidget", u"LongPress", TBEvent(kEventLongPress));
const TBEventRegister kRegisterDrag(u"TBUIPWidget", u"Drag", TBEvent(kEventDrag));
const TBEventRegister kRegisterDragEnd(u"TBUIPWidget", u"DragEnd", TBEvent(kEventDragEnd));
const TBEventRegister kRegisterDragStart(u"TBUIPWidget", u"DragStart", TBEvent(kEventDragStart));
const TBEventRegister kRegisterMoveOver(u"TBUIPWidget", u"MoveOver", TBEvent(kEventMoveOver));
const TBEventRegister kRegisterEnter(u"TBUIPWidget", u"Enter", TBEvent(kEventEnter));
const TBEventRegister kRegisterLeave(u"TBUIPWidget", u"Leave", TBEvent(kEventLeave));
const TBEventRegister kRegisterPressed(u"TBUIPWidget", u"Pressed", TBEvent(kEventPressed));
const TBEventRegister kRegisterReleased(u"TBUIPWidget", u"Released", TBEvent(kEventReleased));

// The click timing's bounds, all exclusive.
constexpr float kSlowDoubleMin = 0.5f;
constexpr float kSlowDoubleMax = 1.0f;
constexpr float kSlowDoubleDistance = 8.0f;

// Forward targets may point at each other: the wheel hand-over stops at the toolkit's depth.
thread_local i32 tWheelDepth = 0;
} // namespace

TBUIPWidget::TBUIPWidget(TBString const& name, R<TBWUIContainer> const& parent)
    : TBWUIWidget(name, parent), m_pickMask(0xFFFF), m_visible(1), m_enabled(1), m_hovered(0), m_pressed(0)
{
    m_clickWatch.Reset();
}

TBUIPWidget::~TBUIPWidget()
{
    // The base class is destroyed after this body, so the parent link still leads to the root and
    // the area the widget covered gets painted again.
    RequestRedraw();
    m_forwardTarget = R<TBUIPWidget>();
}

TBEvent TBUIPWidget::EventClick()
{
    return TBEvent(kEventClick);
}

TBEvent TBUIPWidget::EventDoubleClick()
{
    return TBEvent(kEventDoubleClick);
}

TBEvent TBUIPWidget::EventRightClick()
{
    return TBEvent(kEventRightClick);
}

TBEvent TBUIPWidget::EventLongPress()
{
    return TBEvent(kEventLongPress);
}

TBEvent TBUIPWidget::EventDrag()
{
    return TBEvent(kEventDrag);
}

TBEvent TBUIPWidget::EventDragEnd()
{
    return TBEvent(kEventDragEnd);
}

TBEvent TBUIPWidget::EventDragStart()
{
    return TBEvent(kEventDragStart);
}

TBEvent TBUIPWidget::EventMoveOver()
{
    return TBEvent(kEventMoveOver);
}

TBEvent TBUIPWidget::EventEnter()
{
    return TBEvent(kEventEnter);
}

TBEvent TBUIPWidget::EventLeave()
{
    return TBEvent(kEventLeave);
}

TBEvent TBUIPWidget::EventPressed()
{
    return TBEvent(kEventPressed);
}

TBEvent TBUIPWidget::EventReleased()
{
    return TBEvent(kEventReleased);
}

// Null gives null. The type is checked at run time first, because static_cast alone would accept a
// widget of another class.
TBUIPWidget* TBUIPWidget::Cast(TBWUIWidget* widget)
{
    if (!widget || !widget->GetType()->IsKindOf(GetClassType()))
        return nullptr;
    return static_cast<TBUIPWidget*>(widget);
}

TBVector2 TBUIPWidget::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

void TBUIPWidget::SetVisible(bool visible)
{
    u32 const value = visible ? 1 : 0;
    if (value == m_visible)
        return;
    m_visible = value;
    // Showing or hiding can move the neighbours, so the layout is redone as well; SetEnabled only
    // changes the look and asks for a redraw alone.
    InvalidateLayout();
    RequestRedraw();
}

bool TBUIPWidget::IsVisible()
{
    return m_visible != 0;
}

// Zero means no native window of its own; the searches for a host window in TBWUIPRoot skip such
// entries.
TBWUIWindowRef TBUIPWidget::GetWindowRef()
{
    return 0;
}

void TBUIPWidget::OnRectChanged()
{
    RequestRedraw();
}

TBString TBUIPWidget::GetDescription(TBPoint2 const&)
{
    return TBString();
}

void TBUIPWidget::OnEnter()
{
    // The flag follows the pointer even while the widget is disabled, so it is right when the
    // widget is enabled again under a resting pointer. It is set before the event, whose handler
    // may delete the widget.
    m_hovered = 1;
    if (m_enabled)
        Fire(EventEnter(), R<TBObject>());
}

void TBUIPWidget::OnLeave()
{
    m_hovered = 0;
    if (m_enabled)
        Fire(EventLeave(), R<TBObject>());
}

void TBUIPWidget::OnMoveOver(TBPoint2 const&)
{
    if (m_enabled)
        Post(EventMoveOver(), R<TBObject>(), false);
}

void TBUIPWidget::OnPressed(TBPoint2 const&)
{
    if (!m_enabled)
        return;
    m_pressed = 1;
    RequestRedraw();
}

void TBUIPWidget::OnReleased(TBPoint2 const&)
{
    // There is no enabled check here, unlike in OnPressed: a widget disabled between press and
    // release would otherwise stay drawn as pressed.
    m_pressed = 0;
    RequestRedraw();
}

// A forward target takes the wheel before the parent does. If A forwards to B and B back to A,
// each call raises the count until it reaches TBWUIMaxDepth, and the next one returns at once. The
// counter lives outside the object, so the final decrement works even if a handler deleted this
// widget.
void TBUIPWidget::OnWheel(TBPoint2 const& point, float delta)
{
    if (tWheelDepth >= TBWUIMaxDepth)
        return;
    tWheelDepth++;
    if (!!m_forwardTarget)
        m_forwardTarget->OnWheel(point, delta);
    else if (TBUIPContainer* parent = TBUIPContainer::Cast(GetParent().Get()))
        parent->OnWheel(point, delta);
    tWheelDepth--;
}

void TBUIPWidget::OnClick(TBPoint2 const& point)
{
    if (!m_enabled)
        return;
    // The time must be read before the reset, which starts the span for the next click. With 0.7
    // elapsed and a move of 3 by 4, the distance is 5 and the click counts as a slow double click;
    // at 0.3 or 1.2 it is an ordinary click.
    float const elapsed = m_clickWatch.GetElapsed();
    m_clickWatch.Reset();
    float const dx = point.x - m_lastClick.x;
    float const dy = point.y - m_lastClick.y;
    if (elapsed > kSlowDoubleMin && elapsed < kSlowDoubleMax &&
        std::sqrt(dx * dx + dy * dy) < kSlowDoubleDistance)
    {
        OnSlowDoubleClick(point);
        return;
    }
    m_lastClick = point;
    // The handlers may delete the widget: nothing of it is touched after the firing.
    TBWUIBeginWaitCursor();
    Fire(EventClick(), R<TBObject>());
    TBWUIEndWaitCursor();
}

void TBUIPWidget::OnRightClick(TBPoint2 const&)
{
    if (m_enabled)
        Fire(EventRightClick(), R<TBObject>());
}

// The root has already called OnClick for the second click when it calls this, so an override adds
// to that click and does not replace it.
void TBUIPWidget::OnDoubleClick(TBPoint2 const&)
{
}

// Falls back to the ordinary click event, so a widget without its own slow double click loses no
// click to the timing in OnClick.
void TBUIPWidget::OnSlowDoubleClick(TBPoint2 const&)
{
    if (m_enabled)
        Fire(EventClick(), R<TBObject>());
}

void TBUIPWidget::OnLongPress(TBPoint2 const&)
{
    if (m_enabled)
        Fire(EventLongPress(), R<TBObject>());
}

void TBUIPWidget::OnDragStart(TBPoint2 const&)
{
}

void TBUIPWidget::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
}

void TBUIPWidget::OnDrag(TBPoint2 const&, TBVector2 const&)
{
}

R<TBUIPWidget> TBUIPWidget::GetDragWidget()
{
    return R<TBUIPWidget>();
}

void TBUIPWidget::SetEnabled(bool enabled)
{
    u32 const value = enabled ? 1 : 0;
    if (value == m_enabled)
        return;
    m_enabled = value;
    RequestRedraw();
}

bool TBUIPWidget::HitTest(TBPoint2 const& point)
{
    // The point is relative to the widget while the rectangle is relative to the parent, so the
    // origin is added back. With a rectangle starting at (100, 50), the point (5, 5) is tested as
    // (105, 55).
    TBRect const& rect = GetRect();
    return rect.Contains(TBPoint2(point.x + rect.left, point.y + rect.top));
}

TBRect TBUIPWidget::GetPaintBounds()
{
    TBRect const& r = GetRect();
    return TBRect(0.0f, 0.0f, r.GetWidth(), r.GetHeight());
}

bool TBUIPWidget::MayHitOutside()
{
    return false;
}

float TBUIPWidget::GetFloatValue()
{
    return 0.0f;
}

// TBWUIPRoot writes this text as the last column of the widget's line in its dump.
TBString TBUIPWidget::GetDumpText()
{
    return TBString();
}

void TBUIPWidget::RequestRedraw()
{
    RequestRedrawFrom(GetParent());
}

// Only the nearest root is told. A chain without a root ends quietly, so widgets may change state
// before they are placed in a window.
void TBUIPWidget::RequestRedrawFrom(R<TBWUIContainer> const& parent)
{
    // A loop, not a recursion: the chain is as long as the tree is deep.
    for (TBWUIContainer* c = parent.Get(); c; c = c->GetParent().Get())
        if (TBWUIPRoot* root = TBWUIPRoot::Cast(c))
        {
            root->RequestRedraw();
            return;
        }
}

TBVector2 TBUIPWidget::MeasureTextOrGlyphs(TBUIFont const& font, TBString const& text)
{
    constexpr float kMeasureBox = 1000.0f;
    // The size goes in as the room available and comes back as the measured extent, so it has to
    // be filled before either call.
    TBVector2 size(kMeasureBox, kMeasureBox);
    // The search starts at the widget itself. A widget below a TBWUIPRoot can find the measurer
    // that the root hands out; without one anywhere in the chain, FreeType measures.
    for (TBWUIWidget* widget = this; widget; widget = widget->GetParent().Get())
        if (!!widget->GetFontMeasurer())
        {
            MeasureText(font, text, size);
            return size;
        }
    // A font that fails to load measures nothing; the error stays on the list.
    (void)TBFreetype::GetInstance().MeasureText(font, text, size);
    return size;
}
