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
#include <string>
#include <sys/stat.h>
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
u64 FreeSpace(int folder)
{
    struct statvfs st;
    if (fstatvfs(folder, &st) != 0)
        return ~u64(0);
    return u64(st.f_bavail) * u64(st.f_frsize);
}
} // namespace

u32 TBInstallUI::DoInstallApplication()
{
    m_targets.RemoveAll();
    if (_GetTargets(m_targets))
        return 1;
    // One walk for all the files, and one sync for all of them at the end.
    m_walk.reset(new TBInstallTargetWalk(m_root));
    u32 failed = _InstallFiles();
    if (!failed)
        failed = m_walk->Sync();
    m_walk.reset();
    return failed;
}

u32 TBInstallUI::_InstallFiles()
{
    TBFilePath installs = _GetInstalls();
    TBTList<TBFilePath> files;
    TBTList<TBFilePath> links;
    TBTList<TBFilePath> applications;
    if (TBInstallBundle::ListTree(_GetApplications(), files, links) ||
        ListFolders(_GetApplications(), applications))
        return 1;
    // 64-bit counts: the sizes of a list and a tree may pass 4 GiB together.
    u64 total = 0;
    std::vector<u64> sizes(size_t(files.GetCount()));
    for (i32 i = 0; i < files.GetCount(); i++)
    {
        sizes[size_t(i)] = files[i].GetSize64();
        total += sizes[size_t(i)];
    }
    for (i32 i = 0; i < m_downloads.GetCount(); i++)
        total += u64(m_downloads[i].size > 0 ? m_downloads[i].size : 0);
    u64 done = 0;
    for (i32 i = 0; i < m_downloads.GetCount(); i++)
    {
        if (_StopIfCanceled() || _Download(m_downloads[i], total, done))
            return 1;
    }
    for (i32 i = 0; i < files.GetCount(); i++)
    {
        if (_Copy(files[i], TBInstallBundle::GetRelativeTarget(installs, files[i]), sizes[size_t(i)], total,
                  done, true))
            return 1;
    }
    if (_CopyLinks(links, TBString()))
        return 1;
    if (applications.GetCount() == 0)
        return 0;
    TBTList<TBFilePath> plugins;
    TBTList<TBFilePath> pluginLinks;
    if (TBInstallBundle::ListTree(_GetPlugins(), plugins, pluginLinks))
        return 1;
    TBString inside = TBInstallBundle::GetRelativeTarget(installs, applications[0]) + kPluginResources;
    for (i32 i = 0; i < plugins.GetCount(); i++)
    {
        if (_Copy(plugins[i], inside + TBInstallBundle::GetRelativeTarget(installs, plugins[i]), 0, total,
                  done, false))
            return 1;
    }
    return _CopyLinks(pluginLinks, inside);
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
        _NoteCreated(relative);
        TBFolderDescriptor const* folder = nullptr;
        TBFolderDescriptor::Kind entry;
        if (_TargetFolder(relative, folder, entry))
            return 1;
        TBFilePath const target(m_root + relative);
        if (int error = folder->MakeLink(target.GetName(), TBFilePath(text).ToUTF8(), true))
        {
            errno = error;
            TBError::SetErrno(kInstallUISource, __LINE__, "DoInstallApplication.symlink")
                << links[i] << target;
            return 1;
        }
    }
    return 0;
}

u32 TBInstallUI::_Copy(TBFilePath const& source, TBString const& relative, u64 size, u64 total, u64& done,
                       bool progress)
{
    if (_StopIfCanceled())
        return 1;
    _NoteCreated(relative);
    TBFolderDescriptor const* folder = nullptr;
    TBFolderDescriptor::Kind entry;
    if (_TargetFolder(relative, folder, entry))
        return 1;
    // Every copy can be cancelled; only some count for the progress.
    Progress callback(this, progress ? total : 0, done);
    TBFilePath::CopyWrite const how = entry == TBFolderDescriptor::KindMissing && _InFreshTarget(relative)
                                          ? TBFilePath::kCopyNewUnsynced
                                          : TBFilePath::kCopyDurableContents;
    if (TBFilePath::CopyFile(source, TBFilePath(m_root + relative), R<TBStreamCallback>(&callback), folder,
                             how))
        return 1;
    if (progress)
    {
        done += size;
        SetProgress(done, total);
    }
    return 0;
}

