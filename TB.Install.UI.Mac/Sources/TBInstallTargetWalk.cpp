#include "TBInstallTargetWalk.h"
#include "TBError.h"
#include "TBFolderDescriptor.h"
#include "TBTList.h"

#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace
{
// The walk's records are the target check's, whose texts the bundle's file carries.
constexpr char kBundleSource[] = "TB.Install.UI.Mac/Sources/TBInstallBundle.cpp";
} // namespace

TBInstallTargetWalk::TBInstallTargetWalk(TBFilePath const& root) : m_root(root)
{
}

TBInstallTargetWalk::~TBInstallTargetWalk() = default;

u32 TBInstallTargetWalk::_OpenRoot(bool make)
{
    if (!m_folders.empty())
        return 0;
    if (!m_root.IsEmpty() && !m_root.IsDirectory())
    {
        if (!make)
            return 0;
        if (m_root.CreateDir())
            return 1;
    }
    // The root is trusted as named; below it nothing is.
    m_folders.emplace_back();
    Level& root = m_folders.back();
    int error = root.folder.Open(m_root);
    if (error == 0)
        error = root.folder.GetIdentity(root.device, root.inode);
    if (error == 0)
        error = _NoteFileSystem(root.folder, root.device, m_root);
    if (error == 0)
        return 0;
    m_folders.clear();
    errno = error;
    TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << m_root;
    return 1;
}

TBFilePath TBInstallTargetWalk::_Shown(std::vector<TBString> const& names, size_t depth) const
{
    TBFilePath path = m_root;
    for (size_t i = 0; i < depth; i++)
        path = TBFilePath(path + u"/" + names[i]);
    return path;
}

int TBInstallTargetWalk::_NoteFileSystem(TBFolderDescriptor const& folder, u64 device,
                                         TBFilePath const& shown)
{
    for (u64 known : m_devices)
        if (known == device)
            return 0;
    m_systems.emplace_back();
    if (int error = folder.Duplicate(m_systems.back()))
    {
        m_systems.pop_back();
        return error;
    }
    m_devices.push_back(device);
    m_systemPaths.push_back(shown);
    return 0;
}

int TBInstallTargetWalk::_Enter(TBFolderDescriptor& child, TBString const& name)
{
    u64 device = 0;
    u64 inode = 0;
    if (int error = child.GetIdentity(device, inode))
        return error;
    m_folders.emplace_back();
    Level& entered = m_folders.back();
    entered.folder.Swap(child);
    entered.device = device;
    entered.inode = inode;
    m_names.push_back(name);
    // The root stays open: the way is walked again from it when a way back up is lost.
    if (m_folders.size() > kOpenFolders + 1)
        m_folders[m_folders.size() - 1 - kOpenFolders].folder.Close();
    return _NoteFileSystem(entered.folder, device, _Shown(m_names, m_names.size()));
}

int TBInstallTargetWalk::_Reopen(size_t depth, TBFolderDescriptor const& below)
{
    Level& level = m_folders[depth];
    TBFolderDescriptor above;
    u64 device = 0;
    u64 inode = 0;
    int error = below.OpenParent(above);
    if (error == 0)
        error = above.GetIdentity(device, inode);
    if (error == 0 && (device != level.device || inode != level.inode))
        error = ESTALE;
    if (error == 0)
        level.folder.Swap(above);
    return error;
}

void TBInstallTargetWalk::_KeepRootOnly()
{
    while (m_folders.size() > 1)
        m_folders.pop_back();
    m_names.clear();
}

u32 TBInstallTargetWalk::_Leave()
{
    size_t const above = m_folders.size() - 2;
    int const error = m_folders[above].folder.IsOpen() ? 0 : _Reopen(above, m_folders.back().folder);
    if (error == 0)
    {
        m_folders.pop_back();
        m_names.pop_back();
        return 0;
    }
    // The folder left lies in another one now, with what lies below it: the way back leads
    // elsewhere.
    if (error == ESTALE)
        TBError::Set(kBundleSource, __LINE__, "CheckTargetFolders.Moved") << _Shown(m_names, above + 1);
    else
    {
        errno = error;
        TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << _Shown(m_names, above);
    }
    _KeepRootOnly();
    return 1;
}

