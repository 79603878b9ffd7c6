// The stream factory of repository URLs. Four prefixes, each a way of finding a document:
//   "tbcm://doc/id/"   <key text>[/<path>]  below the folder document with that key (project session)
//   "tbcm://doc/name/" <path>               from the root of the named tree (data session)
//   "tbcm://iter/"     <iteration text>[/…] one stored content, whatever any workspace holds
//   "tbcm://app/"      <path>               from the root of the application tree (application session)
// Every operation gets the session of its prefix, cuts the path into a base document and a
// remaining path, resolves it in the session's private workspace and, when it changed something,
// commits the session's transaction.
#pragma once

#include "TBCMDocument.h"
#include "TBFilePath.h"
#include "TBStreamFactory.h"

class TBCMOperators;
class TBCMSession;

class TBStreamFactoryCM : public TBStreamFactory
{
    TB_CLASS(TBStreamFactoryCM, TBStreamFactory)
public:
    // The four prefixes in the order above.
    [[nodiscard]] u32 GetProtocols(TBTList<TBString>& protocols) override;
    static TBString const& GetDocIdProtocol();
    static TBString const& GetDocNameProtocol();
    static TBString const& GetIterProtocol();
    static TBString const& GetAppProtocol();

    // Cuts the path of "tbcm://doc/id/", "tbcm://doc/name/" and "tbcm://app/" into a base folder
    // document and the path below it. doc/id: the first component is the base key and path the
    // rest (a key text alone leaves path empty); a text that is not a key, or the null key (which
    // would read as the workspace root), fails with "FromString" (the text). The other two: the
    // null base (the root) and path unchanged. Any other prefix: "ExtractDataFromPath.UnknwonProtocol"
    // (protocol, path).
    [[nodiscard]] static u32 ExtractDataFromPath(TBString const& protocol, TBFilePath& path,
                                                 TBCMDocument& base);

    // Files only: the stored names of the folders and of the file joined by "/", after the base
    // key's text for doc/id. A folder, or a doc/id key without a path, has none
    // ("ResolveFile.NotFound"), so TBStreamAccess::GetCanonicalURL of a folder fails. Iteration
    // paths are returned unchanged.
    [[nodiscard]] u32 GetCanonicalName(TBString const& protocol, TBString& path) override;
    // The same in a workspace of the given operators, without a session.
    [[nodiscard]] static u32 GetCanonicalName(TBCMOperators& operators, TBString const& workspace,
                                              TBString const& protocol, TBString& path);

    // A document without content yet fails with "OpenRead.UnknownIteration" (the URL) without
    // asking the server. flag: set to 1 when the path was resolved from the caches.
    [[nodiscard]] u32 OpenRead(TBString const& protocol, TBString const& path,
                               TBObjectDeleteHandler<TBStream>& out, R<TBStreamCallback> const& callback,
                               u32* flag) override;
    // Documents: missing folders and the file are created, then committed. Iterations: the
    // content is stored, then "Write.InvalidHash" (path, digest text) unless the path's iteration
    // text is the content's digest text.
    [[nodiscard]] u32 Write(TBString const& protocol, TBString const& path, TBStream& source) override;
    // Takes the name out of its folder (letter case ignored); the content stays stored.
    [[nodiscard]] u32 Delete(TBString const& protocol, TBString const& path) override;
    // newPath is a path under the same prefix. Within a folder or across folders, committed
    // either way. A path with an empty last component is refused ("Rename.InvalidOperation");
    // a taken name fails with "Create.AlreadyExist" and changes nothing.
    [[nodiscard]] u32 Rename(TBString const& protocol, TBString const& path,
                             TBString const& newPath) override;
    // URLs of the files (folders) of one folder: the prefix, the path as passed, "/" and the
    // stored name.
    [[nodiscard]] u32 GetStreams(TBString const& protocol, TBString const& path,
                                 TBTList<TBString>& list) override;
    [[nodiscard]] u32 GetFolders(TBString const& protocol, TBString const& path,
                                 TBTList<TBString>& list) override;
    // Depth first below the folder, names matched upper-cased against a "*" pattern. A folder
    // already on the way down is not entered again, and a tree deeper than kSearchDepthLimit fails
    // with the "_Search" record.
    [[nodiscard]] u32 Search(TBString const& protocol, TBString const& path, TBString const& pattern,
                             TBTList<TBString>& list, u32 flags) override;
    // The time recorded when the current iteration was stored.
    [[nodiscard]] u32 GetLastModificationDate(TBString const& protocol, TBString const& path,
                                              TBTime& out) override;
    // A path that does not resolve answers 0 with out 0.
    [[nodiscard]] u32 IsStream(TBString const& protocol, TBString const& path, u32& out) override;
    // Whether the resolution needed no server; a path that does not resolve fails.
    [[nodiscard]] u32 IsStreamInCache(TBString const& protocol, TBString const& path, u32& cached) override;
    [[nodiscard]] u32 IsFolder(TBString const& protocol, TBString const& path, u32& out) override;
    // The digest text (64 lower-case hexadecimal digits) of a document's current content.
    [[nodiscard]] u32 GetHash(TBString const& protocol, TBString const& path, TBString& hash) override;
    // OpenRead without progress callback or flag.
    [[nodiscard]] u32 OpenReadEx(TBString const& protocol, TBString const& path,
                                 TBObjectDeleteHandler<TBStream>& out) override;

    static constexpr int kSearchDepthLimit = 1024;
    // A lower limit for tests, which need no tree of a thousand folders; 0 restores the default.
    static void SetSearchDepthLimitForTesting(int limit);

private:
    [[nodiscard]] static u32 _Search(TBCMSession& session, TBString const& protocol,
                                     TBCMDocument const& folder, TBString const& baseText,
                                     TBTList<TBString> const& pieces, TBTList<TBString>& list, u32 flags);
};
