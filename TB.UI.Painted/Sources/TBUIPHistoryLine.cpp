#include "TBUIPHistoryLine.h"
#include "TBError.h"
#include "TBUIImage.h"
#include "TBUIPHistoryModel.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDefaultHeight = 48.0f;
constexpr float kMinWidth = 50.0f;
constexpr float kFontScale = 0.75f;
constexpr u32 kBoxAlpha = 0xBFu;
constexpr float kTextMix = 0.15f;
constexpr float kLineMix = 0.25f;
constexpr float kEdgeMix = 0.75f;
constexpr float kLabelGap = 4.0f;
// The line's rows either side of its middle row.
constexpr float kLineReach = 1.0f;
constexpr float kLabelBox = 1000.0f;
constexpr int kAlignBottom = 8;

// The knob pictures, shared by every line and loaded again by each.
TBUIImage& Picture(int index)
{
    static TBUIImage* const pictures[] = {new TBUIImage, new TBUIImage, new TBUIImage};
    return *pictures[index];
}

bool Read(TBXmlDom const& element, char16_t const* name, TBTime& time)
{
    int found = 0;
    TBString const& text = element.attributes.Get(name, found);
    if (text.IsEmpty())
        return false;
    // A malformed time leaves the parser's record and a null end.
    (void)time.FromString(text);
    return true;
}
} // namespace

TBUIPHistoryLine::TBUIPHistoryLine(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_height(kDefaultHeight)
{
    char16_t const* const names[] = {kMarkPicture, kSelectedPicture, kHoveredPicture};
    TBError::ReentryProtection quiet;
    for (int i = 0; i < 3; i++)
        (void)Picture(i).LoadResource(names[i]); // a missing knob is not drawn
}

TBUIPHistoryLine::~TBUIPHistoryLine() = default;

TBVector2 TBUIPHistoryLine::GetMinSize()
{
    return TBVector2(kMinWidth, m_height);
}

u32 TBUIPHistoryLine::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    (void)Read(element, u"Range.Min", m_rangeMin);
    if (Read(element, u"Range.Max", m_rangeMax))
        (void)Refresh(); // a failing model leaves its record and no marks
    return 0;
}

void TBUIPHistoryLine::SetRange(TBTime const& min, TBTime const& max)
{
    m_rangeMin = min;
    m_rangeMax = max;
    RequestRedraw();
}

u32 TBUIPHistoryLine::SetModel(R<TBUIPHistoryModel> const& model)
{
    m_model = model;
    return Refresh();
}

u32 TBUIPHistoryLine::Refresh()
{
    m_marks.RemoveAll();
    u32 result = 0;
    if (!!m_model && !m_rangeMin.IsNull())
    {
        TBTime const max = m_rangeMax.IsNull() ? TBTime::Now() : m_rangeMax;
        TBTList<TBTime> times;
        if (m_model->GetTimes(m_rangeMin, max, times))
            result = 1;
        else
            for (i32 i = 0; i < times.GetCount(); i++)
                m_marks.Add(Time{times[i], m_model->GetLabel(times[i])});
    }
    RequestRedraw();
    return result;
}

float TBUIPHistoryLine::XForTime(TBTime const& time)
{
    TBTime const max = m_rangeMax.IsNull() ? TBTime::Now() : m_rangeMax;
    float const span = max - m_rangeMin;
    if (span == 0.0f || !std::isfinite(span))
        return 0.0f;
    return (time - m_rangeMin) / span * GetRect().GetWidth();
}

TBTime TBUIPHistoryLine::NearestMark(TBPoint2 const& point)
{
    TBTime best;
    float distance = GetRect().GetWidth();
    for (i32 i = 0; i < m_marks.GetCount(); i++)
    {
        float const d = std::fabs(point.x - XForTime(m_marks[i].time));
        if (d < distance)
        {
            best = m_marks[i].time;
            distance = d;
        }
    }
    return best;
}

void TBUIPHistoryLine::OnMoveOver(TBPoint2 const& point)
{
    TBTime const t = NearestMark(point);
    if (t == m_hoverTime)
        return;
    m_hoverTime = t;
    RequestRedraw();
}

void TBUIPHistoryLine::OnLeave()
{
    if (m_hoverTime.IsNull())
        return;
    m_hoverTime = TBTime();
    RequestRedraw();
}

void TBUIPHistoryLine::OnClick(TBPoint2 const& point)
{
    TBTime const t = NearestMark(point);
    if (t == m_selectedTime)
        return;
    m_selectedTime = t;
    RequestRedraw();
    // A handler may delete the line: nothing of it is touched after the event.
    Fire(EventClick(), R<TBObject>());
}

