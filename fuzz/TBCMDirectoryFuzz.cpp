// Directory listings from arbitrary bytes: a listing that reads must write and read back to the
// same listing, and a failed read leaves a record.
#include "TBCMDirectory.h"
#include "TBError.h"
#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 256 * 1024)
        return 0;
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamBufferConst input(data, unsigned(size));
    TBCMDirectory directory;
    if (directory.Unstream(input) != 0)
    {
        if (TBError::GetCurrent().GetErrors().GetCount() == 0)
            abort();
        return 0;
    }
    TBStreamBufferMemory first;
    if (directory.Stream(first) != 0 || first.SetPos64(0) != 0)
        abort();
    TBCMDirectory again;
    if (again.Unstream(first) != 0 || again.GetCount() != directory.GetCount())
        abort();
    TBStreamBufferMemory second;
    if (again.Stream(second) != 0 || second.GetSize64() != first.GetSize64() ||
        memcmp(second.GetData(), first.GetData(), size_t(first.GetSize64())) != 0)
        abort();
    // Every listed document is found under its own name.
    TBTList<TBCMDocument> all;
    directory.GetAll(all);
    for (i32 i = 0; i < all.GetCount(); i++)
        if (directory.GetDocument(directory.GetName(all[i])).IsNull())
            abort();
    return 0;
}
