/*
 * A scroll bar painted as one stretched thumb picture, with no arrows or page areas. GetThumbRect
 * turns the range and position into a rectangle in the bar's own coordinates. Paint publishes that
 * rectangle as the thumb part and then draws the picture into it, swapping axes for a vertical
 * bar.
 */
#include "TBUIPBMScrollBar.h"
#include "TBUIPBMSkin.h"
#include "TBUIPImage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kEndBorder = 5.0f;
constexpr float kSideBorder = 4.0f;
} // namespace

constexpr char16_t TBUIPBMScrollBar::kVerticalImage[];
constexpr char16_t TBUIPBMScrollBar::kHorizontalImage[];

TBVector2 TBUIPBMScrollBar::GetMinSize()
{
    // When all the content is visible the bar asks for no room at all.
    if (GetVisibleLength() >= GetContentLength())
        return TBVector2();
    TBVector2 const image = TBUIPImage::GetCachedImageSize(IsVertical() ? kVerticalImage : kHorizontalImage);
    float const thickness = IsVertical() ? image.x : image.y;
    return TBVector2(thickness, thickness);
}

TBRect TBUIPBMScrollBar::GetThumbRect()
{
    float const content = GetContentLength();
    float const visible = GetVisibleLength();
    if (visible >= content || content == 0.0f)
        return TBRect::Empty();
    TBRect const& rect = GetRect();
    bool const vertical = IsVertical();
    float const length = vertical ? rect.GetHeight() : rect.GetWidth();
    float const thickness = vertical ? rect.GetWidth() : rect.GetHeight();
    float const thumb = GetThumbLength(length);
    // The position runs from 0 to content - visible and is scaled to the room the thumb leaves.
    // With length 100, thumb 25, content 400, visible 100 and position 150, start is 75 * 150 /
    // 300 = 37.5, and the thumb covers 37 to 62 after rounding down. The early return above keeps
    // the divisor positive.
    float const start = (length - thumb) * GetPosition() / (content - visible);
    float const from = std::floor(start);
    float const to = std::floor(start + thumb);
    float const across = std::floor(thickness);
    return vertical ? TBRect(0.0f, from, across, to) : TBRect(from, 0.0f, to, across);
}

void TBUIPBMScrollBar::Paint(TBUIPainter& painter)
{
    TBRect const thumb = GetThumbRect();
    // No arrows and no pages: a click on the track moves nothing, and the drag measures the whole
    // length.
    SetPartRect(PartFirstArrow, TBRect::Empty());
    SetPartRect(PartPageBefore, TBRect::Empty());
    SetPartRect(PartPageAfter, TBRect::Empty());
    SetPartRect(PartSecondArrow, TBRect::Empty());
    SetPartRect(PartThumb, thumb);
    // The parts are set before this return, so a bar with nothing to scroll also drops its old
    // thumb rectangle.
    if (!thumb)
        return;
    TBUIPainter::Stretch along[3] = {{kEndBorder, 0.0f}, {0.0f, 1.0f}, {kEndBorder, 0.0f}};
    TBUIPainter::Stretch across[3] = {{kSideBorder, 0.0f}, {0.0f, 1.0f}, {kSideBorder, 0.0f}};
    bool const vertical = IsVertical();
    TBString const image = vertical ? kVerticalImage : kHorizontalImage;
    TBVector2 const size = TBUIPImage::GetCachedImageSize(image);
    along[1].fixed = (vertical ? size.y : size.x) - 2.0f * kEndBorder;
    across[1].fixed = (vertical ? size.x : size.y) - 2.0f * kSideBorder;
    // DrawStretched takes the horizontal slices first, so the slices along the bar go second when
    // it is vertical.
    if (vertical)
        (void)TBUIPBMSkin::DrawStretched(painter, image, thumb, across, along);
    else
        (void)TBUIPBMSkin::DrawStretched(painter, image, thumb, along, across);
}
