// The content repository as the operators, sessions and the tbcm:// streams see it: per-workspace
// maps from document to current iteration, every iteration's bytes stored once under its digest,
// and one iteration graph per document. The base class builds the iteration store and the graph
// files on three storage operations (open for reading, open for writing, close).
#pragma once

#include "TBCMIteration.h"
#include "TBCMIterationGraph.h"
#include "TBCMTransaction.h"
#include "TBCMWorkspace.h"
#include "TBEventSource.h"
#include "TBFilePath.h"
#include "TBStreamCallback.h"
#include "TBStreamCursor.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBTList.h"
#include "TBTime.h"

class TBCMRepository : public TBEventSource
{
    TB_CLASS(TBCMRepository, TBEventSource)
public:
    // "Iterations": items are digest texts (the bytes) and digest texts + ".xml" (information
    // documents). "IterationGraphs": items are key texts + ".xml".
    static TBString const& GetIterationsFolder();
    static TBString const& GetIterationGraphsFolder();
    // A workspace name as a file name, the one rule of every file named after a workspace: "/"
    // (Base64 of a user name holds it) becomes "-". The server still gets the exact name.
    static TBString GetWorkspaceFileName(TBString const& workspace);

    TBCMRepository();
    ~TBCMRepository() override;

    [[nodiscard]] virtual u32 Commit(TBCMTransaction const& transaction) = 0;
    // Reads "IterationGraphs"/<key text>.xml.
    [[nodiscard]] virtual u32 GetIterationGraph(TBKey const& document, TBCMIterationGraph& out);
    [[nodiscard]] virtual u32 GetWorkspaceNames(TBTList<TBString>& out) = 0;
    [[nodiscard]] virtual u32 GetModifiedDocuments(TBString const& first, TBString const& second,
                                                   TBTHashtable<TBCMDocument>& out) = 0;
    [[nodiscard]] virtual u32 GetWorkspace(TBString const& name, TBCMWorkspace& out) = 0;
    [[nodiscard]] virtual u32 SetWorkspaceMetadata(TBString const& name,
                                                   TBTDictionary<TBString, TBString> const& metadata) = 0;
    // The document's current iteration in the workspace; cached (may be null) tells whether the
    // answer came without asking the server.
    [[nodiscard]] virtual u32 GetDocument(TBString const& workspace, TBCMDocument const& document,
                                          TBCMIteration& out, int* cached) = 0;
    virtual TBString const& GetUser() = 0;
    virtual TBKey const& GetSessionKey() = 0;
    [[nodiscard]] virtual u32 GetLocker(TBString const& workspace, TBKey& out) = 0;
    [[nodiscard]] virtual u32 SetLocker(TBString const& workspace, TBKey const& key) = 0;
    [[nodiscard]] virtual u32 IsLocker(TBString const& workspace, TBKey const& key) = 0;
    [[nodiscard]] virtual u32 GetThumbnail(TBString const& parameters, TBString const& name,
                                           TBCryptoSHA256 const& digest, TBStream& out) = 0;
    virtual u32 HasThumbnail(TBString const& parameters, TBString const& name,
                             TBCryptoSHA256 const& digest) = 0;
    virtual TBFilePath GetCacheDirectory() = 0;
    virtual int GetOptionA() = 0;
    virtual int GetOptionB() = 0;
    // Announces an item a caller may read next; the base ignores it.
    [[nodiscard]] virtual u32 PrepareRead(TBString const& folder, TBString const& item);
    // The repository owns the streams it opens: every one goes back through CloseStream (which
    // commits what a writer wrote) or, for a writer whose content is incomplete, AbandonStream.
    [[nodiscard]] virtual u32 OpenRead(TBString const& folder, TBString const& item, R<TBStreamCursor>& out,
                                       R<TBStreamCallback> const& progress) = 0;
    [[nodiscard]] virtual u32 CloseStream(R<TBStream>& stream) = 0;
    [[nodiscard]] virtual u32 OpenWrite(TBString const& folder, TBString const& item, R<TBStream>& out) = 0;
    // Deletes a writer without committing anything of it.
    virtual void AbandonStream(R<TBStream>& stream) = 0;

    [[nodiscard]] u32 ReadIteration(TBCryptoSHA256 const& digest, TBStream& out);
    // The caller closes the stream with CloseStream.
    [[nodiscard]] u32 OpenIteration(TBCryptoSHA256 const& digest, R<TBStreamCursor>& out,
                                    R<TBStreamCallback> const& progress);
    // The information document: its text, "Time" (16 hex digits, required) and "User".
    [[nodiscard]] u32 GetIterationInfo(TBCryptoSHA256 const& digest, TBString& text, TBTime& time,
                                       TBString& user);
    // The information document's fields from its bytes (what GetIterationInfo reads).
    [[nodiscard]] static u32 ReadIterationInfo(TBStream& in, TBString& text, TBTime& time, TBString& user);
    // Stores the content once per digest, with its information document; out is a new iteration
    // of that digest (a fresh key) either way. digestOnly stores nothing.
    [[nodiscard]] virtual u32 StoreIteration(TBStream& content, TBString const& text, TBTime const& time,
                                             TBCMIteration& out, bool digestOnly);
    [[nodiscard]] u32 SetIterationGraph(TBKey const& document, TBCMIterationGraph const& graph);

    // A cache in asynchronous mode (local stores, uploaded later): the operators forgive a
    // failed read of a current iteration or graph there.
    bool IsAsynchronousCache() const { return m_asynchronous; }

    u32 RegisterWorkspace(TBString const& name);
    // 1 when the name was never registered.
    u32 IsWorkspaceUnregistered(TBString const& name) const;

protected:
    void SetAsynchronousCache(bool asynchronous) { m_asynchronous = asynchronous; }

private:
    // Writes what fill writes into a new item, committed only when all of it was written.
    template <class Fill> u32 _WriteItem(TBString const& folder, TBString const& item, Fill const& fill);

    TBTHashtable<TBString> m_workspaceNames;
    bool m_asynchronous = false;
};
