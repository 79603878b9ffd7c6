/*
 * Keeps a two-dimensional scroll offset, the cursor, for a view onto larger content and draws
 * nothing itself. SetRange supplies both sizes, and each change of the cursor is clamped to them.
 * Pointer input changes it in one of two ways chosen by m_zoomOver: following the pointer's
 * relative place in the box, or dragging. Only these pointer paths fire CursorChanged; the setters
 * stay silent.
 */
#include "TBUIPScrollBox.h"
#include "TBEventRegister.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventCursorChanged[] = u"TBUIPScrollBox::CursorChanged";
const TBEventRegister kRegisterCursorChanged(u"TBUIPScrollBox", u"CursorChanged",
                                             TBEvent(kEventCursorChanged));

// The upper bound first, so a content smaller than the view gives 0.
float ClampAxis(float value, float view, float content)
{
    value = std::min(value, content - view);
    return value > 0.0f ? value : 0.0f;
}

// The pointer's share of a side; 0 for a side without length.
float Share(float coordinate, float side)
{
    return side > 0.0f ? coordinate / side : 0.0f;
}
} // namespace

TBUIPScrollBox::TBUIPScrollBox(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_zoomOver(0)
{
}

TBUIPScrollBox::~TBUIPScrollBox()
{
}

TBEvent TBUIPScrollBox::EventCursorChanged()
{
    return TBEvent(kEventCursorChanged);
}

TBVector2 TBUIPScrollBox::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

u32 TBUIPScrollBox::Init(TBXmlDom const& element)
{
    if (TBWUIWidget::Init(element) != 0)
        return 1;
    int found = 0;
    TBString const& zoomOver = element.attributes.Get(u"zoom-over", found);
    // An absent attribute keeps the current mode; a present one turns it on only for exactly
    // "true".
    if (found)
        m_zoomOver = zoomOver == u"true" ? 1 : 0;
    return 0;
}

void TBUIPScrollBox::_Clamp()
{
    m_cursor.x = ClampAxis(m_cursor.x, m_viewSize.x, m_contentSize.x);
    m_cursor.y = ClampAxis(m_cursor.y, m_viewSize.y, m_contentSize.y);
}

u32 TBUIPScrollBox::SetRange(TBVector2 const& view, TBVector2 const& content)
{
    m_viewSize = view;
    m_contentSize = content;
    _Clamp();
    return 0;
}

u32 TBUIPScrollBox::SetCursor(TBVector2 const& cursor)
{
    m_cursor = cursor;
    _Clamp();
    return 0;
}

void TBUIPScrollBox::OnMoveOver(TBPoint2 const& point)
{
    if (!m_zoomOver)
        return;
    TBRect const& r = GetRect();
    float const fx = Share(point.x, r.GetWidth());
    float const fy = Share(point.y, r.GetHeight());
    // With content 1000, view 200 and the pointer a quarter of the way across, x becomes 800 *
    // 0.25 = 200, so the far edge of the box reaches the end of the content.
    m_cursor = TBVector2((m_contentSize.x - m_viewSize.x) * fx, (m_contentSize.y - m_viewSize.y) * fy);
    _Clamp();
    Fire(EventCursorChanged(), R<TBObject>());
}

void TBUIPScrollBox::OnDragStart(TBPoint2 const&)
{
    m_dragStart = m_cursor;
}

void TBUIPScrollBox::OnDrag(TBPoint2 const&, TBVector2 const& delta)
{
    if (m_zoomOver)
        return;
    // Subtracted so that the content follows the pointer: from 100, dragging 30 to the right gives
    // 70.
    m_cursor = TBVector2(m_dragStart.x - delta.x, m_dragStart.y - delta.y);
    _Clamp();
    Fire(EventCursorChanged(), R<TBObject>());
}

void TBUIPScrollBox::Paint(TBUIPainter&)
{
}
