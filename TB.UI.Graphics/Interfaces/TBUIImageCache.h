// The process-wide store of images loaded by URL: loaded at once on the calling thread, or by a
// worker of the cache's own queue, after which "TBUIImageCache::ImageLoaded" is posted to the main
// thread and listeners ask again. A URL may name a filter after "#". Entries are dropped by age
// (counted in requests) and by total pixel memory; failed loads are remembered with their error.
#pragma once

#include "TBError.h"
#include "TBEventSource.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBThreadQueue.h"
#include "TBUIImage.h"
#include "TBVector2.h"

class TBUIImageData;

class TBUIImageCache : public TBEventSource
{
    TB_CLASS(TBUIImageCache, TBEventSource)

public:
    // One cached URL, in the list of all slots, newest first.
    struct Slot
    {
        TBString url;
        Slot* next;     // towards older
        Slot* previous; // towards newer
        // An owned copy of the error list a failed load left; null after a successful one.
        TBError* error;
        // Owned by the slot: dropping the slot deletes the image and its holders read null.
        R<TBUIImage> image;
        i64 bytes;
        u32 lastUse;
    };

    // Slots older than (slots + pending URLs) times this many requests are dropped.
    static constexpr u64 kAgeFactor = 30;
    // Older slots are dropped while the pixels of all slots take more than this (65 MiB - 1).
    static constexpr i64 kMemoryLimit = 68157439;
    static constexpr int kWorkers = 2;

    // Starts the queue's workers and listens to the process's low-memory event.
    TBUIImageCache();
    // Drops the queued loads and waits for the running ones to end.
    ~TBUIImageCache() override;
    TBUIImageCache(TBUIImageCache const&) = delete;
    TBUIImageCache& operator=(TBUIImageCache const&) = delete;

    // Built on first use; workers may still use it while the process ends, so it is never
    // destroyed.
    static TBUIImageCache& GetInstance();
    static TBEvent GetImageLoadedEvent();

    // 0 with the image in out (synchronous, or cached), 0 with out unchanged (asynchronous and
    // not cached yet), or 1 with the load's error (a failed URL keeps failing until it ages out).
    [[nodiscard]] u32 GetImage(TBString const& url, R<TBUIImage>& out, bool asynchronous, bool reload);
    // A remembered size, else the image's; (0, 0) while an asynchronous load runs.
    TBVector2 GetImageSize(TBString const& url, bool asynchronous);
    // Applies the filter class "TBUIImageFilter" + name; an empty name does nothing.
    [[nodiscard]] static u32 FilterImage(TBString const& name, TBUIImageData& data);
    // Drops every slot and remembered size; pending loads go on.
    void Clear();

    int GetSlotCount() const { return m_slots.GetCount(); }
    int GetPendingCount() const { return m_pending.GetCount(); }
    i64 GetTotalBytes() const { return m_totalBytes; }

private:
    void _OnLowMemory(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _Load(R<TBObject> const& argument);
    [[nodiscard]] u32 _LoadSlot(TBString const& url, Slot& slot);
    void _LinkNewest(Slot* slot);
    void _Unlink(Slot* slot);
    // Unlinks, forgets the URL, deletes the image and the slot.
    void _Drop(Slot* slot);

    TBTDictionary<TBString, Slot*> m_slots;
    TBTDictionary<TBString, TBVector2> m_sizes;
    TBTHashtable<TBString> m_pending;
    Slot* m_newest;
    Slot* m_oldest;
    i64 m_totalBytes;
    TBEventSource::CallbackID m_lowMemory;
    TBThreadQueue m_queue;
};
