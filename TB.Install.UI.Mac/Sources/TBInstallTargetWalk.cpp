#include "TBInstallTargetWalk.h"
#include "TBError.h"
#include "TBFolderDescriptor.h"
#include "TBInstallUIInternal.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace
{
// The walk's records are the target check's, whose texts the bundle's file carries.
constexpr char kBundleSource[] = "TB.Install.UI.Mac/Sources/TBInstallBundle.cpp";

// start, then "/" and each of the first depth names, then "/" and last when given.
TBString Join(TBString const& start, std::vector<TBString> const& names, size_t depth, TBString const* last)
{
    std::vector<TBString const*> pieces;
    pieces.reserve(depth + 1);
    for (size_t i = 0; i < depth; i++)
        pieces.push_back(&names[i]);
    if (last)
        pieces.push_back(last);
    return TBInstallUIInternal::JoinPath(start, pieces);
}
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
        error = _NoteFileSystem(root.folder, root.device);
    if (error == 0)
        return 0;
    m_folders.clear();
    errno = error;
    TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << m_root;
    return 1;
}

TBFilePath TBInstallTargetWalk::_Shown(size_t depth, TBString const* last) const
{
    return TBFilePath(Join(m_root, m_names, depth, last));
}

int TBInstallTargetWalk::_NoteFileSystem(TBFolderDescriptor const& folder, u64 device)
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
    m_systemPaths.push_back(_Shown(m_names.size()));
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
    return _NoteFileSystem(entered.folder, device);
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
        TBError::Set(kBundleSource, __LINE__, "CheckTargetFolders.Moved") << _Shown(above + 1);
    else
    {
        errno = error;
        TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << _Shown(above);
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
    // The folders on the way: every piece but the last, which is the entry itself. Read in place,
    // as the way of the last walk serves as far as the two agree: a name is made only for a
    // folder entered anew.
    char16_t const* const text = relative.GetChars();
    int const length = relative.GetLength();
    int end = length;
    while (end > 0 && text[end - 1] != u'/')
        end--;
    TBString const name(text + end, length - end);
    m_pieces.clear();
    for (int at = 0; at < end;)
    {
        int stop = at;
        while (text[stop] != u'/')
            stop++;
        if (stop > at)
            m_pieces.push_back(Piece{at, stop - at});
        at = stop + 1;
    }
    size_t kept = 0;
    while (kept < m_names.size() && kept < m_pieces.size())
    {
        TBString const& known = m_names[kept];
        Piece const piece = m_pieces[kept];
        if (known.GetLength() != piece.count ||
            memcmp(known.GetChars(), text + piece.at, size_t(piece.count) * sizeof(char16_t)) != 0)
            break;
        kept++;
    }
    while (m_names.size() > kept)
    {
        if (_Leave())
            return 1;
    }
    // The last folder that this walk made just above the one it enters, as an index of m_made.
    size_t madeAbove = Made::kNoParent;
    for (size_t i = kept; i < m_pieces.size(); i++)
    {
        TBString const piece(text + m_pieces[i].at, m_pieces[i].count);
        TBFolderDescriptor const& above = m_folders.back().folder;
        TBFolderDescriptor child;
        bool made = false;
        int error = above.OpenChild(piece, make, child, &made);
        size_t const wasAbove = madeAbove;
        madeAbove = Made::kNoParent;
        if (error == 0 && made)
        {
            struct stat st;
            if (fstat(child.Get(), &st) == 0)
            {
                // Below a folder it made too, the name in that one is enough (a way of thousands
                // of made folders would otherwise keep each one's whole path).
                Made folder;
                folder.parent = wasAbove;
                folder.name = wasAbove == Made::kNoParent ? Join(TBString(), m_names, i, &piece) : piece;
                folder.device = u64(st.st_dev);
                folder.inode = u64(st.st_ino);
                struct statx sx;
                if (statx(child.Get(), "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0)
                    folder.born = TBInstallUIInternal::BirthTime(sx);
                madeAbove = m_made.size();
                m_made.push_back(std::move(folder));
            }
        }
        if (error == 0)
        {
            error = _Enter(child, piece);
            if (error == 0)
                continue;
            // Entered or not, the way stays whole: its deepest folder is the last one opened.
            errno = error;
            TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << _Shown(i, &piece);
            return 1;
        }
        TBFilePath const path = _Shown(i, &piece);
        TBFolderDescriptor::Kind const kind = above.GetKind(piece);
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
    if (make && !name.IsEmpty())
    {
        TBFolderDescriptor::Kind const kind = m_folders.back().folder.GetKind(name);
        // A fifo, a socket or a device stood there before the run: a write would take its place,
        // and the cleanup of a cancel would take the run's own file there for it.
        if (kind == TBFolderDescriptor::KindOther)
        {
            TBError::Set(kBundleSource, __LINE__, "CheckTargetFolders.Unsupported")
                << _Shown(m_names.size(), &name);
            return 1;
        }
        if (entry)
            *entry = kind;
    }
    m_reached = true;
    folder = &m_folders.back().folder;
    return 0;
}

u32 TBInstallTargetWalk::Down(TBString const& name, bool make, TBFolderDescriptor const*& folder, bool* made)
{
    folder = nullptr;
    if (made)
        *made = false;
    if (!m_reached || m_folders.empty())
    {
        errno = ESTALE; // no way to go on from
        TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open")
            << _Shown(m_names.size(), &name);
        return 1;
    }
    m_reached = false;
    TBFolderDescriptor const& above = m_folders.back().folder;
    TBFolderDescriptor child;
    int error = above.OpenChild(name, make, child, made);
    if (error == 0)
    {
        error = _Enter(child, name);
        if (error)
        {
            // Entered or not, the way stays whole: its deepest folder is the last one opened.
            errno = error;
            TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << _Shown(m_names.size());
            return 1;
        }
        m_reached = true;
        folder = &m_folders.back().folder;
        return 0;
    }
    TBFilePath const path = _Shown(m_names.size(), &name);
    TBFolderDescriptor::Kind const kind = above.GetKind(name);
    if (kind == TBFolderDescriptor::KindLink)
        TBError::Set(kBundleSource, __LINE__, "CheckTargetFolders.Link") << path;
    else if (kind == TBFolderDescriptor::KindMissing || kind == TBFolderDescriptor::KindFolder)
    {
        errno = error;
        TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << path;
    }
    else
        TBError::Set(kBundleSource, __LINE__, "CheckTargetFolders.NotAFolder") << path;
    return 1;
}

u32 TBInstallTargetWalk::Up()
{
    if (!m_reached || m_names.empty())
    {
        errno = ESTALE; // above the root, or no way to go back along
        TBError::SetErrno(kBundleSource, __LINE__, "CheckTargetFolders.open") << _Shown(m_names.size());
        return 1;
    }
    m_reached = false;
    if (_Leave())
        return 1;
    m_reached = true;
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
    size_t const before = made.size();
    for (Made& folder : m_made)
    {
        if (folder.parent != Made::kNoParent)
            folder.parent += before;
        made.push_back(std::move(folder));
    }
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
