#include "TBUIImageCache.h"

#include "TBBoxing.h"
#include "TBEventRegister.h"
#include "TBObjectCounterHandler.h"
#include "TBObjectDeleteHandler.h"
#include "TBProcess.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBUIImageData.h"
#include "TBUIImageFilter.h"

namespace
{
constexpr char16_t kEventImageLoaded[] = u"TBUIImageCache::ImageLoaded";
const TBEventRegister kRegisterImageLoaded(u"TBUIImageCache", u"ImageLoaded", TBEvent(kEventImageLoaded));

// Raised by every request of every cache: the age of a slot is counted in requests.
u32 sRequestNumber = 0;

typedef TBTDictionary<TBString, TBObjectCounterHandler<TBUIImageFilter>> FilterTable;

FilterTable& GetFilters()
{
    static FilterTable* const filters = new FilterTable();
    return *filters;
}
} // namespace

TBUIImageCache::TBUIImageCache()
    : m_newest(nullptr), m_oldest(nullptr), m_totalBytes(0), m_lowMemory(0), m_queue(u"TBUIImageCache", false)
{
    m_lowMemory = TBProcess::GetEventSource().Connect(R<TBObject>(this), TBProcess::EventLowMemory(),
                                                      &TBUIImageCache::_OnLowMemory, R<TBObject>());
    // Without workers asynchronous requests stay pending; the cache still serves synchronous ones.
    if (m_queue.Start(kWorkers, true))
        TBError::GetCurrent().GetErrors().RemoveAll();
}

TBUIImageCache::~TBUIImageCache()
{
    m_queue.RemoveAll();
    // The lock is released while waiting: a running load ends on the members, which still live.
    m_queue.Stop(-1.0f);
    TBProcess::GetEventSource().Disconnect(m_lowMemory);
    // The slots are owned here: unlike the process's cache, an instance that ends frees them.
    Clear();
}

TBUIImageCache& TBUIImageCache::GetInstance()
{
    static TBUIImageCache* const instance = new TBUIImageCache();
    return *instance;
}

TBEvent TBUIImageCache::GetImageLoadedEvent()
{
    return TBEvent(kEventImageLoaded);
}

void TBUIImageCache::_LinkNewest(Slot* slot)
{
    slot->previous = nullptr;
    slot->next = m_newest;
    if (m_newest)
        m_newest->previous = slot;
    m_newest = slot;
    if (!m_oldest)
        m_oldest = slot;
}

void TBUIImageCache::_Unlink(Slot* slot)
{
    if (slot->previous)
        slot->previous->next = slot->next;
    else
        m_newest = slot->next;
    if (slot->next)
        slot->next->previous = slot->previous;
    else
        m_oldest = slot->previous;
    slot->next = slot->previous = nullptr;
}

void TBUIImageCache::_Drop(Slot* slot)
{
    _Unlink(slot);
    m_slots.Remove(slot->url);
    m_totalBytes -= slot->bytes;
    slot->image.Delete();
    delete slot->error;
    delete slot;
}

u32 TBUIImageCache::_LoadSlot(TBString const& url, Slot& slot)
{
    // A "#" at the start names an application resource, not a filter.
    TBString path = url;
    TBString filter;
    int const hash = url.GetLength() > 1 ? url.Find(u'#', 1) : -1;
    if (hash > 0)
    {
        path = url.Mid(0, hash);
        filter = url.Mid(hash + 1, url.GetLength() - hash - 1);
    }
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(path, stream, R<TBStreamCallback>()))
        return 1;
    // Decoded into the image itself: a copy would cost the time and the memory of the pixels
    // once more. The caller deletes the image of a failed load.
    TBUIImage* image = new TBUIImage();
    slot.image = image;
    TBUIImageData& data = image->GetData();
    if (data.Load(*stream.Get()))
        return 1;
    stream.SetObject(nullptr);
    if (FilterImage(filter, data))
        return 1;
    slot.bytes = i64(data.GetWidth()) * i64(data.GetHeight()) * 4;
    return 0;
}

