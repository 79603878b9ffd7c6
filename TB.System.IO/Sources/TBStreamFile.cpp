#include "TBStreamFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBIOListener.h"
#include "TBStreamCallback.h"
#include "TBStreamFileInternal.h"
#include "TBSystemOSInternal.h"

using namespace TBStreamFileInternal;

namespace
{

// Blocks of a copy between two files: large enough to keep up with the kernel's
// own copy, small enough for progress to move.
constexpr u64 kCopyBlock = 1 << 20;

u32 Cap32(u64 value)
{
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(value);
}

// Runs unlocked. Returns the bytes read or -errno.
i64 ReadSome(int descriptor, void* buffer, size_t count)
{
    TBGlobalUnlock unlock;
    for (;;)
    {
        ssize_t n = read(descriptor, buffer, count);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -i64(errno);
    }
}

// Up to count bytes from the current position of one file to that of the
// other, inside the kernel. Runs unlocked. Returns the bytes copied or -errno.
i64 CopyRange(int from, int to, u64 count)
{
    TBGlobalUnlock unlock;
    for (;;)
    {
        ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t(count), 0);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -i64(errno);
    }
}

// Both runs, in order, with as few system calls as the descriptor allows. Returns 0 or the
// errno; written receives what reached the descriptor.
int WriteTwo(int descriptor, u8 const* a, u32 aCount, u8 const* b, u32 bCount, u64& written)
{
    return TBWriteAllWith(u64(aCount) + bCount, written,
                          [&](u64 done)
                          {
                              iovec parts[2];
                              int n = 0;
                              if (done < aCount)
                                  parts[n++] = iovec{const_cast<u8*>(a) + done, size_t(aCount - done)};
                              u64 const inB = done > aCount ? done - aCount : 0;
                              parts[n++] = iovec{const_cast<u8*>(b) + inB, size_t(bCount - inB)};
                              return writev(descriptor, parts, n);
                          });
}

// Returns 0 or the errno.
int StatDescriptor(int descriptor, struct stat& st)
{
    TBGlobalUnlock unlock;
    return fstat(descriptor, &st) == 0 ? 0 : errno;
}

} // namespace

TBStreamFile::TBStreamFile()
    : m_pending(0), m_filled(0), m_consumed(0), m_folder(-1), m_inPlace(false), m_newTarget(false),
      m_permissions(kKeepPermissions), m_durability(kDurable), m_mode(kModeRead), m_descriptor(-1),
      m_offset(0), m_openedMode(0), m_openedSize(0)
{
}

TBStreamFile::~TBStreamFile()
{
    // A writer that did not reach its Close failed somewhere upstream of the file: a part of
    // the new contents must not replace the old.
    if (m_folder >= 0)
        Abandon();
    else
        (void)Close(); // the failure stays on the list; a destructor has no one to tell
}

u32 TBStreamFile::OpenRead(TBString const& path)
{
    return _Open(path, O_RDONLY, kModeRead, "OpenRead.open");
}

u32 TBStreamFile::OpenReadAt(int folder, TBString const& name, TBString const& path)
{
    std::string const native = TBFilePath(name).ToUTF8();
    return _Open(path, O_RDONLY | O_NOFOLLOW, kModeRead, "OpenRead.open", folder, &native);
}

u32 TBStreamFile::OpenWrite(TBString const& path)
{
    return _Open(path, O_WRONLY | O_CREAT | O_TRUNC, kModeWrite, "OpenWrite.fopen");
}

u32 TBStreamFile::OpenReadWrite(TBString const& path)
{
    return _Open(path, O_RDWR | O_CREAT, kModeWrite, "OpenWrite.fopen");
}

u32 TBStreamFile::_Open(TBString const& path, int flags, u32 mode, char const* failure, int folder,
                        std::string const* name)
{
    if (Close())
        return 1;
    m_path = path;
    m_mode = mode;
    std::string const native = name ? *name : m_path.ToUTF8();
    int descriptor;
    int error = 0;
    {
        TBGlobalUnlock unlock;
        do
            descriptor = openat(name ? folder : AT_FDCWD, native.c_str(), flags | O_CLOEXEC, kFileMode);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0)
            error = errno;
    }
    if (descriptor < 0)
    {
        TBRaiseErrno(__FILE__, __LINE__, failure, error) << path;
        return 1;
    }
    m_descriptor = descriptor;
    m_offset = 0;
    struct stat st;
    bool const known = StatDescriptor(descriptor, st) == 0;
    u64 const size = known ? u64(st.st_size) : 0;
    if (known && mode == kModeRead)
    {
        m_openedMode = u32(st.st_mode);
        m_openedSize = size;
    }
    if (mode == kModeWrite)
        TBIOListener::TellOpenWrite(m_path, size);
    else
        TBIOListener::TellOpenRead(m_path, size);
    return 0;
}

