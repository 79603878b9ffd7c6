/*
 * Shows a picture over an optional fill colour, with an effect image that replaces the ordinary
 * one while it is set. Init reads the stretch mode and the segment lists from the layout element,
 * and the setters change the same state later and ask for a redraw. Both the minimum size and the
 * painting go through GetPicture, so layout and drawing agree on which picture counts. Parsing and
 * slicing are left to the static helpers of TBUIPImage.
 */
#include "TBUIPEffectImage.h"
#include "TBUIPImage.h"
#include "TBXmlDom.h"

namespace
{
constexpr u32 kTransparentWhite = 0x00FFFFFFu;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
} // namespace

TBUIPEffectImage::TBUIPEffectImage(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_fillColor(kTransparentWhite), m_stretchMode(StretchFull)
{
}

// The effect image wins while it is set; setting it to null brings the ordinary picture back, as
// m_image is kept.
R<TBUIImage> TBUIPEffectImage::GetPicture() const
{
    return !!m_effectImage ? m_effectImage : m_image;
}

TBVector2 TBUIPEffectImage::GetMinSize()
{
    R<TBUIImage> const picture = GetPicture();
    return !picture ? TBVector2(0.0f, 0.0f) : picture->GetSize();
}

u32 TBUIPEffectImage::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    TBString const& stretch = attributes.Get(u"Stretch", found);
    if (found && SetStretch(stretch))
        return 1;
    bool segments = false;
    // Read after Stretch, so an element with segments ends in segment mode whatever Stretch said.
    // Bad lists fail Init only after that switch.
    u32 const badSegments = TBUIPImage::ReadSegmentLists(element, m_columns, m_rows, segments);
    if (segments)
        SetStretchMode(StretchSegments);
    if (badSegments)
        return 1;
    return 0;
}

u32 TBUIPEffectImage::SetStretch(TBString const& text)
{
    i32 mode = m_stretchMode;
    i32 slices[4] = {};
    if (TBUIPImage::ParseStretch(text, false, mode, slices))
        return 1;
    if (mode == StretchSegments)
        SetNineSlice(slices[0], slices[1], slices[2], slices[3]);
    else
        SetStretchMode(mode);
    return 0;
}

void TBUIPEffectImage::SetStretchMode(i32 mode)
{
    // Any value outside the known modes is taken as segments, so Paint meets only the four modes.
    if (mode != StretchFull && mode != StretchAspectRatio && mode != StretchFill)
        mode = StretchSegments;
    if (mode == m_stretchMode)
        return;
    m_stretchMode = mode;
    RequestRedraw();
}

void TBUIPEffectImage::SetNineSlice(i32 left, i32 top, i32 right, i32 bottom)
{
    // Slices are worked out from the picture's size, so the picture must be set first; without
    // one, mode and lists stay as they are.
    R<TBUIImage> const picture = GetPicture();
    if (!picture)
        return;
    SetStretchMode(StretchSegments);
    i32 const slices[4] = {left, top, right, bottom};
    TBUIPImage::MakeNineSlice(picture->GetSize(), slices, m_columns, m_rows);
    // SetStretchMode asks for no redraw when the mode is already segments, yet the lists have
    // changed.
    RequestRedraw();
}

void TBUIPEffectImage::SetImage(R<TBUIImage> const& image)
{
    m_image = image;
    // The minimum size is the picture's size, so a new picture can move the layout as well.
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPEffectImage::SetEffectImage(R<TBUIImage> const& image)
{
    m_effectImage = image;
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPEffectImage::SetFillColor(TBUIColor const& color)
{
    m_fillColor = color;
    RequestRedraw();
}

void TBUIPEffectImage::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    TBRect const whole(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    if (m_fillColor.GetAlpha() != 0)
    {
        painter.SetColor(m_fillColor);
        (void)painter.FillRect(whole);
    }
    R<TBUIImage> const picture = GetPicture();
    if (!TBUIPImage::HasPixels(picture))
        return;
    TBVector2 const size = picture->GetSize();
    TBRect const source(0.0f, 0.0f, size.x, size.y);
    TBUIColor const tint(kOpaqueWhite);
    switch (m_stretchMode)
    {
    case StretchSegments:
        // Taking the address of element 0 needs at least one entry in each list.
        if (m_columns.GetCount() > 0 && m_rows.GetCount() > 0)
            (void)painter.DrawImageStretched(picture, whole, &m_columns[0], m_columns.GetCount(), &m_rows[0],
                                             m_rows.GetCount());
        break;
    case StretchFull:
        (void)painter.DrawImage(picture, source, whole, 0, tint);
        break;
    // Covering the widget can overrun it on one axis, hence the clip: a 100x50 picture covering
    // 200x200 becomes 400x200.
    case StretchFill:
        (void)painter.PushClip(whole);
        (void)painter.DrawImage(picture, source, whole.Align(whole.FillSize(size), TBAlignCenter), 1, tint);
        (void)painter.Pop();
        break;
    // StretchAspectRatio lands here: the whole picture is fitted inside and centred, so it needs
    // no clip.
    default:
        (void)painter.DrawImage(picture, source, whole.Align(whole.FitSize(size), TBAlignCenter), 1, tint);
        break;
    }
}