u32 TBInstallUI::_Download(Download const& record, u64 total, u64& done)
{
    _NoteCreated(record.path);
    TBFolderDescriptor const* folder = nullptr;
    TBFolderDescriptor::Kind entry;
    if (_TargetFolder(record.path, folder, entry))
        return 1;
    TBFilePath target = TBFilePath(m_root + record.path);
    // The file is written in the folder that was checked, whatever its path names meanwhile: in
    // place when it is new in a target of this run (DoInstallApplication), else by a safe write.
    TBString name = record.path.Mid(record.path.ReverseFind(u'/') + 1, -1);
    bool const inPlace = entry == TBFolderDescriptor::KindMissing && _InFreshTarget(record.path);
    auto open = [&](TBStreamFile& file, i32 permissions) -> u32
    {
        return inPlace ? file.OpenWriteNewAt(folder->Get(), name, target, permissions)
                       : file.OpenWriteSafeAt(folder->Get(), name, target, permissions,
                                              TBStreamFile::kDurableContents);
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
        TBStreamFile file;
        // Executable from the moment it is in place: no kill can leave the program unrunnable.
        if (open(file, kExecutablePermissions))
            return 1;
        TBLimitedWriter unpacked(file, declared);
        if (TBStreamCursor::Uncompress(blob, unpacked))
        {
            file.Abandon();
            if (unpacked.HasReachedLimit())
                TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.UnpackedSize")
                    << target << Decimal(declared);
            return 1;
        }
        if (unpacked.GetWritten() != declared)
        {
            file.Abandon();
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.UnpackedSize")
                << target << Decimal(declared);
            return 1;
        }
        return file.Close();
    }

    TBStreamFile file;
    if (open(file, TBStreamFile::kKeepPermissions))
        return 1;
    if (transfer(file, Caps().undeclared, ~u64(0), FreeSpace(folder->Get())))
    {
        // The earlier file stays whole: nothing of a failed transfer takes its place.
        file.Abandon();
        return 1;
    }
    if (file.Close())
        return 1;
    done += target.GetSize64();
    SetProgress(done, total);
    return 0;
}

u32 TBInstallUI::_TargetFolder(TBString const& relative, TBFolderDescriptor const*& folder,
                               TBFolderDescriptor::Kind& entry)
{
    // A step without a walk of its own gets one.
    if (!m_walk || m_walk->GetRoot() != m_root)
        m_walk.reset(new TBInstallTargetWalk(m_root));
    if (m_walk->Walk(relative, true, folder, &entry))
        return 1;
    if (m_noteFolders)
    {
        // A folder that cannot be told (no device, no inode) fails the check that follows.
        struct stat st = {};
        (void)fstat(folder->Get(), &st);
        UsedFolder const used = {relative, u64(st.st_dev), u64(st.st_ino)};
        if (m_usedFolders.empty() || m_usedFolders.back().device != used.device ||
            m_usedFolders.back().inode != used.inode)
            m_usedFolders.push_back(used);
    }
    return 0;
}

bool TBInstallUI::_InFreshTarget(TBString const& relative) const
{
    for (i32 t = 0; t < m_targets.GetCount(); t++)
    {
        TBString const& target = m_targets[t];
        if (relative == target || !IsAtOrBelow(relative, target))
            continue;
        // Made by this run when nothing stood at it, or above it, before the run wrote there.
        for (i32 c = 0; c < m_created.GetCount(); c++)
            if (IsAtOrBelow(target, m_created[c].relative))
                return true;
        return false;
    }
    return false;
}

void TBInstallUI::SetDownloadCapsForTesting(u64 undeclared, u64 blob)
{
    Caps() = DownloadCaps();
    if (undeclared)
        Caps().undeclared = undeclared;
    if (blob)
        Caps().blob = blob;
}
