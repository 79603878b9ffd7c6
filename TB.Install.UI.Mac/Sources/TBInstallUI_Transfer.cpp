// The transfers of an installation: the downloads, the copies of the Installs tree and its
// links, and their progress.
#include "TBInstallUI.h"
#include "TBInstallUIInternal.h"
#include "TBFolderDescriptor.h"
#include "TBHttpClient.h"
#include "TBInstallTargetWalk.h"
#include "TBLimitedWriter.h"
#include "TBLittleEndian.h"
#include "TBS3.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamCallback.h"
#include "TBStreamCursor.h"
#include "TBStreamFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using namespace TBInstallUIInternal;

namespace
{
constexpr char16_t kNoAccessKey[] = u"null";

// An "executable" object is held in memory before it is unpacked: more is refused.
constexpr u64 kMaxExecutableDownload = u64(1) << 30;
// What an unpacked program may be at most: far more than any program, little enough that a
// small blob that claims more cannot fill the disk.
constexpr u64 kMaxUnpackedProgram = u64(256) << 20;
// An unpacked program: readable and executable by everyone.
constexpr i32 kExecutablePermissions = 0755;
// A download whose server declares no length may bring this much at most, whatever room the
// disk has; with a declared length that length bounds it. The size line never does: it only
// feeds the progress.
constexpr u64 kMaxUndeclaredDownload = u64(64) << 30;

// The caps above, or smaller ones a test set.
struct DownloadCaps
{
    u64 undeclared = kMaxUndeclaredDownload;
    u64 blob = kMaxExecutableDownload;
    u64 program = kMaxUnpackedProgram;
};

DownloadCaps& Caps()
{
    static DownloadCaps caps;
    return caps;
}
// Executable downloads must come with the transport's authentication.
constexpr char16_t kPlainHttpScheme[] = u"HTTP://";

TBString Decimal(u64 value)
{
    return TBString::FromBytes(std::to_string(value).c_str(), TBString::kEncodingUTF8);
}

// What a download may bring: the length its answer declared, or without one cap; never more
// than most, nor than the room on the disk that takes it. A declared length that cannot fit
// allows nothing, so that the transfer fails at once rather than once the disk is full.
u64 DownloadLimit(u64 declared, u64 cap, u64 most, u64 room)
{
    if (declared > room)
        return 0;
    return std::min({declared ? declared : cap, most, room});
}

// The progress of one transfer or copy, counted on from what the earlier ones did, and the
// installer's cancel. Without a total it tells nothing of the progress. A download's writer
// learns from it the length the answer declared.
class Progress : public TBStreamCallback
{
public:
    Progress(TBInstallUI* installer, u64 total, u64 before)
        : m_installer(installer), m_total(total), m_before(before)
    {
    }
    void OnProgress(u32 done, u32 length) override
    {
        // A transfer tells the length its answer declared (0: none) before its first block.
        if (done == 0)
        {
            m_declared = length;
            if (m_writer)
                m_writer->SetLimit(DownloadLimit(m_declared, m_cap, m_most, m_room));
        }
        if (!!m_installer && m_total != 0)
            m_installer->SetProgress(m_before + done, m_total);
    }
    u32 IsCanceled() override { return !!m_installer && m_installer->IsCanceled() ? 1 : 0; }
    u64 GetDeclared() const { return m_declared; }
    // The download's writer, held to DownloadLimit from now on; null: none.
    void Govern(TBLimitedWriter* writer, u64 cap, u64 most, u64 room)
    {
        m_writer = writer;
        m_cap = cap;
        m_most = most;
        m_room = room;
        if (m_writer)
            m_writer->SetLimit(DownloadLimit(m_declared, m_cap, m_most, m_room));
    }

private:
    R<TBInstallUI> m_installer;
    u64 m_total;
    u64 m_before;
    u64 m_declared = 0;
    TBLimitedWriter* m_writer = nullptr;
    u64 m_cap = 0;
    u64 m_most = 0;
    u64 m_room = 0;
};

// The bytes the installing user may still put on the file system of folder; as many as a u64
// holds when that cannot be told (the writes then say it).
// Downloads that wait for one sync together, at most; fewer where the process may open few
// descriptors, as each holds two (its file and its folder) while it waits.
constexpr size_t kMostPendingDownloads = 256;
constexpr rlim_t kDescriptorsPerPending = 8;

size_t PendingLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMostPendingDownloads;
    return size_t(std::max<rlim_t>(
        1, std::min<rlim_t>(kMostPendingDownloads, limit.rlim_cur / kDescriptorsPerPending)));
}

