/*
 * Gets a document's thumbnail from a side PNG named after the URL and type or, if that cannot be
 * opened, from the access that serves the URL's protocol. IsReady asks the access alone and does
 * not look for the side file.
 */
#include "TBUIThumbnail.h"

#include "TBError.h"
#include "TBObjectDeleteHandler.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBUIImageData.h"
#include "TBUIThumbnailAccess.h"

namespace
{
constexpr char16_t kFileProtocol[] = u"file://";

// The access for the URL, or for "file://" + URL when none serves it.
void FindWithRetry(TBString const& url, R<TBUIThumbnailAccess>& access, TBString& protocol, TBString& path)
{
    TBUIThumbnailAccess::Find(url, access, protocol, path);
    if (!access && !url.StartsWith(TBString(kFileProtocol)))
        TBUIThumbnailAccess::Find(TBString(kFileProtocol) + url, access, protocol, path);
}
} // namespace

TBString TBUIThumbnail::GetCacheName(TBString const& url, TBString const& type)
{
    TBString name = url;
    // "a?x=1&y=2" with type "PNG" becomes "a_x_1_y_2_th_PNG.png". Without a "?" the URL is left as
    // it is, even if it contains "&" or "=".
    if (name.Find(u'?') >= 0)
    {
        name.Replace(u'?', u'_');
        name.Replace(u'&', u'_');
        name.Replace(u'=', u'_');
    }
    return name + u"_th_" + type + u".png";
}

u32 TBUIThumbnail::Load(TBString const& url, TBString const& type, TBUIImageData& image)
{
    {
        TBObjectDeleteHandler<TBStream> stream;
        // Once the side file opens, its result is final: if it fails to decode, the access is not
        // tried.
        if (TBStreamAccess::OpenRead(GetCacheName(url, type), stream, R<TBStreamCallback>()) == 0)
            return image.Load(*stream.Get());
    }
    // Most documents have no side file: its failed open is no error of the load.
    TBError::GetCurrent().GetErrors().RemoveAll();
    R<TBUIThumbnailAccess> access;
    TBString protocol, path;
    FindWithRetry(url, access, protocol, path);
    if (!access)
    {
        TBError::Set(__FILE__, __LINE__, "Load.NoAccess") << url;
        return 1;
    }
    return access->MakeThumbnail(protocol, path, type, image);
}

u32 TBUIThumbnail::IsReady(TBString const& url, TBString const& type, u32& ready)
{
    // Set first, so that the caller reads 0 on the failure path as well.
    ready = 0;
    R<TBUIThumbnailAccess> access;
    TBString protocol, path;
    FindWithRetry(url, access, protocol, path);
    if (!access)
    {
        TBError::Set(__FILE__, __LINE__, "IsReady.NoAccess") << url;
        return 1;
    }
    return access->IsThumbnailReady(protocol, path, type, ready);
}
