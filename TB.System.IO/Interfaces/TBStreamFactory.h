// A source of streams for one or more URL prefixes ("file://", "#", "tbcm://doc/id/" ...).
// One instance per registered factory class lives for the whole process; URL access hands
// it the prefix (protocol) and the rest of the URL (path).
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBStream;
class TBStreamCallback;
class TBTime;

class TBStreamFactory : public TBObject
{
    TB_CLASS(TBStreamFactory, TBObject)
public:
    // Appends the prefixes that it serves.
    [[nodiscard]] virtual u32 GetProtocols(TBTList<TBString>& protocols) = 0;
    // flag: set by factories that answer from a cache when runtime analysis asks; may be null.
    [[nodiscard]] virtual u32 OpenRead(TBString const& protocol, TBString const& path,
                                       TBObjectDeleteHandler<TBStream>& out,
                                       R<TBStreamCallback> const& callback, u32* flag) = 0;
    // Stores everything that remains in source under the URL.
    [[nodiscard]] virtual u32 Write(TBString const& protocol, TBString const& path, TBStream& source) = 0;
    [[nodiscard]] virtual u32 Delete(TBString const& protocol, TBString const& path) = 0;
    [[nodiscard]] virtual u32 Rename(TBString const& protocol, TBString const& path,
                                     TBString const& newPath) = 0;
    // The streams (folders) directly in a folder.
    [[nodiscard]] virtual u32 GetStreams(TBString const& protocol, TBString const& path,
                                         TBTList<TBString>& list) = 0;
    [[nodiscard]] virtual u32 GetFolders(TBString const& protocol, TBString const& path,
                                         TBTList<TBString>& list) = 0;
    // Flags: kSearchStreams, kSearchFolders.
    [[nodiscard]] virtual u32 Search(TBString const& protocol, TBString const& path, TBString const& pattern,
                                     TBTList<TBString>& list, u32 flags) = 0;
    [[nodiscard]] virtual u32 GetCanonicalName(TBString const& protocol, TBString& path) = 0;
    [[nodiscard]] virtual u32 GetLastModificationDate(TBString const& protocol, TBString const& path,
                                                      TBTime& out) = 0;
    [[nodiscard]] virtual u32 IsStream(TBString const& protocol, TBString const& path, u32& out) = 0;
    // cached = 1 when the stream can be read without asking a server.
    [[nodiscard]] virtual u32 IsStreamInCache(TBString const& protocol, TBString const& path,
                                              u32& cached) = 0;
    [[nodiscard]] virtual u32 IsFolder(TBString const& protocol, TBString const& path, u32& out) = 0;
    // The digest text of the stream's content, for factories that know it; others leave hash as
    // it is.
    [[nodiscard]] virtual u32 GetHash(TBString const& protocol, TBString const& path, TBString& hash) = 0;
    [[nodiscard]] virtual u32 OpenReadEx(TBString const& protocol, TBString const& path,
                                         TBObjectDeleteHandler<TBStream>& out) = 0;

    static constexpr u32 kSearchStreams = 1;
    static constexpr u32 kSearchFolders = 2;
};