// The name of a file of the bundle in its folder: only "/" separates on this system.
TBString SourceName(TBFilePath const& source)
{
    return source.Mid(source.ReverseFind(u'/') + 1, -1);
}

u64 FreeSpace(int folder)
{
    struct statvfs st;
    if (fstatvfs(folder, &st) != 0)
        return ~u64(0);
    return u64(st.f_bavail) * u64(st.f_frsize);
}
} // namespace

u32 TBInstallUI::_PrepareStaging()
{
    m_targets.RemoveAll();
    if (_GetTargets(m_targets))
        return 1;
    // Each target decides where its files go when the first of them is written.
    m_firstStaging = m_lastStaging = m_staging.size();
    for (i32 t = 0; t < m_targets.GetCount(); t++)
    {
        TBInstallStaging staging;
        staging.target = m_targets[t];
        TBFilePath const target(m_targets[t]);
        staging.staged = target.GetParent() + (TBString(TBInstallBundle::kBackupPrefix) + target.GetName() +
                                               TBInstallBundle::kStagingSuffix);
        m_staging.push_back(staging);
    }
    return 0;
}

u32 TBInstallUI::DoInstallApplication()
{
    TBInstallTrees trees;
    return ListTrees(trees) || DoInstallApplication(trees);
}

u32 TBInstallUI::DoInstallApplication(TBInstallTrees const& trees)
{
    if (_PrepareStaging())
        return 1;
    // One walk for all the files, one sync for all of them, then the staged targets take their
    // names.
    m_walk.reset(new TBInstallTargetWalk(m_root));
    m_pending.clear();
    u32 failed = _InstallFiles(trees);
    // What did not take its place goes: its target stays as it was.
    m_pending.clear();
    if (!failed)
        failed = m_walk->Sync();
    if (!failed)
        failed = _CommitStaging();
    m_walk.reset();
    return failed;
}

u32 TBInstallUI::_CommitStaging()
{
    for (size_t s = m_firstStaging; s < m_staging.size(); s++)
    {
        TBInstallStaging& staging = m_staging[s];
        if (staging.state != TBInstallStaging::kStaged || staging.committed)
            continue;
        TBFilePath const target(m_root + staging.target);
        TBFilePath const staged(m_root + staging.staged);
        TBFolderDescriptor const* folder = nullptr;
        if (m_walk->Walk(staging.target, false, folder))
            return 1;
        // The staging folder is the one this run made and wrote, or the commit is not its own.
        u64 device = 0;
        u64 inode = 0;
        if (!folder || !Identify(*folder, staged.GetName(), device, inode) || device != staging.device ||
            inode != staging.inode)
        {
            TBError::Set(kInstallUISource, __LINE__, "Install.TargetFolderMoved") << staged;
            return 1;
        }
        // Never over what another program put at the target's name meanwhile.
        if (folder->Rename(staged.GetName(), target.GetName(), staged, target, false))
            return 1;
        // The rename goes by name: what it gave the target's name must be the folder checked, not
        // what took the staging name since (a link out of the root).
        if (!Identify(*folder, target.GetName(), device, inode) || device != staging.device ||
            inode != staging.inode)
        {
            TBError::Set(kInstallUISource, __LINE__, "Install.TargetFolderMoved") << target;
            return 1;
        }
        staging.committed = true;
        m_liveOwn.insert(TBInstallIdentity{staging.device, staging.inode, staging.born});
        // The new name outlives a power cut once the installation says it is complete.
        if (folder->SyncEntries(target.GetParent()))
            return 1;
    }
    return 0;
}

