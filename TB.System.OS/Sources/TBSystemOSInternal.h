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

// Calls writeSome(done), a write(2) or writev(2) of what remains after the first done bytes,
// until count bytes went: it is repeated only after an interruption or a short write. Returns 0
// or the errno; written receives what reached the descriptor. It blocks: the caller lets go of
// the global lock where that matters.
template <class WriteSome> int TBWriteAllWith(u64 count, u64& written, WriteSome writeSome)
{
    written = 0;
    while (written < count)
    {
        ssize_t n = writeSome(written);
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

// Writes every byte unless the system refuses, as TBWriteAllWith.
inline int TBWriteAll(int descriptor, u8 const* bytes, u64 count, u64& written)
{
    return TBWriteAllWith(count, written,
                          [&](u64 done)
                          {
                              u64 piece = count - done < u64(SSIZE_MAX) ? count - done : u64(SSIZE_MAX);
                              return write(descriptor, bytes + done, size_t(piece));
                          });
}
