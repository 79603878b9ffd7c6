#pragma once
// Which file a path names: a rewrite (a safe write renames a new file over it) or a change in
// place gives another identity.
#include "TBFilePath.h"

struct TBCMFileIdentity
{
    u64 device = 0;
    u64 inode = 0;
    u64 size = 0;
    i64 seconds = 0;
    i64 nanoseconds = 0;
    bool exists = false;

    bool operator==(TBCMFileIdentity const& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               seconds == o.seconds && nanoseconds == o.nanoseconds;
    }
    bool operator!=(TBCMFileIdentity const& o) const { return !(*this == o); }

    // Asked with the global lock released; a missing file has exists == false.
    static TBCMFileIdentity Of(TBFilePath const& path);
};