u32 TBStreamFile::Close()
{
    if (m_folder >= 0)
    {
        if (Flush())
        {
            // The write's record stays; the old target is untouched.
            Abandon();
            return 1;
        }
        u32 failed = m_inPlace ? _KeepInPlace() : _Commit();
        _ForgetSafeWrite();
        return failed;
    }
    u32 failed = 0;
    if (m_descriptor >= 0)
        failed = _CloseDescriptor();
    m_path = TBFilePath();
    return failed;
}

u32 TBStreamFile::_CloseDescriptor()
{
    u32 failed = Flush();
    int error;
    {
        TBGlobalUnlock unlock;
        // The descriptor is gone even when close reports an error (EINTR included).
        error = close(m_descriptor) == 0 ? 0 : errno;
    }
    m_descriptor = -1;
    m_pending = m_filled = m_consumed = 0;
    m_offset = 0;
    m_openedMode = 0;
    m_openedSize = 0;
    if (error && !failed)
    {
        TBRaiseErrno(__FILE__, __LINE__, "Close.close", error) << _Named();
        failed = 1;
    }
    return failed;
}

u32 TBStreamFile::Read(void* buffer, u32 count, u32* got)
{
    if (got)
        *got = 0;
    if (count == 0)
        return 0;
    if (!buffer || !got)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NoBuffer");
        return 1;
    }
    if (m_descriptor < 0)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NotOpen");
        return 1;
    }
    if (m_pending && Flush())
        return 1;
    if (m_filled == 0)
    {
        i64 n = ReadSome(m_descriptor, m_buffer, kBufferSize);
        if (n < 0)
        {
            TBRaiseErrno(__FILE__, __LINE__, "Read.read", int(-n)) << _Named();
            return 1;
        }
        m_filled = u32(n);
        m_consumed = 0;
        m_offset += u64(n);
        if (_Progress())
            return 1;
    }
    u32 deliver = std::min(count, m_filled - m_consumed);
    memcpy(buffer, m_buffer + m_consumed, deliver);
    m_consumed += deliver;
    if (m_consumed == m_filled)
        m_filled = m_consumed = 0;
    *got = deliver;
    return 0;
}

u32 TBStreamFile::_Progress()
{
    if (!GetCallback())
        return 0;
    struct stat st;
    return _Progress(StatDescriptor(m_descriptor, st) == 0 ? u64(st.st_size) : 0);
}

u32 TBStreamFile::_Progress(u64 size)
{
    R<TBStreamCallback> const& callback = GetCallback();
    if (!callback)
        return 0;
    // Asked with the lock held: the callback is a framework object.
    if (callback->IsCanceled())
        return 1;
    if (callback)
        callback->OnProgress(Cap32(m_offset), Cap32(size));
    return 0;
}

u32 TBStreamFile::Write(void const* buffer, u32 count)
{
    if (count == 0)
        return 0;
    if (!buffer)
    {
        TBError::Set(__FILE__, __LINE__, "Write.NoBuffer");
        return 1;
    }
    if (m_descriptor < 0)
    {
        TBError::Set(__FILE__, __LINE__, "Write.NotOpen");
        return 1;
    }
    if (_DropReadAhead())
        return 1;
    u8 const* bytes = static_cast<u8 const*>(buffer);
    // When the bytes fill the buffer, the pending bytes and every whole buffer that follows go
    // to the file in one system call, from where they lie: the file then holds what the
    // buffer's flushes would have put there, without copying the bytes through the buffer.
    if (count >= kBufferSize - m_pending)
    {
        u32 const whole = u32((u64(m_pending) + count) / kBufferSize * kBufferSize - m_pending);
        u64 written = 0;
        int error;
        {
            TBGlobalUnlock unlock;
            error = WriteTwo(m_descriptor, m_buffer, m_pending, bytes, whole, written);
        }
        m_offset += written;
        if (error)
        {
            // Pending stays what a failing flush would have left: the rest of the failed buffer.
            u32 const failedEnd = u32(written / kBufferSize + 1) * kBufferSize;
            u32 kept = 0;
            if (written < m_pending)
            {
                kept = m_pending - u32(written);
                memmove(m_buffer, m_buffer + written, kept);
            }
            u32 const from = written > m_pending ? u32(written) - m_pending : 0;
            memcpy(m_buffer + kept, bytes + from, failedEnd - m_pending - from);
            m_pending = failedEnd - u32(written);
            TBRaiseErrno(__FILE__, __LINE__, "Write.write", error) << _Named();
            return 1;
        }
        m_pending = 0;
        bytes += whole;
        count -= whole;
    }
    while (count > 0)
    {
        u32 piece = std::min(count, kBufferSize - m_pending);
        memcpy(m_buffer + m_pending, bytes, piece);
        m_pending += piece;
        bytes += piece;
        count -= piece;
        if (m_pending == kBufferSize && Flush())
            return 1;
    }
    return 0;
}

