// The 32-bit pixel buffer behind every image: rows from the top without gaps, pixels
// TBUIColor words 0xAARRGGBB in host order, straight alpha. Transfers, sampling and the
// polygon and line rasterisers work on it; drawing never fails and never writes outside
// the buffer, whatever the coordinates (NaN and huge values included).
#pragma once

#include "TBObject.h"
#include "TBPoint2.h"
#include "TBRect.h"
#include "TBTList.h"
#include "TBTransform2.h"
#include "TBUIColor.h"
#include "TBVector2.h"

class TBStream;
class TBUIImage;

class TBUIImageData : public TBObject
{
    TB_CLASS(TBUIImageData, TBObject)
public:
    // Transfer modes: copy replaces the destination pixels, any other mode blends.
    static constexpr int kModeCopy = 0;
    static constexpr int kModeBlend = 1;
    // Opaque white as a tint means no tint; transparent white stands for a pixel outside
    // the image when sampling.
    static constexpr u32 kNoTint = 0xFFFFFFFFu;
    static constexpr u32 kOutside = 0x00FFFFFFu;

    TBUIImageData();
    ~TBUIImageData() override;
    TBUIImageData(TBUIImageData const&) = delete;
    TBUIImageData& operator=(TBUIImageData const&) = delete;

    void Free();
    // Frees, then allocates width x height pixels, not cleared. A side <= 0 leaves the
    // buffer empty (result 0). Fails with "TBUIImageData.Create.Failed", buffer empty.
    [[nodiscard]] u32 Create(int width, int height);
    // Copying from itself does nothing; fails only when the allocation fails.
    [[nodiscard]] u32 CopyFrom(TBUIImageData const& source);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    TBVector2 GetSize() const;
    TBUIColor* GetPixels() { return m_pixels; }
    TBUIColor const* GetPixels() const { return m_pixels; }
    // Transparent black.
    u32 Clear();

    // Save formats: PNG, or JPEG at quality 0.8, 0.95 and 0.5 (any other value: 0.8).
    static constexpr int kFormatPNG = 0;
    static constexpr int kFormatJPEG = 1;
    static constexpr int kFormatJPEGHigh = 2;
    static constexpr int kFormatJPEGLow = 3;

    // Reads an image in a format known by its first bytes (PNG, JPEG); "Load.UnknownFormat"
    // otherwise. The pixels are freed first, so a failed load leaves the buffer empty.
    [[nodiscard]] u32 Load(TBStream& stream);
    [[nodiscard]] u32 LoadResource(TBString const& name);
    [[nodiscard]] u32 LoadFile(TBString const& path);
    [[nodiscard]] u32 Save(TBStream& stream, int format) const;

    // PNG through libpng: 8- and 16-bit images of every colour type, interlaced or not, become
    // 0xAARRGGBB (16-bit samples give their high byte). Rows decode with the global lock
    // released. A failed read leaves the buffer empty.
    [[nodiscard]] u32 LoadPNG(TBStream& stream);
    // An 8-bit RGBA PNG, rows unfiltered.
    [[nodiscard]] u32 SavePNG(TBStream& stream) const;
    // Through the JPEG format object; none is registered, so both report "NotSupported".
    [[nodiscard]] u32 LoadJPEG(TBStream& stream);
    [[nodiscard]] u32 SaveJPEG(TBStream& stream, float quality) const;

    // Pixels exchanged with an image through its own copy operations.
    [[nodiscard]] u32 CopyTo(TBUIImage& image) const;
    [[nodiscard]] u32 CopyFrom(TBUIImage const& image);

    // Copies a w x h block 1:1 from (sx, sy) of the source to (dx, dy), trimmed to the
    // clip (limited to this buffer) and to the source. Mode and tint as the class says.
    u32 BitBltUnscaled(TBUIImageData const& source, int dx, int dy, int sx, int sy, int w, int h, int mode,
                       TBUIColor const& color, TBRect const* clip);
    // Draws the source rectangle into the destination rectangle: unscaled (tinted) when
    // the sizes nearly agree, else scaled bilinearly in per-row jobs (no tint).
    u32 BitBlt(TBUIImageData const& source, TBRect const& sourceRect, TBRect const& destRect, int mode,
               TBUIColor const& color, TBRect const* clip);
    // Tests turn the scaled transfer's row-wise path off (on by default) to compare it with
    // the pixel-by-pixel one, which a buffer drawn onto itself always takes.
    static void UseRowPathsForTesting(bool on);
    // Tests turn the 256-bit vectors of the scaled row path and of blended rows off and on (on
    // where the processor has them); true when they are in use.
    static bool UseWideVectorsForTesting(bool on);
    // Replaces b by the part of b that corresponds to the part p of a.
    static void MapSubRect(TBRect const& a, TBRect const& p, TBRect& b);
    // Bilinear sample with pixel centres at integer coordinates; outside reads as
    // transparent white.
    TBUIColor GetPixelBilinear(float x, float y) const;

    // Append the pieces separated by whole rows (columns) of the split colour.
    u32 GetRowSplits(TBUIColor const& color, TBTList<TBRect>& pieces) const;
    u32 GetColumnSplits(TBUIColor const& color, TBTList<TBRect>& pieces) const;

    // Rasterisers: points in device pixels, a polygon closes itself, even-odd rule.
    u32 FillPolygon(TBUIColor const& color, TBPoint2 const* points, int count, TBRect const* clip,
                    bool antialias);
    // Fills with the tiled pattern; the transform maps device pixels to pattern units
    // (one unit is one repetition).
    u32 FillPolygonPattern(TBUIImageData const& pattern, TBTransform2 const& texture, TBPoint2 const* points,
                           int count, TBRect const* clip, bool antialias);
    // The tiled, interpolated colour at a point in pattern units.
    TBUIColor GetPatternPixel(float u, float v) const;
    // One-pixel integer polyline; a segment's end point belongs to the next segment.
    u32 DrawLines(TBUIColor const& color, TBPoint2 const* points, int count, TBRect const* clip);
    // Anti-aliased one-pixel polyline, each segment on its own.
    u32 DrawLinesAA(TBUIColor const& color, TBPoint2 const* points, int count, TBRect const* clip);

private:
    struct Bounds
    {
        int left, top, right, bottom;
    };
    // The clip as whole pixels, limited to this buffer; (0, 0, width, height) without one.
    Bounds _ClipBounds(TBRect const* clip) const;
    u32 _FillPolygon(TBUIColor const& color, TBUIImageData const* pattern, TBTransform2 const* texture,
                     TBPoint2 const* points, int count, TBRect const* clip, bool antialias);

    int m_width;
    int m_height;
    TBUIColor* m_pixels;
};
