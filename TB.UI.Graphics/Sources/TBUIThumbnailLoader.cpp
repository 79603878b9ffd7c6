#include "TBUIThumbnailLoader.h"

#include "TBError.h"
#include "TBEventRegister.h"
#include "TBObjectDeleteHandler.h"
#include "TBProcess.h"
#include "TBUIImageData.h"
#include "TBUIThumbnail.h"
#include "TBUIThumbnailFactory.h"

namespace
{
constexpr char16_t kEventThumbnailLoaded[] = u"TBUIThumbnailLoader::ThumbnailLoaded";
const TBEventRegister kRegisterThumbnailLoaded(u"TBUIThumbnailLoader", u"ThumbnailLoaded",
                                               TBEvent(kEventThumbnailLoaded));
constexpr int kWorkers = 1;

R<TBUIThumbnailLoader>& Instance()
{
    static auto& instance = *new R<TBUIThumbnailLoader>();
    return instance;
}
} // namespace

TBUIThumbnailLoader::TBUIThumbnailLoader()
    : m_bytes(0), m_memoryLimit(kMemoryLimit), m_requests(0), m_stopping(false), m_processEnd(0),
      m_queue(u"TBUIThumbnailLoader", false)
{
    // Without the worker, thumbnails that are not ready at once stay pending; the others load.
    if (m_queue.Start(kWorkers, true))
        TBError::GetCurrent().GetErrors().RemoveAll();
    m_processEnd = TBProcess::GetEventSource().Connect(R<TBObject>(this), TBProcess::EventEnd(),
                                                       &TBUIThumbnailLoader::_OnProcessEnd, R<TBObject>());
}

TBUIThumbnailLoader::~TBUIThumbnailLoader()
{
    TBProcess::GetEventSource().Disconnect(m_processEnd);
    // A task that takes the lock back while this waits finds the flag and stores nothing.
    m_stopping = true;
    m_queue.RemoveAll();
    // Waits with the global lock released until the worker has left; the members still live.
    m_queue.Stop(-1.0f);
    for (int i = 0; i < m_loaded.GetCount(); i++)
    {
        Entry* entry = m_loaded.GetValue(i);
        entry->image.Delete();
        delete entry;
    }
    m_loaded.RemoveAll();
}

R<TBUIThumbnailLoader> TBUIThumbnailLoader::GetInstance()
{
    R<TBUIThumbnailLoader>& instance = Instance();
    if (!instance)
        instance = new TBUIThumbnailLoader();
    return instance;
}

TBEvent TBUIThumbnailLoader::GetThumbnailLoadedEvent()
{
    return TBEvent(kEventThumbnailLoaded);
}

void TBUIThumbnailLoader::_OnProcessEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    delete this;
}

u32 TBUIThumbnailLoader::GetThumbnail(R<TBObject> const& requester, TBString const& key, TBString const& type,
                                      TBVector2 const& size, R<TBUIImage>& image, int& state)
{
    state = kStateUnavailable;
    if (m_failed.Contains(key))
        return 0;
    m_requests++;
    int found = 0;
    Entry* const entry = m_loaded.Get(key, found);
    if (found)
    {
        // A holder may have deleted the image: the key then loads again.
        if (!!entry->image)
        {
            entry->lastUse = m_requests;
            image = entry->image;
            state = kStateLoaded;
            return 0;
        }
        _Forget(key);
    }
    TBTList<R<TBObject>>& waiting = m_pending.Get(key, found);
    if (found)
    {
        _AddRequester(waiting, requester);
        state = kStatePending;
        return 0;
    }
    if (!TBUIThumbnailFactory::IsSupported(type))
    {
        m_failed.Insert(key);
        return 0;
    }
    u32 ready = 0;
    if (TBUIThumbnail::IsReady(key, type, ready))
    {
        m_failed.Insert(key);
        return 0;
    }

    TBObjectDeleteHandler<Task> task(new Task());
    task->key = key;
    task->type = type;
    task->size = size;
    task->requester = requester;
    if (!ready)
    {
        TBTList<R<TBObject>> first;
        _AddRequester(first, requester);
        m_pending.Set(key, first);
        if (m_queue.Add(R<TBObject>(this), &TBUIThumbnailLoader::_Worker, R<TBObject>(task.Get())))
        {
            m_pending.Remove(key);
            m_failed.Insert(key);
            return 0;
        }
        // The queue owns the task now.
        task.Detach();
        state = kStatePending;
        return 0;
    }

    R<TBUIThumbnailLoader> self(this);
    _Run(*task);
    if (!self)
        return 0;
    Entry* const made = m_loaded.Get(key, found);
    if (found && !!made->image)
    {
        image = made->image;
        state = kStateLoaded;
    }
    return 0;
}