u32 TBInstallUI::_InstallFiles(TBInstallTrees const& trees)
{
    TBFilePath installs = _GetInstalls();
    TBTList<TBFilePath> const& files = trees.files;
    TBTList<TBFilePath> applications;
    if (ListFolders(_GetApplications(), applications))
        return 1;
    // 64-bit counts: the sizes of a list and a tree may pass 4 GiB together.
    u64 total = 0;
    std::vector<u64> sizes(size_t(files.GetCount()));
    // Each file of the bundle is read in its folder, which a walk from the Installs folder opens
    // from the one above: a path is never looked up from the top again (a tree thousands deep
    // would pay for it at every file, and its paths pass what the system looks up at once).
    TBInstallTargetWalk sources(installs);
    {
        // A size that cannot be read counts as none: the copy tells why.
        TBError const saved = TBError::GetCurrent();
        for (i32 i = 0; i < files.GetCount(); i++)
        {
            TBFolderDescriptor const* from = nullptr;
            bool const walked =
                sources.Walk(TBInstallBundle::GetRelativeTarget(installs, files[i]), false, from) == 0 &&
                from;
            sizes[size_t(i)] = walked ? from->GetSize64(SourceName(files[i])) : 0;
            total += sizes[size_t(i)];
        }
        TBError::GetCurrent() = saved;
    }
    for (i32 i = 0; i < m_downloads.GetCount(); i++)
        total += u64(m_downloads[i].size > 0 ? m_downloads[i].size : 0);
    u64 done = 0;
    for (i32 i = 0; i < m_downloads.GetCount(); i++)
    {
        if (_StopIfCanceled() || _Download(m_downloads[i], total, done))
            return 1;
    }
    // Before any copy, which may write where a download goes.
    if (_PutDownloadsInPlace())
        return 1;
    for (i32 i = 0; i < files.GetCount(); i++)
    {
        TBString const relative = TBInstallBundle::GetRelativeTarget(installs, files[i]);
        TBFolderDescriptor const* from = nullptr;
        if (sources.Walk(relative, false, from) ||
            _Copy(files[i], from, relative, sizes[size_t(i)], total, done, true))
            return 1;
    }
    if (_CopyLinks(trees.links, TBString()))
        return 1;
    if (applications.GetCount() == 0)
        return _MakeFolders(trees.folders, _GetApplications(), TBString());
    TBTList<TBFilePath> const& plugins = trees.pluginFiles;
    TBString inside = TBInstallBundle::GetRelativeTarget(installs, applications[0]) + kPluginResources;
    for (i32 i = 0; i < plugins.GetCount(); i++)
    {
        TBString const relative = TBInstallBundle::GetRelativeTarget(installs, plugins[i]);
        TBFolderDescriptor const* from = nullptr;
        if (sources.Walk(relative, false, from) ||
            _Copy(plugins[i], from, inside + relative, 0, total, done, false))
            return 1;
    }
    // The plug-in step links each plug-in folder to its copy here, files or none. The plug-ins'
    // folders take their modes before the application's: one of those may refuse what is
    // written into it.
    return _CopyLinks(trees.pluginLinks, inside) ||
           _MakeFolders(trees.pluginFolders, _GetPlugins(), inside) ||
           _MakeFolders(trees.folders, _GetApplications(), TBString());
}

u32 TBInstallUI::_MakeFolders(std::vector<TBInstallBundle::Folder> const& folders, TBFilePath const& top,
                              TBString const& prefix)
{
    TBString const base = prefix + TBInstallBundle::GetRelativeTarget(_GetInstalls(), top);
    for (size_t first = 0; first < folders.size();)
    {
        // A folder directly below top (a target, or a folder of its own), with those below it.
        size_t end = first + 1;
        while (end < folders.size() && folders[end].depth > 0)
            end++;
        if (_StopIfCanceled())
            return 1;
        TBString written;
        i32 staging = -1;
        TBFolderDescriptor const* folder = nullptr;
        TBFolderDescriptor::Kind entry;
        if (_Place(base + u"/" + folders[first].name + u"/", written, staging) ||
            _TargetFolder(written, staging, folder, entry))
            return 1;
        if (staging >= 0)
        {
            if (_MakeStagedFolders(folders, first, end, staging))
                return 1;
            first = end;
            continue;
        }
        // Written where something stood, or no target: each folder is made as a file's would be,
        // noted where the run made it, and keeps the mode it has.
        std::vector<TBString const*> way{&folders[first].name};
        for (size_t i = first + 1; i < end; i++)
        {
            way.resize(folders[i].depth);
            way.push_back(&folders[i].name);
            if (_Place(JoinPath(base, way) + u"/", written, staging) ||
                _TargetFolder(written, staging, folder, entry))
                return 1;
        }
        first = end;
    }
    return 0;
}

