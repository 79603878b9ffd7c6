// Loading a thumbnail by URL: from the side file next to the document when there is one, else
// through the access that serves the URL.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBUIImageData;

class TBUIThumbnail
{
public:
    // The side file: the URL (with "?", "&" and "=" made "_" when it holds a "?") + "_th_" +
    // the type + ".png".
    static TBString GetCacheName(TBString const& url, TBString const& type);
    // The side file when it opens, else the access's thumbnail; a URL that no access serves is
    // tried again as "file://" + URL. Without any access: "Load.NoAccess" (the URL).
    [[nodiscard]] static u32 Load(TBString const& url, TBString const& type, TBUIImageData& image);
    // ready = 0, then the access's answer, with the same "file://" retry ("IsReady.NoAccess").
    [[nodiscard]] static u32 IsReady(TBString const& url, TBString const& type, u32& ready);
};
