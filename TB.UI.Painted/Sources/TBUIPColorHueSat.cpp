/*
 * Shows a colour wheel with the hue around it and the saturation growing from centre to rim, and a
 * marker at the current choice. Paint has _BuildImages redraw the enabled and disabled pictures
 * only when the size in whole pixels changes, then places the marker from hue and saturation.
 * OnDrag does the reverse, from pointer to hue and saturation. Drags post events, while
 * SetHueSaturation only stores and redraws.
 */
#include "TBUIPColorHueSat.h"
#include "TBUIPainter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMinSide = 120.0f;
constexpr float kPi = 3.14159265f;
constexpr float kDegrees = 180.0f / kPi;
// The disabled copy keeps only the top bit of each alpha: opaque turns half opaque, the faint
// rim transparent.
constexpr u32 kDisabledAlphaMask = 0x80FFFFFFu;
constexpr u32 kMarker = 0xFF000000u;
constexpr u32 kMarkerHover = 0xFFFFFFFFu;
// The hovered marker's outline runs from 2 pixels before its centre to 3 after it.
constexpr float kMarkerBefore = 2.0f;
constexpr float kMarkerAfter = 3.0f;

// The marker's centre along a side, moved inward where the whole marker would not fit.
float MarkerInside(float centre, float side)
{
    // With a side of 120 the centre is kept within 2 to 116. Sides below 6 cannot hold the marker,
    // and for them, as for NaN, the centre is returned unchanged.
    float const last = side - 1.0f - kMarkerAfter;
    if (!(last >= kMarkerBefore))
        return centre;
    return std::min(std::max(centre, kMarkerBefore), last);
}

// The widget's side as whole pixels, 0 for anything below one (NaN included).
int WholePixels(float side)
{
    if (!(side >= 1.0f))
        return 0;
    // The cap comes before the cast because converting a float beyond the range of int is
    // undefined; it also limits the size of the pictures.
    return side > 16384.0f ? 16384 : int(side);
}
} // namespace

