// Parses arbitrary bytes as XML text. A document either fails with an error record and an
// empty tree, or gives a tree that the writer turns into text in every layout.
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 1 << 20)
        return 0;
    TBStreamBufferConst input(data, u32(size));
    TBXmlDom root;
    if (TBXmlParser::Parse(input, root) != 0)
    {
        if (TBError::GetCurrent().GetErrors().GetCount() == 0 || !root.name.IsEmpty() ||
            root.children.GetCount() != 0)
            abort();
        return 0;
    }
    for (int layout = 0; layout <= 2; layout++)
    {
        TBStreamBufferMemory output;
        if (TBXmlParser::Write(root, output, layout, layout == 1) != 0)
            abort();
        if (output.SetPos64(0) != 0)
            abort();
        // The written text need not parse back (a name may lose everything to its prefix),
        // but reading it must be as safe as reading the input.
        TBXmlDom again;
        (void)TBXmlParser::Parse(output, again);
    }
    return 0;
}
