/*
 * Fills a file's identity from stat, which follows symbolic links, so a link gives its target's
 * identity.
 */
#include "TBCMFileIdentity.h"

#include "TBGlobalUnlock.h"

#include <string>
#include <sys/stat.h>

TBCMFileIdentity TBCMFileIdentity::Of(TBFilePath const& path)
{
    TBCMFileIdentity id;
    struct stat s;
    std::string const name = path.ToUTF8();
    int result;
    {
        TBGlobalUnlock unlock;
        result = ::stat(name.c_str(), &s);
    }
    // Every failure of stat, not only a missing file, ends here with exists false.
    if (result != 0)
        return id;
    id.exists = true;
    id.device = u64(s.st_dev);
    id.inode = u64(s.st_ino);
    id.size = u64(s.st_size);
    id.seconds = i64(s.st_mtim.tv_sec);
    id.nanoseconds = i64(s.st_mtim.tv_nsec);
    return id;
}
