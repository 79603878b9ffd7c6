/*
 * Draws one picture across the control with a marker line on it, and turns horizontal drags into a
 * position. In clamped mode the marker moves over a fixed picture; in cycling mode the picture
 * wraps around beneath a marker fixed in the middle. OnDragStart records the position that OnDrag
 * then offsets, so it has to run first. OnDrag posts the drag event, while SetPosition changes the
 * position silently.
 */
#include "TBUIPSliderImage.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <cmath>

namespace
{
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr u32 kMarkerHalo = 0x80FFFFFFu;
constexpr u32 kMarkerLine = 0xFF000000u;
constexpr int kImageMode = 1;
} // namespace

TBUIPSliderImage::TBUIPSliderImage(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_clamped(1), m_position(0.0f), m_dragStart(0.0f)
{
}

TBUIPSliderImage::~TBUIPSliderImage() = default;

TBVector2 TBUIPSliderImage::GetMinSize()
{
    return m_image.GetSize();
}

// A picture that cannot be opened or loaded is no error here: the result is still 0.
u32 TBUIPSliderImage::Init(TBXmlDom const& element)
{
    int found = 0;
    TBString const& cycling = element.attributes.Get(u"cycling", found);
    if (found)
        SetCycling(cycling == u"true");
    TBString const& url = element.attributes.Get(u"image", found);
    if (found)
    {
        TBObjectDeleteHandler<TBStream> stream;
        if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()) == 0 && m_image.Load(*stream) == 0)
        {
            InvalidateLayout();
            RequestRedraw();
        }
    }
    return 0;
}

void TBUIPSliderImage::SetCycling(bool cycling)
{
    u32 const clamped = cycling ? 0 : 1;
    if (clamped == m_clamped)
        return;
    m_clamped = clamped;
    RequestRedraw();
}

// Stores the value as given; the clamping and wrapping are done in OnDrag.
void TBUIPSliderImage::SetPosition(float position)
{
    m_position = position;
    RequestRedraw();
}

void TBUIPSliderImage::OnLeave()
{
    TBUIPControl::OnLeave();
}

void TBUIPSliderImage::OnMoveOver(TBPoint2 const& point)
{
    TBUIPWidget::OnMoveOver(point);
}

void TBUIPSliderImage::OnDragStart(TBPoint2 const& point)
{
    m_dragStart = m_position;
    TBUIPControl::OnDragStart(point);
}

void TBUIPSliderImage::OnDragEnd(TBPoint2 const& start, TBVector2 const& delta)
{
    TBUIPControl::OnDragEnd(start, delta);
}

// Offsets the position held at the drag's start, not the last one, so rounding does not build up.
// With a width of 200, a start of 0.25 and a delta of 50, the position becomes 0.5.
void TBUIPSliderImage::OnDrag(TBPoint2 const&, TBVector2 const& delta)
{
    float const width = GetRect().GetWidth();
    float position = width > 0.0f ? m_dragStart + delta.x / width : m_dragStart;
    if (!std::isfinite(position))
        position = 0.0f;
    // In cycling mode 2.3 loses ceil(1.3) = 2 and becomes 0.3, while -1.25 gains 2 and becomes
    // 0.75.
    if (m_clamped)
        position = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
    else
    {
        // Whole turns at once (a long drag must not loop once per width), into 0 .. 1 with
        // both ends kept.
        if (position > 1.0f)
            position -= std::ceil(position - 1.0f);
        else if (position < 0.0f)
            position += std::ceil(-position);
    }
    m_position = position;
    RequestRedraw();
    Post(EventDrag(), R<TBObject>(), true);
}

void TBUIPSliderImage::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    R<TBUIImage> const image(&m_image);
    TBVector2 const size = m_image.GetSize();
    TBRect const source(0.0f, 0.0f, size.x, size.y);
    TBUIColor const white(kOpaqueWhite);
    (void)painter.PushClip(TBRect(0.0f, 0.0f, w, h));
    float marker = 0.0f;
    if (m_clamped)
    {
        marker = std::floor(m_position * w);
        (void)painter.DrawImage(image, source, TBRect(0.0f, 0.0f, w, h), kImageMode, white);
    }
    else
    {
        marker = std::floor(w * 0.5f);
        // Two copies side by side cover the width. With w = 200 and a position of 0.75, x is 250,
        // then 50 after the wrap, so the copies span -150 to 50 and 50 to 250.
        float x = std::floor((0.5f + m_position) * w);
        if (x > w)
            x -= w;
        (void)painter.DrawImage(image, source, TBRect(x - w, 0.0f, x, h), kImageMode, white);
        (void)painter.DrawImage(image, source, TBRect(x, 0.0f, x + w, h), kImageMode, white);
    }
    // The halo goes first, or it would cover the line: a marker at 50 has its halo from 49 to 52
    // and its line from 50 to 51.
    painter.SetColor(TBUIColor(kMarkerHalo));
    (void)painter.FillRect(TBRect(marker - 1.0f, 0.0f, marker + 2.0f, h));
    painter.SetColor(TBUIColor(kMarkerLine));
    (void)painter.FillRect(TBRect(marker, 0.0f, marker + 1.0f, h));
    (void)painter.Pop();
}
