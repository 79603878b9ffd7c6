/*
 * Provides the behaviour painted controls share: hover redraws, clicks, double clicks, dragging,
 * auto-repeat, colours and fonts. Colours and fonts are written to and read from style values
 * under the control's style class, not held in fields here. A drag start on a control with no drag
 * data but a repeat interval fires a click and runs the timer until the drag ends. Event handlers
 * may delete the control, so several methods hold an R to it and test that before touching members
 * again.
 */
#include "TBUIPControl.h"
#include "TBDragAndDropManager.h"
#include "TBTimerEvent.h"
#include "TBWUIWaitCursor.h"
#include "TBXmlDom.h"

namespace
{
// Reports presence apart from content, so an attribute that is there but empty still returns true.
bool AttributeOf(TBXmlDom const& element, char16_t const* name, TBString& value)
{
    int found = 0;
    value = element.attributes.Get(name, found);
    return found != 0;
}
} // namespace

TBUIPControl::TBUIPControl(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_repeatInterval(0), m_repeatTimer(new TBTimerEvent), m_doubleClick(0)
{
    // The layout text supplies the first description; SetDescription replaces it later.
    m_description = GetNLSText(u"Description", TBString());
    m_repeatTimer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPControl::_OnRepeat,
                           R<TBObject>());
}

TBUIPControl::~TBUIPControl()
{
    (void)m_repeatTimer->Stop();
    // The timer is created in the constructor and owned here, so it is stopped and then deleted
    // with the control.
    m_repeatTimer.Delete();
}

// Returns 1 at the first failure, and attributes handled before it stay applied: a bad TextColor
// leaves the new Background in place.
u32 TBUIPControl::Init(TBXmlDom const& element)
{
    if (TBUIPWidget::Init(element) != 0)
        return 1;
    TBString value;
    if (AttributeOf(element, u"Background", value))
    {
        TBUIColor color;
        if (color.FromString(value) != 0)
            return 1;
        SetBackgroundColor(color);
    }
    if (AttributeOf(element, u"TextColor", value))
    {
        TBUIColor color;
        if (color.FromString(value) != 0)
            return 1;
        SetTextColor(color);
    }
    if (AttributeOf(element, u"DragAndDrop", value))
        m_dragAndDrop = value;
    // Can only switch double clicks on; a value other than "1" or "true" leaves m_doubleClick as
    // it was.
    if (AttributeOf(element, u"DoubleClick", value) && (value == u"1" || value == u"true"))
        m_doubleClick = 1;
    return 0;
}

TBString TBUIPControl::GetDescription(TBPoint2 const&)
{
    return m_description;
}

void TBUIPControl::OnEnter()
{
    // Becomes null if a handler run by the base call deletes the control, in which case
    // RequestRedraw must not be reached.
    R<TBUIPControl> self(this);
    TBUIPWidget::OnEnter();
    if (!!self)
        RequestRedraw();
}

void TBUIPControl::OnLeave()
{
    R<TBUIPControl> self(this);
    TBUIPWidget::OnLeave();
    if (!!self)
        RequestRedraw();
}

// Shared pointer handling for pressable controls, steered by flags: kPressHand shows the hand
// cursor while enabled, kPressPosted posts the click instead of firing it. The qualified OnEnter
// and OnLeave calls bypass overrides in derived classes.
void TBUIPControl::OnPressablePointer(Pointer pointer, u32 flags)
{
    bool const hand = (flags & kPressHand) != 0;
    switch (pointer)
    {
    case Pointer::Enter:
    {
        R<TBUIPControl> self(this);
        TBUIPControl::OnEnter();
        if (!!self && hand && IsEnabled())
            SetCursor(CursorPointingHand);
        return;
    }
    case Pointer::Leave:
        // Before the Leave handlers, which may delete the control.
        if (hand && IsEnabled())
            SetCursor(CursorArrow);
        TBUIPControl::OnLeave();
        return;
    case Pointer::Click:
        if (!IsEnabled())
            return;
        if ((flags & kPressPosted) != 0)
        {
            Post(EventClick(), R<TBObject>(), false);
            RequestRedraw();
            return;
        }
        TBWUIBeginWaitCursor();
        // Asked for before Fire, because a click handler may delete the control; after Fire no
        // member is touched.
        RequestRedraw();
        Fire(EventClick(), R<TBObject>());
        TBWUIEndWaitCursor();
        return;
    }
}

void TBUIPControl::OnDoubleClick(TBPoint2 const& point)
{
    // Without the DoubleClick option the base class handles the event and EventDoubleClick is not
    // fired.
    if (!m_doubleClick)
    {
        TBUIPWidget::OnDoubleClick(point);
        return;
    }
    TBWUIBeginWaitCursor();
    Fire(EventDoubleClick(), R<TBObject>());
    TBWUIEndWaitCursor();
}

