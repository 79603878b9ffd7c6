// What the partial sources of TBFilePath share: the source their error records carry (so that
// every one finds the texts of "NLS/TBFilePath.txt"), and the plain-data listing and stat helpers
// that run with the global lock released.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "TBFilePath.h"
#include "TBStringList.h"

constexpr char const TBFilePathSource[] = "TB.System.Data/Sources/TBFilePath.cpp";

namespace TBFilePathInternal
{

// The record's first argument is the text of error, whatever ran since the failing call.
TBStringList& RaiseErrno(char const* file, int line, char const* id, int error);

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

// Lists a folder (a link to a folder is followed) sorted by name bytes, with the global lock
// released. Entries are typed as lstat types them; links are told apart by their targets.
// Returns 0 or the errno; the record is the caller's.
int ListFolderUnlocked(std::string const& path, RawFolder& out);
// The same of the folder open at the descriptor folder.
int ListFolderAtUnlocked(int folder, RawFolder& out);
// stat, or lstat without follow, with the lock released. Returns 0 or the errno.
int StatUnlocked(std::string const& path, struct stat& st, bool follow = true);
// Reads a link's text, however long. Returns 0 or the errno.
int ReadLink(std::string const& path, std::string& text);
// A listed entry by the rules of the listings: names that are not valid UTF-8 and names that
// would not name the entry once joined are left out.
bool DecodeEntryName(RawEntry const& entry, TBString& name);
// Raises id (errno text, path); returns 1.
u32 ListFailure(char const* id, int error, TBFilePath const& path);

} // namespace TBFilePathInternal