u32 TBStreamFile::_WriteOut(u8 const* bytes, u64 count)
{
    u64 written = 0;
    int error;
    {
        TBGlobalUnlock unlock;
        error = TBWriteAll(m_descriptor, bytes, count, written);
    }
    m_offset += written;
    if (error)
    {
        TBRaiseErrno(__FILE__, __LINE__, "Write.write", error) << _Named();
        return 1;
    }
    return 0;
}

u32 TBStreamFile::Flush()
{
    if (m_descriptor < 0)
        return 0;
    if (m_pending)
    {
        u64 written = 0;
        int error;
        {
            TBGlobalUnlock unlock;
            error = TBWriteAll(m_descriptor, m_buffer, m_pending, written);
        }
        m_offset += written;
        // What did not reach the file stays pending: a later flush or the close
        // tries again and fails again rather than losing it quietly.
        m_pending -= u32(written);
        memmove(m_buffer, m_buffer + written, m_pending);
        if (error)
        {
            TBRaiseErrno(__FILE__, __LINE__, "Write.write", error) << _Named();
            return 1;
        }
    }
    return _DropReadAhead();
}

u32 TBStreamFile::_DropReadAhead()
{
    if (m_filled == 0)
        return 0;
    // Back to the logical position: the bytes read ahead were not delivered.
    u64 position = m_offset - (m_filled - m_consumed);
    m_filled = m_consumed = 0;
    if (position == m_offset)
        return 0;
    if (lseek(m_descriptor, off_t(position), SEEK_SET) < 0)
    {
        TBRaiseErrno(__FILE__, __LINE__, "SetPos64.lseek", errno) << m_path;
        return 1;
    }
    m_offset = position;
    return 0;
}

u32 TBStreamFile::Sync()
{
    if (m_descriptor < 0)
        return 0;
    if (Flush())
        return 1;
    int error;
    {
        TBGlobalUnlock unlock;
        error = fsync(m_descriptor) == 0 ? 0 : errno;
    }
    if (error)
    {
        TBRaiseErrno(__FILE__, __LINE__, "Sync.fsync", error) << _Named();
        return 1;
    }
    return 0;
}

u64 TBStreamFile::GetSize64()
{
    if (m_descriptor < 0)
        return 0;
    (void)Flush(); // a failed flush keeps its record; the size is the file's
    struct stat st;
    if (int error = StatDescriptor(m_descriptor, st))
    {
        TBRaiseErrno(__FILE__, __LINE__, "GetSize64.fstat", error);
        return 0;
    }
    return u64(st.st_size);
}

i32 TBStreamFile::GetOpenedPermissions() const
{
    return m_descriptor >= 0 && m_openedMode != 0 ? i32(m_openedMode & 07777) : -1;
}

