/*
 * Implements an item browser with its own details geometry, label font and frame colour. The line
 * height is derived from the font and the padding, so changing either goes through
 * _UpdateLineHeight. SetViewMode combines that height with the gap into the cell geometry, and
 * Paint draws background, items and frame in that order.
 */
#include "TBUIPBMItemBrowser.h"
#include "TBUIPLabel.h"
#include "TBUIPainter.h"

#include <cmath>

namespace
{
constexpr char16_t kLabelLevel[] = u"20";
constexpr float kDetailsGapX = 14.0f;
constexpr float kDetailsGapY = 4.0f;
constexpr float kDetailsCellWidth = 200.0f;
} // namespace

TBUIPBMItemBrowser::TBUIPBMItemBrowser(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPItemBrowser(name, parent), m_labelLevel(kLabelLevel), m_frameColor(0u), m_linePadding(0.0f),
      m_detailsGap(kDetailsGapX, kDetailsGapY)
{
    m_shiny = false;
    _UpdateLineHeight();
}

TBUIPBMItemBrowser::~TBUIPBMItemBrowser() = default;

TBUIFont TBUIPBMItemBrowser::GetLabelFont()
{
    return GetStyleFont(TBUIPLabel::StyleKeys::kLevelClass + m_labelLevel, TBUIPLabel::StyleKeys::kFont);
}

void TBUIPBMItemBrowser::_UpdateLineHeight()
{
    // Rounded down to whole pixels: text 17.6 high with a padding of 2 gives 19. The combo's popup
    // repeats this formula to size its window, so the two must change together.
    SetLineHeight(std::floor(MeasureTextOrGlyphs(GetLabelFont(), u"0").y + m_linePadding));
}

TBVector2 TBUIPBMItemBrowser::GetMinSize()
{
    return m_minSize;
}

void TBUIPBMItemBrowser::SetLabelLevel(TBString const& level)
{
    m_labelLevel = level;
    _UpdateLineHeight();
}

void TBUIPBMItemBrowser::SetLinePadding(float padding)
{
    m_linePadding = padding;
    _UpdateLineHeight();
}

// Only stores the gap. It takes effect when SetViewMode next enters the details mode, so set it
// before that call.
void TBUIPBMItemBrowser::SetDetailsGap(TBVector2 const& gap)
{
    m_detailsGap = gap;
}

void TBUIPBMItemBrowser::SetFrameColor(TBUIColor const& color)
{
    if (color == m_frameColor)
        return;
    m_frameColor = color;
    RequestRedraw();
}

u32 TBUIPBMItemBrowser::SetViewMode(int mode)
{
    if (mode != kModeDetails)
        return TBUIPItemBrowser::SetViewMode(mode);
    // Choosing the details mode again does nothing, not even pick up a changed gap.
    if (mode == m_viewMode)
        return 0;
    m_viewMode = mode;
    SetGeometry(TBVector2(kDetailsCellWidth, GetLineHeight()), m_detailsGap);
    Refresh(true);
    return 0;
}

void TBUIPBMItemBrowser::Paint(TBUIPainter& painter)
{
    EnsureItemView();
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    // One pixel short on both axes, so the right and bottom lines of the frame fall inside the
    // clip.
    TBRect const outline(0.0f, 0.0f, w - 1.0f, h - 1.0f);
    (void)painter.PushClip(TBRect(0.0f, 0.0f, w, h));
    painter.SetFont(GetLabelFont());
    if (m_borderVisible)
    {
        painter.SetColor(GetViewColor());
        (void)painter.FillRect(outline);
    }
    BeginPaint();
    if (m_viewMode == kModeDetails)
        PaintDetails(painter);
    else if (m_viewMode == kModeThumbnails)
        PaintThumbnails(painter);
    // The frame is drawn after the items so that rows reaching the edge do not cover it.
    if (m_borderVisible)
    {
        painter.SetColor(m_frameColor);
        (void)painter.DrawRect(outline);
    }
    (void)painter.Pop();
}
