// The stream factory of the built-in protocols: "http://", "https://", "file://" (and plain
// paths), "#" resources and "session://" files.
#pragma once

#include "TBStreamFactory.h"

// Overrides every operation of TBStreamFactory and declares no fields of its own, so what a call
// is about arrives in its protocol and path arguments. GetProtocols names the served prefixes; the
// other methods take one of them together with the rest of the URL. A pure virtual added to the
// base needs an override here too, or the class becomes abstract.
class TBStreamFactoryBasics : public TBStreamFactory
{
    TB_CLASS(TBStreamFactoryBasics, TBStreamFactory)
public:
    [[nodiscard]] u32 GetProtocols(TBTList<TBString>& protocols) override;
    // A null flag is valid input, so it must be tested before anything is stored through it.
    [[nodiscard]] u32 OpenRead(TBString const& protocol, TBString const& path,
                               TBObjectDeleteHandler<TBStream>& out, R<TBStreamCallback> const& callback,
                               u32* flag) override;
    [[nodiscard]] u32 Write(TBString const& protocol, TBString const& path, TBStream& source) override;
    [[nodiscard]] u32 Delete(TBString const& protocol, TBString const& path) override;
    // newPath comes without a protocol of its own, so a rename cannot ask for a move to another
    // protocol.
    [[nodiscard]] u32 Rename(TBString const& protocol, TBString const& path,
                             TBString const& newPath) override;
    [[nodiscard]] u32 GetStreams(TBString const& protocol, TBString const& path,
                                 TBTList<TBString>& list) override;
    [[nodiscard]] u32 GetFolders(TBString const& protocol, TBString const& path,
                                 TBTList<TBString>& list) override;
    // The flags are bits: 1 | 2 = 3 asks for streams and folders together.
    [[nodiscard]] u32 Search(TBString const& protocol, TBString const& path, TBString const& pattern,
                             TBTList<TBString>& list, u32 flags) override;
    // path is input and result at once; callers that still need the original text must keep a
    // copy.
    [[nodiscard]] u32 GetCanonicalName(TBString const& protocol, TBString& path) override;
    [[nodiscard]] u32 GetLastModificationDate(TBString const& protocol, TBString const& path,
                                              TBTime& out) override;
    // The answer travels in out; the return value only tells whether the question could be
    // answered.
    [[nodiscard]] u32 IsStream(TBString const& protocol, TBString const& path, u32& out) override;
    // "IsStreamInCache.NotImplemented": these protocols keep no cache.
    [[nodiscard]] u32 IsStreamInCache(TBString const& protocol, TBString const& path, u32& cached) override;
    [[nodiscard]] u32 IsFolder(TBString const& protocol, TBString const& path, u32& out) override;
    // 0, hash left as it is: these protocols know no digest.
    [[nodiscard]] u32 GetHash(TBString const& protocol, TBString const& path, TBString& hash) override;
    // Takes no callback, so the caller has no way here to pass one for progress or cancelling.
    [[nodiscard]] u32 OpenReadEx(TBString const& protocol, TBString const& path,
                                 TBObjectDeleteHandler<TBStream>& out) override;
};
