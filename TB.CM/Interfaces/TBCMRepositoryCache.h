// The repository of one server for one session: a local folder with what was written but not
// yet uploaded (and the local workspace), a cache folder with what was downloaded (and the
// shared workspace, synchronised with the server), read-only "*.TBA" archives, and in
// asynchronous mode the "TBCMUpload" thread that sends the local folder's items.
//
// Nothing acknowledged is lost to a crash: every file is replaced only by a complete safe
// write, a local configuration that cannot be read is moved aside (never overwritten), a local
// item leaves the local folder only once the server took it, and files from disk or from the
// server are read entry by entry with every count checked.
#pragma once

#include "TBCMRepository.h"
#include "TBError.h"
#include "TBEvent.h"
#include "TBMutex.h"
#include "TBStreamFile.h"
#include "TBThread.h"

#include <memory>
#include <pthread.h>

class TBStreamBufferMemory;

// One archive index entry (TBCMRepositoryCache::TBABucket): where the bytes of an item lie.
struct TBCMRepositoryCacheTBABucket
{
    R<TBStreamCursor> archive;
    u32 offset = 0;
    u32 size = 0;
};
TB_RELOCATABLE(TBCMRepositoryCacheTBABucket);

class TBCMRepositoryCache : public TBCMRepository
{
    TB_CLASS(TBCMRepositoryCache, TBCMRepository)
public:
    using TBABucket = TBCMRepositoryCacheTBABucket;

    // File magics and the version every writer puts.
    static constexpr u32 kConfigMagic = 0x22052009;
    static constexpr u32 kArchiveMagic = 0x05292012;
    static constexpr u32 kLookupMagic = 0x16022009;
    static constexpr u32 kPacketMagic = 0x17072009;
    static constexpr u32 kFormatVersion = 1;

    static TBEvent EventUploadComplete();
    static TBEvent EventAsyncError();
    static TBEvent EventAsyncNetworkError();
    static TBEvent EventNetworkChange();
    static TBEvent EventBadNetwork();
    static TBEvent EventAsyncStringRequestAnswered();

    // Local and cache folders of a server below root: the bare names for the configured server,
    // else the name, "_" and the URL with every "/", ":" and "." turned into "_".
    static TBFilePath GetLocalFolder(TBFilePath const& root, TBString const& serverUrl);
    static TBFilePath GetCacheFolder(TBFilePath const& root, TBString const& serverUrl, bool encrypted);
    // Item names the local folder may hold and the upload thread may send: "Iterations/" and a
    // digest text (optionally ".xml"), or "IterationGraphs/" and a key text + ".xml".
    static bool IsItemName(TBString const& folderAndItem);

    TBCMRepositoryCache(int asynchronous, int encrypted);
    ~TBCMRepositoryCache() override;

    // Opens the two folders of the server below root. A second process on the same local folder
    // fails with "Open.InUse"; caches of one process (its sessions) share the folder.
    [[nodiscard]] u32 Open(TBString const& serverUrl, TBFilePath const& root, TBString const& localWorkspace,
                           TBString const& sharedWorkspace, TBKey const& workspaceKey, int indexArchives);
    // Saves the shared configuration and the packets, ends the upload thread; always 0.
    u32 Close();
    u32 SetSessionUrl(TBString const& url);
    u32 IsIterationCached(TBString const& item, int& out);
    TBString const& GetLocalWorkspaceName() const { return m_localWorkspace; }
    TBString const& GetSharedWorkspaceName() const { return m_sharedWorkspace; }
    int IsAsynchronous() const { return m_asynchronous; }
    TBFilePath const& GetLocalDirectory() const { return m_localFolder; }

    [[nodiscard]] u32 Commit(TBCMTransaction const& transaction) override;
    [[nodiscard]] u32 GetWorkspaceNames(TBTList<TBString>& out) override;
    [[nodiscard]] u32 GetModifiedDocuments(TBString const& first, TBString const& second,
                                           TBTHashtable<TBCMDocument>& out) override;
    [[nodiscard]] u32 GetWorkspace(TBString const& name, TBCMWorkspace& out) override;
    [[nodiscard]] u32 SetWorkspaceMetadata(TBString const& name,
                                           TBTDictionary<TBString, TBString> const& metadata) override;
    [[nodiscard]] u32 GetDocument(TBString const& workspace, TBCMDocument const& document, TBCMIteration& out,
                                  int* cached) override;
    TBString const& GetUser() override { return m_user; }
    TBKey const& GetSessionKey() override { return m_sessionKey; }
    [[nodiscard]] u32 GetLocker(TBString const& workspace, TBKey& out) override;
    [[nodiscard]] u32 SetLocker(TBString const& workspace, TBKey const& key) override;
    [[nodiscard]] u32 IsLocker(TBString const& workspace, TBKey const& key) override;
    [[nodiscard]] u32 GetThumbnail(TBString const& parameters, TBString const& name,
                                   TBCryptoSHA256 const& digest, TBStream& out) override;
    u32 HasThumbnail(TBString const& parameters, TBString const& name, TBCryptoSHA256 const& digest) override;
    TBFilePath GetCacheDirectory() override { return m_cacheFolder; }
    int GetOptionA() override { return 2; }
    int GetOptionB() override { return 2; }
    [[nodiscard]] u32 OpenRead(TBString const& folder, TBString const& item, R<TBStreamCursor>& out,
                               R<TBStreamCallback> const& progress) override;
    [[nodiscard]] u32 CloseStream(R<TBStream>& stream) override;
    [[nodiscard]] u32 OpenWrite(TBString const& folder, TBString const& item, R<TBStream>& out) override;
    void AbandonStream(R<TBStream>& stream) override;
    // In asynchronous mode the content and its information document are put on disk with one
    // sync of their folder for both.
    [[nodiscard]] u32 StoreIteration(TBStream& content, TBString const& text, TBTime const& time,
                                     TBCMIteration& out, bool digestOnly) override;

