// The "TBCMUpload" thread of an asynchronous cache: it watches the network, sends the command
// log and uploads what the local folder holds. A local file leaves the folder only once the
// server took exactly that file; an entry that fails stays pending and is tried again after a
// back-off, so that "UploadComplete" means that nothing waits any more.
#include "TBCMRepositoryCache.h"

#include "TBGlobalUnlock.h"
#include "TBHttpClient.h"
#include "TBIPV4.h"
#include "TBSettings.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBStreamHttp.h"
#include "TBXmlParser.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr u32 kIdleMs = 500;
constexpr u32 kOfflineMs = 1000;
constexpr u32 kSleepSliceMs = 20;
constexpr u32 kFirstRetryMs = 1000;
constexpr u32 kLastRetryMs = 60000;

u64 NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return u64(now.tv_sec) * 1000u + u64(now.tv_nsec) / 1000000u;
}

void ClearErrors()
{
    TBError::GetCurrent().GetErrors().RemoveAll();
}

// The current error says that the server answered 404 (it has no such item).
bool IsNotFound()
{
    TBTList<TBErrorRecord> const& errors = TBError::GetCurrent().GetErrors();
    for (i32 i = 0; i < errors.GetCount(); i++)
        if (std::strcmp(errors[i].id, "OpenURL.HttpStatus") == 0 && errors[i].args.GetCount() > 0 &&
            errors[i].args[0] == u"404")
            return true;
    return false;
}

// Every node and arc of from into into.
u32 JoinGraph(TBCMIterationGraph& into, TBCMIterationGraph const& from)
{
    TBTDictionary<TBCMIteration, TBCMIterationGraph::Node> const& nodes = from.GetNodes();
    for (i32 i = 0; i < nodes.GetCount(); i++)
        if (!into.Contains(nodes.GetKey(i)) && into.AddRoot(nodes.GetKey(i)))
            return 1;
    for (i32 i = 0; i < nodes.GetCount(); i++)
    {
        TBTHashtable<TBCMIteration> const& children = nodes.GetValue(i).children;
        for (i32 c = 0; c < children.GetCount(); c++)
            if (into.AddArc(nodes.GetKey(i), children.GetKey(c)))
                return 1;
    }
    return 0;
}
} // namespace

void TBCMRepositoryCache::RunUploadThread(R<TBObject> const&)
{
    while (UploadThread())
    {
        m_lastUploadError = TBError::GetCurrent();
        ClearErrors();
        Post(EventAsyncError(), R<TBObject>(), true);
    }
}

TBString TBCMRepositoryCache::_ProbeHost() const
{
    TBSettings* settings = TBSettings::Get(u"CM", u"Config");
    if (settings)
    {
        int found = 0;
        TBString const& host = settings->strings.Get(TBString(u"probe-host"), found);
        if (found && !host.IsEmpty())
            return host;
    }
    TBString protocol, host, path;
    u32 port = 0;
    if (TBHttpClient::ParseHttpURL(m_serverUrl, protocol, host, port, path))
    {
        ClearErrors();
        return TBString(u"localhost");
    }
    int const colon = host.Find(u':');
    return colon >= 0 ? host.Mid(0, colon) : host;
}

void TBCMRepositoryCache::_Probe()
{
    bool const wasOnline = TBStreamHttp::IsOnline() != 0;
    TBStreamHttp::SetOnline(true);
    TBIPV4 address;
    if (address.Lookup(_ProbeHost()))
    {
        ClearErrors();
        TBStreamHttp::SetOnline(false);
    }
    bool const online = TBStreamHttp::IsOnline() != 0;
    // The state is process-wide: another cache's probe may have switched it meanwhile.
    if (online != m_online || online != wasOnline)
    {
        if (online != m_online)
            Post(EventNetworkChange(), R<TBObject>(), false);
        if (online && !m_online)
        {
            _ScanLocalFolder(true);
            m_retries.RemoveAll();
            m_retryAt = 0;
        }
        m_online = online;
    }
}

void TBCMRepositoryCache::_UploadCommandLog()
{
    TBFilePath const folder = m_cacheFolder + u"LogEvents";
    TBFilePath const log = folder + u"log";
    TBFilePath const sending = folder + u"log.sending";
    // Lines written while the log is on its way go into a new log, never into the one sent.
    if (!sending.IsFile())
    {
        if (!log.IsFile())
            return;
        if (log.Move(sending))
        {
            ClearErrors();
            return;
        }
    }
    TBXmlDom document;
    TBStreamFile file;
    u32 failed = file.OpenRead(sending) || TBXmlParser::Parse(file, document);
    if (file.Close())
        failed = 1;
    if (failed)
    {
        // A log that does not parse never will: report it and let it go.
        TBError::ReportCurrent();
        ClearErrors();
        if (sending.Delete())
            ClearErrors();
        return;
    }
    TBXmlDom answer;
    if (TBHttpClient::PostXml(m_serverUrl + u"/UploadCommandLog", document, answer))
    {
        ClearErrors();
        return;
    }
    if (sending.Delete())
        ClearErrors();
}

