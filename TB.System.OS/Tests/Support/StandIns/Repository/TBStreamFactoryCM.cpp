/*
 * Stands in for a stream factory where there is no repository to reach. GetProtocols still reports
 * the tbcm prefixes, while the operations on streams and folders go straight to NoRepository,
 * which raises an error and returns 1. Nothing is opened, written or looked up, and no state is
 * kept between calls.
 */
#include "TBStreamFactoryCM.h"

#include "TBError.h"
#include "TBStream.h"
#include "TBStreamCallback.h"

namespace
{

u32 NoRepository(char const* id, TBString const& protocol, TBString const& path)
{
    // The error carries the caller's id, then the protocol and the path, so the report shows what
    // was asked for: IsFolder raises IsFolder.NoRepository followed by those two strings.
    TBError::Set(__FILE__, __LINE__, id) << protocol << path;
    return 1;
}

} // namespace

u32 TBStreamFactoryCM::GetProtocols(TBTList<TBString>& protocols)
{
    static char16_t const* const prefixes[] = {u"tbcm://doc/id/", u"tbcm://doc/name/", u"tbcm://iter/",
                                               u"tbcm://app/"};
    // Appends the four prefixes and leaves what the list already holds, so a second call with the
    // same list adds them again.
    for (char16_t const* prefix : prefixes)
        protocols.Add(TBString(prefix));
    return 0;
}

// The handler and the last pointer are not touched, so the pointer may be null and the caller must
// check the result before it uses a stream.
u32 TBStreamFactoryCM::OpenRead(TBString const& protocol, TBString const& path,
                                TBObjectDeleteHandler<TBStream>&, R<TBStreamCallback> const&, u32*)
{
    return NoRepository("OpenRead.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::Write(TBString const& protocol, TBString const& path, TBStream&)
{
    return NoRepository("Write.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::Delete(TBString const& protocol, TBString const& path)
{
    return NoRepository("Delete.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::Rename(TBString const& protocol, TBString const& path, TBString const&)
{
    return NoRepository("Rename.NoRepository", protocol, path);
}

// The list stays as it was; only the result tells this failure from a folder without streams.
u32 TBStreamFactoryCM::GetStreams(TBString const& protocol, TBString const& path, TBTList<TBString>&)
{
    return NoRepository("GetStreams.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::GetFolders(TBString const& protocol, TBString const& path, TBTList<TBString>&)
{
    return NoRepository("GetFolders.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::Search(TBString const& protocol, TBString const& path, TBString const&,
                              TBTList<TBString>&, u32)
{
    return NoRepository("Search.NoRepository", protocol, path);
}

// Here path is open to change, but it keeps the value passed in.
u32 TBStreamFactoryCM::GetCanonicalName(TBString const& protocol, TBString& path)
{
    return NoRepository("GetCanonicalName.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::GetLastModificationDate(TBString const& protocol, TBString const& path, TBTime&)
{
    return NoRepository("GetLastModificationDate.NoRepository", protocol, path);
}

// The flag is not written: a caller that skips the result reads its own old value, not a no.
u32 TBStreamFactoryCM::IsStream(TBString const& protocol, TBString const& path, u32&)
{
    return NoRepository("IsStream.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::IsStreamInCache(TBString const& protocol, TBString const& path, u32&)
{
    return NoRepository("IsStreamInCache.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::IsFolder(TBString const& protocol, TBString const& path, u32&)
{
    return NoRepository("IsFolder.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::GetHash(TBString const& protocol, TBString const& path, TBString&)
{
    return NoRepository("OpenRead.NoRepository", protocol, path);
}

u32 TBStreamFactoryCM::OpenReadEx(TBString const& protocol, TBString const& path,
                                  TBObjectDeleteHandler<TBStream>&)
{
    return NoRepository("OpenReadEx.NoRepository", protocol, path);
}
