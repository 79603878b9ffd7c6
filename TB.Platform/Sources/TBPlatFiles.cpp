/*
 * Wraps two Linux file system calls so that both return 0 or the errno value; an existing target
 * makes the rename fail with EEXIST.
 */
#include "TBPlatFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace TBPlat
{

int SyncFileSystem(int descriptor)
{
    int result;
    do
        result = syncfs(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int RenameNoReplace(int folder, char const* from, char const* to)
{
    return renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

} // namespace TBPlat