u32 TBCMRepositoryCache::_UploadEntry(TBString const& entry)
{
    TBFilePath const path = m_localFolder + entry;
    // Sent under a name of its own: a rewrite saved under the real name meanwhile is a new file
    // that stays pending, and only the file that went is deleted. A file left under the sending
    // name by an earlier attempt goes first, as it is older.
    TBFilePath const sending = _SendingPath(path);
    if (!sending.IsFile() && path.Move(sending))
    {
        if (errno != ENOENT)
        {
            TBError::Add(__FILE__, __LINE__, "UploadThread.OpenRead") << entry;
            return 1;
        }
        ClearErrors();
        // Gone, or taken by another cache on this folder, which sends it.
        if (!sending.IsFile())
        {
            _Requeue(entry);
            return 0;
        }
    }
    int const slash = entry.Find(u'/');
    if (_CheckItemFile(entry.Mid(0, slash), entry.Mid(slash + 1, entry.GetLength() - slash - 1), sending) ==
        ItemDamaged)
    {
        // Damaged on disk: the server must never get it under that name. Kept aside.
        _DropCorrupt(sending, true, path);
        _Requeue(entry);
        return 0;
    }
    TBStreamBufferMemory* content = new TBStreamBufferMemory();
    R<TBStream> held(content);
    {
        TBStreamFile file;
        if (file.OpenRead(sending))
        {
            delete content;
            if (!sending.IsFile())
            {
                ClearErrors();
                _Requeue(entry);
                return 0;
            }
            TBError::Add(__FILE__, __LINE__, "UploadThread.OpenRead") << entry;
            _PutBack(path, sending);
            return 1;
        }
        if (TBStream::Copy(file, *content) || file.Close())
        {
            delete content;
            TBError::Add(__FILE__, __LINE__, "UploadThread.OpenRead") << entry;
            _PutBack(path, sending);
            return 1;
        }
    }
    // A graph is sent joined with the server's copy; any other item as the file holds it, and
    // that file, on disk since it was written, becomes the cache's copy.
    bool const asIs = entry.Mid(0, slash) != GetIterationGraphsFolder();
    TBStreamBufferMemory plain;
    if (content->SetPos64(0) || _MergeGraphWithServer(entry, *content) ||
        (asIs ? _SendItem(entry, held, plain) || _KeepSent(entry, sending, plain) : UploadItem(entry, held)))
    {
        delete held.Get();
        TBError::Add(__FILE__, __LINE__, "UploadThread.UploadStream") << entry;
        _PutBack(path, sending);
        return 1;
    }
    delete held.Get();
    if (!asIs && sending.Delete())
        ClearErrors();
    _Requeue(entry);
    return 0;
}

u32 TBCMRepositoryCache::_KeepSent(TBString const& entry, TBFilePath const& sending,
                                   TBStreamBufferMemory& plain)
{
    TBFilePath const cached = m_cacheFolder + entry;
    if (cached.GetParent().CreateDir())
        return 1;
    if (sending.Move(cached) == 0)
        return 0;
    // Another file system: a copy.
    ClearErrors();
    int const slash = entry.Find(u'/');
    if (TBStreamFile::WriteFileSafe(
            cached, plain.GetData(), u32(plain.GetSize64()), TBStreamFile::kKeepPermissions,
            _CacheDurability(entry.Mid(0, slash), entry.Mid(slash + 1, entry.GetLength() - slash - 1))))
        return 1;
    if (sending.Delete())
        ClearErrors();
    return 0;
}

void TBCMRepositoryCache::_Requeue(TBString const& entry)
{
    // Taken out before the look: a commit marks its entry only after its file is in place, so
    // either the look sees the file or the mark comes after.
    m_pending.Remove(entry);
    TBFilePath const path = m_localFolder + entry;
    if (path.IsFile() || _SendingPath(path).IsFile())
        m_pending.LocateInsert(entry);
}

void TBCMRepositoryCache::_PutBack(TBFilePath const& path, TBFilePath const& sending)
{
    // A link fails when the name is taken: never over a rewrite saved meanwhile.
    std::string const from = sending.ToUTF8(), to = path.ToUTF8();
    TBGlobalUnlock unlock;
    if (::link(from.c_str(), to.c_str()) == 0)
        ::unlink(from.c_str());
}

TBFilePath TBCMRepositoryCache::_SendingPath(TBFilePath const& path)
{
    return TBFilePath(static_cast<TBString const&>(path) + kSendingSuffix);
}

