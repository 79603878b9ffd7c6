#include "TBThread.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBSignalStack.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace
{
constexpr char16_t kEventEnd[] = u"TBThread::End";
const TBEventRegister kRegisterEnd(u"TBThread", u"End", TBEvent(kEventEnd));

// Threads get 4 MB: 1 MB was enough for 32-bit frames, not for the larger 64-bit ones.
const size_t kStackSize = 4 * 1024 * 1024;
// Linux keeps 15 bytes of a thread name (plus the terminator).
const size_t kOsNameBytes = 15;

thread_local TBThread* tOwnThread = nullptr;
// The system threads whose owner joins them (KeepJoinable): their entry leaves them joinable.
std::mutex sJoinableGuard;
std::vector<pthread_t>* sJoinable = nullptr;
TBThread* sMainThread = nullptr;
std::atomic<i32> sThreadCount(1);
i32 sProcessorCount = 0;

void SetOsName(pthread_t handle, TBString const& name)
{
    // A unit takes at most 3 bytes; more than the OS keeps is never needed.
    char utf8[kOsNameBytes * 3 + 1];
    int length = TBStringUTF16_UTF8(name.GetChars(), name.GetLength(), utf8, (int)sizeof utf8);
    int n = length < (int)kOsNameBytes ? length : (int)kOsNameBytes;
    // Cut on a character boundary: never keep a partial UTF-8 sequence.
    while (n > 0 && n < length && ((unsigned char)utf8[n] & 0xC0) == 0x80)
    {
        n--;
    }
    utf8[n] = 0;
    pthread_setname_np(handle, utf8);
}

// Whether the owner of the calling system thread joins it; forgets it, as it is decided now.
bool TakeJoinable()
{
    std::lock_guard<std::mutex> guard(sJoinableGuard);
    if (sJoinable == nullptr)
    {
        return false;
    }
    for (size_t i = 0; i < sJoinable->size(); i++)
    {
        if (pthread_equal((*sJoinable)[i], pthread_self()))
        {
            sJoinable->erase(sJoinable->begin() + long(i));
            return true;
        }
    }
    return false;
}
} // namespace

TBThread::TBThread(TBString const& name, R<TBObject> const& target, Method method,
                   R<TBObject> const& argument, bool autoDelete, bool collecting)
    : m_target(target), m_argument(argument), m_method(method), m_completion(true), m_startFlag(0),
      m_handle(0), m_name(name), m_collecting(collecting ? 1 : 0), m_autoDelete(autoDelete ? 1 : 0),
      m_deleting(0), m_completionOpen(0)
{
    sThreadCount++;
}

TBThread::~TBThread()
{
    if (m_handle != 0 && tOwnThread != this && sMainThread != this)
    {
        // The entry still runs the body on this object; it must not delete it a second time.
        m_deleting = 1;
        m_completion.Lock();
    }
    if (sMainThread == this)
    {
        sMainThread = nullptr;
    }
    // A body that deletes its own thread object: later thread values must not connect to it.
    if (tOwnThread == this)
    {
        tOwnThread = nullptr;
    }
    sThreadCount--;
}

u32 TBThread::Create(R<TBThread>& out, TBString const& name, R<TBObject> const& target, Method method,
                     R<TBObject> const& argument, bool start, bool autoDelete, bool collecting)
{
    TBThread* thread = new TBThread(name, target, method, argument, autoDelete, collecting);
    out = R<TBThread>(thread);
    if (thread->Start(start))
    {
        out = R<TBThread>();
        delete thread;
        return 1;
    }
    return 0;
}

