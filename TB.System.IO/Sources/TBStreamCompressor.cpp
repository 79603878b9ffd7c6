/*
 * Wraps another stream with zlib: Read inflates what it pulls from the inner stream, and Write
 * deflates into it. OpenRead or OpenWrite picks the direction, and both begin by closing what was
 * open. A writer has to call Close, which produces the last compressed bytes, and check its
 * result. The single m_buffer holds compressed data in either direction, and the global lock is
 * released around the inflate and deflate calls.
 */
#include "TBStreamCompressor.h"

#include <cstring>

#include "TBError.h"
#include "TBGlobalUnlock.h"

namespace
{
constexpr int kLevelDefault = Z_DEFAULT_COMPRESSION;
constexpr int kLevelBest = Z_BEST_COMPRESSION;
constexpr int kLevelFast = Z_BEST_SPEED;
} // namespace

TBStreamCompressor::TBStreamCompressor()
{
    // Zeroed allocator fields make zlib use its own default allocation, and the init calls expect
    // them to be set.
    memset(&m_zstream, 0, sizeof(m_zstream));
}

TBStreamCompressor::~TBStreamCompressor()
{
    // Nobody is left to hear of a failure here; writers call Close themselves.
    TBError::ReentryProtection quiet;
    (void)Close();
}

int TBStreamCompressor::GetLevel(int mode)
{
    switch (mode)
    {
    case 1:
        return kLevelBest;
    case 2:
        return kLevelFast;
    default:
        return kLevelDefault;
    }
}

u32 TBStreamCompressor::OpenRead(R<TBStream> const& source)
{
    (void)Close();
    m_inner = source;
    m_ended = false;
    if (inflateInit(&m_zstream) != Z_OK)
    {
        m_inner = R<TBStream>();
        memset(&m_zstream, 0, sizeof(m_zstream));
        TBError::Set(__FILE__, __LINE__, "OpenRead.ZLib");
        return 1;
    }
    m_mode = Inflating;
    return 0;
}

u32 TBStreamCompressor::OpenWrite(R<TBStream> const& target, int mode)
{
    (void)Close();
    m_inner = target;
    m_ended = false;
    if (deflateInit(&m_zstream, GetLevel(mode)) != Z_OK)
    {
        m_inner = R<TBStream>();
        memset(&m_zstream, 0, sizeof(m_zstream));
        TBError::Set(__FILE__, __LINE__, "OpenRead.ZLib");
        return 1;
    }
    m_mode = Deflating;
    return 0;
}

u32 TBStreamCompressor::Close()
{
    u32 result = 0;
    if (m_mode == Inflating)
    {
        inflateEnd(&m_zstream);
    }
    else if (m_mode == Deflating)
    {
        TBStream* inner = m_inner.Get();
        int z = Z_OK;
        // With Z_FINISH, deflate returns Z_OK as long as output is still pending and Z_STREAM_END
        // once all of it is out, so each round writes one buffer.
        while (z == Z_OK)
        {
            m_zstream.next_out = m_buffer;
            m_zstream.avail_out = kBufferSize;
            {
                TBGlobalUnlock unlock;
                z = deflate(&m_zstream, Z_FINISH);
            }
            u32 produced = kBufferSize - m_zstream.avail_out;
            if (produced > 0 && (z == Z_OK || z == Z_STREAM_END))
            {
                if (!inner || inner->Write(m_buffer, produced))
                {
                    result = 1;
                    break;
                }
            }
        }
        // A failed inner write has already set the result, so only zlib's own failure is reported
        // here.
        if (!result && z != Z_STREAM_END)
        {
            TBError::Set(__FILE__, __LINE__, "Close.ZError") << z;
            result = 1;
        }
        deflateEnd(&m_zstream);
    }
    // The reset runs on success and failure alike, which makes a repeated Close harmless. The
    // inner stream is released, not closed.
    m_mode = Closed;
    m_inner = R<TBStream>();
    m_ended = false;
    memset(&m_zstream, 0, sizeof(m_zstream));
    return result;
}

u32 TBStreamCompressor::Read(void* buffer, u32 count, u32* got)
{
    *got = 0;
    TBStream* inner = m_inner.Get();
    if (m_mode != Inflating || !inner)
        return 1;
    if (count == 0 || m_ended)
        return 0;
    m_zstream.next_out = static_cast<Bytef*>(buffer);
    m_zstream.avail_out = count;
    while (m_zstream.avail_out > 0)
    {
        // Refilled only when used up: input left over from one Read stays in m_buffer for the
        // next.
        if (m_zstream.avail_in == 0)
        {
            u32 read = 0;
            if (inner->Read(m_buffer, kBufferSize, &read))
                return 1;
            if (read == 0)
            {
                // The source ended inside the zlib stream: a truncated blob
                // must never read as complete.
                TBError::Set(__FILE__, __LINE__, "Read.ZError") << Z_BUF_ERROR;
                return 1;
            }
            m_zstream.next_in = m_buffer;
            m_zstream.avail_in = read;
        }
        int z;
        {
            // Other threads can run meanwhile, while zlib works on m_zstream and m_buffer, so one
            // compressor must not be used by two threads at once.
            TBGlobalUnlock unlock;
            z = inflate(&m_zstream, Z_NO_FLUSH);
        }
        if (z == Z_STREAM_END)
        {
            // Later reads return 0 bytes. The inner stream may by now stand past the end of the
            // zlib data, because it is read a buffer at a time.
            m_ended = true;
            break;
        }
        if (z != Z_OK)
        {
            TBError::Set(__FILE__, __LINE__, "Read.ZError") << z;
            return 1;
        }
    }
    *got = count - m_zstream.avail_out;
    return 0;
}

u32 TBStreamCompressor::Write(void const* buffer, u32 count)
{
    TBStream* inner = m_inner.Get();
    if (m_mode != Deflating || !inner)
        return 1;
    if (count == 0)
        return 0;
    // The cast only satisfies zlib's non-const pointer type; deflate does not modify its input.
    m_zstream.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    m_zstream.avail_in = count;
    // A completely filled output buffer may mean that deflate holds more, so the loop goes on even
    // when no input is left.
    do
    {
        m_zstream.next_out = m_buffer;
        m_zstream.avail_out = kBufferSize;
        int z;
        {
            TBGlobalUnlock unlock;
            z = deflate(&m_zstream, Z_NO_FLUSH);
        }
        if (z != Z_OK)
        {
            TBError::Set(__FILE__, __LINE__, "Write.ZError") << z;
            return 1;
        }
        u32 produced = kBufferSize - m_zstream.avail_out;
        if (produced > 0 && inner->Write(m_buffer, produced))
            return 1;
    } while (m_zstream.avail_in > 0 || m_zstream.avail_out == 0);
    // The caller's buffer is only valid during this call, so no pointer to it is kept for Close.
    m_zstream.next_in = nullptr;
    return 0;
}
