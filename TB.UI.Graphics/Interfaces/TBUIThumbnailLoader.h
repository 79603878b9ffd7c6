// The process-wide thumbnail loader: answers requests at once from memory, makes thumbnails
// that are ready at once on the calling thread, and queues the others on its one worker
// ("TBUIThumbnailLoader0"). When a thumbnail is stored, or fails, every requester of the key
// still alive (an event source) receives "TBUIThumbnailLoader::ThumbnailLoaded", fired
// synchronously on the thread that made it, and asks again. Keys are document URLs; a key that
// failed stays failed.
#pragma once

#include "TBEventSource.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBTList.h"
#include "TBThreadQueue.h"
#include "TBUIImage.h"
#include "TBVector2.h"

class TBUIThumbnailLoader : public TBEventSource
{
    TB_CLASS(TBUIThumbnailLoader, TBEventSource)
public:
    // Request states.
    static constexpr int kStateUnavailable = 0;
    static constexpr int kStatePending = 1;
    static constexpr int kStateLoaded = 2;
    // Beyond this many bytes of pixels the least recently requested thumbnails are dropped;
    // a dropped key loads again on its next request.
    static constexpr i64 kMemoryLimit = i64(64) << 20;

    // One queued request.
    class Task : public TBObject
    {
        TB_CLASS_NAMED(Task, TBObject, u"TBUIThumbnailLoader::Task")
    public:
        TBString key;
        TBString type;
        TBVector2 size;
        R<TBObject> requester;
    };

    // Starts the worker; the process's end event deletes the process-wide loader.
    TBUIThumbnailLoader();
    // Drops the queued tasks, waits with the global lock released for a running one to leave,
    // and deletes the stored images (their holders then read null).
    ~TBUIThumbnailLoader() override;
    TBUIThumbnailLoader(TBUIThumbnailLoader const&) = delete;
    TBUIThumbnailLoader& operator=(TBUIThumbnailLoader const&) = delete;

    // Made on first use (and again after the process's end deleted it).
    static R<TBUIThumbnailLoader> GetInstance();
    static TBEvent GetThumbnailLoadedEvent();

    // state receives one of the states above, image the thumbnail when loaded. Always 0.
    u32 GetThumbnail(R<TBObject> const& requester, TBString const& key, TBString const& type,
                     TBVector2 const& size, R<TBUIImage>& image, int& state);

    int GetLoadedCount() const { return m_loaded.GetCount(); }
    int GetPendingCount() const { return m_pending.GetCount(); }
    bool IsFailed(TBString const& key) const { return m_failed.Contains(key); }
    i64 GetLoadedBytes() const { return m_bytes; }
    TBThreadQueue& GetQueue() { return m_queue; }
    void SetMemoryLimitForTesting(i64 bytes) { m_memoryLimit = bytes; }

private:
    // A stored thumbnail, owned by the loader.
    struct Entry
    {
        R<TBUIImage> image;
        i64 bytes;
        u64 lastUse;
    };

    void _Worker(R<TBObject> const& argument);
    // Loads and stores or fails the key, then tells its requesters.
    void _Run(Task const& task);
    // Adds a live requester once.
    static void _AddRequester(TBTList<R<TBObject>>& requesters, R<TBObject> const& requester);
    void _Store(TBString const& key, TBUIImage* image, i64 bytes);
    void _Forget(TBString const& key);
    void _OnProcessEnd(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    // Entries owned.
    TBTDictionary<TBString, Entry*> m_loaded;
    TBTHashtable<TBString> m_failed;
    // Per pending key, everyone who asked for it while it loads (observed, not owned).
    TBTDictionary<TBString, TBTList<R<TBObject>>> m_pending;
    i64 m_bytes;
    i64 m_memoryLimit;
    u64 m_requests;
    bool m_stopping;
    TBEventSource::CallbackID m_processEnd;
    TBThreadQueue m_queue;
};
