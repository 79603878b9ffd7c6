/*
 * Draws a box with a border and a flat or gradient fill, and turns pointer actions into events.
 * Init takes colours, size and behaviour from layout attributes, while Paint looks up the style on
 * each call and prefers its values over the stored ones. Whether the box can be hit at all depends
 * on the pickable flag, which is off until Init sets it; the clickable flag here only affects the
 * cursor.
 */
#include "TBUIPColorBox.h"
#include "TBError.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kBlack = 0xFF000000u;

// The text of a present attribute.
bool Attribute(TBXmlDom const& element, char16_t const* name, TBString& value)
{
    int found = 0;
    value = element.attributes.Get(name, found);
    return found != 0;
}

// A present hexadecimal colour attribute; a missing one is 0. 1 when it does not parse.
u32 HexAttribute(TBXmlDom const& element, char16_t const* name, TBUIColor& color)
{
    TBString text;
    unsigned int value = 0;
    // ParseHex returns nonzero on failure, and color then keeps its old value.
    if (Attribute(element, name, text) && text.ParseHex(value))
        return 1;
    color = TBUIColor(value);
    return 0;
}
} // namespace

TBUIPColorBox::TBUIPColorBox(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_colorStart(kWhite), m_colorEnd(kBlack), m_borderColor(kWhite),
      m_shading(ShadingFlat), m_pickable(0), m_borderWidth(0), m_clickable(1), m_width(0.0f), m_height(0.0f)
{
}

TBUIPColorBox::~TBUIPColorBox()
{
}

// Stops with 1 at the first colour that does not parse. Attributes read before it stay applied and
// later ones keep their old values.
u32 TBUIPColorBox::Init(TBXmlDom const& element)
{
    TBString value;
    if (Attribute(element, u"Color", value))
    {
        TBUIColor color;
        if (color.FromString(value))
            return 1;
        m_colorStart = color;
        m_colorEnd = color;
        m_shading = ShadingFlat;
    }
    if (Attribute(element, u"shading", value))
    {
        // A missing end colour is written as 0, fully transparent, so with "shading" present both
        // ends need their own attribute even if "Color" was given.
        if (HexAttribute(element, u"color-start", m_colorStart) ||
            HexAttribute(element, u"color-end", m_colorEnd))
            return 1;
        // Another word leaves the mode as it is although both colours are already taken; in flat
        // mode Paint then uses the start colour alone.
        if (value == u"horizontal")
            m_shading = ShadingHorizontal;
        else if (value == u"vertical")
            m_shading = ShadingVertical;
    }
    if (Attribute(element, u"Height", value))
        m_height = value.ToFloat();
    if (Attribute(element, u"Width", value))
        m_width = value.ToFloat();
    if (Attribute(element, u"Border", value))
        m_borderWidth = value.ToInt();
    if (Attribute(element, u"Border-Color", value))
    {
        TBUIColor color;
        if (color.FromString(value))
            return 1;
        m_borderColor = color;
    }
    // Only the exact text "true" switches a flag on; any other present value switches it off.
    if (Attribute(element, u"Clickable", value))
        m_clickable = value == u"true" ? 1 : 0;
    if (Attribute(element, u"Pickable", value))
        m_pickable = value == u"true" ? 1 : 0;
    return 0;
}

void TBUIPColorBox::SetColorStart(TBUIColor const& color)
{
    if (color == m_colorStart)
        return;
    m_colorStart = color;
    RequestRedraw();
}

void TBUIPColorBox::SetColorEnd(TBUIColor const& color)
{
    if (color == m_colorEnd)
        return;
    m_colorEnd = color;
    RequestRedraw();
}

TBVector2 TBUIPColorBox::GetMinSize()
{
    return TBVector2(m_width, m_height);
}

bool TBUIPColorBox::HitTest(TBPoint2 const& point)
{
    if (!m_pickable)
        return false;
    return TBUIPControl::HitTest(point);
}

void TBUIPColorBox::Paint(TBUIPainter& painter)
{
    TBRect const& bounds = GetRect();
    float const w = bounds.GetWidth();
    float const h = bounds.GetHeight();
    TBString const styleClass = GetStyleClass();

    // The style's border, else the layout's.
    TBUIColor border;
    {
        TBError::ReentryProtection keep;
        (void)border.FromString(GetStyleValue(styleClass, StyleKeys::kBorderColor));
    }
    i32 width = GetStyleValue(styleClass, StyleKeys::kBorder).ToInt();
    // A style width of 0 drops the style's border colour as well: colour and width are taken from
    // the layout as a pair.
    if (width == 0)
    {
        border = m_borderColor;
        width = m_borderWidth;
    }
    // The border lies on the outermost pixels, whole inside the box (the painting is clipped to
    // it); the fill follows over the whole box, so an opaque one covers the border.
    float const along = std::min(std::fabs(float(width)), std::min(w, h) * 0.5f);
    // The width is capped at half the shorter side so that opposite strips meet but never cross: 8
    // in a 10 x 40 box becomes 5. The sign is ignored, so -2 draws like 2.
    bool const framed = border.GetAlpha() != 0 && along > 0.0f;
    if (framed)
    {
        // Top and bottom strips span the full width and the side strips fit between them. No
        // corner is painted twice, which would show with a translucent colour.
        painter.SetColor(border);
        (void)painter.FillRect(TBRect(0.0f, 0.0f, w, along));
        (void)painter.FillRect(TBRect(0.0f, h - along, w, h));
        (void)painter.FillRect(TBRect(0.0f, along, along, h - along));
        (void)painter.FillRect(TBRect(w - along, along, w, h - along));
    }

    TBRect const fill(0.0f, 0.0f, w, h);
    TBString const styleColor = GetStyleValue(styleClass, StyleKeys::kColor);
    // A style colour replaces both the layout colours and the shading, hence the early return.
    if (!styleColor.IsEmpty())
    {
        TBUIColor color;
        {
            TBError::ReentryProtection keep;
            (void)color.FromString(styleColor);
        }
        painter.SetColor(color);
        (void)painter.FillRect(fill);
        return;
    }
    // A gradient is skipped only when both ends are fully transparent; a fade from opaque to
    // nothing still has to be drawn.
    bool const anyAlpha = m_colorStart.GetAlpha() != 0 || m_colorEnd.GetAlpha() != 0;
    if (m_shading == ShadingVertical)
    {
        if (anyAlpha)
            (void)painter.FillGradientVertical(fill, m_colorStart, m_colorEnd);
    }
    else if (m_shading == ShadingHorizontal)
    {
        if (anyAlpha)
            (void)painter.FillGradientHorizontal(fill, m_colorStart, m_colorEnd);
    }
    else if (m_colorStart.GetAlpha() != 0)
    {
        painter.SetColor(m_colorStart);
        (void)painter.FillRect(fill);
    }
}

void TBUIPColorBox::OnEnter()
{
    TBUIPControl::OnEnter();
    if (m_pickable && m_clickable)
        SetCursor(CursorPointingHand);
}

void TBUIPColorBox::OnLeave()
{
    if (m_pickable && m_clickable)
        SetCursor(CursorArrow);
    TBUIPControl::OnLeave();
}

void TBUIPColorBox::OnPressed(TBPoint2 const& point)
{
    // The base handler may end in the deletion of this widget, so self is tested before the event
    // is fired.
    R<TBUIPColorBox> self(this);
    TBUIPControl::OnPressed(point);
    if (!!self)
        Fire(EventPressed(), R<TBObject>());
}

void TBUIPColorBox::OnReleased(TBPoint2 const& point)
{
    R<TBUIPColorBox> self(this);
    TBUIPControl::OnReleased(point);
    if (!!self)
        Fire(EventReleased(), R<TBObject>());
}

void TBUIPColorBox::OnDoubleClick(TBPoint2 const&)
{
    Fire(EventDoubleClick(), R<TBObject>());
}

void TBUIPColorBox::OnDragStart(TBPoint2 const& point)
{
    // Stored before the base handler runs, so code called from there already finds the new point.
    SetLastClickPoint(point);
    TBUIPControl::OnDragStart(point);
}

void TBUIPColorBox::OnDrag(TBPoint2 const& start, TBVector2 const& delta)
{
    // delta counts from the press point: start (10, 5) with delta (3, -2) stores (13, 3). It is
    // set before the event so that a handler can read it.
    SetLastClickPoint(TBPoint2(start.x + delta.x, start.y + delta.y));
    Fire(EventDrag(), R<TBObject>());
}
