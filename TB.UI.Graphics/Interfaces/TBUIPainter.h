// The abstract drawing interface of widgets, the SVG renderer and the text engine: a current
// font, colour, transform and clip, a stack of saved transform-and-clip states, and drawing
// operations that a concrete painter implements. It is also the measurer that widgets are
// handed. The clip lives in device pixels and only ever narrows.
#pragma once

#include "TBObjectRefBase.h"
#include "TBRect.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTransform2.h"
#include "TBUIColor.h"
#include "TBUIFont.h"
#include "TBUIFontMeasurer.h"
#include "TBVector2.h"

class TBUIImage;
class TBUIImageData;

class TBUIPainter : public TBUIFontMeasurer
{
    TB_CLASS(TBUIPainter, TBUIFontMeasurer)
public:
    // One saved state; the default is the identity with the empty rectangle.
    struct StackItem
    {
        StackItem() : clip(TBRect::Empty()) {}
        TBTransform2 transform;
        TBRect clip;
    };

    // One segment of a stretched image: a length in image pixels and a share of the extra room.
    struct Stretch
    {
        float fixed;
        float weight;

        // Pieces "fixed/weight" separated by ","; a piece of another form fails with
        // "Stretch.FromString.BadFormat" (argument: the piece), the pairs before it kept.
        [[nodiscard]] static u32 FromString(TBString const& text, TBTList<Stretch>& list);
    };

    TBUIPainter();
    ~TBUIPainter() override;

    // Through the glyph engine.
    [[nodiscard]] u32 MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size) override;
    virtual u32 FillRect(TBRect const& rect) = 0;
    // A one-pixel outline.
    virtual u32 DrawRect(TBRect const& rect) = 0;
    // Through the glyph engine at device resolution: a scaled transform draws with a scaled
    // font, not with scaled pixels. A non-zero flags value wraps lines.
    [[nodiscard]] virtual u32 DrawText(TBString const& text, TBRect const& rect, int alignment, int flags);
    // Draws the source rectangle of the image into the destination rectangle, tinted by the
    // colour.
    virtual u32 DrawImage(R<TBUIImage> const& image, TBRect const& source, TBRect const& dest, int mode,
                          TBUIColor const& color) = 0;
    virtual u32 DrawLine(TBPoint2 const& from, TBPoint2 const& to, float width) = 0;
    // Closed when the first and last points meet.
    virtual u32 DrawPolyline(TBPoint2 const* points, int count, float width) = 0;
    virtual u32 FillPolygon(TBPoint2 const* points, int count) = 0;
    // Each whole triple of indices is one triangle; a triple naming a point outside the points
    // is skipped.
    virtual u32 FillTriangles(TBPoint2 const* points, int count, int const* indices, int indexCount) = 0;
    virtual u32 FillGradientVertical(TBRect const& rect, TBUIColor const& top, TBUIColor const& bottom) = 0;
    virtual u32 FillGradientHorizontal(TBRect const& rect, TBUIColor const& left, TBUIColor const& right) = 0;
    virtual u32 SetMode(int mode) = 0;
    // Every pixel of the clip becomes the colour, unblended.
    virtual u32 Clear(TBUIColor const& color) = 0;
    // The size of one device pixel in current coordinates.
    virtual TBVector2 GetPixelSize() { return m_pixelSize; }
    // Hooks of the state changes; a non-zero result is a failure.
    virtual int OnTransformChanged() { return 0; }
    virtual int OnClipChanged() { return 0; }
    virtual int OnColorChanged() { return 0; }
    virtual int OnFontChanged() { return 0; }
    virtual int IsPixelSnapping() { return 1; }
    // The drawable area in device pixels.
    virtual TBRect GetBounds() = 0;

    // Nothing happens for the current colour without a pattern; a colour clears the pattern.
    void SetColor(TBUIColor const& color);
    TBUIColor const& GetColor() const { return m_color; }
    void SetFont(TBUIFont const& font);
    TBUIFont const& GetFont() const { return m_font; }
    [[nodiscard]] u32 MeasureText(TBString const& text, TBVector2& size);
    void SetBackgroundFlag(int flag) { m_background = flag; }

    TBTransform2 const& GetTransform() const { return m_transform; }
    TBRect const& GetClip() const { return m_clip; }
    // The bounding rectangle of the rectangle under the transform meets the clip; a
    // rectangle that maps to no finite place is never visible.
    bool IsRectVisible(TBRect const& rect) const;

    // The state stack. A push saves the top state (or the initial one) and changes the copy;
    // each returns 1 when a change hook fails. The pushed transform applies before the ones
    // pushed earlier.
    u32 PushTransform(TBTransform2 const& transform);
    u32 PushTranslation(TBVector2 const& offset);
    u32 PushClip(TBRect const& rect);
    // Nothing (0) on an empty stack.
    u32 Pop();
    int GetStackDepth() const { return m_stack.GetCount(); }
    // Makes the top saved state, or the initial one (identity, the clip is the bounds),
    // current and calls the transform and clip hooks.
    u32 ApplyState();

    // The fills take the pattern's pixels, tiled through the transform from device pixels to
    // pattern pixels, instead of the colour until the next SetColor. The URL is loaded
    // through the image cache when the pixels are asked for.
    void SetPattern(R<TBUIImage> const& image, TBTransform2 const& transform);
    void SetPatternURL(TBString const& url, TBTransform2 const& transform);
    TBTransform2 const& GetPatternTransform() const { return m_patternTransform; }
    bool HasPattern() const;
    // The pattern's pixels, or null.
    TBUIImageData const* GetPatternData();

    // A null image draws nothing; else the whole image at the point, untinted.
    u32 DrawImage(R<TBUIImage> const& image, TBPoint2 const& at);
    // The image cut into a grid of segments of their fixed sizes; the weights share out the
    // room left over in the rect (fixed sizes only when the weights add up to 0). Fixed sizes
    // below 0 count as 0, and no segment is drawn smaller than 0.
    u32 DrawImageStretched(R<TBUIImage> const& image, TBRect const& rect, Stretch const* horizontal,
                           int horizontalCount, Stretch const* vertical, int verticalCount);
    // The shadow one pixel down and right, then the text; the colour ends as the text colour.
    u32 DrawTextShadowed(TBString const& text, TBRect const& rect, TBUIColor const& color,
                         TBUIColor const& shadow, int alignment);
    // The text four times, one pixel off in each direction, in the current colour.
    u32 DrawTextOutline(TBString const& text, TBRect const& rect, int alignment);
    // A line of a, a gradient over the upper half, then a over the lower half; a null a draws
    // nothing.
    u32 FillGlossy(TBRect const& rect, TBUIColor const* a, TBUIColor const& b);
    u32 FillGlossy(TBRect const& rect, TBUIColor const& base);
    // Selected: the palette's selection colours; hover: a glossy fill of the base colour.
    u32 DrawHighlight(TBUIColor const& base, TBRect const& rect, bool selected, bool hover);

private:
    void _SaveState();

    TBUIFont m_font;
    int m_background;
    TBTList<StackItem> m_stack;
    TBVector2 m_pixelSize;
    TBTransform2 m_transform;
    TBUIColor m_color;
    TBRect m_clip;
    TBTransform2 m_patternTransform;
    R<TBUIImage> m_patternImage;
    TBString m_patternURL;
};
