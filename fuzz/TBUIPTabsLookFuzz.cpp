// Tab look files from arbitrary bytes (a look is a file named by a layout): the records either
// come out of the document, or the load fails with a record; nothing else. The numbers a look
// gives stay numbers (no side list of another length is taken).
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBUIPTabs.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include "TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};

#include <cstdint>
#include <cstdlib>

namespace
{
bool SameSides(TBRect const& a, TBRect const& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 1 << 16)
        return 0;
    TBStreamBufferConst input(data, u32(size));
    TBXmlDom root;
    if (TBXmlParser::Parse(input, root) != 0)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        return 0;
    }
    TBUIPTabs::Look look;
    TBUIPTabs::Look const fresh;
    bool const named = root.children.GetCount() > 0;
    if (TBUIPTabs::ApplyLook(root, look, true) != 0)
    {
        if (TBError::GetCurrent().GetErrors().GetCount() == 0)
            abort();
    }
    else if (!named && !SameSides(look.normal.margins, fresh.normal.margins))
        abort();
    for (TBUIPTabs::Look::TabLook const* record : {&look.first, &look.normal, &look.last})
        if (record->align > 15)
            abort();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
