// The abstract drawing interface of widgets and the text engine: a current font, colour,
// transform and clip, and drawing operations that a concrete painter implements. So far it
// holds what text drawing needs: the colour, the visibility test, measuring, image and line
// drawing, and the initial state.
#pragma once

#include "TBObjectRefBase.h"
#include "TBRect.h"
#include "TBTransform2.h"
#include "TBUIColor.h"
#include "TBUIFont.h"
#include "TBUIFontMeasurer.h"
#include "TBVector2.h"

class TBUIImage;

class TBUIPainter : public TBUIFontMeasurer
{
    TB_CLASS(TBUIPainter, TBUIFontMeasurer)
public:
    TBUIPainter();
    ~TBUIPainter() override;

    // Through the glyph engine.
    [[nodiscard]] u32 MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size) override;
    // Draws the source rectangle of the image into the destination rectangle, tinted by the
    // colour.
    virtual u32 DrawImage(R<TBUIImage> const& image, TBRect const& source, TBRect const& dest, int mode,
                          TBUIColor const& color) = 0;
    virtual u32 DrawLine(TBPoint2 const& from, TBPoint2 const& to, float width) = 0;
    virtual int OnTransformChanged() { return 0; }
    virtual int OnClipChanged() { return 0; }
    virtual int OnColorChanged() { return 0; }
    // The drawable area in device pixels.
    virtual TBRect GetBounds() = 0;

    // Nothing happens for the current colour.
    void SetColor(TBUIColor const& color);
    TBUIColor const& GetColor() const { return m_color; }
    TBTransform2 const& GetTransform() const { return m_transform; }
    TBRect const& GetClip() const { return m_clip; }
    // The bounding rectangle of the rectangle under the transform meets the clip.
    bool IsRectVisible(TBRect const& rect) const;
    // The initial state: identity, the clip is the bounds; 1 when a change hook fails.
    u32 ApplyState();

private:
    TBUIFont m_font;
    TBVector2 m_pixelSize;
    TBTransform2 m_transform;
    TBUIColor m_color;
    TBRect m_clip;
};