u32 TBInstallUI::_MakeStagedFolders(std::vector<TBInstallBundle::Folder> const& folders, size_t first,
                                    size_t end, i32 staging)
{
    // Each folder made here is noted in the one above it, which the run made too (it lies in the
    // staging folder): by name, so that a deep tree keeps no path per folder. Where each folder
    // the run noted is in m_created, by identity.
    std::unordered_map<TBInstallIdentity, size_t, TBInstallIdentityHash> noted;
    for (size_t c = 0; c < m_created.size(); c++)
        noted[m_created[c].id] = c;
    // The deepest folder of the walk; one that cannot be looked at is no folder the run noted.
    auto deepest = [this]()
    {
        TBInstallIdentity identity;
        (void)IdentifyAt(m_walk->GetDeepest().Get(), ".", identity);
        return identity;
    };
    auto place = [&noted](TBInstallIdentity const& identity)
    {
        auto const found = noted.find(identity);
        return found == noted.end() ? TBInstallCreatedPlace::kNoParent : found->second;
    };
    // A folder takes its mode once everything below it is written (one without the owner's write
    // would refuse it). The way from folders[first] down: each folder's mode and place.
    std::vector<u32> modes{folders[first].mode};
    std::vector<size_t> places{place(deepest())};
    auto leave = [&](size_t depth) -> u32
    {
        while (modes.size() > depth)
        {
            TBFolderDescriptor const& folder = m_walk->GetDeepest();
            if (fchmod(folder.Get(), mode_t(modes.back() & 0777)) != 0)
            {
                TBError::SetErrno(kInstallUISource, __LINE__, "Install.FolderMode")
                    << m_walk->GetDeepestPath();
                return 1;
            }
            modes.pop_back();
            places.pop_back();
            if (!modes.empty() && m_walk->Up())
                return 1;
        }
        return 0;
    };
    for (size_t i = first + 1; i < end; i++)
    {
        // Listed depth first, each one below the last of the level above it.
        TBFolderDescriptor const* folder = nullptr;
        bool made = false;
        if (leave(folders[i].depth) || m_walk->Down(folders[i].name, true, folder, &made))
            return 1;
        TBInstallIdentity const identity = deepest();
        if (made)
        {
            size_t const parent = places.back();
            if (parent == TBInstallCreatedPlace::kNoParent)
            {
                // Not below a folder the run noted: by its path.
                TBString const shown = m_walk->GetDeepestPath();
                _AddCreated(shown.Mid(m_root.GetLength(), -1), staging, identity);
            }
            else
            {
                _AddCreated(folders[i].name, staging, identity, parent);
            }
            noted[identity] = m_created.size() - 1;
        }
        modes.push_back(folders[i].mode);
        places.push_back(place(identity));
    }
    return leave(0);
}

u32 TBInstallUI::_CopyLinks(TBTList<TBFilePath> const& links, TBString const& prefix)
{
    TBFilePath installs = _GetInstalls();
    for (i32 i = 0; i < links.GetCount(); i++)
    {
        // Only a link that stays inside its application or plug-in folder: this may run as root.
        TBFilePath top = links[i];
        for (TBFilePath const& base : {_GetApplications(), _GetPlugins()})
        {
            TBString const rest = links[i].Mid(base.GetLength() + 1, -1);
            if (links[i].StartsWith(base + u"/") && rest.Find(u'/') > 0)
                top = TBFilePath(base + u"/" + rest.Mid(0, rest.Find(u'/')));
        }
        // The link made holds the text that was checked: the bundle's link is not read again.
        TBString text;
        if (TBInstallBundle::CheckLink(top, links[i], &text))
            return 1;
        TBString relative = prefix + TBInstallBundle::GetRelativeTarget(installs, links[i]);
        TBString written;
        i32 staging = -1;
        TBFolderDescriptor const* folder = nullptr;
        TBFolderDescriptor::Kind entry;
        if (_Place(relative, written, staging) || _TargetFolder(written, staging, folder, entry))
            return 1;
        TBFilePath const target(m_root + relative);
        TBString const name = target.GetName();
        bool const own = _WillOwn(*folder, name, entry, staging);
        if (int error = folder->MakeLink(name, TBFilePath(text).ToUTF8(), true))
        {
            errno = error;
            TBError::SetErrno(kInstallUISource, __LINE__, "DoInstallApplication.symlink")
                << links[i] << target;
            return 1;
        }
        if (own)
            _NoteCreated(written, staging, *folder, name);
    }
    return 0;
}

