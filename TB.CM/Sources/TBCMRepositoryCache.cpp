/*
 * Puts a local folder, a download cache and archives in front of a server-backed repository. In
 * asynchronous mode a written item is committed to the local folder and queued in m_pending for
 * the upload thread; otherwise closing the writer uploads it directly. Reads look in the local
 * folder, the archives and the cache before downloading. Open has to come first: it takes the
 * folder lock, loads the configurations and starts the thread, and Close undoes this in an order
 * that keeps the lock until the thread is gone. Sessions of one process share the lock and one
 * upload mutex per local folder.
 */
#include "TBCMRepositoryCache.h"

#include "TBCMFileIdentity.h"
#include "TBCriticalSection.h"
#include "TBEventRegister.h"
#include "TBGlobalUnlock.h"
#include "TBHttpClient.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBStreamHttp.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr char16_t kEventUploadComplete[] = u"TBCMRepositoryCache::UploadComplete";
constexpr char16_t kEventAsyncError[] = u"TBCMRepositoryCache::AsyncError";
constexpr char16_t kEventAsyncNetworkError[] = u"TBCMRepositoryCache::AsyncNetworkError";
constexpr char16_t kEventNetworkChange[] = u"TBCMRepositoryCache::NetworkChange";
constexpr char16_t kEventBadNetwork[] = u"TBCMRepositoryCache::BadNetwork";
constexpr char16_t kEventAsyncStringRequestAnswered[] = u"TBCMRepositoryCache::AsyncStringRequestAnswered";

TBEventRegister const kRegisterUploadComplete(u"TBCMRepositoryCache", u"UploadComplete",
                                              TBEvent(kEventUploadComplete));
TBEventRegister const kRegisterAsyncError(u"TBCMRepositoryCache", u"AsyncError", TBEvent(kEventAsyncError));
TBEventRegister const kRegisterAsyncNetworkError(u"TBCMRepositoryCache", u"AsyncNetworkError",
                                                 TBEvent(kEventAsyncNetworkError));
TBEventRegister const kRegisterNetworkChange(u"TBCMRepositoryCache", u"NetworkChange",
                                             TBEvent(kEventNetworkChange));
TBEventRegister const kRegisterBadNetwork(u"TBCMRepositoryCache", u"BadNetwork", TBEvent(kEventBadNetwork));
TBEventRegister const kRegisterAsyncStringRequestAnswered(u"TBCMRepositoryCache",
                                                          u"AsyncStringRequestAnswered",
                                                          TBEvent(kEventAsyncStringRequestAnswered));

// Iteration files whose bytes were found to match their names, by path, with the identity the
// file had then: a read of an unchanged file costs a stat instead of a digest of all of it.
// Process-wide, since several caches and the upload thread read one folder.
class VerifiedItems
{
public:
    bool Has(std::string const& path, TBCMFileIdentity const& id)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto const it = m_items.find(path);
        // A file that was replaced or changed has another identity, so its old entry no longer
        // matches and the caller digests it again.
        return it != m_items.end() && it->second == id;
    }
    void Set(std::string const& path, TBCMFileIdentity const& id)
    {
        // File times are coarse: a file changed in place within a tick of its last change may keep
        // its identity, so only files left alone for a while are remembered.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        // With a file time of 100, a check at 101 gives 1 and is not remembered, while a check at
        // 102 gives 2 and is.
        if (i64(now.tv_sec) - id.seconds < kSettledSeconds)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        // Dropping the whole map costs only time: the files are digested again on their next read.
        if (m_items.size() >= kMaxItems)
            m_items.clear();
        m_items[path] = id;
    }

private:
    static constexpr size_t kMaxItems = 65536;
    static constexpr i64 kSettledSeconds = 2;
    std::mutex m_lock;
    std::map<std::string, TBCMFileIdentity> m_items;
};

VerifiedItems& Verified()
{
    // Allocated once and never destroyed, so a thread that still reads items while the process
    // exits finds a live map.
    static VerifiedItems& items = *new VerifiedItems;
    return items;
}

constexpr char16_t kLocalWorkspaceDescription[] = u"Tallowbrook Interactive Session Workspace";

