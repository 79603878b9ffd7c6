// The compressed blob reader against zlib itself: it must succeed exactly when
// zlib reaches the end of the stream, and then deliver the same bytes. What
// it inflates also goes through the resource index parser.
#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>

#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBTDictionary.h"

namespace
{
// zlib alone, fed the same way: 0 with the data when the stream ends.
int ReferenceInflate(u8 const* data, size_t size, std::string& out)
{
    z_stream z;
    memset(&z, 0, sizeof(z));
    if (inflateInit(&z) != Z_OK)
        abort();
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    u8 buffer[4096];
    int result = Z_OK;
    while (result == Z_OK)
    {
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        result = inflate(&z, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(buffer), sizeof(buffer) - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? 0 : 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Framework code runs under the global lock, as in the program.
    TBGlobalLock lock;
    TBStreamBufferConst source(data, static_cast<u32>(size));
    TBStreamBufferMemory out;
    u32 result = TBStreamCursor::Uncompress(source, out);
    if (size < 4)
    {
        if (result == 0)
            abort();
        return 0;
    }
    std::string expected;
    int reference = ReferenceInflate(data + 4, size - 4, expected);
    if (static_cast<int>(result) != reference)
        abort();
    if (result == 0)
    {
        if (out.GetSize64() != expected.size() ||
            (!expected.empty() && memcmp(out.GetData(), expected.data(), expected.size())))
            abort();
        TBStreamBufferRsc::Index index;
        (void)TBStreamBufferRsc::ParseBlock(out.GetData(), static_cast<u32>(out.GetSize64()), index);
        for (int i = 0; i < index.GetCount(); i++)
        {
            TBStreamBufferRsc::Position const& at = index.GetValue(i);
            if (static_cast<u64>(at.offset) + at.size > out.GetSize64())
                abort();
        }
    }
    return 0;
}
