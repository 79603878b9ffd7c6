// The file-system calls of this system that POSIX has no word for.
#pragma once

namespace TBPlat
{

// Puts on disk everything written to the file system that holds the open descriptor, by anyone
// (syncfs(2)): one call for a whole tree instead of an fsync per file. 0, or the errno (a write
// back that failed since the descriptor was opened is reported here).
int SyncFileSystem(int descriptor);

// Renames the entry from of the open folder to the entry to of the same folder only when nothing
// stands at to (renameat2 with RENAME_NOREPLACE): what another program put there stays. 0, or the
// errno (EEXIST when something stands there).
int RenameNoReplace(int folder, char const* from, char const* to);

} // namespace TBPlat
