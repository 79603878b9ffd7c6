// What the parts of TBInstallUI share: the bundle's folder names, the listing and existence
// helpers, and the source the parts' error records carry, so that all of them find the texts of
// "NLS/TBInstallUI.txt".
#pragma once

#include "TBError.h"
#include "TBFilePath.h"
#include "TBFolderDescriptor.h"
#include "TBGlobalUnlock.h"
#include "TBInstallBundle.h"
#include "TBInstallUI.h"
#include "TBString.h"
#include "TBTList.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace TBInstallUIInternal
{
constexpr char kInstallUISource[] = "TB.Install.UI.Mac/Sources/TBInstallUI.cpp";

constexpr char16_t kDownloadListFile[] = u"todownload";
constexpr char16_t kInstallsFolder[] = u"Installs";
constexpr char16_t kApplicationsFolder[] = u"Applications";
constexpr char16_t kPluginsFolder[] = u"Library/Internet Plug-Ins";
constexpr char16_t kPluginResources[] = u"/Resources";
constexpr char16_t kApplicationSuffix[] = u".app";
constexpr char16_t kPluginSuffix[] = u".plugin";
constexpr char16_t const* kBackupSuffix = TBInstallBundle::kBackupSuffix;
constexpr char16_t const* kFreshSuffix = TBInstallBundle::kFreshSuffix;
// The record, in the install root, of what the run's downloads beside the targets put in place:
// each replaced file ("r" and its path; the earlier file kept beside it under its backup name)
// and each file made at a free name ("n", its device and inode, its path). Under the first name
// the run has not committed, and a restore puts the earlier files back; under the second its
// commit has begun, and the recovery completes it. Names of the reserved form.
constexpr char16_t kDownloadsPending[] = u".tb-downloads.tb-fresh";
constexpr char16_t kDownloadsCommitted[] = u".tb-downloads.tb-gone";

// start, then "/" and each of names. Built in one piece: a path thousands of folders deep is
// long, and each append copies what stands.
inline TBString JoinPath(TBString const& start, std::vector<TBString const*> const& names)
{
    i64 length = start.GetLength();
    for (TBString const* name : names)
        length += 1 + name->GetLength();
    TBString joined;
    if (length == 0)
        return joined;
    if (length > i64(INT_MAX))
    {
        // Longer than any string holds: the string's own appends end the program as they do.
        joined = start;
        for (TBString const* name : names)
            joined += u"/" + *name;
        return joined;
    }
    char16_t* out = joined.GetBuffer(int(length));
    auto append = [&out](TBString const& piece)
    {
        int const count = piece.GetLength();
        if (count > 0)
            memcpy(out, piece.GetChars(), size_t(count) * sizeof(char16_t));
        out += count;
    };
    append(start);
    for (TBString const* name : names)
    {
        *out++ = u'/';
        append(*name);
    }
    return joined;
}

// Listing helpers for the queries that cannot fail: their records do not stay behind.
inline void ListQuietly(TBFilePath const& folder, TBTList<TBFilePath>& list, bool& failed)
{
    if (!folder.IsDirectory())
        return;
    TBError saved = TBError::GetCurrent();
    if (folder.GetDirectories(list, u"*"))
        failed = true;
    TBError::GetCurrent() = saved;
}

// A missing folder lists nothing; anything else in its place, or a folder that cannot be
// listed, fails.
inline u32 ListFolders(TBFilePath const& folder, TBTList<TBFilePath>& list)
{
    bool present = false;
    if (TBInstallBundle::CheckBundleFolder(folder, present))
        return 1;
    return present ? folder.GetDirectories(list, u"*") : 0;
}

// Whether anything at all lies at path: a dangling link, a fifo or a device too. What cannot
// be looked at counts as there: the run never takes what stood before it for its own.
inline bool Exists(TBFilePath const& path)
{
    struct stat st;
    return lstat(path.ToUTF8().c_str(), &st) == 0 || errno != ENOENT;
}
// The device and inode of the entry name in folder, never through a link; false when there is none.
inline bool Identify(TBFolderDescriptor const& folder, TBString const& name, u64& device, u64& inode)
{
    if (!folder.IsOpen())
        return false;
    std::string const native = TBFilePath(name).ToUTF8();
    struct stat st;
    int result;
    {
        TBGlobalUnlock unlock;
        result = fstatat(folder.Get(), native.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    }
    if (result != 0)
        return false;
    device = u64(st.st_dev);
    inode = u64(st.st_ino);
    return true;
}

// The birth time statx gave, in nanoseconds; 0 when the file system keeps none.
inline u64 BirthTime(struct statx const& st)
{
    return (st.stx_mask & STATX_BTIME) ? u64(st.stx_btime.tv_sec) * 1000000000u + u64(st.stx_btime.tv_nsec)
                                       : 0;
}

// The identity of the entry name in descriptor, never through a link; with an empty name, of
// descriptor's own file. False when there is none.
inline bool IdentifyAt(int descriptor, std::string const& name, TBInstallIdentity& id, mode_t* mode = nullptr)
{
    if (descriptor < 0)
        return false;
    struct statx st;
    int result;
    {
        TBGlobalUnlock unlock;
        result = statx(descriptor, name.c_str(), AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0),
                       STATX_TYPE | STATX_INO | STATX_BTIME, &st);
    }
    if (result != 0)
        return false;
    id.device = u64(makedev(st.stx_dev_major, st.stx_dev_minor));
    id.inode = u64(st.stx_ino);
    id.born = BirthTime(st);
    if (mode)
        *mode = st.stx_mode;
    return true;
}
inline bool Identify(TBFolderDescriptor const& folder, TBString const& name, TBInstallIdentity& id)
{
    return folder.IsOpen() && IdentifyAt(folder.Get(), TBFilePath(name).ToUTF8(), id);
}

// What a fresh target's marker holds: the inode and the birth time of the entry that is to take
// the target's name. Its device is the marker's own: it lies in the same folder, and a file
// system mounted again under another device number still finds it.
inline std::string FreshMarkerText(TBInstallIdentity const& id)
{
    return "1 " + std::to_string(id.inode) + " " + std::to_string(id.born) + "\n";
}
inline bool ParseFreshMarker(char const* text, u64& inode, u64& born)
{
    unsigned long long i = 0;
    unsigned long long b = 0;
    char end = 0;
    if (sscanf(text, "1 %llu %llu%c", &i, &b, &end) != 3 || end != '\n')
        return false;
    inode = u64(i);
    born = u64(b);
    return true;
}

// Whether path (relative to the root) is place itself or lies below it.
inline bool IsAtOrBelow(TBString const& path, TBString const& place)
{
    i32 const length = place.GetLength();
    return path.StartsWith(place) && (path.GetLength() == length || path.GetChars()[length] == u'/');
}
} // namespace TBInstallUIInternal
