/*
 * A slider drawn from a bar picture and a ball picture. Init reads range, length and orientation
 * from the layout element. GetBallPosition maps the value to a point inside the control, and Paint
 * stretches the bar along the slider and puts the ball over it at that point.
 */
#include "TBUIPBMSlider.h"
#include "TBUIPBMSkin.h"
#include "TBUIPImage.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr float kBarEnd = 11.0f;
constexpr float kBarSide = 4.0f;
constexpr float kBallBorder = 4.0f;
} // namespace

constexpr char16_t TBUIPBMSlider::kBarImageH[];
constexpr char16_t TBUIPBMSlider::kBarImageV[];
constexpr char16_t TBUIPBMSlider::kBallImage[];

TBUIPBMSlider::TBUIPBMSlider(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPSlider(name, parent), m_barImageH(kBarImageH), m_barImageV(kBarImageV), m_ballImage(kBallImage)
{
}

TBUIPBMSlider::~TBUIPBMSlider()
{
}

u32 TBUIPBMSlider::Init(TBXmlDom const& element)
{
    // Calls the control's Init directly, not the slider base's, and reads the slider attributes
    // itself below.
    if (TBUIPControl::Init(element))
        return 1;
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    TBString const& low = attributes.Get(u"Range.Min", found);
    // A bound that is absent or empty keeps its current value, so a layout may give just one of
    // the two.
    float min = GetRangeMin();
    float max = GetRangeMax();
    if (found && !low.IsEmpty())
        min = low.ToFloat();
    TBString const& high = attributes.Get(u"Range.Max", found);
    if (found && !high.IsEmpty())
        max = high.ToFloat();
    SetRange(min, max);
    TBString const& minSize = attributes.Get(u"MinSize", found);
    if (found && !minSize.IsEmpty())
        SetMinLength(minSize.ToFloat());
    TBString const& orientation = attributes.Get(u"Orientation", found);
    // Only the exact text "Vertical" changes the orientation; any other value leaves it as it was.
    if (found && orientation == u"Vertical")
        SetVertical(true);
    return SetAttributes(attributes);
}

TBVector2 TBUIPBMSlider::GetMinSize()
{
    // Along the slider the bar picture sets the minimum; across it the thicker of bar and ball
    // does, so neither is cut.
    TBVector2 const ball = TBUIPImage::GetCachedImageSize(m_ballImage);
    if (IsVertical())
    {
        TBVector2 const bar = TBUIPImage::GetCachedImageSize(m_barImageV);
        return TBVector2(std::max(bar.x, ball.x), bar.y);
    }
    TBVector2 const bar = TBUIPImage::GetCachedImageSize(m_barImageH);
    return TBVector2(bar.x, std::max(bar.y, ball.y));
}

TBPoint2 TBUIPBMSlider::GetBallPosition()
{
    TBRect const& rect = GetRect();
    float const width = rect.GetWidth();
    float const height = rect.GetHeight();
    TBVector2 const ball = TBUIPImage::GetCachedImageSize(m_ballImage);
    float const span = GetRangeMax() - GetRangeMin();
    // The room to travel is the length less the thickness, not less the ball picture's size. A
    // horizontal slider of 200 by 20 has 180 to travel, so the value 25 in a range of 0 to 100
    // puts the ball at 45.
    float const travel = IsVertical() ? height - width : width - height;
    // An empty range or no room to travel: the ball stays at the start.
    float along = 0.0f;
    if (span > 0.0f && travel > 0.0f)
        along = (GetValue() - GetRangeMin()) * travel / span;
    // The ball is centred across the slider. In a vertical one the minimum is at the top and
    // larger values lie further down.
    if (IsVertical())
        return TBPoint2((width - ball.x) / 2.0f, along);
    return TBPoint2(along, (height - ball.y) / 2.0f);
}

void TBUIPBMSlider::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const width = rect.GetWidth();
    float const height = rect.GetHeight();
    if (IsVertical())
    {
        TBVector2 const bar = TBUIPImage::GetCachedImageSize(m_barImageV);
        // The bar keeps its picture's thickness and is centred; only its length follows the
        // control.
        float const x = (width - bar.x) / 2.0f;
        (void)TBUIPBMSkin::DrawBordered(painter, m_barImageV, TBRect(x, 0.0f, x + bar.x, height), kBarSide,
                                        kBarEnd);
    }
    else
    {
        TBVector2 const bar = TBUIPImage::GetCachedImageSize(m_barImageH);
        float const y = (height - bar.y) / 2.0f;
        (void)TBUIPBMSkin::DrawBordered(painter, m_barImageH, TBRect(0.0f, y, width, y + bar.y), kBarEnd,
                                        kBarSide);
    }
    // Drawn after the bar, so the ball lies on top. Its rectangle has the picture's own size, so
    // its middle slice is not stretched.
    TBVector2 const ball = TBUIPImage::GetCachedImageSize(m_ballImage);
    TBPoint2 const at = GetBallPosition();
    (void)TBUIPBMSkin::DrawBordered(painter, m_ballImage, TBRect(at.x, at.y, at.x + ball.x, at.y + ball.y),
                                    kBallBorder, kBallBorder);
}
