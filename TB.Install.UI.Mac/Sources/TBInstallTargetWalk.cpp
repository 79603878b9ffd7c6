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
    int error = m_folders.back().Open(m_root);
    if (error == 0)
        error = _NoteFileSystem(m_folders.back(), m_root);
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

int TBInstallTargetWalk::_NoteFileSystem(TBFolderDescriptor const& folder, TBFilePath const& shown)
{
    u64 const device = folder.GetFileSystem();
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
        m_names.pop_back();
        m_folders.pop_back();
    }
    for (size_t i = kept; i < names.size(); i++)
    {
        TBFolderDescriptor& above = m_folders.back();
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
            m_folders.emplace_back();
            m_folders.back().Swap(child);
            m_names.push_back(names[i]);
            error = _NoteFileSystem(m_folders.back(), _Shown(names, i + 1));
            if (error == 0)
                continue;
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
        TBFolderDescriptor::Kind const kind = m_folders.back().GetKind(name);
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
    folder = &m_folders.back();
    return 0;
}

void TBInstallTargetWalk::TakeLast(TBFolderDescriptor& last)
{
    last.Close();
    if (!m_reached)
        return;
    last.Swap(m_folders.back());
    m_folders.pop_back();
    if (!m_names.empty())
        m_names.pop_back();
    m_reached = false;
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