void TBUIPHistoryLine::OnDrag(TBPoint2 const&, TBVector2 const&)
{
    Post(EventDrag(), R<TBObject>(), true);
    RequestRedraw();
}

void TBUIPHistoryLine::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    Post(EventDragEnd(), R<TBObject>(), true);
}

void TBUIPHistoryLine::_PaintMark(TBUIPainter& painter, Time const& mark, R<TBUIImage> const& picture,
                                  float middle, TBUIColor const& box, TBUIColor const* text)
{
    // Mark and label stay whole inside the line, which clips the painting: at an end of the
    // range they move inward, and on a line lower than its natural height a label comes down
    // over the top of its mark, as far as the line: a label that does not fit above the line is
    // left out, as it would cover the line and the mark. An ordinary mark's empty box shows only
    // where it fits above the mark, as it would only veil the line.
    TBRect const& own = GetRect();
    auto inside = [](float start, float extent, float side)
    { return std::max(0.0f, std::min(start, side - extent)); };
    float const x = XForTime(mark.time);
    TBVector2 const size = !picture ? TBVector2() : picture->GetSize();
    (void)painter.DrawImage(
        picture, TBPoint2(inside(x - size.x * 0.5f, size.x, own.GetWidth()), middle - size.y * 0.5f));
    TBVector2 label(kLabelBox, kLabelBox);
    if (painter.MeasureText(mark.label, label))
        return;
    float const left = inside(x - label.x * 0.5f, label.x, own.GetWidth());
    float const above = middle - kLabelGap - size.y * 0.5f - label.y;
    if (!text && above < 0.0f)
        return;
    float const top = inside(above, label.y, own.GetHeight());
    if (top + label.y > middle - kLineReach)
        return;
    TBRect const place(left, top, left + label.x, top + label.y);
    painter.SetColor(box);
    (void)painter.FillRect(place);
    if (!text)
        return;
    painter.SetColor(*text);
    (void)painter.DrawText(mark.label, place, kAlignBottom, 0);
}

void TBUIPHistoryLine::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    float const middle = std::floor(h * 0.5f);
    TBUIFont font = TBUIStyle::GetDefaultFont(1);
    font.SetSize(font.GetSize() * kFontScale);
    TBUIFont underlined = font;
    underlined.SetFlags(font.GetFlags() | TBUIFont::Underlined);
    TBUIColor const text = GetTextColor();
    TBUIColor const background = GetBackgroundColor();
    TBUIColor const box((background.GetValue() & 0x00FFFFFFu) | (kBoxAlpha << 24));
    TBUIColor const labelColor = text.Interpolate(background, kTextMix);
    TBUIColor const lineColor = text.Interpolate(background, kLineMix);

    painter.SetFont(font);
    painter.SetColor(background);
    (void)painter.FillRect(TBRect(0.0f, 0.0f, w, h));
    // From the first column to the last: a line's end pixel lies on its end point.
    float const end = w - 1.0f;
    painter.SetColor(lineColor);
    (void)painter.DrawLine(TBPoint2(0.0f, middle), TBPoint2(end, middle), 1.0f);
    painter.SetColor(lineColor.Interpolate(background, kEdgeMix));
    (void)painter.DrawLine(TBPoint2(0.0f, middle + kLineReach), TBPoint2(end, middle + kLineReach), 1.0f);
    (void)painter.DrawLine(TBPoint2(0.0f, middle - kLineReach), TBPoint2(end, middle - kLineReach), 1.0f);

    Time const* selected = nullptr;
    Time const* hovered = nullptr;
    R<TBUIImage> const ordinary(&Picture(0));
    for (i32 i = 0; i < m_marks.GetCount(); i++)
    {
        Time const& mark = m_marks[i];
        bool const isHovered = !m_hoverTime.IsNull() && mark.time == m_hoverTime;
        bool const isSelected = !m_selectedTime.IsNull() && mark.time == m_selectedTime;
        if (isSelected && !selected)
            selected = &mark;
        if (isHovered && !hovered)
            hovered = &mark;
        // Ordinary marks show an empty label box, as their labels are not drawn.
        if (!isHovered && !isSelected)
            _PaintMark(painter, mark, ordinary, middle, box, nullptr);
    }
    if (selected)
        _PaintMark(painter, *selected, R<TBUIImage>(&Picture(1)), middle, box, &labelColor);
    if (hovered)
    {
        painter.SetFont(underlined);
        _PaintMark(painter, *hovered, R<TBUIImage>(&Picture(2)), middle, box, &labelColor);
    }
}
