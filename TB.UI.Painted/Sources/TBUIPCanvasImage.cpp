/*
 * Shows a window onto a pixel buffer, moved by two scroll offsets and centred where the buffer is
 * smaller than the widget. SetPixels copies the buffer and refers to a source, whose size sets the
 * minimum size and the scroll limits. Changed offsets pass through _ClampOffsets before
 * _UpdateBars hands them to the scroll bars, and Paint copies the visible part into m_block and
 * draws that. A timer handler posts the redraw event, and a queue with one worker is started with
 * the widget.
 */
#include "TBUIPCanvasImage.h"
#include "TBEventRegister.h"
#include "TBTimerEvent.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainter.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventProgress[] = u"TBUIPCanvasImage::Progress";
constexpr char16_t kEventRedraw[] = u"TBUIPCanvasImage::Redraw";
const TBEventRegister kRegisterProgress(u"TBUIPCanvasImage", u"Progress", TBEvent(kEventProgress));
const TBEventRegister kRegisterRedraw(u"TBUIPCanvasImage", u"Redraw", TBEvent(kEventRedraw));

constexpr u32 kTransparentWhite = 0x00FFFFFFu;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr int kWorkers = 1;
// Far beyond any picture: a size past it is taken as it before the conversion to int.
constexpr float kMaxSide = 1e8f;

// The negated test also sends NaN to 0, because NaN fails every ordered comparison; converting it
// to int would be undefined. 12.9 gives 12 and -3 gives 0.
int ToPixels(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value < kMaxSide ? int(value) : int(kMaxSide);
}
} // namespace

TBUIPCanvasImage::TBUIPCanvasImage(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_fillColor(kTransparentWhite), m_redrawTimer(new TBTimerEvent), m_dirty(0),
      m_scrollX(0.0f), m_scrollY(0.0f), m_queue(new TBThreadQueue(kQueueName, false))
{
    m_redrawTimer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPCanvasImage::_OnRedrawTimer,
                           R<TBObject>());
    (void)m_queue->Start(kWorkers, true); // a queue that cannot start leaves its record
}

TBUIPCanvasImage::~TBUIPCanvasImage()
{
    (void)m_queue->RemoveAll();
    // Deleted in the destructor's body, while the other members still exist.
    m_queue.Delete();
    (void)m_redrawTimer->Stop();
}

TBEvent TBUIPCanvasImage::EventProgress()
{
    return TBEvent(kEventProgress);
}

TBEvent TBUIPCanvasImage::EventRedraw()
{
    return TBEvent(kEventRedraw);
}

void TBUIPCanvasImage::_OnRedrawTimer(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Post(EventRedraw(), R<TBObject>(), true);
    RequestRedraw();
}

// Follows the source, as the scroll range does; the size of the copied buffer counts only in
// Paint.
TBVector2 TBUIPCanvasImage::GetMinSize()
{
    if (!m_source)
        return TBVector2(0.0f, 0.0f);
    return TBVector2(float(m_source->GetWidth()), float(m_source->GetHeight()));
}

// Gives 1 when the copy fails, leaving source, offsets and bars as they were. On success the
// offsets are clamped before the bars are updated, as a smaller source may have put them out of
// range.
u32 TBUIPCanvasImage::SetPixels(TBUIImageData const& pixels, R<TBUIImageData> const& source)
{
    if (m_pixels.CopyFrom(pixels))
        return 1;
    m_source = source;
    m_dirty = 1;
    _ClampOffsets();
    _UpdateBars();
    InvalidateLayout();
    RequestRedraw();
    return 0;
}

void TBUIPCanvasImage::SetOffsets(float x, float y)
{
    m_scrollX = x;
    m_scrollY = y;
    _ClampOffsets();
    _UpdateBars();
    RequestRedraw();
}

void TBUIPCanvasImage::SetScrollBars(R<TBUIPScrollBar> const& horizontal, R<TBUIPScrollBar> const& vertical)
{
    m_horizontalBar = horizontal;
    m_verticalBar = vertical;
    _UpdateBars();
}

