/*
 * Draws a slider and turns a pointer position into a value within a range. Clicks and drags share
 * ValueAt, and Paint uses the reverse mapping to place the knob, so both must agree on the travel:
 * the length less the thickness, with half a thickness kept free at each end. The value is stored
 * as given by SetValue and limited when GetValue reads it. Changes made by the pointer post
 * events; the setters only ask for a redraw.
 */
#include "TBUIPSlider.h"
#include "TBError.h"
#include "TBUIImage.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

namespace
{
constexpr char16_t kStyleName[] = u"slider";
constexpr float kDefaultMinLength = 48.0f;
constexpr float kDefaultThickness = 16.0f;
constexpr float kLineWidth = 1.0f;
constexpr float kTickMix = 0.25f;
constexpr float kTickTop = 0.1f; // share of the thickness left free above a tick
constexpr float kTickGap = 3.0f;
// Divides the travel into five steps, which gives four ticks between the end marks.
constexpr float kTickSteps = 5.0f;

// The present, non-empty attribute as a float.
void ReadFloat(TBXmlDom const& element, char16_t const* name, float& value)
{
    int found = 0;
    TBString const& text = element.attributes.Get(name, found);
    // Missing or empty text leaves the caller's default in place.
    if (!text.IsEmpty())
        value = text.ToFloat();
}

// A style text of "fixed/weight" pieces; a bad piece keeps those before it.
TBTList<TBUIPainter::Stretch> StretchList(TBString const& text)
{
    TBTList<TBUIPainter::Stretch> list;
    TBError::ReentryProtection quiet;
    (void)TBUIPainter::Stretch::FromString(text, list);
    return list;
}
} // namespace

TBUIPSlider::TBUIPSlider(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_minLength(kDefaultMinLength), m_value(0.0f), m_rangeMin(0.0f),
      m_rangeMax(1.0f), m_vertical(0)
{
}

TBUIPSlider::~TBUIPSlider() = default;

TBString TBUIPSlider::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPSlider::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    ReadFloat(element, u"Range.Min", m_rangeMin);
    ReadFloat(element, u"Range.Max", m_rangeMax);
    ReadFloat(element, u"MinSize", m_minLength);
    int found = 0;
    // Only "Vertical" has an effect; other text keeps the horizontal default of the constructor.
    if (element.attributes.Get(u"Orientation", found) == u"Vertical")
        m_vertical = 1;
    InvalidateLayout();
    RequestRedraw();
    return 0;
}

TBString TBUIPSlider::GetStateSuffix() const
{
    // Disabled takes precedence over hovered.
    if (!IsEnabled())
        return StyleKeys::kDisabledClass;
    return IsHovered() ? StyleKeys::kOverClass : StyleKeys::kNormalClass;
}

// Measures the knob of the normal state whatever the current state is, so hovering or disabling
// does not change the size. Without a knob image the default thickness applies.
TBVector2 TBUIPSlider::GetMinSize()
{
    TBString const base =
        GetStyleClass() + (m_vertical ? StyleKeys::kVerticalClass : StyleKeys::kHorizontalClass);
    R<TBUIImage> const knob = GetStyleImage(base + StyleKeys::kNormalClass, StyleKeys::kImage);
    float thickness = kDefaultThickness;
    if (!!knob)
        thickness = m_vertical ? knob->GetSize().x : knob->GetSize().y;
    return m_vertical ? TBVector2(thickness, m_minLength) : TBVector2(m_minLength, thickness);
}

void TBUIPSlider::OnEnter()
{
    // The base handler may end up deleting the slider. The reference tells whether it still
    // exists, and no member may be touched before that test.
    R<TBUIPSlider> self(this);
    TBUIPControl::OnEnter();
    if (!self)
        return;
    SetCursor(CursorPointingHand);
    RequestRedraw();
}

void TBUIPSlider::OnLeave()
{
    SetCursor(CursorArrow);
    RequestRedraw();
    // The base call comes last, so nothing here depends on the slider surviving it.
    TBUIPControl::OnLeave();
}

