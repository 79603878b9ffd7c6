#include "TBFolderDescriptor.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TBError.h"
#include "TBFilePathInternal.h"
#include "TBGlobalUnlock.h"
#include "TBPlatFiles.h"

namespace
{

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsDotOrDotDot(char const* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

struct WalkFailure
{
    char const* id = nullptr;
    int error = 0;
    std::string path;

    void Note(char const* failed, int code, std::string const& where)
    {
        Note(failed, code, [&where] { return where; });
    }
    // where() gives the path, asked for the first failure only: a deep walk's paths are long.
    template <class Where> void Note(char const* failed, int code, Where const& where)
    {
        if (id)
            return;
        id = failed;
        error = code;
        path = where();
    }
};

// Folders of a walk held open at once. Deeper, the walk closes the one furthest up and opens it
// again through ".." on its way back, so that no depth exhausts the process's descriptors.
constexpr size_t kOpenFrames = 32;

// One folder of the walk: its descriptor (-1 while closed for depth) and identity, its name in
// the folder above, and the sub-folders still to enter. Its path is not kept: a tree thousands
// of folders deep would keep it in every frame.
struct Frame
{
    int descriptor;
    dev_t device;
    ino_t inode;
    std::string name;
    std::vector<std::string> folders;
    size_t next;
};

// For a record: the path of the entry name in the folder of the first count frames of stack (the
// first one's path is shown); shown itself with none.
std::string Shown(std::string const& shown, std::vector<Frame> const& stack, size_t count,
                  std::string const& name)
{
    if (count == 0)
        return shown;
    size_t length = shown.size() + 1 + name.size();
    for (size_t i = 1; i < count; i++)
        length += 1 + stack[i].name.size();
    std::string path;
    path.reserve(length);
    path += shown;
    for (size_t i = 1; i < count; i++)
        path.append("/").append(stack[i].name);
    return path.append("/").append(name);
}

// Opens the folder entry of at, the folder of the deepest frame of stack (or the one that holds
// the tree, whose path is shown, when stack is empty), unlinks everything in it that is not a
// folder and keeps the folders for later. Runs unlocked.
void Enter(int at, std::string const& entry, std::string const& base, std::vector<Frame>& stack,
           WalkFailure& failure)
{
    auto shown = [&] { return Shown(base, stack, stack.size(), entry); };
    int descriptor = openat(at, entry.c_str(), kFolderFlags);
    if (descriptor < 0)
    {
        int error = errno;
        // No folder any more (a link or a file put in its place since it was listed): the entry
        // itself goes, never what it points at.
        if (error == ELOOP || error == ENOTDIR)
        {
            if (unlinkat(at, entry.c_str(), 0) != 0 && errno != ENOENT)
                failure.Note("DeleteDirectory.unlink", errno, shown);
        }
        else if (error != ENOENT)
            failure.Note("DeleteDirectory.opendir", error, shown);
        return;
    }
    struct stat identity;
    if (fstat(descriptor, &identity) != 0)
    {
        failure.Note("DeleteDirectory.opendir", errno, shown);
        close(descriptor);
        return;
    }
    Frame frame{descriptor, identity.st_dev, identity.st_ino, entry, {}, 0};
    std::vector<std::string> others;
    int listing = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir)
    {
        failure.Note("DeleteDirectory.opendir", errno, shown);
        if (listing >= 0)
            close(listing);
    }
    else
    {
        for (;;)
        {
            errno = 0;
            struct dirent* item = readdir(dir);
            if (!item)
            {
                if (errno)
                    failure.Note("DeleteDirectory.opendir", errno, shown);
                break;
            }
            if (IsDotOrDotDot(item->d_name))
                continue;
            bool folder = item->d_type == DT_DIR;
            if (item->d_type == DT_UNKNOWN)
            {
                struct stat st;
                folder =
                    fstatat(descriptor, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            (folder ? frame.folders : others).push_back(item->d_name);
        }
        closedir(dir);
    }
    for (std::string const& name : others)
        if (unlinkat(descriptor, name.c_str(), 0) != 0 && errno != ENOENT)
            failure.Note("DeleteDirectory.unlink", errno, [&] { return shown() + "/" + name; });
    stack.push_back(std::move(frame));
    if (stack.size() > kOpenFrames)
    {
        Frame& furthest = stack[stack.size() - 1 - kOpenFrames];
        close(furthest.descriptor);
        furthest.descriptor = -1;
    }
}

// Opens the folder above child again, through "..": 0, or ESTALE when it is no longer the
// folder entered (the tree was moved meanwhile) and the errno of a failed open.
int Reopen(int child, Frame& above)
{
    int descriptor = openat(child, "..", kFolderFlags);
    if (descriptor < 0)
        return errno;
    struct stat identity;
    if (fstat(descriptor, &identity) != 0)
    {
        int error = errno;
        close(descriptor);
        return error;
    }
    if (identity.st_dev != above.device || identity.st_ino != above.inode)
    {
        close(descriptor);
        return ESTALE;
    }
    above.descriptor = descriptor;
    return 0;
}

// Removes the folder entry of parent with everything below it, deepest first through an
// explicit stack, so depth costs no recursion. Every step is relative to a descriptor opened
// without following links. Runs unlocked.
void RemoveTree(int parent, std::string const& entry, std::string const& shown, WalkFailure& failure)
{
    std::vector<Frame> stack;
    Enter(parent, entry, shown, stack, failure);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next < top.folders.size())
        {
            std::string child = top.folders[top.next++];
            int at = top.descriptor;
            Enter(at, child, shown, stack, failure);
            continue;
        }
        if (stack.size() > 1 && stack[stack.size() - 2].descriptor < 0)
        {
            Frame& above = stack[stack.size() - 2];
            if (int error = Reopen(top.descriptor, above))
            {
                // The way up is lost: nothing above is removed in a place not entered.
                failure.Note("DeleteDirectory.opendir", error,
                             [&] { return Shown(shown, stack, stack.size() - 2, above.name); });
                for (Frame const& frame : stack)
                    if (frame.descriptor >= 0)
                        close(frame.descriptor);
                return;
            }
        }
        close(top.descriptor);
        std::string name = top.name;
        stack.pop_back();
        int at = stack.empty() ? parent : stack.back().descriptor;
        if (unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            continue;
        // A file put in the emptied folder's place is in the tree too: it goes.
        if (errno != ENOTDIR || (unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT))
            failure.Note("DeleteDirectory.rmdir", errno,
                         [&] { return Shown(shown, stack, stack.size(), name); });
    }
}

// The first failure of a walk as a record; 0 when there was none.
u32 Raise(WalkFailure const& failure)
{
    if (!failure.id)
        return 0;
    TBString where;
    if (!TBFilePath::FromUTF8(failure.path.data(), failure.path.size(), where))
        where = TBString::FromBytes(failure.path.c_str(), TBString::kEncodingWindows1252);
    TBFilePathInternal::RaiseErrno(TBFilePathSource, __LINE__, failure.id, failure.error) << where;
    return 1;
}

TBFolderDescriptor::Kind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return TBFolderDescriptor::KindFile;
    if (S_ISDIR(mode))
        return TBFolderDescriptor::KindFolder;
    if (S_ISLNK(mode))
        return TBFolderDescriptor::KindLink;
    return TBFolderDescriptor::KindOther;
}

} // namespace

