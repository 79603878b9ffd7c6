// The painted control that shows one picture: named by a URL and fetched through the image cache,
// at once or in the background, or handed over in memory. Five stretch modes (the whole
// rectangle, an aspect-preserving fit, segments, an aspect-preserving fill, the natural size),
// quarter turns, a global alpha, a hover picture, a reflection under a fitted picture and a
// placeholder while nothing is available.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBTList.h"
#include "TBUIImage.h"
#include "TBUIPControl.h"
#include "TBUIPainter.h"

class TBUIPImage : public TBUIPControl
{
    TB_CLASS(TBUIPImage, TBUIPControl)
public:
    enum : i32
    {
        StretchFull = 0,
        StretchAspectRatio = 1,
        StretchSegments = 2,
        StretchFill = 3,
        StretchNone = 4,
    };

    // Listens to the image cache's loads.
    TBUIPImage(TBString const& name, R<TBWUIContainer> const& parent);
    // Deletes an owned in-memory picture.
    ~TBUIPImage() override;

    // The image cache's picture for a URL, loaded at once; null without a record when the URL
    // is empty or does not load. Painting asks through it.
    static R<TBUIImage> GetCachedImage(TBString const& url);
    // Its size the same way; (0, 0) when unknown.
    static TBVector2 GetCachedImageSize(TBString const& url);

