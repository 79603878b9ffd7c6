// The thumbnail access of the toolkit: thumbnails of 192 x 108 of local files, made at once,
// and of downloads and application resources, made on the loader's worker and kept as PNG
// files named by the variant digest of the source's bytes in the "Thumbnails" folder of the
// application-data folder, so that the same bytes under another URL are not decoded again.
#pragma once

#include "TBFilePath.h"
#include "TBUIThumbnailAccess.h"

class TBUIThumbnailAccessBasics : public TBUIThumbnailAccess
{
    TB_CLASS(TBUIThumbnailAccessBasics, TBUIThumbnailAccess)
public:
    static constexpr int kThumbnailWidth = 192;
    static constexpr int kThumbnailHeight = 108;
    // A source is read into memory once, to be digested and decoded; larger ones fail.
    static constexpr u32 kMaxSourceBytes = 256u << 20;

    TBUIThumbnailAccessBasics();
    ~TBUIThumbnailAccessBasics() override;

    // "http://", "https://", "file://" and "#".
    [[nodiscard]] u32 GetProtocols(TBTList<TBString>& protocols) override;
    // The image becomes 192 x 108, transparent where the fitted picture leaves room. A cache
    // file that does not load fails with its record and is removed, so that the next request
    // makes it again.
    [[nodiscard]] u32 MakeThumbnail(TBString const& protocol, TBString const& path, TBString const& type,
                                    TBUIImageData& image) override;
    // "file://" is ready at once, the others are made on the worker; a protocol that this
    // access does not serve fails with "_IsThumbnailReady.UnsupportedProtocol".
    [[nodiscard]] u32 IsThumbnailReady(TBString const& protocol, TBString const& path, TBString const& type,
                                       u32& ready) override;

    // The "Thumbnails" folder of the application-data folder.
    static TBFilePath GetCacheFolder();
};
