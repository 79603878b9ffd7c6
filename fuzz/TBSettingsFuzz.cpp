// Reads arbitrary bytes as a settings file. Whatever part of it is read, the written form of
// those settings reads back to the same settings: a second write gives the bytes of the first
// rewrite (the first may still normalise line ends and round floats to six decimals).
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBSettings.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The settings text written from what the stream holds; aborts when reading it back fails.
void Rewrite(TBStream& input, TBStreamBufferMemory& output, bool mustRead)
{
    TBXmlDom root;
    if (TBXmlParser::Parse(input, root) != 0)
    {
        if (mustRead)
            abort();
        return;
    }
    TBSettings settings;
    if (settings.Unstream(root) != 0 && mustRead)
        abort();
    if (settings.Stream(output) != 0 || output.SetPos64(0) != 0)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 1 << 20)
        return 0;
    TBStreamBufferConst input(data, u32(size));
    TBStreamBufferMemory first, second, third;
    Rewrite(input, first, false);
    if (first.GetSize64() == 0)
        return 0;
    Rewrite(first, second, true);
    Rewrite(second, third, true);
    if (second.GetSize64() != third.GetSize64() ||
        memcmp(second.GetData(), third.GetData(), size_t(second.GetSize64())) != 0)
        abort();
    return 0;
}
