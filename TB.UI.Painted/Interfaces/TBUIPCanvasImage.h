// A pixel buffer shown in a widget: centred when smaller than the widget, cut at the scroll
// offsets when larger, with two scroll bars kept in step with the offsets when both are set. It
// owns a worker queue of one thread for whoever renders into the buffer.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBThreadQueue.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIPControl.h"

class TBTimerEvent;
class TBUIPScrollBar;

class TBUIPCanvasImage : public TBUIPControl
{
    TB_CLASS(TBUIPCanvasImage, TBUIPControl)
public:
    // The queue's name; the system's thread names keep only its first 15 bytes.
    static constexpr char16_t kQueueName[] = u"TBUIPCanvasImage";

    // Starts the queue's one worker.
    TBUIPCanvasImage(TBString const& name, R<TBWUIContainer> const& parent);
    // Drops the pending jobs before the queue goes.
    ~TBUIPCanvasImage() override;

    static TBEvent EventProgress();
    static TBEvent EventRedraw();

    // The source's size; (0, 0) without a source.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // The bars' ranges and positions follow the size, then the offsets are pulled back inside
    // the source.
    void OnRectChanged() override;
    void Paint(TBUIPainter& painter) override;

    // A copy of the pixels shown and the source picture that bounds the scrolling and gives the
    // size (observed, not owned); both describe the same picture. 1 when the copy fails.
    [[nodiscard]] u32 SetPixels(TBUIImageData const& pixels, R<TBUIImageData> const& source);
    TBUIImageData const& GetPixels() const { return m_pixels; }
    R<TBUIImageData> const& GetSource() const { return m_source; }
    // Pulled back inside the source as on a resize; the bars follow.
    void SetOffsets(float x, float y);
    float GetScrollX() const { return m_scrollX; }
    float GetScrollY() const { return m_scrollY; }
    // Observed, not owned; they follow only when both are set.
    void SetScrollBars(R<TBUIPScrollBar> const& horizontal, R<TBUIPScrollBar> const& vertical);
    // The fill behind the buffer; a transparent one draws nothing.
    void SetFillColor(TBUIColor const& color);
    TBUIColor const& GetFillColor() const { return m_fillColor; }
    bool IsDirty() const { return m_dirty != 0; }
    TBThreadQueue& GetQueue() { return *m_queue; }

private:
    // The offsets inside the source for the widget's size.
    void _ClampOffsets();
    void _UpdateBars();
    // Posts Redraw and redraws.
    void _OnRedrawTimer(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    TBUIImageData m_pixels;
    TBUIColor m_fillColor;
    TBObjectDeleteHandler<TBTimerEvent> m_redrawTimer;
    u32 m_dirty;
    float m_scrollX;
    float m_scrollY;
    R<TBUIPScrollBar> m_horizontalBar;
    R<TBUIPScrollBar> m_verticalBar;
    R<TBUIImageData> m_source;
    // The block shown, kept between paints so that a paint allocates nothing.
    TBUIImage m_block;
    TBObjectDeleteHandler<TBThreadQueue> m_queue;
};