u32 TBInstallTargetWalk::Walk(TBString const& relative, bool make, TBFolderDescriptor const*& folder,
                              TBFolderDescriptor::Kind* entry)
{
    folder = nullptr;
    if (entry)
        *entry = TBFolderDescriptor::KindMissing;
    m_reached = false;
    if (_OpenRoot(make))
        return 1;
    if (m_folders.empty())
        return 0; // no root: nothing lies below it
    // The folders on the way: every piece but the last, which is the entry itself.
    TBTList<TBString> pieces;
    relative.Split(pieces, u'/');
    std::vector<TBString> names;
    for (i32 i = 0; i + 1 < pieces.GetCount(); i++)
        if (!pieces[i].IsEmpty())
            names.push_back(pieces[i]);
    // What the last walk opened serves as far as the two ways agree.
    size_t kept = 0;
    while (kept < m_names.size() && kept < names.size() && m_names[kept] == names[kept])
        kept++;
    while (m_names.size() > kept)
    {
        if (_Leave())
            return 1;
    }
    for (size_t i = kept; i < names.size(); i++)
    {
        TBFolderDescriptor const& above = m_folders.back().folder;
        TBFolderDescriptor child;
        bool made = false;
        int error = above.OpenChild(names[i], make, child, &made);
        if (error == 0 && made)
        {
            struct stat st;
            if (fstat(child.Get(), &st) == 0)
            {
                TBString relative;
                for (size_t n = 0; n <= i; n++)
                    relative += u"/" + names[n];
                m_made.push_back(Made{relative, u64(st.st_dev), u64(st.st_ino)});
            }
        }
        if (error == 0)
        {
            error = _Enter(child, names[i]);
            if (error == 0)
                continue;
            // Entered or not, the way stays whole: its deepest folder is the last one opened.
            errno = error;
            TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << _Shown(names, i + 1);
            return 1;
        }
        TBFilePath const path = _Shown(names, i + 1);
        TBFolderDescriptor::Kind const kind = above.GetKind(names[i]);
        if (kind == TBFolderDescriptor::KindLink)
        {
            TBError::Set(kBundleSource, __LINE__, "CheckTargetFolders.Link") << path;
            return 1;
        }
        if (kind == TBFolderDescriptor::KindMissing && !make)
            return 0; // nothing lies below it
        if (kind == TBFolderDescriptor::KindMissing || kind == TBFolderDescriptor::KindFolder)
        {
            // A folder that could not be made or opened.
            errno = error;
            TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << path;
            return 1;
        }
        if (!make)
            return 0; // not a folder: nothing lies below it
        TBError::Set(kBundleSource, __LINE__, "CheckTargetFolders.NotAFolder") << path;
        return 1;
    }
    TBString const name = pieces.GetCount() > 0 ? pieces[pieces.GetCount() - 1] : TBString();
    if (make && !name.IsEmpty())
    {
        TBFolderDescriptor::Kind const kind = m_folders.back().folder.GetKind(name);
        // A fifo, a socket or a device stood there before the run: a write would take its place,
        // and the cleanup of a cancel would take the run's own file there for it.
        if (kind == TBFolderDescriptor::KindOther)
        {
            TBError::Set(kBundleSource, __LINE__, "CheckTargetFolders.Unsupported")
                << TBFilePath(_Shown(names, names.size()) + u"/" + name);
            return 1;
        }
        if (entry)
            *entry = kind;
    }
    m_reached = true;
    folder = &m_folders.back().folder;
    return 0;
}

void TBInstallTargetWalk::TakeLast(TBFolderDescriptor& last)
{
    last.Close();
    if (!m_reached)
        return;
    m_reached = false;
    last.Swap(m_folders.back().folder);
    if (m_names.empty())
    {
        // The root itself: the next walk opens it again.
        m_folders.clear();
        return;
    }
    size_t const above = m_folders.size() - 2;
    if (!m_folders[above].folder.IsOpen() && _Reopen(above, last) != 0)
    {
        _KeepRootOnly();
        return;
    }
    m_folders.pop_back();
    m_names.pop_back();
}

void TBInstallTargetWalk::TakeMade(std::vector<Made>& made)
{
    for (Made& folder : m_made)
        made.push_back(std::move(folder));
    m_made.clear();
}

u32 TBInstallTargetWalk::Sync()
{
    TBError failure;
    for (size_t i = 0; i < m_systems.size(); i++)
    {
        if (m_systems[i].SyncFileSystem(m_systemPaths[i]) && failure.GetErrors().GetCount() == 0)
            failure = TBError::GetCurrent();
    }
    if (failure.GetErrors().GetCount() == 0)
        return 0;
    TBError::GetCurrent() = failure;
    return 1;
}