void TBUIPCanvasImage::SetFillColor(TBUIColor const& color)
{
    m_fillColor = color;
    RequestRedraw();
}

void TBUIPCanvasImage::_ClampOffsets()
{
    TBRect const& rect = GetRect();
    float const sw = !m_source ? 0.0f : float(m_source->GetWidth());
    float const sh = !m_source ? 0.0f : float(m_source->GetHeight());
    // With a source 500 wide and a widget of 200, an offset of 400 becomes 300. With a source of
    // 100 it becomes -100, which the test for negatives raises to 0, so that test has to come
    // last.
    if (m_scrollX + rect.GetWidth() > sw)
        m_scrollX = sw - rect.GetWidth();
    if (m_scrollY + rect.GetHeight() > sh)
        m_scrollY = sh - rect.GetHeight();
    // NaN goes too.
    if (!(m_scrollX >= 0.0f))
        m_scrollX = 0.0f;
    if (!(m_scrollY >= 0.0f))
        m_scrollY = 0.0f;
}

void TBUIPCanvasImage::_UpdateBars()
{
    // The bars are driven as a pair: with one of them missing, neither is updated.
    if (!m_horizontalBar || !m_verticalBar)
        return;
    TBRect const& rect = GetRect();
    float const sw = !m_source ? 0.0f : float(m_source->GetWidth());
    float const sh = !m_source ? 0.0f : float(m_source->GetHeight());
    m_horizontalBar->SetRange(sw, rect.GetWidth());
    m_horizontalBar->SetPosition(m_scrollX);
    if (!m_verticalBar)
        return; // a handler of the first bar may have deleted the second
    m_verticalBar->SetRange(sh, rect.GetHeight());
    m_verticalBar->SetPosition(m_scrollY);
}

void TBUIPCanvasImage::OnRectChanged()
{
    TBUIPControl::OnRectChanged();
    // The bars get the offsets of the old size; then the offsets move inside the source.
    _UpdateBars();
    _ClampOffsets();
}

void TBUIPCanvasImage::Paint(TBUIPainter& painter)
{
    m_dirty = 0;
    TBRect const& rect = GetRect();
    // The top byte is the alpha. The initial fill colour has 0 there, so nothing is filled until
    // SetFillColor gives a colour that shows.
    if ((m_fillColor.GetValue() >> 24) != 0)
    {
        painter.SetColor(m_fillColor);
        (void)painter.FillRect(TBRect(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight()));
    }
    if (!m_source)
        return;
    int w = ToPixels(rect.GetWidth());
    int h = ToPixels(rect.GetHeight());
    int ox = 0;
    int oy = 0;
    int const bw = m_pixels.GetWidth();
    int const bh = m_pixels.GetHeight();
    // A widget 300 wide over a buffer of 200 copies 200 pixels and draws them from 50. When the
    // buffer is the larger one, the widget's width is copied and drawn from 0.
    if (w > bw)
    {
        ox = (w - bw) / 2;
        w = bw;
    }
    if (h > bh)
    {
        oy = (h - bh) / 2;
        h = bh;
    }
    if (w < 1 || h < 1)
        return;
    // The offsets are bounded by the source; the block is kept inside the buffer.
    int const sx = std::min(ToPixels(m_scrollX), bw - w);
    // With a buffer 200 high, 150 rows to show and an offset of 80, this gives 50; starting at 80
    // would read 30 rows past the end.
    int const sy = std::min(ToPixels(m_scrollY), bh - h);
    // The block is kept between paints and made again only when the visible size changes. If that
    // fails, just the fill is left on screen.
    if (m_block.GetData().GetWidth() != w || m_block.GetData().GetHeight() != h)
    {
        if (m_block.Create(TBVector2(float(w), float(h))))
            return;
    }
    (void)m_block.GetData().BitBltUnscaled(m_pixels, 0, 0, sx, sy, w, h, 0, TBUIColor(kOpaqueWhite), nullptr);
    (void)painter.DrawImage(R<TBUIImage>(&m_block), TBPoint2(float(ox), float(oy)));
}