u32 TBInstallUI::_Copy(TBFilePath const& source, TBFolderDescriptor const* from, TBString const& relative,
                       u64 size, u64 total, u64& done, bool progress)
{
    if (_StopIfCanceled())
        return 1;
    TBString written;
    i32 staging = -1;
    TBFolderDescriptor const* folder = nullptr;
    TBFolderDescriptor::Kind entry;
    if (_Place(relative, written, staging) || _TargetFolder(written, staging, folder, entry))
        return 1;
    TBFilePath const target(m_root + relative);
    bool const own = _WillOwn(*folder, target.GetName(), entry, staging);
    // Every copy can be cancelled; only some count for the progress.
    Progress callback(this, progress ? total : 0, done);
    TBFilePath::CopyWrite const how = entry == TBFolderDescriptor::KindMissing && staging >= 0
                                          ? TBFilePath::kCopyNewUnsynced
                                          : TBFilePath::kCopyDurableContents;
    // Written in the folder of the staged place, named in records by the target's own path.
    if (TBFilePath::CopyFile(source, target, R<TBStreamCallback>(&callback), folder, how, from))
        return 1;
    if (own)
        _NoteCreated(written, staging, *folder, target.GetName());
    if (progress)
    {
        done += size;
        SetProgress(done, total);
    }
    return 0;
}

u32 TBInstallUI::_Download(Download const& record, u64 total, u64& done)
{
    TBString written;
    i32 staging = -1;
    TBFolderDescriptor const* folder = nullptr;
    TBFolderDescriptor::Kind entry;
    if (_Place(record.path, written, staging) || _TargetFolder(written, staging, folder, entry))
        return 1;
    TBFilePath target = TBFilePath(m_root + record.path);
    // The file is written in the folder that was checked, whatever its path names meanwhile: in
    // place when it is new in a staged target (DoInstallApplication), else by a safe write.
    TBString name = record.path.Mid(record.path.ReverseFind(u'/') + 1, -1);
    bool const inPlace = entry == TBFolderDescriptor::KindMissing && staging >= 0;
    bool const own = _WillOwn(*folder, name, entry, staging);
    // A safe write waits, complete, for the sync it shares with the other downloads before it
    // takes the target's place (_PutDownloadsInPlace).
    auto closed = [&](TBObjectDeleteHandler<TBStreamFile>& file) -> u32
    {
        if (!inPlace)
            return _Defer(file, written, staging, own, *folder, name,
                          entry != TBFolderDescriptor::KindMissing);
        if (file->Close())
            return 1;
        if (own)
            _NoteCreated(written, staging, *folder, name);
        return 0;
    };
    auto open = [&](TBStreamFile& file, i32 permissions) -> u32
    {
        return inPlace
                   ? file.OpenWriteNewAt(folder->Get(), name, target, permissions)
                   : file.OpenWriteSafeAt(folder->Get(), name, target, permissions, TBStreamFile::kNotSynced);
    };
    Progress progress(this, total, done);
    R<TBStreamCallback> callback(&progress);

    // A signed object-storage GET when keys are configured and the URL names such a host.
    bool signedGet = false;
    TBString bucket, hostPart, key;
    if (!m_accessKeyId.IsEmpty() && m_accessKeyId != kNoAccessKey &&
        TBS3::SplitObjectURL(record.url, bucket, hostPart, key))
    {
        // Without an object key the request would name the bucket itself.
        if (key.IsEmpty())
        {
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.NoObjectKey") << record.url;
            return 1;
        }
        signedGet = true;
    }
    bool executable = record.mode == TBInstallBundle::kModeExecutable;
    TBString scheme = record.url.Mid(0, TBString(kPlainHttpScheme).GetLength());
    scheme.MakeUpper();
    if (executable && scheme == kPlainHttpScheme)
    {
        TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.PlainHttpExecutable") << record.url;
        return 1;
    }
    // Into out, no further than DownloadLimit: a download that goes beyond fails with the reason.
    auto transfer = [&](TBStream& out, u64 cap, u64 most, u64 room) -> u32
    {
        TBLimitedWriter limited(out, 0);
        progress.Govern(&limited, cap, most, room);
        u32 const failed = signedGet ? TBS3::SignedGet(bucket, m_accessKeyId, m_secretAccessKey, hostPart,
                                                       key, limited, callback)
                                     : TBHttpClient::Download(record.url, limited, callback);
        progress.Govern(nullptr, 0, 0, 0);
        if (!failed || !limited.HasReachedLimit())
            return failed;
        u64 const declared = progress.GetDeclared();
        u64 const allowed = std::min(declared ? declared : cap, most);
        if (declared > room || allowed > room)
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.NoSpace")
                << record.url << target.GetParent() << Decimal(room);
        else
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.DownloadTooLarge")
                << record.url << Decimal(allowed);
        return 1;
    };

    if (executable)
    {
        TBStreamBufferMemory blob;
        if (transfer(blob, Caps().blob, Caps().blob, ~u64(0)) || blob.SetPos64(0))
            return 1;
        done += blob.GetSize64();
        SetProgress(done, total);
        // The unpacked file must be as long as the blob's length field says, and no longer.
        u32 declared = blob.GetSize64() >= 4 ? TBLittleEndian::Get32(blob.GetData()) : 0;
        // A few bytes of blob may claim any length: what it claims must be a program's and fit.
        if (declared > Caps().program)
        {
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.ProgramTooLarge")
                << target << Decimal(declared) << Decimal(Caps().program);
            return 1;
        }
        u64 const room = FreeSpace(folder->Get());
        if (declared > room)
        {
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.NoSpaceForProgram")
                << target << Decimal(declared) << Decimal(room);
            return 1;
        }
        TBObjectDeleteHandler<TBStreamFile> file(new TBStreamFile);
        // Executable from the moment it is in place: no kill can leave the program unrunnable.
        if (open(*file, kExecutablePermissions))
            return 1;
        TBLimitedWriter unpacked(*file, declared);
        if (TBStreamCursor::Uncompress(blob, unpacked))
        {
            file->Abandon();
            if (unpacked.HasReachedLimit())
                TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.UnpackedSize")
                    << target << Decimal(declared);
            return 1;
        }
        if (unpacked.GetWritten() != declared)
        {
            file->Abandon();
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.UnpackedSize")
                << target << Decimal(declared);
            return 1;
        }
        return closed(file);
    }

    TBObjectDeleteHandler<TBStreamFile> file(new TBStreamFile);
    if (open(*file, TBStreamFile::kKeepPermissions))
        return 1;
    if (transfer(*file, Caps().undeclared, ~u64(0), FreeSpace(folder->Get())))
    {
        // The earlier file stays whole: nothing of a failed transfer takes its place.
        file->Abandon();
        return 1;
    }
    u64 const size = file->GetSize64();
    if (closed(file))
        return 1;
    done += size;
    SetProgress(done, total);
    return 0;
}

