/*
 * Draws a row of vertical bars whose widths are shares of the widget's own width. SetBars stores
 * the list and asks for a redraw; Paint sums the list, scales it to the current rectangle and
 * fills from left to right in two alternating style colours.
 */
#include "TBUIPBarCode.h"
#include "TBUIPainter.h"

namespace
{
using Keys = TBUIPBarCode::StyleKeys;
constexpr float kMinWidth = 32.0f;
constexpr float kMinHeight = 16.0f;
} // namespace

TBUIPBarCode::TBUIPBarCode(TBString const& name, R<TBWUIContainer> const& parent) : TBUIPWidget(name, parent)
{
}

TBUIPBarCode::~TBUIPBarCode() = default;

TBVector2 TBUIPBarCode::GetMinSize()
{
    return TBVector2(kMinWidth, kMinHeight);
}

u32 TBUIPBarCode::Init(TBXmlDom const&)
{
    return 0;
}

void TBUIPBarCode::SetBars(TBTList<i32> const& bars)
{
    m_bars = bars;
    RequestRedraw();
}

void TBUIPBarCode::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    if (!painter.IsRectVisible(TBRect(0.0f, 0.0f, w, h)))
        return;
    TBUIColor const foreground = GetStyleColor(Keys::kBarCodeClass, Keys::kForegroundColor);
    TBUIColor const background = GetStyleColor(Keys::kBarCodeClass, Keys::kBackgroundColor);
    // In 64 bits: widths near the 32-bit limit must not wrap the sum round to a positive one.
    i64 sum = 0;
    for (i32 i = 0; i < m_bars.GetCount(); i++)
        sum += m_bars[i];
    // Also catches an empty list, which would otherwise divide by zero below.
    if (sum <= 0)
        return;
    // Bars of 1, 2 and 1 in a width of 100 give a unit of 25 and right edges at 25, 75 and 100.
    float const unit = w / float(sum);
    float x = 0.0f;
    for (i32 i = 0; i < m_bars.GetCount(); i++)
    {
        float const right = x + float(m_bars[i]) * unit;
        painter.SetColor(i % 2 == 0 ? foreground : background);
        (void)painter.FillRect(TBRect(x, 0.0f, right, h));
        x = right;
    }
}
