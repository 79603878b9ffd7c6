#include "TBFilePath.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>
#include <vector>

#include "TBError.h"
#include "TBFilePathInternal.h"
#include "TBFolderDescriptor.h"
#include "TBStreamCallback.h"
#include "TBStreamFile.h"

using namespace TBFilePathInternal;

namespace
{

// A link is copied as the same text, whatever it points at (or not).
u32 CopyLink(TBFilePath const& source, TBFilePath const& target)
{
    std::string text;
    if (int error = ReadLink(source.ToUTF8(), text))
    {
        RaiseErrno(TBFilePathSource, __LINE__, "Copy.readlink", error) << source;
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
        RaiseErrno(TBFilePathSource, __LINE__, "Copy.symlink", error) << source << target;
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
                TBError::Set(TBFilePathSource, __LINE__, "Copy.BadName")
                    << pair.source << TBString::FromBytes(entry.name.c_str(), TBString::kEncodingWindows1252);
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

u32 TBFilePath::CopyLink(TBFilePath const& target, TBFolderDescriptor const* folder) const
{
    if (!folder)
        return ::CopyLink(*this, target);
    std::string text;
    if (int error = ReadLink(ToUTF8(), text))
    {
        RaiseErrno(TBFilePathSource, __LINE__, "Copy.readlink", error) << *this;
        return 1;
    }
    if (int error = folder->MakeLink(target.Mid(target.ReverseFind(u'/') + 1, -1), text, true))
    {
        RaiseErrno(TBFilePathSource, __LINE__, "Copy.symlink", error) << *this << target;
        return 1;
    }
    return 0;
}

u32 TBFilePath::CopyFile(TBFilePath const& source, TBFilePath const& target,
                         R<TBStreamCallback> const& callback, TBFolderDescriptor const* folder, CopyWrite how,
                         TBFolderDescriptor const* sourceFolder)
{
    TBStreamFile from;
    // Only "/" separates on this system: a backslash belongs to the name.
    if (sourceFolder
            ? from.OpenReadAt(sourceFolder->Get(), source.Mid(source.ReverseFind(u'/') + 1, -1), source)
            : from.OpenRead(source))
        return 1;
    // The permissions of the file read (not of what its path names by now) are on the copy from
    // the moment it is in place; set-user-id and set-group-id are not carried over (a copy made
    // as root must not hand out root's rights).
    i32 const readable = from.GetOpenedPermissions();
    if (readable < 0)
    {
        RaiseErrno(TBFilePathSource, __LINE__, "Copy.chmod", EBADF) << source << target;
        return 1;
    }
    i32 const permissions = readable & 0777;
    if (!!callback)
        from.SetCallback(callback);
    TBStreamFile to;
    // Only "/" separates on this system: a backslash belongs to the name.
    TBString name = target.Mid(target.ReverseFind(u'/') + 1, -1);
    TBStreamFile::Durability const durability =
        how == kCopyDurable ? TBStreamFile::kDurable : TBStreamFile::kDurableContents;
    u32 opened;
    if (how == kCopyNewUnsynced && folder)
        opened = to.OpenWriteNewAt(folder->Get(), name, target, permissions);
    else if (folder)
        opened = to.OpenWriteSafeAt(folder->Get(), name, target, permissions, durability);
    else
        opened = to.OpenWriteSafe(target, permissions, durability);
    if (opened)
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
    TBError::Set(TBFilePathSource, __LINE__, "Copy.SourceNotFound") << *this;
    return 1;
}