u32 TBInstallUI::_Defer(TBObjectDeleteHandler<TBStreamFile>& file, TBString const& written, i32 staging,
                        bool own, TBFolderDescriptor const& folder, TBString const& name, bool stood)
{
    PendingDownload pending;
    pending.folder.reset(new TBFolderDescriptor);
    int const error = folder.Duplicate(*pending.folder);
    if (error)
    {
        errno = error;
        TBError::SetErrno(kInstallUISource, __LINE__, "Install.DownloadRecord")
            << TBFilePath(m_root + written);
    }
    if (error || file->Flush())
    {
        file->Abandon();
        return 1;
    }
    pending.name = name;
    pending.stood = stood;
    pending.written = written;
    pending.staging = staging;
    // What cannot be looked at is not known to be the run's: it stays.
    pending.own = own && file->GetIdentity(pending.id.device, pending.id.inode, &pending.id.born) == 0;
    pending.file = std::move(file);
    m_pending.push_back(std::move(pending));
    return m_pending.size() >= PendingLimit() ? _PutDownloadsInPlace() : 0;
}

u32 TBInstallUI::_PutDownloadsInPlace()
{
    if (m_pending.empty())
        return 0;
    // Their contents, the files they replace under their backup names and the record of them are
    // on disk before any of them takes its target's place.
    u32 failed = _RecordDownloads();
    if (!failed)
        failed = m_walk->Sync();
    for (size_t i = 0; i < m_pending.size() && !failed; i++)
    {
        PendingDownload& pending = m_pending[i];
        failed = pending.file->Close();
        if (!failed && pending.own)
            _AddCreated(pending.written, pending.staging, pending.id);
    }
    m_pending.clear();
    return failed;
}

