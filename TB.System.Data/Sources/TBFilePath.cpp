#include "TBFilePath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "TBBuildInfo.h"
#include "TBError.h"
#include "TBFolderDescriptor.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBSpawnAttributes.h"
#include "TBStreamCallback.h"
#include "TBStreamFile.h"
#include "TBStringIndex.h"
#include "TBTime.h"

extern char** environ;

namespace
{

bool IsSeparator(char16_t unit)
{
    return unit == u'/' || unit == u'\\';
}

int LastSeparator(TBString const& text)
{
    char16_t const* chars = text.GetChars();
    for (int i = text.GetLength() - 1; i >= 0; --i)
        if (IsSeparator(chars[i]))
            return i;
    return -1;
}

// The record's first argument is the text of the failing call's errno, whatever
// ran since the call.
TBStringList& RaiseErrno(char const* file, int line, char const* id, int error)
{
    errno = error;
    return TBError::SetErrno(file, line, id);
}

// ---- Plain data gathered with the global lock released ----

enum EntryKind : u8
{
    KindFile,
    KindDirectory,
    KindLinkToDirectory,
    KindLink, // to a file, to something else or dangling
    KindOther // fifos, sockets, devices
};

struct RawEntry
{
    std::string name;
    EntryKind kind;
};

struct RawFolder
{
    std::vector<RawEntry> entries;
    dev_t device = 0;
    ino_t inode = 0;
};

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

// Lists a folder (a link to a folder is followed) sorted by name bytes. Entries
// are typed as lstat types them; links are told apart by their targets. Runs
// unlocked: touches nothing but its arguments. Returns 0 or the errno.
int ListFolder(char const* path, RawFolder& out)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat folder;
    if (fstat(fd, &folder) != 0)
    {
        int error = errno;
        close(fd);
        return error;
    }
    out.device = folder.st_dev;
    out.inode = folder.st_ino;
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        int error = errno;
        close(fd);
        return error;
    }
    int error = 0;
    for (;;)
    {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry)
        {
            error = errno;
            break;
        }
        char const* name = entry->d_name;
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
            if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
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
            if (fstatat(dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                kind = KindLinkToDirectory;
        }
        out.entries.push_back(RawEntry{name, kind});
    }
    closedir(dir);
    if (error)
        return error;
    std::sort(out.entries.begin(), out.entries.end(),
              [](RawEntry const& a, RawEntry const& b) { return a.name < b.name; });
    return 0;
}

// Lists with the lock released; the error is raised by the caller.
int ListFolderUnlocked(std::string const& path, RawFolder& out)
{
    TBGlobalUnlock unlock;
    return ListFolder(path.c_str(), out);
}

int StatUnlocked(std::string const& path, struct stat& st, bool follow = true)
{
    TBGlobalUnlock unlock;
    int result = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    return result == 0 ? 0 : errno;
}

