// Searches arbitrary bytes: the first byte gives a pattern length, the pattern follows, the
// rest is searched from every start position of a few. The result must be the first
// occurrence a plain search finds. The whole input is also read as an executable's bytes for
// its build information, which must not fail in any other way than with 1.
#include "TBGlobalLock.h"
#include "TBProcess.h"
#include "TBStreamBufferConst.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 1 || size > 1 << 20)
        return 0;
    size_t length = std::min<size_t>(data[0] % 32, size - 1);
    uint8_t const* pattern = data + 1;
    uint8_t const* haystack = pattern + length;
    size_t count = size - 1 - length;
    TBStreamBufferConst stream(haystack, u32(count));
    for (size_t start : {size_t(0), size_t(1), count / 2, count})
    {
        if (start > count)
            continue;
        u32 found = 0;
        u32 result = TBProcess::SearchInFile(stream, pattern, int(length), u32(start), found);
        uint8_t const* plain = std::search(haystack + start, haystack + count, pattern, pattern + length);
        if (length == 0)
        {
            if (result != 0 || found != start)
                abort();
        }
        else if (plain == haystack + count)
        {
            if (result != 1)
                abort();
        }
        else if (result != 0 || found != u32(plain - haystack))
        {
            abort();
        }
    }
    TBStreamBufferConst whole(data, u32(size));
    TBXmlDom dom;
    u32 read = TBProcess::_ReadBuildInfo(whole, dom);
    if (read == 0 && dom.name != u"TBMN")
        abort();
    return 0;
}
