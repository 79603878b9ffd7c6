// Stand-in for the content repository's stream factory in the foundation's test programs: it
// claims the repository's URL prefixes, so URL access sends them here, and fails every operation
// as a program without a repository connection would.
#pragma once

#include "TBStreamFactory.h"

class TBStreamFactoryCM : public TBStreamFactory
{
    TB_CLASS(TBStreamFactoryCM, TBStreamFactory)
public:
    // "tbcm://doc/id/", "tbcm://doc/name/", "tbcm://iter/", "tbcm://app/".
    [[nodiscard]] u32 GetProtocols(TBTList<TBString>& protocols) override;

    // Each of these raises "<Operation>.NoRepository" (protocol, path) and fails.
    [[nodiscard]] u32 OpenRead(TBString const& protocol, TBString const& path,
                               TBObjectDeleteHandler<TBStream>& out, R<TBStreamCallback> const& callback,
                               u32* flag) override;
    [[nodiscard]] u32 Write(TBString const& protocol, TBString const& path, TBStream& source) override;
    [[nodiscard]] u32 Delete(TBString const& protocol, TBString const& path) override;
    [[nodiscard]] u32 Rename(TBString const& protocol, TBString const& path,
                             TBString const& newPath) override;
    [[nodiscard]] u32 GetStreams(TBString const& protocol, TBString const& path,
                                 TBTList<TBString>& list) override;
    [[nodiscard]] u32 GetFolders(TBString const& protocol, TBString const& path,
                                 TBTList<TBString>& list) override;
    [[nodiscard]] u32 Search(TBString const& protocol, TBString const& path, TBString const& pattern,
                             TBTList<TBString>& list, u32 flags) override;
    [[nodiscard]] u32 GetCanonicalName(TBString const& protocol, TBString& path) override;
    [[nodiscard]] u32 GetLastModificationDate(TBString const& protocol, TBString const& path,
                                              TBTime& out) override;
    [[nodiscard]] u32 IsStream(TBString const& protocol, TBString const& path, u32& out) override;
    [[nodiscard]] u32 IsStreamInCache(TBString const& protocol, TBString const& path, u32& cached) override;
    [[nodiscard]] u32 IsFolder(TBString const& protocol, TBString const& path, u32& out) override;
    [[nodiscard]] u32 GetHash(TBString const& protocol, TBString const& path, TBString& hash) override;
    [[nodiscard]] u32 OpenReadEx(TBString const& protocol, TBString const& path,
                                 TBObjectDeleteHandler<TBStream>& out) override;
};