TBFolderDescriptor::~TBFolderDescriptor()
{
    Close();
}

void TBFolderDescriptor::Close()
{
    if (m_descriptor < 0)
        return;
    TBGlobalUnlock unlock;
    close(m_descriptor); // a folder opened for reading has nothing to lose
    m_descriptor = -1;
}

int TBFolderDescriptor::Open(TBFilePath const& path)
{
    Close();
    std::string native = path.IsEmpty() ? std::string("/") : path.ToUTF8();
    TBGlobalUnlock unlock;
    int descriptor;
    do
        descriptor = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno;
    m_descriptor = descriptor;
    return 0;
}

int TBFolderDescriptor::OpenChild(TBString const& name, bool make, TBFolderDescriptor& child,
                                  bool* made) const
{
    child.Close();
    if (made)
        *made = false;
    std::string native = TBFilePath(name).ToUTF8();
    if (native.empty() || native.find('/') != std::string::npos || IsDotOrDotDot(native.c_str()))
        return EINVAL;
    TBGlobalUnlock unlock;
    int descriptor = openat(m_descriptor, native.c_str(), kFolderFlags);
    if (descriptor < 0 && errno == ENOENT && make)
    {
        // Made by someone else meanwhile opens as well (the open below still refuses a link),
        // but only a folder that this mkdirat made is the caller's.
        if (mkdirat(m_descriptor, native.c_str(), 0777) == 0)
        {
            if (made)
                *made = true;
        }
        else if (errno != EEXIST)
        {
            return errno;
        }
        descriptor = openat(m_descriptor, native.c_str(), kFolderFlags);
        if (descriptor < 0 && made)
            *made = false;
    }
    if (descriptor < 0)
        return errno;
    child.m_descriptor = descriptor;
    return 0;
}