// Reads a link's text, however long. Returns 0 or the errno.
int ReadLink(std::string const& path, std::string& text)
{
    std::vector<char> buffer(256);
    for (;;)
    {
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (size_t(n) < buffer.size())
        {
            text.assign(buffer.data(), size_t(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The running file's path as the kernel gives it, taken before main: once the
// file is replaced on disk the link reads "<path> (deleted)".
std::string ReadExecutableLink()
{
    std::string text;
    if (ReadLink("/proc/self/exe", text) != 0)
        text.clear();
    return text;
}

std::string const& StartExecutableLink()
{
    static std::string const& link = *new std::string(ReadExecutableLink());
    return link;
}

// Taken at start-up, not at the first call.
[[maybe_unused]] std::string const& g_startExecutableLink = StartExecutableLink();

bool IsDotOrDotDot(TBString const& name)
{
    return name == u"." || name == u"..";
}

// A listed entry by the rules of the listings: names that are not valid UTF-8
// and names that would not name the entry once joined are left out.
bool DecodeEntryName(RawEntry const& entry, TBString& name)
{
    return TBFilePath::FromUTF8(entry.name.data(), entry.name.size(), name) && !name.IsEmpty() &&
           !IsDotOrDotDot(name);
}

bool Matches(TBTList<TBString> const& pieces, TBString const& name)
{
    return TBStringWildcardMatch(pieces, name);
}

u32 ListFailure(char const* id, int error, TBFilePath const& path)
{
    RaiseErrno(__FILE__, __LINE__, id, error) << path;
    return 1;
}

} // namespace

// ---- Path text ----

TBFilePath& TBFilePath::operator+=(TBString const& name)
{
    bool endsWithSeparator = !IsEmpty() && GetChars()[GetLength() - 1] == u'/';
    bool nameStartsWithSeparator = !name.IsEmpty() && name.GetChars()[0] == u'/';
    if (!endsWithSeparator && !nameStartsWithSeparator)
        TBString::operator+=(u'/');
    TBString::operator+=(name);
    return *this;
}

TBFilePath TBFilePath::operator+(TBString const& name) const
{
    TBFilePath result(*this);
    result += name;
    return result;
}

TBString TBFilePath::GetName() const
{
    int separator = LastSeparator(*this);
    if (separator < 0)
        return *this;
    return Mid(separator + 1, -1);
}

TBFilePath TBFilePath::GetParent() const
{
    int separator = LastSeparator(*this);
    if (separator <= 0)
        return TBFilePath();
    return TBFilePath(Mid(0, separator));
}

TBFilePath TBFilePath::GetRoot() const
{
    TBFilePath root = GetParent();
    for (;;)
    {
        TBFilePath parent = root.GetParent();
        if (parent.IsEmpty())
            return root;
        root = parent;
    }
}

TBFilePath TBFilePath::RemoveRoot() const
{
    char16_t const* chars = GetChars();
    int length = GetLength();
    for (int i = 0; i < length; ++i)
        if (IsSeparator(chars[i]))
            return TBFilePath(Mid(i + 1, -1));
    return TBFilePath();
}

TBString TBFilePath::GetExtension() const
{
    TBString name = GetName();
    int dot = name.ReverseFind(u'.');
    if (dot < 0)
        return TBString();
    return name.Mid(dot + 1, -1);
}

TBString TBFilePath::MakeFileName(TBString const& text)
{
    char16_t const* chars = text.GetChars();
    int length = text.GetLength();
    int size = length;
    for (int i = 0; i < length; ++i)
        if (chars[i] == u'_')
            ++size;
    TBString result;
    if (size == 0)
        return result;
    char16_t* out = result.GetBuffer(size);
    for (int i = 0; i < length; ++i)
    {
        char16_t unit = chars[i];
        if (unit == u'_')
        {
            *out++ = u'_';
            *out++ = u'_';
        }
        else if (unit == u'/' || unit == u':' || unit == u'@')
            *out++ = u'_';
        else
            *out++ = unit;
    }
    return result;
}

// ---- Encoding ----

std::string TBFilePath::ToUTF8() const
{
    int length = GetLength();
    if (length == 0)
        return std::string();
    // Three bytes per unit cover every unit, and a surrogate pair's four bytes.
    size_t size = size_t(length) * 3 + 1;
    std::string bytes(size, '\0');
    int written = TBStringUTF16_UTF8(GetChars(), length, &bytes[0], int(size));
    bytes.resize(size_t(written));
    return bytes;
}

bool TBFilePath::FromUTF8(char const* bytes, size_t length, TBString& text)
{
    text = TBString();
    if (length == 0)
        return true;
    if (length > size_t(INT_MAX) / 3)
        return false;
    // A name that does not decode is skipped, not an error of the caller.
    TBError::ReentryProtection quiet;
    std::vector<char16_t> units(length + 1);
    int count = 0;
    if (TBStringUTF8_UTF16(bytes, int(length), units.data(), int(length), count) != 0)
        return false;
    std::string again(size_t(count) * 3 + 1, '\0');
    int written = TBStringUTF16_UTF8(units.data(), count, &again[0], int(again.size()));
    if (size_t(written) != length || memcmp(again.data(), bytes, length) != 0)
        return false;
    text = TBString(units.data(), count);
    return true;
}

// ---- Queries ----

bool TBFilePath::IsFile(TBTime* modified) const
{
    struct stat st;
    if (StatUnlocked(ToUTF8(), st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (modified)
        *modified = TBTime::FromTimeT(long(st.st_mtime));
    return true;
}

bool TBFilePath::IsDirectory() const
{
    struct stat st;
    return StatUnlocked(ToUTF8(), st) == 0 && S_ISDIR(st.st_mode);
}

bool TBFilePath::IsSymbolicLink() const
{
    struct stat st;
    return StatUnlocked(ToUTF8(), st, false) == 0 && S_ISLNK(st.st_mode);
}

i32 TBFilePath::GetSize() const
{
    u64 size = GetSize64();
    return size > u64(INT32_MAX) ? INT32_MAX : i32(size);
}

u64 TBFilePath::GetSize64() const
{
    struct stat st;
    if (StatUnlocked(ToUTF8(), st) != 0)
        return 0;
    return u64(st.st_size);
}

TBTime TBFilePath::GetLastModificationTime() const
{
    struct stat st;
    if (int error = StatUnlocked(ToUTF8(), st))
    {
        RaiseErrno(__FILE__, __LINE__, "GetLastModificationTime.stat", error) << *this;
        return TBTime();
    }
    return TBTime::FromTimeT(long(st.st_mtime));
}

// ---- Listings ----

namespace
{
// One folder's entries of the kinds wanted that match the pattern.
u32 ListKinds(TBFilePath const& folder, TBTList<TBFilePath>& list, TBString const& pattern, char const* id,
              bool (*wanted)(EntryKind))
{
    RawFolder raw;
    if (int error = ListFolderUnlocked(folder.ToUTF8(), raw))
        return ListFailure(id, error, folder);
    TBTList<TBString> pieces;
    (void)TBStringWildcardCompile(pieces, pattern); // cannot fail
    TBString name;
    for (RawEntry const& entry : raw.entries)
        if (wanted(entry.kind) && DecodeEntryName(entry, name) && Matches(pieces, name))
            list.Add(folder + name);
    return 0;
}
} // namespace

u32 TBFilePath::GetFiles(TBTList<TBFilePath>& list, TBString const& pattern) const
{
    return ListKinds(*this, list, pattern, "GetFiles.opendir",
                     [](EntryKind kind) { return kind == KindFile; });
}

u32 TBFilePath::GetDirectories(TBTList<TBFilePath>& list, TBString const& pattern) const
{
    return ListKinds(*this, list, pattern, "GetDirectories.opendir",
                     [](EntryKind kind) { return kind == KindDirectory || kind == KindLinkToDirectory; });
}

u32 TBFilePath::GetLinks(TBTList<TBFilePath>& list, TBString const& pattern) const
{
    return ListKinds(*this, list, pattern, "GetLinks.opendir",
                     [](EntryKind kind) { return kind == KindLink || kind == KindLinkToDirectory; });
}

u32 TBFilePath::GetFilesRecursive(TBTList<TBFilePath>& list, TBString const& pattern, int followLinks) const
{
    TBTList<TBString> pieces;
    (void)TBStringWildcardCompile(pieces, pattern); // cannot fail
    // Folders still to walk, the next one last: the order of a depth-first recursion.
    TBTList<TBFilePath> pending;
    pending.Add(*this);
    std::set<std::pair<dev_t, ino_t>> entered;
    while (pending.GetCount() > 0)
    {
        TBFilePath folder = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        RawFolder raw;
        if (int error = ListFolderUnlocked(folder.ToUTF8(), raw))
            return ListFailure("GetFiles.opendir", error, folder);
        // A link cycle or a second link to the same folder.
        if (!entered.insert(std::make_pair(raw.device, raw.inode)).second)
            continue;
        TBString name;
        for (RawEntry const& entry : raw.entries)
            if (entry.kind == KindFile && DecodeEntryName(entry, name) && Matches(pieces, name))
                list.Add(folder + name);
        int firstChild = pending.GetCount();
        for (RawEntry const& entry : raw.entries)
        {
            bool enter = entry.kind == KindDirectory || (followLinks && entry.kind == KindLinkToDirectory);
            if (enter && DecodeEntryName(entry, name))
                pending.Insert(firstChild, folder + name);
        }
    }
    return 0;
}

// ---- Changes ----

u32 TBFilePath::CreateDir() const
{
    if (IsEmpty())
    {
        TBError::Set(__FILE__, __LINE__, "CreateDir.EmptyPath");
        return 1;
    }
    if (IsDirectory())
        return 0;
    // Missing parents, nearest first; made from the top down. Their own failures
    // do not decide: the folder's mkdir does.
    TBTList<TBFilePath> missing;
    for (TBFilePath parent = GetParent(); !parent.IsEmpty() && !parent.IsDirectory();
         parent = parent.GetParent())
        missing.Add(parent);
    for (int i = missing.GetCount() - 1; i >= 0; --i)
        (void)mkdir(missing[i].ToUTF8().c_str(), 0777);
    if (mkdir(ToUTF8().c_str(), 0777) != 0)
    {
        int error = errno;
        // Made by someone else meanwhile.
        if (error == EEXIST && IsDirectory())
            return 0;
        RaiseErrno(__FILE__, __LINE__, "CreateDir.mkdir", error) << *this;
        return 1;
    }
    return 0;
}

u32 TBFilePath::Delete() const
{
    if (unlink(ToUTF8().c_str()) != 0 && errno != ENOENT)
    {
        RaiseErrno(__FILE__, __LINE__, "Delete.unlink", errno) << *this;
        return 1;
    }
    return 0;
}

u32 TBFilePath::DeleteDirectory() const
{
    std::string path = ToUTF8();
    struct stat st;
    if (int error = StatUnlocked(path, st))
    {
        if (error == ENOENT || error == ENOTDIR)
            return 0; // nothing there: nothing to remove
        // The removal could not even look: that is no success.
        RaiseErrno(__FILE__, __LINE__, "DeleteDirectory.stat", error) << *this;
        return 1;
    }
    if (!S_ISDIR(st.st_mode))
        return 0;
    // The folder is removed relative to its parent's descriptor, and every step below it
    // relative to a descriptor of its own, so that a folder swapped for a link meanwhile never
    // sends the walk outside the tree.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    TBString parentText, nameText;
    if (!FromUTF8(parentPath.data(), parentPath.size(), parentText) ||
        !FromUTF8(name.data(), name.size(), nameText))
    {
        RaiseErrno(__FILE__, __LINE__, "DeleteDirectory.stat", EILSEQ) << *this;
        return 1;
    }
    TBFolderDescriptor parent;
    if (int error = parent.Open(parentText))
    {
        RaiseErrno(__FILE__, __LINE__, "DeleteDirectory.opendir", error) << TBFilePath(parentText);
        return 1;
    }
    return parent.RemoveFolder(nameText, *this);
}

u32 TBFilePath::Move(TBFilePath const& target) const
{
    if (rename(ToUTF8().c_str(), target.ToUTF8().c_str()) != 0)
    {
        int error = errno;
        RaiseErrno(__FILE__, __LINE__, "Move.rename", error) << *this << target;
        // Callers that retry tell passing failures from lasting ones by it.
        errno = error;
        return 1;
    }
    return 0;
}

u32 TBFilePath::MoveExternal(TBFilePath const& source, TBFilePath const& target)
{
    static char const kMove[] = "/bin/mv";
    std::string from = source.ToUTF8();
    std::string to = target.ToUTF8();
    // "--": a path that begins with "-" is a path, not an option.
    char* argv[] = {const_cast<char*>("mv"), const_cast<char*>("--"), &from[0], &to[0], nullptr};
    TBSpawnAttributes attributes;
    pid_t child = -1;
    int error = posix_spawn(&child, kMove, nullptr, attributes.Get(), argv, environ);
    if (error != 0)
    {
        RaiseErrno(__FILE__, __LINE__, "MoveExternal.spawn", error) << source << target;
        return 1;
    }
    int status = 0;
    int waited;
    {
        TBGlobalUnlock unlock;
        do
            waited = waitpid(child, &status, 0);
        while (waited < 0 && errno == EINTR);
        error = errno;
    }
    if (waited < 0)
    {
        RaiseErrno(__FILE__, __LINE__, "MoveExternal.waitpid", error) << source << target;
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        TBError::Set(__FILE__, __LINE__, "MoveExternal.mv") << code << source << target;
        return 1;
    }
    return 0;
}

u32 TBFilePath::CreateLink(TBFilePath const& link) const
{
    if (symlink(ToUTF8().c_str(), link.ToUTF8().c_str()) != 0)
    {
        RaiseErrno(__FILE__, __LINE__, "CreateLink", errno) << *this << link;
        return 1;
    }
    return 0;
}

u32 TBFilePath::SetExecutable() const
{
    constexpr mode_t kExecuteAll = S_IXUSR | S_IXGRP | S_IXOTH;
    std::string path = ToUTF8();
    struct stat st;
    if (int error = StatUnlocked(path, st))
    {
        RaiseErrno(__FILE__, __LINE__, "SetExecutable.chmod", error) << *this;
        return 1;
    }
    if ((st.st_mode & kExecuteAll) == kExecuteAll)
        return 0;
    if (chmod(path.c_str(), (st.st_mode & 07777) | kExecuteAll) != 0)
    {
        RaiseErrno(__FILE__, __LINE__, "SetExecutable.chmod", errno) << *this;
        return 1;
    }
    return 0;
}

namespace
{

// A link is copied as the same text, whatever it points at (or not).
u32 CopyLink(TBFilePath const& source, TBFilePath const& target)
{
    std::string text;
    if (int error = ReadLink(source.ToUTF8(), text))
    {
        RaiseErrno(__FILE__, __LINE__, "Copy.readlink", error) << source;
        return 1;
    }
    std::string path = target.ToUTF8();
    if (symlink(text.c_str(), path.c_str()) != 0)
    {
        int error = errno;
        struct stat st;
        // Copying over an earlier copy: the old entry gives way unless it is a folder.
        if (error == EEXIST && lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
            unlink(path.c_str()) == 0 && symlink(text.c_str(), path.c_str()) == 0)
            return 0;
        if (error == EEXIST)
            error = errno;
        RaiseErrno(__FILE__, __LINE__, "Copy.symlink", error) << source << target;
        return 1;
    }
    return 0;
}

u32 CopyFolder(TBFilePath const& source, TBFilePath const& target)
{
    struct Pair
    {
        TBFilePath source;
        TBFilePath target;
    };
    // Folders to copy, next last; a target inside the source is never copied into itself.
    std::vector<Pair> pending;
    pending.push_back(Pair{source, target});
    std::set<std::pair<dev_t, ino_t>> made;
    while (!pending.empty())
    {
        Pair pair = pending.back();
        pending.pop_back();
        RawFolder raw;
        if (int error = ListFolderUnlocked(pair.source.ToUTF8(), raw))
            return ListFailure("GetFiles.opendir", error, pair.source);
        if (made.count(std::make_pair(raw.device, raw.inode)))
            continue;
        (void)pair.target.CreateDir(); // a failure shows in the entries' copies
        struct stat st;
        if (StatUnlocked(pair.target.ToUTF8(), st) == 0)
            made.insert(std::make_pair(st.st_dev, st.st_ino));

        std::vector<TBString> names(raw.entries.size());
        for (size_t i = 0; i < raw.entries.size(); ++i)
        {
            RawEntry const& entry = raw.entries[i];
            if (entry.kind == KindOther)
                continue;
            if (!DecodeEntryName(entry, names[i]))
            {
                // Left out silently, the copy would be incomplete and called a success.
                TBError::Set(__FILE__, __LINE__, "Copy.BadName")
                    << pair.source << TBString::FromBytes(entry.name.c_str(), TBString::EncodingWindows1252);
                return 1;
            }
        }
        for (size_t i = 0; i < raw.entries.size(); ++i)
            if (raw.entries[i].kind == KindFile &&
                TBFilePath::CopyFile(pair.source + names[i], pair.target + names[i], R<TBStreamCallback>()))
                return 1;
        for (size_t i = 0; i < raw.entries.size(); ++i)
        {
            EntryKind kind = raw.entries[i].kind;
            if ((kind == KindLink || kind == KindLinkToDirectory) &&
                CopyLink(pair.source + names[i], pair.target + names[i]))
                return 1;
        }
        size_t firstChild = pending.size();
        for (size_t i = 0; i < raw.entries.size(); ++i)
            if (raw.entries[i].kind == KindDirectory)
                pending.insert(pending.begin() + long(firstChild),
                               Pair{pair.source + names[i], pair.target + names[i]});
    }
    return 0;
}

} // namespace

u32 TBFilePath::CopyLink(TBFilePath const& target) const
{
    return ::CopyLink(*this, target);
}

u32 TBFilePath::CopyFile(TBFilePath const& source, TBFilePath const& target,
                         R<TBStreamCallback> const& callback, TBFolderDescriptor const* folder)
{
    TBStreamFile from;
    if (from.OpenRead(source))
        return 1;
    struct stat st;
    if (int error = StatUnlocked(source.ToUTF8(), st))
    {
        RaiseErrno(__FILE__, __LINE__, "Copy.chmod", error) << source << target;
        return 1;
    }
    // The source's permissions are on the copy from the moment it is in place; set-user-id and
    // set-group-id are not carried over (a copy made as root must not hand out root's rights).
    i32 permissions = i32(st.st_mode & 0777);
    if (!!callback)
        from.SetCallback(callback);
    TBStreamFile to;
    // Only "/" separates on this system: a backslash belongs to the name.
    TBString name = target.Mid(target.ReverseFind(u'/') + 1, -1);
    if (folder ? to.OpenWriteSafeAt(folder->Get(), name, target, permissions)
               : to.OpenWriteSafe(target, permissions))
        return 1;
    if (TBStreamFile::CopyData(from, to) || from.Close())
    {
        // A source that failed must not put a part of itself in the target's place.
        to.Abandon();
        return 1;
    }
    return to.Close();
}

u32 TBFilePath::Copy(TBFilePath const& target, R<TBStreamCallback> const& callback) const
{
    if (IsFile())
        return CopyFile(*this, target, callback);
    if (IsDirectory())
        return CopyFolder(*this, target);
    TBError::Set(__FILE__, __LINE__, "Copy.SourceNotFound") << *this;
    return 1;
}

// ---- Well-known folders ----

TBFilePath TBFilePath::GetHomeDirectory()
{
    char const* home = getenv("HOME");
    if (home && *home)
        return TBFilePath(TBString::FromBytes(home, TBString::EncodingUTF8));
    // No HOME (a service, a scrubbed environment): the account's home folder.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    for (;;)
    {
        struct passwd entry;
        struct passwd* found = nullptr;
        int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (size_t(1) << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !found->pw_dir)
            return TBFilePath();
        return TBFilePath(TBString::FromBytes(found->pw_dir, TBString::EncodingUTF8));
    }
}

TBFilePath TBFilePath::GetDocumentsDirectory()
{
    return GetHomeDirectory() + u"Documents";
}

TBFilePath TBFilePath::GetApplicationDataDirectory(TBString const& name)
{
    TBFilePath base;
    // Relative values are invalid and ignored, as the base-directory rules say.
    char const* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        base = TBFilePath(TBString::FromBytes(data, TBString::EncodingUTF8));
    else
        base = GetHomeDirectory() + u".local/share";
    // The build workspace, from the build information the program carries.
    static TBString& workspace = *new TBString();
    if (workspace.IsEmpty())
        workspace = TBBuildInfo::GetValue(u"Workspace");
    return base + _ApplicationFolderName(name, workspace);
}

TBString TBFilePath::_ApplicationFolderName(TBString const& name, TBString const& workspace)
{
    // Each development workspace keeps its data apart from the released product's.
    if (name != u"Tallowbrook" || workspace.IsEmpty() || workspace == u"Production_KEB")
        return name;
    return name + u"." + workspace;
}

TBFilePath TBFilePath::GetTempDirectory()
{
    return TBFilePath(u"/tmp");
}

TBFilePath TBFilePath::GetExecutablePath()
{
    static TBFilePath& path = *new TBFilePath();
    if (path.IsEmpty())
    {
        std::string const& link = StartExecutableLink();
        TBString text;
        if (!FromUTF8(link.data(), link.size(), text))
            text = TBString::FromBytes(link.c_str(), TBString::EncodingUTF8);
        text.Replace(TBString(u"/./"), TBString(u"/"));
        path = text;
    }
    return path;
}