u32 TBUIImageCache::GetImage(TBString const& url, R<TBUIImage>& out, bool asynchronous, bool reload)
{
    if (url.IsEmpty())
    {
        TBError::Set(__FILE__, __LINE__, "GetImage.RequestForNullURL");
        return 1;
    }
    u32 const request = ++sRequestNumber;

    while (m_oldest &&
           u64(m_slots.GetCount() + m_pending.GetCount()) * kAgeFactor < u64(request - m_oldest->lastUse))
        _Drop(m_oldest);

    int found = 0;
    Slot* slot = m_slots.Get(url, found);
    if (found)
    {
        if (slot->error)
        {
            TBError::GetCurrent() = *slot->error;
            return 1;
        }
        if (!!slot->image && !reload)
        {
            _Unlink(slot);
            _LinkNewest(slot);
            out = slot->image;
            slot->lastUse = request;
            return 0;
        }
        if (!!slot->image)
            m_sizes.Remove(url);
        _Drop(slot);
    }

    if (asynchronous)
    {
        if (m_pending.Contains(url))
            return 0;
        m_pending.Insert(url);
        TBObjectDeleteHandler<TBObject> box(TBBoxing<TBString>::Box(url).Get());
        if (m_queue.Add(R<TBObject>(this), &TBUIImageCache::_Load, R<TBObject>(box.Get())))
        {
            m_pending.Remove(url);
            return 0;
        }
        // The queued task owns the box now.
        box.Detach();
        return 0;
    }

    Slot* made = new Slot{url, nullptr, nullptr, nullptr, R<TBUIImage>(), 0, request};
    u32 const failed = _LoadSlot(url, *made);
    if (failed)
    {
        made->image.Delete();
        made->bytes = 0;
        made->error = new TBError(TBError::GetCurrent());
    }

    // The load ran with the lock released at times: another thread may have cached the URL
    // meanwhile. Its slot stays (its image may be held already) and this load is thrown away.
    int already = 0;
    Slot* other = m_slots.Get(url, already);
    if (already)
    {
        made->image.Delete();
        delete made->error;
        delete made;
        other->lastUse = request;
        if (other->error)
        {
            TBError::GetCurrent() = *other->error;
            return 1;
        }
        _Unlink(other);
        _LinkNewest(other);
        out = other->image;
        return 0;
    }

    _LinkNewest(made);
    m_slots.Set(url, made);
    m_totalBytes += made->bytes;
    if (failed)
        return 1;
    out = made->image;
    while (m_oldest && m_totalBytes > kMemoryLimit && m_oldest != made)
        _Drop(m_oldest);
    return 0;
}

void TBUIImageCache::_Load(R<TBObject> const& argument)
{
    // The task owns the box and deletes it after this call.
    TBString const url = TBBoxing<TBString>::Unbox(argument);
    R<TBUIImage> image;
    // The outcome, failure included, is kept in the slot, where the next request finds it.
    if (GetImage(url, image, false, false))
        TBError::GetCurrent().GetErrors().RemoveAll();
    m_pending.Remove(url);
    Post(GetImageLoadedEvent(), R<TBObject>(), true);
}

TBVector2 TBUIImageCache::GetImageSize(TBString const& url, bool asynchronous)
{
    int found = 0;
    TBVector2 const& known = m_sizes.Get(url, found);
    if (found)
        return known;
    R<TBUIImage> image;
    TBVector2 size;
    if (GetImage(url, image, asynchronous, false) == 0)
    {
        if (!!image)
            size = image->GetSize();
        else if (asynchronous)
            return size;
    }
    m_sizes.Set(url, size);
    return size;
}

u32 TBUIImageCache::FilterImage(TBString const& name, TBUIImageData& data)
{
    if (name.IsEmpty())
        return 0;
    TBString const className = TBString(u"TBUIImageFilter") + name;
    FilterTable& filters = GetFilters();
    int found = 0;
    TBObjectCounterHandler<TBUIImageFilter>& filter = filters.GetCreate(className, found);
    if (!filter.Get())
    {
        TBUIImageFilter* made = TBUIImageFilter::Create(className);
        if (!made)
        {
            filters.Remove(className);
            TBError::Set(__FILE__, __LINE__, "FilterImage.UnknownFilter") << name;
            return 1;
        }
        filter = made;
    }
    // Held across the call: a filter that ends the table's hold must not delete itself under us.
    TBObjectCounterHandler<TBUIImageFilter> const hold(filter);
    return hold->Apply(data);
}

void TBUIImageCache::Clear()
{
    m_sizes.RemoveAll();
    for (int i = 0; i < m_slots.GetCount(); i++)
    {
        Slot* slot = m_slots.GetValue(i);
        slot->image.Delete();
        delete slot->error;
        delete slot;
    }
    m_slots.RemoveAll();
    m_newest = m_oldest = nullptr;
    m_totalBytes = 0;
}

void TBUIImageCache::_OnLowMemory(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Clear();
}
