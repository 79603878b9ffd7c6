// The software painter: every drawing operation of the painter interface done on a target
// pixel buffer. Axis-aligned work takes the fast paths (block transfers, 32-bit row fills,
// per-row jobs); rotated or mirrored work fills polygons and samples images through the
// inverse transform. Without a target it draws nothing and serves as a font measurer.
#pragma once

#include "TBObjectRefBase.h"
#include "TBUIImageData.h"
#include "TBUIPainter.h"

class TBUIImage;

class TBUIPainterGDI_TB : public TBUIPainter
{
    TB_CLASS(TBUIPainterGDI_TB, TBUIPainter)
public:
    // Draws into one process-wide 100 x 100 scratch buffer (made cleared on first use).
    TBUIPainterGDI_TB();
    // Draws into the image's pixels; a null image leaves the painter without a target.
    explicit TBUIPainterGDI_TB(R<TBUIImage> const& image);
    ~TBUIPainterGDI_TB() override;

    u32 FillRect(TBRect const& rect) override;
    u32 DrawRect(TBRect const& rect) override;
    // Always blends: the mode is not used. Rotated or mirrored images are sampled through
    // the inverse transform; a transform without one draws nothing.
    u32 DrawImage(R<TBUIImage> const& image, TBRect const& source, TBRect const& dest, int mode,
                  TBUIColor const& color) override;
    using TBUIPainter::DrawImage;
    u32 DrawLine(TBPoint2 const& from, TBPoint2 const& to, float width) override;
    // A width below about one device pixel draws an anti-aliased hairline; thicker lines are
    // filled outlines with mitred (up to a right angle) or bevelled joints and square-cut ends.
    u32 DrawPolyline(TBPoint2 const* points, int count, float width) override;
    u32 FillPolygon(TBPoint2 const* points, int count) override;
    u32 FillTriangles(TBPoint2 const* points, int count, int const* indices, int indexCount) override;
    u32 FillGradientVertical(TBRect const& rect, TBUIColor const& top, TBUIColor const& bottom) override;
    u32 FillGradientHorizontal(TBRect const& rect, TBUIColor const& left, TBUIColor const& right) override;
    u32 SetMode(int mode) override;
    u32 Clear(TBUIColor const& color) override;
    int OnTransformChanged() override;
    TBRect GetBounds() override;

    // Blends a w x h coverage mask (one byte a pixel, rows pitch bytes apart) with its top-left
    // corner at the point, as DrawImage draws an opaque white image of that alpha tinted by the
    // colour: the glyphs of the text engine. False, drawing nothing, under a transform that
    // turns or scales.
    bool DrawMask(u8 const* mask, int pitch, int w, int h, TBPoint2 const& at, TBUIColor const& color);

    int GetMode() const { return m_mode; }
    bool IsRotated() const { return m_rotated != 0; }
    bool IsMirrored() const { return m_mirrored != 0; }
    bool IsUniformScale() const { return m_uniformScale != 0; }

private:
    // The target with pixels, or null.
    TBUIImageData* _Target() const;
    // The target of a gradient and its device rectangle from the two mapped corners, whole
    // and clipped; null when nothing of it can be drawn.
    TBUIImageData* _GradientTarget(TBRect const& rect, TBRect& whole, TBRect& clipped) const;
    u32 _FillPoints(TBPoint2 const* points, int count, int const* indices, int indexCount, bool antialias);

    int m_mode;
    R<TBUIImageData> m_target;
    int m_rotated;
    int m_mirrored;
    int m_uniformScale;
};