    // Cache files.
    [[nodiscard]] u32 LoadConfig(TBString const& workspace, TBTDictionary<TBCMDocument, TBCMIteration>& out);
    [[nodiscard]] u32 SaveConfig(TBString const& workspace,
                                 TBTDictionary<TBCMDocument, TBCMIteration> const& in);
    u32 IndexArchives();
    [[nodiscard]] u32 IndexTBA(TBFilePath const& archive);
    u32 FindInArchives(TBString const& name, R<TBStreamCursor>& out);
    [[nodiscard]] u32 SavePackets();
    [[nodiscard]] u32 SaveStringQueries();

    // Server protocol.
    [[nodiscard]] u32 Synchronize();
    // Fills cache folder/folder/item from the server; on any failure the file stays as it was.
    [[nodiscard]] u32 Download(TBString const& folder, TBString const& item,
                               R<TBStreamCallback> const& progress);
    // One upload: the compressed content to "/Upload/", then the content into the cache.
    [[nodiscard]] u32 UploadItem(TBString const& item, R<TBStream> const& content);

    // Readers of the server's answers, each on untrusted bytes.
    // "/ConfGet": every entry's document and iteration into config, its document into members
    // (in answer order); entries read before a failure stay.
    [[nodiscard]] static u32 ReadLookupAnswer(TBStream& answer,
                                              TBTDictionary<TBCMDocument, TBCMIteration>& config,
                                              TBTList<TBCMDocument>& members);
    // "/ConfHash": removes from digests every packet whose digest the answer confirms.
    [[nodiscard]] static u32 ReadPacketAnswer(TBStream& answer,
                                              TBTDictionary<TBCMDocument, TBCryptoSHA256>& digests);
    // A downloaded blob of folder/item inflated into content: exactly its declared size (a bomb
    // stops one byte past it) and, for an iteration, with the digest its name gives.
    [[nodiscard]] static u32 InflateDownload(TBString const& folder, TBString const& item,
                                             TBStreamCursor& blob, TBStreamBufferMemory& content);

    // The upload thread's entry and loop.
    void RunUploadThread(R<TBObject> const& argument);
    [[nodiscard]] u32 UploadThread();
    // Sends every pending item now, on the caller's thread; 1 at the first that fails.
    [[nodiscard]] u32 DrainPendingUploads();

    // For tests and the session: what the cache holds.
    TBTDictionary<TBCMDocument, TBCMIteration> const& GetLocalConfiguration() const { return m_localConfig; }
    TBTDictionary<TBCMDocument, TBCMIteration> const& GetSharedConfiguration() const
    {
        return m_sharedConfig;
    }
    TBTDictionary<TBCMDocument, TBTList<TBCMDocument>> const& GetPackets() const { return m_packets; }
    TBTDictionary<TBString, TBString>& GetStringQueries() { return m_stringQueries; }
    TBTHashtable<TBString> const& GetPendingUploads() const { return m_pending; }
    TBError const& GetLastUploadError() const { return m_lastUploadError; }

private:
    // A pending upload held back after a failure until its time.
    struct Retry
    {
        u64 at = 0;
        u32 delay = 0;
        bool reported = false;
    };