u32 TBInstallUI::_RecordDownloads()
{
    // What lies in a staged target comes and goes with it.
    std::string lines;
    for (PendingDownload const& pending : m_pending)
    {
        if (pending.staging >= 0)
            continue;
        std::string const path = TBFilePath(pending.written).ToUTF8();
        if (pending.stood)
            lines += "r " + path + "\n";
        else if (pending.own)
            // The inode with its birth time: a number the file system gives again to another
            // file never passes for it. The device is the folder's at the time of reading, which
            // a mount under another number changes for both.
            lines += "n " + std::to_string(pending.id.inode) + " " + std::to_string(pending.id.born) + " " +
                     path + "\n";
    }
    if (lines.empty())
        return 0;
    TBFolderDescriptor root;
    if (TBInstallBundle::CheckTargetFolders(m_root, TBString(), false, &root))
        return 1;
    TBFilePath const record(m_root + u"/" + kDownloadsPending);
    int error = root.IsOpen() ? 0 : ENOENT;
    if (!error)
    {
        std::string const name = TBFilePath(kDownloadsPending).ToUTF8();
        TBGlobalUnlock unlock;
        // Never through a link, nor held by a fifo: only a regular file of its own is the record.
        int const file = openat(root.Get(), name.c_str(),
                                O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        struct stat st;
        if (file < 0)
            error = errno;
        else if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode))
            error = EEXIST;
        else if (ssize_t const wrote = write(file, lines.data(), lines.size());
                 wrote != ssize_t(lines.size()))
            error = wrote < 0 ? errno : EIO;
        if (file >= 0 && close(file) != 0 && !error)
            error = errno;
    }
    for (size_t i = 0; i < m_pending.size() && !error; i++)
    {
        PendingDownload const& pending = m_pending[i];
        if (pending.staging >= 0 || !pending.stood)
            continue;
        std::string const name = TBFilePath(pending.name).ToUTF8();
        std::string const backup =
            TBFilePath(TBString(TBInstallBundle::kBackupPrefix) + pending.name + kBackupSuffix).ToUTF8();
        int const folder = pending.folder->Get();
        int kept = 0;
        {
            TBGlobalUnlock unlock;
            struct stat st;
            // Kept already when an earlier download of the same path in this run replaced it.
            // Else a second name of the earlier file, so that its own name never stands empty;
            // where the file system has no such names, the earlier file moves aside and the new
            // one takes the free name. A folder is not replaced by a file: it stays where it is,
            // and the rename into its place fails.
            bool const folderThere =
                fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            if (!folderThere && fstatat(folder, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                linkat(folder, name.c_str(), folder, backup.c_str(), 0) != 0 && errno != ENOENT &&
                renameat(folder, name.c_str(), folder, backup.c_str()) != 0 && errno != ENOENT)
                kept = errno;
        }
        if (kept)
        {
            errno = kept;
            TBError::SetErrno(kInstallUISource, __LINE__, "Install.DownloadBackup")
                << TBFilePath(m_root + pending.written);
            return 1;
        }
    }
    if (error)
    {
        errno = error;
        TBError::SetErrno(kInstallUISource, __LINE__, "Install.DownloadRecord") << record;
        return 1;
    }
    return 0;
}

u32 TBInstallUI::_TargetFolder(TBString const& written, i32 staging, TBFolderDescriptor const*& folder,
                               TBFolderDescriptor::Kind& entry)
{
    // A step without a walk of its own gets one.
    if (!m_walk || m_walk->GetRoot() != m_root)
        m_walk.reset(new TBInstallTargetWalk(m_root));
    u32 const failed = m_walk->Walk(written, true, folder, &entry);
    // What the walk's own mkdirat made is the run's, also when the walk failed further down.
    std::vector<TBInstallTargetWalk::Made> made;
    m_walk->TakeMade(made);
    // Where each one went in m_created, for those made below it.
    std::vector<size_t> placed(made.size());
    for (size_t i = 0; i < made.size(); i++)
    {
        TBInstallTargetWalk::Made const& m = made[i];
        placed[i] = m_created.size();
        if (m.parent != TBInstallTargetWalk::Made::kNoParent)
        {
            size_t const parent = placed[m.parent];
            _AddCreated(m.name, m_created[parent].staging, TBInstallIdentity{m.device, m.inode, m.born},
                        parent);
            continue;
        }
        _AddCreated(m.name,
                    staging >= 0 && IsAtOrBelow(m.name, m_staging[size_t(staging)].staged) ? staging : -1,
                    TBInstallIdentity{m.device, m.inode, m.born});
    }
    if (failed)
        return 1;
    if (m_noteFolders)
    {
        // A folder that cannot be told (no device, no inode) fails the check that follows.
        struct stat st = {};
        (void)fstat(folder->Get(), &st);
        KnownEntry const used = {written, u64(st.st_dev), u64(st.st_ino)};
        if (m_usedFolders.empty() || m_usedFolders.back().device != used.device ||
            m_usedFolders.back().inode != used.inode)
            m_usedFolders.push_back(used);
    }
    return 0;
}

