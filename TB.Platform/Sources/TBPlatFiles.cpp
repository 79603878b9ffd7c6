#include "TBPlatFiles.h"

#include <errno.h>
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

} // namespace TBPlat