int TBStreamFile::GetIdentity(u64& device, u64& inode, u64* born) const
{
    if (m_descriptor < 0)
        return EBADF;
    struct stat st;
    if (int error = StatDescriptor(m_descriptor, st))
        return error;
    device = u64(st.st_dev);
    inode = u64(st.st_ino);
    if (born)
    {
        struct statx sx;
        *born = 0;
        if (statx(m_descriptor, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
            *born = u64(sx.stx_btime.tv_sec) * 1000000000u + u64(sx.stx_btime.tv_nsec);
    }
    return 0;
}

u32 TBStreamFile::Resize64(u64 size)
{
    if (m_descriptor < 0)
    {
        TBError::Set(__FILE__, __LINE__, "Resize64.NotOpen");
        return 1;
    }
    if (Flush())
        return 1;
    if (size > u64(INT64_MAX))
    {
        TBRaiseErrno(__FILE__, __LINE__, "Resize64.truncate", EFBIG);
        return 1;
    }
    if (m_offset > size)
    {
        if (lseek(m_descriptor, off_t(size), SEEK_SET) < 0)
        {
            TBRaiseErrno(__FILE__, __LINE__, "Resize64.truncate", errno);
            return 1;
        }
        m_offset = size;
    }
    int error;
    {
        TBGlobalUnlock unlock;
        error = ftruncate(m_descriptor, off_t(size)) == 0 ? 0 : errno;
    }
    if (error)
    {
        TBRaiseErrno(__FILE__, __LINE__, "Resize64.truncate", error);
        return 1;
    }
    return 0;
}

u32 TBStreamFile::SetPos64(u64 position)
{
    if (m_descriptor < 0)
    {
        TBError::Set(__FILE__, __LINE__, "SetPos64.NotOpen");
        return 1;
    }
    if (Flush())
        return 1;
    if (position > u64(INT64_MAX) || lseek(m_descriptor, off_t(position), SEEK_SET) < 0)
    {
        TBRaiseErrno(__FILE__, __LINE__, "SetPos64.lseek", position > u64(INT64_MAX) ? EINVAL : errno)
            << _Named();
        return 1;
    }
    m_offset = position;
    return 0;
}

u32 TBStreamFile::GetPos64(u64& position)
{
    if (m_descriptor < 0)
    {
        TBError::Set(__FILE__, __LINE__, "GetPos64.NotOpen");
        return 1;
    }
    position = m_offset - (m_filled - m_consumed) + m_pending;
    return 0;
}

u32 TBStreamFile::CopyData(TBStreamFile& from, TBStreamFile& to)
{
    if (from.m_descriptor < 0)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NotOpen");
        return 1;
    }
    if (to.m_descriptor < 0)
    {
        TBError::Set(__FILE__, __LINE__, "Write.NotOpen");
        return 1;
    }
    // What the source has already read ahead goes first, then both buffers are empty.
    if (from.m_pending && from.Flush())
        return 1;
    if (from.m_filled > from.m_consumed &&
        to.Write(from.m_buffer + from.m_consumed, from.m_filled - from.m_consumed))
        return 1;
    from.m_filled = from.m_consumed = 0;
    if (to.Flush())
        return 1;
    // What the open saw serves: a file that grew since is read to its end below, and one that
    // shrank ends the kernel's copy early.
    struct stat st;
    u64 size = 0;
    if (from.m_openedMode != 0)
    {
        st.st_mode = mode_t(from.m_openedMode);
        st.st_size = off_t(from.m_openedSize);
    }
    if (from.m_openedMode != 0 || StatDescriptor(from.m_descriptor, st) == 0)
    {
        size = u64(st.st_size);
        // The kernel copies between two files itself, as cp does, as far as the size the file
        // had. Where it cannot (across file systems, special files that read as empty, or a
        // failing side) read and write take over and report which side failed; they also take
        // what the file grew by meanwhile, and see its end.
        if (S_ISREG(st.st_mode))
            while (from.m_offset < size)
            {
                i64 n = CopyRange(from.m_descriptor, to.m_descriptor, kCopyBlock);
                if (n <= 0)
                    break;
                from.m_offset += u64(n);
                to.m_offset += u64(n);
                if (from._Progress(std::max(size, from.m_offset)))
                    return 1;
            }
    }
    u64 block =
        std::max<u64>(kBufferSize, std::min(kCopyBlock, size > from.m_offset ? size - from.m_offset : 0));
    std::unique_ptr<u8[]> buffer(new u8[block]);
    for (;;)
    {
        i64 n = ReadSome(from.m_descriptor, buffer.get(), size_t(block));
        if (n < 0)
        {
            TBRaiseErrno(__FILE__, __LINE__, "Read.read", int(-n)) << from.m_path;
            return 1;
        }
        from.m_offset += u64(n);
        // At the end the size is where the reading ended.
        if (n == 0 ? from._Progress(from.m_offset) : from._Progress())
            return 1;
        if (n == 0)
            return 0;
        if (to._WriteOut(buffer.get(), u64(n)))
            return 1;
    }
}