u32 TBInstallUI::_Place(TBString const& relative, TBString& written, i32& staging)
{
    written = relative;
    staging = -1;
    // The files of a target come one after another: the last target found is tried first.
    auto holds = [&](size_t s)
    {
        TBString const& target = m_staging[s].target;
        return relative != target && IsAtOrBelow(relative, target);
    };
    size_t found = m_staging.size();
    if (m_lastStaging < m_staging.size() && holds(m_lastStaging))
        found = m_lastStaging;
    for (size_t s = m_firstStaging; s < m_staging.size() && found == m_staging.size(); s++)
        if (holds(s))
            found = s;
    if (found == m_staging.size())
        return 0;
    m_lastStaging = found;
    if (m_staging[found].state == TBInstallStaging::kUndecided && _BeginStaging(i32(found)))
        return 1;
    TBInstallStaging const& place = m_staging[found];
    if (place.state != TBInstallStaging::kStaged || place.committed)
        return 0;
    written = place.staged + relative.Mid(place.target.GetLength(), -1);
    staging = i32(found);
    return 0;
}

u32 TBInstallUI::_BeginStaging(i32 staging)
{
    TBInstallStaging& place = m_staging[size_t(staging)];
    TBFolderDescriptor const* folder = nullptr;
    TBFolderDescriptor::Kind entry;
    if (_TargetFolder(place.target, -1, folder, entry))
        return 1;
    TBFilePath const target(m_root + place.target);
    TBString const backup = TBString(TBInstallBundle::kBackupPrefix) + target.GetName() + kBackupSuffix;
    bool const movedAside = folder->GetKind(backup) != TBFolderDescriptor::KindMissing;
    // The cleanup moved aside whatever the run may replace: what stands at the target's name now
    // appeared since, or is no version of it (a file), and is another program's. It is never
    // written into, nor taken for the new version.
    if (entry != TBFolderDescriptor::KindMissing)
    {
        TBError::Set(kInstallUISource, __LINE__, "Install.TargetOccupied") << target;
        return 1;
    }
    TBFilePath const staged(m_root + place.staged);
    TBString const name = staged.GetName();
    // The name is reserved for this: what a killed run left there goes (the recovery removes it
    // too), and the folder written is one that this run's own mkdirat made.
    if (folder->Remove(name, staged))
        return 1;
    TBFolderDescriptor made;
    bool ours = false;
    int error = folder->OpenChild(name, true, made, &ours);
    if (error == 0 && !ours)
        error = EEXIST;
    TBInstallIdentity id;
    if (error == 0 && !IdentifyAt(made.Get(), std::string(), id))
        error = errno;
    if (error)
    {
        errno = error;
        TBError::SetErrno(kInstallUISource, __LINE__, "CheckTargetFolders.open") << staged;
        return 1;
    }
    place.state = TBInstallStaging::kStaged;
    place.device = id.device;
    place.inode = id.inode;
    place.born = id.born;
    // Without an earlier version nothing else tells the recovery that the folder at the target's
    // name is not yet committed; the plug-in step's run knows nothing of what the step made
    // without it. Noted before the staging folder, it goes after it.
    if ((!movedAside || m_markAll) && _MarkFresh(*folder, place.target, id))
        return 1;
    _AddCreated(place.staged, staging, id);
    return 0;
}

u32 TBInstallUI::_MarkFresh(TBFolderDescriptor const& folder, TBString const& relative,
                            TBInstallIdentity const& id, bool durable)
{
    TBFilePath const target(m_root + relative);
    TBString const name = TBString(TBInstallBundle::kBackupPrefix) + target.GetName() + kFreshSuffix;
    TBFilePath const shown(target.GetParent() + name);
    // Put on disk with the staged files, before the staging folder takes the target's name.
    std::string const identity = FreshMarkerText(id);
    TBStreamFile marker;
    if (folder.Remove(name, shown) || marker.OpenWriteNewAt(folder.Get(), name, shown))
        return 1;
    if (marker.Write(identity.data(), u32(identity.size())))
    {
        marker.Abandon();
        return 1;
    }
    if ((durable && marker.Sync()) || marker.Close() || (durable && folder.SyncEntries(target.GetParent())))
        return 1;
    TBInstallIdentity made;
    if (Identify(folder, name, made))
        _AddCreated(TBFilePath(relative).GetParent() + name, -1, made);
    return 0;
}

void TBInstallUI::SetDownloadCapsForTesting(u64 undeclared, u64 blob)
{
    Caps() = DownloadCaps();
    if (undeclared)
        Caps().undeclared = undeclared;
    if (blob)
        Caps().blob = blob;
}
