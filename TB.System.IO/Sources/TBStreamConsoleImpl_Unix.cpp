/*
 * Sends bytes to stdout through the C library, repeating short writes until all are taken or one
 * makes no progress, then flushing.
 */
#include "TBStreamConsoleImpl_Unix.h"

#include <cerrno>
#include <cstdio>

#include "TBError.h"
#include "TBGlobalUnlock.h"

u32 TBStreamConsoleImpl_Unix::Write(void const* buffer, u32 count)
{
    if (!buffer)
    {
        TBError::Set(__FILE__, __LINE__, "Write.BadBuffer");
        return 1;
    }
    if (count == 0 || !stdout)
        return 0;
    char const* at = static_cast<char const*>(buffer);
    u32 left = count;
    int error = 0;
    {
        // A full pipe may block the write.
        TBGlobalUnlock unlock;
        while (left > 0)
        {
            size_t written = fwrite(at, 1, left, stdout);
            if (written == 0)
            {
                // Saved at once, since fflush may change errno; EIO stands in when errno is 0, so
                // the failure has a code.
                error = errno ? errno : EIO;
                break;
            }
            at += written;
            left -= static_cast<u32>(written);
        }
        fflush(stdout);
    }
    if (left > 0)
    {
        // Put back for SetErrno, after the flush and the relocking.
        errno = error;
        TBError::SetErrno(__FILE__, __LINE__, "Write");
        return 1;
    }
    return 0;
}

u32 TBStreamConsoleImpl_Unix::Read(void*, u32, u32* got)
{
    *got = 0;
    TBError::Set(__FILE__, __LINE__, "Read.WriteOnlyStream");
    return 1;
}