// Upper case is refused, because item names are compared and looked up as exact text.
bool IsLowerHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool IsDigestText(char16_t const* text, int length)
{
    if (length != TBCryptoSHA256::kTextLength)
        return false;
    for (int i = 0; i < length; i++)
        if (!IsLowerHex(text[i]))
            return false;
    return true;
}

bool IsKeyText(char16_t const* text, int length)
{
    if (length != TBKey::kTextLength)
        return false;
    for (int i = 0; i < length; i++)
    {
        // Dashes stand between groups of 8, 4, 4, 4 and the remaining digits; every other position
        // must be a lower-case hex digit.
        bool const dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !IsLowerHex(text[i]))
            return false;
    }
    return true;
}

// Makes one folder name out of a server address: "a.b:80/c" becomes "a_b_80_c".
TBString ServerFolderSuffix(TBString const& serverUrl)
{
    TBString s = serverUrl;
    s.Replace(u'/', u'_');
    s.Replace(u':', u'_');
    s.Replace(u'.', u'_');
    return s;
}

// Local folders this process holds, by lock file path: the descriptor that holds the flock,
// the caches using it and their one upload lock.
struct HeldFolder
{
    int fd;
    int users;
    std::shared_ptr<TBMutex> upload;
};
struct FolderLocks
{
    // Guards the map and the user counts in it; _Lock and _Unlock hold it while they look up and
    // change entries.
    TBCriticalSection mutex;
    std::map<std::string, HeldFolder> held;
};

FolderLocks& GetFolderLocks()
{
    // Caches may close while the process exits: never destroyed.
    static FolderLocks& locks = *new FolderLocks();
    return locks;
}

// Puts a folder's entries (renames into it) on disk.
u32 SyncFolder(TBFilePath const& folder)
{
    std::string const path = folder.ToUTF8();
    // Kept in a local because closing the descriptor and leaving the block may change errno before
    // it is reported.
    int error = 0;
    {
        TBGlobalUnlock unlock;
        int const fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            error = errno;
        else
        {
            // EINVAL means that this file system cannot sync a folder, which is not counted as a
            // failure.
            if (::fsync(fd) != 0 && errno != EINVAL)
                error = errno;
            ::close(fd);
        }
    }
    if (error == 0)
        return 0;
    errno = error;
    TBError::SetErrno(__FILE__, __LINE__, "Close.fsyncFolder") << folder;
    return 1;
}

bool IsConfiguredServer(TBString const& serverUrl)
{
    TBString configured;
    TBHttpClient::GetServiceURL(configured, 4);
    return serverUrl == configured;
}
} // namespace

TBEvent TBCMRepositoryCache::EventUploadComplete()
{
    return TBEvent(kEventUploadComplete);
}
TBEvent TBCMRepositoryCache::EventAsyncError()
{
    return TBEvent(kEventAsyncError);
}
TBEvent TBCMRepositoryCache::EventAsyncNetworkError()
{
    return TBEvent(kEventAsyncNetworkError);
}
TBEvent TBCMRepositoryCache::EventNetworkChange()
{
    return TBEvent(kEventNetworkChange);
}
TBEvent TBCMRepositoryCache::EventBadNetwork()
{
    return TBEvent(kEventBadNetwork);
}
TBEvent TBCMRepositoryCache::EventAsyncStringRequestAnswered()
{
    return TBEvent(kEventAsyncStringRequestAnswered);
}

// The configured server gets the plain name and any other server a suffix made from its address,
// so their unpublished items do not mix.
TBFilePath TBCMRepositoryCache::GetLocalFolder(TBFilePath const& root, TBString const& serverUrl)
{
    if (IsConfiguredServer(serverUrl))
        return root + u"Local";
    return root + (u"Local_" + ServerFolderSuffix(serverUrl));
}

TBFilePath TBCMRepositoryCache::GetCacheFolder(TBFilePath const& root, TBString const& serverUrl,
                                               bool encrypted)
{
    // Encrypted and plain caches have different base names, so switching the mode does not make
    // one read the other's files.
    TBString const base = encrypted ? TBString(u"Cache2") : TBString(u"Cache");
    if (IsConfiguredServer(serverUrl))
        return root + base;
    return root + (base + u"_" + ServerFolderSuffix(serverUrl));
}