    TBFilePath _ConfigPath(TBString const& workspace) const;
    TBFilePath _PacketsPath() const;
    TBFilePath _StringQueriesPath() const;
    [[nodiscard]] u32 _ReadStringQueries();
    [[nodiscard]] u32 _ReadPackets(TBTDictionary<TBCMDocument, TBCryptoSHA256>& digests, TBStream& request,
                                   i32& count);
    // Reports path as damaged and deletes it, or moves it aside under the name of aside (path
    // when empty) with a ".corrupt-" mark.
    void _DropCorrupt(TBFilePath const& path, bool moveAside, TBFilePath const& aside = TBFilePath());
    [[nodiscard]] u32 _LookupDocument(TBCMDocument const& document);
    [[nodiscard]] u32 _CommitStream(TBString const& name, TBStream& stream);
    // How a file of the cache folder is written: not synced when it is a copy of an iteration
    // (checked by its digest when read, fetched again when damaged).
    static TBStreamFile::Durability _CacheDurability(TBString const& folder, TBString const& item);
    [[nodiscard]] u32 _Fetch(TBString const& url, TBStreamBufferMemory& out,
                             R<TBStreamCallback> const& progress);
    [[nodiscard]] u32 _StoreDownload(TBString const& folder, TBString const& item,
                                     TBStreamBufferMemory& blob);
    [[nodiscard]] u32 _CheckHash(TBString const& folder, TBString const& item, TBFilePath const& path,
                                 bool& same);
    // Whether a local or cached file holds what its name promises: an iteration's content must
    // have the digest it is named after (other items are not checked). ItemSound, ItemDamaged,
    // or ItemUnreadable (with records) when the file cannot be read.
    enum ItemCheck
    {
        ItemSound,
        ItemDamaged,
        ItemUnreadable
    };
    static ItemCheck _CheckItemFile(TBString const& folder, TBString const& item, TBFilePath const& path);
    void _ScanLocalFolder(bool withGraphs);
    void _RemoveStaleTemporaries(TBFilePath const& folder);
    // Sends one pending entry; 0 when it went (or no longer exists), 1 with records otherwise.
    [[nodiscard]] u32 _UploadEntry(TBString const& entry);
    // The compressed content to "/Upload/"; plain gets the content.
    [[nodiscard]] u32 _SendItem(TBString const& item, R<TBStream> const& content,
                                TBStreamBufferMemory& plain);
    // The file sent as the cache's copy of the entry: moved there, or copied from plain.
    [[nodiscard]] u32 _KeepSent(TBString const& entry, TBFilePath const& sending,
                                TBStreamBufferMemory& plain);
    // Leaves the entry pending exactly while a file of it waits in the local folder.
    void _Requeue(TBString const& entry);
    // A send that failed leaves the item under its own name again, unless a rewrite took the
    // name meanwhile (the older file then waits under the sending name and goes first).
    static void _PutBack(TBFilePath const& path, TBFilePath const& sending);
    // Opens the item's file in the local folder, under its own or its sending name; false when
    // neither holds it (or it was damaged and moved aside).
    bool _OpenLocalItem(TBString const& folder, TBString const& item, R<TBStreamCursor>& out,
                        R<TBStreamCallback> const& progress);
    // Where a local item lies while it is sent.
    static TBFilePath _SendingPath(TBFilePath const& path);
    static constexpr char16_t kSendingSuffix[] = u".sending";
    void _UploadCommandLog();
    // A graph written offline may hold only its newest arcs: the server's copy joins it by union
    // before it is sent. 1 when the server's copy could not be fetched (the entry waits).
    [[nodiscard]] u32 _MergeGraphWithServer(TBString const& entry, TBStreamBufferMemory& content);
    void _Probe();
    TBString _ProbeHost() const;
    void _CloseArchives();
    // Takes the local folder for this process; first tells whether it was not held before.
    [[nodiscard]] u32 _Lock(bool& first);
    void _Unlock();

    TBTHashtable<TBFilePath> m_indexedArchives;
    TBTList<R<TBStreamCursor>> m_archiveStreams;
    TBTDictionary<TBString, TBABucket> m_archiveIndex;
    int m_encrypted;
    int m_asynchronous;
    TBString m_serverUrl;
    TBString m_thumbnailUrl;
    TBString m_user;
    TBString m_sharedWorkspace;
    TBString m_localWorkspace;
    TBCMWorkspace m_sharedDescription;
    TBKey m_sessionKey;
    TBFilePath m_cacheFolder;
    TBFilePath m_localFolder;
    TBTDictionary<TBStream*, TBString> m_openWrites;
    TBTDictionary<TBCMDocument, TBTList<TBCMDocument>> m_packets;
    TBTDictionary<TBString, TBString> m_stringQueries;
    TBMutex m_configLock;
    TBTDictionary<TBCMDocument, TBCMIteration> m_localConfig;
    TBTDictionary<TBCMDocument, TBCMIteration> m_sharedConfig;
    TBTHashtable<TBString> m_pending;
    R<TBThread> m_uploadThread;
    TBError m_lastUploadError;
    TBString m_sessionUrl;

    // A StoreIteration under way on this thread leaves the sync of the local folder it wrote
    // into to its end.
    bool m_deferFolderSync = false;
    pthread_t m_deferringThread{};
    TBFilePath m_unsyncedFolder;

    // One upload at a time per local folder, shared by the caches of this process on it: no two
    // upload threads or drains send the same item at once, and a file is deleted only by the one
    // who sent it.
    std::shared_ptr<TBMutex> m_uploadLock;
    // Entries that failed, by name, with their back-off.
    TBTDictionary<TBString, Retry> m_retries;
    u64 m_retryAt = 0;
    bool m_online = true;
    int m_lockFile = -1;
};