u32 TBCMRepositoryCache::_MergeGraphWithServer(TBString const& entry, TBStreamBufferMemory& content)
{
    int const slash = entry.Find(u'/');
    if (slash < 0 || entry.Mid(0, slash) != GetIterationGraphsFolder())
        return 0;
    TBString const item = entry.Mid(slash + 1, entry.GetLength() - slash - 1);
    TBStreamBufferMemory blob;
    if (_Fetch(m_serverUrl + u"/Download/" + entry, blob, R<TBStreamCallback>()))
    {
        if (!IsNotFound())
            return 1;
        // The server has none yet: ours goes as it is.
        ClearErrors();
        return content.SetPos64(0);
    }
    TBCMIterationGraph merged;
    if (content.SetPos64(0) || merged.FromXml(content))
    {
        TBError::Add(__FILE__, __LINE__, "UploadThread.BadGraph") << entry;
        return 1;
    }
    TBStreamBufferMemory theirs;
    TBCMIterationGraph server;
    // A copy that arrives damaged is no reason to drop its arcs: the graph waits for a good one.
    if (InflateDownload(GetIterationGraphsFolder(), item, blob, theirs) || theirs.SetPos64(0) ||
        server.FromXml(theirs))
        return 1;
    if (JoinGraph(merged, server))
        return 1;
    // On failure the caller drops the content whole.
    content.Clear();
    if (merged.ToXml(content))
        return 1;
    return content.SetPos64(0);
}

u32 TBCMRepositoryCache::DrainPendingUploads()
{
    if (m_pending.GetCount() == 0)
        return 0;
    m_uploadLock->Lock();
    u32 failed = 0;
    // Rewritten entries come back into the set; each is tried a bounded number of times here.
    for (int pass = 0; pass < 4 && !failed && m_pending.GetCount(); pass++)
    {
        TBTList<TBString> entries;
        for (i32 i = 0; i < m_pending.GetCount(); i++)
            entries.Add(m_pending.GetKey(i));
        for (i32 i = 0; i < entries.GetCount() && !failed; i++)
        {
            if (!m_pending.Contains(entries[i]))
                continue;
            if (_UploadEntry(entries[i]))
                failed = 1;
            else
                m_retries.Remove(entries[i]);
        }
    }
    m_uploadLock->Unlock();
    if (!failed && m_pending.GetCount() == 0)
        Post(EventUploadComplete(), R<TBObject>(), true);
    return failed;
}

u32 TBCMRepositoryCache::UploadThread()
{
    if (!m_sessionUrl.StartsWith(TBString(u"tbcm://doc/id/")))
        return 0;
    bool announced = true;
    while (m_uploadThread)
    {
        _Probe();
        if (m_online)
            _UploadCommandLog();

        u32 wait = kIdleMs;
        bool sent = false;
        if (m_pending.GetCount())
        {
            u64 const now = NowMs();
            TBTList<TBString> ready;
            for (i32 i = 0; i < m_pending.GetCount(); i++)
            {
                int found = 0;
                Retry const& retry = m_retries.Get(m_pending.GetKey(i), found);
                if (!found || retry.at <= now)
                    ready.Add(m_pending.GetKey(i));
            }
            for (i32 i = 0; i < ready.GetCount() && m_uploadThread; i++)
            {
                TBString const& entry = ready[i];
                // Taken per entry: the other caches on the folder, and a closing one, wait for
                // one upload at most.
                m_uploadLock->Lock();
                bool const due = m_uploadThread && m_pending.Contains(entry);
                u32 const failed = due ? _UploadEntry(entry) : 0;
                m_uploadLock->Unlock();
                if (!due)
                    continue;
                if (failed == 0)
                {
                    m_retries.Remove(entry);
                    sent = true;
                    announced = false;
                    continue;
                }
                int found = 0;
                Retry retry = m_retries.Get(entry, found);
                retry.delay =
                    found ? (retry.delay * 2 > kLastRetryMs ? kLastRetryMs : retry.delay * 2) : kFirstRetryMs;
                retry.at = NowMs() + retry.delay;
                m_pending.LocateInsert(entry);
                if (TBStreamHttp::GetStatus(m_serverUrl) == TBStreamHttp::kStateFailed &&
                    !TBStreamHttp::IsOnline())
                {
                    ClearErrors();
                    m_retries.Set(entry, retry);
                    Post(EventAsyncNetworkError(), R<TBObject>(), true);
                    wait = kOfflineMs;
                    break;
                }
                // Reported once per entry; it stays pending and is tried again later.
                if (!retry.reported)
                {
                    retry.reported = true;
                    m_lastUploadError = TBError::GetCurrent();
                    Post(EventAsyncError(), R<TBObject>(), true);
                }
                ClearErrors();
                m_retries.Set(entry, retry);
            }
            m_retryAt = 0;
            for (i32 i = 0; i < m_retries.GetCount(); i++)
                if (m_pending.Contains(m_retries.GetKey(i)))
                    m_retryAt = 1;
        }
        if (m_pending.GetCount() == 0 && !announced)
        {
            announced = true;
            Post(EventUploadComplete(), R<TBObject>(), true);
        }
        if (sent && m_pending.GetCount() && m_retryAt == 0)
            continue;
        for (u32 slept = 0; slept < wait && m_uploadThread; slept += kSleepSliceMs)
        {
            // Work written meanwhile is taken at once.
            if (wait == kIdleMs && m_retryAt == 0 && m_pending.GetCount() && slept > 0)
                break;
            TBThread::Sleep(kSleepSliceMs);
        }
    }
    return 0;
}
