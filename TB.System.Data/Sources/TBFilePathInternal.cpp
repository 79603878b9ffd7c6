/*
 * Lists folders, stats paths and reads link texts for the TBFilePath sources, reporting failures
 * as errno values. The listing functions and StatUnlocked release the global lock for the system
 * calls, so the code under them works on plain data and raises no records. Both listing functions
 * open a descriptor and pass it to ListOpenFolder, which fills a RawFolder with sorted, typed
 * entries. Callers then turn the raw names into text with DecodeEntryName and raise errors through
 * RaiseErrno or ListFailure once the lock is held again.
 */
#include "TBFilePathInternal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "TBError.h"
#include "TBGlobalUnlock.h"

using namespace TBFilePathInternal;

namespace
{

// Never answers KindLinkToDirectory, since a mode does not tell where a link leads; ListOpenFolder
// finds that out with a second stat.
EntryKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return KindFile;
    if (S_ISDIR(mode))
        return KindDirectory;
    if (S_ISLNK(mode))
        return KindLink;
    return KindOther;
}

// Runs unlocked: touches nothing but its arguments. Takes fd over, and closes it.
int ListOpenFolder(int fd, RawFolder& out)
{
    struct stat folder;
    if (fstat(fd, &folder) != 0)
    {
        int error = errno;
        close(fd);
        return error;
    }
    // Device and inode identify the folder whatever path led to it, which lets a copy recognise a
    // folder it made itself.
    out.device = folder.st_dev;
    out.inode = folder.st_ino;
    // The kernel's records straight into a buffer on the stack: a folder of a walk thousands
    // deep costs no allocation of its own.
    alignas(8) char buffer[16384];
    int error = 0;
    for (bool more = true; more;)
    {
        ssize_t const filled = getdents64(fd, buffer, sizeof buffer);
        // 0 means the end of the folder, a negative value a failure. errno is taken here because
        // the close below may change it.
        if (filled <= 0)
        {
            error = filled < 0 ? errno : 0;
            break;
        }
        for (ssize_t at = 0; at < filled;)
        {
            struct dirent64 const* entry = reinterpret_cast<struct dirent64 const*>(buffer + at);
            // Records vary in length. Advancing before the checks lets each continue below move on
            // to the next record.
            at += entry->d_reclen;
            // A record of length zero would keep this loop on the same spot forever.
            if (entry->d_reclen == 0)
            {
                error = EIO;
                more = false;
                break;
            }
            char const* name = entry->d_name;
            // Skips exactly "." and ".."; names such as ".a" or "..." are kept.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            EntryKind kind;
            switch (entry->d_type)
            {
            case DT_REG:
                kind = KindFile;
                break;
            case DT_DIR:
                kind = KindDirectory;
                break;
            case DT_LNK:
                kind = KindLink;
                break;
            case DT_UNKNOWN:
            {
                // Some file systems do not type their entries.
                struct stat st;
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue; // gone meanwhile
                kind = KindOfMode(st.st_mode);
                break;
            }
            default:
                kind = KindOther;
                break;
            }
            if (kind == KindLink)
            {
                struct stat st;
                // This stat follows the link. It fails for a dangling link, which therefore stays
                // KindLink.
                if (fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                    kind = KindLinkToDirectory;
            }
            out.entries.push_back(RawEntry{name, kind});
        }
    }
    close(fd);
    // out may already hold some entries here, unsorted, so a caller must not use them after an
    // error.
    if (error)
        return error;
    // The kernel gives entries in no set order. Sorting by bytes makes listings repeatable, with
    // "B" before "a".
    std::sort(out.entries.begin(), out.entries.end(),
              [](RawEntry const& a, RawEntry const& b) { return a.name < b.name; });
    return 0;
}

int ListFolder(char const* path, RawFolder& out)
{
    // O_DIRECTORY makes a path to anything but a folder fail with ENOTDIR, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? errno : ListOpenFolder(fd, out);
}

bool IsDotOrDotDot(TBString const& name)
{
    return name == u"." || name == u"..";
}

} // namespace

namespace TBFilePathInternal
{

TBStringList& RaiseErrno(char const* file, int line, char const* id, int error)
{
    // Puts the saved error back for SetErrno, as other calls may have changed errno since the
    // failure. The returned list lets callers append paths with <<.
    errno = error;
    return TBError::SetErrno(file, line, id);
}

int ListFolderUnlocked(std::string const& path, RawFolder& out)
{
    TBGlobalUnlock unlock;
    return ListFolder(path.c_str(), out);
}

int ListFolderAtUnlocked(int folder, RawFolder& out)
{
    TBGlobalUnlock unlock;
    // A descriptor of its own: the listing's position is not the caller's.
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? errno : ListOpenFolder(fd, out);
}

int StatUnlocked(std::string const& path, struct stat& st, bool follow)
{
    TBGlobalUnlock unlock;
    int result = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    // The return value is worked out before unlock is destroyed, so taking the lock again cannot
    // disturb the errno read here.
    return result == 0 ? 0 : errno;
}

int ReadLink(std::string const& path, std::string& text)
{
    std::vector<char> buffer(256);
    for (;;)
    {
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        // readlink cuts a long text off without an error, so a completely filled buffer may be
        // incomplete. A text of 300 bytes fills the first 256, and the retry with 512 returns it
        // whole.
        if (size_t(n) < buffer.size())
        {
            text.assign(buffer.data(), size_t(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool DecodeEntryName(RawEntry const& entry, TBString& name)
{
    // A name of ".." joined to its folder would lead to the parent, and an empty one to the folder
    // itself.
    return TBFilePath::FromUTF8(entry.name.data(), entry.name.size(), name) && !name.IsEmpty() &&
           !IsDotOrDotDot(name);
}

u32 ListFailure(char const* id, int error, TBFilePath const& path)
{
    // The line recorded is the same for every caller, so id has to tell which listing failed.
    RaiseErrno(TBFilePathSource, __LINE__, id, error) << path;
    return 1;
}

} // namespace TBFilePathInternal