// Accepts a digest, with or without .xml, in the iterations folder, and a key with .xml in the
// graphs folder. Since the rest must be hex digits and dashes, a deeper path or a temporary file
// is refused. _ScanLocalFolder relies on this to choose what may be uploaded.
bool TBCMRepositoryCache::IsItemName(TBString const& name)
{
    int const slash = name.Find(u'/');
    if (slash < 0)
        return false;
    TBString const folder = name.Mid(0, slash);
    char16_t const* item = name.GetChars() + slash + 1;
    int length = name.GetLength() - slash - 1;
    bool const xml = name.EndsWith(TBString(u".xml"));
    // The 4 is the length of ".xml": the digest test sees only the part before it.
    if (folder == GetIterationsFolder())
        return IsDigestText(item, xml ? length - 4 : length);
    if (folder == GetIterationGraphsFolder())
        return xml && IsKeyText(item, length - 4);
    return false;
}

// The upload mutex made here is private to this object until _Lock replaces it with the one shared
// by all users of the folder.
TBCMRepositoryCache::TBCMRepositoryCache(int asynchronous, int encrypted)
    : m_encrypted(encrypted ? 1 : 0), m_asynchronous(asynchronous ? 1 : 0), m_configLock(false),
      m_uploadLock(std::make_shared<TBMutex>(false))
{
    SetAsynchronousCache(m_asynchronous != 0);
}

TBCMRepositoryCache::~TBCMRepositoryCache()
{
    // Close ends the upload thread first; the writers that were neither closed nor abandoned are
    // then deleted without being committed.
    Close();
    for (i32 i = 0; i < m_openWrites.GetCount(); i++)
        delete m_openWrites.GetKey(i);
}

// Gives up this object's share of the folder. Only the last user closes the descriptor, which also
// releases the flock. A negative m_lockFile means that no share is held, so a second call does
// nothing.
void TBCMRepositoryCache::_Unlock()
{
    if (m_lockFile < 0)
        return;
    FolderLocks& locks = GetFolderLocks();
    locks.mutex.Lock();
    for (auto it = locks.held.begin(); it != locks.held.end(); ++it)
    {
        if (it->second.fd != m_lockFile)
            continue;
        if (--it->second.users == 0)
        {
            ::close(it->second.fd);
            locks.held.erase(it);
        }
        break;
    }
    locks.mutex.Unlock();
    m_lockFile = -1;
}

