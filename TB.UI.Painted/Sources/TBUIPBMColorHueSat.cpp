/*
 * Draws a hue and saturation disk with a ball on the current colour, and turns drags into a new
 * colour. Paint has BuildDisk fill two images, one for the enabled and one for the disabled state,
 * draws one of them and puts the ball where GetBallCentre maps the stored hue and saturation.
 * OnDrag runs that mapping backwards, from a position to an angle and a distance. Coordinates are
 * scaled by half the width and half the height, so a non-square widget gets an ellipse. BuildDisk
 * and OnDrag must snap to the same block grid.
 */
#include "TBUIPBMColorHueSat.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMinSide = 250.0f;
constexpr float kPi = 3.14159265f;
constexpr float kDegrees = 180.0f / kPi;
// The disabled copy keeps only the top bit of each alpha: 0 or 128.
constexpr u32 kDisabledAlphaMask = 0x80FFFFFFu;
constexpr int kMaxSide = 16384;

// The widget's side as whole pixels, 0 below one (NaN included).
int WholePixels(float side)
{
    // The comparison is negated because NaN fails it and so takes this exit too. The cap below
    // keeps the conversion to int in range; 250.7 gives 250.
    if (!(side >= 1.0f))
        return 0;
    return side > float(kMaxSide) ? kMaxSide : int(side);
}

// The centre of the 10-pixel block the coordinate lies in.
float BlockCentre(float v)
{
    return v - std::fmod(v, float(TBUIPBMColorHueSat::kBlock)) + float(TBUIPBMColorHueSat::kBlock) / 2.0f;
}
} // namespace

constexpr char16_t TBUIPBMColorHueSat::kBallImage[];

TBVector2 TBUIPBMColorHueSat::GetMinSize()
{
    return TBVector2(kMinSide, kMinSide);
}

void TBUIPBMColorHueSat::BuildDisk(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    R<TBUIImage> const wheel = GetWheelImage();
    R<TBUIImage> const disabled = GetDisabledWheelImage();
    TBVector2 const size{float(width), float(height)};
    // Both images are created at the same size, so the wheel's size answers for the pair, and an
    // unchanged size skips the pixel loop.
    if (wheel->GetSize() == size)
        return;
    if (wheel->Create(size) || disabled->Create(size))
    {
        (void)wheel->Free();
        (void)disabled->Free();
        return;
    }
    float const halfW = float(width) / 2.0f;
    float const halfH = float(height) / 2.0f;
    float const softness = (halfW + halfH) * 0.5f;
    TBUIColor* on = wheel->GetData().GetPixels();
    TBUIColor* off = disabled->GetData().GetPixels();
    for (int y = 0; y < height; y++)
    {
        // A whole block takes its centre's position: with blocks of 10, height 250 and y = 37 the
        // centre is 35, so ny is (35 - 125) / 125 = -0.72.
        float const ny = (float((y / kBlock) * kBlock + kBlock / 2) - halfH) / halfH;
        for (int x = 0; x < width; x++)
        {
            float const nx = (float((x / kBlock) * kBlock + kBlock / 2) - halfW) / halfW;
            float const r = std::sqrt(nx * nx + ny * ny);
            TBUIColor pixel(0u);
            if (r <= 1.0f)
            {
                float const hue = TBVector2(nx, ny).GetAngle() * kDegrees;
                // Lightness falls from 1 (white) at the centre to 0.5 (the full hue) at the rim.
                float const lightness = 1.0f - 0.5f * std::sin(r * kPi / 2.0f);
                // At 250 by 250 softness is 125, so alpha stays 1 up to r = 0.992 and reaches 0 at
                // r = 1, a fade of about one pixel.
                float const alpha = std::min(1.0f, (1.0f - r) * softness);
                pixel = TBUIColor::FromHSL(alpha, hue, r, lightness);
            }
            size_t const at = size_t(y) * size_t(width) + size_t(x);
            on[at] = pixel;
            off[at] = TBUIColor(pixel.GetValue() & kDisabledAlphaMask);
        }
    }
}

TBPoint2 TBUIPBMColorHueSat::GetBallCentre()
{
    TBRect const& rect = GetRect();
    float const halfW = rect.GetWidth() / 2.0f;
    float const halfH = rect.GetHeight() / 2.0f;
    float const a = GetHue() * kPi / 180.0f;
    return TBPoint2(halfW + std::cos(a) * halfW * GetSaturation(),
                    halfH + std::sin(a) * halfH * GetSaturation());
}

void TBUIPBMColorHueSat::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    int const width = WholePixels(rect.GetWidth());
    int const height = WholePixels(rect.GetHeight());
    // Below one pixel there is no disk to compute (the half sides would divide by nothing).
    if (width == 0 || height == 0)
        return;
    BuildDisk(width, height);
    (void)painter.DrawImage(IsEnabled() ? GetWheelImage() : GetDisabledWheelImage(), TBPoint2(0.0f, 0.0f));
    R<TBUIImage> const ball = TBUIPImage::GetCachedImage(kBallImage);
    if (!ball)
        return;
    TBVector2 const size = ball->GetSize();
    TBPoint2 const centre = GetBallCentre();
    // The whole ball inside the disk's square, which clips the painting: at the rim it moves
    // inward by up to half its size.
    auto inside = [](float at, float extent, float side)
    { return side >= extent ? std::min(std::max(at, 0.0f), side - extent) : at; };
    (void)painter.DrawImage(ball, TBPoint2(inside(centre.x - size.x / 2.0f, size.x, rect.GetWidth()),
                                           inside(centre.y - size.y / 2.0f, size.y, rect.GetHeight())));
}

void TBUIPBMColorHueSat::OnDrag(TBPoint2 const& start, TBVector2 const& delta)
{
    TBRect const& rect = GetRect();
    // The same limit as in Paint; it also keeps the divisions by the half sides away from zero.
    if (WholePixels(rect.GetWidth()) == 0 || WholePixels(rect.GetHeight()) == 0)
        return;
    float const halfW = rect.GetWidth() / 2.0f;
    float const halfH = rect.GetHeight() / 2.0f;
    // Snapping to the block centre before converting picks the colour of the painted block, not
    // one between two blocks.
    float const nx = (BlockCentre(start.x + delta.x) - halfW) / halfW;
    float const ny = (BlockCentre(start.y + delta.y) - halfH) / halfH;
    float const hue = TBVector2(nx, ny).GetAngle() * kDegrees;
    // Beyond the rim the saturation stays at 1 while the hue still follows the angle, so a drag
    // may leave the disk.
    float const saturation = std::min(1.0f, std::sqrt(nx * nx + ny * ny));
    if (!std::isfinite(hue) || !std::isfinite(saturation))
        return;
    SetHueSaturation(hue, saturation);
    Post(EventDrag(), R<TBObject>(), true);
    RequestRedraw();
}
