#include "TBStreamBufferMapping.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TBError.h"
#include "TBGlobalUnlock.h"

namespace
{
constexpr mode_t kCreateMode = 0666;

// The path as UTF-8 for the system; false when it does not fit a path
// buffer: a cut path is never opened.
bool ToSystemPath(TBString const& path, char (&out)[PATH_MAX])
{
    int length = path.GetLength();
    if (length == 0 || length >= PATH_MAX)
        return false;
    // Three bytes a unit at most, plus the terminator.
    int size = length * 3 + 1;
    char* wide = new char[size];
    path.ToBytes(wide, size, TBString::kEncodingUTF8);
    size_t bytes = strlen(wide);
    bool fits = bytes < sizeof(out);
    if (fits)
        memcpy(out, wide, bytes + 1);
    delete[] wide;
    return fits;
}

// Outcome of the unlocked system calls, raised once the lock is back.
enum class MapStep
{
    Ok,
    Open,
    TooLarge,
    Extend,
    Mmap,
};
} // namespace

TBStreamBufferMapping::~TBStreamBufferMapping()
{
    TBError::ReentryProtection quiet;
    (void)Close();
}

u32 TBStreamBufferMapping::_Map(u32& size, bool writable)
{
    char path[PATH_MAX];
    if (!ToSystemPath(m_path, path))
    {
        TBError::Set(__FILE__, __LINE__, "MapFile.open") << m_path;
        return 1;
    }
    MapStep step = MapStep::Ok;
    int error = 0;
    u64 length = size;
    u64 mapped = 0;
    void* data = MAP_FAILED;
    {
        TBGlobalUnlock unlock;
        int flags = writable ? O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
        int fd = open(path, flags, kCreateMode);
        if (fd < 0)
        {
            step = MapStep::Open;
            error = errno;
        }
        else
        {
            struct stat info;
            u64 fileLength = fstat(fd, &info) == 0 ? static_cast<u64>(info.st_size) : 0;
            if (length == 0)
                length = fileLength;
            // A read-only mapping never reaches past the end of the file:
            // touching such a page raises SIGBUS.
            if (!writable && length > fileLength)
                length = fileLength;
            if (length > kMaxSize)
            {
                step = MapStep::TooLarge;
            }
            else
            {
                mapped = length ? length : TBStreamBufferMapping::kPageSize;
                if (writable && ftruncate(fd, static_cast<off_t>(mapped)) != 0)
                {
                    step = MapStep::Extend;
                    error = errno;
                }
                else
                {
                    int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
                    data = mmap(nullptr, mapped, protection, MAP_SHARED, fd, 0);
                    if (data == MAP_FAILED)
                    {
                        step = MapStep::Mmap;
                        error = errno;
                    }
                }
            }
            close(fd);
        }
    }
    switch (step)
    {
    case MapStep::Ok:
        break;
    case MapStep::Open:
        errno = error;
        TBError::SetErrno(__FILE__, __LINE__, "MapFile.open") << m_path;
        return 1;
    case MapStep::TooLarge:
        TBError::Set(__FILE__, __LINE__, "MapFile.TooLarge") << m_path;
        return 1;
    case MapStep::Extend:
        errno = error;
        TBError::SetErrno(__FILE__, __LINE__, "MapFile.ftruncate") << m_path;
        return 1;
    case MapStep::Mmap:
        errno = error;
        TBError::SetErrno(__FILE__, __LINE__, "MapFile.mmap") << m_path;
        return 1;
    }
    if (!data)
    {
        TBError::Set(__FILE__, __LINE__, "MapFile.error") << m_path;
        return 1;
    }
    m_data = static_cast<u8*>(data);
    m_mappedLength = mapped;
    m_writable = writable;
    size = static_cast<u32>(length);
    return 0;
}

u32 TBStreamBufferMapping::Open(TBString const& path, int mode, unsigned int size)
{
    u32 closed = Close();
    (void)closed; // A failed close of the previous file is on the list already.
    m_mode = mode;
    m_path = path;
    u32 mappedSize = size;
    if (_Map(mappedSize, mode != 0))
        return 1;
    m_capacity = mappedSize;
    m_size = mappedSize;
    return 0;
}

u32 TBStreamBufferMapping::Close()
{
    u32 result = 0;
    void* data = m_data;
    u64 mappedLength = m_mappedLength;
    u32 size = m_size;
    bool writable = m_writable;
    // Closed before the lock is released: a reader that takes it during the unmapping finds an
    // empty stream, never the pages going away.
    m_data = nullptr;
    m_mode = 0;
    m_capacity = 0;
    m_size = 0;
    m_mappedLength = 0;
    m_writable = false;
    m_position = 0;
    if (data)
    {
        char path[PATH_MAX];
        bool havePath = ToSystemPath(m_path, path);
        // Only a mapping that was made writable can have extended the file.
        bool truncate = writable && mappedLength > size;
        int unmapError = 0;
        int truncateError = 0;
        {
            TBGlobalUnlock unlock;
            if (munmap(data, mappedLength) != 0)
                unmapError = errno;
            if (truncate && havePath && ::truncate(path, static_cast<off_t>(size)) != 0)
                truncateError = errno;
        }
        if (unmapError)
        {
            errno = unmapError;
            TBError::SetErrno(__FILE__, __LINE__, "Unmap.munmap") << m_path;
            result = 1;
        }
        if (truncateError || (truncate && !havePath))
        {
            errno = truncateError;
            TBError::SetErrno(__FILE__, __LINE__, "Close.truncate") << m_path;
            result = 1;
        }
    }
    return result;
}

u32 TBStreamBufferMapping::Write(void const* buffer, u32 count)
{
    // Inside a read-only mapping a write would fault; beyond its capacity
    // Resize64 remaps the file writable first.
    if (count > 0 && m_data && !m_writable && m_position + count <= m_capacity)
    {
        TBError::Set(__FILE__, __LINE__, "Write.ReadOnlyStream") << m_path;
        return 1;
    }
    return TBStreamBuffer::Write(buffer, count);
}

u32 TBStreamBufferMapping::Resize64(u64 size)
{
    if (size > kMaxSize)
    {
        TBError::Set(__FILE__, __LINE__, "MapFile.TooLarge") << m_path;
        return 1;
    }
    if (size > m_capacity)
    {
        u32 capacity = _GrowCapacity(m_capacity, kPageSize, size);
        // Emptied before the lock is released, as in Close; the size comes back with the new
        // mapping.
        void* data = m_data;
        u64 length = m_mappedLength;
        m_data = nullptr;
        m_mappedLength = 0;
        m_capacity = 0;
        m_size = 0;
        if (data)
        {
            int unmapError = 0;
            {
                TBGlobalUnlock unlock;
                if (munmap(data, length) != 0)
                    unmapError = errno;
            }
            if (unmapError)
            {
                errno = unmapError;
                TBError::SetErrno(__FILE__, __LINE__, "Unmap.munmap") << m_path;
            }
        }
        u32 mappedSize = capacity;
        if (_Map(mappedSize, true))
        {
            // A failed mapping leaves the stream closed.
            m_capacity = 0;
            m_size = 0;
            m_writable = false;
            m_position = 0;
            return 1;
        }
        m_capacity = mappedSize;
    }
    m_size = static_cast<u32>(size);
    return 0;
}
