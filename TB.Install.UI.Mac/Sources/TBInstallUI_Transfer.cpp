// The transfers of an installation: the downloads, the copies of the Installs tree and its
// links, and their progress.
#include "TBInstallUI.h"
#include "TBInstallUIInternal.h"
#include "TBFolderDescriptor.h"
#include "TBHttpClient.h"
#include "TBLimitedWriter.h"
#include "TBLittleEndian.h"
#include "TBS3.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamCallback.h"
#include "TBStreamCursor.h"
#include "TBStreamFile.h"

#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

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

// The progress of one transfer or copy, counted on from what the earlier ones did, and the
// installer's cancel. Without a total it tells nothing of the progress.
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
            m_declared = length;
        if (!!m_installer && m_total != 0)
            m_installer->SetProgress(m_before + done, m_total);
    }
    u32 IsCanceled() override { return !!m_installer && m_installer->IsCanceled() ? 1 : 0; }
    u64 GetDeclared() const { return m_declared; }

private:
    R<TBInstallUI> m_installer;
    u64 m_total;
    u64 m_before;
    u64 m_declared = 0;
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

// Where a download goes: no further than the length its answer declared, or without one than
// cap; never beyond most, nor beyond the room on the disk that takes it (room).
class DownloadWriter : public TBStream
{
public:
    using TBStream::Read;
    using TBStream::Write;

    DownloadWriter(TBStream& inner, Progress const& progress, u64 cap, u64 most, u64 room,
                   TBString const& url, TBFilePath const& target)
        : m_inner(inner), m_progress(progress), m_cap(cap), m_most(most), m_room(room), m_url(url),
          m_target(target)
    {
    }
    u32 Read(void*, u32, u32* got) override
    {
        *got = 0;
        return 0;
    }
    u32 Write(void const* buffer, u32 count) override
    {
        u64 const declared = m_progress.GetDeclared();
        u64 const after = m_written + count;
        // A declared length that cannot fit fails at once rather than once the disk is full.
        if (declared > m_room || after > m_room)
        {
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.NoSpace")
                << m_url << m_target.GetParent() << Decimal(m_room);
            return 1;
        }
        u64 limit = declared ? declared : m_cap;
        if (limit > m_most)
            limit = m_most;
        if (after > limit)
        {
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.DownloadTooLarge")
                << m_url << Decimal(limit);
            return 1;
        }
        m_written = after;
        return m_inner.Write(buffer, count);
    }

private:
    TBStream& m_inner;
    Progress const& m_progress;
    u64 m_cap;
    u64 m_most;
    u64 m_room;
    TBString m_url;
    TBFilePath m_target;
    u64 m_written = 0;
};
} // namespace

u32 TBInstallUI::DoInstallApplication()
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
    for (i32 i = 0; i < files.GetCount(); i++)
        total += files[i].GetSize64();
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
        if (_Copy(files[i], TBInstallBundle::GetRelativeTarget(installs, files[i]), total, done, true))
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
        if (_Copy(plugins[i], inside + TBInstallBundle::GetRelativeTarget(installs, plugins[i]), total, done,
                  false))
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
        TBFolderDescriptor folder;
        if (TBInstallBundle::CheckTargetFolders(m_root, relative, true, &folder))
            return 1;
        TBFilePath const target(m_root + relative);
        if (int error = folder.MakeLink(target.GetName(), TBFilePath(text).ToUTF8(), true))
        {
            errno = error;
            TBError::SetErrno(kInstallUISource, __LINE__, "DoInstallApplication.symlink")
                << links[i] << target;
            return 1;
        }
    }
    return 0;
}

u32 TBInstallUI::_Copy(TBFilePath const& source, TBString const& relative, u64 total, u64& done,
                       bool progress)
{
    if (_StopIfCanceled())
        return 1;
    _NoteCreated(relative);
    TBFolderDescriptor folder;
    if (TBInstallBundle::CheckTargetFolders(m_root, relative, true, &folder))
        return 1;
    // Every copy can be cancelled; only some count for the progress.
    Progress callback(this, progress ? total : 0, done);
    if (TBFilePath::CopyFile(source, TBFilePath(m_root + relative), R<TBStreamCallback>(&callback), &folder))
        return 1;
    if (progress)
    {
        done += source.GetSize64();
        SetProgress(done, total);
    }
    return 0;
}

u32 TBInstallUI::_Download(Download const& record, u64 total, u64& done)
{
    _NoteCreated(record.path);
    TBFolderDescriptor folder;
    if (TBInstallBundle::CheckTargetFolders(m_root, record.path, true, &folder))
        return 1;
    TBFilePath target = TBFilePath(m_root + record.path);
    // The file is written in the folder that was checked, whatever its path names meanwhile.
    TBString name = record.path.Mid(record.path.ReverseFind(u'/') + 1, -1);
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
    auto transfer = [&](TBStream& out, u64 cap, u64 most, u64 room) -> u32
    {
        DownloadWriter limited(out, progress, cap, most, room, record.url, target);
        if (signedGet)
            return TBS3::SignedGet(bucket, m_accessKeyId, m_secretAccessKey, hostPart, key, limited,
                                   callback);
        return TBHttpClient::Download(record.url, limited, callback);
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
        u64 const room = FreeSpace(folder.Get());
        if (declared > room)
        {
            TBError::Set(kInstallUISource, __LINE__, "DoInstallApplication.NoSpaceForProgram")
                << target << Decimal(declared) << Decimal(room);
            return 1;
        }
        TBStreamFile file;
        // Executable from the moment it is in place: no kill can leave the program unrunnable.
        if (file.OpenWriteSafeAt(folder.Get(), name, target, kExecutablePermissions))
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
    if (file.OpenWriteSafeAt(folder.Get(), name, target))
        return 1;
    if (transfer(file, Caps().undeclared, ~u64(0), FreeSpace(folder.Get())))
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

void TBInstallUI::SetDownloadCapsForTesting(u64 undeclared, u64 blob)
{
    Caps() = DownloadCaps();
    if (undeclared)
        Caps().undeclared = undeclared;
    if (blob)
        Caps().blob = blob;
}