void TBUIThumbnailLoader::_Worker(R<TBObject> const& argument)
{
    R<Task> task;
    task.SafeSet(argument);
    if (!!task)
        _Run(*task);
}

void TBUIThumbnailLoader::_Run(Task const& task)
{
    // The load releases the global lock at times (file reads, PNG rows, network waits): the
    // loader may be ended meanwhile, and the requester too.
    R<TBUIThumbnailLoader> self(this);
    TBString const key = task.key;
    TBUIImageData data;
    u32 const failed = TBUIThumbnail::Load(key, task.type, data);
    if (!self || m_stopping)
        return;
    if (failed)
        m_failed.Insert(key);
    else
    {
        TBUIImage* image = new TBUIImage();
        if (data.CopyTo(*image))
        {
            delete image;
            m_failed.Insert(key);
        }
        else
            _Store(key, image, i64(data.GetWidth()) * i64(data.GetHeight()) * 4);
    }
    // A key made at once was never pending: its one requester is the task's.
    int found = 0;
    TBTList<R<TBObject>> requesters = m_pending.Get(key, found);
    if (found)
        m_pending.Remove(key);
    else
        requesters.Add(task.requester);
    // A handler may delete other requesters (they then read null) or the loader itself.
    for (i32 i = 0; i < requesters.GetCount() && !!self; i++)
    {
        R<TBEventSource> target;
        target.SafeSet(requesters[i]);
        if (!!target)
            target->Fire(GetThumbnailLoadedEvent(), R<TBObject>());
    }
}

void TBUIThumbnailLoader::_AddRequester(TBTList<R<TBObject>>& requesters, R<TBObject> const& requester)
{
    if (!requester)
        return;
    // A widget asks again on every paint: keep it once, and drop the ones deleted meanwhile.
    for (i32 i = requesters.GetCount() - 1; i >= 0; i--)
    {
        if (requesters[i].Get() == requester.Get())
            return;
        if (!requesters[i])
            requesters.Remove(i);
    }
    requesters.Add(requester);
}

void TBUIThumbnailLoader::_Store(TBString const& key, TBUIImage* image, i64 bytes)
{
    int found = 0;
    if (m_loaded.Get(key, found), found)
        _Forget(key);
    m_loaded.Set(key, new Entry{R<TBUIImage>(image), bytes, m_requests});
    m_bytes += bytes;
    // The least recently requested go first; the new one stays whatever its size.
    while (m_bytes > m_memoryLimit && m_loaded.GetCount() > 1)
    {
        int oldest = -1;
        for (int i = 0; i < m_loaded.GetCount(); i++)
            if (m_loaded.GetKey(i) != key &&
                (oldest < 0 || m_loaded.GetValue(i)->lastUse < m_loaded.GetValue(oldest)->lastUse))
                oldest = i;
        TBString const dropped = m_loaded.GetKey(oldest);
        _Forget(dropped);
    }
}

void TBUIThumbnailLoader::_Forget(TBString const& key)
{
    int found = 0;
    Entry* const entry = m_loaded.Get(key, found);
    if (!found)
        return;
    m_bytes -= entry->bytes;
    entry->image.Delete();
    delete entry;
    m_loaded.Remove(key);
}
