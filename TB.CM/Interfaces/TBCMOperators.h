// Reading and changing repository content by path: workspace names and paths become documents,
// documents their current iterations; new contents and listings are stored, and every change
// is kept in the transaction until the repository commits it. Keeps the workspaces by name,
// the resolved paths, a process-wide cache of loaded listings, and per workspace a
// cross-reference file from each document to the folder that lists it.
#pragma once

#include "TBCMDirectory.h"
#include "TBCMRepository.h"
#include "TBCMTransaction.h"
#include "TBCMWorkspace.h"
#include "TBObject.h"
#include "TBTime.h"

// TBCMOperators::Operation: one line of a comparison or import report.
class TBCMOperatorsOperation
{
public:
    enum Op : i32
    {
        added = 0,
        removed = 1,
        modified = 2,
        conflict = 3,
        cycle = 4,
    };

    Op type = added;
    TBTime time;
    TBString comment;
    TBString user;
    TBCMDocument document;
    TBString path;
    TBString message;
};
TB_RELOCATABLE(TBCMOperatorsOperation);

// TBCMOperators::CacheItem: a resolved path in its canonical form and its document.
class TBCMOperatorsCacheItem
{
public:
    TBString path;
    TBCMDocument document;
};
TB_RELOCATABLE(TBCMOperatorsCacheItem);

class TBCMOperators : public TBObject
{
    TB_CLASS(TBCMOperators, TBObject)
public:
    typedef TBCMOperatorsOperation Operation;
    typedef TBCMOperatorsCacheItem CacheItem;

    // Mode of the resolutions.
    static constexpr int kModeCreate = 0;
    static constexpr int kModeFind = 1;
    // Listings kept by the process-wide cache: at most this many plus the one just loaded.
    static constexpr i32 kDirectoryCacheLimit = 128;

    explicit TBCMOperators(R<TBCMRepository> const& repository);
    ~TBCMOperators() override;

    // A new transaction of that mode; the workspace and path caches emptied.
    u32 Reset(int mode);
    TBCMTransaction& GetTransaction() { return m_transaction; }

    [[nodiscard]] u32 GetWorkspace(TBString const& workspace, TBCMWorkspace& out);
    [[nodiscard]] u32 GetIterationGraph(TBCMDocument const& document, TBCMIterationGraph& out);
    [[nodiscard]] u32 GetIteration(TBString const& workspace, TBCMDocument const& document,
                                   TBCMIteration& out, int* cachedFlag);
    u32 SetIteration(TBString const& workspace, TBCMDocument const& document, TBCMIteration const& iteration);
    [[nodiscard]] u32 LoadDirectory(TBCryptoSHA256 const& digest, TBCMDirectory& out);
    // From the process-wide cache of listings, loaded on a miss. A copy: another thread may
    // evict the cached one while this one waits on the network.
    [[nodiscard]] u32 GetDirectory(TBCryptoSHA256 const& digest, TBCMDirectory& out);

    // New content for a document that has some ("SetDocument.UnknownDocument" otherwise);
    // the same bytes change nothing.
    [[nodiscard]] u32 SetDocument(TBString const& workspace, TBCMDocument const& document, TBStream& content);
    // First content of a document ("CreateDocument.AlreadyExist" when it has some).
    [[nodiscard]] u32 CreateDocument(TBString const& workspace, TBCMDocument const& document,
                                     TBStream& content);
    // A new listing of a folder; empties the path cache.
    [[nodiscard]] u32 StoreDirectory(TBString const& workspace, TBCMDocument const& directory,
                                     TBCMDirectory const& listing);

    // Paths use "/" (a backslash reads as "/", doubled separators collapse) and match names
    // without regard to ASCII case. A null root means the workspace's root. kModeCreate makes
    // what is missing. On success path becomes its canonical form.
    [[nodiscard]] u32 ResolveFile(TBString const& workspace, TBString& path, TBCMDocument& out,
                                  TBCMDocument const& root, int mode, int* cachedFlag);
    [[nodiscard]] u32 ResolveFile(TBString const& workspace, TBString const& path, TBCMDocument& out,
                                  TBCMDocument const& root, int mode, int* cachedFlag);
    [[nodiscard]] u32 ResolveDirectory(TBString const& workspace, TBString& path, TBCMDocument& out,
                                       TBCMDocument const& root, int mode, int* cachedFlag);
    [[nodiscard]] u32 ResolveDirectory(TBString const& workspace, TBString const& path, TBCMDocument& out,
                                       TBCMDocument const& root, int mode, int* cachedFlag);

