// A picture control with a background colour of its own: the background (when not transparent),
// then the effect picture, or the picture when no effect picture is set, stretched in full, fitted,
// filled or by segments. The caller keeps the pictures it sets.
#pragma once

#include "TBTList.h"
#include "TBUIImage.h"
#include "TBUIPControl.h"
#include "TBUIPainter.h"

class TBUIPEffectImage : public TBUIPControl
{
    TB_CLASS(TBUIPEffectImage, TBUIPControl)
public:
    enum : i32
    {
        StretchFull = 0,
        StretchAspectRatio = 1,
        StretchSegments = 2,
        StretchFill = 3,
    };

    TBUIPEffectImage(TBString const& name, R<TBWUIContainer> const& parent);

    // The size of the picture drawn; 0 x 0 without one.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // The control's attributes, then "Stretch", "Stretch-Cols" and "Stretch-Rows". 1 when the
    // control's part fails, the stretch text is malformed or a segment list does not parse.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;

    // "Full", "AspectRatio" or "Fit", "Fill", or four integers "left,top,right,bottom" for nine
    // slices of the picture; anything else fails with "SetStretch.MalformedExpression".
    [[nodiscard]] u32 SetStretch(TBString const& text);
    // 0, 1 and 3 as they are; anything else is Segments.
    void SetStretchMode(i32 mode);
    // Segments from the picture's present size; nothing without a picture.
    void SetNineSlice(i32 left, i32 top, i32 right, i32 bottom);
    void SetImage(R<TBUIImage> const& image);
    void SetEffectImage(R<TBUIImage> const& image);
    // Drawn under the picture unless fully transparent (the default).
    void SetFillColor(TBUIColor const& color);

    i32 GetStretchMode() const { return m_stretchMode; }
    TBUIColor const& GetFillColor() const { return m_fillColor; }
    TBTList<TBUIPainter::Stretch> const& GetColumns() const { return m_columns; }
    TBTList<TBUIPainter::Stretch> const& GetRows() const { return m_rows; }
    // The effect picture when set, else the picture.
    R<TBUIImage> GetPicture() const;

private:
    TBUIColor m_fillColor;
    R<TBUIImage> m_image;
    R<TBUIImage> m_effectImage;
    i32 m_stretchMode;
    TBTList<TBUIPainter::Stretch> m_columns;
    TBTList<TBUIPainter::Stretch> m_rows;
};
