/*
 * Keeps a list of timed text entries and paints them newest first, each on one row of equal
 * height. Add and Clear change the list, then give its new total height to the attached scroll bar
 * and ask for a redraw. Scrolling comes back from the bar: wheel input is handed to it, and its
 * drag handler reads its position into m_scrollOffset, which Paint subtracts from the position of
 * every row.
 */
#include "TBUIPMessageLog.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"

#include <cmath>

namespace
{
constexpr char16_t kStyleName[] = u"messagelog";
constexpr int kDefaultFont = 1;
constexpr float kMinWidth = 100.0f;
constexpr float kMinLines = 4.0f;
constexpr float kTextInset = 4.0f;
constexpr float kOutlineMix = 0.5f;
constexpr int kAlignLeftCentred = 1;
} // namespace

TBUIPMessageLog::TBUIPMessageLog(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_lineHeight(0.0f), m_scrollOffset(0.0f), m_scrollBarDrag(0)
{
    // Every row has the height of this one measured letter; the minimum size, the scroll range and
    // the row positions all build on it.
    m_lineHeight = MeasureTextOrGlyphs(TBUIStyle::GetDefaultFont(kDefaultFont), u"X").y;
}

TBUIPMessageLog::~TBUIPMessageLog()
{
    // The connection names this object as its target, so a bar that is still there must drop it
    // before the log goes.
    if (!!m_scrollBar)
        m_scrollBar->Disconnect(m_scrollBarDrag);
}

TBVector2 TBUIPMessageLog::GetMinSize()
{
    return TBVector2(kMinWidth, kMinLines * m_lineHeight);
}

TBString TBUIPMessageLog::GetStyleName()
{
    return kStyleName;
}

void TBUIPMessageLog::OnRectChanged()
{
    _UpdateRange();
    TBUIPControl::OnRectChanged();
}

void TBUIPMessageLog::_UpdateRange()
{
    // The bar compares the whole list with the visible part: 50 entries of height 16 give a range
    // of 800 against, say, 200. Whatever changes the entry count, the rectangle or the bar has to
    // come through here.
    if (!!m_scrollBar)
        m_scrollBar->SetRange(float(m_messages.GetCount()) * m_lineHeight, GetRect().GetHeight());
}

u32 TBUIPMessageLog::SetScrollBar(R<TBUIPScrollBar> const& scrollBar)
{
    TBUIPScrollBar::Attach(m_scrollBar, m_scrollBarDrag, scrollBar, this, &TBUIPMessageLog::_OnScrollBarDrag);
    _UpdateRange();
    return 0;
}

void TBUIPMessageLog::_OnScrollBarDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!!m_scrollBar)
        SetScrollOffset(m_scrollBar->GetPosition());
}

void TBUIPMessageLog::OnWheel(TBPoint2 const& point, float delta)
{
    if (!!m_scrollBar)
        m_scrollBar->OnWheel(point, delta);
}

void TBUIPMessageLog::Add(TBTime const& time, TBString const& text)
{
    m_messages.Add(Item{time, text});
    _UpdateRange();
    RequestRedraw();
}

void TBUIPMessageLog::Clear()
{
    m_messages.RemoveAll();
    _UpdateRange();
    RequestRedraw();
}

void TBUIPMessageLog::SetScrollOffset(float offset)
{
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    RequestRedraw();
}

TBString TBUIPMessageLog::FormatLine(Item const& item)
{
    TBString text = item.text;
    // The glyph layout breaks at a line break even without wrapping: one entry, one line.
    text.Replace(u'\r', u' ');
    text.Replace(u'\n', u' ');
    return item.time.ToDisplayString() + u" - " + text;
}

void TBUIPMessageLog::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    TBUIColor const background = GetBackgroundColor();
    TBUIColor const text = GetTextColor();
    painter.SetColor(background);
    (void)painter.FillRect(TBRect(0.0f, 0.0f, w, h));
    painter.SetColor(text.Interpolate(background, kOutlineMix));
    (void)painter.DrawRect(TBRect(0.0f, 0.0f, w - 1.0f, h - 1.0f));
    painter.SetFont(TBUIStyle::GetDefaultFont(kDefaultFont));
    (void)painter.PushClip(TBRect(0.0f, 0.0f, w, h));
    painter.SetColor(text);

    // Entry k from the newest sits at k line heights less the offset; those wholly above the
    // top are skipped, so a long log paints in the time of one screenful.
    i32 const count = m_messages.GetCount();
    i32 first = 0;
    if (m_lineHeight > 0.0f && m_scrollOffset > 0.0f)
    {
        // Starts one row early, which leaves room for rounding. With a row height of 16 and an
        // offset of 100, floor(6.25) - 1 gives 5: row 5 spans -20 to -4 and fails the visibility
        // test below, and row 6 at -4 is the first one drawn.
        double const skipped = std::floor(double(m_scrollOffset) / double(m_lineHeight)) - 1.0;
        first = skipped <= 0.0 ? 0 : skipped >= double(count) ? count : i32(skipped);
    }
    for (i32 k = first; k < count; k++)
    {
        float const y = float(double(k) * double(m_lineHeight) - double(m_scrollOffset));
        // As k grows y never falls, so the first row at or below the bottom edge ends the loop.
        // The negated test also ends it when y is NaN.
        if (!(y < h))
            break;
        if (painter.IsRectVisible(TBRect(kTextInset, y, w - kTextInset, y + m_lineHeight)))
            (void)painter.DrawText(FormatLine(m_messages[count - 1 - k]),
                                   TBRect(kTextInset, y, w - kTextInset, y + m_lineHeight), kAlignLeftCentred,
                                   0);
    }
    (void)painter.Pop();
}