    // Brings the changes of source into target: what target lacks is given to it, what source
    // advanced is fast-forwarded, diverged folders are merged against their nearest common
    // version, diverged files are reported as conflicts. Operations are appended.
    [[nodiscard]] u32 Import(TBString const& source, TBString const& target, TBTList<Operation>& operations,
                             bool resolvePaths);
    // One operation per entry that changed between two listings of a folder.
    [[nodiscard]] u32 DiffDirectories(TBCMIteration const& older, TBCMIteration const& newer,
                                      TBTList<Operation>& operations);
    // Readable addresses for operations without one, from first's and then second's cross
    // references.
    [[nodiscard]] u32 ResolveOperationPaths(TBString const& first, TBString const& second,
                                            TBTList<Operation>& operations);
    // "tbcm://doc/name/<path>", "tbcm://app/<path>", or "tbcm://doc/id/<key>[/<path>]" where
    // the climb through the cross references stops short of the root. A climb longer than any
    // real tree ends with "BuildPath.Cycle".
    [[nodiscard]] u32 BuildPath(TBString const& workspace, TBCMDocument const& document, TBString& out);
    // Of an added and a modified operation on one path only the added one stays.
    // "FilterDoubles.OperationWithNullString" for an operation without a path.
    [[nodiscard]] u32 FilterDoubles(TBTList<Operation>& operations);

    // The cross-reference file of a workspace: cache folder/"XRef"/<workspace as a file name>.
    TBFilePath GetXRefPath(TBString const& workspace);

    // The process-wide listing cache, for tests: its size, and emptied.
    static i32 GetDirectoryCacheCountForTesting();
    static void ClearDirectoryCacheForTesting();

private:
    typedef TBTDictionary<TBString, CacheItem> PathTable;

    PathTable& _Paths(TBString const& workspace, TBCMDocument const& root);
    [[nodiscard]] u32 _Root(TBString const& workspace, TBCMDocument const& given, TBCMDocument& root);
    [[nodiscard]] u32 _RootContent(TBString const& workspace, TBCMDocument const& root, bool forgiving);
    // Resolves the folder of a normalised path, one component after the other from the
    // deepest cached prefix (no recursion: paths may be thousands of components deep).
    [[nodiscard]] u32 _ResolveFolder(TBString const& workspace, TBString const& normalised,
                                     TBCMDocument const& root, int mode, int* cachedFlag, TBString& canonical,
                                     TBCMDocument& out);
    [[nodiscard]] u32 _Prime(TBString const& workspace, TBCMDocument const& root,
                             TBCMDocument const& directory, TBString const& path);
    [[nodiscard]] u32 _UpdateXRef(TBString const& workspace, TBCMDocument const& directory,
                                  TBCMDirectory& listing);
    [[nodiscard]] u32 _AddToGraph(TBCMDocument const& document, TBCMIteration const& parent,
                                  TBCMIteration const& child, TBCMIterationGraph& graph);
    [[nodiscard]] u32 _Store(TBString const& workspace, TBCMDocument const& document, TBStream& content,
                             TBCMIteration const& current, bool keepContent);

    // An operation about document, with the time, comment and user of the iteration.
    Operation _Report(Operation::Op type, TBCMDocument const& document, TBCMIteration const& iteration);
    [[nodiscard]] u32 _MergeDirectory(TBString const& target, TBCMDocument const& document,
                                      TBCMIteration const& s, TBCMIteration const& t,
                                      TBCMIterationGraph& graph, TBTList<Operation>& operations);

    TBCMTransaction m_transaction;
    R<TBCMRepository> m_repository;
    // workspace -> root document -> upper-cased normalised path -> {canonical path, document}
    TBTDictionary<TBString, TBTDictionary<TBCMDocument, PathTable>> m_paths;
    TBTDictionary<TBString, TBCMWorkspace> m_workspaces;
};
