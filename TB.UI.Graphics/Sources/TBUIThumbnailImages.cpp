/*
 * Makes thumbnails of picture files by decoding the picture and drawing it centred into the
 * caller's image. That image must already have its final size, because the size is the drawing
 * target.
 */
#include "TBUIThumbnailImages.h"

#include "TBError.h"
#include "TBStreamCursor.h"
#include "TBUIImageData.h"

TBUIThumbnailImages::TBUIThumbnailImages()
{
}

TBUIThumbnailImages::~TBUIThumbnailImages()
{
}

u32 TBUIThumbnailImages::GetTypes(TBTList<TBString>& types)
{
    types.Add(TBString(u"PNG"));
    types.Add(TBString(u"JPG"));
    types.Add(TBString(u"BMP"));
    types.Add(TBString(u"GIF"));
    return 0;
}

u32 TBUIThumbnailImages::CreateThumbnail(TBString const& path, TBString const&, TBStream* stream,
                                         TBUIImageData& image)
{
    R<TBStreamCursor> cursor;
    // Leaves cursor null if the stream is null or of another kind; decoding needs a
    // TBStreamCursor.
    cursor.SafeSet(stream);
    if (!cursor)
    {
        TBError::Set(__FILE__, __LINE__, "CreateThumbnail.NotAStreamCursor") << path;
        return 1;
    }
    // Decoded into a separate object, so a failed load leaves the caller's image untouched.
    TBUIImageData picture;
    if (picture.Load(*cursor))
        return 1;
    DrawFitted(picture, image);
    return 0;
}

void TBUIThumbnailImages::DrawFitted(TBUIImageData const& picture, TBUIImageData& image)
{
    TBRect const target(0.0f, 0.0f, float(image.GetWidth()), float(image.GetHeight()));
    TBRect const placed = target.Align(target.FitSize(picture.GetSize()), TBAlignCenter);
    // The source rectangle spans the whole picture, so nothing is cropped; placed alone decides
    // the scale and position.
    image.BitBlt(picture, TBRect(0.0f, 0.0f, float(picture.GetWidth()), float(picture.GetHeight())), placed,
                 TBUIImageData::kModeCopy, TBUIColor(TBUIImageData::kNoTint), nullptr);
}
