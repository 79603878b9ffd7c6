// The thumbnail factory of pictures: the picture fitted into the thumbnail, centred, keeping
// its aspect ratio. Types "PNG", "JPG", "BMP" and "GIF"; the reader decodes by signature.
#pragma once

#include "TBUIThumbnailFactory.h"

class TBUIThumbnailImages : public TBUIThumbnailFactory
{
    TB_CLASS(TBUIThumbnailImages, TBUIThumbnailFactory)
public:
    TBUIThumbnailImages();
    ~TBUIThumbnailImages() override;

    [[nodiscard]] u32 GetTypes(TBTList<TBString>& types) override;
    // The stream must be a cursor stream ("CreateThumbnail.NotAStreamCursor").
    [[nodiscard]] u32 CreateThumbnail(TBString const& path, TBString const& type, TBStream* stream,
                                      TBUIImageData& image) override;

    // The whole picture scaled into the largest rectangle of its aspect that fits the image,
    // centred; the rest of the image stays as it was.
    static void DrawFitted(TBUIImageData const& picture, TBUIImageData& image);
};