u32 TBThread::Start(bool start)
{
    m_startFlag = start ? 1 : 0;
    if (m_handle != 0)
    {
        TBError::Set(__FILE__, __LINE__, "Start.AlreadStarted") << m_name;
        return 1;
    }
    if (m_completionOpen)
    {
        // A restart: close the latch of the previous run again. Nobody waits on it (the body
        // is not running), so this Lock takes it at once.
        m_completion.Lock();
        m_completionOpen = 0;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    // The entry gets an observer, so that it can tell whether the object is still there once it
    // has the global lock.
    R<TBThread>* context = new R<TBThread>(this);
    pthread_t handle;
    int result = pthread_create(&handle, &attr, &TBThread::_Entry, context);
    pthread_attr_destroy(&attr);
    if (result != 0)
    {
        delete context;
        TBError::Set(__FILE__, __LINE__, "Start.pthread_create");
        return 1;
    }
    // The entry waits for the global lock that this caller holds, so it sees the handle.
    m_handle = handle;
    return 0;
}

void* TBThread::_Entry(void* context)
{
    // A crash on this thread, a stack overflow included, still gets its handler run.
    TBSignalStack signalStack;
    {
        TBGlobalLock lock;
        R<TBThread>* reference = static_cast<R<TBThread>*>(context);
        TBThread* thread = reference->Get();
        delete reference;
        if (thread != nullptr)
        {
            thread->_RunBody();
        }
        tOwnThread = nullptr;
        // Under the global lock, as KeepJoinable: a handle it gave out is never detached here.
        if (!TakeJoinable())
        {
            pthread_detach(pthread_self());
        }
    }
    // The End handlers ran under the lock on this stack; it goes only now that the lock is left.
    TBGlobalLock::FreeThreadStack();
    return nullptr;
}

void TBThread::_RunBody()
{
    m_handle = pthread_self();
    tOwnThread = this;
    SetOsName(m_handle, m_name);
    // The body or an End handler may delete this object.
    R<TBThread> self(this);
    if (!!m_target && m_method != nullptr)
    {
        (m_target.Get()->*m_method)(m_argument);
        if (!self)
        {
            return;
        }
        m_collecting = 0;
        TBTList<EventLog> held;
        held = m_heldEvents;
        m_heldEvents.RemoveAll();
        for (int i = 0; i < held.GetCount(); i++)
        {
            EventLog& e = held[i];
            if (!!e.source)
            {
                e.source->Post(e.event, e.argument, e.unique != 0);
            }
        }
        if (!self)
        {
            return;
        }
    }
    m_handle = 0;
    m_completionOpen = 1;
    m_completion.Unlock();
    Fire(EventEnd(), R<TBObject>());
    if (!!self && m_autoDelete && !m_deleting)
    {
        delete this;
    }
}

pthread_t TBThread::KeepJoinable()
{
    // The body ends (and the entry decides) under the global lock that the caller holds.
    if (m_handle == 0)
    {
        return 0;
    }
    std::lock_guard<std::mutex> guard(sJoinableGuard);
    if (sJoinable == nullptr)
    {
        // Never freed: threads may still end while exit runs the destructors.
        sJoinable = new std::vector<pthread_t>;
    }
    sJoinable->push_back(m_handle);
    return m_handle;
}

void TBThread::Join(pthread_t handle)
{
    if (handle == 0)
    {
        return;
    }
    // The ending thread needs the global lock to leave its entry.
    TBGlobalUnlock unlock;
    pthread_join(handle, nullptr);
}

u32 TBThread::Wait()
{
    R<TBThread> current;
    GetCurrent(current);
    if (current.Get() == this)
    {
        TBError::Set(__FILE__, __LINE__, "Wait.Self");
        return 1;
    }
    if (m_handle != 0)
    {
        // An auto-delete thread is gone by the time the wait returns.
        R<TBThread> self(this);
        m_completion.Lock();
        if (!!self)
        {
            // Keep the latch open for any other waiter.
            m_completion.Unlock();
        }
    }
    return 0;
}

void TBThread::HoldEvent(R<TBEventSource> const& source, TBEvent const& event, R<TBObject> const& argument,
                         bool unique)
{
    EventLog& e = m_heldEvents.Add();
    e.source = source;
    e.argument = argument;
    e.event = event;
    e.unique = unique ? 1 : 0;
}

TBThread* TBThread::_GetOwnThread()
{
    return tOwnThread;
}

void TBThread::GetCurrent(R<TBThread>& out)
{
    if (tOwnThread != nullptr)
    {
        out = R<TBThread>(tOwnThread);
        return;
    }
    GetMainThread(out);
}

void TBThread::GetMainThread(R<TBThread>& out)
{
    if (sMainThread == nullptr)
    {
        sMainThread = new TBThread(u"Main", R<TBObject>(), nullptr, R<TBObject>(), false, false);
        sMainThread->m_handle = pthread_self();
    }
    out = R<TBThread>(sMainThread);
}

TBEvent TBThread::EventEnd()
{
    return TBEvent(kEventEnd);
}

void TBThread::Sleep(u32 milliseconds)
{
    timespec remaining;
    remaining.tv_sec = milliseconds / 1000;
    remaining.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    TBGlobalUnlock unlock;
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

u32 TBThread::GetProcessorCount()
{
    if (getenv("MonoThread") != nullptr)
    {
        return 1;
    }
    if (sProcessorCount == 0)
    {
        long count = sysconf(_SC_NPROCESSORS_ONLN);
        if (count < 1)
        {
            TBError::Set(__FILE__, __LINE__, "GetLinuxProcessorCount.sysctlbyname");
            count = 1;
        }
        sProcessorCount = (i32)count;
    }
    return (u32)sProcessorCount;
}

i32 TBThread::GetThreadCount()
{
    return sThreadCount;
}
