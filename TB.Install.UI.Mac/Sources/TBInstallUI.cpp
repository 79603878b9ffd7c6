// The installation as one transaction: the bundle files, the install thread, its steps
// in order, and what follows a failure or a cancel.
#include "TBInstallUI.h"
#include "TBInstallUIInternal.h"
#include "TBEventRegister.h"
#include "TBFolderDescriptor.h"
#include "TBGlobalUnlock.h"
#include "TBInstallTargetWalk.h"
#include "TBObjectDeleteHandler.h"
#include "TBStreamFile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>

using namespace TBInstallUIInternal;

namespace
{
constexpr char16_t kEventInstallProgress[] = u"TBInstallUI::InstallProgress";
constexpr char16_t kEventInstallEnd[] = u"TBInstallUI::InstallEnd";
const TBEventRegister kRegisterInstallProgress(u"TBInstallUI", u"InstallProgress",
                                               TBEvent(kEventInstallProgress));
const TBEventRegister kRegisterInstallEnd(u"TBInstallUI", u"InstallEnd", TBEvent(kEventInstallEnd));

constexpr char16_t kThreadName[] = u"Install";
constexpr char16_t kCookieFile[] = u"cookie";
constexpr char16_t kStartAtEndFile[] = u"startatend";
constexpr char16_t kS3AccessFile[] = u"s3Access";

// Overwrites the text's characters before letting it go: a secret leaves no copy in memory.
void WipeText(TBString& text)
{
    int const length = text.GetLength();
    if (length > 0)
        explicit_bzero(text.GetBuffer(length), size_t(length) * sizeof(char16_t));
    text = TBString();
}

// Whether an optional bundle file is there to be read (present); anything else in its place
// fails, named, instead of reading as no file.
u32 OptionalFile(TBFilePath const& path, bool& present)
{
    present = path.IsFile();
    struct stat st;
    if (present || lstat(path.ToUTF8().c_str(), &st) != 0)
        return 0;
    TBError::Set(kInstallUISource, __LINE__, "StartInstall.NotAFile") << path;
    return 1;
}

// Whether the standard input is the folder root is open on: the installer hands its steps the
// root it locked that way (RunPrivileged).
bool IsHandedRoot(TBFolderDescriptor const& root)
{
    struct stat handed;
    u64 device = 0;
    u64 inode = 0;
    return fstat(STDIN_FILENO, &handed) == 0 && S_ISDIR(handed.st_mode) &&
           root.GetIdentity(device, inode) == 0 && u64(handed.st_dev) == device &&
           u64(handed.st_ino) == inode;
}

// Takes the lock of the handed root as TBFolderDescriptor::TryLock does. The lock belongs to the
// open folder the installer locked: while the installer holds it this succeeds at once, and the
// step then holds it as long as it runs, whether the installer lives on or not.
int LockHandedRoot()
{
    int result;
    do
        result = flock(STDIN_FILENO, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// Lets go of the root's lock when the installation ends, however it ends.
struct RootHold
{
    TBFolderDescriptor& lock;
    ~RootHold() { lock.Close(); }
};
} // namespace

TBInstallUI::TBInstallUI()
    : m_systemThread(0), m_canceled(false), m_failed(0), m_progress(0.0f), m_noteFolders(false),
      m_resources(TBInstallBundle::GetResourcesFolder()), m_cancelling(false)
{
}

TBInstallUI::~TBInstallUI()
{
    // The thread works on this object: it must end soon, not when its downloads are done.
    Cancel();
    (void)DeleteThread();
}

TBEvent TBInstallUI::EventInstallProgress()
{
    return TBEvent(kEventInstallProgress);
}

TBEvent TBInstallUI::EventInstallEnd()
{
    return TBEvent(kEventInstallEnd);
}

u32 TBInstallUI::ReadInstallRoot()
{
    return TBInstallBundle::ReadInstallRoot(m_resources, m_root);
}

u32 TBInstallUI::StartInstall()
{
    if (!!m_thread)
    {
        TBError::Set(kInstallUISource, __LINE__, "StartInstall.AlreadyRunning");
        return 1;
    }
    m_downloads.RemoveAll();
    if (ReadInstallRoot())
        return 1;
    bool present = false;
    TBFilePath list = m_resources + kDownloadListFile;
    if (OptionalFile(list, present))
        return 1;
    if (present)
    {
        TBStreamFile* stream = new TBStreamFile;
        TBObjectDeleteHandler<TBStreamFile> owner(stream);
        if (stream->OpenRead(list) || TBInstallBundle::ReadDownloadList(R<TBStream>(stream), m_downloads))
            return 1;
    }
    TBTList<TBString> lines;
    TBFilePath cookie = m_resources + kCookieFile;
    if (OptionalFile(cookie, present))
        return 1;
    if (present)
    {
        if (TBInstallBundle::ReadLines(cookie, 2, lines))
            return 1;
        m_cookie1 = lines[0];
        m_cookie2 = lines[1];
    }
    TBFilePath startAtEnd = m_resources + kStartAtEndFile;
    if (OptionalFile(startAtEnd, present))
        return 1;
    if (present)
    {
        if (TBInstallBundle::ReadLines(startAtEnd, 1, lines))
            return 1;
        m_startAtEnd = lines[0];
    }
    TBFilePath access = m_resources + kS3AccessFile;
    if (OptionalFile(access, present))
        return 1;
    if (present)
    {
        if (TBInstallBundle::ReadLines(access, 2, lines))
            return 1;
        m_accessKeyId = lines[0];
        m_secretAccessKey = lines[1];
    }
    m_failed = 0;
    m_canceled.store(false);
    // The last run's thread has ended its body; what is left of it ends before a new one starts.
    (void)DeleteThread();
    if (TBThread::Create(m_thread, kThreadName, R<TBObject>(this), &TBInstallUI::InstallThread, R<TBObject>(),
                         true, true, false))
        return 1;
    // The body deletes the thread object; the system thread stays ours to join, so that the
    // network library's per-thread clean-up never runs while exit frees that library.
    m_systemThread = m_thread->KeepJoinable();
    return 0;
}

u32 TBInstallUI::GetProgress(float& progress)
{
    progress = m_progress;
    if (m_failed)
    {
        TBError::GetCurrent() = m_savedError;
        return 1;
    }
    return 0;
}

u32 TBInstallUI::DeleteThread()
{
    R<TBThread> thread = m_thread;
    m_thread = R<TBThread>();
    thread.Delete();
    pthread_t const system = m_systemThread;
    m_systemThread = 0;
    TBThread::Join(system);
    return 0;
}

void TBInstallUI::SetProgress(u64 done, u64 total)
{
    // Nothing to count: the bar stays where it is rather than showing a division by zero.
    m_progress = total ? float(done) / float(total) : 0.0f;
    Post(EventInstallProgress(), R<TBObject>(), true);
}

void TBInstallUI::InstallThread(R<TBObject> const&)
{
    u32 const failed = Install();
    // The downloads are done: the key that signed them goes (a retry reads it again).
    WipeText(m_secretAccessKey);
    if (failed)
    {
        m_savedError = TBError::GetCurrent();
        m_failed = 1;
    }
    else
    {
        m_failed = 0;
    }
    Post(EventInstallProgress(), R<TBObject>(), true);
    Post(EventInstallEnd(), R<TBObject>(), true);
}

u32 TBInstallUI::_LockRoot(TBFolderDescriptor& lock, bool make, bool step)
{
    if (TBInstallBundle::CheckTargetFolders(m_root, TBString(), make, &lock))
        return 1;
    if (!lock.IsOpen())
        return 0; // no root: nothing below it to guard
    int const error = step && IsHandedRoot(lock) ? LockHandedRoot() : lock.TryLock();
    if (error == EWOULDBLOCK)
    {
        TBError::Set(kInstallUISource, __LINE__, "Install.RootBusy")
            << (m_root.IsEmpty() ? TBFilePath(u"/") : m_root);
        return 1;
    }
    // A file system that keeps no locks (ENOLCK: a network one without its lock service) guards
    // the root no more than it did before there was a lock.
    return 0;
}

u32 TBInstallUI::_StopIfCanceled()
{
    if (!IsCanceled())
        return 0;
    TBError::Set(kInstallUISource, __LINE__, "Install.Canceled");
    return 1;
}

u32 TBInstallUI::_Fail()
{
    // What a cancel cut short fails without a record of its own, or with one that is no reason.
    if (IsCanceled())
    {
        TBError::Set(kInstallUISource, __LINE__, "Install.Canceled");
        // The user wanted none of it: what the run made goes, before the earlier version comes
        // back in its place.
        (void)_RemoveCreated();
    }
    // The earlier version comes back in place of the incomplete one. What the run made stays
    // noted for the window's end: the restored version is another entry, and stays.
    _PutBackups(kStepRestore);
    // The restore took the plug-ins out of the folders the step made for them.
    if (IsCanceled())
        _RemovePluginWay();
    return 1;
}

void TBInstallUI::_NoteCreated(TBString const& relative, i32 staging, TBFolderDescriptor const& folder,
                               TBString const& name)
{
    TBInstallIdentity id;
    // What cannot be looked at is not known to be the run's: it stays.
    if (Identify(folder, name, id))
        _AddCreated(relative, staging, id);
}

void TBInstallUI::_AddCreated(TBString const& relative, i32 staging, TBInstallIdentity const& id,
                              size_t parent)
{
    TBInstallCreatedPlace created;
    created.relative = relative;
    created.parent = parent;
    created.staging = staging;
    created.id = id;
    m_createdIds.insert(id);
    m_created.push_back(std::move(created));
}

bool TBInstallUI::_WillOwn(TBFolderDescriptor const& folder, TBString const& name,
                           TBFolderDescriptor::Kind entry, i32 staging) const
{
    if (entry == TBFolderDescriptor::KindMissing || staging >= 0)
        return true;
    // Written over again (a download and a copy of one path): the run's while it was the run's.
    TBInstallIdentity id;
    return Identify(folder, name, id) && m_createdIds.count(id) > 0;
}

TBString TBInstallUI::_CreatedPath(TBInstallCreatedPlace const& created) const
{
    // The names up to the first place of the way that is known by its path.
    std::vector<TBString const*> names;
    TBInstallCreatedPlace const* top = &created;
    for (; top->parent != TBInstallCreatedPlace::kNoParent; top = &m_created[top->parent])
        names.push_back(&top->relative);
    std::reverse(names.begin(), names.end());
    TBString path = top->relative;
    if (top->staging >= 0)
    {
        TBInstallStaging const& staging = m_staging[size_t(top->staging)];
        if (staging.committed)
            path = staging.target + top->relative.Mid(staging.staged.GetLength(), -1);
    }
    return names.empty() ? path : JoinPath(path, names);
}

void TBInstallUI::_ForgetCreated()
{
    m_created.clear();
    m_createdIds.clear();
    m_staging.clear();
    m_firstStaging = 0;
    m_lastStaging = 0;
}

u32 TBInstallUI::_RemoveCreated()
{
    // A failure's own records stay first.
    TBError const failure = TBError::GetCurrent();
    TBError removal;
    auto keep = [&removal]
    {
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        for (i32 e = 0; e < errors.GetCount(); e++)
            removal.GetErrors().Add(errors[e]);
    };
    // One walk for all: the entries come in the reverse order of their making, so the folders
    // it opened serve the next ones.
    TBInstallTargetWalk walk(m_root);
    for (size_t i = m_created.size(); i-- > 0;)
    {
        TBInstallCreatedPlace const& created = m_created[i];
        TBString const relative = _CreatedPath(created);
        TBFilePath const path(m_root + relative);
        TBFolderDescriptor const* folder = nullptr;
        TBError::GetCurrent() = TBError();
        if (walk.Walk(relative, false, folder))
        {
            keep();
            continue;
        }
        if (!folder)
            continue; // a folder on the way is gone, and the entry with it
        TBString const name = path.GetName();
        std::string const native = TBFilePath(name).ToUTF8();
        TBInstallIdentity now;
        mode_t mode = 0;
        // Only the entry the run made: not what took its place since, a later entry under the
        // same inode number included.
        if (!IdentifyAt(folder->Get(), native, now, &mode) || now != created.id)
            continue;
        bool const isFolder = S_ISDIR(mode);
        int error = 0;
        {
            TBGlobalUnlock unlock;
            if (unlinkat(folder->Get(), native.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0)
                error = errno;
        }
        // A folder that holds what others put there since stays, with it.
        if (error == 0 || error == ENOENT || (isFolder && (error == ENOTEMPTY || error == EEXIST)))
            continue;
        errno = error;
        TBError::SetErrno(kInstallUISource, __LINE__, isFolder ? "DeleteDirectory.rmdir" : "Delete.unlink")
            << path;
        keep();
    }
    _ForgetCreated();
    TBError::GetCurrent() = failure;
    TBTList<TBError::Error> const& errors = removal.GetErrors();
    for (i32 e = 0; e < errors.GetCount(); e++)
        TBError::GetCurrent().GetErrors().Add(errors[e]);
    return errors.GetCount() > 0 ? 1 : 0;
}

u32 TBInstallUI::Install()
{
    _ForgetCreated();
    m_liveOwn.clear();
    m_progress = 0.0f;
    Post(EventInstallProgress(), R<TBObject>(), true);
    if (_StopIfCanceled())
        return 1;
    // What the bundle holds that cannot be installed fails before anything below the root
    // changes, the cleanup's moves included. The lists serve the copies too.
    TBInstallTrees trees;
    // A plug-in folder without files is installed too.
    TBTList<TBFilePath> pluginFolders;
    if (ListTrees(trees) || ListFolders(_GetPlugins(), pluginFolders))
        return 1;
    // A second installation below the root would move, restore and remove the first one's targets
    // and backups under its feet: it is refused before it changes anything. The lock is held
    // until the run has ended, its restore included, and by each step it runs while that runs.
    RootHold const hold{m_rootLock};
    if (_LockRoot(m_rootLock, true))
        return 1;
    if (HasExistingTargets() || HasBackups())
    {
        // What the user's own rights cannot move is left to the privileged step. A step that
        // runs is not cut short: it is waited for, and the cancel is seen after it.
        // A mark of a killed run that proves nothing it names (m_kept) is not removed in
        // silence: the run stops once with its record, and its restore puts the entry back as it
        // was for the user to look at; no step does the clean-up again.
        if (DoCleanup() || m_kept > 0 || HasExistingTargets())
        {
            if (m_kept > 0 || _StopIfCanceled() || RunPrivileged(kStepCleanup))
                return _Fail();
        }
    }
    bool const plugins =
        pluginFolders.GetCount() > 0 || trees.pluginFiles.GetCount() > 0 || trees.pluginLinks.GetCount() > 0;
    if (_NoteBackups() || DoInstallApplication(trees) ||
        (plugins && (_StopIfCanceled() || _RunPluginStep() || _NotePluginTargets())))
        return _Fail();
    // The commit removes the earlier versions the cleanup set aside and nothing else, and keeps
    // the targets the run made. A cancel is honoured up to its first change, the plug-in step's
    // wait for its launcher and the check's walk included; from there on the commit is finished
    // and told as it is.
    if (_CheckCommit() || _StopIfCanceled())
        return _Fail();
    // Everything is in place: nothing the run made is a leftover of a failure any more.
    _ForgetCreated();
    m_pluginWay.clear();
    if (_PutBackups(kStepCommit))
        return 1;
    m_progress = 1.0f;
    Post(EventInstallProgress(), R<TBObject>(), true);
    return 0;
}

u32 TBInstallUI::_PutBackups(char16_t const* step)
{
    bool commit = TBString(step) == kStepCommit;
    // A failure's own records stay first; the restore adds its own after them.
    TBError failure = commit ? TBError() : TBError::GetCurrent();
    u32 result = 0;
    if (commit && DoCommit() == 0)
    {
        // Complete: only remains of the earlier versions can be left, which the privileged step
        // may remove. Whatever it does, the installation stays complete, and the next run
        // removes what is left.
        if (HasBackups())
            (void)RunPrivileged(step);
        TBError::GetCurrent() = TBError();
    }
    else if (commit)
    {
        result = RunPrivileged(step);
    }
    else
    {
        // A restore during the run: what the run made at the targets' names is known.
        m_live = true;
        TBError::GetCurrent() = TBError();
        result = DoRestore();
        // Every change it tried worked: what is left beside the targets is what it kept, and the
        // markers of fresh targets, which the window's end removes with them.
        if (result || (m_kept == 0 && _HasLeftovers(false)))
            result = RunPrivileged(step);
        else if (m_kept > 0)
            result = 1;
        m_live = false;
    }
    if (!commit)
    {
        TBError restore = TBError::GetCurrent();
        TBError::GetCurrent() = failure;
        if (result)
        {
            TBTList<TBError::Error> const& errors = restore.GetErrors();
            for (i32 i = 0; i < errors.GetCount(); i++)
                TBError::GetCurrent().GetErrors().Add(errors[i]);
        }
    }
    return result;
}

u32 TBInstallUI::_RunPluginStep()
{
    TBTList<TBFilePath> plugins;
    if (ListFolders(_GetPlugins(), plugins))
        return 1;
    // Top down, each once: the ending removes them in the reverse order, deepest first.
    std::vector<TBString> missing;
    for (i32 i = 0; i < plugins.GetCount(); i++)
    {
        // The folder above a place, without its last "/": "" above the root's own entries.
        auto above = [](TBString const& place)
        {
            TBString parent = TBFilePath(place).GetParent();
            while (parent.EndsWith(u"/"))
                parent = parent.Mid(0, parent.GetLength() - 1);
            return parent;
        };
        std::vector<TBString> way;
        TBString relative = above(TBInstallBundle::GetRelativeTarget(_GetInstalls(), plugins[i]));
        while (!relative.IsEmpty() && !Exists(TBFilePath(m_root + relative)))
        {
            way.push_back(relative);
            relative = above(relative);
        }
        for (size_t w = way.size(); w-- > 0;)
            if (std::find(missing.begin(), missing.end(), way[w]) == missing.end())
                missing.push_back(way[w]);
    }
    m_pluginWay.clear();
    u32 const failed = RunPrivileged(kStepInstallPlugin);
    TBError const kept = TBError::GetCurrent();
    for (TBString const& relative : missing)
    {
        TBFolderDescriptor folder;
        TBInstallIdentity id;
        if (TBInstallBundle::CheckTargetFolders(m_root, relative, false, &folder) == 0 &&
            Identify(folder, TBFilePath(m_root + relative).GetName(), id))
            m_pluginWay.emplace_back(relative, id);
    }
    TBError::GetCurrent() = kept;
    return failed;
}

void TBInstallUI::_RemovePluginWay()
{
    TBError const saved = TBError::GetCurrent();
    for (size_t i = m_pluginWay.size(); i-- > 0;)
    {
        TBString const& relative = m_pluginWay[i].first;
        TBFolderDescriptor folder;
        TBInstallIdentity now;
        std::string const name = TBFilePath(TBFilePath(m_root + relative).GetName()).ToUTF8();
        if (TBInstallBundle::CheckTargetFolders(m_root, relative, false, &folder) != 0 ||
            !IdentifyAt(folder.Get(), name, now) || now != m_pluginWay[i].second)
            continue;
        TBGlobalUnlock unlock;
        (void)unlinkat(folder.Get(), name.c_str(), AT_REMOVEDIR); // a folder others wrote in stays
    }
    m_pluginWay.clear();
    TBError::GetCurrent() = saved;
}

u32 TBInstallUI::_NotePluginTargets()
{
    // The step ran under the run's lock and put at each plug-in's name what stands there now
    // (the cleanup had moved aside what stood before): the run's own, should it be restored.
    TBTList<TBFilePath> plugins;
    if (ListFolders(_GetPlugins(), plugins))
        return 1;
    for (i32 i = 0; i < plugins.GetCount(); i++)
    {
        TBString const relative = TBInstallBundle::GetRelativeTarget(_GetInstalls(), plugins[i]);
        TBFolderDescriptor folder;
        if (TBInstallBundle::CheckTargetFolders(m_root, relative, false, &folder))
            return 1;
        TBInstallIdentity id;
        if (Identify(folder, TBFilePath(m_root + relative).GetName(), id))
            m_liveOwn.insert(id);
    }
    return 0;
}

TBFilePath TBInstallUI::_GetInstalls() const
{
    return m_resources + kInstallsFolder;
}

TBFilePath TBInstallUI::_GetApplications() const
{
    return _GetInstalls() + kApplicationsFolder;
}

TBFilePath TBInstallUI::_GetPlugins() const
{
    return _GetInstalls() + kPluginsFolder;
}

u32 TBInstallUI::ListTrees(TBInstallTrees& trees) const
{
    return TBInstallBundle::ListTree(_GetApplications(), trees.files, trees.links, &trees.folders) ||
           TBInstallBundle::ListTree(_GetPlugins(), trees.pluginFiles, trees.pluginLinks,
                                     &trees.pluginFolders);
}

bool TBInstallUI::HasPlugins() const
{
    TBTList<TBFilePath> files;
    TBTList<TBFilePath> links;
    TBError saved = TBError::GetCurrent();
    // A folder that cannot be listed still calls for the step, which then reports why.
    bool failed = TBInstallBundle::ListTree(_GetPlugins(), files, links) != 0;
    ListQuietly(_GetPlugins(), files, failed);
    TBError::GetCurrent() = saved;
    return files.GetCount() > 0 || links.GetCount() > 0 || failed;
}