TBFolderDescriptor::Kind TBFolderDescriptor::GetKind(TBString const& name) const
{
    std::string native = TBFilePath(name).ToUTF8();
    struct stat st;
    int error = 0;
    {
        TBGlobalUnlock unlock;
        if (fstatat(m_descriptor, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            error = errno;
    }
    if (error)
        return error == ENOENT ? KindMissing : KindOther;
    return KindOfMode(st.st_mode);
}

int TBFolderDescriptor::List(std::vector<Entry>& entries) const
{
    entries.clear();
    TBFilePathInternal::RawFolder raw;
    if (int error = TBFilePathInternal::ListFolderAtUnlocked(m_descriptor, raw))
        return error;
    entries.reserve(raw.entries.size());
    for (TBFilePathInternal::RawEntry& entry : raw.entries)
    {
        Kind kind = KindOther;
        switch (entry.kind)
        {
        case TBFilePathInternal::KindFile:
            kind = KindFile;
            break;
        case TBFilePathInternal::KindDirectory:
            kind = KindFolder;
            break;
        case TBFilePathInternal::KindLink:
        case TBFilePathInternal::KindLinkToDirectory:
            kind = KindLink;
            break;
        case TBFilePathInternal::KindOther:
            break;
        }
        entries.push_back(
            Entry{std::move(entry.name), kind, entry.kind == TBFilePathInternal::KindLinkToDirectory});
    }
    return 0;
}

u64 TBFolderDescriptor::GetSize64(TBString const& name) const
{
    std::string native = TBFilePath(name).ToUTF8();
    struct stat st;
    TBGlobalUnlock unlock;
    return fstatat(m_descriptor, native.c_str(), &st, 0) == 0 ? u64(st.st_size) : 0;
}

int TBFolderDescriptor::MakeLink(TBString const& name, std::string const& text, bool replaceFiles,
                                 bool replaceLinks) const
{
    std::string native = TBFilePath(name).ToUTF8();
    if (native.empty() || native.find('/') != std::string::npos || IsDotOrDotDot(native.c_str()))
        return EINVAL;
    TBGlobalUnlock unlock;
    if (symlinkat(text.c_str(), m_descriptor, native.c_str()) == 0)
        return 0;
    if (errno != EEXIST || !replaceLinks)
        return errno;
    struct stat st;
    if (fstatat(m_descriptor, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISLNK(st.st_mode) && (!replaceFiles || S_ISDIR(st.st_mode)))
        return EEXIST;
    // Only the entry in this folder goes, never what a link names.
    if (unlinkat(m_descriptor, native.c_str(), 0) != 0 && errno != ENOENT)
        return errno;
    return symlinkat(text.c_str(), m_descriptor, native.c_str()) == 0 ? 0 : errno;
}

u32 TBFolderDescriptor::Remove(TBString const& name, TBFilePath const& shown) const
{
    std::string native = TBFilePath(name).ToUTF8();
    std::string path = shown.ToUTF8();
    WalkFailure failure;
    if (native.empty() || native.find('/') != std::string::npos || IsDotOrDotDot(native.c_str()))
        failure.Note("Delete.unlink", EINVAL, path);
    else
    {
        // Looked at and removed in one go: an entry that changes kind meanwhile is removed as
        // what it has become (unlinking a folder fails with EISDIR, entering a file ENOTDIR).
        TBGlobalUnlock unlock;
        if (unlinkat(m_descriptor, native.c_str(), 0) != 0 && errno != ENOENT)
        {
            if (errno == EISDIR)
                RemoveTree(m_descriptor, native, path, failure);
            else
                failure.Note("Delete.unlink", errno, path);
        }
    }
    return Raise(failure);
}

u32 TBFolderDescriptor::Rename(TBString const& from, TBString const& to, TBFilePath const& shownFrom,
                               TBFilePath const& shownTo, bool replace) const
{
    std::string source = TBFilePath(from).ToUTF8();
    std::string target = TBFilePath(to).ToUTF8();
    int error = 0;
    if (source.empty() || source.find('/') != std::string::npos || IsDotOrDotDot(source.c_str()) ||
        target.empty() || target.find('/') != std::string::npos || IsDotOrDotDot(target.c_str()))
        error = EINVAL;
    else
    {
        TBGlobalUnlock unlock;
        if (!replace)
            error = TBPlat::RenameNoReplace(m_descriptor, source.c_str(), target.c_str());
        else if (renameat(m_descriptor, source.c_str(), m_descriptor, target.c_str()) != 0)
            error = errno;
    }
    if (!error)
        return 0;
    TBFilePathInternal::RaiseErrno(TBFilePathSource, __LINE__, "Move.rename", error) << shownFrom << shownTo;
    errno = error;
    return 1;
}

int TBFolderDescriptor::TryLock() const
{
    int result;
    do
        result = flock(m_descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int TBFolderDescriptor::Duplicate(TBFolderDescriptor& copy) const
{
    copy.Close();
    int descriptor;
    do
        descriptor = fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno;
    copy.m_descriptor = descriptor;
    return 0;
}

u64 TBFolderDescriptor::GetFileSystem() const
{
    struct stat st;
    return m_descriptor >= 0 && fstat(m_descriptor, &st) == 0 ? u64(st.st_dev) : 0;
}

u32 TBFolderDescriptor::SyncFileSystem(TBFilePath const& shown) const
{
    int error;
    {
        TBGlobalUnlock unlock;
        error = TBPlat::SyncFileSystem(m_descriptor);
    }
    if (!error)
        return 0;
    TBFilePathInternal::RaiseErrno(TBFilePathSource, __LINE__, "Sync.syncfs", error) << shown;
    return 1;
}

u32 TBFolderDescriptor::SyncEntries(TBFilePath const& shown) const
{
    int error = 0;
    {
        TBGlobalUnlock unlock;
        if (fsync(m_descriptor) != 0)
            error = errno;
    }
    if (!error)
        return 0;
    TBFilePathInternal::RaiseErrno(TBFilePathSource, __LINE__, "Sync.fsync", error) << shown;
    return 1;
}

bool TBFolderDescriptor::IsSameFolder(TBFolderDescriptor const& other) const
{
    struct stat mine, theirs;
    return m_descriptor >= 0 && other.m_descriptor >= 0 && fstat(m_descriptor, &mine) == 0 &&
           fstat(other.m_descriptor, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

int TBFolderDescriptor::GetIdentity(u64& device, u64& inode) const
{
    struct stat st;
    if (fstat(m_descriptor, &st) != 0)
        return errno;
    device = u64(st.st_dev);
    inode = u64(st.st_ino);
    return 0;
}

int TBFolderDescriptor::OpenParent(TBFolderDescriptor& parent) const
{
    parent.Close();
    TBGlobalUnlock unlock;
    int descriptor;
    do
        descriptor = openat(m_descriptor, "..", kFolderFlags);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno;
    parent.m_descriptor = descriptor;
    return 0;
}

u32 TBFolderDescriptor::RemoveFolder(TBString const& name, TBFilePath const& shown) const
{
    std::string native = TBFilePath(name).ToUTF8();
    std::string path = shown.ToUTF8();
    if (native.empty() || native.find('/') != std::string::npos || IsDotOrDotDot(native.c_str()))
    {
        // Raised under the file paths' source: the removal is DeleteDirectory's, and so are its texts.
        TBFilePathInternal::RaiseErrno(TBFilePathSource, __LINE__, "DeleteDirectory.rmdir", EINVAL) << shown;
        return 1;
    }
    WalkFailure failure;
    {
        TBGlobalUnlock unlock;
        struct stat st;
        if (fstatat(m_descriptor, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT)
                failure.Note("DeleteDirectory.opendir", errno, path);
        }
        else if (S_ISLNK(st.st_mode))
        {
            // A link given as the folder: the link goes, what it points at stays.
            if (unlinkat(m_descriptor, native.c_str(), 0) != 0 && errno != ENOENT)
                failure.Note("DeleteDirectory.unlink", errno, path);
        }
        else if (S_ISDIR(st.st_mode))
            RemoveTree(m_descriptor, native, path, failure);
    }
    return Raise(failure);
}