// Limiting on read lets SetValue and SetRange come in either order: a value of 5 set under the
// range 0 to 1 reads as 1, and as 5 once the range is widened to 10.
float TBUIPSlider::GetValue() const
{
    if (m_rangeMin > m_value)
        return m_rangeMin;
    if (m_value > m_rangeMax)
        return m_rangeMax;
    return m_value;
}

void TBUIPSlider::SetValue(float value)
{
    m_value = value;
    RequestRedraw();
}

void TBUIPSlider::SetRange(float min, float max)
{
    m_rangeMin = min;
    m_rangeMax = max;
    RequestRedraw();
}

void TBUIPSlider::SetVertical(bool vertical)
{
    // m_vertical holds only 0 or 1, so it can be compared with the converted flag.
    if (u32(vertical) == m_vertical)
        return;
    m_vertical = vertical ? 1 : 0;
    InvalidateLayout();
    RequestRedraw();
}

// With length 216, thickness 16 and range 0 to 1 the travel is 200, so a point at 58 gives (58 -
// 8) / 200 = 0.25. Points within half a thickness of an end give that end's value.
float TBUIPSlider::ValueAt(TBPoint2 const& point)
{
    TBRect const& rect = GetRect();
    float const length = m_vertical ? rect.GetHeight() : rect.GetWidth();
    float const thickness = m_vertical ? rect.GetWidth() : rect.GetHeight();
    float const c = m_vertical ? point.y : point.x;
    float const travel = length - thickness;
    // A slider no longer than it is thick has no travel: every point is the minimum.
    float value = m_rangeMin;
    if (travel > 0.0f)
        value = (c - thickness * 0.5f) * (m_rangeMax - m_rangeMin) / travel + m_rangeMin;
    // A NaN is the only value unequal to itself; it becomes the minimum.
    if (m_rangeMin > value || value != value)
        value = m_rangeMin;
    if (value > m_rangeMax)
        value = m_rangeMax;
    return value;
}

void TBUIPSlider::OnClick(TBPoint2 const& point)
{
    m_value = ValueAt(point);
    Post(EventClick(), R<TBObject>(), true);
    RequestRedraw();
}

void TBUIPSlider::OnDragStart(TBPoint2 const& point)
{
    // A drag without distance: the knob jumps to the pointer and a Drag event is posted as for any
    // later movement.
    OnDrag(point, TBVector2(0.0f, 0.0f));
    Fire(EventDragStart(), R<TBObject>());
}

void TBUIPSlider::OnDrag(TBPoint2 const& start, TBVector2 const& delta)
{
    // Start plus delta is the pointer's present place, so a drag past an end and back picks the
    // knob up where the pointer is.
    m_value = ValueAt(TBPoint2(start.x + delta.x, start.y + delta.y));
    Post(EventDrag(), R<TBObject>(), true);
    RequestRedraw();
}

void TBUIPSlider::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    Post(EventDragEnd(), R<TBObject>(), true);
}

void TBUIPSlider::_DrawTrackPart(TBUIPainter& painter, R<TBUIImage> const& image, TBString const& selector,
                                 TBRect const& rect)
{
    // The selector comes without the state suffix, so all states of a track image share one set of
    // stretch values. An empty list is passed as a null pointer, because it has no first element
    // to point to.
    TBTList<TBUIPainter::Stretch> const cols = StretchList(GetStyleValue(selector, StyleKeys::kStretchCols));
    TBTList<TBUIPainter::Stretch> const rows = StretchList(GetStyleValue(selector, StyleKeys::kStretchRows));
    (void)painter.DrawImageStretched(image, rect, cols.GetCount() ? &cols[0] : nullptr, cols.GetCount(),
                                     rows.GetCount() ? &rows[0] : nullptr, rows.GetCount());
}