TBUIPColorHueSat::TBUIPColorHueSat(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_hue(0.0f), m_saturation(0.0f), m_wheelImage(new TBUIImage),
      m_disabledWheelImage(new TBUIImage), m_builds(0)
{
}

TBUIPColorHueSat::~TBUIPColorHueSat()
{
}

TBVector2 TBUIPColorHueSat::GetMinSize()
{
    return TBVector2(kMinSide, kMinSide);
}

// The whole rectangle counts, including the corners outside the wheel, where a drag picks full
// saturation.
bool TBUIPColorHueSat::HitTest(TBPoint2 const& point)
{
    TBRect const& bounds = GetRect();
    return TBRect(0.0f, 0.0f, bounds.GetWidth(), bounds.GetHeight()).Contains(point);
}

void TBUIPColorHueSat::SetHueSaturation(float hue, float saturation)
{
    if (hue == m_hue && saturation == m_saturation)
        return;
    m_hue = hue;
    m_saturation = saturation;
    RequestRedraw();
}

void TBUIPColorHueSat::_BuildImages(int width, int height)
{
    TBVector2 const size{float(width), float(height)};
    // Both pictures are created and freed together, so the size of one stands for the pair.
    if (m_wheelImage->GetSize() == size)
        return;
    if (m_wheelImage->Create(size) || m_disabledWheelImage->Create(size))
    {
        (void)m_wheelImage->Free();
        (void)m_disabledWheelImage->Free();
        return;
    }
    m_builds++;
    float const cx = float(width) / 2.0f;
    float const cy = float(height) / 2.0f;
    // Half of k is the mean radius in pixels, which turns the relative distance to the rim into
    // pixels for the alpha below.
    float const k = cx + cy;
    TBUIColor* wheel = m_wheelImage->GetData().GetPixels();
    TBUIColor* disabled = m_disabledWheelImage->GetData().GetPixels();
    for (int y = 0; y < height; y++)
    {
        for (int x = 0; x < width; x++)
        {
            // Each axis is scaled by its own half side, so a widget that is not square gets an
            // ellipse.
            float const nx = (float(x) - cx) / cx;
            float const ny = (float(y) - cy) / cy;
            float const r = std::sqrt(nx * nx + ny * ny);
            TBUIColor pixel(0u);
            if (r <= 1.0f)
            {
                float const hue = TBVector2(nx, ny).GetAngle() * kDegrees;
                // The last pixel or so before the rim fades out to smooth the edge. At 120 x 120
                // the factor is 60, so r = 0.99 gives an alpha of 0.6.
                float const alpha = std::min(1.0f, (1.0f - r) * k * 0.5f);
                // Runs from 1 (white) in the centre to 0.5 (the pure hue) at the rim; r = 0.5
                // gives about 0.65.
                float const lightness = 1.0f - std::sin(r * kPi * 0.5f) * 0.5f;
                pixel = TBUIColor::FromHSL(alpha, hue, r, lightness);
            }
            size_t const at = size_t(y) * size_t(width) + size_t(x);
            wheel[at] = pixel;
            disabled[at] = TBUIColor(pixel.GetValue() & kDisabledAlphaMask);
        }
    }
}

void TBUIPColorHueSat::Paint(TBUIPainter& painter)
{
    TBRect const& bounds = GetRect();
    float const w = bounds.GetWidth();
    float const h = bounds.GetHeight();
    int const width = WholePixels(w);
    int const height = WholePixels(h);
    if (width == 0 || height == 0)
        return;
    _BuildImages(width, height);
    (void)painter.DrawImage(IsEnabled() ? GetWheelImage() : GetDisabledWheelImage(), TBPoint2(0.0f, 0.0f));

    // At 120 x 120, hue 90 with saturation 1 lands at (60, 120), and MarkerInside moves it up to
    // (60, 116).
    float const a = m_hue * kPi / 180.0f;
    // Whole inside the field, which clips the painting: at the rim the marker moves inward.
    float const px = MarkerInside(std::cos(a) * (w * 0.5f) * m_saturation + w * 0.5f, w);
    float const py = MarkerInside(std::sin(a) * (h * 0.5f) * m_saturation + h * 0.5f, h);
    painter.SetColor(TBUIColor(kMarker));
    (void)painter.DrawRect(TBRect(px - 1.0f, py - 1.0f, px + 2.0f, py + 2.0f));
    if (IsHovered())
    {
        painter.SetColor(TBUIColor(kMarkerHover));
        (void)painter.DrawRect(TBRect(px - 2.0f, py - 2.0f, px + 3.0f, py + 3.0f));
    }
}

void TBUIPColorHueSat::OnDragStart(TBPoint2 const&)
{
    Post(EventDragStart(), R<TBObject>(), true);
}

void TBUIPColorHueSat::OnDrag(TBPoint2 const& start, TBVector2 const& delta)
{
    TBRect const& bounds = GetRect();
    float const halfW = bounds.GetWidth() / 2.0f;
    float const halfH = bounds.GetHeight() / 2.0f;
    // Below one pixel the half sides would divide by (nearly) nothing.
    if (WholePixels(bounds.GetWidth()) == 0 || WholePixels(bounds.GetHeight()) == 0)
        return;
    float const nx = (start.x + delta.x - halfW) / halfW;
    float const ny = (start.y + delta.y - halfH) / halfH;
    float const hue = TBVector2(nx, ny).GetAngle() * kDegrees;
    // A pointer outside the wheel keeps its direction and counts as being on the rim.
    float const saturation = std::min(1.0f, std::sqrt(nx * nx + ny * ny));
    if (!std::isfinite(hue) || !std::isfinite(saturation))
        return;
    // Stored before the event is posted, so a handler reads the new choice.
    m_hue = hue;
    m_saturation = saturation;
    Post(EventDrag(), R<TBObject>(), true);
    RequestRedraw();
}

void TBUIPColorHueSat::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    Post(EventDragEnd(), R<TBObject>(), true);
}