    // Segments: the fixed sizes; otherwise the size given in advance, else the picture's
    // (turned by a quarter in AspectRatio mode with an odd rotation).
    TBVector2 GetMinSize() override;
    // AspectRatio and Fill: scaled down to the width; otherwise the natural size.
    TBVector2 GetMinSize(float width) override;
    // "Async", "Image", "ImageURL", "ImageOverURL", "Reflexion", "Stretch", "Rotate",
    // "Stretch-Cols", "Stretch-Rows", "Pickable", "Clickable", "Alpha", "Width", "Height",
    // "Placeholder", "Align" after the control's attributes; 1 when the control's part or a
    // segment list fails.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnEnter() override;
    void OnLeave() override;
    // Pressed, Released and Drag are only announced.
    void OnPressed(TBPoint2 const& point) override;
    void OnReleased(TBPoint2 const& point) override;
    // Only a clickable picture handles clicks.
    void OnClick(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;
    // Only a pickable picture is hit.
    bool HitTest(TBPoint2 const& point) override;
    TBString GetDumpText() override;
    // 255 draws the picture as it is; another value scales every pixel's alpha by it / 256.
    virtual void SetAlpha(i32 alpha);

    // A text "location;width,height" gives the size in advance and loads in the background.
    // An equal location changes nothing. A size part that is not two numbers fails with
    // "SetImageURL.InvalidURL" (the location is taken all the same).
    [[nodiscard]] u32 SetImageURL(TBString const& text);
    // A name without "tbcm://" is an application resource ("#" + name).
    [[nodiscard]] u32 SetImage(TBString const& name);
    void SetImageOverURL(TBString const& url);
    // "Full", "AspectRatio" or "Fit", "Fill", "None", or four integers "left,top,right,bottom"
    // for nine slices; anything else fails with "SetStretch.MalformedExpression".
    [[nodiscard]] u32 SetStretch(TBString const& text);
    // 0, 1, 3, 4 as they are; anything else is Segments.
    void SetStretchMode(i32 mode);
    // Segments from the picture's present size; a zero margin adds no segment.
    void SetNineSlice(i32 left, i32 top, i32 right, i32 bottom);
    // -1 for a side takes the picture's.
    void SetSize(i32 width, i32 height);
    void SetReflexion(i32 rows);
    // The first widget that sets it loads the placeholder picture into the cache at once.
    void SetPlaceholder(bool placeholder);
    void SetPlaceholderURL(TBString const& url);
    // A picture made in memory, shown while no URL is set; owned: deleted when replaced and
    // with the widget. The URL is cleared.
    void SetInMemoryImage(R<TBUIImage> const& image, bool owned);
    void SetRotate(i32 quarterTurns);
    void SetAlign(i32 align);
    void SetPickable(bool pickable) { m_pickable = pickable ? 1 : 0; }
    void SetClickable(bool clickable) { m_clickable = clickable ? 1 : 0; }

    // The URL's picture from the cache (asked with the async flag), else the in-memory one.
    // A picture on its way sets pending.
    R<TBUIImage> GetImage();
    // The size the same way; (0, 0) while unknown.
    TBVector2 GetImageSize();

    i32 GetStretchMode() const { return m_stretchMode; }
    TBTList<TBUIPainter::Stretch> const& GetColumns() const { return m_columns; }
    TBTList<TBUIPainter::Stretch> const& GetRows() const { return m_rows; }
    TBString const& GetImageURL() const { return m_url; }
    TBString const& GetPlaceholderURL() const { return m_placeholderUrl; }
    bool IsPending() const { return m_pending != 0; }
    bool IsAsync() const { return m_async != 0; }
    i32 GetAlpha() const { return m_alpha; }
    i32 GetAlign() const { return m_align; }
    bool IsPickable() const { return m_pickable != 0; }
    bool IsClickable() const { return m_clickable != 0; }
    // Whether an alpha other than 255 is set.
    bool IsAlphaOn() const { return m_alphaOn != 0; }

    // A picture that is there with at least one pixel.
    static bool HasPixels(R<TBUIImage> const& image);
    // A stretch text: "Full", "AspectRatio" or "Fit", "Fill", "None" (when allowed) give their
    // mode; four integers "left,top,right,bottom" give Segments and the slices; anything else
    // fails with "SetStretch.MalformedExpression".
    [[nodiscard]] static u32 ParseStretch(TBString const& text, bool allowNone, i32& mode, i32 (&slices)[4]);
    // Nine slices of a picture of that size: a zero margin adds no segment, and a picture
    // smaller than its margins stretches nothing in the middle.
    static void MakeNineSlice(TBVector2 const& size, i32 const (&slices)[4],
                              TBTList<TBUIPainter::Stretch>& columns, TBTList<TBUIPainter::Stretch>& rows);
    // A layout's "Stretch-Cols" and "Stretch-Rows": each one present replaces its list and sets
    // present. 1 with the parser's record for a list that does not parse.
    [[nodiscard]] static u32 ReadSegmentLists(TBXmlDom const& element, TBTList<TBUIPainter::Stretch>& columns,
                                              TBTList<TBUIPainter::Stretch>& rows, bool& present);
    // A new picture with every pixel's alpha scaled by alpha / 256; null when it cannot be made.
    static TBUIImage* MakeAlphaCopy(TBUIImage& picture, i32 alpha);

protected:
    // The cache's picture of a URL, asked with the async flag; a picture on its way sets
    // pending, so that the next background load redraws.
    R<TBUIImage> GetURLImage(TBString const& url);
    // Draws a picture into the widget's rectangle by the stretch mode, as Paint draws the
    // widget's own. Only a turned picture turns, and only a picture with a base reflects (the
    // reflection is made from the base).
    void DrawPicture(TBUIPainter& painter, R<TBUIImage> const& picture, R<TBUIImage> const& base,
                     bool turned);

private:
    // Asks the pending picture again after any background load.
    void _OnImageLoaded(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _DropInMemoryImage();
    // The faded copy of base, made again when base is another picture or has changed.
    R<TBUIImage> _AlphaCopy(R<TBUIImage> const& base);
    R<TBUIImage> _ReflectionCopy(R<TBUIImage> const& base);
    void _PaintAspectRatio(TBUIPainter& painter, R<TBUIImage> const& picture, R<TBUIImage> const& base,
                           bool turned);
    void _PaintNone(TBUIPainter& painter, R<TBUIImage> const& picture);
    // The size given in advance, each missing side taken from the picture.
    TBVector2 _GivenOrPictureSize();

    i32 m_stretchMode;
    u32 m_ownsImage;
    u32 m_pickable;
    u32 m_clickable;
    u32 m_async;
    u32 m_placeholder;
    i32 m_reflexion;
    R<TBUIImage> m_image;
    TBObjectDeleteHandler<TBUIImage> m_reflectionImage;
    TBObjectDeleteHandler<TBUIImage> m_alphaImage;
    // What the derived copies were made from: the picture and its change count.
    R<TBUIImage> m_reflectionSource;
    u32 m_reflectionChanges;
    R<TBUIImage> m_alphaSource;
    u32 m_alphaChanges;
    TBTList<TBUIPainter::Stretch> m_columns;
    TBTList<TBUIPainter::Stretch> m_rows;
    TBString m_url;
    TBString m_overUrl;
    TBString m_placeholderUrl;
    u32 m_alphaOn;
    i32 m_alpha;
    i32 m_width;
    i32 m_height;
    i32 m_align;
    i32 m_rotate;
    u32 m_pending;
    u32 m_loadedHandler;
};
