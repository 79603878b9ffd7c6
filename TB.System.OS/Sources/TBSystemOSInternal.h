// Helpers that the foundation's sources share at the boundary with the system calls; no
// interface of the framework.
#pragma once

#include "TBError.h"
#include "TBTypes.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

// An error record whose first argument is the text of the given errno (that of the failing
// call, whatever ran since).
inline TBStringList& TBRaiseErrno(char const* file, int line, char const* id, int error)
{
    errno = error;
    return TBError::SetErrno(file, line, id);
}

// Writes every byte unless the system refuses: write(2) is repeated only after an
// interruption or a short write. Returns 0 or the errno; written receives what reached the
// descriptor. It blocks: the caller lets go of the global lock where that matters.
inline int TBWriteAll(int descriptor, u8 const* bytes, u64 count, u64& written)
{
    written = 0;
    while (written < count)
    {
        u64 piece = count - written < u64(SSIZE_MAX) ? count - written : u64(SSIZE_MAX);
        ssize_t n = write(descriptor, bytes + written, size_t(piece));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // nothing written and no reason given: retrying would spin
        written += u64(n);
    }
    return 0;
}