// Joins the folder if this process already holds it, otherwise takes the flock. The first session
// gets users 1 and first true; a second one gets users 2, the same descriptor and upload mutex,
// and first false. If another process holds the lock, the call fails at once instead of waiting.
u32 TBCMRepositoryCache::_Lock(bool& first)
{
    TBFilePath const lockPath = m_localFolder + u".lock";
    std::string const key = lockPath.ToUTF8();
    FolderLocks& locks = GetFolderLocks();
    locks.mutex.Lock();
    auto it = locks.held.find(key);
    if (it != locks.held.end())
    {
        it->second.users++;
        m_lockFile = it->second.fd;
        m_uploadLock = it->second.upload;
        first = false;
        locks.mutex.Unlock();
        return 0;
    }
    // Close-on-exec keeps the descriptor out of started programs, where an inherited copy would
    // keep the flock alive after this process closes its own.
    int const fd = ::open(key.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Saved now, because the calls up to the error report may overwrite errno.
    int const openErrno = errno;
    bool const taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (taken)
    {
        m_uploadLock = std::make_shared<TBMutex>(false);
        locks.held[key] = HeldFolder{fd, 1, m_uploadLock};
    }
    else if (fd >= 0)
        ::close(fd);
    locks.mutex.Unlock();
    if (fd < 0)
    {
        errno = openErrno;
        TBError::SetErrno(__FILE__, __LINE__, "Open.Lock") << lockPath;
        return 1;
    }
    if (!taken)
    {
        TBError::Set(__FILE__, __LINE__, "Open.InUse") << m_localFolder;
        return 1;
    }
    m_lockFile = fd;
    first = true;
    return 0;
}

// Failures up to the folder set-up return 1, while a damaged configuration is moved out of the way
// and replaced by an empty one. The order matters: the lock comes before any clean-up or loading,
// and the thread starts only after the configurations and the upload queue are filled.
u32 TBCMRepositoryCache::Open(TBString const& serverUrl, TBFilePath const& root,
                              TBString const& localWorkspace, TBString const& sharedWorkspace,
                              TBKey const& workspaceKey, int indexArchives)
{
    // Runs before the members change, since Close saves the shared configuration under the
    // previous workspace and folder.
    Close();
    m_serverUrl = serverUrl;
    m_user = TBString();
    (void)TBStreamHttp::GetAuthenticationUser(serverUrl, m_user);
    m_sharedWorkspace = sharedWorkspace;
    m_localWorkspace = localWorkspace;

    if (root.CreateDir())
        return 1;
    m_localFolder = GetLocalFolder(root, serverUrl);
    m_cacheFolder = GetCacheFolder(root, serverUrl, m_encrypted != 0);
    if (m_localFolder.CreateDir())
        return 1;

    // Two processes on one local folder would upload, delete and rewrite each other's files;
    // the sessions of one process (one per workspace key) share it.
    bool firstInProcess = false;
    if (_Lock(firstInProcess))
        return 1;

    if (m_asynchronous)
    {
        if ((m_cacheFolder + GetIterationGraphsFolder()).CreateDir() ||
            (m_cacheFolder + GetIterationsFolder()).CreateDir() ||
            (m_localFolder + GetIterationGraphsFolder()).CreateDir() ||
            (m_localFolder + GetIterationsFolder()).CreateDir())
            return 1;
    }
    // Half-written files of an interrupted run are never read, uploaded or kept.
    static char16_t const* const kFolders[] = {u"Iterations", u"IterationGraphs", u"Workspaces", u"Network",
                                               u"Thumbnails"};
    // Only when this process takes the folder: another session's writes may be under way.
    for (char16_t const* folder : kFolders)
    {
        if (!firstInProcess)
            break;
        _RemoveStaleTemporaries(m_localFolder + folder);
        _RemoveStaleTemporaries(m_cacheFolder + folder);
    }

    m_sharedDescription = TBCMWorkspace();
    m_sharedDescription.name = sharedWorkspace;
    m_sharedDescription.root = TBCMDocument(workspaceKey, 0);
    m_sharedDescription.shared = 1;

    m_sharedConfig.RemoveAll();
    if (LoadConfig(sharedWorkspace, m_sharedConfig))
    {
        // The shared configuration only caches the server: start again from nothing.
        _DropCorrupt(_ConfigPath(sharedWorkspace), false);
        m_sharedConfig.RemoveAll();
    }

    // Asynchronous mode can work from what is on disk, so a failed synchronization is tolerated
    // there and one is tried even offline. Synchronous mode has to succeed when online and skips
    // the attempt when offline.
    if (TBStreamHttp::IsOnline())
    {
        if (Synchronize() && !m_asynchronous)
            return 1;
    }
    else if (m_asynchronous)
        (void)Synchronize();

    m_thumbnailUrl = m_serverUrl + u"/Rendering";
    // New for each Open; GetLocker reports it as the locker of any workspace.
    m_sessionKey.Generate();

    m_localConfig.RemoveAll();
    if (LoadConfig(localWorkspace, m_localConfig))
    {
        // Unpublished work: never overwrite it, keep it aside for whoever can mend it.
        _DropCorrupt(_ConfigPath(localWorkspace), true);
        m_localConfig.RemoveAll();
    }

    if (m_asynchronous)
    {
        // Queues what earlier runs left unsent, graphs included, before the thread starts to work
        // on the queue.
        _ScanLocalFolder(true);
        m_online = TBStreamHttp::IsOnline() != 0;
        R<TBThread> thread;
        if (TBThread::Create(thread, u"TBCMUpload", R<TBObject>(this), &TBCMRepositoryCache::RunUploadThread,
                             R<TBObject>(), true, false, false))
            return 1;
        m_uploadThread = thread;
    }

    if (indexArchives)
        IndexArchives();
    return 0;
}

// Can be called on an object that was never opened: the empty names skip the save and each later
// step copes with having nothing to release. Errors from saving are dropped and the result is 0.
u32 TBCMRepositoryCache::Close()
{
    if (!m_sharedWorkspace.IsEmpty() && !m_cacheFolder.IsEmpty())
    {
        if (SaveConfig(m_sharedWorkspace, m_sharedConfig) || SavePackets())
            TBError::GetCurrent().GetErrors().RemoveAll();
    }
    if (m_uploadThread)
    {
        // The member is cleared before the thread is deleted, so it does not refer to a deleted
        // object.
        TBThread* thread = m_uploadThread.Get();
        m_uploadThread = R<TBThread>();
        delete thread;
    }
    m_user = TBString();
    _CloseArchives();
    m_retries.RemoveAll();
    m_retryAt = 0;
    // Released last, after the thread that works in this folder is gone, so that another process
    // cannot take the folder while it is in use.
    _Unlock();
    return 0;
}

u32 TBCMRepositoryCache::SetSessionUrl(TBString const& url)
{
    m_sessionUrl = url;
    return 0;
}

u32 TBCMRepositoryCache::IsIterationCached(TBString const& item, int& out)
{
    // Looks only in the cache folder and only for the file's presence; an item in the local folder
    // or an archive gives 0, and the contents are not checked.
    out = (m_cacheFolder + GetIterationsFolder() + item).IsFile() ? 1 : 0;
    return 0;
}

u32 TBCMRepositoryCache::GetWorkspaceNames(TBTList<TBString>& out)
{
    out.Add(m_localWorkspace);
    out.Add(m_sharedWorkspace);
    return 0;
}

u32 TBCMRepositoryCache::GetWorkspace(TBString const& name, TBCMWorkspace& out)
{
    if (name == m_localWorkspace)
    {
        // The local workspace is the shared one with its own name, user, key and description, and
        // so it keeps the same root document.
        out = m_sharedDescription;
        out.name = m_localWorkspace;
        out.shared = 0;
        out.user = GetUser();
        out.key = GetSessionKey();
        out.description = kLocalWorkspaceDescription;
        return 0;
    }
    if (name == m_sharedWorkspace)
    {
        out = m_sharedDescription;
        return 0;
    }
    return 1;
}

// Collects documents whose local iteration differs from the shared one. The two names may come in
// either order, but the walk goes over the local configuration, so a document found only in the
// shared one is not reported.
u32 TBCMRepositoryCache::GetModifiedDocuments(TBString const& first, TBString const& second,
                                              TBTHashtable<TBCMDocument>& out)
{
    bool const named = (first == m_localWorkspace && second == m_sharedWorkspace) ||
                       (first == m_sharedWorkspace && second == m_localWorkspace);
    if (!named)
        return 1;
    if (TBStreamHttp::IsOnline())
    {
        // A failed refresh is not fatal: the comparison then uses the shared configuration already
        // in memory.
        if (SavePackets() || Synchronize())
            TBError::GetCurrent().GetErrors().RemoveAll();
    }
    for (i32 i = 0; i < m_localConfig.GetCount(); i++)
    {
        int found = 0;
        TBCMIteration const& shared = m_sharedConfig.Get(m_localConfig.GetKey(i), found);
        // A document missing from the shared configuration counts as null there, so it is reported
        // when its local iteration is not null.
        if (m_localConfig.GetValue(i) != (found ? shared : TBCMIteration::GetNull()))
            out.LocateInsert(m_localConfig.GetKey(i));
    }
    return 0;
}

u32 TBCMRepositoryCache::SetWorkspaceMetadata(TBString const& name, TBTDictionary<TBString, TBString> const&)
{
    TBError::Set(__FILE__, __LINE__, "SetWorkspaceMetadata.NotSupported") << name;
    return 1;
}

// The local workspace overrides the shared one: a document without a local entry is looked up
// again under the shared name. cached becomes 1 only if the answer was already in memory, and
// stays 0 when _LookupDocument had to be asked.
u32 TBCMRepositoryCache::GetDocument(TBString const& workspace, TBCMDocument const& document,
                                     TBCMIteration& out, int* cached)
{
    if (cached)
        *cached = 0;
    if (workspace == m_localWorkspace)
    {
        int found = 0;
        TBCMIteration const& local = m_localConfig.Get(document, found);
        if (found)
        {
            out = local;
            if (cached)
                *cached = 1;
            return 0;
        }
        return GetDocument(m_sharedWorkspace, document, out, cached);
    }
    if (workspace != m_sharedWorkspace)
        return 1;

    // Held across the test, the lookup and the copy into out, so that the entry cannot change
    // between them for others who take this lock.
    m_configLock.Lock();
    u32 result = 0;
    if (m_sharedConfig.Contains(document))
    {
        if (cached)
            *cached = 1;
    }
    else
        result = _LookupDocument(document);
    if (result == 0)
    {
        int found = 0;
        TBCMIteration const& shared = m_sharedConfig.Get(document, found);
        // A successful lookup that leaves no entry is still a success, with a null iteration as
        // the answer.
        out = found ? shared : TBCMIteration::GetNull();
    }
    m_configLock.Unlock();
    return result;
}

u32 TBCMRepositoryCache::GetLocker(TBString const&, TBKey& out)
{
    out = m_sessionKey;
    return 0;
}

u32 TBCMRepositoryCache::SetLocker(TBString const&, TBKey const&)
{
    TBError::Set(__FILE__, __LINE__, "SetLocker.NotImplemented");
    return 1;
}

// Returns 0 if the key is the locker and 1 if it is not, so a mismatch and a failed GetLocker look
// the same to the caller.
u32 TBCMRepositoryCache::IsLocker(TBString const& workspace, TBKey const& key)
{
    TBKey locker;
    if (GetLocker(workspace, locker))
        return 1;
    return locker == key ? 0 : 1;
}

// Tries the local folder, the archives and the cache in that order and downloads only when they do
// not have the item. After a download the file is opened from the cache folder, so both paths end
// in the same open.
u32 TBCMRepositoryCache::OpenRead(TBString const& folder, TBString const& item, R<TBStreamCursor>& out,
                                  R<TBStreamCallback> const& progress)
{
    TBString const name = folder + u"/" + item;
    // Only asynchronous mode commits into the local folder, so only then is it searched.
    if (m_asynchronous && _OpenLocalItem(folder, item, out, progress))
        return 0;

    TBFilePath const cached = m_cacheFolder + folder + item;
    // A graph shipped in an archive would hide every later version of it.
    bool const archiveFirst = folder != GetIterationGraphsFolder() || !cached.IsFile();
    if (archiveFirst)
    {
        R<TBStreamCursor> window;
        FindInArchives(name, window);
        if (window)
        {
            out = window;
            return 0;
        }
    }

    // Looked at once: reads of cached items are the common case.
    bool present = cached.IsFile();
    if (present && folder == GetIterationsFolder() && _CheckItemFile(folder, item, cached) != ItemSound)
    {
        // A cached copy is only a copy: a damaged one goes, and the item is fetched again.
        _DropCorrupt(cached, false);
        present = cached.IsFile();
    }
    if (!present)
    {
        // A send that failed after the look above put the item back under its own name.
        if (m_asynchronous && _OpenLocalItem(folder, item, out, progress))
            return 0;
        if ((m_cacheFolder + folder).CreateDir() || Download(folder, item, progress))
            return 1;
    }
    else if (folder != GetIterationsFolder())
    {
        // These items have no digest in their name, so _CheckHash decides whether the cached file
        // is still current; if same comes back false, it is downloaded again.
        bool same = true;
        if (_CheckHash(folder, item, cached, same))
            return 1;
        if (!same && Download(folder, item, progress))
            return 1;
    }

    TBStreamFile* file = new TBStreamFile();
    file->SetCallback(progress);
    if (file->OpenRead(cached))
    {
        delete file;
        return 1;
    }
    out = file;
    return 0;
}

// Returns true with out set if the item was opened from the local folder. False sends OpenRead on
// to its other sources, and errors from a failed open are cleared on the way.
bool TBCMRepositoryCache::_OpenLocalItem(TBString const& folder, TBString const& item, R<TBStreamCursor>& out,
                                         R<TBStreamCallback> const& progress)
{
    // The upload thread renames the file for sending, then moves it into the cache: looked for in
    // that order, a file that moves on between a look and its open is found at its next place.
    TBFilePath const real = m_localFolder + folder + item;
    TBFilePath const places[] = {real, _SendingPath(real)};
    for (TBFilePath const& local : places)
    {
        if (!local.IsFile())
            continue;
        // Only proven damage stops the search. An unreadable file may just have been moved by the
        // upload thread, so the open below is still tried and then the next place.
        if (_CheckItemFile(folder, item, local) == ItemDamaged)
        {
            // Never served and never uploaded; kept aside, as it was unpublished work.
            _DropCorrupt(local, true, real);
            _Requeue(folder + u"/" + item);
            return false;
        }
        TBStreamFile* file = new TBStreamFile();
        file->SetCallback(progress);
        if (file->OpenRead(local) == 0)
        {
            out = file;
            return true;
        }
        delete file;
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
    return false;
}

// Nothing reaches the disk or the server here: the bytes collect in memory, and the stream's
// address is mapped to the item name until CloseStream commits it or AbandonStream drops it.
u32 TBCMRepositoryCache::OpenWrite(TBString const& folder, TBString const& item, R<TBStream>& out)
{
    TBStreamBufferMemory* stream = new TBStreamBufferMemory();
    m_openWrites.Set(stream, folder + u"/" + item);
    out = stream;
    return 0;
}

// Serves readers and writers alike. A stream found in m_openWrites is committed first; any other
// is simply deleted. On success the caller's reference is null, and passing a null one is
// accepted.
u32 TBCMRepositoryCache::CloseStream(R<TBStream>& stream)
{
    TBStream* object = stream.Get();
    if (object == nullptr)
        return 0;
    int found = 0;
    TBString const name = m_openWrites.Get(object, found);
    if (found)
    {
        // A failed commit keeps the writer, so that closing it again tries again.
        if (_CommitStream(name, *object))
            return 1;
        m_openWrites.Remove(object);
    }
    stream = R<TBStream>();
    delete object;
    return 0;
}

void TBCMRepositoryCache::AbandonStream(R<TBStream>& stream)
{
    TBStream* object = stream.Get();
    if (object == nullptr)
        return;
    // Taken out of the map before it is deleted, otherwise the destructor would delete it a second
    // time.
    m_openWrites.Remove(object);
    stream = R<TBStream>();
    delete object;
}

u32 TBCMRepositoryCache::_CommitStream(TBString const& name, TBStream& stream)
{
    // The cast holds because OpenWrite, which fills m_openWrites, registers only memory streams.
    TBStreamBufferMemory* memory = static_cast<TBStreamBufferMemory*>(&stream);
    if (m_asynchronous)
    {
        TBFilePath const target = m_localFolder + name;
        TBFilePath const folder = target.GetParent();
        // Checks the thread as well as the flag, so a commit made by another thread during a
        // StoreIteration still syncs its own folder.
        bool const defer = m_deferFolderSync && pthread_equal(m_deferringThread, pthread_self());
        // Only one folder can be remembered, so a commit into a different one first syncs the
        // folder that was waiting.
        if (defer && !m_unsyncedFolder.IsEmpty() && m_unsyncedFolder != folder)
        {
            if (SyncFolder(m_unsyncedFolder))
                return 1;
            m_unsyncedFolder = TBFilePath();
        }
        if (folder.CreateDir() ||
            TBStreamFile::WriteFileSafe(target, memory->GetData(), u32(memory->GetSize64()),
                                        TBStreamFile::kKeepPermissions,
                                        defer ? TBStreamFile::kDurableContents : TBStreamFile::kDurable))
            return 1;
        if (defer)
            m_unsyncedFolder = folder;
        // Queued only after the file is written, so the upload thread does not look for an item
        // that is not there yet. Dropping the retry entry gives the new contents a fresh start.
        m_pending.LocateInsert(name);
        m_retries.Remove(name);
        return 0;
    }
    // Writing left the position at the end, and the upload has to send the item from its first
    // byte.
    if (memory->SetPos64(0))
        return 1;
    return UploadItem(name, R<TBStream>(memory));
}

// Syncs the folder once for the whole store. The content and its information document both go into
// the iterations folder, so their two commits leave it in m_unsyncedFolder and one sync at the end
// covers both names.
u32 TBCMRepositoryCache::StoreIteration(TBStream& content, TBString const& text, TBTime const& time,
                                        TBCMIteration& out, bool digestOnly)
{
    if (!m_asynchronous || m_deferFolderSync)
        return TBCMRepository::StoreIteration(content, text, time, out, digestOnly);
    m_deferFolderSync = true;
    m_deferringThread = pthread_self();
    u32 failed = TBCMRepository::StoreIteration(content, text, time, out, digestOnly);
    m_deferFolderSync = false;
    // Copied and cleared before the sync, so a failure here does not leave the folder waiting for
    // a later store.
    TBFilePath const folder = m_unsyncedFolder;
    m_unsyncedFolder = TBFilePath();
    // Stored means on disk, names included.
    if (!folder.IsEmpty() && SyncFolder(folder))
        failed = 1;
    return failed;
}

// Iteration contents are checked against their name when read from the cache, so a file lost or
// torn in a crash costs only another download. Information documents and graphs have no such check
// and are written durably.
TBStreamFile::Durability TBCMRepositoryCache::_CacheDurability(TBString const& folder, TBString const& item)
{
    return folder == GetIterationsFolder() && IsDigestText(item.GetChars(), item.GetLength())
               ? TBStreamFile::kNotSynced
               : TBStreamFile::kDurable;
}

// Compares the file's digest with its name. Items not named by a digest, such as information
// documents and graphs, count as sound without being opened. ItemUnreadable is kept apart from
// ItemDamaged because failing to read a file proves nothing about its contents.
TBCMRepositoryCache::ItemCheck
TBCMRepositoryCache::_CheckItemFile(TBString const& folder, TBString const& item, TBFilePath const& path)
{
    if (folder != GetIterationsFolder() || !IsDigestText(item.GetChars(), item.GetLength()))
        return ItemSound;
    // Taken before the digest: a change while it runs leaves a stale identity, never a sound one.
    std::string const key = path.ToUTF8();
    TBCMFileIdentity const id = TBCMFileIdentity::Of(path);
    if (id.exists && Verified().Has(key, id))
        return ItemSound;
    TBStreamFile file;
    TBCryptoSHA256 digest;
    if (file.OpenRead(path) || digest.FromStream(file))
        return ItemUnreadable;
    if (file.Close())
        return ItemUnreadable;
    TBString text;
    digest.ToString(text);
    if (text != item)
        return ItemDamaged;
    // Reached only after a full match, so the remembered files are those whose bytes were really
    // digested.
    if (id.exists)
        Verified().Set(key, id);
    return ItemSound;
}

// Rebuilds the upload queue from the files on disk. Folders that are missing or cannot be listed
// are passed over, and withGraphs set to false limits the scan to iterations.
void TBCMRepositoryCache::_ScanLocalFolder(bool withGraphs)
{
    TBTList<TBFilePath> files;
    TBFilePath const iterations = m_localFolder + GetIterationsFolder();
    if (iterations.IsDirectory() && iterations.GetFilesRecursive(files, u"*", 1))
        TBError::GetCurrent().GetErrors().RemoveAll();
    TBFilePath const graphs = m_localFolder + GetIterationGraphsFolder();
    if (withGraphs && graphs.IsDirectory() && graphs.GetFilesRecursive(files, u"*", 1))
        TBError::GetCurrent().GetErrors().RemoveAll();
    // Cuts the folder and its separator off each path: "/a/Local" has 8 characters, so the cut is
    // 9 and "/a/Local/Iterations/x" becomes "Iterations/x".
    int const cut = m_localFolder.GetLength() + (m_localFolder.EndsWith(TBString(u"/")) ? 0 : 1);
    TBString const sending(kSendingSuffix);
    for (i32 i = 0; i < files.GetCount(); i++)
    {
        TBString name = files[i].Mid(cut, files[i].GetLength() - cut);
        // Left by a send that did not finish: sent again.
        if (name.EndsWith(sending))
            name = name.Mid(0, name.GetLength() - sending.GetLength());
        // Tested after the suffix is removed, so an interrupted send passes under its real name
        // while temporaries and foreign files are left out.
        if (IsItemName(name))
            m_pending.LocateInsert(name);
    }
}

// Deletes the files matching .tb-* directly in the folder. It must run only while no session is
// writing there, because a live temporary would match too. Failures are cleared, and a file that
// cannot be deleted does not keep the others from being removed.
void TBCMRepositoryCache::_RemoveStaleTemporaries(TBFilePath const& folder)
{
    if (!folder.IsDirectory())
        return;
    TBTList<TBFilePath> files;
    if (folder.GetFiles(files, u".tb-*"))
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        return;
    }
    for (i32 i = 0; i < files.GetCount(); i++)
        if (files[i].Delete())
            TBError::GetCurrent().GetErrors().RemoveAll();
}
