/*
 * Wraps one TBUIImageData and counts changes to it in m_changes, which Free, Create, SetData and
 * Fill raise. Pixel work is passed on to m_data; the split methods cut the picture at lines of one
 * colour and return each part as an image of its own.
 */
#include "TBUIImage.h"

#include "TBError.h"
#include "TBFloatToInt.h"
#include "TBUIPixelMath.h"

TBUIImage::TBUIImage() : m_changes(0)
{
}

TBUIImage::~TBUIImage()
{
    Free();
}

u32 TBUIImage::Free()
{
    m_data.Free();
    m_changes++;
    return 0;
}

u32 TBUIImage::Load(TBStream& stream)
{
    return m_data.Load(stream);
}

u32 TBUIImage::LoadResource(TBString const& name)
{
    return m_data.LoadResource(name);
}

// Sides are truncated, so 10.9 gives 10. The counter rises in Free and again at the end: compare
// it for a difference, not for a step of one. After a failure the image is empty.
u32 TBUIImage::Create(TBVector2 const& size)
{
    Free();
    if (m_data.Create(TBTruncToInt(size.x), TBTruncToInt(size.y)))
        return 1;
    // Create leaves the new pixels unset, so they are zeroed before anyone reads them.
    m_data.Clear();
    m_changes++;
    return 0;
}

u32 TBUIImage::SetData(TBUIImageData const& data)
{
    // Freeing first would lose the pixels being set.
    if (&data == &m_data)
    {
        // The pixels may have been edited in place, so the call still counts as a change.
        m_changes++;
        return 0;
    }
    Free();
    if (m_data.CopyFrom(data))
        return 1;
    m_changes++;
    return 0;
}

u32 TBUIImage::CopyTo(TBUIImageData& data) const
{
    return data.CopyFrom(m_data);
}

u32 TBUIImage::Fill(TBUIColor const& color)
{
    // Only (0, 0) is refused; an image with one side 0 has no pixel to fill.
    if (m_data.GetWidth() == 0 && m_data.GetHeight() == 0)
    {
        TBError::Set(__FILE__, __LINE__, "Fill.NoImage");
        return 1;
    }
    m_changes++;
    // A fresh painter's clip is the whole image and its Clear does not blend: every pixel.
    TBUISetRun(m_data.GetPixels(), i64(m_data.GetWidth()) * i64(m_data.GetHeight()), color);
    return 0;
}

u32 TBUIImage::SplitVertically(TBUIColor const& color, TBTList<R<TBUIImage>>& pieces)
{
    return _Split(color, pieces, true);
}

u32 TBUIImage::SplitHorizontally(TBUIColor const& color, TBTList<R<TBUIImage>>& pieces)
{
    return _Split(color, pieces, false);
}

// Separator lines belong to no piece: with 10 rows and a separator at row 4, the pieces are rows 0
// to 3 and 5 to 9. Two adjoining separators yield an empty image between them. After a failure,
// pieces already added stay in the list.
u32 TBUIImage::_Split(TBUIColor const& color, TBTList<R<TBUIImage>>& pieces, bool rows)
{
    TBUIImageData source;
    if (source.CopyFrom(m_data))
        return 1;
    TBTList<TBRect> rects;
    if (rows)
        source.GetRowSplits(color, rects);
    else
        source.GetColumnSplits(color, rects);
    for (i32 i = 0; i < rects.GetCount(); i++)
    {
        TBRect const& r = rects[i];
        int const left = TBTruncToInt(r.left);
        int const top = TBTruncToInt(r.top);
        int const width = TBTruncToInt(r.GetWidth());
        int const height = TBTruncToInt(r.GetHeight());
        TBUIImageData piece;
        if (piece.Create(width, height))
            return 1;
        // Copy mode matters: the new piece's pixels are unset, and blending would read them.
        piece.BitBltUnscaled(source, 0, 0, left, top, width, height, TBUIImageData::kModeCopy,
                             TBUIColor(TBUIImageData::kNoTint), nullptr);
        TBUIImage* image = new TBUIImage();
        if (image->SetData(piece))
        {
            // No R holds the image yet, so it has to be deleted by hand.
            delete image;
            return 1;
        }
        pieces.Add(R<TBUIImage>(image));
    }
    return 0;
}
