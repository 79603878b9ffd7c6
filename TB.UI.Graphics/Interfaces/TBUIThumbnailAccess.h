// Where the thumbnails of one kind of URL come from: an access serves the URL prefixes it
// names and makes the thumbnail of a document, or says whether it can make it at once.
// Accesses are made by class name once per process and looked up by prefix.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBUIImageData;

class TBUIThumbnailAccess : public TBObject
{
    TB_CLASS(TBUIThumbnailAccess, TBObject)
public:
    TBUIThumbnailAccess();
    ~TBUIThumbnailAccess() override;

    // Appends the URL prefixes that it serves.
    [[nodiscard]] virtual u32 GetProtocols(TBTList<TBString>& protocols) = 0;
    // Fills the image with the thumbnail of the document at protocol + path.
    [[nodiscard]] virtual u32 MakeThumbnail(TBString const& protocol, TBString const& path,
                                            TBString const& type, TBUIImageData& image) = 0;
    // ready = 1 when the thumbnail can be made at once.
    [[nodiscard]] virtual u32 IsThumbnailReady(TBString const& protocol, TBString const& path,
                                               TBString const& type, u32& ready) = 0;

    // A new access of the named class, or null.
    static TBUIThumbnailAccess* Create(TBString const& name);
    // Prefix to access, in registration order: every class of the class table, made once on
    // first use and kept for the process's life (an access whose protocols fail is dropped).
    static TBTDictionary<TBString, R<TBUIThumbnailAccess>>& GetAccesses();
    // The first prefix that the URL begins with gives the access, the protocol (the prefix) and
    // the path (the rest); without one the access is null.
    static void Find(TBString const& url, R<TBUIThumbnailAccess>& access, TBString& protocol, TBString& path);
};