void TBUIPControl::OnDragStart(TBPoint2 const&)
{
    R<TBUIPControl> self(this);
    // Only one branch runs: a drag name wins over a drag object, and either one rules out
    // auto-repeat.
    if (!m_dragAndDrop.IsEmpty())
        (void)TBDragAndDropManager::GetInstance().StartDrag(m_dragAndDrop, R<TBWUIWidget>(this));
    else if (!!m_dragObject)
        (void)TBDragAndDropManager::GetInstance().StartDrag(m_dragObject, R<TBWUIWidget>(this));
    else if (m_repeatInterval != 0)
    {
        // The first click comes at once and the timer supplies the later ones through _OnRepeat.
        // The interval is scaled by 0.001, so 250 reaches Start as 0.25; an interval of 0 means no
        // repeat.
        Fire(EventClick(), R<TBObject>());
        if (!self)
            return;
        (void)m_repeatTimer->Start(float(m_repeatInterval) * 0.001f);
    }
    Fire(EventDragStart(), R<TBObject>());
}

void TBUIPControl::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    R<TBUIPControl> self(this);
    // The manager's DragEnd handlers may delete the control.
    if (!m_dragAndDrop.IsEmpty() || !!m_dragObject)
        (void)TBDragAndDropManager::GetInstance().EndDrag();
    else if (m_repeatInterval != 0)
        (void)m_repeatTimer->Stop();
    if (!!self)
        Fire(EventDragEnd(), R<TBObject>());
}

R<TBUIPWidget> TBUIPControl::GetDragWidget()
{
    return m_dragWidget;
}

void TBUIPControl::SetTextColor(TBUIColor const& color)
{
    // The shadow colour is derived from the text colour here, so any shadow colour set earlier is
    // overwritten.
    TBString const styleClass = GetStyleClass();
    (void)SetStyleValue(styleClass + StyleKeys::kTextClass, StyleKeys::kColor, color.ToString());
    (void)SetStyleValue(styleClass + StyleKeys::kShadowClass, StyleKeys::kColor,
                        color.GetContrastColor().ToString());
    RequestRedraw();
}

// Hook for derived classes; SetFont calls it last, when the new style values are already stored.
void TBUIPControl::OnFontChanged()
{
}

void TBUIPControl::SetDescription(TBString const& description)
{
    m_description = description;
}

TBUIFont TBUIPControl::GetFont()
{
    return GetStyleFont(GetStyleClass(), StyleKeys::kFont);
}

void TBUIPControl::SetFont(TBUIFont const& font)
{
    TBString const styleClass = GetStyleClass();
    (void)SetStyleValue(styleClass, StyleKeys::kFontFamily, font.GetFamily());
    (void)SetStyleValue(styleClass, StyleKeys::kFontSize, TBString::FromFloat(font.GetSize()));
    (void)SetStyleValue(styleClass, StyleKeys::kFontWeight,
                        (font.GetFlags() & TBUIFont::Bold) ? u"bold" : u"normal");
    (void)SetStyleValue(styleClass, StyleKeys::kFontUnderlined,
                        (font.GetFlags() & TBUIFont::Underlined) ? u"true" : u"false");
    RequestRedraw();
    // A font change can alter the measured size, so a redraw alone is not enough.
    InvalidateLayout();
    OnFontChanged();
}

TBUIColor TBUIPControl::GetTextColor()
{
    return GetStyleColor(GetStyleClass() + StyleKeys::kTextClass, StyleKeys::kColor);
}

TBUIColor TBUIPControl::GetShadowColor()
{
    return GetStyleColor(GetStyleClass() + StyleKeys::kShadowClass, StyleKeys::kColor);
}

TBUIColor TBUIPControl::GetBackgroundColor()
{
    return GetStyleColor(GetStyleClass() + StyleKeys::kBackgroundClass, StyleKeys::kColor);
}

void TBUIPControl::SetBackgroundColor(TBUIColor const& color)
{
    (void)SetStyleValue(GetStyleClass() + StyleKeys::kBackgroundClass, StyleKeys::kColor, color.ToString());
    RequestRedraw();
}

u32 TBUIPControl::SetTextColorText(TBString const& text)
{
    TBUIColor color;
    // Parsing comes first, so a text that is no colour returns 1 and leaves both style colours
    // unchanged.
    if (color.FromString(text) != 0)
        return 1;
    SetTextColor(color);
    return 0;
}

i32 TBUIPControl::AlignmentFromText(TBString const& text)
{
    if (text.IsEmpty())
        return TBAlignCenter;
    TBString upper = text;
    // Works on an upper-case copy, so "left" and "LEFT" give the same alignment; an empty text was
    // already answered with centre.
    upper.MakeUpper();
    return TBRect::AlignmentFromString(upper);
}

bool TBUIPControl::IsRepeating() const
{
    return m_repeatTimer->IsRunning();
}

TBString TBUIPControl::GetDraggedName()
{
    return TBDragAndDropManager::GetInstance().GetName();
}

R<TBObject> TBUIPControl::GetDraggedObject()
{
    return TBDragAndDropManager::GetInstance().GetObject();
}

R<TBUIPWidget> TBUIPControl::GetDragSource()
{
    R<TBUIPWidget> source;
    source.SafeSet(TBDragAndDropManager::GetInstance().GetSource());
    return source;
}

// Fires the same event as a normal click, so listeners cannot tell a repeat from the first press.
void TBUIPControl::_OnRepeat(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Fire(EventClick(), R<TBObject>());
}