// A horizontal slider draws its track from two images when both exist and from lines otherwise; a
// vertical one uses lines in either case. The knob comes last so that it lies on top.
void TBUIPSlider::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    float const v = GetValue();
    float const span = m_rangeMax - m_rangeMin;
    TBString const base =
        GetStyleClass() + (m_vertical ? StyleKeys::kVerticalClass : StyleKeys::kHorizontalClass);
    TBString const state = GetStateSuffix();
    R<TBUIImage> const knob = GetStyleImage(base + state, StyleKeys::kImage);
    TBUIColor const text = GetTextColor();
    TBUIColor const ticks = text.Interpolate(GetBackgroundColor(), kTickMix);
    float const half = (m_vertical ? w : h) * 0.5f;
    float const travel = m_vertical ? h - w : w - h;
    // An empty range keeps the knob at the start.
    float const knobAt = span != 0.0f ? (v - m_rangeMin) * travel / span + half : half;
    float const step = travel / kTickSteps;

    if (!m_vertical)
    {
        R<TBUIImage> const start = GetStyleImage(base + StyleKeys::kStartClass + state, StyleKeys::kImage);
        R<TBUIImage> const end = GetStyleImage(base + StyleKeys::kEndClass + state, StyleKeys::kImage);
        // Both images are needed, since they meet at the knob's centre and one alone would leave
        // half of the track undrawn.
        if (!!start && !!end)
        {
            // Each image keeps its own height and is centred across the slider; only its length
            // changes with the value.
            float const hs = start->GetSize().y;
            float const he = end->GetSize().y;
            _DrawTrackPart(painter, start, base + StyleKeys::kStartClass,
                           TBRect(half, (h - hs) * 0.5f, knobAt, (h - hs) * 0.5f + hs));
            _DrawTrackPart(painter, end, base + StyleKeys::kEndClass,
                           TBRect(knobAt, (h - he) * 0.5f, w - half, (h - he) * 0.5f + he));
        }
        else
        {
            painter.SetColor(text);
            (void)painter.DrawLine(TBPoint2(half, half), TBPoint2(w - half, half), kLineWidth);
            (void)painter.DrawLine(TBPoint2(half, 0.0f), TBPoint2(half, half), kLineWidth);
            (void)painter.DrawLine(TBPoint2(half + travel, 0.0f), TBPoint2(half + travel, half), kLineWidth);
            painter.SetColor(ticks);
            // With a travel of 200 the ticks stand at 40, 80, 120 and 160 from the first end mark.
            // A slider without travel gets none.
            for (float x = step; step > 0.0f && x < travel; x += step)
                (void)painter.DrawLine(TBPoint2(half + x, kTickTop * h), TBPoint2(half + x, half - kTickGap),
                                       kLineWidth);
        }
        if (!!knob)
        {
            TBVector2 const size = knob->GetSize();
            (void)painter.DrawImage(knob, TBPoint2(knobAt - size.x * 0.5f, half - size.y * 0.5f));
        }
        return;
    }

    // The horizontal line track with the axes exchanged: half is now half the width, and the end
    // marks and ticks lie to the left of the line.
    painter.SetColor(text);
    (void)painter.DrawLine(TBPoint2(half, half), TBPoint2(half, h - half), kLineWidth);
    (void)painter.DrawLine(TBPoint2(0.0f, half), TBPoint2(half, half), kLineWidth);
    (void)painter.DrawLine(TBPoint2(0.0f, half + travel), TBPoint2(half, half + travel), kLineWidth);
    painter.SetColor(ticks);
    for (float y = step; step > 0.0f && y < travel; y += step)
        (void)painter.DrawLine(TBPoint2(kTickTop * w, half + y), TBPoint2(half - kTickGap, half + y),
                               kLineWidth);
    if (!!knob)
    {
        TBVector2 const size = knob->GetSize();
        (void)painter.DrawImage(knob, TBPoint2(half - size.x * 0.5f, knobAt - size.y * 0.5f));
    }
}
